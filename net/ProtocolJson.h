#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// JSON payloads of the desk-server protocol: one object in UTF-8 without a
// terminating NUL. Replies are read as the client has always read them: every
// value as a JSON string, numbers converted from that text.

// The payload bytes as a JSON object; bytes that are not a JSON object give an
// empty object (every key then reads as an empty text).
QJsonObject PayloadObject(const char* data, int length);
inline QJsonObject PayloadObject(const QByteArray& bytes)
{
    return PayloadObject(bytes.constData(), bytes.size());
}

// The request form the client sends: indented, no NUL.
QByteArray RequestPayload(const QJsonObject& object);

// A value read as text: empty for a missing key or a value that is not a string.
QString ReplyText(const QJsonObject& reply, const QString& key);
// The text of a value read as an integer: 0 when it is not a whole number
// (so the JSON number 1, not being text, reads as 0).
int ReplyInt(const QJsonObject& reply, const QString& key);

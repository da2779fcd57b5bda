#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPair>
#include <QString>

// JSON objects to and from the texts and bytes of the server protocol and the
// database. Malformed input gives an empty object, never an error.

QJsonObject StringToJsonObject(const QString& text);
QJsonObject BytesToJsonObject(const QByteArray& bytes);
// Indented document: the payload form of server requests.
QByteArray JsonObjectToBytes(const QJsonObject& object);
// Empty text for an empty object.
QString JsonObjectToString(const QJsonObject& object);
// Sets key to the value as a JSON string; false (object unchanged) for an empty key.
bool InsertJsonPair(QJsonObject& object, const QPair<QString, QString>& pair);

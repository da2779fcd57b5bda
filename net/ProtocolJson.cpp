/*
 * Converts payloads to JSON objects and back; unusable input reads as an empty object, an empty
 * text or 0.
 */
#include "net/ProtocolJson.h"

#include <QJsonDocument>
#include <QJsonValue>

QJsonObject PayloadObject(const char* data, int length)
{
    if (!data || length <= 0)
        return QJsonObject();
    // fromRawData does not copy, so data must stay valid until the parse on this line is done.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(data, length));
    return doc.isObject() ? doc.object() : QJsonObject();
}

QByteArray RequestPayload(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

QString ReplyText(const QJsonObject& reply, const QString& key)
{
    return reply.value(key).toString();
}

int ReplyInt(const QJsonObject& reply, const QString& key)
{
    bool ok = false;
    // " 12 " gives 12; "1.5" gives 0.
    const int value = ReplyText(reply, key).trimmed().toInt(&ok);
    return ok ? value : 0;
}

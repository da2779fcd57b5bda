/*
 * Converts JSON objects to and from text and bytes through QJsonDocument, with UTF-8 behind the
 * text forms.
 */
#include "foundation/JsonHelpers.h"

#include <QJsonDocument>

QJsonObject StringToJsonObject(const QString& text)
{
    if (text.isEmpty())
        return QJsonObject();
    // A top-level array also gives an empty object, so a caller can't tell it from {}.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonObject BytesToJsonObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray JsonObjectToBytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString JsonObjectToString(const QJsonObject& object)
{
    // Without this an empty object would become a pair of braces.
    if (object.isEmpty())
        return QString();
    return QString::fromUtf8(JsonObjectToBytes(object));
}

bool InsertJsonPair(QJsonObject& object, const QPair<QString, QString>& pair)
{
    if (pair.first.isEmpty())
        return false;
    object.insert(pair.first, pair.second);
    return true;
}

#pragma once

#include <QString>
#include <QVariant>

namespace CipherTypes {

// Qt type of a column from its declared SQL type, by SQLite's affinity rules
// (so "int(11)" and "bigint" read as integers, "varchar(20)" as text).
inline QVariant::Type FromDeclared(const QString& declared)
{
    const QString type = declared.toLower();
    if (type == QLatin1String("bool") || type == QLatin1String("boolean"))
        return QVariant::Bool;
    if (type.contains(QLatin1String("int")))
        return type.contains(QLatin1String("big")) ? QVariant::LongLong : QVariant::Int;
    if (type.contains(QLatin1String("char")) || type.contains(QLatin1String("clob")) ||
        type.contains(QLatin1String("text")))
        return QVariant::String;
    if (type.contains(QLatin1String("blob")))
        return QVariant::ByteArray;
    if (type.contains(QLatin1String("real")) || type.contains(QLatin1String("floa")) ||
        type.contains(QLatin1String("doub")) || type.startsWith(QLatin1String("numeric")) ||
        type.startsWith(QLatin1String("decimal")))
        return QVariant::Double;
    return QVariant::String;
}

} // namespace CipherTypes

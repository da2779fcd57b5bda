#include "app/records/TradingRecords.h"

#include "foundation/LocalCodec.h"

#include <QByteArray>

QString FieldText(const char* field, size_t size)
{
    if (!field || size == 0)
        return QString();
    return FromLocal8(QByteArray(field, static_cast<int>(strnlen(field, size))));
}

/*
 * Turns fixed-size record fields and fund figures into display text, empty where nothing can be
 * shown.
 */
#include "app/records/TradingRecords.h"

#include "foundation/LocalCodec.h"

#include <QByteArray>

QString FieldText(const char* field, size_t size)
{
    if (!field || size == 0)
        return QString();
    return FromLocal8(QByteArray(field, static_cast<int>(strnlen(field, size))));
}

QString Fund::RiskDegreeText() const
{
    // Negated so that a NaN equity also yields empty text.
    if (!(DynamicEquity > 0.0))
        return QString();
    return QString::number(Margin * 100.0 / DynamicEquity, 'f', 2) + QLatin1Char('%');
}

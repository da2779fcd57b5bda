#include "desk_risk/FlatOptions.h"

#include "desk_risk/HedgeLine.h"

#include <limits>

double PercentToFraction(const QString& percent)
{
    return percent.toDouble() / 100.0;
}

QString FractionAsPercent(double fraction)
{
    return FlatOptionNumber(fraction * 100.0);
}

void ApplyFlatOptions(AccountInstrumentHedge& line, const FlatOptionTexts& t, int64_t underlying)
{
    line.FlatQuantity = t.quantity.toInt();
    if (t.byPrice) {
        line.FlatPrice = t.price.toDouble();
        line.PriceLevel = 255;
    } else {
        line.FlatPrice = std::numeric_limits<double>::quiet_NaN();
        line.PriceLevel = static_cast<uint8_t>(t.level);
    }
    line.MaxHedges = t.maxHedges.toInt();
    line.MinInterval = t.interval.toInt();
    line.AutoHedge = t.autoHedge ? 1 : 0;
    line.Strategy = static_cast<int16_t>(t.strategy.toInt());
    // Not a whole number: 0, which switches the move trigger off.
    line.VolQuantile = t.volQuantile.toInt();
    line.MoveRatio = t.moveRatio.toInt();
    // The band is typed in percent, as its labels say; the line keeps fractions.
    line.UpperBound = PercentToFraction(t.upperBound);
    line.UpperRatio = static_cast<int32_t>(t.upperRatio.toDouble());
    line.LowerBound = PercentToFraction(t.lowerBound);
    line.LowerRatio = static_cast<int32_t>(t.lowerRatio.toDouble());
    line.DeltaCap = t.deltaCap.toDouble();
    if (!line.Entry || line.Entry->Mode != EM_AccountValue)
        return;
    if (t.hedgeKind == 1) {
        line.HedgeKind = 1;
        line.ChosenHedgeInstrument = underlying;
    } else if (t.hedgeKind == 0) {
        line.HedgeKind = 0;
        line.ChosenHedgeInstrument = t.futuresHedge;
        line.OffsetChoice = static_cast<uint8_t>(t.offsetIndex);
    } else if (t.hedgeKind == 2) {
        line.HedgeKind = 2;
        line.ChosenHedgeInstrument = t.fundHedge;
    }
}

QString FlatOptionNumber(double value)
{
    return QString::number(value, 'g', 6);
}

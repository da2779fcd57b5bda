/*
 * Turns the texts typed in the hedge options dialog into a line's settings, and numbers back into
 * the text the dialog shows. The band's bounds pass through PercentToFraction on the way in and
 * FractionAsPercent on the way out, so the settings hold fractions. The overload taking a whole
 * line copies its settings, lets the other overload fill the copy and stores it back.
 * NarrowBandNotice stands apart: it weighs one tradable lot against the band already in the line.
 */
#include "desk_risk/FlatOptions.h"

#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeOrders.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

double PercentToFraction(const QString& percent)
{
    return percent.toDouble() / 100.0;
}

QString FractionAsPercent(double fraction)
{
    return FlatOptionNumber(fraction * 100.0);
}

void ApplyFlatOptions(HedgeLineSettings& line, const FlatOptionTexts& t, int64_t underlying, bool accountValue)
{
    line.FlatQuantity = t.quantity.toInt();
    // Price and level exclude each other: a typed price goes with level 255, a chosen level with a
    // NaN price. Level -1 also becomes 255 in the cast, so FlatPrice is what tells the two cases
    // apart.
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
    // Read as a decimal and cut toward zero: "33.8" is stored as 33, where toInt would give 0.
    line.UpperRatio = static_cast<int32_t>(t.upperRatio.toDouble());
    line.LowerBound = PercentToFraction(t.lowerBound);
    line.LowerRatio = static_cast<int32_t>(t.lowerRatio.toDouble());
    line.DeltaCap = t.deltaCap.toDouble();
    if (!accountValue)
        return;
    // A kind outside 0 to 2 leaves the kind, instrument and offset as they were.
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

void ApplyFlatOptions(AccountInstrumentHedge& line, const FlatOptionTexts& t, int64_t underlying)
{
    // Written whole: the settings are one value.
    HedgeLineSettings settings = line.Settings();
    ApplyFlatOptions(settings, t, underlying, line.Entry && line.Entry->Mode == EM_AccountValue);
    line.Settings() = settings;
}

QString FlatOptionNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QString NarrowBandNotice(const AccountInstrumentHedge& line)
{
    Tick tick;
    INSTRUMENT instrument = line.Underlying;
    double multiplier = line.UnderlyingMultiplier;
    bool priced;
    if (line.HedgeRef) {
        instrument = line.HedgeRef->Hedge;
        multiplier = line.HedgeRef->Multiplier;
        priced = ReadHedgeTick(*line.HedgeRef, tick);
    } else {
        priced = TickStore::ReadStored(line.UnderlyingTick, tick);
    }
    // The tests are negated so that a NaN fails them too and ends in no notice.
    if (!priced || !(tick.Last > 0) || !(multiplier > 0) || !(line.Notional > 0))
        return QString();
    // Stocks and funds trade in lots of 100.
    const double lot = (IsDerivative(instrument) ? 1.0 : 100.0) * multiplier * tick.Last / line.Notional;
    // The nearer bound counts: 0.10 and -0.05 give a band of 0.05. For a fund at 4.00 with
    // multiplier 1 and a notional of 5000 a lot is 100 * 4 / 5000 = 0.08, which is wider, so the
    // notice is given and shows 8.0 %.
    const double band = std::min(line.UpperBound, -line.LowerBound);
    if (!(lot > band))
        return QString();
    return QStringLiteral("账户%1的%2对冲带（%3%~%4%）窄于一手%5（约为名义本金的%6%），每次越过对冲带都可能来回交易一手")
        .arg(line.Account)
        .arg(QString::fromLatin1(GetSecuCode2(line.Underlying)))
        .arg(FractionAsPercent(line.LowerBound))
        .arg(FractionAsPercent(line.UpperBound))
        .arg(QString::fromLatin1(GetSecuCode(instrument)))
        .arg(QString::number(lot * 100.0, 'f', 1));
}

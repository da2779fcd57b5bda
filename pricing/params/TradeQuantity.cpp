/*
 * Converts between a trade's notional, price, quantity and premium, and reads premium and
 * underlying from a leg. The other functions build on the same division by price and multiplier,
 * and NaN is the common answer for "cannot be told", so callers must test for it before storing a
 * result.
 */
#include "pricing/params/TradeQuantity.h"

#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/params/OptionStructure.h"
#include "stores/SecuInfoManager.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

double TradeQuantity(double notional, double initialPrice, INSTRUMENT underlying)
{
    // Written as !(x > 0) so that NaN is turned away too; isfinite then stops infinity.
    if (!(notional > 0) || !(initialPrice > 0) || !std::isfinite(notional) || !std::isfinite(initialPrice))
        return kNaN;
    return notional / initialPrice / UnderlyingMultiplier(underlying);
}

double TradeQuantity(double notional, double initialPrice, const QString& underlyingCode)
{
    const QByteArray code = ToLocal8(underlyingCode.trimmed());
    return TradeQuantity(notional, initialPrice, GetInstrumentIdByCode(code.constData()));
}

double UnitValue(double price, INSTRUMENT underlying)
{
    return price * UnderlyingMultiplier(underlying);
}

double TradeModelValue(double price, double notional, double initialPrice, INSTRUMENT underlying)
{
    // The multiplier enters once in each factor and cancels: a price of 70 on 1,000,000 at 3,500
    // gives 20,000 for a share or a contract alike.
    return UnitValue(price, underlying) * TradeQuantity(notional, initialPrice, underlying);
}

double PremiumPerUnit(double premium, double quantity)
{
    return quantity > 0 && std::isfinite(quantity) ? premium / quantity : kNaN;
}

RepricedQuantities RepriceQuantities(double bookedNotional, double price, double multiplier, double closedQuantity,
                                     double closedNotional)
{
    const RepricedQuantities none{kNaN, kNaN};
    if (!(bookedNotional > 0) || !(price > 0) || !(multiplier > 0) || !std::isfinite(bookedNotional) ||
        !std::isfinite(price) || !std::isfinite(closedQuantity) || !std::isfinite(closedNotional))
        return none;
    const double notionalLeft = bookedNotional - closedNotional;
    // Tested before the sign, so close-outs that overshoot by less than kHalfCent count as
    // complete, not as an error.
    if (std::fabs(notionalLeft) < kHalfCent)
        return {closedQuantity, 0.0};
    if (notionalLeft < 0)
        return none;
    // With 1,000,000 booked, 400,000 closed as 100 units, a price of 3,000 and multiplier 1, 200
    // are left and 300 are booked.
    const double left = notionalLeft / price / multiplier;
    return {closedQuantity + left, left};
}

double LegPremiumAmount(const OptionStructure& leg)
{
    QString text = leg.GetParam(QStringLiteral("权利金")).trimmed();
    const bool percent = IsPercentLeg(leg);
    // Only a percent leg may carry the sign; on an amount leg "5%" fails to parse and gives NaN.
    if (percent && text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    const double premium = text.toDouble(&ok);
    if (!ok || !std::isfinite(premium))
        return kNaN;
    if (!percent)
        return premium;
    bool notionalOk = false;
    const double notional = leg.GetParam(QStringLiteral("名义本金")).trimmed().toDouble(&notionalOk);
    // A premium of "2.5%" on a notional of 1,000,000 gives 25,000.
    return notionalOk ? notional * premium / 100 : kNaN;
}

INSTRUMENT LegUnderlying(const OptionStructure& leg)
{
    const QByteArray code = ToLocal8(leg.GetParam(QStringLiteral("标的物")).trimmed());
    return GetInstrumentIdByCode(code.constData());
}

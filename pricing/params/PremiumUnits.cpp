/*
 * Writes a premium as its leg stores it: 25000 on a notional of 1000000 gives 2.5 in a percent
 * leg.
 */
#include "pricing/params/PremiumUnits.h"

#include "foundation/NumberFormat.h"

#include <cmath>

QString PremiumParamText(double amount, double notional, bool percentLeg)
{
    if (!std::isfinite(amount))
        return QString();
    if (!percentLeg)
        return StoredAmountText(amount);
    if (!(notional > 0) || !std::isfinite(notional))
        return QString();
    return StoredNumberText(WithoutRoundingNoise(amount / notional * 100));
}

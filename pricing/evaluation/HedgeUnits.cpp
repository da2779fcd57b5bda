/*
 * Picks the price and contract multiplier that hedge quantities are counted in: the linked
 * instrument's own when there is a link, else the underlying's at the spot passed in.
 */
#include "pricing/evaluation/HedgeUnits.h"

#include "app/records/TradingRecords.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <cmath>
#include <limits>

double UnderlyingMultiplier(INSTRUMENT underlying)
{
    if (!IsDerivative(underlying))
        return 1.0;
    const int multiplier = GetContractMultiplier(underlying);
    // An unusable multiplier (0 or below) falls back to 1, as for an underlying that is no
    // derivative.
    return multiplier > 0 ? multiplier : 1.0;
}

double HedgeLinkLast(const HedgeLink* link)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (!link)
        return kNaN;
    Tick tick;
    const bool read = ReadHedgeLinkTick(*link, tick);
    // A tick that never traded carries 0: no price at all.
    return read && tick.Last > 0 && std::isfinite(tick.Last) ? tick.Last : kNaN;
}

HedgeUnit HedgeUnitOf(INSTRUMENT underlying, const HedgeLink* link, double spot)
{
    if (!link)
        return HedgeUnit{spot, UnderlyingMultiplier(underlying)};
    return HedgeUnit{HedgeLinkLast(link), link->Multiplier};
}

#include "desk_risk/HedgeReview.h"

#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeOrders.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HedgeReview {

namespace {

// A line waits at least this long for a cancel's confirmation or a final
// status's trades before it says so and acts.
constexpr int64_t kShortestWaitMs = 30000;

// Exposures that differ by less are the same: rounding, not risk.
constexpr double kExposureTolerance = 1e-6;

} // namespace

int GateOf(const GateFacts& facts)
{
    if (facts.Deciding || facts.Replacing)
        return LineDeciding;
    if (facts.ExitQuestion)
        return ExitQuestion;
    if (!facts.Fed || !facts.HoursOpen)
        return Closed;
    return facts.BookRefuses ? BookWaits : Decides;
}

int64_t WaitOf(const AccountInstrumentHedge& line)
{
    return std::max<int64_t>(line.MinInterval, kShortestWaitMs);
}

WorkingVerdict ReviewWorking(const AccountInstrumentHedge& line, const HedgeOrderLedger::Working& working,
                             const PackedDateTime& now, bool mayCancel, double coming, double perUnit)
{
    WorkingVerdict verdict;
    const int64_t wait = WaitOf(line);
    const bool cancelLate = working.CancelAwaited != 0 && MillisecondsBetween(working.CancelSince, now) >= wait;
    const bool tradeLate = working.TradeAwaited != 0 && MillisecondsBetween(working.TradeSince, now) >= wait;
    if (cancelLate) {
        // The cancel may have been lost on its way: it goes again, and its
        // wait starts over.
        verdict.Late = verdict.RetryCancel = working.CancelAwaited;
        verdict.CancelLate = true;
        return verdict;
    }
    if (tradeLate)
        verdict.Late = verdict.SettleShort = working.TradeAwaited;
    if (working.CancelInFlight || !mayCancel)
        return verdict;
    // An order goes only where its fill leaves less exposure than it finds,
    // and stays while it still does: cancelled sooner, its next look would
    // send it again (a cancel and a send at every small move).
    const int64_t open = static_cast<int64_t>(working.Buys) - working.Sells;
    const double own = ComingExposure(open, perUnit);
    const double filled = line.Exposure + coming;
    if (std::isnan(own) || std::isnan(filled)) {
        // No price: what works and what else comes with it are of one side,
        // so a fill on the side the exposure is on leaves it larger, whatever
        // the price.
        const bool adds = open > 0 ? line.Exposure >= 0 : line.Exposure <= 0;
        if (open == 0 || std::isnan(line.Exposure) || !adds)
            return verdict;
    } else if (!(std::fabs(filled) > std::fabs(filled - own) + kExposureTolerance)) {
        return verdict;
    }
    const double ratio = line.Exposure / line.Notional;
    const bool otherSide = (working.Sells > 0 && (working.Buys > 0 || ratio < line.LowerBound)) ||
                           (working.Buys > 0 && ratio > line.UpperBound);
    verdict.Cancels = otherSide ? working.Cancellable : working.BandSent;
    return verdict;
}

std::vector<ORDER_ID> CancelsOf(const WorkingVerdict& verdict)
{
    if (verdict.RetryCancel != 0)
        return {verdict.RetryCancel};
    return verdict.Cancels;
}

bool MayCancel(const AccountInstrumentHedge& line)
{
    return line.AutoHedge && !std::isnan(line.Exposure);
}

bool MaySize(const AccountInstrumentHedge& line, bool hedgePriced)
{
    return hedgePriced && MayCancel(line);
}

int LimitOf(const AccountInstrumentHedge& line, int32_t workingDecisions)
{
    if (line.HedgeCount >= line.MaxHedges)
        return CountLimit;
    return workingDecisions >= line.MaxWorking ? WorkingLimit : NoLimit;
}

bool IntervalHolds(const AccountInstrumentHedge& line, const PackedDateTime& now)
{
    if (line.MinInterval < 0)
        return true;
    return line.MinInterval > 0 && MillisecondsBetween(line.LastHedgeTime, now) <= line.MinInterval;
}

Fired TriggerOf(const AccountInstrumentHedge& line, double move, double coming)
{
    Fired fired;
    const double ratio = (line.Exposure + coming) / line.Notional;
    if (!std::isnan(line.TargetVol) && line.VolQuantile > 0 &&
        std::fabs(move) > line.VolQuantile * line.TargetVol * 0.000625) {
        fired.Kind = MoveTrigger;
        fired.Percent = static_cast<uint32_t>(line.MoveRatio);
    } else if (ratio < line.LowerBound) {
        fired.Kind = BelowBand;
        fired.Percent = static_cast<uint32_t>(line.LowerRatio);
    } else if (ratio > line.UpperBound) {
        fired.Kind = AboveBand;
        fired.Percent = static_cast<uint32_t>(line.UpperRatio);
    }
    return fired;
}

int32_t MostUnits(const AccountInstrumentHedge& line, double coming, double perUnit, bool buy, OrderLot lot)
{
    const double ahead = line.Exposure + coming;
    if (!std::isfinite(ahead) || !(perUnit > 0) || !std::isfinite(perUnit))
        return -1;
    // A buy lessens a negative exposure, a sell a positive one; the other way
    // it only adds.
    const double toZero = (buy ? -ahead : ahead) / perUnit;
    if (!(toZero > 0))
        return 0;
    // Each lot must land nearer zero than the one before it: the last goes
    // less than half a lot past zero. Half a lot exactly leaves as much as
    // before, in the other direction: not sent.
    const int32_t step = std::max(lot.step, 1);
    const double units = std::ceil(toZero + step / 2.0 - 1e-9) - 1;
    // Under an exchange's least order (科创板: 200) the least goes alone where
    // it leaves less than it finds, as the counter raises a smaller one to it.
    if (lot.least > step && units < lot.least)
        return lot.least < 2 * toZero - 1e-9 ? lot.least : 0;
    return units <= 0 ? 0 : static_cast<int32_t>(std::min(units, 2e9));
}

double ComingExposure(int64_t openUnits, double perUnit)
{
    if (openUnits == 0)
        return 0.0;
    return perUnit > 0 && std::isfinite(perUnit) ? static_cast<double>(openUnits) * perUnit
                                                 : std::numeric_limits<double>::quiet_NaN();
}

bool BeyondBand(const AccountInstrumentHedge& line)
{
    const double ratio = line.Exposure / line.Notional;
    return ratio < line.LowerBound || ratio > line.UpperBound;
}

ORDER_ID CrossedOrder(const std::vector<Order>& orders, INSTRUMENT lineUnderlying, uint8_t side, double price,
                      bool& foreign)
{
    foreign = false;
    ORDER_ID crossed = 0;
    for (const Order& order : orders) {
        if (order.Direction == side || order.CancelFlag == '1' || !IsAcceptedWorkingStatus(order.Status))
            continue;
        const INSTRUMENT sender = order.HedgeUnderlying;
        if (sender == lineUnderlying || !PricesCross(side, price, order.Price))
            continue;
        if (crossed == 0 || (sender == 0 && !foreign))
            crossed = order.OrderId;
        foreign = foreign || sender == 0;
    }
    return crossed;
}

bool PauseEnds(bool pauseSaid, bool foreignCrossing)
{
    return pauseSaid && !foreignCrossing;
}

SizeVerdict SizeOf(int32_t quantity, bool cut, const Said& before)
{
    SizeVerdict verdict;
    verdict.Now = before;
    verdict.TellCut = cut && !before.Cut;
    verdict.Now.Cut = cut;
    if (cut && quantity == 0) {
        verdict.Kind = CutToNothing;
        return verdict;
    }
    if (quantity == 0) {
        verdict.Kind = BelowALot;
        verdict.SayNothing = !before.Nothing;
        verdict.Now.Nothing = true;
        return verdict;
    }
    verdict.Now.Nothing = false;
    return verdict;
}

CrossVerdict CrossOf(bool crossing, bool foreign, bool pauseSaid)
{
    CrossVerdict verdict;
    if (crossing) {
        verdict.Hold = true;
        verdict.SayPaused = foreign && !pauseSaid;
    } else {
        verdict.SayResumed = pauseSaid;
    }
    return verdict;
}

} // namespace HedgeReview

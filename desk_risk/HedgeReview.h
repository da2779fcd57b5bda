#pragma once

#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/HedgeOrderLedger.h"
#include "foundation/PackedDateTime.h"

#include <cstdint>
#include <vector>

// The review rules of one hedge line, read alone: given the line's figures
// and settings, what it has working and the time, what the line does next.
// Nothing here locks, sends, cancels or tells the user; the hedge manager
// (HedgeManager_OTC) applies what these say, under its lock, through its
// ledger, and says it once.
//
// The order of the rules: what works comes first (its waits, the retry of a
// lost cancel, its cancel when the line's position asks for it), whatever
// the limits; the limits and the interval hold back only a new order; then
// the triggers pick the percentage of the exposure to hedge.
namespace HedgeReview {

// What a line waits for a cancel's confirmation, or for the trades of an
// order at its final status, before it acts: its interval, never less than 30 s.
int64_t WaitOf(const AccountInstrumentHedge& line);

// What to do about the orders a line has working.
struct WorkingVerdict
{
    // An order waited for longer than the line waits: its cancel is
    // unconfirmed (cancelLate) or its trades stay short of its final status.
    ORDER_ID Late = 0;
    bool CancelLate = false;
    // A late cancel is sent again (and nothing else is decided); an order
    // whose trades stayed short is settled at what was traded.
    ORDER_ID RetryCancel = 0;
    ORDER_ID SettleShort = 0;
    // Orders the line's position asks to cancel: beyond the band on the
    // other side of what works, any of them; back inside the band, what the
    // band sent (a flat, a timed flat, a move's order or a trader's re-send
    // works on). Empty while a cancel is on its way or mayCancel is false.
    std::vector<ORDER_ID> Cancels;
};
// mayCancel: the line hedges automatically and its exposure is known.
WorkingVerdict ReviewWorking(const AccountInstrumentHedge& line, const HedgeOrderLedger::Working& working,
                             const PackedDateTime& now, bool mayCancel);

// The limit that holds back a new order of the line: 0 none, 1 its count
// (hedges of the day), 2 its working decisions.
enum Limit : int { NoLimit = 0, CountLimit = 1, WorkingLimit = 2 };
int LimitOf(const AccountInstrumentHedge& line, int32_t workingDecisions);

// Whether the line's interval holds back a new order now: a negative
// interval always, 0 never, else until it has passed since the last hedge.
bool IntervalHolds(const AccountInstrumentHedge& line, const PackedDateTime& now);

// The trigger that fires for the line at the underlying's move, and the
// percentage of its exposure it hedges. A move beyond the volatility quantile
// x target volatility x 6.25e-4 fires first; then the exposure / notional
// below the lower or above the upper bound (a ratio on a bound, or NaN, does not).
enum Trigger : int { NoTrigger = 0, MoveTrigger = 1, BelowBand = 2, AboveBand = 3 };
struct Fired
{
    int Kind = NoTrigger;
    uint32_t Percent = 0;
};
Fired TriggerOf(const AccountInstrumentHedge& line, double move);

// Whether the line's exposure / notional is below its lower or above its
// upper bound (on a bound, or NaN, it is not).
bool BeyondBand(const AccountInstrumentHedge& line);

// The hold: an order of the line (of underlying lineUnderlying) on side at
// price would trade with a working order of the other side among orders (of
// its account and contract) that the line did not send, by the exchange's
// rule (PricesCross). The order it would cross, named in the notice (one no
// line sent before another line's); 0 none. foreign: one of them no line sent.
ORDER_ID CrossedOrder(const std::vector<Order>& orders, INSTRUMENT lineUnderlying, uint8_t side, double price,
                      bool& foreign);

} // namespace HedgeReview

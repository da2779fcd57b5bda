#pragma once

#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/HedgeOrderLedger.h"
#include "foundation/PackedDateTime.h"
#include "stores/LotAndTick.h"

#include <cstdint>
#include <limits>
#include <vector>

// The review rules of one hedge line, read alone: given the line's figures
// and settings, what it has working and the time, what the line does next.
// Nothing here locks, sends, cancels or tells the user; the hedge manager
// (HedgeManager_OTC) applies what these say, under its lock, through its
// ledger, and says it once.
//
// The order of the rules: the gate (a decision on its way, the exit
// question, the hours) first; then what works (its waits, the retry of a
// lost cancel, its cancel when the line's position asks for it), whatever
// the limits; the limits and the interval hold back only a new order; then
// the triggers pick the percentage of the exposure to hedge, the plan sizes
// the order and a crossing order of the other side holds it back.
namespace HedgeReview {

// Whether the line decides at all on this review. A decision of the line on
// its way (sent from another thread, or a flat) or a trader's replacement of
// its order (cancel and resend) is its one decision; while the user is asked
// to quit nothing is decided; only a tick the feed sent inside the hours its
// orders trade in decides (after the session no exchange takes an order or a
// cancel, and the close revalues the lines without deciding). Inside the
// hours, while the book takes no order for a while (the desk's start owed),
// the line waits, sending and cancelling nothing, and decides again once the
// book takes orders: a refused order would count as a hedge of the day.
enum Gate : int { Decides = 0, LineDeciding = 1, ExitQuestion = 2, Closed = 3, BookWaits = 4 };
struct GateFacts
{
    bool Deciding = false;      // a decision of the line is on its way
    bool Replacing = false;     // its order is being cancelled and resent
    bool ExitQuestion = false;  // the user is asked to quit
    bool Fed = false;           // the tick came from the feed (not a close)
    bool HoursOpen = false;     // the line's order instrument trades now (an open day's session)
    bool BookRefuses = false;   // the book takes no order for now (OrderRefusalWhileOwed)
};
int GateOf(const GateFacts& facts);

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
    // Orders whose fill would leave the line's exposure larger in absolute
    // value than without them: beyond the band on the other side of what
    // works, any of them; else what the band sent (a flat, a timed flat, a
    // move's order or a trader's re-send works on). An order whose fill still
    // leaves less exposure works on, inside the band too. Empty while a
    // cancel is on its way or mayCancel is false.
    std::vector<ORDER_ID> Cancels;
};
// mayCancel: the line hedges automatically and its exposure is known
// (MayCancel). coming: the exposure the account's working orders of the
// line's order instrument bring once filled, the line's own included
// (ComingExposure); perUnit: the exposure of one unit of them. Either NaN (no
// price): a fill's size is not known but its direction is: orders that add
// to the side the exposure is on are cancelled as above, those against it
// work on (nothing shows they would carry it past zero).
WorkingVerdict ReviewWorking(const AccountInstrumentHedge& line, const HedgeOrderLedger::Working& working,
                             const PackedDateTime& now, bool mayCancel,
                             double coming = std::numeric_limits<double>::quiet_NaN(),
                             double perUnit = std::numeric_limits<double>::quiet_NaN());
// The cancels the verdict sends: a late cancel again, alone, else what the
// position asks.
std::vector<ORDER_ID> CancelsOf(const WorkingVerdict& verdict);

// Whether the line may cancel what works for its position: automatic
// hedging on and its exposure known. With its valuation gone nothing shows
// that a fill leaves more: what works is kept, and nothing new is sent.
bool MayCancel(const AccountInstrumentHedge& line);

// Whether the line has what sizes an order: MayCancel and its hedge
// instrument priced (or none linked). Without it no order goes out.
bool MaySize(const AccountInstrumentHedge& line, bool hedgePriced);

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
// coming: the exposure the account's working orders bring once filled
// (ComingExposure), counted with the line's own.
Fired TriggerOf(const AccountInstrumentHedge& line, double move, double coming = 0.0);

// The most units an order of the line on the side may carry so that each of
// its lots, once it and what else works (coming) fill, leaves the line's
// exposure smaller in absolute value than before that lot: no lot its next
// look would take back. lot: what the exchange takes of an order (LotOf):
// steps of 1 for derivatives, 100 for a stock bought in lots, and a 科创板
// stock's least of 200 (a sell's: the rest held under it), which goes where it
// leaves less than it finds.
// perUnit: the exposure of one unit. -1 when not known (no price); 0 when not
// even the least order leaves less.
int32_t MostUnits(const AccountInstrumentHedge& line, double coming, double perUnit, bool buy,
                  OrderLot lot = OrderLot{0, 1});

// The exposure that working orders of the line's order instrument bring once
// filled: their open units (buys less sells) at perUnit each. None working:
// 0, whatever the price; some, without a price: NaN.
double ComingExposure(int64_t openUnits, double perUnit);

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

// A paused line (its pause said) hedges again once no order no line sent
// would trade with the order it held back.
bool PauseEnds(bool pauseSaid, bool foreignCrossing);

// What the line's notices last said of its planned quantity.
struct Said
{
    bool Cut = false;      // its orders are cut to what the account may sell or close
    bool Nothing = false;  // its decisions round to no order
};
// The planned quantity of a fired trigger (cut: less than asked, for what
// the account may sell or close). A cut is told once while the line's
// orders stay cut; cut to nothing, only that telling goes out (no hedge
// counted); less than a lot is no order, said once while it stays so.
enum Sizing : int { SendIt = 0, CutToNothing = 1, BelowALot = 2 };
struct SizeVerdict
{
    int Kind = SendIt;
    bool TellCut = false;     // the order (or, cut to nothing, the decision) tells of the cut
    bool SayNothing = false;  // "对冲量为零" is said now
    Said Now;                 // what the notices have said after this review
};
SizeVerdict SizeOf(int32_t quantity, bool cut, const Said& before);

// An order about to go would trade with a working order of the other side
// (crossing; foreign: one no line sent): it is held back, and the pause said
// once when a foreign order holds it. Not crossing, it goes, and a pause
// said before is said to end.
struct CrossVerdict
{
    bool Hold = false;
    bool SayPaused = false;
    bool SayResumed = false;
};
CrossVerdict CrossOf(bool crossing, bool foreign, bool pauseSaid);

} // namespace HedgeReview

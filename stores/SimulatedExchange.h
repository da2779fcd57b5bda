#pragma once

#include "app/records/TradingRecords.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class AccountManager;
struct Fund;
struct LineCostDelta;
struct Order;
struct Position1;
struct SecuInfo;
struct Trade;
struct TradeError;

// The simulated exchange: new orders of this workstation are accepted at once
// and filled locally, and ready-made fills (manual deals, imports) are applied
// the same way. Orders, fills, funds and positions then go to the handlers
// that serve the server's pushes, so the rest of the program cannot tell a
// local order from a server one.

// Where the exchange hands its records. The dispatch layer installs its
// handlers; an empty member keeps the default given in brackets.
struct ExchangeHandlers
{
    // The order handler [files the order in the order store].
    std::function<void(const Order&)> order;
    // The trade handler; true when the fill was taken, false when the order
    // store refused it as a trade number it holds already [files the fill in
    // the order store; true when it went in or there is no store].
    std::function<bool(const Trade&)> trade;
    // The rejection handler, given a refused order's reason after the order
    // [files it in the order store].
    std::function<void(const TradeError&)> orderError;
    // Refresh of a stored local fund or position after a delta was added
    // [nothing]. They get the account store's own record.
    std::function<void(Fund*)> fund;
    std::function<void(Position1*)> position;
    // A fill this exchange made, once the save that stores it committed (at
    // once without a database): the desk's server hears of it, so that the
    // broker counter books it as well [nothing]. A fill whose save rolled
    // back is told when a later save stores it. Ready-made fills (manual
    // deals, imports) are the counter's own and are not told. A close-first
    // fill comes with the part of it that closed (-1 for a fill of an order
    // that was not split), so the counter books it as this book split it.
    std::function<void(const Trade&, int32_t closed)> filled;
};

// Any thread; the handlers in place meanwhile finish with the old set.
void InstallExchangeHandlers(ExchangeHandlers handlers);
// Back to the defaults.
void ResetExchangeHandlers();

// Accepts a new order: an order with id -1 gets the next local order id and
// the current time; status 2 (reported). The order is handed on and what it
// ties up is added to the account store. An instrument missing from the
// security information leaves the order as it was. As a counter does, a sell
// of a Shanghai or Shenzhen stock or ETF beyond the account's available
// quantity, a close (平, 平今) of a future or option beyond what its offset
// may close (MayClose), an order whose margin, premium or amount exceeds its
// fund line's available funds, and, as an exchange does, a buy or sell that
// would trade with a working order of the account's own (the other side of
// the same contract at a crossing price), a futures price off its product's
// step (LotAndTick), a price outside the day's limits and a buy of a Shanghai
// or Shenzhen stock or fund that is not a whole lot are refused: status 13
// (invalid), handed on with its reason, and nothing is tied up. A close-first (先平) order of a future or option closes what the
// account holds on the other side and opens the rest: only the opening part
// takes margin, and its fill releases the closed part's margin. Any thread.
void MockSubmitOrder(Order& order);

// What this book refuses of an order by itself, before anything is tied up:
// a quantity its board does not take, a futures price off its step, a price
// outside the day's limits. Empty when it would take it.
QString BookRefusalText(const SecuInfo& security, const Order& order);

// Fills what is left unfilled of a working order of this book at its own
// price with the next local trade number, sets status 14 (filled), applies
// the fill and saves the local funds and positions. An order no longer on the
// book (a cancel took it off first, or it was filled) is left alone. On a
// closed day, outside the instrument's sessions or while the desk's day or
// start is owed nothing fills (FillRefusal): the order stays working and the
// reason is returned, for the window to say; empty otherwise. GUI thread.
QString MockOrderSuccess(Order& order);

// Takes a working order this book accepted off the book: status 16
// (cancelled), no unfilled quantity, and what its unfilled part tied up is
// given back. False (nothing changes) for any other order, and for one that
// a fill took off the book first. Any thread.
bool MockCancelOrder(int64_t orderId);

// Puts `fresh` on the book in place of a working order (改价补单, 平变开,
// 立刻补单) in one step: the original comes off, what its unfilled rest tied
// up is given back, and fresh passes every check MockSubmitOrder makes
// against the lines as that leaves them (what may be sold or closed, the
// funds and margin). Refused: the original stays on the book as it was,
// nothing is handed on, and the reason is returned. Taken: empty; the
// original is handed on cancelled (16), then fresh as MockSubmitOrder hands
// it. An original that no longer works (filled, cancelled, refused, or off
// this book) is not replaced, nor is one whose unfilled rest is less than
// fresh asks, nor any while the book takes no new order (the desk's start
// owed, OrderRefusalWhileOwed): refused, with the reason. Any thread.
QString MockReplaceOrder(int64_t originalId, Order& fresh);

// Why an order can no longer be replaced as the store holds it now (filled,
// cancelled, refused); empty while it works.
QString NotWorkingText(const Order& current);

// What the unfilled rest of a working order of the day ties up, in the parts
// it was accepted in, added to the deltas. With putBack an order of an
// earlier run goes back on the book (so that it can be cancelled here), a
// close-first order split again from what the account may close now; adding
// the deltas is the caller's. Any thread.
void TieUpWorkingRest(const Order& order, const SecuInfo& security, bool putBack, Fund& fundDelta,
                      std::vector<Position1>& positionDeltas);

// What the unfilled rest of an order of an earlier run would tie up were it
// accepted now, in its parts (a close-first order split from what the account
// may close now), added to the deltas. Nothing goes on the book. Any thread.
void RestTiedUpNow(const Order& order, const SecuInfo& security, Fund& fundDelta,
                   std::vector<Position1>& positionDeltas);

// A working order taken off the book because its trading day ended: the
// order as it stood (its unfilled part), its day, and what it tied up.
struct ExpiredOrder
{
    Order order;
    int32_t day = 0;
    double releasedFunds = 0.0;
    int32_t releasedQuantity = 0;
};
// Day orders end with their day: every working order of a trading day before
// `day` (a night session's order is the next trading day's) is taken off the
// book and handed on as cancelled (16); with giveBack what its unfilled part
// tied up is given back, as far as the lines in place hold it frozen (lines
// reloaded from the day tables hold nothing for it). Any thread.
std::vector<ExpiredOrder> ExpireWorkingOrdersBefore(int32_t day, bool giveBack);

// Hands every local fund and position line to the handlers (the windows
// show them anew after the lines changed at once). GUI thread.
void ShowLocalLines();

// Applies a fill that did not come from an order of this store: the effect of
// an order placed and filled at once, added only when the trade handler took
// the fill (a trade number already held is not applied twice). The fill keeps
// the time it was made elsewhere, so the market's hours do not apply; while
// the desk's day or its start is owed nothing is booked (OwedDayRefusal): the
// lines are not the day's yet. True when it was applied; else *refusal (when
// given) says why. GUI thread.
bool ApplyManualTrade(Trade& trade, QString* refusal = nullptr);
// Applies again a fill of this run the reloaded lines lack (its save never
// stored it): the effect of its order placed and filled at once, split as the
// book split it (closed: the part that closed, -1 for no split). Nothing is
// filed or recorded. GUI thread.
void ApplyFillAgain(const Trade& trade, int32_t closed);
// The opposite of ApplyFillAgain: a night session's fill stored with the
// lines of the day before the trading day it belongs to is taken off them,
// so that that day settles without it, and applied again after. closed: the
// part that closed as the book split it (-1: no split); took: what its close
// took off its line as it met it (RecordDayTrade), put back on it. A stock
// or fund fill comes off its line as well, to go back by the T+1 rule.
// False, with nothing changed, for a fill of no such line. GUI thread.
bool TakeFillOff(const Trade& trade, int32_t closed, const LineCostDelta& took);
// The same two on the lines of the given store, nothing shown: a turn of the
// day computes on a copy of the lines. Any thread the store allows.
void ApplyFillAgainTo(AccountManager& accounts, const Trade& trade, int32_t closed);
bool TakeFillOffFrom(AccountManager& accounts, const Trade& trade, int32_t closed, const LineCostDelta& took);

// Writes the local fund and position lines that moved since the account
// store last stored them to the day tables under trade date "0": a line whose
// holdings changed (or one the store never stored) whole, its row updated
// when it exists, else inserted; a line only its mark moved gets its mark's
// columns (a fund line's 动态权益, 可用 and what working orders freeze, as
// shown), and only while its row still holds what the store stored (another
// workstation may hold the same accounts). Without an open database nothing
// is written. While a settlement's claim is pending the lines go only with it
// (StorePendingClaims). An account whose day stamp waits here and which
// another workstation settled since this desk read it is read as stored
// first, and the rest saved then (StorePendingClaims). GUI thread.
void SaveLocalFundsAndPositions();
// The lines as a save stores them, in one transaction with every claim still
// pending (KeepClaimPending): TakenElsewhere when another workstation stored
// one of the claimed settlements first, or settled an account whose day stamp
// waits here (WriteRunningDayStamps), and nothing is written then; Failed
// leaves the claims pending for the next save. GUI thread.
enum class TakenUpDayStore
{
    Stored,
    TakenElsewhere,
    Failed,
};
TakenUpDayStore SaveClaimedLines();
// The same with the take-up of `day` claimed for the accounts settled here.
TakenUpDayStore SaveTakenUpDay(const std::vector<int32_t>& settledHere, int32_t day);
// The same of the lines a turn of the day computed on a copy of the account
// store (AccountManager::ScratchOf), before they are put in place: what moved
// of them against what the store stored. GUI thread.
TakenUpDayStore SaveTurnedLines(AccountManager& turned);
// The account's lines stand as the database holds them (a start just took
// them up): the next save writes only what moves from here.
void NoteLinesStored(int32_t account);
// The same for the account's lines on `lines` (a turn's copy of the desk's).
void NoteLinesStoredOn(AccountManager& lines, int32_t account);

// What the order may close with its offset now, as this exchange checks a
// close: see ClosableOf, with what the book's working orders of the account
// hold of the line; -1 for an order that closes nothing. Any thread.
int32_t MayClose(const Order& order);

// Empties the book, as a new start of the program would (an earlier test's
// working orders never meet the next test's). For tests only.
void ClearSimulatedBookForTests();

#pragma once

#include "DeskFixture.h"

#include "desk_risk/HedgeLine.h"
#include "stores/CorrelationRecords.h"
#include "foundation/PackedDateTime.h"

#include <memory>
#include <utility>
#include <vector>

class HedgeManager_OTC;
class PrevDayQuoteStore;

// What the hedge cases set up alike: ticks, holdings, the previous day's
// closes, an armed line and a counter that holds back its cancel reports.
// Every case of the binary runs with the hedge engine's clock at 10:00 of its
// day (inside the trading hours) unless it sets its own.
namespace hedgetest {

// A normal tick at last, a cent either side (a step where the step is
// coarser: IF 0.2), 1,000 on each.
Tick MakeTick(INSTRUMENT instrument, double last, double preClose);

// A correlation of 600000.SH to the hedge instrument dated on the books' day
// (20240306), default or not, as the correlation table holds it.
CorrelationRecord StockLinkTo(INSTRUMENT hedge, bool isDefault);

// The tick into the desk's store and the manager; the lines it revalued.
std::vector<AccountInstrumentHedge*> Feed(DeskTest::Desk& desk, HedgeManager_OTC& manager, const Tick& tick);

// `quantity` held, all of it available.
void Hold(DeskTest::Desk& desk, INSTRUMENT instrument, int32_t quantity, int32_t account, uint8_t slot = PS_Stock);

// Closes (and settles) of 20240305, the trading day before the cases' day,
// loaded into a new store as at login and installed as the process's.
void LoadPreviousCloses(std::unique_ptr<PrevDayQuoteStore>& quotes,
                        const std::vector<std::pair<const char*, double>>& closes);

// Automatic hedging on the line, with no interval and the band as its only
// trigger (no volatility quantile), under the manager's lock.
void AutoHedgeOnTheBand(HedgeManager_OTC& manager, AccountInstrumentHedge& line);

// The local book hands its records on through the real dispatch, except the
// cancelled reports, which wait in held until the case delivers them: a
// counter that has not confirmed a cancel yet.
void HoldBackCancels(DeskTest::Desk& desk, std::vector<Order>& held);

// The day of books 10001 and 10002 (desk_hedge_books.sql) that a reload or a
// restart keeps: 10001 holds 100,000 600000.SH (close 9.80), sells 15,000 at
// 9.99 (filled) and 13,500 (working, -13,500 x 9.99 = -134,865); P&L 85,000 x
// 10 + 149,850 - 100,000 x 9.80 = 19,850, not 85,000 x 0.20 as if the 85,000
// held had been held overnight. 10002 (by account value) holds 1,000 and buys
// 500 at 10 by hand: 15,000 - 9,800 - 5,000 = 200.
//
// Its morning, before the hedge manager loads: the closes, the holdings, the
// tick at 10 and the real dispatch.
void StartBookDay(DeskTest::Desk& desk, std::unique_ptr<PrevDayQuoteStore>& quotes);
struct BookDay
{
    AccountInstrumentHedge* line = nullptr;  // 10001's
    Order workingSell;                       // the 13,500
    PackedDateTime lastHedge;
};
// Its trading, on the manager the dispatch is pointed at: the line hedges
// automatically (capped at delta 0.5), the trader buys by hand. Run under
// ASSERT_NO_FATAL_FAILURE.
void TradeBookDay(DeskTest::Desk& desk, HedgeManager_OTC& manager, BookDay& day);
// What the day left on the manager's lines and 10001's book.
void ExpectTheBookDay(HedgeManager_OTC& manager, const char* when);

} // namespace hedgetest

/*
 * Helpers shared by the hedge tests: they hold the engine's clock, build ticks and links, stock
 * the desk with positions and previous closes, and play a fixed trading day. StartBookDay prepares
 * the desk, TradeBookDay then trades on a manager, and ExpectTheBookDay compares the resulting
 * lines with figures worked out from those trades. Settings on a manager's lines are written under
 * its lock. The helpers that use ASSERT return early on failure without ending the calling test.
 */
#include "HedgeTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "stores/LotAndTick.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <mutex>

using TradingTest::kStock;

namespace {

// The hedge engine decides only inside the trading hours: a case that does
// not set its own clock runs at 10:00 of its day (GetToday), whatever the
// machine's time, and gets the machine's clock back when it ends.
PackedDateTime InTheSession()
{
    // 36,000,000 ms after midnight is 10:00. The day is read at each call, so a later SetToday
    // moves this clock as well.
    PackedDateTime at;
    at.Set(GetToday(), 10 * 3600 * 1000);
    return at;
}

// gtest calls OnTestStart before the fixture is built, so a case can still put its own clock in
// place from SetUp or its body.
class SessionClock : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { SetHedgeClockForTests(&InTheSession); }
    void OnTestEnd(const ::testing::TestInfo&) override { SetHedgeClockForTests(nullptr); }
};

// The constant exists for its initialiser, which adds the listener before main runs. Append hands
// the object to gtest, which deletes it.
const bool sessionClock = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SessionClock);
    return true;
}();

} // namespace

namespace hedgetest {

CorrelationRecord StockLinkTo(INSTRUMENT hedge, bool isDefault)
{
    CorrelationRecord link;
    link.Date = 20240306;
    link.Origin = TradingTest::kStock;
    link.Target = hedge;
    link.Correlation = 0.9;
    link.Beta = 1;
    link.IsDefault = isDefault ? 1 : 0;
    return link;
}

Tick MakeTick(INSTRUMENT instrument, double last, double preClose)
{
    Tick tick;
    tick.Instrument = instrument;
    tick.Status = MS_Normal;
    tick.Last = last;
    tick.PreClose = preClose;
    // Quotes its exchange takes: a cent either side, a step where the step is
    // coarser (IF: 4,000 quotes 3,999.8 / 4,000.2).
    double spread = 0.01;
    // With no securities loaded, or an unknown instrument, the spread stays at a cent: a last
    // price of 10 gives 9.99 / 10.01.
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(instrument) : nullptr;
    if (security && PriceTickOf(*security) > spread)
        spread = PriceTickOf(*security);
    tick.AskPrice[0] = last + spread;
    tick.BidPrice[0] = last - spread;
    tick.AskVolume[0] = tick.BidVolume[0] = 1000;
    return tick;
}

std::vector<AccountInstrumentHedge*> Feed(DeskTest::Desk& desk, HedgeManager_OTC& manager, const Tick& tick)
{
    // The store comes first, so that a lookup made during OnTick finds this tick and not the one
    // before.
    desk.ticks->Update(tick);
    std::vector<AccountInstrumentHedge*> changed;
    manager.OnTick(tick, 0, changed);
    return changed;
}

void Hold(DeskTest::Desk& desk, INSTRUMENT instrument, int32_t quantity, int32_t account, uint8_t slot)
{
    Position1 held;
    held.Account = account;
    held.Instrument = instrument;
    held.Slot = slot;
    held.Total = held.Available = quantity;
    desk.accounts.LocalAccounts().AddPosition(held);
}

// The closes are dated 20240305, the day before the books' day, and each serves as both Close and
// Settle. The process-wide instance points into quotes, so it must be reset before quotes is
// destroyed, as HedgeBooksCase::TearDown does.
void LoadPreviousCloses(std::unique_ptr<PrevDayQuoteStore>& quotes,
                        const std::vector<std::pair<const char*, double>>& closes)
{
    QSqlQuery q(GetDatabase()->Connection());
    for (const auto& close : closes) {
        q.prepare("insert into daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, PreClose, Settle, "
                  "PreSettle, IOPV, Volume, Amount, Deal, Interest, OpDatetime, Source) values ('20240305', ?, "
                  "'x', 0, 0, 0, ?, 0, ?, 0, 0, 0, 0, 0, 0, '2024-03-05 15:00:00', 'test')");
        q.addBindValue(QString::fromLatin1(close.first));
        q.addBindValue(close.second);
        q.addBindValue(close.second);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    quotes = std::make_unique<PrevDayQuoteStore>();
    quotes->Load();
    PrevDayQuoteStore::SetInstance(quotes.get());
}

void AutoHedgeOnTheBand(HedgeManager_OTC& manager, AccountInstrumentHedge& line)
{
    std::lock_guard<std::mutex> guard(manager.Lock());
    line.AutoHedge = 1;
    line.MinInterval = 0;
    line.VolQuantile = 0;
}

// Cancelled orders go to held and reach neither desk.submitted nor OTCClient, so a case can
// deliver them later itself. The handlers keep references: desk and held must outlive them.
void HoldBackCancels(DeskTest::Desk& desk, std::vector<Order>& held)
{
    ExchangeHandlers handlers;
    handlers.order = [&desk, &held](const Order& order) {
        if (order.Status == OS_Cancelled) {
            held.push_back(order);
            return;
        }
        desk.submitted.push_back(order);
        OTCClient::HandleOrder(order);
    };
    handlers.trade = &OTCClient::HandleTrade;
    handlers.orderError = &OTCClient::HandleOrderError;
    handlers.position = &OTCClient::HandlePositionChanged;
    InstallExchangeHandlers(handlers);
}

// Two accounts hold the same stock, so the trades of one can be checked against the other's line.
void StartBookDay(DeskTest::Desk& desk, std::unique_ptr<PrevDayQuoteStore>& quotes)
{
    ASSERT_NO_FATAL_FAILURE(LoadPreviousCloses(quotes, {{"600000.SH", 9.8}}));
    Hold(desk, kStock, 100000, 10001);
    Hold(desk, kStock, 1000, 10002);
    desk.ticks->Update(MakeTick(kStock, 10, 9.8));
    desk.UseRealDispatch();
}

void TradeBookDay(DeskTest::Desk& desk, HedgeManager_OTC& manager, BookDay& day)
{
    day.line = manager.Find(10001, kStock);
    ASSERT_NE(day.line, nullptr);
    AutoHedgeOnTheBand(manager, *day.line);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        // Set before monitoring starts, because the quantities expected below depend on it.
        day.line->DeltaCap = 0.5;
    }
    manager.SetMonitoring(true);
    Feed(desk, manager, MakeTick(kStock, 10, 9.8));
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order first = desk.submitted[0];
    ASSERT_EQ(first.Quantity, 15000);
    EXPECT_DOUBLE_EQ(first.Price, 9.99);
    MockOrderSuccess(first);
    // The first sell is filled, so the same tick brings a second one, for 13500, which is left
    // working on purpose.
    Feed(desk, manager, MakeTick(kStock, 10, 9.8));
    day.workingSell = desk.submitted.back();
    ASSERT_EQ(day.workingSell.Status, OS_Reported);
    ASSERT_EQ(day.workingSell.Quantity, 13500);
    // A buy by hand on the other account, filled at 10, which must not touch the line of 10001.
    Order manual = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 10, 500);
    manual.Account = 10002;
    MockSubmitOrder(manual);
    MockOrderSuccess(manual);
    std::lock_guard<std::mutex> guard(manager.Lock());
    day.lastHedge = day.line->LastHedgeTime;
}

void ExpectTheBookDay(HedgeManager_OTC& manager, const char* when)
{
    SCOPED_TRACE(when);
    // CopyLine fills local copies, so the checks can read them without holding the manager's lock.
    AccountInstrumentHedge own, byValue;
    ASSERT_TRUE(manager.CopyLine(10001, kStock, own));
    ASSERT_TRUE(manager.CopyLine(10002, kStock, byValue));
    EXPECT_EQ(own.InitialPosition, 100000);
    EXPECT_EQ(own.Position, 85000);
    EXPECT_EQ(own.TradedQuantity, -15000);
    // 15000 sold at 9.99 is 149850; the working 13500 at the same price is 134865, shown negative
    // for a sell.
    EXPECT_NEAR(own.SellAmount, 149850, 1e-6);
    EXPECT_NEAR(own.CashFlow, 149850, 1e-6);
    EXPECT_NEAR(own.WorkingAmountShown, -134865, 1e-6);
    // 149850 cash plus 85000 at 10 is 999850; less the opening 100000 at 9.8, or 980000, that
    // leaves 19850.
    EXPECT_NEAR(own.HedgePL, 19850, 1e-6);
    EXPECT_NEAR(byValue.BuyAmount, 5000, 1e-6);
    EXPECT_NEAR(byValue.MarketValue, 15000, 1e-6);
    // 1500 at 10 is 15000; less 1000 at 9.8 and the 5000 paid, that leaves 200.
    EXPECT_NEAR(byValue.HedgePL, 200, 1e-6);
    HedgeSummary book;
    // The summary for 10001 repeats its line's figures, without the 500 bought on 10002.
    ASSERT_TRUE(DeskHedge::BookSummary(manager, 10001, book));
    EXPECT_EQ(book.TradedQuantity, -15000);
    EXPECT_NEAR(book.CashFlow, 149850, 1e-6);
}

} // namespace hedgetest

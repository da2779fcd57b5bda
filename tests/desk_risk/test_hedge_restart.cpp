#include "DeskFixture.h"
#include "LegTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "stores/AccountManager.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using TradingTest::kStock;

namespace {

const int kToday = 20240306;

Tick MakeTick(INSTRUMENT instrument, double last, double preClose)
{
    Tick tick;
    tick.Instrument = instrument;
    tick.Status = MS_Normal;
    tick.Last = last;
    tick.PreClose = preClose;
    tick.AskPrice[0] = last + 0.01;
    tick.BidPrice[0] = last - 0.01;
    tick.AskVolume[0] = tick.BidVolume[0] = 1000;
    return tick;
}

class HedgeRestart : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        desk.UseTickStore();
    }
    void TearDown() override
    {
        DispatchTargets::SetHedgeManager(0, nullptr);
        PrevDayQuoteStore::SetInstance(nullptr);
        SetToday(0);
    }

    void PreviousClose(const char* code, double close)
    {
        QSqlQuery q(GetDatabase()->Connection());
        q.prepare("insert into daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, PreClose, Settle, "
                  "PreSettle, IOPV, Volume, Amount, Deal, Interest, OpDatetime, Source) values ('20240305', ?, "
                  "'x', 0, 0, 0, ?, 0, ?, 0, 0, 0, 0, 0, 0, '2024-03-05 15:00:00', 'test')");
        q.addBindValue(QString::fromLatin1(code));
        q.addBindValue(close);
        q.addBindValue(close);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        quotes = std::make_unique<PrevDayQuoteStore>();
        quotes->Load();
        PrevDayQuoteStore::SetInstance(quotes.get());
    }
    void Hold(INSTRUMENT instrument, int32_t quantity, int32_t account)
    {
        Position1 held;
        held.Account = account;
        held.Instrument = instrument;
        held.Slot = PS_Stock;
        held.Total = held.Available = quantity;
        desk.accounts.LocalAccounts().AddPosition(held);
    }
    void Tick(HedgeManager_OTC& manager, double last, double preClose)
    {
        const ::Tick tick = MakeTick(kStock, last, preClose);
        desk.ticks->Update(tick);
        std::vector<AccountInstrumentHedge*> changed;
        manager.OnTick(tick, 0, changed);
    }

    legtest::WeekdayCalendar calendar;
    DeskTest::Desk desk;
    std::unique_ptr<PrevDayQuoteStore> quotes;
};

// The day of the reload case, then a restart instead of a reload: the
// program starts again the same day with a new order store, the running lines
// loaded from the day tables and the local exchange's day restored, and the
// hedge manager loads. Book 10001 holds 100,000 600000.SH (close 9.80), sells
// 15,000 at 9.99 (filled) and 13,500 (working, -13,500 x 9.99 = -134,865);
// P&L 85,000 x 10 + 149,850 - 100,000 x 9.80 = 19,850, not 85,000 x 0.20 as
// if the 85,000 held had been held overnight. Book 10002 (by account value)
// holds 1,000 and buys 500 at 10 by hand: 15,000 - 9,800 - 5,000 = 200.
TEST_P(HedgeRestart, ASameDayRestartKeepsTheDayOfEachLine)
{
    VELK_NEED_BACKEND(GetParam());
    legtest::LegDatabase db(GetParam(), {QStringLiteral("desk_hedge_books.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    legtest::LoadedDictionary dictionary;
    PreviousClose("600000.SH", 9.8);
    Hold(kStock, 100000, 10001);
    Hold(kStock, 1000, 10002);
    desk.ticks->Update(MakeTick(kStock, 10, 9.8));
    desk.UseRealDispatch();

    auto expectTheDay = [](HedgeManager_OTC& manager, const char* when) {
        SCOPED_TRACE(when);
        AccountInstrumentHedge own, byValue;
        ASSERT_TRUE(manager.CopyLine(10001, kStock, own));
        ASSERT_TRUE(manager.CopyLine(10002, kStock, byValue));
        EXPECT_EQ(own.InitialPosition, 100000);
        EXPECT_EQ(own.Position, 85000);
        EXPECT_EQ(own.TradedQuantity, -15000);
        EXPECT_NEAR(own.SellAmount, 149850, 1e-6);
        EXPECT_NEAR(own.CashFlow, 149850, 1e-6);
        EXPECT_NEAR(own.WorkingAmountShown, -134865, 1e-6);
        EXPECT_NEAR(own.HedgePL, 19850, 1e-6);
        EXPECT_NEAR(byValue.BuyAmount, 5000, 1e-6);
        EXPECT_NEAR(byValue.MarketValue, 15000, 1e-6);
        EXPECT_NEAR(byValue.HedgePL, 200, 1e-6);
        HedgeSummary book;
        ASSERT_TRUE(DeskHedge::BookSummary(manager, 10001, book));
        EXPECT_EQ(book.TradedQuantity, -15000);
        EXPECT_NEAR(book.CashFlow, 149850, 1e-6);
    };

    {
        HedgeManager_OTC manager("src", 0);
        DispatchTargets::SetHedgeManager(0, &manager);
        AccountInstrumentHedge* line = manager.Find(10001, kStock);
        ASSERT_NE(line, nullptr);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->AutoHedge = 1;
            line->MinInterval = 0;
            line->VolQuantile = 0;
            line->DeltaCap = 0.5;
        }
        manager.SetMonitoring(true);
        Tick(manager, 10, 9.8);
        ASSERT_EQ(desk.submitted.size(), 1u);
        Order first = desk.submitted[0];
        ASSERT_EQ(first.Quantity, 15000);
        MockOrderSuccess(first);
        Tick(manager, 10, 9.8);
        ASSERT_EQ(desk.submitted.back().Status, OS_Reported);
        ASSERT_EQ(desk.submitted.back().Quantity, 13500);
        Order manual = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 10, 500);
        manual.Account = 10002;
        MockSubmitOrder(manual);
        MockOrderSuccess(manual);
        expectTheDay(manager, "before the restart");
        manager.SetMonitoring(false);
        DispatchTargets::SetHedgeManager(0, nullptr);
    }

    OrderStore orders;
    AccountManager accounts(QString(), false);
    for (int32_t account : {10001, 10002})
        accounts.LoadAccountFundsAndPositions(0, account, QString());
    EXPECT_EQ(RestoreSimulatedDay(), 3);
    HedgeManager_OTC restarted("src", 0);
    DispatchTargets::SetHedgeManager(0, &restarted);
    AccountInstrumentHedge* line = restarted.Find(10001, kStock);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    expectTheDay(restarted, "after the restart");
    DispatchTargets::SetHedgeManager(0, nullptr);
}

// Book 10001 holds H1 on 600000 (line A, given the book's 100,000 shares,
// close 9.80) and H3, a call on 1,000,000 of 000001 at 10 (line B), hedged
// through 600000 (beta 1). B alone hedges: capped at 0.5 its exposure is
// 500,000 = 50,000 shares, 10 % of which it sells, 5,000 at 9.99 (filled:
// 49,950), then 4,500 of the 450,000 left (working: -44,955). A trader sells
// 1,000 at 10.50 (working) and buys 300 at 10 (filled: 3,000) in the same
// account and stock. The trader's orders are no line's; their fill moves A's
// position. Before and after a same-day restart: A traded +300, bought 3,000,
// cash -3,000, P&L 100,300 x 10 - 3,000 - 100,000 x 9.80 = 20,000, nothing
// working; B traded -5,000, sold 49,950, P&L -5,000 x 10 + 49,950 = -50,
// its 4,500 working.
TEST_P(HedgeRestart, ARestartKeepsEachOrderWithTheLineThatSentIt)
{
    VELK_NEED_BACKEND(GetParam());
    legtest::LegDatabase db(GetParam(), {QStringLiteral("desk_hedge_books.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    {
        QSqlQuery q(GetDatabase()->Connection());
        ASSERT_TRUE(q.exec("insert into option_structure_tier (TradeID, ParamName, ParamValue) select 'H3', "
                           "ParamName, ParamValue from option_structure_tier where TradeID='H1' and "
                           "ParamName<>'标的物'"))
            << q.lastError().text().toStdString();
        for (const char* sql :
             {"insert into option_structure_tier (TradeID, ParamName, ParamValue) values ('H3', '标的物', "
              "'000001.SZ')",
              "insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('H3', '10001', "
              "'买', 'SELF')",
              "insert into option_structure (TradeID, UndrlygAssetInitialPrice) values ('H3', 10)"})
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();
    }
    legtest::LoadedDictionary dictionary;
    PreviousClose("600000.SH", 9.8);
    PreviousClose("000001.SZ", 10);
    Hold(kStock, 100000, 10001);
    desk.ticks->Update(MakeTick(kStock, 10, 9.8));
    desk.ticks->Update(MakeTick(TradingTest::kSzStock, 10, 10));
    HedgeInstrumentMap::Instance().Clear();
    CorrelationRecord link;
    link.Date = kToday;
    link.Origin = TradingTest::kSzStock;
    link.Target = kStock;
    link.Correlation = 0.99;
    link.Beta = 1;
    link.IsDefault = 1;
    HedgeInstrumentMap::Instance().Add({link});
    desk.UseRealDispatch();

    auto expectTheDay = [](HedgeManager_OTC& manager, const char* when) {
        SCOPED_TRACE(when);
        AccountInstrumentHedge a, b;
        ASSERT_TRUE(manager.CopyLine(10001, kStock, a));
        ASSERT_TRUE(manager.CopyLine(10001, TradingTest::kSzStock, b));
        EXPECT_EQ(a.Position, 100300);
        EXPECT_EQ(a.TradedQuantity, 300);
        EXPECT_NEAR(a.BuyAmount, 3000, 1e-6);
        EXPECT_NEAR(a.SellAmount, 0, 1e-6);
        EXPECT_NEAR(a.CashFlow, -3000, 1e-6);
        EXPECT_NEAR(a.HedgePL, 20000, 1e-6);
        EXPECT_NEAR(a.WorkingAmountShown, 0, 1e-6);
        EXPECT_EQ(b.TradedQuantity, -5000);
        EXPECT_NEAR(b.BuyAmount, 0, 1e-6);
        EXPECT_NEAR(b.SellAmount, 49950, 1e-6);
        EXPECT_NEAR(b.CashFlow, 49950, 1e-6);
        EXPECT_NEAR(b.HedgePL, -50, 1e-6);
        EXPECT_NEAR(b.WorkingAmountShown, -44955, 1e-6);
        EXPECT_EQ(manager.Find(10001, kStock)->WorkingCount.load(), 0);
        EXPECT_EQ(manager.Find(10001, TradingTest::kSzStock)->WorkingCount.load(), 1);
    };

    ORDER_ID manualSell = -1;
    {
        HedgeManager_OTC manager("src", 0);
        DispatchTargets::SetHedgeManager(0, &manager);
        AccountInstrumentHedge* line = manager.Find(10001, TradingTest::kSzStock);
        ASSERT_NE(line, nullptr);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            ASSERT_NE(line->HedgeRef, nullptr);
            line->AutoHedge = 1;
            line->MinInterval = 0;
            line->VolQuantile = 0;
            line->DeltaCap = 0.5;
        }
        manager.SetMonitoring(true);
        const ::Tick sz = MakeTick(TradingTest::kSzStock, 10, 10);
        std::vector<AccountInstrumentHedge*> changed;
        manager.OnTick(sz, 0, changed);
        ASSERT_EQ(desk.submitted.size(), 1u);
        Order first = desk.submitted[0];
        ASSERT_EQ(first.Instrument, kStock);
        ASSERT_EQ(first.Quantity, 5000);
        MockOrderSuccess(first);
        manager.OnTick(sz, 0, changed);
        ASSERT_EQ(desk.submitted.back().Status, OS_Reported);
        ASSERT_EQ(desk.submitted.back().Quantity, 4500);
        manager.SetMonitoring(false);
        Order sell = DeskTest::MakeOrder(kStock, Side_Sell, OF_Open, 10.5, 1000);
        MockSubmitOrder(sell);
        ASSERT_EQ(desk.StoredOrder(sell.OrderId).Status, OS_Reported);
        manualSell = sell.OrderId;
        Order buy = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 10, 300);
        MockSubmitOrder(buy);
        MockOrderSuccess(buy);
        expectTheDay(manager, "before the restart");
        DispatchTargets::SetHedgeManager(0, nullptr);
    }

    OrderStore orders;
    AccountManager accounts(QString(), false);
    accounts.LoadAccountFundsAndPositions(0, 10001, QString());
    EXPECT_EQ(RestoreSimulatedDay(), 4);
    EXPECT_EQ(orders.FindOrder(manualSell)->HedgeUnderlying, 0);
    HedgeManager_OTC restarted("src", 0);
    DispatchTargets::SetHedgeManager(0, &restarted);
    expectTheDay(restarted, "after the restart");
    DispatchTargets::SetHedgeManager(0, nullptr);
    HedgeInstrumentMap::Instance().Clear();
}

INSTANTIATE_TEST_SUITE_P(Backends, HedgeRestart,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const ::testing::TestParamInfo<TestDb::Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

} // namespace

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

INSTANTIATE_TEST_SUITE_P(Backends, HedgeRestart,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const ::testing::TestParamInfo<TestDb::Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

} // namespace

#include "DeskFixture.h"
#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "LegTestSupport.h"
#include "RiskNotices.h"
#include "support/SessionFaults.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "stores/Calendar.h"
#include "stores/DeskDay.h"
#include "stores/AccountManager.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

using TradingTest::kStock;

namespace {

const int kToday = HedgeBooksCase::kBooksDay;

using hedgetest::MakeTick;

class HedgeRestart : public HedgeBooksCase
{
protected:
    void TearDown() override
    {
        SetHedgeClockForTests(nullptr);
        DispatchTargets::SetHedgeManager(0, nullptr);
        HedgeBooksCase::TearDown();
        // The run's day ends with the test: a later test's ticks take up nothing.
        DropWaitingDayRecordsForTests();
    }

    void Hold(INSTRUMENT instrument, int32_t quantity, int32_t account)
    {
        hedgetest::Hold(desk, instrument, quantity, account);
    }
    void Tick(HedgeManager_OTC& manager, double last, double preClose)
    {
        hedgetest::Feed(desk, manager, MakeTick(kStock, last, preClose));
    }
};

// The day of the reload case (hedgetest::StartBookDay), then a restart instead
// of a reload: the program starts again the same day with a new order store,
// the running lines loaded from the day tables and the local exchange's day
// restored, and the hedge manager loads.
TEST_P(HedgeRestart, ASameDayRestartKeepsTheDayOfEachLine)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    {
        HedgeManager_OTC manager("src", 0);
        DispatchTargets::SetHedgeManager(0, &manager);
        hedgetest::BookDay day;
        ASSERT_NO_FATAL_FAILURE(hedgetest::TradeBookDay(desk, manager, day));
        hedgetest::ExpectTheBookDay(manager, "before the restart");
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
    hedgetest::ExpectTheBookDay(restarted, "after the restart");
    DispatchTargets::SetHedgeManager(0, nullptr);
}

// H1, 10001's one trade on 600000, closed out in full on 20240305 while the
// book still holds its 100,000 shares: the line stays, without a trade
// (notional 0), holding the 100,000 at 10 (market value 1,000,000, exposure
// 1,000,000) to unwind, and says so once (it left the manager with the
// shares out of view). Sold to nothing, a load leaves no line.
TEST_P(HedgeRestart, ALineWhoseTradesAreClosedKeepsTheHedgeItHolds)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                                       "TerminationNotionalAmt) values ('H1', 'TS1', '20240305', 1000000)")));
    ForgetPostedOnceForTests();  // said once a run: each backend's case is a run of its own
    const size_t before = SysInfoLog::Count();
    {
        HedgeManager_OTC manager("src", 0);
        DispatchTargets::SetHedgeManager(0, &manager);
        manager.SetMonitoring(true);
        Tick(manager, 10, 9.8);
        AccountInstrumentHedge line;
        ASSERT_TRUE(manager.CopyLine(10001, kStock, line));
        EXPECT_EQ(line.TradeCount, 0);
        EXPECT_EQ(line.Notional, 0);
        EXPECT_EQ(line.Position, 100000);
        EXPECT_NEAR(line.MarketValue, 1000000, 1e-6);
        EXPECT_NEAR(line.Exposure, 1000000, 1e-6);
        manager.SetMonitoring(false);
        DispatchTargets::SetHedgeManager(0, nullptr);
    }
    HedgeManager_OTC again("src", 0);
    EXPECT_NE(again.Find(10001, kStock), nullptr);
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH的场外交易已全部了结，仍持有对冲头寸：对冲线保留至平仓")});

    Position1 sale;
    sale.Account = 10001;
    sale.Instrument = kStock;
    sale.Slot = PS_Stock;
    sale.Total = sale.Available = -100000;
    ASSERT_NE(desk.accounts.AddPositionDelta(sale), nullptr);
    ASSERT_EQ(desk.accounts.LocalAccounts().Find(10001)->GetNetPosition(kStock), 0);
    HedgeManager_OTC sold("src", 0);
    EXPECT_EQ(sold.Find(10001, kStock), nullptr);
}

// A start whose read fails leaves it owed, and the book takes no order then.
// 10001's line (the book's day as in StartBookDay, capped at delta 0.5) is
// beyond its band at 10: it sends nothing on two ticks, uses none of its
// hedges (it sent 15,000 twice, each refused, and counted 2 of its 10),
// and says once that it waits. The start made, the next tick sells 15,000
// at 9.99 (10 % of the 1,500,000 exposure / 10) and says it hedges again.
TEST_P(HedgeRestart, ALineWaitsWhileTheStartIsOwedAndHedgesOnceItIsMade)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    RestoreSimulatedDay();
    {
        TestDb::FailingStatement fault(1);
        RestoreSimulatedDay();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedStartOwed());
    HedgeManager_OTC manager("src", 0);
    DispatchTargets::SetHedgeManager(0, &manager);
    AccountInstrumentHedge* line = manager.Find(10001, kStock);
    ASSERT_NE(line, nullptr);
    hedgetest::AutoHedgeOnTheBand(manager, *line);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.5;
    }
    manager.SetMonitoring(true);
    const size_t before = SysInfoLog::Count();
    Tick(manager, 10, 9.8);
    Tick(manager, 10, 9.8);
    EXPECT_TRUE(desk.submitted.empty());
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        EXPECT_EQ(line->HedgeCount, 0);
    }
    const QStringList waited = RiskNotices(before);
    ASSERT_EQ(waited.size(), 1) << waited.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waited[0].startsWith(QStringLiteral("账户10001的600000.SH自动对冲暂停：启动时的交易日接续尚未完成")))
        << waited[0].toStdString();
    QString why;
    EXPECT_FALSE(manager.Flat(10001, kStock, 100, HO_Flat, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("启动时的交易日接续尚未完成"))) << why.toStdString();
    EXPECT_TRUE(desk.submitted.empty());

    EXPECT_TRUE(TakeUpOwedTradingDay());
    ASSERT_FALSE(SimulatedStartOwed());
    const size_t taken = SysInfoLog::Count();
    Tick(manager, 10, 9.8);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Status, OS_Reported);
    EXPECT_EQ(desk.submitted[0].Quantity, 15000);
    EXPECT_DOUBLE_EQ(desk.submitted[0].Price, 9.99);
    EXPECT_TRUE(RiskNotices(taken).contains(QStringLiteral("账户10001的600000.SH：交易日接续已完成，自动对冲恢复")));
    manager.SetMonitoring(false);
    DispatchTargets::SetHedgeManager(0, nullptr);
}

// A login again on Wednesday 20240306 cannot read its start (owed) when the
// date moves on to Thursday: the desk announces the day, and nothing takes it
// up while the start is owed. The start made on Thursday, the hedge manager
// (105) stands on Thursday with it, not on Wednesday deciding nothing all day.
TEST_P(HedgeRestart, TheManagerTakesUpTheDayOfAStartMadeAfterMidnight)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    constexpr int32_t kThursday = 20240307;
    struct DeskDayRunning
    {
        DeskDayRunning() { DeskDay::Instance().Start(); }
        ~DeskDayRunning()
        {
            DeskRisk::InstallHedgeManager(0, nullptr);
            DeskDay::Instance().ResetForTests();
        }
    };
    RestoreSimulatedDay();
    DeskDayRunning running;
    HedgeManager_OTC manager("src", 0);
    DeskRisk::InstallHedgeManager(0, &manager);
    ASSERT_EQ(manager.ValuationDate(), kToday);
    {
        TestDb::FailingStatement fault(1);
        RestoreSimulatedDay();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedStartOwed());
    SetToday(kThursday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(manager.ValuationDate(), kToday) << "nothing taken up while the start is owed";
    EXPECT_EQ(DeskRisk::FixingState({&manager}), QStringLiteral("启动时的交易日接续尚未完成：估值待接续完成后更新"))
        << "105's state line";

    EXPECT_TRUE(TakeUpOwedTradingDay());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(SimulatedRunningDay(), kThursday);
    EXPECT_EQ(manager.ValuationDate(), kThursday) << "the start's day";
    EXPECT_TRUE(manager.DayTakenUp());
    EXPECT_NE(DeskRisk::FixingState({&manager}), QStringLiteral("启动时的交易日接续尚未完成：估值待接续完成后更新"));
}

// Book 10001 holds H1 on 600000 (line A, given the book's 100,000 shares,
// close 9.80) and H3, a call on 1,000,000 of 000001 at 10 (line B), hedged
// through 600000 (beta 1). B alone hedges: capped at 0.5 its exposure is
// 500,000 = 50,000 shares, 10 % of which it sells, 5,000 at 9.99 (filled:
// 49,950), then 4,500 of the 450,000 left (working: -44,955). A trader sells
// 1,000 at 10.50 (working) and buys 300 at 9.90, below the line's working
// sell, which a buy must not cross (filled: 2,970) in the same account and
// stock. The trader's orders are no line's; their fill moves A's position.
// Before and after a same-day restart: A traded +300, bought 2,970, cash
// -2,970, P&L 100,300 x 10 - 2,970 - 100,000 x 9.80 = 20,030, nothing
// working; B traded -5,000, sold 49,950, P&L -5,000 x 10 + 49,950 = -50,
// its 4,500 working.
TEST_P(HedgeRestart, ARestartKeepsEachOrderWithTheLineThatSentIt)
{
    HEDGE_BOOKS_DB_ONLY(db);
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
    ASSERT_NO_FATAL_FAILURE(hedgetest::LoadPreviousCloses(quotes, {{"600000.SH", 9.8}, {"000001.SZ", 10}}));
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
        EXPECT_NEAR(a.BuyAmount, 2970, 1e-6);
        EXPECT_NEAR(a.SellAmount, 0, 1e-6);
        EXPECT_NEAR(a.CashFlow, -2970, 1e-6);
        EXPECT_NEAR(a.HedgePL, 20030, 1e-6);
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
        hedgetest::AutoHedgeOnTheBand(manager, *line);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            ASSERT_NE(line->HedgeRef, nullptr);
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
        Order buy = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 9.9, 300);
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

// Book 10002 holds 1,000 600000.SH. A sell of 5,000 is refused (废单) with
// the book's reason; three buys of 100, 200 and 300 at 10 fill in that order.
// A restart the same day keeps the refusal's reason and lists the fills in
// the order they came.
TEST_P(HedgeRestart, ASameDayRestartKeepsRefusalReasonsAndTheOrderOfTheFills)
{
    HEDGE_BOOKS_DB(db);
    Hold(kStock, 1000, 10002);
    desk.ticks->Update(MakeTick(kStock, 10, 9.8));
    desk.UseRealDispatch();

    Order refused = DeskTest::MakeOrder(kStock, Side_Sell, OF_Open, 10, 5000);
    refused.Account = 10002;
    MockSubmitOrder(refused);
    OrderEntryCopy before;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(refused.OrderId, before));
    ASSERT_EQ(before.order.Status, OS_Invalid);
    ASSERT_TRUE(before.hasError);
    const QString reason = FromLocal8(before.error.ErrorText);
    ASSERT_FALSE(reason.isEmpty());
    for (int32_t quantity : {100, 200, 300}) {
        Order buy = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 10, quantity);
        buy.Account = 10002;
        MockSubmitOrder(buy);
        MockOrderSuccess(buy);
    }
    auto quantities = [] {
        std::vector<const Trade*> fills;
        OrderStore::Instance()->GetTrades(fills);
        std::vector<int32_t> out;
        for (const Trade* fill : fills)
            out.push_back(fill->MatchedQuantity);
        return out;
    };
    EXPECT_EQ(quantities(), (std::vector<int32_t>{100, 200, 300}));

    OrderStore orders;
    AccountManager accounts(QString(), false);
    accounts.LoadAccountFundsAndPositions(0, 10002, QString());
    RestoreSimulatedDay();
    OrderEntryCopy after;
    ASSERT_TRUE(orders.CopyEntry(refused.OrderId, after));
    EXPECT_EQ(after.order.Status, OS_Invalid);
    ASSERT_TRUE(after.hasError);
    EXPECT_EQ(FromLocal8(after.error.ErrorText), reason);
    EXPECT_EQ(quantities(), (std::vector<int32_t>{100, 200, 300}));
}

PackedDateTime restartClock;
PackedDateTime RestartClock()
{
    return restartClock;
}

// Each setting kept as it was set (a NaN kept as NaN), field by field.
void ExpectSameSettings(const HedgeLineSettings& kept, const HedgeLineSettings& set)
{
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    EXPECT_EQ(kept.HedgeKind, set.HedgeKind);
    EXPECT_EQ(kept.Strategy, set.Strategy);
    EXPECT_EQ(kept.AutoHedge, set.AutoHedge);
    EXPECT_EQ(kept.OffsetChoice, set.OffsetChoice);
    EXPECT_TRUE(same(kept.VolQuantile, set.VolQuantile)) << kept.VolQuantile << " " << set.VolQuantile;
    EXPECT_TRUE(same(kept.UpperBound, set.UpperBound)) << kept.UpperBound << " " << set.UpperBound;
    EXPECT_TRUE(same(kept.LowerBound, set.LowerBound)) << kept.LowerBound << " " << set.LowerBound;
    EXPECT_EQ(kept.MoveRatio, set.MoveRatio);
    EXPECT_EQ(kept.UpperRatio, set.UpperRatio);
    EXPECT_EQ(kept.LowerRatio, set.LowerRatio);
    EXPECT_TRUE(same(kept.DeltaCap, set.DeltaCap)) << kept.DeltaCap << " " << set.DeltaCap;
    EXPECT_TRUE(same(kept.FlatPrice, set.FlatPrice)) << kept.FlatPrice << " " << set.FlatPrice;
    EXPECT_EQ(kept.PriceLevel, set.PriceLevel);
    EXPECT_EQ(kept.FlatQuantity, set.FlatQuantity);
    EXPECT_EQ(kept.ChosenHedgeInstrument, set.ChosenHedgeInstrument);
    EXPECT_EQ(kept.MaxHedges, set.MaxHedges);
    EXPECT_EQ(kept.MaxWorking, set.MaxWorking);
    EXPECT_EQ(kept.MinInterval, set.MinInterval);
}

// The 10001 line's user set a band of -30 %..+20 %, ratios 7/60/40, a delta
// cap of 0.5, at most 6 hedges and 9 working orders, 2 s between hedges,
// strategy 3, 平 (2), index futures first, flats of 300 at 9.8765 or bid 1,
// and switched 自动对冲 on; its one hedge went at
// 10:00:00.250. A restart the same day finds all of it, the count (1) and the
// last hedge time, but 自动对冲 off, and the first start says once which line
// had it on. The other manager's start says nothing more.
TEST_P(HedgeRestart, ASameDayRestartKeepsEachLinesSettingsAndDayWithHedgingOff)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::LoadPreviousCloses(quotes, {{"600000.SH", 9.8}}));
    Hold(kStock, 100000, 10001);
    desk.ticks->Update(MakeTick(kStock, 10, 9.8));
    desk.UseRealDispatch();
    restartClock.Set(kToday, 36000250);
    SetHedgeClockForTests(&RestartClock);

    HedgeLineSettings set;
    {
        HedgeManager_OTC manager("src", 0);
        DispatchTargets::SetHedgeManager(0, &manager);
        AccountInstrumentHedge* line = manager.Find(10001, kStock);
        ASSERT_NE(line, nullptr);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->AutoHedge = 1;
            line->UpperBound = 0.2;
            line->LowerBound = -0.3;
            line->MoveRatio = 7;
            line->UpperRatio = 60;
            line->LowerRatio = 40;
            line->DeltaCap = 0.5;
            line->MaxHedges = 6;
            line->MaxWorking = 9;
            line->MinInterval = 2000;
            line->VolQuantile = 0;
            line->Strategy = 3;
            line->OffsetChoice = 2;
            line->HedgeKind = 0;
            line->FlatPrice = 9.8765;
            line->FlatQuantity = 300;
            line->PriceLevel = 11;
            line->LastHedgeTime.Clear();
            set = line->Settings();
        }
        manager.SetMonitoring(true);
        Tick(manager, 10, 9.8);
        ASSERT_EQ(desk.submitted.size(), 1u);
        ASSERT_EQ(line->HedgeCount, 1);
        manager.SetMonitoring(false);
        DispatchTargets::SetHedgeManager(0, nullptr);
    }

    OrderStore orders;
    AccountManager accounts(QString(), false);
    accounts.LoadAccountFundsAndPositions(0, 10001, QString());
    RestoreSimulatedDay();
    HedgeLineDays::ResetForTests();  // a new run of the program
    const size_t before = SysInfoLog::Count();
    HedgeManager_OTC restarted("src", 0);
    HedgeManager_OTC clients("src", 1);
    AccountInstrumentHedge* live = restarted.Find(10001, kStock);
    ASSERT_NE(live, nullptr);
    HedgeLineSettings kept;
    int32_t count = 0;
    PackedDateTime last;
    {
        std::lock_guard<std::mutex> guard(restarted.Lock());
        kept = live->Settings();
        count = live->HedgeCount;
        last = live->LastHedgeTime;
    }
    EXPECT_EQ(kept.AutoHedge, 0);
    set.AutoHedge = 0;
    ExpectSameSettings(kept, set);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(last.GetDate(), kToday);
    EXPECT_EQ(last.GetMsOfDay(), 36000250);
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("上次运行中以下对冲线开启了自动对冲，已关闭：账户10001 600000.SH")});
}


// A line's settings kept while a write fails (the database away, a statement
// refused) wait and go with the next write: a restart finds them. Before, the
// waiting lines were taken for written, and a line set once in an outage came
// back on the defaults. Each row fails the first write one way.
TEST_P(HedgeRestart, ALinesSettingsKeptWhileTheWriteFailsAreWrittenNextTime)
{
    HEDGE_BOOKS_DB(db);
    using Kind = TestDb::FailingStatement::Kind;
    std::vector<Kind> kinds{Kind::Error};
    if (GetParam() == TestDb::Backend::MariaDB)
        kinds.push_back(Kind::ServerAway);
    for (Kind kind : kinds) {
        SCOPED_TRACE(kind == Kind::ServerAway ? "server away" : "error");
        HedgeLineDays::ResetForTests();
        HedgeLineDays::LoadToday();
        KeptHedgeLine set;
        set.Settings.UpperBound = 0.05;
        set.Settings.LowerBound = -0.05;
        set.Settings.MinInterval = 3000;
        set.HedgeInstrument = kStock;
        {
            TestDb::FailingStatement fault(1, kind, GetDatabase());
            HedgeLineDays::Keep({{{10001, kStock}, set}});
            EXPECT_TRUE(fault.Failed());
        }
        if (kind == Kind::ServerAway) {
            ASSERT_TRUE(GetDatabase()->Reopen());
        }
        // Another line's state is kept: the next write.
        HedgeLineDays::Keep({{{10002, kStock}, KeptHedgeLine()}});

        HedgeLineDays::ResetForTests();  // a new run of the program
        const auto loaded = HedgeLineDays::LoadToday();
        const auto line = loaded.find({10001, kStock});
        ASSERT_NE(line, loaded.end()) << "the line set in the outage";
        EXPECT_DOUBLE_EQ(line->second.Settings.UpperBound, 0.05);
        EXPECT_DOUBLE_EQ(line->second.Settings.LowerBound, -0.05);
        EXPECT_EQ(line->second.Settings.MinInterval, 3000);
        EXPECT_EQ(loaded.count({10002, kStock}), 1u);
    }
}

// As seen: on Thursday 20240307 the 10001 line was set to a band of ±5 %,
// ratios 100, 3,000 ms, and hedged through IF2106 (the default link is the
// fund 510050), 自动对冲 on, one hedge counted. Desks started on Friday,
// Sunday and Tuesday from Thursday's rows each find the settings and IF2106,
// 自动对冲 off, no hedge counted (before: the defaults, ±10 %, ratio 10,
// 5,000 ms, on the default link). IF2106 without a quote (expired) falls
// back to the default link and says so; so does IF2106 past its last
// trading day, though the day before left its close (a link of an earlier
// month stays in the links table), while on its last day it still trades.
struct LaterDayCase
{
    const char* name;
    int32_t day;
    bool quoted;        // IF2106 has a tick
    int32_t delivery;   // IF2106's last trading day; 0 none
    bool leftAClose;    // the trading day before left IF2106's close
    bool kept;          // the line goes on through IF2106
};

TEST_P(HedgeRestart, ALineKeepsItsSettingsAcrossDays)
{
    HEDGE_BOOKS_DB(db);
    Hold(kStock, 100000, 10001);
    desk.ticks->Update(MakeTick(kStock, 10, 9.8));
    const LaterDayCase cases[] = {
        {"friday", 20240308, true, 0, false, true},
        {"sunday", 20240310, true, 0, false, true},
        {"tuesday", 20240312, true, 0, false, true},
        {"expired_contract", 20240308, false, 0, false, false},
        {"past_its_last_day_with_a_close", 20240308, false, 20240307, true, false},
        {"on_its_last_day", 20240308, true, 20240308, true, true},
    };
    SecuInfo* futures = const_cast<SecuInfo*>(GetSecuInfoManager()->Find(TradingTest::kFutures));
    ASSERT_NE(futures, nullptr);
    for (const LaterDayCase& c : cases) {
        SCOPED_TRACE(c.name);
        futures->DeliveryDate = c.delivery;
        desk.ticks->Update(MakeTick(TradingTest::kFutures, c.quoted ? 4000 : 0, 4000));
        HedgeInstrumentMap::Instance().Clear();
        HedgeInstrumentMap::Instance().Build();
        HedgeInstrumentMap::Instance().Add(
            {hedgetest::StockLinkTo(TradingTest::kEtf, true), hedgetest::StockLinkTo(TradingTest::kFutures, false)});
        {
            QSqlQuery q(GetDatabase()->Connection());
            q.exec(QStringLiteral("delete from hedge_line_day"));
        }
        SetToday(20240307);
        HedgeLineDays::ResetForTests();
        HedgeLineSettings set;
        {
            HedgeManager_OTC manager("src", 0);
            AccountInstrumentHedge* line = manager.Find(10001, kStock);
            ASSERT_NE(line, nullptr);
            {
                std::lock_guard<std::mutex> guard(manager.Lock());
                ASSERT_NE(line->HedgeRef, nullptr);
                ASSERT_EQ(line->HedgeRef->Hedge, TradingTest::kEtf);
                SetHedgeInstrument(*line, TradingTest::kFutures);
                line->AutoHedge = 1;
                line->UpperBound = 0.05;
                line->LowerBound = -0.05;
                line->MoveRatio = line->UpperRatio = line->LowerRatio = 100;
                line->MinInterval = 3000;
                line->HedgeCount = 1;
                line->LastHedgeTime.Set(20240307, 36000000);
                set = line->Settings();
            }
            manager.KeepLineDay(10001, kStock);
        }

        SetToday(c.day);
        std::shared_ptr<PrevDayQuoteStore> quotes;
        if (c.leftAClose) {
            quotes = std::make_shared<PrevDayQuoteStore>();
            const Calendar* calendar = GetCalendar();
            ASSERT_NE(calendar, nullptr);
            QSqlQuery q(GetDatabase()->Connection());
            q.prepare(QStringLiteral("replace into daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, "
                                     "PreClose, Settle, PreSettle, IOPV, Volume, Amount, Deal, Interest, OpDatetime, "
                                     "Source) values (?, 'IF2106.CFE', 'x', 0, 0, 0, 3990, 0, 3990, 0, 0, 0, 0, 0, 0, "
                                     "'2024-03-07 15:00:00', 'test')"));
            q.addBindValue(QString::number(calendar->PrevTradingDay(c.day)));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            ASSERT_TRUE(quotes->Load(c.day).has_value());
            ASSERT_NE(quotes->Find(TradingTest::kFutures), nullptr);
        }
        PrevDayQuoteStore::Install(quotes);
        HedgeLineDays::ResetForTests();  // a new run of the program
        const size_t before = SysInfoLog::Count();
        HedgeManager_OTC restarted("src", 0);
        AccountInstrumentHedge* live = restarted.Find(10001, kStock);
        ASSERT_NE(live, nullptr);
        std::lock_guard<std::mutex> guard(restarted.Lock());
        EXPECT_EQ(live->AutoHedge, 0);
        set.AutoHedge = 0;
        ExpectSameSettings(live->Settings(), set);
        EXPECT_EQ(live->HedgeCount, 0) << "the hedges counted were Thursday's";
        ASSERT_NE(live->HedgeRef, nullptr);
        QStringList said{QStringLiteral("上次运行中以下对冲线开启了自动对冲，已关闭：账户10001 600000.SH")};
        if (c.kept) {
            EXPECT_EQ(live->HedgeRef->Hedge, TradingTest::kFutures);
        } else {
            EXPECT_EQ(live->HedgeRef->Hedge, TradingTest::kEtf);
            said << QStringLiteral("账户10001 600000.SH的对冲合约IF2106.CFE已到期或无行情，改用默认对冲合约510050.SH");
        }
        EXPECT_EQ(RiskNotices(before), said);
    }
    futures->DeliveryDate = 0;
    PrevDayQuoteStore::Install(nullptr);
    HedgeInstrumentMap::Instance().Clear();
}

INSTANTIATE_TEST_SUITE_P(Backends, HedgeRestart,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const ::testing::TestParamInfo<TestDb::Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

} // namespace

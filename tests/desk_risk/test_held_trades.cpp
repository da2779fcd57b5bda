// What a running hedge manager holds stays held through its reloads of the
// booked trades: a read that fails is no empty book, a trade taken again (a
// partial close-out) is held across its return, and an edited trade (a
// strike saved, a trade moved to another book) reaches it as a booking does.
#include "DeskFixture.h"
#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "LegTestSupport.h"
#include "RiskNotices.h"

#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/TradeSetReturnHook.h"
#include "net/DispatchTargets.h"
#include "pricing/params/ProductParams.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"
#include "support/FailingReads.h"

#include <gtest/gtest.h>

#include <mutex>

using TradingTest::kStock;

namespace {

using hedgetest::MakeTick;

class HeldTrades : public HedgeBooksCase
{
protected:
    void TearDown() override
    {
        DispatchTargets::SetHedgeManager(0, nullptr);
        HedgeBooksCase::TearDown();
    }

    // The books of desk_hedge_books.sql at the start of their day: 10001
    // holds 100,000 600000.SH and H1, its line hedges automatically on a band
    // of -10 to 10 times its notional, inside which H1 keeps it; without H1
    // (no notional) it would be beyond it at once and sell.
    void Armed(HedgeManager_OTC& manager)
    {
        DispatchTargets::SetHedgeManager(0, &manager);
        AccountInstrumentHedge* line = manager.Find(10001, kStock);
        ASSERT_NE(line, nullptr);
        hedgetest::AutoHedgeOnTheBand(manager, *line);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->LowerBound = -10;
            line->UpperBound = 10;
        }
        manager.SetMonitoring(true);
        Tick();
        Tick();
        ASSERT_EQ(desk.submitted.size(), 0u) << "the line stands before the case";
    }
    void Tick() { hedgetest::Feed(desk, manager(), MakeTick(kStock, 10, 9.8)); }
    HedgeManager_OTC& manager() { return *held; }

    HedgeManager_OTC* held = nullptr;
};

// A read of the booked trades that fails (a table gone, as a lost link or a
// busy file fails) removes nothing: the lines keep their trades and their
// figures, no notice says a trade went, and the next tick sends no order.
void ExpectAFailedReadKeepsTheLines(HedgeManager_OTC& manager, legtest::LegDatabase& db, DeskTest::Desk& desk,
                                    const char* breaking)
{
    AccountInstrumentHedge before;
    ASSERT_TRUE(manager.CopyLine(10001, kStock, before));
    const size_t trades = manager.TradeCount();
    const size_t sent = desk.submitted.size();
    ASSERT_TRUE(db.Exec(QString::fromUtf8(breaking))) << breaking;
    const size_t notices = SysInfoLog::Count();
    EXPECT_EQ(manager.FollowTradeSet(true), QString()) << breaking;
    EXPECT_EQ(manager.FollowTradeSet(false), QString()) << breaking;
    EXPECT_EQ(RiskNotices(notices), QStringList()) << breaking;
    EXPECT_EQ(manager.TradeCount(), trades) << breaking;
    AccountInstrumentHedge after;
    ASSERT_TRUE(manager.CopyLine(10001, kStock, after));
    EXPECT_EQ(after.TradeCount, before.TradeCount) << breaking;
    EXPECT_DOUBLE_EQ(after.Notional, before.Notional) << breaking;
    hedgetest::Feed(desk, manager, MakeTick(kStock, 10, 9.8));
    EXPECT_EQ(desk.submitted.size(), sent) << breaking << ": no hedge unwound";
}

TEST_P(HeldTrades, AFailedReadOfTheLegsRemovesNothing)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    HedgeManager_OTC manager("src", 0);
    held = &manager;
    ASSERT_NO_FATAL_FAILURE(Armed(manager));
    ExpectAFailedReadKeepsTheLines(manager, db, desk, "drop table option_structure_tier");
}

TEST_P(HeldTrades, AFailedReadOfTheBooksRemovesNothing)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    HedgeManager_OTC manager("src", 0);
    held = &manager;
    ASSERT_NO_FATAL_FAILURE(Armed(manager));
    ExpectAFailedReadKeepsTheLines(manager, db, desk, "drop table book");
}

// H1 closed out by 100,000 of its 1,000,000: it is taken again at 900,000.
// A tick between its leaving the line and its return sends nothing: the line
// is held across, and afterwards holds H1 at its new notional.
TEST_P(HeldTrades, ATradeTakenAgainSendsNoOrderOnTheWay)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    HedgeManager_OTC manager("src", 0);
    held = &manager;
    ASSERT_NO_FATAL_FAILURE(Armed(manager));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                                       "TerminationNotionalAmt) values ('H1', 'TS1', '20240306', 100000)")));
    size_t sentBetween = 0;
    int ticksBetween = 0;
    SetTradeSetReturnHook([&] {
        const size_t before = desk.submitted.size();
        Tick();
        ++ticksBetween;
        sentBetween += desk.submitted.size() - before;
    });
    const QString notice = manager.FollowTradeSet(false);
    SetTradeSetReturnHook(nullptr);
    EXPECT_EQ(notice, QStringLiteral("复制对冲场外交易变动：变动H1（名义本金100.00万→90.00万）"));
    EXPECT_EQ(ticksBetween, 1);
    EXPECT_EQ(sentBetween, 0u) << "no order while H1 was out of its line";
    AccountInstrumentHedge line;
    ASSERT_TRUE(manager.CopyLine(10001, kStock, line));
    EXPECT_EQ(line.TradeCount, 1);
    EXPECT_DOUBLE_EQ(line.Notional, 900000);
}

// 组合定价's 保存 writes H1's strike (10 to 12) and its volatility; another
// save moves H2 to book 10001. The running manager takes both at its next
// look, as it takes a booking, without a reload.
TEST_P(HeldTrades, AnEditedTradeReachesTheRunningManager)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    HedgeManager_OTC manager("src", 0);
    held = &manager;
    const TradeEval_OTC* h1 = manager.FindTrade("H1");
    ASSERT_NE(h1, nullptr);
    EXPECT_DOUBLE_EQ(get_param(h1->values, ParamId::Strike), 10);
    EXPECT_EQ(manager.FollowTradeSet(false), QString()) << "nothing changed since the load";

    for (const char* sql : {"update option_structure_tier set ParamValue='12' where TradeID='H1' and "
                            "ParamName='行权价'",
                            "update option_structure_tier set ParamValue='0.25' where TradeID='H1' and "
                            "ParamName='波动率'"})
        ASSERT_TRUE(db.Exec(QString::fromUtf8(sql))) << sql;
    EXPECT_FALSE(manager.FollowTradeSet(false).isEmpty());
    h1 = manager.FindTrade("H1");
    ASSERT_NE(h1, nullptr);
    EXPECT_DOUBLE_EQ(get_param(h1->values, ParamId::Strike), 12);
    EXPECT_DOUBLE_EQ(get_param(h1->values, ParamId::Volatility), 0.25);

    ASSERT_TRUE(db.Exec(QStringLiteral("update transaction_info set BookID='10001' where TradeID='H2'")));
    EXPECT_FALSE(manager.FollowTradeSet(false).isEmpty());
    const TradeEval_OTC* h2 = manager.FindTrade("H2");
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->book, 10001);
    AccountInstrumentHedge line;
    ASSERT_TRUE(manager.CopyLine(10001, kStock, line));
    EXPECT_EQ(line.TradeCount, 2);
    EXPECT_DOUBLE_EQ(line.Notional, 1500000);
    EXPECT_EQ(manager.FollowTradeSet(false), QString()) << "taken once";
}

// H1 (cleared at 123,456.78) closed out by 100,000 of its 1,000,000 comes
// back into its line at the follow; when the read of what it stands on (its
// clearing value, its book's exposure mode) fails, the follow changes nothing:
// the line keeps H1 at 1,000,000 with its clearing value (not NaN, which
// left the line without an OTC P&L), and the next look takes the change
// whole: 900,000, 123,456.78.
TEST_P(HeldTrades, AFailedReadOfWhatAChangedTradeStandsOnChangesNothing)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into otc_clear_detail (TradeID, Date, CurrentValue) values "
                                       "('H1', '20240305', 123456.78)")));
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    HedgeManager_OTC manager("src", 0);
    held = &manager;
    ASSERT_NO_FATAL_FAILURE(Armed(manager));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                                       "TerminationNotionalAmt) values ('H1', 'TS1', '20240306', 100000)")));
    for (const char* table : {"otc_clear_detail", "ModeExposure"}) {
        SCOPED_TRACE(table);
        TestDb::FailingReads away({QString::fromLatin1(table)});
        EXPECT_EQ(manager.FollowTradeSet(false), QString());
        EXPECT_GT(away.Failed(), 0);
        AccountInstrumentHedge line;
        ASSERT_TRUE(manager.CopyLine(10001, kStock, line));
        EXPECT_EQ(line.TradeCount, 1);
        EXPECT_DOUBLE_EQ(line.Notional, 1000000);
        EXPECT_DOUBLE_EQ(line.ClearingValue, 123456.78);
    }
    EXPECT_FALSE(manager.FollowTradeSet(false).isEmpty());
    AccountInstrumentHedge line;
    ASSERT_TRUE(manager.CopyLine(10001, kStock, line));
    EXPECT_EQ(line.TradeCount, 1);
    EXPECT_DOUBLE_EQ(line.Notional, 900000);
    EXPECT_DOUBLE_EQ(line.ClearingValue, 123456.78);
}

INSTANTIATE_TEST_SUITE_P(Backends, HeldTrades, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

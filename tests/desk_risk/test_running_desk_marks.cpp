// What 105, 107 and 134 say beside their figures on a running desk: the TTM a
// trade is valued with, what the figures are of (the session or today's
// close), and the lines whose automatic hedging a restart switched off.
#include "BookTestSupport.h"
#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "RiskNotices.h"

#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/DeskRiskTables.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "desk_risk/ValuationRows.h"
#include "pricing/params/LegConversion.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/SysInfoLog.h"

#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using TradingTest::kStock;

namespace {

// A call of 130 open days left counted with today (the windows' TTM before
// the close). Its years left say what was valued: the day done once today's
// close is applied (129), its whole term on its first day (130).
TEST(RunningDeskMarks, TheTtmShownIsTheOneValued)
{
    struct Case
    {
        const char* what;
        bool closeApplied;
        int daysLeft;
        int valuedDays;  // the years left are TradeYears of these
        int shown;
    };
    const Case cases[] = {
        {"in the session", false, 130, 130, 130},
        {"after today's close", true, 130, 129, 129},
        {"after the close of its first day: its whole term", true, 130, 130, 130},
        {"after the close of its last day", true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TradeEval_OTC trade(booktest::VanillaCall("T1", 10001, 20240906, 0.5, kStock));
        trade.startDate = 20240102;
        trade.daysLeft = c.daysLeft;
        trade.closeApplied = c.closeApplied;
        trade.yearsLeft = TradeYears(trade, c.valuedDays);
        // 134's trade row and the leg row of 105 and 107.
        EXPECT_EQ(Valuation::TradeRowTexts(trade).at(7), QString::number(c.shown));
        std::unique_ptr<QTableWidget> legs(DeskRisk::CreateLegTable());
        legs->setRowCount(1);
        DeskRisk::FillLegRow(legs.get(), 0, trade);
        ASSERT_NE(legs->item(0, 8), nullptr);
        EXPECT_EQ(legs->item(0, 8)->text(), QString::number(c.shown));
    }
}

class RunningDeskLabels : public HedgeBooksCase
{
protected:
    void TearDown() override
    {
        TodaysFixing::SetClock({});
        MoveClockTo(0, 0);
        HedgeBooksCase::TearDown();
    }
};

// H1 and H2 (booked 20240102) and N1, booked today: N1 stands on its start,
// today's close, which is not in yet at 11:38: the figures are all of the
// session. After the close N1 is of today's close and the others wait for it.
TEST_P(RunningDeskLabels, ATradeBookedTodayIsNoFigureOfTheCloseAtLunch)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    HedgeManager_OTC manager("src", 0);
    const TradeEval_OTC* h1 = manager.FindTrade("H1");
    ASSERT_NE(h1, nullptr);
    Trade_OTC booked = *h1;
    booked.tradeNo = "N1";
    booked.startDate = kBooksDay;
    ASSERT_EQ(manager.AddTrade(booked), 0);
    ASSERT_EQ(manager.TradeCount(), 3u);
    struct Moment
    {
        int hour, minute;
        QString text;
    };
    const Moment moments[] = {
        {11, 38, QStringLiteral("盘中估值：今日收盘未定，今日观察待计")},
        {15, 5, QStringLiteral("收盘后估值：1/3笔已计入今日收盘及今日观察，其余为盘中估值")},
    };
    for (const Moment& m : moments) {
        TodaysFixing::SetClock([m] { return QDateTime(QDate(2024, 3, 6), QTime(m.hour, m.minute)); });
        EXPECT_EQ(DeskRisk::FixingState({&manager}), m.text) << m.hour << ":" << m.minute;
    }
}

// Monday the lines of 10001 and 10002 hedge automatically (kept as the window
// keeps them). Left running into Tuesday, the desk is closed on Tuesday with
// both still on: the restart that morning names both as switched off, as the
// exit question named them.
TEST_P(RunningDeskLabels, TheRestartNamesEveryLineTheExitQuestionNamed)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    {
        HedgeManager_OTC running("src", 0);
        for (int32_t book : {10001, 10002}) {
            AccountInstrumentHedge* line = running.Find(book, kStock);
            ASSERT_NE(line, nullptr) << book;
            {
                std::lock_guard<std::mutex> guard(running.Lock());
                line->AutoHedge = 1;
            }
            running.KeepLineDay(book, kStock);
        }
        SetToday(20240307);
        ASSERT_TRUE(running.TakeUpDay(20240307));
        AccountInstrumentHedge line;
        ASSERT_TRUE(running.CopyLine(10002, kStock, line));
        ASSERT_EQ(line.AutoHedge, 1) << "on through the night, as the exit question says";
    }
    // The program started again on Tuesday.
    HedgeLineDays::ResetForTests();
    const size_t notices = SysInfoLog::Count();
    HedgeManager_OTC restarted("src", 0);
    QStringList switchedOff;
    for (const QString& notice : RiskNotices(notices))
        if (notice.startsWith(QStringLiteral("上次运行中")))
            switchedOff << notice;
    EXPECT_EQ(switchedOff,
              QStringList{QStringLiteral("上次运行中以下对冲线开启了自动对冲，已关闭：账户10001 600000.SH、账户10002 600000.SH")});
}

INSTANTIATE_TEST_SUITE_P(Backends, RunningDeskLabels,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

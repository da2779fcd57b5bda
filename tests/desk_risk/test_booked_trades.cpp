// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "RiskNotices.h"
#include "RiskWindowsFixture.h"

#include "desk_risk/BookedTrades.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/PanelDeskHedge.h"
#include "desk_risk/PanelRiskMonitor.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SysInfoLog.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/RTableWidget.h"

#include "support/ScriptedDialogs.h"

#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

using TradingTest::kStock;

namespace {

using riskwindows::Cell;
using riskwindows::Column;

// The books of desk_hedge_books.sql, both managers loaded from them as at
// trading start, the risk monitor (107) and the desk hedge panel (105) open,
// the client book 20001 shown with its line on 600000.SH and its one trade C1
// (a put sold on 300,000); then trades are booked, closed out and deleted
// while the windows run.
class BookedTrades : public RiskWindowsTest
{
protected:
    void TearDown() override
    {
        RiskWindowsTest::TearDown();
        PrevDayQuoteStore::SetInstance(nullptr);
    }

    // The windows' watch, as its timer fires.
    static void NextWatch(PanelRiskMonitor* monitor)
    {
        ASSERT_TRUE(monitor->TradeWatch()->isActive());
        QMetaObject::invokeMethod(monitor->TradeWatch(), "timeout", Qt::DirectConnection);
    }

    std::unique_ptr<PrevDayQuoteStore> quotes;
};

TEST_P(BookedTrades, ReachTheRunningWindowsAtTheirNextRevaluation)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::LoadPreviousCloses(quotes, {{"600000.SH", 9.8}}));
    desk.ticks->Update(hedgetest::MakeTick(kStock, 10, 9.8));
    HedgeManager_OTC own("src", 0);
    HedgeManager_OTC clients("src", 1);
    InstallManagers(own, clients);
    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    OpenPanel(105);
    OpenPanel(107);
    auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
    auto* monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(hedge, nullptr);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(hedge->TradeWatch()->isActive());

    ITableWidget* books = monitor->BookTable();
    const int clientRow = books->FindRow(20001);
    ASSERT_GE(clientRow, 0);
    monitor->Button(QStringLiteral("开始监控"))->click();
    emit books->cellDoubleClicked(clientRow, 2);
    ASSERT_EQ(monitor->CurrentBook(), 20001);
    ITableWidget* lines = monitor->UnderlierTable();
    QTableWidget* legs = monitor->LegTable();
    ASSERT_EQ(lines->rowCount(), 1);
    EXPECT_EQ(Column(legs, 1), QStringList{"C1"});
    Deliver(hedgetest::MakeTick(kStock, 10, 9.8));
    // Nothing booked: the watch changes nothing and says nothing.
    size_t before = SysInfoLog::Count();
    NextWatch(monitor);
    EXPECT_EQ(RiskNotices(before), QStringList());

    const double kGone = std::numeric_limits<double>::quiet_NaN();
    struct Step
    {
        const char* name;
        std::vector<const char*> sql;
        QString notice;
        QStringList legs;      // of the shown line, after the watch
        double c1Notional;     // NaN: not held
        double lineNotional;
    };
    const Step steps[] = {
        {"C2 booked, a put sold on 600,000",
         {"insert into option_structure_tier (TradeID, ParamName, ParamValue) select 'C2', ParamName, ParamValue "
          "from option_structure_tier where TradeID='C1' and ParamName<>'名义本金'",
          "insert into option_structure_tier values ('C2', '名义本金', '600000')",
          "insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('C2', '20001', '卖', "
          "'-')"},
         QStringLiteral("客户交易场外交易变动：新增C2"), {"C1", "C2"}, 300000, 900000},
        {"C1 closed out in full",
         {"insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationNotionalAmt) values "
          "('C1', 'TS1', '20240306', 300000)"},
         QStringLiteral("客户交易场外交易变动：移除C1"), {"C2"}, kGone, 600000},
        {"C1's booking deleted", {"delete from transaction_info where TradeID='C1'"}, QString(), {"C2"}, kGone,
         600000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const char* sql : step.sql)
            ASSERT_TRUE(db.Exec(QString::fromUtf8(sql))) << sql;
        before = SysInfoLog::Count();
        NextWatch(monitor);
        EXPECT_EQ(RiskNotices(before), step.notice.isEmpty() ? QStringList() : QStringList{step.notice});
        // The shown book, its line and the line's legs, as a reload shows them.
        ASSERT_EQ(monitor->CurrentBook(), 20001);
        ASSERT_EQ(lines->rowCount(), 1);
        EXPECT_EQ(Cell(lines, 0, 9), QString::number(step.legs.size()));
        QStringList shownLegs = Column(legs, 1);
        shownLegs.sort();  // in no order of their own
        EXPECT_EQ(shownLegs, step.legs);
        EXPECT_EQ(Cell(books, clientRow, 5), QString::number(step.legs.size()));
        const TradeEval_OTC* c1 = clients.FindTrade("C1");
        if (std::isnan(step.c1Notional)) {
            EXPECT_EQ(c1, nullptr);
        } else {
            ASSERT_NE(c1, nullptr);
            EXPECT_DOUBLE_EQ(c1->notional, step.c1Notional);
        }

        // The next tick values the line on the trades it holds now.
        Deliver(hedgetest::MakeTick(kStock, 10, 9.8));
        AccountInstrumentHedge line;
        ASSERT_TRUE(clients.CopyLine(20001, kStock, line));
        EXPECT_EQ(line.TradeCount, static_cast<int32_t>(step.legs.size()));
        EXPECT_DOUBLE_EQ(line.Notional, step.lineNotional);
        EXPECT_EQ(line.UnvaluedTrades, 0);
        double deltaCash = 0;
        {
            std::lock_guard<std::mutex> guard(clients.Mutex());
            for (const Trade_OTC* trade : line.Trades)
                deltaCash += static_cast<const TradeEval_OTC*>(trade)->risk.deltaCash;
        }
        // A put of 600,000 sold: its delta, whatever C1 left.
        EXPECT_NEAR(line.DeltaCash, deltaCash, 1e-6);
        EXPECT_GT(line.DeltaCash, 0);
        EXPECT_NE(Cell(lines, 0, 16), QStringLiteral("-"));
    }
    // The desk's own book did not move meanwhile; H3, booked to it now,
    // reaches the desk hedge panel's book row at the same watch.
    EXPECT_EQ(own.TradeCount(), 2u);
    ITableWidget* ownBooks = nullptr;
    const int ownRow = hedge->BookRow(10001, &ownBooks);
    ASSERT_GE(ownRow, 0);
    EXPECT_EQ(Cell(ownBooks, ownRow, 5), QStringLiteral("1"));
    for (const char* sql :
         {"insert into option_structure_tier (TradeID, ParamName, ParamValue) select 'H3', ParamName, ParamValue "
          "from option_structure_tier where TradeID='H1'",
          "insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('H3', '10001', '买', "
          "'SELF')"})
        ASSERT_TRUE(db.Exec(QString::fromUtf8(sql))) << sql;
    before = SysInfoLog::Count();
    NextWatch(monitor);
    EXPECT_EQ(RiskNotices(before), QStringList{QStringLiteral("复制对冲场外交易变动：新增H3")});
    EXPECT_EQ(own.TradeCount(), 3u);
    ASSERT_EQ(hedge->BookRow(10001, &ownBooks), ownRow);
    EXPECT_EQ(Cell(ownBooks, ownRow, 5), QStringLiteral("2"));
    EXPECT_EQ(dialogs.Pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, BookedTrades,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

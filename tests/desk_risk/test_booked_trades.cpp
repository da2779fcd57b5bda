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
#include "foundation/LocalCodec.h"
#include "stores/SysInfoLog.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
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

    // 105 on the managers, both installed as at trading start.
    PanelDeskHedge* OpenDeskHedge(HedgeManager_OTC& own, HedgeManager_OTC& clients)
    {
        InstallManagers(own, clients);
        RegisterDeskRiskPanels();
        OpenPanel(105);
        return qobject_cast<PanelDeskHedge*>(GetPanel(105));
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

// The leg pane of 105 stays on the line the user chose while the lists are
// built again (a close-out, a new price, a trade booked elsewhere), and on
// the trade changed.
TEST_P(BookedTrades, TheLegPaneStaysOnTheChosenLine)
{
    HEDGE_BOOKS_DB(db);
    // H4: H1's terms on 000001.SZ, a second line of the desk's book 10001.
    for (const char* sql :
         {"insert into option_structure_tier (TradeID, ParamName, ParamValue) select 'H4', ParamName, ParamValue "
          "from option_structure_tier where TradeID='H1' and ParamName<>'标的物'",
          "insert into option_structure_tier values ('H4', '标的物', '000001.SZ')",
          "insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('H4', '10001', '买', "
          "'SELF')"})
        ASSERT_TRUE(db.Exec(QString::fromUtf8(sql))) << sql;
    ASSERT_NO_FATAL_FAILURE(
        hedgetest::LoadPreviousCloses(quotes, {{"600000.SH", 9.8}, {"000001.SZ", 9.8}}));
    desk.ticks->Update(hedgetest::MakeTick(kStock, 10, 9.8));
    HedgeManager_OTC own("src", 0);
    HedgeManager_OTC clients("src", 1);
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = OpenDeskHedge(own, clients);
    ASSERT_NE(hedge, nullptr);
    hedge->ShowBookLines(10001);
    ITableWidget* lines = hedge->Underliers();
    ASSERT_EQ(lines->rowCount(), 2);
    // The user chooses the line that is not shown first.
    const int chosen = 1;
    const QString chosenTrade = Cell(lines, chosen, 4) == QStringLiteral("000001.SZ") ? QStringLiteral("H4")
                                                                                      : QStringLiteral("H1");
    emit lines->cellDoubleClicked(chosen, 4);
    ASSERT_EQ(Column(hedge->Legs(), 1), QStringList{chosenTrade});

    const auto nextWatch = [hedge] {
        ASSERT_TRUE(hedge->TradeWatch()->isActive());
        QMetaObject::invokeMethod(hedge->TradeWatch(), "timeout", Qt::DirectConnection);
    };
    struct Step
    {
        const char* name;
        std::vector<QString> sql;
        QStringList legs;  // of the leg pane after the watch
    };
    const QString otherTrade = chosenTrade == QStringLiteral("H4") ? QStringLiteral("H1") : QStringLiteral("H4");
    const Step steps[] = {
        {"a part of the chosen trade closed out",
         {QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                         "TerminationNotionalAmt) values ('%1', 'TS1', '20240306', 100000)")
              .arg(chosenTrade)},
         {chosenTrade}},
        {"a trade booked on the other line",
         {QStringLiteral("insert into option_structure_tier (TradeID, ParamName, ParamValue) select 'H5', "
                         "ParamName, ParamValue from option_structure_tier where TradeID='%1'")
              .arg(otherTrade),
          QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('H5', "
                         "'10001', '买', 'SELF')")},
         {chosenTrade}},
        // The line keeps its holdings and the day's fills: it stays, without legs.
        {"the chosen trade closed out in full",
         {QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                         "TerminationNotionalAmt) values ('%1', 'TS2', '20240306', 900000)")
              .arg(chosenTrade)},
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const QString& sql : step.sql)
            ASSERT_TRUE(db.Exec(sql)) << sql.toStdString();
        nextWatch();
        QStringList shown = Column(hedge->Legs(), 1);
        shown.sort();
        EXPECT_EQ(shown, step.legs);
    }
    EXPECT_EQ(dialogs.Pending(), 0);
}

// A stored snowball whose last knock-out observation is not its maturity is
// one 组合定价 and the calculator refuse to price ("最后敲出观察日与到期日不
// 符"): 105 holds it unvalued as 组合定价 would, its leg row says why and the
// desk is told once, where it valued it without a word.
TEST_P(BookedTrades, ATradeThePricingRefusesSaysWhy)
{
    HEDGE_BOOKS_DB(db);
    // One number per backend: the desk is told of a trade once a run.
    const QString number = QStringLiteral("S9%1").arg(static_cast<int>(GetParam()));
    const char* legs[][2] = {{"交易", "买"},           {"名义本金", "1000000"}, {"期初价格", "10"},
                             {"起始日", "20240102"},   {"到期日", "20240906"},  {"结构", "雪球"},
                             {"标的物", "600000.SH"},  {"敲出障碍价", "10.3"},  {"敲入障碍价", "7.5"},
                             {"敲出票息", "0.15"},     {"波动率", "0.2"},       {"无风险利率", "0.03"},
                             {"分红率", "0"},          {"价格模式", "数值"},
                             {"敲出观察日", "20240402_20240603_20240805"}};
    for (const auto& leg : legs)
        ASSERT_TRUE(db.Exec(QStringLiteral("insert into option_structure_tier values ('%1', '%2', '%3')")
                                .arg(number, QString::fromUtf8(leg[0]), QString::fromUtf8(leg[1]))));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) "
                                       "values ('%1', '10001', '买', 'SELF')")
                            .arg(number)));
    ASSERT_NO_FATAL_FAILURE(hedgetest::LoadPreviousCloses(quotes, {{"600000.SH", 9.8}}));
    desk.ticks->Update(hedgetest::MakeTick(kStock, 10, 9.8));
    const size_t before = SysInfoLog::Count();
    HedgeManager_OTC own("src", 0);
    HedgeManager_OTC clients("src", 1);
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = OpenDeskHedge(own, clients);
    ASSERT_NE(hedge, nullptr);
    hedge->MonitorButton()->click();
    Deliver(hedgetest::MakeTick(kStock, 10, 9.8), 3);
    hedge->ShowBookLines(10001);
    QTableWidget* legTable = hedge->Legs();
    const int row = Column(legTable, 1).indexOf(number);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(legTable, row, 24), QStringLiteral("最后敲出观察日与到期日不符"));
    EXPECT_EQ(Cell(legTable, row, 8), QStringLiteral("-"));
    AccountInstrumentHedge line;
    ASSERT_TRUE(own.CopyLine(10001, kStock, line));
    EXPECT_EQ(line.UnvaluedTrades, 1);
    QStringList told;
    size_t index = 0;
    SysInfoLog::ForEach([&](const SysInfo& info) {
        const QString text = FromLocal8(info.Text);
        if (index++ >= before && text.startsWith(QStringLiteral("成交") + number))
            told << text;
    });
    EXPECT_EQ(told, QStringList{QStringLiteral("成交%1：最后敲出观察日与到期日不符，未估值").arg(number)});
    hedge->MonitorButton()->click();
    EXPECT_EQ(dialogs.Pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, BookedTrades,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

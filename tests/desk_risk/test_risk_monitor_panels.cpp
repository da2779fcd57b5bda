// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"
#include "RiskNotices.h"
#include "RiskWindowsFixture.h"
#include "Shots.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/DialogRiskMonitor.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeSnapshots.h"
#include "desk_risk/PanelDeskHedge.h"
#include "desk_risk/PanelRiskMonitor.h"
#include "foundation/LocalCodec.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "pricing/evaluation/RiskMonitorStore.h"
#include "stores/SysInfoLog.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableWidgets.h"

#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using TradingTest::kEtf;
using TradingTest::kIndex;
using TradingTest::kStock;

namespace {

const int kToday = 20240306;

using riskwindows::Cell;
using riskwindows::Column;

void CopySummariesOf(HedgeManager_OTC& manager, int32_t book, HedgeSummary& account, HedgeSummary& desk)
{
    AccountHedgeEntry* entry = manager.FindAccount(book);
    ASSERT_NE(entry, nullptr);
    DeskRisk::CopySummaries(manager, *entry, account, desk);
}

Tick MakeTick(INSTRUMENT instrument, double last, double preClose)
{
    Tick tick;
    tick.Instrument = instrument;
    tick.Last = last;
    tick.PreClose = preClose;
    tick.High = last * 1.01;
    tick.Low = last * 0.98;
    tick.AskPrice[0] = last + 0.01;
    tick.BidPrice[0] = last - 0.01;
    return tick;
}

// Seven books (five in use) and both hedge managers, filled by hand: the
// clients' manager holds book 21 on three underlyings and book 22 on one, the
// desk's own manager copy book 23.
class RiskMonitorPanelTest : public RiskWindowsTest
{
protected:
    void SetUp() override
    {
        RiskWindowsTest::SetUp();
        for (INSTRUMENT id : {kStock, kEtf, kIndex})
            desk.ticks->Update(MakeTick(id, 100, 100));
    }

    Trade_OTC Call(const std::string& no, int book, INSTRUMENT underlying)
    {
        return booktest::VanillaCall(no, book, calendar.After(kToday, 120), 120 / 252.0, underlying);
    }
    void FillManagers(HedgeManager_OTC& own, HedgeManager_OTC& clients)
    {
        for (const auto& trade : {Call("C1", 21, kStock), Call("C2", 21, kEtf), Call("C3", 21, kIndex),
                                  Call("C4", 22, kStock)})
            ASSERT_EQ(clients.AddTrade(trade), 0);
        ASSERT_EQ(own.AddTrade(Call("O1", 23, kStock)), 0);
        own.SumTotals();
        clients.SumTotals();
        InstallManagers(own, clients);
    }
    // The desk hedge window (105) and the risk monitor (107), both open.
    void OpenHedgeAndMonitor(PanelDeskHedge*& hedge, PanelRiskMonitor*& monitor)
    {
        OpenPanel(105);
        OpenPanel(107);
        hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
        monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
        ASSERT_NE(hedge, nullptr);
        ASSERT_NE(monitor, nullptr);
    }
};

// The books of risk_monitor_books.sql on `backend` and both managers filled
// by hand: the case's db, dictionary, own and clients.
#define RISK_BOOKS_SETUP(backend)                  \
    RISK_BOOKS_DB(backend);                        \
    HedgeManager_OTC own("src", 0, false);         \
    HedgeManager_OTC clients("src", 1, false);     \
    FillManagers(own, clients)

TEST_P(RiskMonitorPanelTest, BooksLinesLegsAndLiveUpdates)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_SETUP(GetParam());

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    OpenPanel(107);
    auto* panel = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("风险监控"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(DispatchTargets::RiskMonitorPanel().Installed());

    // The five books in use, in the order of the query.
    ITableWidget* books = panel->BookTable();
    ASSERT_EQ(books->rowCount(), 5);
    EXPECT_EQ(Column(books, 2), (QStringList{"21", "22", "23", "24", "25"}));
    EXPECT_EQ(Column(books, 1), (QStringList{"客户一号", "客户二号", "复制一号", "复制二号", "做市簿记"}));
    EXPECT_EQ(Column(books, 3), (QStringList{"交易", "交易", "复制", "复制", "做市"}));
    // Each book's exposure mode, as the desk hedge panel shows it.
    EXPECT_EQ(Column(books, 16), (QStringList{"标的分类", "账户市值", "标的分类", "标的分类", "标的分类"}));
    EXPECT_EQ(books->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(books->FindRow(23), 2);
    // Client books from the clients' manager, copy books from the desk's own;
    // a book without lines and one of another type keep "-".
    EXPECT_EQ(Column(books, 4), (QStringList{"3", "1", "1", "-", "-"}));
    EXPECT_EQ(Column(books, 5), (QStringList{"3", "1", "1", "-", "-"}));
    EXPECT_EQ(Cell(books, 0, 6), "300.00万");
    // The desk row waits for the first update.
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(Cell(panel->DeskTable(), 0, c), "-") << c;

    // A book of another type has no lines.
    dialogs.Button(QMessageBox::Ok);
    emit books->cellDoubleClicked(4, 1);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示:"));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("25账户没有OTC成交持仓"));
    EXPECT_EQ(panel->CurrentBook(), 0);

    // Book 21: three lines in the manager's order, the legs of the first.
    emit books->cellDoubleClicked(0, 2);
    EXPECT_EQ(panel->CurrentBook(), 21);
    ITableWidget* lines = panel->UnderlierTable();
    ASSERT_EQ(lines->rowCount(), 3);
    std::vector<AccountInstrumentHedge*> ordered;
    clients.ListAccountLines(21, ordered);
    ASSERT_EQ(ordered.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Cell(lines, r, 4), QString::fromLatin1(GetSecuCode2(ordered[r]->Underlying))) << r;
        EXPECT_EQ(Cell(lines, r, 3), QStringLiteral("交易"));
        auto* flat = qobject_cast<QPushButton*>(lines->cellWidget(r, 31));
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(flat->text(), "T");
        flat->click();  // does nothing
    }
    QTableWidget* legs = panel->LegTable();
    ASSERT_EQ(legs->rowCount(), 1);
    const std::string firstTrade = ordered[0]->Trades[0]->tradeNo;
    EXPECT_EQ(Cell(legs, 0, 1).toStdString(), firstTrade);
    EXPECT_EQ(Cell(legs, 0, 3), QStringLiteral("香草"));
    // A line's own trades, shown by a double-click, read whole as well.
    for (int r = 0; r < 3; ++r) {
        panel->on_tableWidget_account_underlier_cellDoubleClicked(r, 4);
        ASSERT_GE(legs->rowCount(), 1) << r;
        EXPECT_EQ(ColumnsCutShort(legs), QStringList()) << r;
    }

    // "开始监控" subscribes the lines and lets the clients' manager watch them.
    const size_t noticesBefore = SysInfoLog::Count();
    EXPECT_FALSE(clients.Monitoring());
    panel->Button(QStringLiteral("开始监控"))->click();
    EXPECT_TRUE(clients.Monitoring());
    EXPECT_FALSE(own.Monitoring());
    EXPECT_EQ(RiskNotices(noticesBefore), QStringList{QStringLiteral("开始监控交易台")});
    // ... and says so in the window, not only in the system messages.
    auto* status = panel->findChild<QLabel*>(QStringLiteral("statusLabel"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("开始监控交易台：已订阅"))) << status->text().toStdString();

    // A tick of the second line's underlying changes row 1 only, its book row and the desk.
    const INSTRUMENT second = ordered[1]->Underlying;
    Deliver(MakeTick(second, 101, 100));
    EXPECT_EQ(Cell(lines, 1, 7), "1.00%");
    EXPECT_NE(Cell(lines, 1, 12), "-");
    for (int r : {0, 2})
        EXPECT_EQ(Cell(lines, r, 7), "-") << r;
    EXPECT_EQ(Cell(panel->DeskTable(), 0, 0), "2");  // two client books
    EXPECT_EQ(Cell(panel->DeskTable(), 0, 2), "4");
    // The legs shown are the first line's: untouched.
    EXPECT_EQ(Cell(legs, 0, 24), "-");

    // Double-clicking line 2: its legs only, with the valuation of the last
    // tick; a tick of line 1 changes no legs row.
    emit lines->cellDoubleClicked(1, 4);
    ASSERT_EQ(legs->rowCount(), 1);
    EXPECT_EQ(Cell(legs, 0, 1).toStdString(), ordered[1]->Trades[0]->tradeNo);
    const QString legBefore = Cell(legs, 0, 24);
    EXPECT_NE(legBefore, "-");
    Deliver(MakeTick(ordered[0]->Underlying, 102, 100));
    EXPECT_EQ(Cell(legs, 0, 24), legBefore);
    EXPECT_EQ(Cell(lines, 0, 7), "2.00%");
    Deliver(MakeTick(second, 99, 100));
    EXPECT_NE(Cell(legs, 0, 24), legBefore);
    EXPECT_EQ(Cell(lines, 1, 7), "-1.00%");

    // Showing book 22, then an update of a line of 21: only 21's book row and the desk change.
    emit books->cellDoubleClicked(1, 2);
    EXPECT_EQ(panel->CurrentBook(), 22);
    ASSERT_EQ(lines->rowCount(), 1);
    const QString bookRowBefore = Cell(books, 0, 8);
    const QString lineRowBefore = Cell(lines, 0, 12);
    // (The stock is also book 22's underlying: take a line of 21 alone.)
    const AccountInstrumentHedge* only21 = ordered[0]->Underlying != kStock ? ordered[0] : ordered[1];
    Deliver(MakeTick(only21->Underlying, 103, 100));
    EXPECT_NE(Cell(books, 0, 8), bookRowBefore);
    EXPECT_EQ(Cell(lines, 0, 12), lineRowBefore);

    // The evaluation starts once per run (of the program: an earlier case may have started it).
    const bool startedBefore = PanelRiskMonitor::EvaluationStarted();
    const size_t beforeCalc = SysInfoLog::Count();
    panel->Button(QStringLiteral("计算风险指标"))->click();
    EXPECT_TRUE(PanelRiskMonitor::EvaluationStarted());
    EXPECT_EQ(RiskNotices(beforeCalc),
              startedBefore ? QStringList() : QStringList{QStringLiteral("正在计算所有风险矩阵")});
    EXPECT_TRUE(status->text().startsWith(startedBefore ? QStringLiteral("风险矩阵本次运行已开始计算")
                                                        : QStringLiteral("正在计算所有风险矩阵")))
        << status->text().toStdString();
    own.WaitForEvaluation();
    clients.WaitForEvaluation();
    const size_t afterCalc = SysInfoLog::Count();
    panel->Button(QStringLiteral("计算风险指标"))->click();
    EXPECT_EQ(SysInfoLog::Count(), afterCalc);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("风险矩阵本次运行已开始计算"))) << status->text().toStdString();

    // "开始监控(含复制)" watches the clients' lines only, the desk's own stay with the hedge panel.
    panel->Button(QStringLiteral("开始监控(含复制)"))->click();
    EXPECT_FALSE(own.Monitoring());
    EXPECT_EQ(RiskNotices(afterCalc), QStringList{QStringLiteral("开始监控交易台(含复制)")});
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("开始监控交易台(含复制)：已订阅"))) << status->text().toStdString();

    emit books->cellDoubleClicked(0, 2);
    for (INSTRUMENT id : {kStock, kEtf, kIndex})
        Deliver(MakeTick(id, 101.5, 100));
    EXPECT_NE(Cell(legs, 0, 24), "-");
    panel->resize(1500, 800);
    SaveShot(panel, "23-107");

    // Closed for good: the hook goes with the panel.
    ResetPanelRegistryForTests();
    EXPECT_FALSE(DispatchTargets::RiskMonitorPanel().Installed());
    PanelRiskMonitor::UpdateAccountInstrumentHedge(*ordered[0]);  // no panel: nothing
    EXPECT_EQ(dialogs.Pending(), 0);
}

// A "复制" book's lines get no live updates here: they show the desk's own
// manager's last valuation when shown. A line no tick has valued yet shows
// "-" for every figure, and its book row leaves it out of the totals.
TEST_P(RiskMonitorPanelTest, LinesShowTheirLastValuationOrDashes)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_SETUP(GetParam());
    own.SetMonitoring(true);
    std::vector<AccountInstrumentHedge*> changed;
    own.OnTick(MakeTick(kStock, 101, 100), 0, changed);
    ASSERT_EQ(changed.size(), 1u);

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    OpenPanel(107);
    auto* panel = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(panel, nullptr);
    ITableWidget* books = panel->BookTable();
    ITableWidget* lines = panel->UnderlierTable();
    QTableWidget* legs = panel->LegTable();

    emit books->cellDoubleClicked(books->FindRow(23), 2);
    ASSERT_EQ(lines->rowCount(), 1);
    AccountInstrumentHedge valued;
    ASSERT_TRUE(own.CopyLine(23, kStock, valued));
    EXPECT_EQ(Cell(lines, 0, 12), DeskRisk::AmountText(valued.OptionValue));
    EXPECT_NE(Cell(lines, 0, 12), "-");
    EXPECT_NE(Cell(lines, 0, 23), "-");
    ASSERT_EQ(legs->rowCount(), 1);
    EXPECT_NE(Cell(legs, 0, 24), "-");
    // Valued at the stock's 101, it still shows the price it was booked at.
    EXPECT_EQ(Cell(legs, 0, 11), "100");
    const TradeEval_OTC* booked = own.FindTrade("O1");
    ASSERT_NE(booked, nullptr);
    EXPECT_DOUBLE_EQ(get_param(booked->values, ParamId::Spot), 100);

    // Book 21: nothing valued yet (the clients' manager does not watch).
    const int row21 = books->FindRow(21);
    EXPECT_EQ(Cell(books, row21, 7), "-");
    EXPECT_EQ(Cell(books, row21, 8), QStringLiteral("3条未知"));
    emit books->cellDoubleClicked(row21, 2);
    ASSERT_EQ(lines->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c : {12, 13, 14, 16, 17, 19, 20, 21, 22, 23, 24, 27, 28})
            EXPECT_EQ(Cell(lines, r, c), "-") << r << "," << c;
    EXPECT_EQ(Cell(legs, 0, 24), "-");
    EXPECT_EQ(dialogs.Pending(), 0);
}

// With the desk's own monitoring stopped its lines keep the figures of their
// last valuation, and their rows the price and amplitude those stand on: a
// tick after the stop moves neither 最新价 nor 振幅 beside the frozen 持仓金额.
TEST_P(RiskMonitorPanelTest, AStoppedLineShowsThePriceItsFiguresStandOn)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_SETUP(GetParam());
    own.SetMonitoring(true);
    // Valued at 101: high 102.01 and low 98.98 on a close of 100, an
    // amplitude of 3.03 %.
    Deliver(MakeTick(kStock, 101, 100));
    AccountInstrumentHedge valued;
    ASSERT_TRUE(own.CopyLine(23, kStock, valued));
    own.SetMonitoring(false);
    // 105 at 105.00 (high 106.05, low 102.90): its tick reaches the store only.
    Deliver(MakeTick(kStock, 105, 100));
    AccountInstrumentHedge stopped;
    ASSERT_TRUE(own.CopyLine(23, kStock, stopped));
    ASSERT_DOUBLE_EQ(stopped.OptionValue, valued.OptionValue);

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = nullptr;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenHedgeAndMonitor(hedge, monitor));
    hedge->ShowBookLines(23);
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(23), 2);
    for (QTableWidget* lines : {static_cast<QTableWidget*>(hedge->Underliers()),
                                static_cast<QTableWidget*>(monitor->UnderlierTable())}) {
        ASSERT_EQ(lines->rowCount(), 1);
        // 107 shows the replica line beside live rows: marked frozen there.
        EXPECT_EQ(Cell(lines, 0, 6), lines == hedge->Underliers() ? QStringLiteral("101.00")
                                                                 : QStringLiteral("101.00(冻结)"));
        EXPECT_EQ(Cell(lines, 0, 7), "1.00%");
        EXPECT_EQ(Cell(lines, 0, 8), "3.03%");
        EXPECT_EQ(Cell(lines, 0, 12), DeskRisk::AmountText(valued.OptionValue));
        EXPECT_EQ(Cell(lines, 0, 14), DeskRisk::AmountText(valued.MarketValue));
    }
    // Monitoring again: the next tick moves the whole row.
    own.SetMonitoring(true);
    Deliver(MakeTick(kStock, 102, 100));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Cell(hedge->Underliers(), 0, 6), "102.00");
    EXPECT_EQ(Cell(hedge->Underliers(), 0, 7), "2.00%");
    EXPECT_EQ(dialogs.Pending(), 0);
}

// Each window's evaluation answers in that window: 107's in its status line
// once both managers are done, 105's in one box of its own.
TEST_P(RiskMonitorPanelTest, EachWindowsEvaluationAnswersInThatWindow)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_SETUP(GetParam());
    PanelRiskMonitor::ResetEvaluationStartedForTests();

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = nullptr;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenHedgeAndMonitor(hedge, monitor));
    auto* status = monitor->findChild<QLabel*>(QStringLiteral("statusLabel"));
    ASSERT_NE(status, nullptr);
    const auto settle = [&] {
        own.WaitForEvaluation();
        clients.WaitForEvaluation();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };

    size_t before = SysInfoLog::Count();
    monitor->Button(QStringLiteral("计算风险指标"))->click();
    settle();
    EXPECT_TRUE(dialogs.Seen().empty()) << "a box in 105 for 107's evaluation";
    EXPECT_EQ(RiskNotices(before),
              (QStringList{QStringLiteral("正在计算所有风险矩阵"), QStringLiteral("风险矩阵计算完毕")}));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("风险矩阵计算完毕（"))) << status->text().toStdString();

    // 105's own evaluation: one box there, nothing in 107.
    const QString monitorStatus = status->text();
    ASSERT_TRUE(hedge->AllUncalculated()->isChecked());
    before = SysInfoLog::Count();
    dialogs.Button(QMessageBox::Ok);
    for (QPushButton* button : hedge->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("计算风险指标"))
            button->click();
    settle();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("风险矩阵计算完毕"));
    EXPECT_EQ(RiskNotices(before),
              (QStringList{QStringLiteral("正在计算所有风险矩阵"), QStringLiteral("风险矩阵计算完毕")}));
    EXPECT_EQ(status->text(), monitorStatus);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// "开始监控(含复制)": the desk's own books count in the desk row at once and
// move with the desk's own manager's lines, in 107 as in 105.
TEST_P(RiskMonitorPanelTest, MonitorAllShowsAndSumsBothManagersLive)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_SETUP(GetParam());

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = nullptr;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenHedgeAndMonitor(hedge, monitor));
    QTableWidget* desk = monitor->DeskTable();
    ITableWidget* books = monitor->BookTable();
    const int row23 = books->FindRow(23);
    ASSERT_GE(row23, 0);

    monitor->Button(QStringLiteral("开始监控(含复制)"))->click();
    EXPECT_TRUE(monitor->IncludesReplication());
    // Books 21 and 22 (clients') and 23 (the desk's own); the stock, the ETF
    // and the index once each; five trades of 1,000,000 each.
    EXPECT_EQ(Cell(desk, 0, 0), "3");
    EXPECT_EQ(Cell(desk, 0, 1), "3");
    EXPECT_EQ(Cell(desk, 0, 2), "5");
    EXPECT_EQ(Cell(desk, 0, 3), QStringLiteral("500.00万"));
    EXPECT_EQ(Cell(books, row23, 4), "1");
    EXPECT_EQ(Cell(books, row23, 8), QStringLiteral("1条未知"));  // nothing valued yet

    // 105 shows book 23's line before any tick, then monitors the desk's own
    // lines: their ticks reach both windows.
    hedge->ShowBookLines(23);
    ASSERT_EQ(hedge->Underliers()->rowCount(), 1);
    own.SetMonitoring(true);
    Deliver(MakeTick(kStock, 101, 100));
    HedgeSummary account23, ownDesk;
    CopySummariesOf(own, 23, account23, ownDesk);
    ASSERT_FALSE(std::isnan(account23.Exposure));
    EXPECT_EQ(Cell(books, row23, 8), DeskRisk::ExposureTotalText(account23.Exposure, 0));
    EXPECT_EQ(Cell(books, row23, 7), DeskRisk::AmountText(account23.MarketValue));
    ITableWidget* hedgeBooks = nullptr;
    const int hedgeRow = hedge->BookRow(23, &hedgeBooks);
    ASSERT_GE(hedgeRow, 0);
    EXPECT_EQ(Cell(hedgeBooks, hedgeRow, 8), Cell(books, row23, 8));
    // The desk: both managers' known exposures.
    const HedgeSummary clientsDesk = clients.DeskSummary();
    const double known = ownDesk.Exposure + (std::isnan(clientsDesk.Exposure) ? 0.0 : clientsDesk.Exposure);
    // The clients' lines are not valued (their manager does not watch): the
    // total says how many it leaves out.
    const int32_t unknown = ownDesk.UnknownExposureLines + clientsDesk.UnknownExposureLines;
    EXPECT_GT(unknown, 0);
    EXPECT_EQ(Cell(desk, 0, 8), DeskRisk::ExposureTotalText(known, unknown));
    EXPECT_EQ(Cell(desk, 0, 0), "3");

    // Every figure reads whole after the live updates.
    emit books->cellDoubleClicked(row23, 2);
    Deliver(MakeTick(kStock, 101.5, 100));
    for (QTableWidget* table : {desk, static_cast<QTableWidget*>(books),
                                static_cast<QTableWidget*>(monitor->UnderlierTable()), monitor->LegTable()})
        EXPECT_EQ(ColumnsCutShort(table), QStringList());
    EXPECT_NE(Cell(hedge->Underliers(), 0, 6), "-");
    for (QTableWidget* table : {hedge->DeskTable(), static_cast<QTableWidget*>(hedge->LeftBooks()),
                                static_cast<QTableWidget*>(hedge->RightBooks()),
                                static_cast<QTableWidget*>(hedge->Underliers()), hedge->Legs()})
        EXPECT_EQ(ColumnsCutShort(table), QStringList());
    EXPECT_EQ(dialogs.Pending(), 0);

    // Closing both windows takes the desk's own line hook with them.
    ResetPanelRegistryForTests();
    EXPECT_FALSE(DispatchTargets::DeskHedgePanel().Installed());
}

// 105 and 107 list and total the logged-in user's books only: the managers
// hold every user's trades. u1 holds books 21 and 23; u2 holds 22 (a client
// book, one trade) and 24 (a copy book whose trade O2 the desk's own manager
// holds beside u1's O1). By hand: 105 shows book 23 alone, its desk row one
// book, one underlying, one trade; 107 lists 21 and 23, and its 合计 with the
// copy books is two books, three underlyings (21's three, 23's stock among
// them), four trades of 1,000,000: 400.00万.
TEST_P(RiskMonitorPanelTest, TheWindowsListAndTotalOnlyTheUsersBooks)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    {
        QSqlQuery insert(GetDatabase()->Connection());
        ASSERT_TRUE(insert.prepare("insert into account_user (User, ClientAccount, BindDate) values (?, ?, ?)"));
        for (const auto& row : {std::make_pair("u1", 21), std::make_pair("u1", 23), std::make_pair("u2", 22),
                                std::make_pair("u2", 24)}) {
            insert.addBindValue(QString::fromLatin1(row.first));
            insert.addBindValue(row.second);
            insert.addBindValue(20240101);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
    }
    desk.accounts.SetUserName(QStringLiteral("u1"));
    desk.accounts.LoadAccounts();
    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    ASSERT_EQ(own.AddTrade(Call("O2", 24, kEtf)), 0);
    FillManagers(own, clients);

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = nullptr;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenHedgeAndMonitor(hedge, monitor));

    hedge->on_pushButton_refresh_clicked();
    EXPECT_GE(hedge->BookRow(23), 0);
    EXPECT_EQ(hedge->BookRow(24), -1) << "another user's copy book in 105";
    EXPECT_EQ(hedge->LeftBooks()->rowCount() + hedge->RightBooks()->rowCount(), 1);
    EXPECT_EQ(Cell(hedge->DeskTable(), 0, 0), "1");
    EXPECT_EQ(Cell(hedge->DeskTable(), 0, 1), "1");
    EXPECT_EQ(Cell(hedge->DeskTable(), 0, 2), "1");

    EXPECT_EQ(Column(monitor->BookTable(), 2), (QStringList{"21", "23"}));
    monitor->Button(QStringLiteral("开始监控(含复制)"))->click();
    QTableWidget* total = monitor->DeskTable();
    EXPECT_EQ(Cell(total, 0, 0), "2");
    EXPECT_EQ(Cell(total, 0, 1), "3");
    EXPECT_EQ(Cell(total, 0, 2), "4");
    EXPECT_EQ(Cell(total, 0, 3), QStringLiteral("400.00万"));
    // A tick of another user's line changes nothing of the user's totals.
    own.SetMonitoring(true);
    Deliver(MakeTick(kEtf, 101, 100));
    EXPECT_EQ(Cell(total, 0, 0), "2");
    EXPECT_EQ(Cell(total, 0, 2), "4");
    EXPECT_EQ(Cell(hedge->DeskTable(), 0, 0), "1");
    EXPECT_EQ(dialogs.Pending(), 0);
}

// The desk's own line of book 23, valued at 101 while 105 monitored; 105
// stops. In 107 its 最新价 reads "101.00(冻结)", greyed, beside the clients'
// live rows; once 105 monitors again a tick at 101.5 shows it plain.
TEST_P(RiskMonitorPanelTest, AReplicaLineOfAStoppedDeskIsMarkedFrozen)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_SETUP(GetParam());

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    OpenPanel(107);
    auto* monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(monitor, nullptr);
    own.SetMonitoring(true);
    Deliver(MakeTick(kStock, 101, 100));
    own.SetMonitoring(false);
    monitor->Button(QStringLiteral("开始监控(含复制)"))->click();
    ITableWidget* books = monitor->BookTable();
    emit books->cellDoubleClicked(books->FindRow(23), 2);
    ITableWidget* lines = monitor->UnderlierTable();
    ASSERT_EQ(lines->rowCount(), 1);
    EXPECT_EQ(Cell(lines, 0, 6), QStringLiteral("101.00(冻结)"));
    EXPECT_EQ(lines->item(0, 6)->foreground().color(), QColor(Qt::gray));

    own.SetMonitoring(true);
    Deliver(MakeTick(kStock, 101.5, 100));
    EXPECT_EQ(Cell(lines, 0, 6), QStringLiteral("101.50"));
    EXPECT_EQ(lines->item(0, 6)->foreground().color(), QColor(Qt::black));
    EXPECT_EQ(dialogs.Pending(), 0);
}

// The desk's own books are valued only while 105 monitors: 107's
// "开始监控(含复制)" says so beside their "未知" rows, and stops saying it
// once 105 has started and a tick valued them.
TEST_P(RiskMonitorPanelTest, MonitorAllSaysTheReplicaBooksWaitForTheHedgeWindow)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_SETUP(GetParam());

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    OpenPanel(107);
    auto* monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(monitor, nullptr);
    auto* replica = monitor->findChild<QLabel*>(QStringLiteral("replicaLabel"));
    ASSERT_NE(replica, nullptr);
    EXPECT_TRUE(replica->isHidden());  // nothing said before the desk's own books are included

    monitor->Button(QStringLiteral("开始监控(含复制)"))->click();
    ITableWidget* books = monitor->BookTable();
    EXPECT_EQ(Cell(books, books->FindRow(23), 8), QStringLiteral("1条未知"));
    EXPECT_FALSE(replica->isHidden());
    EXPECT_TRUE(replica->text().contains(QStringLiteral("场外衍生品复制对冲"))) << replica->text().toStdString();
    EXPECT_TRUE(replica->text().contains(QStringLiteral("尚未开始监控"))) << replica->text().toStdString();

    own.SetMonitoring(true);
    Deliver(MakeTick(kStock, 101, 100));
    EXPECT_NE(Cell(books, books->FindRow(23), 8), QStringLiteral("1条未知"));
    EXPECT_TRUE(replica->isHidden());

    // 105 stops: the books keep their last figures, and the line says why.
    own.SetMonitoring(false);
    monitor->TakeTodaysClose();  // what the 10 s close watch runs
    EXPECT_FALSE(replica->isHidden());
    EXPECT_EQ(dialogs.Pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RiskMonitorPanelTest,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

// Ticks on the network thread while the GUI thread shows lines and takes the
// queued updates: the panel reads the manager's records only under its locks.
class RiskMonitorThreads : public RiskMonitorPanelTest
{
};

TEST_F(RiskMonitorThreads, UpdatesAgainstTicks)
{
    RISK_BOOKS_SETUP(TestDb::Backend::SQLite);
    RegisterDeskRiskPanels();
    auto* panel = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(panel, nullptr);
    panel->Button(QStringLiteral("开始监控"))->click();

    std::atomic<bool> done{false};
    std::thread network([&] {
        for (int i = 0; i < 200; ++i)
            for (INSTRUMENT id : {kStock, kEtf, kIndex})
                OTCClient::HandleTick(MakeTick(id, 100 + (i % 5), 100));
        done = true;
    });
    int shown = 0;
    // At least one round, however quickly the feed ends.
    do {
        emit panel->BookTable()->cellDoubleClicked(shown % 2, 2);
        emit panel->UnderlierTable()->cellDoubleClicked(0, 4);
        QCoreApplication::processEvents();
        ++shown;
    } while (!done);
    network.join();
    QCoreApplication::processEvents();
    // The last tick of every underlying moved it by 4 %.
    emit panel->BookTable()->cellDoubleClicked(0, 2);
    Deliver(MakeTick(kEtf, 104, 100));
    ITableWidget* lines = panel->UnderlierTable();
    const int etfRow = lines->FindRow(DeskRisk::UnderlyingKey(kEtf));
    ASSERT_GE(etfRow, 0);
    EXPECT_EQ(Cell(lines, etfRow, 7), "4.00%");
    EXPECT_GT(shown, 0);
}

// 105 and 107 watch the desk's own lines while the connection's thread books
// fills and ticks into them and the GUI thread reloads the manager (as 105's
// 重新加载 does): a line the connection names may be freed by then, and no
// window reads it; each gets a copy taken while the manager held it.
TEST_F(RiskMonitorThreads, DeskLinesReachBothWindowsAgainstReloads)
{
    RISK_BOOKS_SETUP(TestDb::Backend::SQLite);
    OTCClient::ClearHandledTrades();
    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = nullptr;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenHedgeAndMonitor(hedge, monitor));
    monitor->Button(QStringLiteral("开始监控(含复制)"))->click();
    hedge->ShowBookLines(23);
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(23), 2);
    own.SetMonitoring(true);

    std::atomic<bool> done{false};
    std::thread network([&] {
        for (int i = 0; i < 400; ++i) {
            Trade fill;
            fill.TradeNo = 900000 + i;
            fill.OrderId = 900000 + i;
            fill.Account = 23;
            fill.Instrument = kStock;
            fill.Direction = i % 2 ? Side_Buy : Side_Sell;
            fill.MatchedQuantity = 100;
            fill.MatchedPrice = 100;
            OTCClient::HandleTrade(fill);
            OTCClient::HandleTick(MakeTick(kStock, 100 + (i % 5), 100));
        }
        done = true;
    });
    int reloads = 0;
    while (!done) {
        own.Reset();
        own.AddTrade(Call("O1", 23, kStock));
        own.SumTotals();
        QCoreApplication::processEvents();
        ++reloads;
    }
    network.join();
    QCoreApplication::processEvents();
    EXPECT_GT(reloads, 0);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// Which manager a line belongs to: a queued copy of a line whose manager was
// reset since is left alone (its entry and trades are gone).
class RiskMonitorLineOwners : public RiskMonitorPanelTest
{
};

TEST_F(RiskMonitorLineOwners, CopiesOfResetLinesAreIgnored)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {QStringLiteral("risk_monitor_books.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    FillManagers(own, clients);
    EXPECT_EQ(DeskRisk::ManagerOfBookType(QStringLiteral("交易")), &clients);
    EXPECT_EQ(DeskRisk::ManagerOfBookType(QStringLiteral("复制")), &own);
    EXPECT_EQ(DeskRisk::ManagerOfBookType(QStringLiteral("做市")), nullptr);
    EXPECT_EQ(DeskRisk::ManagerOfBook(25), nullptr);
    EXPECT_EQ(DeskRisk::ManagerOfBook(22), &clients);

    const AccountInstrumentHedge client = DeskRisk::CopyLine(clients, *clients.Find(21, kStock));
    const AccountInstrumentHedge copy = DeskRisk::CopyLine(own, *own.Find(23, kStock));
    EXPECT_EQ(DeskRisk::OwnerOf(client), &clients);
    EXPECT_EQ(DeskRisk::OwnerOf(copy), &own);
    EXPECT_EQ(DeskRisk::OwnerOf(AccountInstrumentHedge()), nullptr);
    own.Reset();
    EXPECT_EQ(DeskRisk::OwnerOf(copy), nullptr);

    RegisterDeskRiskPanels();
    auto* panel = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(panel, nullptr);
    const int row = panel->BookTable()->FindRow(23);
    ASSERT_GE(row, 0);
    const QString before = Cell(panel->BookTable(), row, 4);
    panel->SlotUpdateAccountInstrumentHedge(copy);
    EXPECT_EQ(Cell(panel->BookTable(), row, 4), before);
    EXPECT_EQ(Cell(panel->DeskTable(), 0, 0), "-");
    panel->SlotUpdateAccountInstrumentHedge(client);
    EXPECT_EQ(Cell(panel->DeskTable(), 0, 0), "2");
}

// The connection names a line of the desk's own manager; only a line the
// manager still holds reaches 105 and 107, both as copies taken under its
// lock. A line it no longer holds (freed by a reload, here a stand-in copy
// with the same account entry) reaches neither window.
TEST_F(RiskMonitorLineOwners, OnlyLinesTheManagerHoldsReachTheWindows)
{
    RISK_BOOKS_SETUP(TestDb::Backend::SQLite);
    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    PanelDeskHedge* hedge = nullptr;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenHedgeAndMonitor(hedge, monitor));
    monitor->Button(QStringLiteral("开始监控(含复制)"))->click();
    QSignalSpy toHedge(hedge, &PanelDeskHedge::SigUpdateAccountInstrumentHedge);
    QSignalSpy toMonitor(monitor, &PanelRiskMonitor::SigUpdateAccountInstrumentHedge);

    AccountInstrumentHedge* held = own.Find(23, kStock);
    ASSERT_NE(held, nullptr);
    AccountInstrumentHedge standIn = DeskRisk::CopyLine(own, *held);
    ASSERT_EQ(DeskRisk::OwnerOf(standIn), &own);
    EXPECT_TRUE(DispatchTargets::DeskHedgePanel().Call(&standIn));
    EXPECT_EQ(toHedge.count(), 0);
    EXPECT_EQ(toMonitor.count(), 0);

    EXPECT_TRUE(DispatchTargets::DeskHedgePanel().Call(held));
    EXPECT_EQ(toHedge.count(), 1);
    EXPECT_EQ(toMonitor.count(), 1);
    // The clients' lines go the same way.
    AccountInstrumentHedge* client = clients.Find(21, kStock);
    ASSERT_NE(client, nullptr);
    AccountInstrumentHedge clientStandIn = DeskRisk::CopyLine(clients, *client);
    EXPECT_TRUE(DispatchTargets::RiskMonitorPanel().Call(&clientStandIn));
    EXPECT_EQ(toMonitor.count(), 1);
    EXPECT_TRUE(DispatchTargets::RiskMonitorPanel().Call(client));
    EXPECT_EQ(toMonitor.count(), 2);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// 105's 重新加载 reloads the desk's own manager through Load, which frees the
// book's entry and its trades; a new entry of the same book can come back at
// the same address. A copy queued before the reload and delivered after it
// names its line only: the rows show the line and trades held now, never the
// freed ones (the copy's entry is set to the new one, as that reuse makes it).
TEST_F(RiskMonitorLineOwners, AStaleCopyAfterAReloadThroughLoadShowsTheHeldLine)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {QStringLiteral("desk_hedge_books.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    legtest::LoadedDictionary dictionary;
    desk.ticks->Update(MakeTick(kStock, 10, 10));
    HedgeManager_OTC own("src", 0);
    HedgeManager_OTC clients("src", 1, false);
    DeskRisk::InstallHedgeManager(0, &own);
    DeskRisk::InstallHedgeManager(1, &clients);
    DispatchTargets::SetHedgeManager(0, &own);
    DispatchTargets::SetHedgeManager(1, &clients);
    constexpr int32_t kBook = 10001;
    ASSERT_NE(own.Find(kBook, kStock), nullptr);
    own.SetMonitoring(true);
    std::vector<AccountInstrumentHedge*> changed;
    own.OnTick(MakeTick(kStock, 10.5, 10), 0, changed);
    own.SetMonitoring(false);

    RegisterDeskRiskPanels();
    ScriptedDialogs dialogs;
    auto* monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(monitor, nullptr);
    const int bookRow = monitor->BookTable()->FindRow(kBook);
    ASSERT_GE(bookRow, 0);
    emit monitor->BookTable()->cellDoubleClicked(bookRow, 2);
    QTableWidget* legs = monitor->LegTable();
    ASSERT_EQ(legs->rowCount(), 1);
    ASSERT_EQ(Cell(legs, 0, 1), "H1");
    const QString valuedBefore = Cell(legs, 0, 24);
    ASSERT_NE(valuedBefore, "-");

    AccountInstrumentHedge stale = DeskRisk::CopyLine(own, *own.Find(kBook, kStock));
    own.Reset();
    own.Load();
    AccountInstrumentHedge* held = own.Find(kBook, kStock);
    ASSERT_NE(held, nullptr);
    stale.Entry = own.FindAccount(kBook);
    const AccountInstrumentHedge now = DeskRisk::CopyLine(own, *held);
    const std::vector<TradeEval_OTC> heldLegs = DeskRisk::CopyLegs(own, now.Trades);
    ASSERT_EQ(heldLegs.size(), 1u);
    // The reloaded trade is not valued at 10.5: its row shows what it holds now.
    const QString heldValue = DeskRisk::FixedThousandsText(heldLegs[0].risk.value, 1);
    ASSERT_NE(heldValue, valuedBefore);

    monitor->SlotUpdateAccountInstrumentHedge(stale);
    EXPECT_EQ(Cell(legs, 0, 24), heldValue);
    // The allocator often gives the freed trades' memory to the new ones, so
    // the stale references may even read right: a stand-in where they point,
    // with a figure of its own, shows that the rows never follow them.
    TradeEval_OTC standIn = heldLegs[0];
    standIn.risk.value = 999999;
    stale.Trades = {&standIn};
    monitor->SlotUpdateAccountInstrumentHedge(stale);
    EXPECT_EQ(Cell(legs, 0, 24), heldValue);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// The position-share monitor over trade account 10001: 3,000,000 in its
// stock and futures funds, and holdings of 600000 and 510050.
class ShareMonitorTest : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void TearDown() override { ResetPanelRegistryForTests(); }
};

TEST_P(ShareMonitorTest, RefreshShowsSharesAndHoldings)
{
    VELK_NEED_BACKEND(GetParam());
    legtest::LegDatabase db(GetParam(), {QStringLiteral("risk_monitor_books.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    DeskTest::Desk desk;
    desk.UseTickStore();
    desk.ticks->Update(MakeTick(kStock, 10, 10));
    desk.ticks->Update(MakeTick(kEtf, 2.5, 2.5));
    for (const auto& held : {std::make_pair(kStock, 200000), std::make_pair(kEtf, 600000)}) {
        Position1 position;
        position.Account = DeskTest::kAccount;
        position.Instrument = held.first;
        position.Total = position.Available = held.second;
        desk.accounts.LocalAccounts().AddPosition(position);
    }

    RegisterDeskRiskPanels();
    OpenPanel(50);
    auto* dialog = qobject_cast<DialogRiskMonitor*>(GetPanel(50));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("账户持仓风险监控"));
    EXPECT_NE(dialog->TimerId(), -1);
    QTableWidget* accounts = dialog->AccountTable();
    QTableWidget* holdings = dialog->HoldingTable();
    EXPECT_EQ(accounts->rowCount(), 0);
    EXPECT_EQ(holdings->rowCount(), 0);
    EXPECT_EQ(accounts->columnCount(), 8);
    EXPECT_EQ(holdings->columnCount(), 6);

    // A product name of six characters reads on one line (it wrapped in two).
    ASSERT_TRUE(db.Exec(QStringLiteral("update product_info set ProductName='复制对冲二号' where ProductNo='P1'")));
    // The accounts are read at the first refresh of the run only.
    static bool refreshedBefore = false;
    if (refreshedBefore)
        RiskMonitorStore::Instance().LoadAccounts();
    refreshedBefore = true;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("刷新"))
            b->click();

    // Total 3,000,000 + 2,000,000 + 1,500,000: 600000 30.77 % (red), 510050 23.08 % (yellow).
    ASSERT_EQ(accounts->rowCount(), 1);
    EXPECT_EQ(Cell(accounts, 0, 0), QStringLiteral("复制对冲二号"));
    EXPECT_EQ(Cell(accounts, 0, 1), "10001");
    EXPECT_EQ(ColumnsCutShort(accounts), QStringList());
    EXPECT_EQ(Cell(accounts, 0, 2), "6,500,000.00");
    EXPECT_EQ(Cell(accounts, 0, 3), QStringLiteral("代码:600000\n数量:200000\n市值:200.0万\n占比:30.77%"));
    EXPECT_EQ(accounts->item(0, 3)->background().color(), QColor(Qt::red));
    EXPECT_TRUE(Cell(accounts, 0, 4).endsWith("23.08%"));
    EXPECT_EQ(accounts->item(0, 4)->background().color(), QColor(Qt::yellow));
    for (int c = 5; c < 8; ++c)
        EXPECT_EQ(Cell(accounts, 0, c), "-") << c;
    EXPECT_GE(accounts->rowHeight(0), 80);
    EXPECT_GE(accounts->rowHeight(0), 4 * accounts->fontMetrics().lineSpacing());

    // The holdings of row 0, largest share first.
    ASSERT_EQ(holdings->rowCount(), 2);
    EXPECT_EQ(Column(holdings, 1), (QStringList{"600000", "510050"}));
    EXPECT_EQ(Cell(holdings, 0, 0), "10001");
    EXPECT_EQ(Cell(holdings, 0, 2), QStringLiteral("浦发银行"));
    EXPECT_EQ(Cell(holdings, 0, 3), "200,000.00");
    EXPECT_EQ(Cell(holdings, 0, 4), "200.0万");
    EXPECT_EQ(Cell(holdings, 0, 5), "30.77%");
    EXPECT_EQ(holdings->item(0, 5)->background().color(), QColor(Qt::red));
    EXPECT_EQ(ColumnsCutShort(holdings), QStringList());

    // A double click beyond the account rows does nothing; one in the holdings
    // table reads the account table's row of that number.
    holdings->clearContents();
    holdings->setRowCount(0);
    emit holdings->cellDoubleClicked(1, 0);
    EXPECT_EQ(holdings->rowCount(), 0);
    emit holdings->cellDoubleClicked(0, 3);
    EXPECT_EQ(holdings->rowCount(), 2);

    dialog->resize(1600, 500);
    SaveShot(dialog, "23-50");

    // Closed, the dialog stops refreshing; opened again it refreshes at once
    // and runs its timer again. Minimised it keeps refreshing.
    dialog->close();
    EXPECT_EQ(dialog->TimerId(), -1);
    accounts->clearContents();
    accounts->setRowCount(0);
    OpenPanel(50);
    ASSERT_EQ(GetPanel(50), dialog);
    EXPECT_NE(dialog->TimerId(), -1);
    EXPECT_EQ(accounts->rowCount(), 1);
    dialog->showMinimized();
    EXPECT_NE(dialog->TimerId(), -1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ShareMonitorTest,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

#include "DeskFixture.h"
#include "Shots.h"

#include "net/ApplicationOTC_Client.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "trading/TradingPanels.h"
#include "trading/algo/AlgoClock.h"
#include "trading/algo/Algo_Trader.h"
#include "trading/algo/ExitNote.h"
#include "trading/algo/PanelAlgo.h"
#include "ui/mainwindow/ExitNotes.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace DeskTest;

namespace {

QString Cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

void Check(QTableWidget* table, int row)
{
    table->item(row, 0)->setCheckState(Qt::Checked);
}

bool Pump(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class AlgoPanelRoad : public ::testing::Test
{
protected:
    // The window's and the engine's clock start at 10:00 whatever the hour
    // the tests run at: at 23:50 the form's default times would wrap past
    // midnight.
    void SetUp() override
    {
        AlgoClock::StartAtForTests(kTen);
        desk.UseRealDispatch();
        RegisterTradingPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        AlgoClock::StartAtForTests(QTime());
    }

    const QTime kTen{10, 0};

    Desk desk;
    ApplicationOTC_Client running;
};

} // namespace

// Opened as the menu opens it, every label of the order form, its tabs and the
// modify group reads whole.
TEST_F(AlgoPanelRoad, LabelsReadWhole)
{
    auto* panel = qobject_cast<PanelAlgo*>(GetPanel(103));
    ASSERT_NE(panel, nullptr);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(CrowdedLabels(panel), QStringList());
}

// The form opens on its default code with that code's name beside it, and
// keeps its default price.
TEST_F(AlgoPanelRoad, DefaultCodeShowsItsName)
{
    ScriptedDialogs dialogs;
    auto* panel = qobject_cast<PanelAlgo*>(GetPanel(103));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->CodeEdit()->text(), QStringLiteral("600000"));
    EXPECT_EQ(panel->NameEdit()->text(), QStringLiteral("浦发银行"));
    EXPECT_EQ(panel->PriceEdit()->text(), QStringLiteral("35"));
    EXPECT_TRUE(dialogs.Seen().empty());
}

TEST_F(AlgoPanelRoad, AddStartStopAndNotificationsFromAnotherThread)
{
    ScriptedDialogs dialogs;
    auto* panel = qobject_cast<PanelAlgo*>(GetPanel(103));
    ASSERT_NE(panel, nullptr);
    // The form's defaults, start in a minute and end in eleven, go by the
    // window's clock.
    EXPECT_NEAR(kTen.secsTo(panel->StartEdit()->time()), 60, 5);
    EXPECT_NEAR(kTen.secsTo(panel->EndEdit()->time()), 660, 5);
    EXPECT_EQ(GetPanel(103), panel);
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("常用算法交易管理"));
    Algo_Trader* engine = Algo_Trader::Instance();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(DispatchTargets::GetAlgoTrader(), engine);
    RTableWidget<int>* algos = panel->AlgoTable();

    // The default TWAP form: 1000 in children of 100, one a minute.
    panel->on_pushButton_add_TWAP_clicked();
    ASSERT_EQ(algos->rowCount(), 1);
    const QString twapId = Cell(algos, 0, 1);
    EXPECT_EQ(Cell(algos, 0, 2), "TWAP");
    EXPECT_EQ(Cell(algos, 0, 3), QString::fromUtf8("初始化"));
    EXPECT_EQ(Cell(algos, 0, 13), "10");
    EXPECT_EQ(Cell(algos, 0, 14), "1000");  // nothing ordered yet
    EXPECT_EQ(Cell(algos, 0, 15), "60000");

    // Sizes the engine cannot divide by are refused before anything is added.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->IcebergSizeEdit()->setText("0");
    panel->on_pushButton_add_iceberg_clicked();
    panel->TwapSizeEdit()->setText("2000");
    panel->on_pushButton_add_TWAP_clicked();
    EXPECT_EQ(algos->rowCount(), 1);
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, QString::fromUtf8("错误:"));
    EXPECT_EQ(dialogs.Seen()[1].text, QString::fromUtf8("订单大小必须在1与委托数量之间"));

    // A start too soon, then an id already taken.
    panel->TwapSizeEdit()->setText("100");
    panel->StartEdit()->setTime(AlgoClock::TimeOfDay().addSecs(5));
    panel->on_pushButton_add_TWAP_clicked();
    EXPECT_TRUE(dialogs.Seen().back().text.startsWith(QString::fromUtf8("开始时间小于当前时间后10秒：")));
    panel->AlgoIdEdit()->setText(twapId);
    panel->on_pushButton_add_stacker_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("未能添加Algo订单：%1").arg(twapId));
    EXPECT_EQ(algos->rowCount(), 1);

    // A stacker goes out whole at its start through the local book.
    panel->AlgoIdEdit()->setText("-");
    panel->on_pushButton_add_stacker_clicked();
    ASSERT_EQ(algos->rowCount(), 2);
    const QString stackerId = Cell(algos, 1, 1);
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_start_order_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("无选中的算法订单"));
    Check(algos, 1);
    panel->on_pushButton_start_order_clicked();
    ASSERT_EQ(desk.submitted.size(), 4u);
    for (const Order& order : desk.submitted)
        EXPECT_EQ(QString::number(order.GroupId), stackerId);
    EXPECT_EQ(desk.submitted[1].Quantity, 200);
    EXPECT_DOUBLE_EQ(desk.submitted[1].Price, 35.2);
    const int stackerRow = algos->FindRow(stackerId.toInt());
    // All sent, nothing filled yet: still running.
    EXPECT_EQ(Cell(algos, stackerRow, 3), QString::fromUtf8("正在运行"));
    EXPECT_EQ(Cell(algos, stackerRow, 18), "1000");
    EXPECT_EQ(algos->item(stackerRow, 0)->checkState(), Qt::Checked);  // checked again after the refresh

    // The child table follows a double click.
    panel->on_tableWidget_algo_cellDoubleClicked(stackerRow, 0);
    EXPECT_EQ(panel->ChildTable()->rowCount(), 4);
    EXPECT_EQ(Cell(panel->ChildTable(), 0, 15), QString::fromUtf8("已发送"));
    SaveShot(panel, "21-103");

    // A fill reported on another thread reaches the rows through the queue.
    const Order first = desk.submitted[0];
    std::thread network([first] {
        Trade trade;
        trade.GroupId = first.GroupId;
        trade.OrderId = first.OrderId;
        trade.Instrument = first.Instrument;
        trade.MatchedQuantity = 100;
        trade.MatchedPrice = 35.0;
        Algo_Trader::Instance()->OnTrade(trade);
    });
    network.join();
    EXPECT_TRUE(Pump([&] { return Cell(algos, stackerRow, 20) == "100"; }));
    EXPECT_EQ(algos->item(stackerRow, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Cell(algos, stackerRow, 3), QString::fromUtf8("正在运行"));
    EXPECT_EQ(Cell(algos, stackerRow, 14), "900");

    // The other children fill: the stacker is done.
    for (size_t i = 1; i < desk.submitted.size(); ++i) {
        Trade trade;
        trade.GroupId = desk.submitted[i].GroupId;
        trade.OrderId = desk.submitted[i].OrderId;
        trade.Instrument = desk.submitted[i].Instrument;
        trade.MatchedQuantity = desk.submitted[i].Quantity;
        trade.MatchedPrice = desk.submitted[i].Price;
        Algo_Trader::Instance()->OnTrade(trade);
    }
    EXPECT_TRUE(Pump([&] { return Cell(algos, stackerRow, 3) == QString::fromUtf8("已完成"); }));
    EXPECT_EQ(Cell(algos, stackerRow, 14), "0");

    // Stop the TWAP; starting both ended ones names them in one box.
    panel->on_pushButton_unselect_all_clicked();
    const int twapRow = algos->FindRow(twapId.toInt());
    Check(algos, twapRow);
    panel->on_pushButton_stop_order_clicked();
    EXPECT_EQ(Cell(algos, twapRow, 3), QString::fromUtf8("已停止"));
    panel->on_pushButton_select_all_clicked();
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_start_order_clicked();
    EXPECT_EQ(dialogs.Seen().back().text,
              QString::fromUtf8("已结束的订单不能再启动\n%1, %2").arg(Cell(algos, 0, 1), Cell(algos, 1, 1)));
    EXPECT_EQ(desk.submitted.size(), 4u);
}

// A TWAP of 300 in children of 100 at an entered 6.70: 委托价格 shows the
// price its orders go at (it read 最新价), 委托余量 what is left of the order
// while children work unfilled (it read 0), 未委托量 what is still to be
// ordered, and 完成占比 one format for every child, sent or not (it mixed
// "0%" and "0.00%"); a child not sent has no 未成交 (it read 0).
TEST_F(AlgoPanelRoad, TwapRowFollowsItsOrders)
{
    ScriptedDialogs dialogs;
    auto* panel = qobject_cast<PanelAlgo*>(GetPanel(103));
    ASSERT_NE(panel, nullptr);
    RTableWidget<int>* algos = panel->AlgoTable();
    panel->PriceEdit()->setText("6.70");
    panel->QuantityEdit()->setText("300");
    panel->TwapSizeEdit()->setText("100");
    panel->AlgoIdEdit()->setText("7301");  // the engine keeps the ids other cases took
    panel->StartEdit()->setTime(AlgoClock::TimeOfDay().addSecs(60));
    panel->EndEdit()->setTime(AlgoClock::TimeOfDay().addSecs(660));
    const int rows = algos->rowCount();
    panel->on_pushButton_add_TWAP_clicked();
    ASSERT_EQ(algos->rowCount(), rows + 1);
    const int id = Cell(algos, rows, 1).toInt();
    EXPECT_EQ(Cell(algos, rows, 11), "6.70");
    EXPECT_EQ(Cell(algos, rows, 14), "300");
    // No trade yet: no average price (it read "nan").
    EXPECT_EQ(Cell(algos, rows, 23), "-");

    panel->on_pushButton_unselect_all_clicked();
    Check(algos, rows);
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_start_order_clicked();
    Algo_Trader* engine = Algo_Trader::Instance();
    AlgoSnapshot snap;
    ASSERT_TRUE(engine->Snapshot(id, snap));
    ASSERT_EQ(snap.Children.size(), 3u);
    Order sent = snap.Children[0].ChildOrder;
    sent.Status = 2;
    sent.Unfilled = sent.Quantity;
    engine->OnOrder(sent);
    const int row = algos->FindRow(id);
    ASSERT_TRUE(Pump([&] { return Cell(algos, row, 19) == "200"; })) << Cell(algos, row, 19).toStdString();
    EXPECT_EQ(Cell(algos, row, 14), "300");

    panel->on_tableWidget_algo_cellDoubleClicked(row, 0);
    QTableWidget* children = panel->ChildTable();
    ASSERT_EQ(children->rowCount(), 3);
    for (int r = 0; r < children->rowCount(); ++r) {
        EXPECT_EQ(Cell(children, r, 6), "6.70") << r;
        EXPECT_EQ(Cell(children, r, 14), "0.00%") << r;
    }
    EXPECT_EQ(Cell(children, 0, 12), "6.70");  // it read 6.7 beside 6.70
    EXPECT_EQ(Cell(children, 0, 13), "100");
    EXPECT_EQ(Cell(children, 1, 13), "-");
    // Ids and due times read whole (they showed as "200000…" and "02:38…").
    EXPECT_EQ(ColumnsCutShort(algos), QStringList());
    EXPECT_EQ(ColumnsCutShort(children), QStringList());

    // The exit question names the running TWAP with what it has still to order.
    const QString question = ExitQuestionText(RunningAtExit());
    EXPECT_TRUE(question.startsWith(QString::fromUtf8("确认退出Velk系统\n\n") + QString::fromUtf8(ExitNote::kAlgoHeading)))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QString::fromUtf8("算法订单%1 TWAP 600000 买 300：已委托100，未委托200").arg(id)))
        << question.toStdString();
    engine->StopAlgo(id);
    EXPECT_FALSE(ExitQuestionText(RunningAtExit()).contains(QString::fromUtf8("算法订单%1 ").arg(id)));
}

// 现在 moves start and end together and keeps the period between them: an
// end that met the start left a TWAP of no period, to be typed by hand.
TEST_F(AlgoPanelRoad, NowKeepsTheTwapPeriod)
{
    auto* panel = qobject_cast<PanelAlgo*>(GetPanel(103));
    ASSERT_NE(panel, nullptr);
    const QTime now = AlgoClock::TimeOfDay();
    panel->StartEdit()->setTime(now.addSecs(300));
    panel->EndEdit()->setTime(now.addSecs(1200));
    panel->on_pushButton_now_clicked();
    const QTime start = panel->StartEdit()->time();
    EXPECT_NEAR(now.secsTo(start), 20, 2);
    EXPECT_EQ(start.secsTo(panel->EndEdit()->time()), 900);

    // No period left: the default ten minutes.
    panel->EndEdit()->setTime(panel->StartEdit()->time());
    panel->on_pushButton_now_clicked();
    EXPECT_EQ(panel->StartEdit()->time().secsTo(panel->EndEdit()->time()), 600);

    // +M moves both: the period stays.
    panel->on_pushButton_minute_clicked();
    EXPECT_EQ(panel->StartEdit()->time().secsTo(panel->EndEdit()->time()), 600);
}

// 600000 closed at 6.66: the book takes buys up to 6.66 x 1.1 = 7.326 -> 7.33.
// The form's default price 35 stays as it is, and 添加订单 says the book's
// refusal instead of adding an algorithm whose every order would be refused.
// A stacker of 300 from 7.28 in steps of 0.03 (100 at 7.28, 200 at 7.31) is
// added; the close is then read as 6.64 (limit 6.64 x 1.1 = 7.304 -> 7.30), so
// the book takes the first child and refuses the second: that child reads
// refused with the reason, and 完成占比 counts what traded (100 of 100 on the
// first, 0 of 200 on the refused one; it read 100.00 % for the refused child).
TEST_F(AlgoPanelRoad, ChildrenReadAsTheBookTookThem)
{
    desk.UseTickStore();
    TradingTest::FeedLimitTicks(*desk.ticks);
    ScriptedDialogs dialogs;
    auto* panel = qobject_cast<PanelAlgo*>(GetPanel(103));
    ASSERT_NE(panel, nullptr);
    RTableWidget<int>* algos = panel->AlgoTable();
    const int rows = algos->rowCount();
    EXPECT_EQ(panel->PriceEdit()->text(), QStringLiteral("35"));
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_add_TWAP_clicked();
    EXPECT_EQ(algos->rowCount(), rows);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("未添加订单：委托价格35.00高于涨停价7.33"));

    panel->AlgoIdEdit()->setText("7302");
    panel->PriceEdit()->setText("7.28");
    panel->QuantityEdit()->setText("300");
    panel->StackerSizeEdit()->setText("100");
    panel->StackerStepEdit()->setText("0.03");
    panel->on_pushButton_add_stacker_clicked();
    ASSERT_EQ(algos->rowCount(), rows + 1);
    EXPECT_EQ(dialogs.Seen().size(), 1u);

    Tick moved;
    moved.Instrument = TradingTest::kStock;
    moved.PreClose = 6.64;
    moved.PreSettle = std::nan("");
    moved.Last = 6.64;
    moved.Status = MS_Normal;
    desk.ticks->Update(moved);

    const int row = algos->FindRow(7302);
    panel->on_pushButton_unselect_all_clicked();
    Check(algos, row);
    panel->on_pushButton_start_order_clicked();
    AlgoSnapshot snap;
    ASSERT_TRUE(Algo_Trader::Instance()->Snapshot(7302, snap));
    ASSERT_EQ(snap.Children.size(), 2u);
    ASSERT_FALSE(desk.submitted.empty());
    const Order first = snap.Children[0].ChildOrder;
    Order filled = first;
    filled.Status = OS_Filled;
    filled.Unfilled = 0;
    Algo_Trader::Instance()->OnOrder(filled);
    Trade trade;
    trade.GroupId = first.GroupId;
    trade.OrderId = first.OrderId;
    trade.Instrument = first.Instrument;
    trade.MatchedQuantity = 100;
    trade.MatchedPrice = 7.28;
    Algo_Trader::Instance()->OnTrade(trade);

    panel->on_tableWidget_algo_cellDoubleClicked(algos->FindRow(7302), 0);
    QTableWidget* children = panel->ChildTable();
    ASSERT_EQ(children->rowCount(), 2);
    EXPECT_EQ(Cell(children, 0, 14), "100.00%");
    EXPECT_EQ(Cell(children, 0, 15), QString::fromUtf8("已完成"));
    EXPECT_EQ(Cell(children, 1, 6), "7.31");
    EXPECT_EQ(Cell(children, 1, 14), "0.00%");
    EXPECT_EQ(Cell(children, 1, 15), QString::fromUtf8("废单：委托价格7.31高于涨停价7.30"));
    // Nothing left to send or working: it stops rather than run on, a third filled.
    const int after = algos->FindRow(7302);
    EXPECT_EQ(Cell(algos, after, 3), QString::fromUtf8("已停止"));
    EXPECT_EQ(Cell(algos, after, 18), "100");
    EXPECT_EQ(Cell(algos, after, 21), "33.3%");
}

/*
 * Drives the combination order dock and the timed panel through their real widgets, with prices
 * coming in as ticks and orders collected in desk.submitted. A tick is written to the store,
 * announced from a second thread, and then handled while the test pumps the event loop. Each test
 * fills the leg table, presses monitor where a value is needed, sets the trigger fields and starts
 * the panel. Separate tests check the pure trigger arithmetic: intervals, comparisons and slice
 * sizes. Message boxes are answered from a script that must be queued before the call that opens
 * them.
 */
#include "DeskFixture.h"
#include "Shots.h"

#include "net/ApplicationOTC_Client.h"
#include "stores/GUIPriceUpdator.h"
#include "stores/OrderNumbering.h"
#include "trading/TradingCombos.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "trading/TradingPanels.h"
#include "trading/combo/ComboTrigger.h"
#include "trading/combo/DialogComboOrder.h"
#include "trading/combo/LegTable.h"
#include "trading/combo/PanelCombOrder.h"
#include "trading/combo/PanelComboTimed.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

using namespace DeskTest;
using namespace TradingTest;

namespace {

// Runs the event loop until the condition holds or ten seconds pass. The result is a fresh call of
// the condition, so one that comes true in the last round still counts. Tests wait on an
// observable value this way because a delivered tick is not necessarily handled when Deliver
// returns.
bool Pump(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Set takes milliseconds of the day: 23:59:58 is 86398 seconds, which gives 86398000.
PackedDateTime On(int32_t day, int h, int m, int s)
{
    PackedDateTime t;
    t.Set(day, ((h * 60 + m) * 60 + s) * 1000);
    return t;
}

// Builds a quote with ask and bid 0.01 either side of the last price. The reference prices are
// 10.0 for whatever instrument is passed, even a future quoted at 4000, and the expected values in
// the timed test depend on that. A NaN last price makes ask and bid NaN as well.
Tick Quote(INSTRUMENT id, double last, uint8_t status = MS_Normal)
{
    Tick tick;
    tick.Instrument = id;
    tick.Status = status;
    tick.PreClose = 10.0;
    tick.PreSettle = 10.0;
    tick.Last = last;
    tick.AskPrice[0] = last + 0.01;
    tick.BidPrice[0] = last - 0.01;
    return tick;
}

// Sets up a desk with a tick store and real dispatch, plus an application object that owns the
// price updater, and registers the panels so that GetPanel can find them by id. TearDown resets
// the registry while desk and running still exist, since members are destroyed only afterwards.
class ComboDockRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desk.UseTickStore();
        desk.UseRealDispatch();
        running.CreatePriceUpdator();
        RegisterTradingPanels();
    }
    void TearDown() override { ResetPanelRegistryForTests(); }

    // The tick reaches the store and then the listeners, from a network thread.
    void Deliver(const Tick& tick)
    {
        // The store comes first, so a listener that reads it during the announcement finds this
        // tick and not the one before. The join only means that the announcing call has returned;
        // panel work may still be waiting in the event loop, which is why callers use Pump.
        desk.ticks->Update(tick);
        std::thread network([this, tick] { running.GetPriceUpdator()->OnTick(tick); });
        network.join();
    }

    Desk desk;
    ApplicationOTC_Client running;
};

} // namespace

TEST(ComboTriggerRules, DueAcrossMidnightAndOperators)
{
    const PackedDateTime last = On(20240315, 23, 59, 58);
    // With an interval of 0 the trigger is due at once, even when no time has passed.
    EXPECT_TRUE(ComboTrigger::IsDue(0, last, last));
    // Only 3 seconds lie between 23:59:58 and 00:00:01, short of the 5000 ms interval. At 00:00:04
    // it is 6 seconds. The date has to enter the calculation, or the time would seem to run
    // backwards at midnight.
    EXPECT_FALSE(ComboTrigger::IsDue(5000, last, On(20240316, 0, 0, 1)));
    EXPECT_TRUE(ComboTrigger::IsDue(5000, last, On(20240316, 0, 0, 4)));
    // A negative interval is not due even more than a day later.
    EXPECT_FALSE(ComboTrigger::IsDue(-1, last, On(20240317, 0, 0, 0)));
    EXPECT_TRUE(ComboTrigger::Fires(1, 1, 101.0, 100.0));
    // The comparison is strict: a value equal to the threshold does not fire.
    EXPECT_FALSE(ComboTrigger::Fires(1, 1, 100.0, 100.0));
    EXPECT_TRUE(ComboTrigger::Fires(2, 3, 99.0, 100.0));
    // A 0 in either of the first two arguments stops the trigger, here and in the call with 0
    // first, although the prices alone would let it fire.
    EXPECT_FALSE(ComboTrigger::Fires(2, 0, 99.0, 100.0));
    // An unset threshold is NaN, and a comparison with NaN is false, so nothing is sent.
    EXPECT_FALSE(ComboTrigger::Fires(1, 1, 101.0, NAN));
    EXPECT_FALSE(ComboTrigger::Fires(0, 1, 101.0, 100.0));
    EXPECT_TRUE(ComboTrigger::MarketHoldsTriggers(MS_LimitUp));
    EXPECT_FALSE(ComboTrigger::MarketHoldsTriggers(MS_Normal));
}

// Opened as the menu opens it, every label of the combination panel reads whole.
TEST_F(ComboDockRoad, LabelsReadWhole)
{
    auto* dock = qobject_cast<DialogComboOrder*>(GetPanel(101));
    ASSERT_NE(dock, nullptr);
    dock->show();
    // Label widths are final only after the window has been laid out and shown, so the check waits
    // for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    EXPECT_EQ(CrowdedLabels(dock), QStringList());
}

TEST_F(ComboDockRoad, GridStatusAndThresholdTriggersFromTicks)
{
    ScriptedDialogs dialogs;
    auto* dock = qobject_cast<DialogComboOrder*>(GetPanel(101));
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(dock->PanelCount(), 1u);
    EXPECT_EQ(dock->windowTitle(), QString::fromUtf8("组合交易管理"));
    EXPECT_EQ(dock->Panels()[0].second->windowTitle(), QString::fromUtf8("组合交易:1"));
    EXPECT_EQ(dock->StatusText(), "Status: num 1, row 3 col 2");

    // Ten asked for with one present: five more, then four capacity errors.
    dialogs.Text("10");
    for (int i = 0; i < 4; ++i)
        dialogs.Button(QMessageBox::Ok);
    // The number typed is the total wanted, not the number to add. Ten with one present means nine
    // attempts: five fill the 3 by 2 grid and four meet the error.
    dock->on_action_addPanel();
    EXPECT_EQ(dock->PanelCount(), 6u);
    EXPECT_EQ(dialogs.Seen().back().text, "Too many panels exceed :3 * 2");
    EXPECT_EQ(dock->Panels()[5].second->windowTitle(), QString::fromUtf8("组合交易:6"));

    auto* panel = qobject_cast<PanelCombOrder*>(dock->Panels()[0].first);
    ASSERT_NE(panel, nullptr);
    Order stock;
    stock.Instrument = kStock;
    stock.Quantity = 1000;
    stock.Price = NAN;
    stock.BookLevel = BL_Last;
    Order etf;
    etf.Instrument = kEtf;
    etf.Quantity = 2000;
    etf.Price = 3.1;
    etf.Direction = Side_Sell;
    etf.BookLevel = BL_Bid1;
    panel->FillTable({stock, etf});
    // This goes to the store alone, so no listener hears it. It supplies the reference price that
    // monitor reads below.
    desk.ticks->Update(Quote(kStock, 10.0));
    // The float is added to the price taken from the book level, which gives the 11.51 checked
    // further down.
    panel->LegTable()->item(0, LegColumns::Float)->setText("0.01");
    for (int row = 0; row < 2; ++row)
        panel->LegTable()->item(row, LegColumns::Account)->setText(QString::number(kAccount));

    panel->on_pushButton_monitor_clicked();
    EXPECT_EQ(panel->LegMap().LegCount, 2);
    EXPECT_DOUBLE_EQ(panel->LegMap().BaseValue, 1000 * 10.0);  // no reference for the fund yet

    panel->OperatorBox()->setCurrentIndex(1);
    // The 11000 delivered first is already above this threshold, so only the market status can
    // explain why no order goes out then.
    panel->ThresholdEdit()->setText("10500");
    panel->CountEdit()->setText("2");
    panel->IntervalEdit()->setText("0");
    // StartAll works as a toggle: this call starts the panel, and the same call at the end of the
    // test stops it.
    dock->StartAll();
    EXPECT_TRUE(panel->IsRunning());
    EXPECT_EQ(panel->StartButton()->text(), QString::fromUtf8("停止"));

    // Limit up holds the trigger back even above the threshold.
    Deliver(Quote(kStock, 11.0, MS_LimitUp));
    // Waiting for the new value proves that the tick was handled. Checking for no orders without
    // the wait would pass even if the tick were still queued.
    ASSERT_TRUE(Pump([&] { return panel->LegMap().MarketValue == 11000.0; }));
    EXPECT_TRUE(desk.submitted.empty());

    Deliver(Quote(kStock, 11.5));
    // 1000 * 11.5 = 11500 is above 10500, so both legs go out together. One firing takes the count
    // from 2 to 1, however many legs it sends.
    ASSERT_TRUE(Pump([&] { return desk.submitted.size() == 2u; }));
    EXPECT_EQ(panel->CountEdit()->text(), "1");
    EXPECT_EQ(panel->ExecutedLabel()->text(), "1");
    const Order first = desk.submitted[0];
    EXPECT_EQ(first.Instrument, kStock);
    EXPECT_NEAR(first.Price, 11.51, 1e-9);  // last price plus the float
    EXPECT_EQ(first.Offset, 0);
    EXPECT_EQ(QString::number(first.GroupId), panel->GroupEdit()->text());
    EXPECT_GT(first.OrderId, kComboOrderIdBase);
    // A typed price is sent as it stands, whatever book level the leg has.
    EXPECT_DOUBLE_EQ(desk.submitted[1].Price, 3.1);
    EXPECT_EQ(desk.submitted[1].Direction, Side_Sell);
    // The dock can trace an order id back to the panel that sent it, and list a panel's orders the
    // other way round.
    EXPECT_EQ(dock->PanelOfOrder(first.OrderId), panel);
    EXPECT_EQ(dock->OrdersOfPanel(panel).size(), 2);
    SaveShot(dock, "21-101");

    Deliver(Quote(kStock, 11.6));
    ASSERT_TRUE(Pump([&] { return desk.submitted.size() == 4u; }));
    EXPECT_EQ(panel->CountEdit()->text(), "0");
    // Each of the two firings has its own group id, which keeps their orders apart.
    EXPECT_NE(desk.submitted[2].GroupId, first.GroupId);
    Deliver(Quote(kStock, 11.7));
    ASSERT_TRUE(Pump([&] { return panel->LegMap().MarketValue == 11700.0; }));
    // 11700 is above the threshold too, but the count has reached 0, so the total stays at four
    // orders.
    EXPECT_EQ(desk.submitted.size(), 4u);

    // A running panel keeps the dock open.
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(dock->close());
    EXPECT_EQ(dialogs.Seen().back().title, QString::fromUtf8("警告"));
    // The second StartAll stops the running panel, and after that the dock agrees to close.
    dock->StartAll();
    EXPECT_TRUE(dock->close());
}

// A value that cannot be computed (no price yet) shows "-", never "nan"; the
// unset threshold shows empty and never fires.
TEST_F(ComboDockRoad, ValuesWithoutAPriceShowADash)
{
    ScriptedDialogs dialogs;
    auto* dock = qobject_cast<DialogComboOrder*>(GetPanel(101));
    ASSERT_NE(dock, nullptr);
    auto* panel = qobject_cast<PanelCombOrder*>(dock->Panels()[0].first);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ThresholdEdit()->text(), QString());

    Order stock;
    stock.Instrument = kStock;
    stock.Quantity = 1000;
    stock.Price = NAN;
    stock.BookLevel = BL_Last;
    panel->FillTable({stock});
    panel->LegTable()->item(0, LegColumns::Account)->setText(QString::number(kAccount));
    panel->on_pushButton_monitor_clicked();
    panel->OperatorBox()->setCurrentIndex(1);
    panel->CountEdit()->setText("1");
    panel->IntervalEdit()->setText("0");
    dock->StartAll();
    Deliver(Quote(kStock, 11.0));
    ASSERT_TRUE(Pump([&] { return panel->LegMap().MarketValue == 11000.0; }));
    // The panel is running, with a count left and an interval of 0, so the empty threshold is what
    // keeps the order back.
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_EQ(panel->SummaryTable()->item(0, 3)->text(), "11,000.00");
    dock->StartAll();

    Tick unpriced = Quote(kStock, NAN);
    // Quote always fills in 10.0 as reference, so both reference fields must be overwritten to
    // leave the tick with no usable price.
    unpriced.PreClose = NAN;
    unpriced.PreSettle = NAN;
    Deliver(unpriced);
    // The wait needs isnan, because comparing with NaN by equality would stay false until the time
    // ran out.
    ASSERT_TRUE(Pump([&] { return std::isnan(panel->LegMap().MarketValue); }));
    const QString shown[] = {panel->LegTable()->item(0, LegColumns::PrePrice)->text(),
                             panel->LegTable()->item(0, LegColumns::Value)->text(),
                             panel->SummaryTable()->item(0, 3)->text(), panel->SummaryTable()->item(0, 5)->text()};
    for (const QString& text : shown)
        EXPECT_EQ(text, "-");
    panel->on_pushButton_monitor_clicked();  // the store holds no reference price: no base value
    EXPECT_EQ(panel->SummaryTable()->item(0, 4)->text(), "-");
}

// 增加 gives a leg for the account the header shows (it came with 账号 empty).
TEST_F(ComboDockRoad, AddedLegTakesTheHeadersAccount)
{
    auto* dock = qobject_cast<DialogComboOrder*>(GetPanel(101));
    ASSERT_NE(dock, nullptr);
    auto* panel = qobject_cast<PanelCombOrder*>(dock->Panels()[0].first);
    ASSERT_NE(panel, nullptr);
    // Without this check an empty header could let the test pass on an empty account cell.
    ASSERT_EQ(panel->AccountBox()->currentText(), QString::number(kAccount));
    // The row count before the click is also the index of the row that the click appends.
    const int rows = panel->LegTable()->rowCount();
    panel->on_pushButton_add_clicked();
    ASSERT_EQ(panel->LegTable()->rowCount(), rows + 1);
    const QTableWidgetItem* account = panel->LegTable()->item(rows, LegColumns::Account);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->text(), QString::number(kAccount));
}

TEST_F(ComboDockRoad, SendingRulesAndReverse)
{
    ScriptedDialogs dialogs;
    auto* dock = qobject_cast<DialogComboOrder*>(GetPanel(101));
    ASSERT_NE(dock, nullptr);
    auto* panel = qobject_cast<PanelCombOrder*>(dock->Panels()[0].first);
    Order future;
    future.Instrument = kFutures;
    future.Quantity = 11;
    future.Price = 4000.0;
    future.Offset = OF_None;
    Order stock;
    stock.Instrument = kStock;
    stock.Quantity = 100;
    stock.Price = 10.5;
    stock.Offset = OF_Open;
    stock.HedgeFlag = 2;
    Order noPrice;
    noPrice.Instrument = kSzStock;
    noPrice.Quantity = 100;
    noPrice.Price = NAN;
    noPrice.BookLevel = BL_Ask1;
    panel->FillTable({future, stock, noPrice});
    // Init lists the instrument without any quote, so the leg's ask 1 level yields NaN and the
    // order cannot be priced.
    desk.ticks->Init({kSzStock});  // never quoted: NaN prices

    // 11 contracts ask first; the open/close choice is missing, so the future is
    // held back after the others went; the unquoted leg is refused.
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    // With the box ticked, the group id comes from the edit field, here 77.
    panel->TypedIdBox()->setChecked(true);
    panel->GroupEdit()->setText("77");
    panel->on_pushButton_order_clicked();
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].GroupId, 77);
    // The stock was entered with an open offset and hedge flag 2, yet both are sent as 0.
    EXPECT_EQ(desk.submitted[0].Offset, 0);
    EXPECT_EQ(desk.submitted[0].HedgeFlag, 0);
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[0].text, "Continue?");
    // The row number counts from zero: row 2 is the third leg, the one without a quote. The last
    // message names the future, which shows that it was dealt with after the other legs.
    EXPECT_TRUE(dialogs.Seen()[1].title.startsWith("INVALID order at row:2"));
    EXPECT_TRUE(dialogs.Seen()[2].text.endsWith("IF2106"));

    // A typed group id must be positive, so 0 is refused with a message.
    panel->GroupEdit()->setText("0");
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_order_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "ComboID <= 0");

    // Reverse: buy open at ask 1 becomes sell close at bid 1.
    auto* direction = qobject_cast<QComboBox*>(panel->LegTable()->cellWidget(2, LegColumns::Direction));
    // The choices sit in cell widgets, not in table items, so they are reached through cellWidget
    // and a cast.
    auto* offset = qobject_cast<QComboBox*>(panel->LegTable()->cellWidget(2, LegColumns::Offset));
    offset->setCurrentIndex(1);
    panel->on_pushButton_reverse_clicked();
    // Index 0 becomes 1 for the side and 1 becomes 2 for the offset, while the level moves from
    // ask 1 to bid 1. All three must change together to make a proper opposite order.
    EXPECT_EQ(direction->currentIndex(), 1);
    EXPECT_EQ(offset->currentIndex(), 2);
    EXPECT_EQ(qobject_cast<ComboBox_Price*>(panel->LegTable()->cellWidget(2, LegColumns::Level))->Level(), BL_Bid1);
}

TEST(ComboTriggerRules, SlicesAddUpToTheLeg)
{
    // The true flag rounds to whole hundreds, and an exact half goes down.
    EXPECT_EQ(ComboTrigger::SliceOf(500, 2, true), 200);  // 250 drops its 50
    EXPECT_EQ(ComboTrigger::SliceOf(502, 2, true), 300);  // 251 rounds up
    // Without the flag the slice is a plain division, 10 / 2 = 5, with no rounding to hundreds.
    EXPECT_EQ(ComboTrigger::SliceOf(10, 2, false), 5);
    EXPECT_EQ(ComboTrigger::SliceOf(10, 1, false), 10);
    // A divisor of 0 returns the whole quantity instead of dividing by zero.
    EXPECT_EQ(ComboTrigger::SliceOf(10, 0, true), 10);
    int32_t sent = 0;
    // 1000 / 3 is 333, rounded to 300 for each of the first two slices. The last call takes what
    // remains, 1000 - 600 = 400, so rounding loses nothing.
    for (int count = 2; count >= 0; --count)
        sent += ComboTrigger::TimedSlice(1000, 3, sent, count == 0, true);
    EXPECT_EQ(sent, 1000);
    // The whole leg has already been sent, so nothing is left for another slice.
    EXPECT_EQ(ComboTrigger::TimedSlice(100, 3, 100, false, true), 0);
}

TEST_F(ComboDockRoad, TimedPanelSendsSlicesOnTicks)
{
    ScriptedDialogs dialogs;
    auto* panel = qobject_cast<PanelComboTimed*>(GetPanel(102));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("分时组合交易"));
    Order stock;
    stock.Instrument = kStock;
    stock.Quantity = 1000;
    stock.Price = NAN;
    stock.BookLevel = BL_Last;
    Order future;
    future.Instrument = kFutures;
    future.Quantity = 10;
    future.Price = NAN;
    future.BookLevel = BL_Last;
    future.Offset = OF_Open;
    future.HedgeFlag = 1;
    panel->FillTable({stock, future});
    desk.ticks->Update(Quote(kStock, 10.0));
    // This last price of 4000 does not enter the monitored value; the leg counts at the reference
    // price of 10.0 that Quote sets.
    desk.ticks->Update(Quote(kFutures, 4000.0));
    panel->on_pushButton_monitor_clicked();
    panel->CountEdit()->setText("3");
    panel->IntervalEdit()->setText("0");
    panel->StartButton()->click();
    EXPECT_TRUE(panel->IsRunning());

    // The stock gives 1000 * 10.1 = 10100 and the future 30000, together 40100. Limit down holds
    // the trigger back just as limit up does.
    Deliver(Quote(kStock, 10.1, MS_LimitDown));
    // The futures leg counts at its reference price: 10 x 10 x 300.
    ASSERT_TRUE(Pump([&] { return std::abs(panel->LegMap().MarketValue - 40100.0) < 1e-6; }));
    EXPECT_TRUE(desk.submitted.empty());

    // Four ticks are delivered for a count of three, so the last one shows that sending has
    // stopped. Waiting for each value before the next tick keeps it to one slice per tick.
    for (int i = 0; i < 4; ++i) {
        Deliver(Quote(kStock, 10.2 + i * 0.1));
        ASSERT_TRUE(Pump([&] { return std::abs(panel->LegMap().MarketValue - (40200.0 + i * 100.0)) < 1e-6; }));
    }
    EXPECT_EQ(panel->CountEdit()->text(), "0");
    EXPECT_EQ(panel->ExecutedLabel()->text(), "3");
    // Slices are grouped by instrument because the orders of both legs arrive mixed in one list.
    std::map<INSTRUMENT, std::vector<int32_t>> slices;
    for (const Order& order : desk.submitted)
        slices[order.Instrument].push_back(order.Quantity);
    EXPECT_EQ(slices[kStock], (std::vector<int32_t>{300, 300, 400}));
    // The future is split in single contracts, 10 / 3 = 3, and the last slice takes the remaining
    // 4.
    EXPECT_EQ(slices[kFutures], (std::vector<int32_t>{3, 3, 4}));
    SaveShot(panel, "21-102");
}

TEST_F(ComboDockRoad, TimedPanelHoldsLimitsTheMarketHasNotReached)
{
    ScriptedDialogs dialogs;
    auto* panel = qobject_cast<PanelComboTimed*>(GetPanel(102));
    ASSERT_NE(panel, nullptr);
    Order etf;
    etf.Instrument = kEtf;
    etf.Quantity = 1000;
    etf.Price = 3.0;
    etf.BookLevel = BL_Ask1;
    Order unquoted;
    unquoted.Instrument = kSzStock;
    unquoted.Quantity = 100;
    unquoted.Price = 9.0;
    panel->FillTable({etf, unquoted});
    Tick quote = Quote(kEtf, 3.0);
    // An ask of 3.01 is above the limit of 3.0, so the first click sends nothing. Once the ask
    // falls to 3.0 the limit counts as reached, equality included.
    quote.AskPrice[0] = 3.01;
    desk.ticks->Update(quote);
    panel->on_pushButton_order_clicked();
    EXPECT_TRUE(desk.submitted.empty());
    quote.AskPrice[0] = 3.0;
    desk.ticks->Update(quote);
    panel->on_pushButton_order_clicked();
    ASSERT_EQ(desk.submitted.size(), 1u);  // the leg without a tick never goes
    EXPECT_EQ(desk.submitted[0].Instrument, kEtf);
    EXPECT_DOUBLE_EQ(desk.submitted[0].Price, 3.0);
    // Pressing the order button sends the whole leg of 1000 in one order.
    EXPECT_EQ(desk.submitted[0].Quantity, 1000);
}

/*
 * Drives the trading panels without a user: a test builds a Desk or a set of securities, then a
 * panel, fills in fields or pushes orders, trades and ticks, and reads the resulting table cells,
 * messages or stores. With UseRealDispatch a submitted order moves funds and positions and the
 * panels hear of it; the ticket tests leave it out and read the order from desk.submitted.
 * ScriptedDialogs must hold its answers before the action that opens a dialog, and records what
 * was shown. The desk is declared ahead of the panels, so it outlives them.
 */
#include "DeskFixture.h"
#include "StoreTestSupport.h"

#include "app/DataDirs.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "net/ClientFacade.h"
#include "net/OTCClient.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "support/InstalledDatabase.h"
#include "support/SessionFaults.h"
#include "support/SetClock.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "trading/AccountViews.h"
#include "trading/PanelDeal.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelPlayTick.h"
#include "trading/PanelTick.h"
#include "trading/PanelTrust.h"
#include "trading/TradingCombos.h"
#include "ui/widgets/TableWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace DeskTest;
using namespace TradingTest;

namespace {

// A cell without an item reads as empty text, so a comparison fails in the normal way instead of
// dereferencing null.
QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// ---- funds, positions, trades -----------------------------------------------

TEST(FundView, OneRowPerLineRefreshedInPlace)
{
    Desk desk;
    desk.UseRealDispatch();
    PanelFund panel;
    // Live updates go to the panel set here. Loading fills the rows once; without this line the
    // order below would not change them.
    PanelFund::SetInstance(&panel);
    PanelFund::LoadAllFunds(&panel);
    EXPECT_EQ(panel.Table()->horizontalHeaderItem(0)->text(), "账号");
    EXPECT_EQ(panel.Table()->horizontalHeaderItem(8)->text(), "平仓盈亏");
    EXPECT_EQ(panel.Table()->horizontalHeaderItem(9)->text(), "持仓盈亏");
    EXPECT_EQ(panel.Table()->horizontalHeaderItem(10)->text(), "手续费");
    EXPECT_EQ(panel.Table()->horizontalHeaderItem(11)->text(), "风险度");
    ASSERT_EQ(panel.Table()->rowCount(), 2);
    EXPECT_EQ(Cell(panel.Table(), 0, 1), "股票");
    EXPECT_EQ(Cell(panel.Table(), 1, 1), "期货");
    EXPECT_EQ(Cell(panel.Table(), 0, 11), "0.00%");

    Order order = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    SubmitOrder(order);
    EXPECT_EQ(panel.Table()->rowCount(), 2);
    // The working order ties up 10.00 x 100 = 1,000.00, which leaves 999,000.00 of 1,000,000.00 in
    // column 3 and shows up in column 5.
    EXPECT_EQ(Cell(panel.Table(), 0, 3), "999,000.00");
    EXPECT_EQ(Cell(panel.Table(), 0, 5), "1,000.00");
}

// A new user's lines start at 10,000,000.00: every amount reads whole,
// never elided ("10,000,000....").
TEST(FundView, EightFigureAmountsReadWhole)
{
    Desk desk;
    PanelFund panel;
    panel.show();
    // Both lines carry the same account number and differ only in type, and they must become two
    // rows: a row is found by account and type together.
    for (const uint8_t type : {uint8_t(AT_Stock), uint8_t(AT_Futures)}) {
        Fund fund;
        fund.Account = 20003;
        fund.AccountType = type;
        fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 10000000.0;
        // The slot is called directly, so this test needs neither SetInstance nor real dispatch.
        panel.SlotUpdateFund(&fund);
    }
    ASSERT_EQ(panel.Table()->rowCount(), 2);
    EXPECT_EQ(Cell(panel.Table(), 1, 6), "10,000,000.00");
    EXPECT_TRUE(ColumnsCutShort(panel.Table()).isEmpty()) << ColumnsCutShort(panel.Table()).join('\n').toStdString();
}

// A start whose read failed is owed: the lines in place are as the login
// loaded them, not the day's, so the futures row's figures say they wait for
// the start (never 占用保证金 0.00 read as the day's); the start made, they
// read the day's: 期初权益 2,000,000.00, 占用保证金 0.00.
TEST(FundView, FiguresWaitWhileTheStartIsOwed)
{
    Desk desk;
    desk.UseRealDispatch();
    TestDb::InstalledDb db{TestDb::Backend::SQLite, QString(VELK_TEST_DATA_DIR), {}};
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const SetClock clock(20240314, 10 * 3600 * 1000);
    // This first start succeeds; the one that fails below is a later read on the same clock, set
    // to 10 x 3600 x 1000 ms, that is 10:00.
    RestoreSimulatedDay();
    {
        // The fault lasts only for this block. It has to be gone before TakeUpOwedTradingDay,
        // which must be able to read again.
        TestDb::FailingStatement fault(1);
        RestoreSimulatedDay();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedStartOwed());
    PanelFund panel;
    PanelFund::SetInstance(&panel);
    PanelFund::LoadAllFunds(&panel);
    ASSERT_EQ(panel.Table()->rowCount(), 2);
    ASSERT_EQ(Cell(panel.Table(), 1, 1), "期货");
    EXPECT_EQ(Cell(panel.Table(), 1, 0), QString::number(kAccount));
    // Columns 0 and 1 name the line and stay readable; the waiting text covers the figures, from
    // column 2 to the last.
    for (int column = 2; column < panel.Table()->columnCount(); ++column)
        EXPECT_EQ(Cell(panel.Table(), 1, column), "待启动接续") << "column " << column;

    // Nothing is reloaded by hand after this: the panel is the set instance, so making up the
    // start refreshes its row in place.
    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_EQ(Cell(panel.Table(), 1, 2), "2,000,000.00");
    EXPECT_EQ(Cell(panel.Table(), 1, 4), "0.00");
}

TEST(FundView, UpdatesBeforeTheTargetIsSetReachNoPanel)
{
    Desk desk;
    desk.UseRealDispatch();
    PanelFund panel;
    // The same order as in OneRowPerLineRefreshedInPlace, but with SetInstance left out, so the
    // panel stays empty although the funds move.
    Order order = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    SubmitOrder(order);
    EXPECT_EQ(panel.Table()->rowCount(), 0);
}

TEST(PositionView, ZeroLinesWaitUntilTheyHoldSomething)
{
    Desk desk;
    desk.UseRealDispatch();
    PanelPosition panel;
    PanelPosition::SetInstance(&panel);
    Position1 zero;
    zero.Account = kAccount;
    zero.Instrument = kStock;
    // An all-zero position for a line not shown yet adds no row.
    panel.SlotUpdatePosition(&zero);
    EXPECT_EQ(panel.Table()->rowCount(), 0);

    Order order = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    SubmitOrder(order);
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    // The order is only submitted, not filled, and its 100 already shows in column 7.
    EXPECT_EQ(Cell(panel.Table(), 0, 7), "100");
    // Cancelling takes the 100 back to 0. The zero rule applies to new lines only, so the row is
    // kept and rewritten.
    CancelOrder(order.OrderId);
    ASSERT_EQ(panel.Table()->rowCount(), 1) << "a shown line stays when it falls to zero";
    EXPECT_EQ(Cell(panel.Table(), 0, 7), "0");
}

TEST(TradeView, ListsFillsButNeverCancellationReports)
{
    Desk desk;
    desk.UseRealDispatch();
    Trade cancelled;
    cancelled.TradeNo = 500;
    cancelled.OrderId = 9;
    // This flag marks the record as a cancellation report; the trade after it leaves the flag
    // alone and counts as a fill.
    cancelled.CancelFlag = '1';
    desk.orders.AddTrade(cancelled);
    Trade earlier;
    earlier.TradeNo = 501;
    earlier.OrderId = 9;
    earlier.Instrument = kStock;
    desk.orders.AddTrade(earlier);

    // Built after both trades are stored, with no load call: the panel reads the store while it is
    // constructed, and the report is already filtered out there.
    PanelDeal panel;
    EXPECT_EQ(panel.Table()->horizontalHeaderItem(3)->text(), "成交编号");
    EXPECT_EQ(panel.Table()->horizontalHeaderItem(13)->text(), "柜台成交编号");
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    EXPECT_EQ(Cell(panel.Table(), 0, 3), "501");

    Order order = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    SubmitOrder(order);
    // The fill arrives while the panel is open and is appended below the row from the store, hence
    // row 1.
    MockOrderSuccess(order);
    ASSERT_EQ(panel.Table()->rowCount(), 2);
    EXPECT_EQ(Cell(panel.Table(), 1, 6), QString::number(order.OrderId));
    EXPECT_EQ(Cell(panel.Table(), 1, 10), "100");
    // The filter has to hold on the live path too, not just for the first load.
    panel.SlotUpdateTrade(&cancelled);
    EXPECT_EQ(panel.Table()->rowCount(), 2);
}

// The trading window's orders and fills are the user's: the day's book holds
// every user's of the workstation (restored at each start), and u1 holds
// 10001 only. A fill and a working order of 20002 (another user's) show in
// neither view, at their first fill nor as they come.
TEST(TradeView, ShowsOnlyTheUsersAccounts)
{
    StoreTest::InstalledDb db(TestDb::Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    {
        // The inner block ends the query before the desk is built and the accounts are loaded. The
        // binding must be in the table by then, as LoadAccounts is what makes it count.
        QSqlQuery insert(GetDatabase()->Connection());
        ASSERT_TRUE(insert.exec("insert into account_user (User, ClientAccount, BindDate) values ('u1', 10001, 0)"));
    }
    Desk desk;
    desk.UseRealDispatch();
    // The name comes first, since the accounts loaded next are those bound to this user.
    desk.accounts.SetUserName(QStringLiteral("u1"));
    desk.accounts.LoadAccounts();
    // Guards the test itself: if 20002 counted as the user's own, the row counts below would prove
    // nothing.
    ASSERT_FALSE(IsOwnAccount(20002));
    Trade own;
    own.TradeNo = 601;
    own.OrderId = 11;
    own.Account = 10001;
    own.Instrument = kStock;
    desk.orders.AddTrade(own);
    // Copied from the user's own trade, so number, order and account are the only differences and
    // the account alone can explain why it is hidden.
    Trade other = own;
    other.TradeNo = 602;
    other.OrderId = 12;
    other.Account = 20002;
    desk.orders.AddTrade(other);
    Order working = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    working.OrderId = 13;
    working.Account = 20002;
    working.Status = OS_Reported;
    desk.orders.UpdateOrder(working);
    Order mine = working;
    mine.OrderId = 14;
    mine.Account = 10001;
    desk.orders.UpdateOrder(mine);

    PanelDeal deals;
    ASSERT_EQ(deals.Table()->rowCount(), 1);
    EXPECT_EQ(Cell(deals.Table(), 0, 3), "601");
    // Pushes the other user's trade through the live slot, after the first load has left it out.
    deals.SlotUpdateTrade(&other);
    EXPECT_EQ(deals.Table()->rowCount(), 1);

    PanelDetailOrder orders(false);
    // Unlike the trade panel, this one is filled through its refresh button here. The store holds
    // orders 13 and 14, and only 14 belongs to the user.
    orders.on_pushButton_refresh_clicked();
    ASSERT_EQ(orders.Table()->rowCount(), 1);
    // A change to an order that has no row must not add one when the order is another user's.
    working.Unfilled = 50;
    orders.SlotUpdateOrder(working);
    EXPECT_EQ(orders.Table()->rowCount(), 1);
}

// ---- tick board --------------------------------------------------------------

TEST(TickBoard, RowsPerInstrumentInStatusColours)
{
    // The board needs only the securities for codes and names, so no desk is built.
    Securities securities;
    PanelTick board;
    QStringList titles;
    for (int column = 0; column < board.Table()->columnCount(); ++column)
        titles << board.Table()->horizontalHeaderItem(column)->text();
    // The checks below use these positions: 3 is 证券简称, whose background shows the status, 5 is 昨结算
    // and 6 is 最新价.
    EXPECT_EQ(titles, QStringList({" ", "内部编码", "证券代码", "证券简称", "昨收盘", "昨结算", "最新价", "买入量",
                                   "买入价", "卖出量", "卖出价", "收盘价", "结算价", "涨跌幅", "持仓量", "成交量", "成交额",
                                   "状态", "时间", "来源"}));
    // Constructing the board is enough to make it the instance; the fund and position panels need
    // SetInstance.
    EXPECT_EQ(PanelTick::Instance(), &board);
    Tick tick;
    tick.Instrument = kStock;
    tick.PreClose = 10.0;
    tick.Last = 10.2;
    tick.Status = MS_LimitUp;
    board.UpdatePrice(tick);
    ASSERT_EQ(board.Table()->rowCount(), 1);
    EXPECT_EQ(board.Table()->item(0, 3)->background().color(), QColor(Qt::red));
    // The tick carries no previous settlement price, and the cell shows a dash rather than a
    // number.
    EXPECT_EQ(Cell(board.Table(), 0, 5), "-");
    // The second tick is for the same instrument, so it rewrites row 0, and the colour must go
    // back from red to white with the status.
    tick.Status = MS_Normal;
    tick.Last = 10.3;
    board.UpdatePrice(tick);
    ASSERT_EQ(board.Table()->rowCount(), 1);
    EXPECT_EQ(Cell(board.Table(), 0, 6), "10.30");
    EXPECT_EQ(board.Table()->item(0, 3)->background().color(), QColor(Qt::white));
    // An instrument not seen before takes the next free row, here 1.
    tick.Instrument = kEtf;
    board.UpdatePrice(tick);
    EXPECT_EQ(board.RowOf(kEtf), 1);
}

TEST(TickBoard, ColumnsFitTheirTexts)
{
    // The internal code and the time with its milliseconds ran past the
    // widths the columns start with.
    Securities securities;
    PanelTick board;
    // Measured once with the headings alone, then again with a row of wide values.
    EXPECT_EQ(ColumnsCutShort(board.Table()), QStringList());
    Tick tick;
    tick.Instrument = kStock;
    tick.PreClose = 10.0;
    tick.Last = 10.2;
    // Nine digits of volume and thirteen of turnover stretch the number columns.
    tick.Volume = 123456789;
    tick.Turnover = 1234567890123.0;
    tick.UpdateTime = PackedDateTime::Now();
    // A fixed 888 keeps the millisecond part three digits wide whatever the moment of the run.
    tick.UpdateTime.SetMillisecond(888);
    board.UpdatePrice(tick);
    ASSERT_EQ(board.Table()->rowCount(), 1);
    EXPECT_EQ(ColumnsCutShort(board.Table()), QStringList());
}

TEST(TradeView, ColumnsFitTheirTexts)
{
    Desk desk;
    desk.UseRealDispatch();
    PanelDeal panel;
    // As on the tick board, the headings must fit before there is any row, and the fill's texts
    // afterwards.
    EXPECT_EQ(ColumnsCutShort(panel.Table()), QStringList());
    Order order = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    SubmitOrder(order);
    MockOrderSuccess(order);
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    EXPECT_EQ(ColumnsCutShort(panel.Table()), QStringList());
}

TEST(TickBoard, UnknownCodeIsRefused)
{
    Securities securities;
    PanelTick board;
    board.CodeEdit()->setText("NOPE");
    ScriptedDialogs dialogs;
    // The queued Ok answers the refusal; the text of that message is read back from Seen.
    dialogs.Button(QMessageBox::Ok);
    board.on_pushButton_register_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "错误的证券代码：NOPE");
}

// ---- order ticket ------------------------------------------------------------

TEST(OrderTicket, InitialFormSendsAStockOrder)
{
    // Without real dispatch the desk collects what the ticket sends, so the order can be compared
    // field by field.
    Desk desk;
    PanelTrust ticket;
    ticket.PriceEdit()->setText("35");
    // The grouping comma is accepted: "1,500" is sent as 1500.
    ticket.QuantityEdit()->setText("1,500");
    ticket.GroupEdit()->setText("7");
    ticket.OrderButton()->click();
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order& sent = desk.submitted[0];
    // No code is typed in this test; the instrument is the one the ticket opens with. Offset,
    // hedge flag and strategy are left at their starting choices too.
    EXPECT_EQ(sent.Instrument, kStock);
    EXPECT_EQ(sent.Account, kAccount);
    EXPECT_EQ(sent.Quantity, 1500);
    EXPECT_DOUBLE_EQ(sent.Price, 35.0);
    EXPECT_EQ(sent.Offset, OF_None);
    EXPECT_EQ(sent.HedgeFlag, HF_None);
    EXPECT_EQ(sent.GroupId, 7);
    EXPECT_EQ(sent.StrategyId, 0);
    EXPECT_EQ(ticket.CodeEdit()->text(), "600000") << "the form keeps what was typed";
}

// The ticket opens on 600000 at its last price, else its previous close, and
// never at a price the instrument has not traded near.
TEST(OrderTicket, StartsAtTheLastPriceElseThePreviousClose)
{
    // NaN stands for a price that is not known. In the second case Last is NaN, so the ticket
    // falls through to PreClose and shows 6.60.
    const double nan = std::nan("");
    const struct { const char* label; double last; double preClose; bool stored; const char* price; } cases[] = {
        {"last price", 6.64, 6.60, true, "6.64"},
        {"no trade yet: previous close", nan, 6.60, true, "6.60"},
        {"no tick at all: nothing made up", nan, nan, false, ""},
    };
    for (const auto& c : cases) {
        // A new desk and tick store for each case, so a tick stored by one case cannot supply the
        // price of the next.
        Desk desk;
        desk.UseTickStore();
        if (c.stored) {
            Tick tick;
            tick.Instrument = kStock;
            tick.Status = MS_Normal;
            tick.Last = c.last;
            tick.PreClose = c.preClose;
            desk.ticks->Update(tick);
        }
        PanelTrust ticket;
        EXPECT_EQ(ticket.PriceEdit()->text(), c.price) << c.label;
        // The name does not depend on the tick store: it is there even in the case without a tick.
        EXPECT_EQ(ticket.NameEdit()->text(), Gbk("\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0")) << c.label;
    }
}

TEST(OrderTicket, NameFieldShowsAWholeFuturesName)
{
    Desk desk;
    const QString name = QStringLiteral("沪深300指数期货2701");
    SecuInfo future;
    future.Id = MakeInstrumentId("IF2701", "CFFEX", SECU_FUTURES);
    std::strncpy(future.Code, "IF2701", sizeof future.Code - 1);
    CopyToField(future.Name, sizeof future.Name, name);
    future.SecurityClass = SECU_FUTURES;
    future.Market = MARKET_CFFEX;
    future.Class = desk.securities.manager().FindClass(SecuTypeOf(future));
    // The ticket looks codes up among the desk's securities, so the contract has to be added
    // before its code is typed.
    ASSERT_TRUE(desk.securities.manager().AddSecuInfo(future));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Allocated with new because the layout puts it under window, which then deletes it.
    auto* ticket = new PanelTrust;
    layout->addWidget(ticket);
    window.show();
    ticket->CodeEdit()->setText("IF2701");
    ticket->on_SecuCode_pressed();
    // The width is only meaningful once the layout has run, so the window is resized and pending
    // events are handled before measuring.
    window.adjustSize();
    QApplication::processEvents();

    const QLineEdit* field = ticket->NameEdit();
    ASSERT_EQ(field->text(), name);
    // The text's room: the field less its frame and the edit's 2-pixel margins.
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    // Frame and margin are taken off on both sides: with a frame of 2 pixels, a field of 200
    // leaves 200 - 4 - 4 = 192 for the text.
    EXPECT_GE(field->width() - 2 * frame - 4, field->fontMetrics().horizontalAdvance(name)) << "the name is cut";
}

// A code typed and left with Tab or a click (no Return): the name beside it is
// that code's, never the last one's, and a code that names nothing shows no
// name; what the user set (the price here) stays, for "下单" leaves the field too.
TEST(OrderTicket, TheNameFollowsACodeLeftWithoutReturn)
{
    Desk desk;
    PanelTrust ticket;
    ScriptedDialogs dialogs;
    ASSERT_EQ(ticket.NameEdit()->text(), Gbk("\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0"));
    ticket.PriceEdit()->setText("3000");

    // setText does not emit editingFinished, so the test emits it to stand for leaving the field.
    ticket.CodeEdit()->setText("IF2106");
    emit ticket.CodeEdit()->editingFinished();
    EXPECT_EQ(ticket.NameEdit()->text(), FromLocal8(GetSecuNameOrInvalid(kFutures)));
    EXPECT_EQ(ticket.PriceEdit()->text(), "3000");

    ticket.CodeEdit()->setText("NOPE");
    // No answer is queued for this step, because an unknown code must only clear the name here.
    // The refusal message belongs to taking or sending the code.
    emit ticket.CodeEdit()->editingFinished();
    EXPECT_EQ(ticket.NameEdit()->text(), QString());
    EXPECT_TRUE(dialogs.Seen().empty()) << "leaving the field asks nothing";
}

// A code taken with Return whose price is not known yet (no tick so far, no
// close of yesterday stored): the field is emptied rather than left at the
// last code's price (6.64 beside IF2106 went out as an order at 6.64). A price
// typed beside the code stays, and the same code taken again keeps the field.
TEST(OrderTicket, AnotherCodeNeverKeepsTheLastCodesPrice)
{
    Desk desk;
    desk.UseTickStore();
    // Only 600000 gets a tick; IF2106 stays without a price for the whole test.
    Tick tick;
    tick.Instrument = kStock;
    tick.Status = MS_Normal;
    tick.Last = 6.64;
    desk.ticks->Update(tick);
    PanelTrust ticket;
    ASSERT_EQ(ticket.PriceEdit()->text(), "6.64");

    ticket.CodeEdit()->setText("IF2106");
    ticket.on_SecuCode_pressed();
    EXPECT_EQ(ticket.PriceEdit()->text(), QString()) << "no price of IF2106 known yet";

    ticket.PriceEdit()->setText("3000");
    // setText does not emit textEdited, the signal for typing by the user. Emitting it marks 3000
    // as entered by hand, for the code now in the form.
    emit ticket.PriceEdit()->textEdited("3000");
    ticket.on_SecuCode_pressed();
    EXPECT_EQ(ticket.PriceEdit()->text(), "3000") << "typed beside the code";

    // Left with Tab the field stays as it was; Return then takes the code.
    ticket.CodeEdit()->setText("600000");
    emit ticket.CodeEdit()->editingFinished();
    EXPECT_EQ(ticket.PriceEdit()->text(), "3000");
    // Taking another code replaces even a typed price: 3000 was meant for IF2106, so 600000 brings
    // back its own 6.64.
    ticket.on_SecuCode_pressed();
    EXPECT_EQ(ticket.PriceEdit()->text(), "6.64");
    ticket.CodeEdit()->setText("IF2106");
    // Leaving the field first updates the name only. Return must still see IF2106 as a new code
    // after that, or 6.64 would stay beside it.
    emit ticket.CodeEdit()->editingFinished();
    ticket.on_SecuCode_pressed();
    EXPECT_EQ(ticket.PriceEdit()->text(), QString());
}

TEST(OrderTicket, GroupDashOrZeroLeavesNoGroup)
{
    Desk desk;
    PanelTrust ticket;
    // Both spellings mean no group and become -1; a real number such as the 7 in the first ticket
    // test is passed on as it is.
    for (const char* group : {"-", "0"}) {
        ticket.GroupEdit()->setText(group);
        Order order;
        // BuildOrder fills the order from the form without sending it, so nothing is added to
        // desk.submitted.
        ASSERT_TRUE(ticket.BuildOrder(order));
        EXPECT_EQ(order.GroupId, -1) << group;
    }
}

TEST(OrderTicket, DerivativeCodesPreselectOffsetAndHedge)
{
    Desk desk;
    PanelTrust ticket;
    ticket.CodeEdit()->setText("IF2106");
    ticket.on_SecuCode_pressed();
    // The box index is compared with the enum directly, as item order and field value are the same
    // in these boxes.
    EXPECT_EQ(ticket.PropertyBox()->currentIndex(), OF_Open);
    EXPECT_EQ(ticket.HedgeBox()->currentIndex(), HF_Speculation);

    PanelTrust option;
    // Chosen before the code is taken: preselection fills a hedge box that is still unset but must
    // not overwrite a choice, while the offset still moves to open.
    option.HedgeBox()->setCurrentIndex(HF_Hedge);
    option.CodeEdit()->setText("10003000");
    option.on_SecuCode_pressed();
    EXPECT_EQ(option.PropertyBox()->currentIndex(), OF_Open);
    EXPECT_EQ(option.HedgeBox()->currentIndex(), HF_Hedge);
    EXPECT_EQ(option.NameEdit()->text(), "50ETF C");
}

TEST(OrderTicket, DerivativeChoicesChecked)
{
    Desk desk;
    PanelTrust ticket;
    // The code is only set, not taken with Return, so nothing is preselected and both boxes are
    // still unset when the button is clicked.
    ticket.CodeEdit()->setText("IF2106");
    ticket.PriceEdit()->setText("3000");
    ticket.QuantityEdit()->setText("1");
    {
        // Each click gets its own script, so at(0) is the message of that click.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        ticket.OrderButton()->click();
        EXPECT_EQ(dialogs.Seen().at(0).text, "未选择'开平'属性");
    }
    // The offset is checked before the hedge flag; with it chosen, the next click gets as far as
    // the hedge message.
    ticket.PropertyBox()->setCurrentIndex(OF_Open);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        ticket.OrderButton()->click();
        EXPECT_EQ(dialogs.Seen().at(0).text, "未选择'投套'属性");
    }
    EXPECT_TRUE(desk.submitted.empty());

    ticket.CodeEdit()->setText("CU2107");  // not a CFFEX index product: no hedge flag needed
    ticket.PriceEdit()->setText("70000");
    // The offset is still open from the steps above, since setting another code text does not
    // reset the box.
    ticket.OrderButton()->click();
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].HedgeFlag, HF_None);
    EXPECT_EQ(desk.submitted[0].Offset, OF_Open);
}

TEST(OrderTicket, UnknownCodeRefused)
{
    Desk desk;
    PanelTrust ticket;
    ticket.CodeEdit()->setText("999999");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    ticket.OrderButton()->click();
    EXPECT_EQ(dialogs.Seen().at(0).text, "错误的证券代码：999999");
    // A refused ticket must stop before sending, so the desk has received nothing.
    EXPECT_TRUE(desk.submitted.empty());
}

// ---- manual deals --------------------------------------------------------------

TEST(ManualDeal, AutoNumbersAndDuplicateNumbers)
{
    Desk desk;
    desk.UseRealDispatch();
    PanelDeal_Manual dialog;
    // Numbering is automatic at the start, and the number field is locked while it is.
    EXPECT_FALSE(dialog.DealNumberEdit()->isEnabled());
    dialog.CodeEdit()->setText("600000");
    dialog.PriceEdit()->setText("10");
    dialog.QuantityEdit()->setText("100");
    ScriptedDialogs dialogs;
    // One Ok for each of the two saves that follow.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    dialog.on_pushButton_save_clicked();
    dialog.on_pushButton_save_clicked();
    // The field shows the number for the next deal: it starts at 1, and two saves move it to 3.
    // Deals 1 and 2 together hold 2 x 100 = 200.
    EXPECT_EQ(dialog.DealNumberEdit()->text(), "3");
    EXPECT_EQ(dialogs.Seen().at(1).text, "已补充成交");
    EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Total, 200);

    // With automatic numbering off, the typed 2 meets the number of the second saved deal. The
    // save is refused and the position must stay at 200.
    dialog.AutoNumberBox()->setChecked(false);
    dialog.DealNumberEdit()->setText("2");
    dialogs.Button(QMessageBox::Ok);
    dialog.on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "成交编号2已存在，未补充成交");
    EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Total, 200);
}

// A deal without a known security, a positive quantity and a price is refused
// by either button, and nothing is filed, held or saved.
TEST(ManualDeal, IncompleteDealsAreRefusedAndStoreNothing)
{
    // The first case lacks both price and quantity and expects the quantity message, which fixes
    // the order of the checks.
    const struct
    {
        const char* code;
        const char* price;
        const char* quantity;
        const char* refusal;
    } cases[] = {
        {"510050", "", "", "成交数量必须为正整数"},
        {"510050", "2.5", "", "成交数量必须为正整数"},
        {"510050", "2.5", "0", "成交数量必须为正整数"},
        {"510050", "2.5", "-100", "成交数量必须为正整数"},
        {"510050", "2.5", "abc", "成交数量必须为正整数"},
        {"510050", "", "100", "成交价格必须大于0"},
        {"510050", "0", "100", "成交价格必须大于0"},
        {"510050", "-1", "100", "成交价格必须大于0"},
        {"999999", "2.5", "100", "错误的证券代码：999999"},
    };
    for (const auto& c : cases) {
        // Nine cases with two buttons make 18 runs, each on its own desk, so a deal stored by one
        // run cannot show up in another.
        for (bool clearing : {false, true}) {
            Desk desk;
            desk.UseRealDispatch();
            PanelDeal_Manual dialog;
            dialog.CodeEdit()->setText(c.code);
            dialog.PriceEdit()->setText(c.price);
            dialog.QuantityEdit()->setText(c.quantity);
            ScriptedDialogs dialogs;
            dialogs.Button(QMessageBox::Ok);
            if (clearing)
                dialog.on_pushButton_save_db_clicked();
            else
                dialog.on_pushButton_save_clicked();
            const std::string label = std::string(c.code) + " price '" + c.price + "' quantity '" + c.quantity + "'";
            // Exactly one message: a refusal must not be followed by a second complaint or by the
            // success text.
            ASSERT_EQ(dialogs.Seen().size(), 1u) << label;
            EXPECT_EQ(dialogs.Seen().at(0).title, "错误:") << label;
            EXPECT_EQ(dialogs.Seen().at(0).text, QString::fromUtf8(c.refusal)) << label;
            std::vector<const Trade*> trades;
            OrderStore::Instance()->GetTrades(trades);
            EXPECT_TRUE(trades.empty()) << label;
            TradeAccount* account = desk.accounts.LocalAccounts().Find(kAccount);
            // Either there is no account at all or it has no such position; both mean that nothing
            // was held.
            EXPECT_TRUE(!account || !account->FindPosition(kEtf, PS_Stock)) << label;
        }
    }
}

TEST(ManualDeal, FuturesNeedAnOffset)
{
    Desk desk;
    PanelDeal_Manual dialog;
    dialog.CodeEdit()->setText("IF2106");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // The number field goes from 1 to 2 although the deal is refused, so refused attempts leave
    // gaps in the numbering.
    dialog.on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().at(0).text, "未选择'开平'或'投套'属性");
    EXPECT_EQ(dialog.DealNumberEdit()->text(), "2") << "a refused deal also advances the number";
}

// ---- tick replay ---------------------------------------------------------------

class TickReplayPanel : public ::testing::Test
{
protected:
    // Exports are written below the root directory, so it is pointed at a temporary one. The old
    // root is kept to be put back, because the setting outlives the test.
    void SetUp() override
    {
        previousRoot = GetRootDir();
        SetRootDir(root.path());
        desk.UseTickStore();
    }
    // Runs while root still exists, so the setting never names a directory that has already been
    // deleted.
    void TearDown() override { SetRootDir(previousRoot); }

    // Declared first and therefore destroyed last, after the desk.
    QTemporaryDir root;
    QString previousRoot;
    Desk desk;
};

TEST_F(TickReplayPanel, AddSendExportImport)
{
    PanelPlayTick panel;
    EXPECT_EQ(panel.Table()->rowCount(), 0);
    {
        ScriptedDialogs dialogs;
        // Codes are separated by semicolons. The unknown one is dropped without a message as long
        // as another is valid, which leaves one row.
        dialogs.Text("600000;NOPE");
        panel.on_pushButton_add_tick_clicked();
    }
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    EXPECT_EQ(Cell(panel.Table(), 0, 1), "600000.SH");
    EXPECT_EQ(Cell(panel.Table(), 0, 9), "1.00");
    // One step adds 1 to column 9: 1.00 becomes 2, now written without decimals.
    panel.on_pushButton_tick_add_clicked();
    EXPECT_EQ(Cell(panel.Table(), 0, 9), "2");
    {
        ScriptedDialogs dialogs;
        // Two dialogs open in turn, the code prompt and then the message, so the message is at
        // index 1.
        dialogs.Text("NOPE").Button(QMessageBox::Ok);
        panel.on_pushButton_add_tick_clicked();
        EXPECT_EQ(dialogs.Seen().at(1).text, "无有效证券代码!");
    }

    // Sending puts the row into the desk's tick store. Last is the 2 from column 9, and the source
    // marks the tick as entered by hand.
    panel.on_pushButton_send_clicked();
    Tick sent;
    ASSERT_TRUE(desk.ticks->Get(kStock, sent));
    EXPECT_DOUBLE_EQ(sent.Last, 2.0);
    EXPECT_EQ(sent.Source, DS_Manual);
    EXPECT_EQ(sent.Volume, 100);

    QString exported;
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        panel.on_pushButton_export_tick_clicked();
        // The message names the file after its first line break, so everything past that break is
        // the path.
        exported = dialogs.Seen().at(0).text.section('\n', 1);
    }
    ASSERT_TRUE(QFile::exists(exported)) << exported.toStdString();
    {
        ScriptedDialogs dialogs;
        dialogs.Files({exported});
        panel.on_pushButton_import_tick_clicked();
    }
    // Importing appends to the rows already there, so the exported tick comes back as row 1 beside
    // the original.
    ASSERT_EQ(panel.Table()->rowCount(), 2);
    EXPECT_EQ(Cell(panel.Table(), 1, 1), "600000.SH");
    for (int column : {8, 9, 10, 11})
        EXPECT_EQ(Cell(panel.Table(), 1, column), "2") << column;
    EXPECT_EQ(Cell(panel.Table(), 1, 17), Cell(panel.Table(), 1, 13));

    // Removal takes the checked rows. Unchecking row 0 protects it, and the imported row, which
    // arrives checked, is the one that goes.
    panel.Table()->item(0, 0)->setCheckState(Qt::Unchecked);
    panel.on_pushButton_remove_tick_clicked();
    EXPECT_EQ(panel.Table()->rowCount(), 1);
}

TEST_F(TickReplayPanel, UnknownCodesAreNotSent)
{
    PanelPlayTick panel;
    QStringList cells;
    // The row is built by hand with 25 cells and the code in column 1. AppendRow bypasses the add
    // dialog, which would have dropped the unknown code.
    for (int i = 0; i < 25; ++i)
        cells << "-";
    cells[1] = "NOPE";
    panel.AppendRow(cells);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel.on_pushButton_send_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.Seen()[0].text.endsWith("NOPE"));
    // The message alone is not enough: the tick store must also have stayed empty.
    EXPECT_EQ(desk.ticks->Size(), 0u);
}

TEST_F(TickReplayPanel, FailedExportIsReported)
{
    // A directory where the export file should be.
    QDir(root.path()).mkpath("download/QuoteTick/" + QString::number(GetToday()) + ".csv");
    PanelPlayTick panel;
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel.on_pushButton_export_tick_clicked();
    // The directory keeps the file from being opened for writing, so the single message must be
    // the error and not the one that names the exported file.
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "错误:");
}

} // namespace

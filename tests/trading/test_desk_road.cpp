#include "ClientTestSupport.h"
#include "FreshStart.h"
#include "TradingTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "stores/AccountManager.h"
#include "stores/OrderStore.h"
#include "stores/TickStore.h"
#include "stores/TradeNames.h"
#include "support/ScriptedDialogs.h"
#include "trading/AccountViews.h"
#include "trading/MainWindow_trade.h"
#include "trading/PanelDeal.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelPlayTick.h"
#include "trading/PanelTick.h"
#include "trading/PanelTrust.h"
#include "trading/TradingCombos.h"
#include "trading/TradingPanels.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/shell/AccountPanels.h"
#include "ui/shell/DialogAccountPosition.h"
#include "ui/widgets/TableWidgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace ClientTest;
using namespace TradingTest;

namespace {

constexpr int32_t kAccount = 10001;

// One process with the real application object, the real links to a desk
// server on 127.0.0.1 and the real trade window.
class DeskRoad : public DeskClientTest
{
protected:
    void SetUp() override
    {
        DeskClientTest::SetUp();
        if (HasFatalFailure())
            return;
        securities = std::make_unique<Securities>();
        TickStore::SetInstance(&ticks);
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Stock;
        fund.Balance = fund.Available = fund.InitialEquity = 100000.0;
        AccountManager::Instance()->LocalAccounts().SetFund(fund);
        ConnectVerification();
        RegisterTradingPanels();
        ShowTradeWindow();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<MainWindow_trade*>(widget))
                window = found;
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        SetAccountPanelMakers({});
        TickStore::SetInstance(nullptr);
        securities.reset();
    }
    static QString Cell(QTableWidget* table, int row, int column)
    {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    }

    FreshStart start;
    std::unique_ptr<Securities> securities;
    TickStore ticks;
    MainWindow_trade* window = nullptr;
};

TEST_F(DeskRoad, TicketOrderFilledLocallyReachesEveryView)
{
    PanelTrust* ticket = window->Ticket();
    ticket->PriceEdit()->setText("10");
    ticket->QuantityEdit()->setText("100");
    ticket->OrderButton()->click();

    QTableWidget* orders = window->Orders()->Table();
    ASSERT_TRUE(PumpUntil([&] { return orders->rowCount() == 1; }));
    EXPECT_EQ(Cell(orders, 0, 7), "已报");
    orders->item(0, 0)->setCheckState(Qt::Checked);
    window->Orders()->findChild<QPushButton*>("button_simu_trade")->click();

    QTableWidget* deals = window->Deals()->Table();
    ASSERT_TRUE(PumpUntil([&] { return deals->rowCount() == 1; }));
    EXPECT_EQ(Cell(deals, 0, 10), "100");
    EXPECT_EQ(Cell(deals, 0, 11), "10.00");
    EXPECT_TRUE(orders->rowCount() == 0) << "the filled order leaves the 活动+错单 list";

    QTableWidget* positions = window->Positions()->Table();
    ASSERT_TRUE(PumpUntil([&] { return positions->rowCount() == 1; }));
    EXPECT_EQ(Cell(positions, 0, 4), "100");
    QTableWidget* funds = window->Funds()->Table();
    ASSERT_GE(funds->rowCount(), 1);
    EXPECT_EQ(Cell(funds, 0, 3), "99,000.00");

    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec("select Position from position_stock where TradeDate='0' and Account='10001' and "
                           "SecuCode='600000.SH'"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 100);
    ASSERT_TRUE(query.exec("select FundAvail from fund_account_stock where TradeDate='0' and Account=10001"));
    ASSERT_TRUE(query.next());
    EXPECT_DOUBLE_EQ(query.value(0).toDouble(), 99000.0);
}

// The row of 600000 in a position table (证券代码 in column 1); -1 when none.
int StockRow(QTableWidget* table)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 1) && table->item(row, 1)->text() == "600000")
            return row;
    return -1;
}

// Account 10001 holds 1,000 600000.SH, all sellable, when the desk buys 100
// more at 10.00 and fills it in 本地模拟交易所. The account then holds 1,100
// and can still sell only 1,000 (shares bought today sell tomorrow): the
// trade window, a second login's reload and 持仓与资金 all show 1,000, and
// the exchange refuses a sale of 1,100 as a counter would. The local book
// fills whole orders: an order is working, then filled.
TEST_F(DeskRoad, OneAvailableQuantityInEveryWindowAndSellsHeldToIt)
{
    AccountManager* accounts = AccountManager::Instance();
    Position1 held;
    held.Account = kAccount;
    held.Instrument = kStock;
    held.Slot = PS_Stock;
    held.Total = held.Available = 1000;
    accounts->LocalAccounts().SetPosition(held);

    PanelTrust* ticket = window->Ticket();
    ticket->PriceEdit()->setText("10");
    ticket->QuantityEdit()->setText("100");
    ticket->OrderButton()->click();
    QTableWidget* orders = window->Orders()->Table();
    ASSERT_TRUE(PumpUntil([&] { return orders->rowCount() == 1; }));
    EXPECT_EQ(Cell(orders, 0, 7), "已报");

    // 本地模拟交易所 opens on the working order, without a 筛选.
    OpenPanel(109);
    auto* exchange = qobject_cast<PanelSimuExchange*>(GetPanel(109));
    ASSERT_NE(exchange, nullptr);
    auto* book = exchange->findChild<PanelDetailOrder*>();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->Table()->rowCount(), 1);
    EXPECT_EQ(Cell(book->Table(), 0, 7), "已报");
    book->Table()->item(0, 0)->setCheckState(Qt::Checked);
    book->findChild<QPushButton*>("button_simu_trade")->click();
    EXPECT_EQ(book->Table()->rowCount(), 0) << "the filled order leaves the list";

    // The fill has a number of its own, in both number columns.
    QTableWidget* deals = window->Deals()->Table();
    ASSERT_TRUE(PumpUntil([&] { return deals->rowCount() == 1; }));
    EXPECT_EQ(Cell(deals, 0, 3), "900000001");
    EXPECT_EQ(Cell(deals, 0, 13), "900000001");

    QTableWidget* positions = window->Positions()->Table();
    ASSERT_TRUE(PumpUntil([&] { return StockRow(positions) >= 0 && Cell(positions, StockRow(positions), 4) == "1,100"; }));
    EXPECT_EQ(Cell(positions, StockRow(positions), 5), "1,000");

    // A second login reloads the lines from the day tables, which count all
    // 1,100 as available; the session still knows that 100 are today's.
    accounts->SetUserName("road");
    QSqlQuery insert(GetDatabase()->Connection());
    ASSERT_TRUE(insert.exec("insert into account_user (User, ClientAccount, BindDate) values ('road', 10001, 0)"));
    accounts->LoadUserAccountIds();
    // Meanwhile the day tables gained a line (the desk's server wrote it).
    ASSERT_TRUE(insert.exec("insert into position_stock (TradeDate, Account, SecuCode, SecuName, Position, "
                            "Available) values ('0', '10001', '000001.SZ', 'PAYH', 300, 300)"));
    App().ReloadAccountLines();
    // The open trade window shows the reloaded lines.
    ASSERT_TRUE(PumpUntil([&] {
        for (int row = 0; row < positions->rowCount(); ++row)
            if (Cell(positions, row, 1) == "000001" && Cell(positions, row, 4) == "300")
                return true;
        return false;
    }));
    TradeAccount* reloaded = accounts->LocalAccounts().Find(kAccount);
    ASSERT_NE(reloaded, nullptr);
    const Position1 line = accounts->LocalAccounts().Read(*reloaded->FindPosition(kStock, PS_Stock));
    EXPECT_EQ(line.Total, 1100);
    EXPECT_EQ(line.Available, 1000);

    // 交易所交易 › 持仓与资金 and the trade window: one 可用.
    {
        DialogAccountPosition dialog(1, nullptr);
        auto* panel = dialog.findChild<PanelPosition*>();
        ASSERT_NE(panel, nullptr);
        const int row = StockRow(panel->Table());
        ASSERT_GE(row, 0);
        EXPECT_EQ(Cell(panel->Table(), row, 4), "1,100");
        EXPECT_EQ(Cell(panel->Table(), row, 5), "1,000");
    }
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Cell(positions, StockRow(positions), 4), "1,100");
    EXPECT_EQ(Cell(positions, StockRow(positions), 5), "1,000");

    // Selling all 1,100 is refused, with the reason in 状态信息.
    ticket->ActionBox()->setCurrentIndex(Side_Sell);
    ticket->PriceEdit()->setText("10.5");
    ticket->QuantityEdit()->setText("1100");
    ticket->OrderButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return orders->rowCount() == 1 && Cell(orders, 0, 15) != "-"; }));
    EXPECT_EQ(Cell(orders, 0, 7), "废单");
    EXPECT_EQ(Cell(orders, 0, 15), "可用数量不足：委托卖出1100，可用1000");
    // Selling the 1,000 works; 1,000 frozen, nothing left to sell.
    ticket->QuantityEdit()->setText("1000");
    ticket->OrderButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return orders->rowCount() == 2; }));
    EXPECT_EQ(Cell(orders, 1, 7), "已报");
    ASSERT_TRUE(PumpUntil([&] { return Cell(positions, StockRow(positions), 6) == "1,000"; }));
    EXPECT_EQ(Cell(positions, StockRow(positions), 5), "0");
}

TEST_F(DeskRoad, ServerTickAndReplayedTickReachTheBoard)
{
    PanelTick* board = window->Board();
    board->CodeEdit()->setText("600000");
    board->on_pushButton_register_clicked();
    DeskReceived subscription;
    ASSERT_TRUE(desk.Server().WaitForReceived(4, 1, NetTest::kWaitMs, &subscription));
    int64_t subscribed = 0;
    std::memcpy(&subscribed, subscription.payload.constData(), sizeof subscribed);
    EXPECT_EQ(subscribed, kStock);
    ASSERT_TRUE(PumpUntil([&] { return board->RowOf(kStock) == 0; })) << "the server's demo tick arrives";
    // No session has begun on the server (no feed runs): its tick stands at the
    // latest close it stored.
    EXPECT_EQ(Cell(board->Table(), 0, 6), "6.63");

    auto* exchange = qobject_cast<PanelSimuExchange*>(GetPanel(109));
    ASSERT_NE(exchange, nullptr);
    PanelPlayTick* replay = exchange->findChild<PanelPlayTick*>();
    QStringList cells;
    for (int i = 0; i < 25; ++i)
        cells << "-";
    cells[1] = "600000";
    cells[2] = "20260105";
    cells[5] = "10:00:00";
    cells[9] = "7.01";
    replay->AppendRow(cells);
    replay->on_pushButton_send_clicked();
    ASSERT_TRUE(PumpUntil([&] { return Cell(board->Table(), 0, 6) == "7.01"; }));
    EXPECT_EQ(board->Table()->item(0, 2)->background().color(), QColor(Qt::white));
    EXPECT_EQ(Cell(board->Table(), 0, 19), "MAN");
}

// The server may answer a subscription on the link's thread before the call
// that sent it returns (a busy interface thread): after the close that answer
// is the only tick there is, so it must find the board listening. Here the
// subscription returns only once its answer has passed the link's handler.
TEST_F(DeskRoad, ASubscriptionAnsweredAtOnceReachesTheBoard)
{
    struct RealSubscriberBack
    {
        ~RealSubscriberBack()
        {
            InstallTickSubscriber([](int64_t instrument) {
                ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
                return app ? app->Subscribe(instrument) : 0;
            });
        }
    } back;
    InstallTickSubscriber([this](int64_t instrument) {
        ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
        const int sent = app ? app->Subscribe(instrument) : 0;
        Tick tick;
        NetTest::WaitUntil([&] { return ticks.Get(instrument, tick); });
        // The price updator is called right after the tick store, on that thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return sent;
    });
    Tick before;
    ASSERT_FALSE(ticks.Get(kStock, before)) << "the answer is the first tick of 600000";
    PanelTick* board = window->Board();
    board->CodeEdit()->setText("600000");
    board->on_pushButton_register_clicked();
    ASSERT_TRUE(PumpUntil([&] { return board->RowOf(kStock) == 0; })) << "the answer reaches the board";
    EXPECT_EQ(Cell(board->Table(), 0, 6), "6.63");
}

// Account 10001 holds 2 long IF2106 at a cost of 3,500.0 (multiplier 300,
// margin 252,000, balance 1,000,000), and the trade window quotes it.
class DeskRoadMarks : public DeskRoad
{
protected:
    void SetUp() override
    {
        DeskRoad::SetUp();
        if (HasFatalFailure())
            return;
        AccountManager* accounts = AccountManager::Instance();
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Futures;
        fund.Balance = fund.Available = fund.InitialEquity = fund.DynamicEquity = 1000000.0;
        accounts->LocalAccounts().SetFund(fund);
        LineCostDelta held;
        held.account = kAccount;
        held.instrument = kFutures;
        held.slot = PS_LongSpeculation;
        held.fundKind = AT_Futures;
        held.marked = true;
        held.multiplier = 300.0;
        held.quantity = 2;
        held.cost = 2 * 3500.0 * 300.0;
        held.margin = 252000.0;
        held.price = 3500.0;
        accounts->RestoreLineCosts(kAccount, {held}, 1000000.0);
        PanelFund::LoadAllFunds(window->Funds());
        window->Board()->Subscribe(kFutures);
        ASSERT_TRUE(PumpUntil([&] { return FuturesRow(window->Funds()) >= 0; }));
    }
    static int FuturesRow(PanelFund* panel)
    {
        QTableWidget* funds = panel->Table();
        for (int row = 0; row < funds->rowCount(); ++row)
            if (Cell(funds, row, 0) == "10001" && Cell(funds, row, 1) == Gbk(AccountTypeName(AT_Futures)))
                return row;
        return -1;
    }
    // The desk server sends the price; true once the quote row reads it.
    bool Quote(double last)
    {
        Tick tick;
        tick.Instrument = kFutures;
        tick.Status = MS_Normal;
        tick.Last = tick.Close = last;
        tick.PreClose = tick.PreSettle = 3500.0;
        if (desk.Server().PushTick(tick) != 1)
            return false;
        PanelTick* board = window->Board();
        const QString quoted = QString::number(last, 'f', 1);
        return PumpUntil([&] {
            const int row = board->RowOf(kFutures);
            return row >= 0 && Cell(board->Table(), row, 6).remove(',') == quoted;
        });
    }
    // 动态权益, 可用资金 and 持仓盈亏 of the futures row.
    static std::string Marked(PanelFund* panel)
    {
        const int row = FuturesRow(panel);
        if (row < 0)
            return "no futures row";
        QTableWidget* funds = panel->Table();
        return QStringList{Cell(funds, row, 6), Cell(funds, row, 3), Cell(funds, row, 9)}.join(" / ").toStdString();
    }
};

// The desk server sends 3,511.0, then 3,509.6. Whenever the quote row reads
// a price, the 资金 row is marked at it: at 3,509.6 the line floats
// (3,509.6 - 3,500) x 2 x 300 = 5,760.00, so 动态权益 1,005,760.00 and 可用
// 1,005,760 - 252,000 = 753,760.00.
TEST_F(DeskRoadMarks, TheFundRowIsMarkedAtThePriceTheQuoteRowShows)
{
    const struct
    {
        double last;
        const char* marked;
    } ticks[] = {
        {3511.0, "1,006,600.00 / 754,600.00 / 6,600.00"},  // (3,511.0 - 3,500) x 600
        {3509.6, "1,005,760.00 / 753,760.00 / 5,760.00"},  // (3,509.6 - 3,500) x 600
    };
    for (const auto& t : ticks) {
        ASSERT_TRUE(Quote(t.last)) << t.last;
        EXPECT_EQ(Marked(window->Funds()), t.marked) << "beside the quote " << t.last;
        // The row stands at this price before the next tick comes.
        ASSERT_TRUE(PumpUntil([&] { return Marked(window->Funds()) == t.marked; })) << t.last;
    }
}

// 账户持仓与资金 opened over the trade window follows the marks as the trade
// window's 资金 does, and closing it leaves the trade window's following.
TEST_F(DeskRoadMarks, TheAccountDialogFollowsTheMarksBesideTheTradeWindow)
{
    {
        DialogAccountPosition dialog(1, nullptr);
        auto* shown = dialog.findChild<PanelFund*>();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return FuturesRow(shown) >= 0; }));
        EXPECT_EQ(Marked(shown), "1,000,000.00 / 748,000.00 / 0.00");
        ASSERT_TRUE(Quote(3509.6));
        EXPECT_EQ(Marked(shown), "1,005,760.00 / 753,760.00 / 5,760.00") << "(3,509.6 - 3,500) x 600";
        EXPECT_EQ(Marked(window->Funds()), "1,005,760.00 / 753,760.00 / 5,760.00");
    }
    ASSERT_TRUE(Quote(3511.0));
    EXPECT_EQ(Marked(window->Funds()), "1,006,600.00 / 754,600.00 / 6,600.00") << "(3,511.0 - 3,500) x 600";
}

TEST_F(DeskRoad, CancelAndSupplyFramesCarryTheTarget)
{
    Order order;
    order.Account = kAccount;
    order.Instrument = kStock;
    order.Offset = OF_None;
    order.Price = 10.0;
    order.Quantity = 100;
    SubmitOrder(order);
    desk.Server().ClearReceived();

    CancelOrder(order.OrderId);
    DeskReceived cancel;
    ASSERT_TRUE(desk.Server().WaitForReceived(6, 0, NetTest::kWaitMs, &cancel));
    Order expected;
    expected.SourceOrderId = order.OrderId;
    expected.CancelFlag = '1';
    expected.SkipHedgeFlag = '0';
    expected.SpareFlag = '0';
    EXPECT_EQ(cancel.payload, Bytes(expected));

    SupplyOrder(order.OrderId);
    DeskReceived supply;
    ASSERT_TRUE(desk.Server().WaitForReceived(6, 1, NetTest::kWaitMs, &supply));
    expected.CancelFlag = '0';
    EXPECT_EQ(supply.payload, Bytes(expected));

    Order stored;
    ASSERT_TRUE(OrderStore::Instance()->CopyOrder(order.OrderId, stored));
    EXPECT_EQ(stored.Status, OS_Cancelled) << "the local book took the cancel too";
}

} // namespace

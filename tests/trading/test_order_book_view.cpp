#include "DeskFixture.h"

#include "foundation/PackedDateTime.h"
#include "net/ClientFacade.h"
#include "net/OTCClient.h"
#include "stores/FillHours.h"
#include "stores/SimulatedExchange.h"
#include "support/SetClock.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelPlayTick.h"
#include "trading/PanelTrust.h"
#include "trading/TradingCombos.h"
#include "ui/widgets/ButtonStartStop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace DeskTest;
using namespace TradingTest;

namespace {

class OrderBookView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desk.UseRealDispatch();
        PanelDetailOrder::SetInstance(&view);
    }

    Order Submit(INSTRUMENT instrument, double price, int32_t quantity, int32_t account = kAccount,
                 uint8_t offset = OF_None)
    {
        Order order = MakeOrder(instrument, Side_Buy, offset, price, quantity);
        order.Account = account;
        SubmitOrder(order);
        return order;
    }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = view.Table()->item(row, column);
        return item ? item->text() : QString();
    }
    std::vector<ORDER_ID> Ids() const
    {
        std::vector<ORDER_ID> ids;
        for (int row = 0; row < view.Table()->rowCount(); ++row)
            ids.push_back(Cell(row, PanelDetailOrder::kIdColumn).toLongLong());
        return ids;
    }
    void Tick(int row) { view.Table()->item(row, 0)->setCheckState(Qt::Checked); }
    // Selects the row listing order `id`, which must be listed.
    void SelectOrder(ORDER_ID id)
    {
        int row = -1;
        for (int r = 0; r < view.Table()->rowCount(); ++r)
            if (Cell(r, PanelDetailOrder::kIdColumn).toLongLong() == id)
                row = r;
        ASSERT_GE(row, 0);
        Select({row});
    }
    // The counter fills `filled` of `order` at its price, as trade `tradeNo`.
    void CounterFills(const Order& order, int32_t filled, int32_t tradeNo)
    {
        Order part = order;
        part.Status = OS_PartFilled;
        part.Unfilled = order.Quantity - filled;
        OTCClient::HandleOrder(part);
        Trade fill;
        order.ToTrade(fill);
        fill.TradeNo = tradeNo;
        fill.Source = FS_Counter;
        fill.MatchedQuantity = filled;
        fill.MatchedPrice = order.Price;
        ASSERT_TRUE(OTCClient::HandleTrade(fill));
    }
    // 改价补单, else 平变开, on the selected order.
    void Replace(bool modifyPrice)
    {
        if (modifyPrice)
            view.on_action_modify_price_clicked();
        else
            view.on_action_close2open_clicked();
    }
    void Select(std::initializer_list<int> rowsToSelect)
    {
        view.Table()->clearSelection();
        for (int row : rowsToSelect)
            view.Table()->selectionModel()->select(view.Table()->model()->index(row, 1),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    template <class T>
    T* Child(const char* name)
    {
        return view.findChild<T*>(QLatin1String(name));
    }
    size_t CountSubmitted(OrderStatus status) const
    {
        size_t n = 0;
        for (const Order& o : desk.submitted)
            n += o.Status == status ? 1 : 0;
        return n;
    }

    Desk desk;
    PanelDetailOrder view{true};
};

QStringList Headers(const QTableWidget* table)
{
    QStringList titles;
    for (int column = 0; column < table->columnCount(); ++column)
        titles << table->horizontalHeaderItem(column)->text();
    return titles;
}

TEST_F(OrderBookView, HeadersInColumnOrder)
{
    EXPECT_EQ(Headers(view.Table()),
              QStringList({" ", "账号", "策略", "组合", "订单编号", "证券代码", "证券简称", "状态", "买卖", "开平", "投套",
                           "委托数量", "委托价格", "未成交", "委托时间", "状态信息", "柜台编号", "源"}));
    EXPECT_EQ(view.Table()->columnWidth(15), 210);
}

TEST_F(OrderBookView, ColumnsFitTheirTexts)
{
    // The order time with its milliseconds ran past the 80 pixels its column
    // starts with.
    EXPECT_EQ(ColumnsCutShort(view.Table()), QStringList());
    Order order = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    order.OrderTime = PackedDateTime::Now();
    order.OrderTime.SetMillisecond(888);
    SubmitOrder(order);
    ASSERT_EQ(view.Table()->rowCount(), 1);
    EXPECT_EQ(ColumnsCutShort(view.Table()), QStringList());
}

TEST_F(OrderBookView, LiveRowsFollowTheStatusBound)
{
    const Order first = Submit(kStock, 10.0, 100);
    const Order second = Submit(kStock, 10.0, 200);
    ASSERT_EQ(Ids(), std::vector<ORDER_ID>({first.OrderId, second.OrderId}));
    EXPECT_EQ(Cell(0, 7), "已报");
    EXPECT_EQ(Cell(0, 13), "100") << "the local book leaves the whole quantity unfilled";
    EXPECT_EQ(view.Table()->item(0, 13)->background().color(), QColor(Qt::yellow));

    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        view.StatusBox()->setCurrentIndex(1);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "不显示错单是很危险的,应仅用于对比订单信息!");
    }
    EXPECT_EQ(view.Filter().MaxStatus, 10);
    Order filled = desk.StoredOrder(first.OrderId);
    MockOrderSuccess(filled);
    EXPECT_EQ(Ids(), std::vector<ORDER_ID>({second.OrderId})) << "the filled order leaves, the rest moves up";

    view.StatusBox()->setCurrentIndex(0);
    EXPECT_EQ(Ids(), std::vector<ORDER_ID>({first.OrderId, second.OrderId}));
    EXPECT_EQ(Cell(0, 7), "已成");
    EXPECT_EQ(Cell(0, 13), "0");
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        view.StatusBox()->setCurrentIndex(1);
        EXPECT_EQ(dialogs.Seen().size(), 1u) << "the warning comes every time";
    }
}

TEST_F(OrderBookView, AccountZeroOnlyLive)
{
    const Order zero = Submit(kStock, 10.0, 100, 0);
    EXPECT_EQ(Ids(), std::vector<ORDER_ID>({zero.OrderId}));
    Child<QPushButton>("button_refresh")->click();
    EXPECT_TRUE(Ids().empty());
}

TEST_F(OrderBookView, AccountFilterIgnoresOtherAccountsLive)
{
    const Order mine = Submit(kStock, 10.0, 100);
    QCheckBox* check = nullptr;
    for (QCheckBox* box : view.findChildren<QCheckBox*>())
        if (box->text() == "账号:")
            check = box;
    ASSERT_NE(check, nullptr);
    ComboBox_Account* accounts = view.findChild<ComboBox_Account*>();
    accounts->setEditText("10001");
    check->click();
    Submit(kStock, 10.0, 100, 10002);
    EXPECT_EQ(Ids(), std::vector<ORDER_ID>({mine.OrderId}));
}

TEST_F(OrderBookView, ResetKeepsTheBoundTheBoxShows)
{
    const Order a = Submit(kStock, 10.0, 100);
    Order stored = desk.StoredOrder(a.OrderId);
    MockOrderSuccess(stored);  // 14: above the bound of 活动+错单
    view.StatusBox()->setCurrentIndex(0);
    Child<QPushButton>("button_reset")->click();
    EXPECT_EQ(view.StatusBox()->currentIndex(), 2);
    EXPECT_EQ(view.Filter().MaxStatus, 13);
    Child<QPushButton>("button_refresh")->click();
    EXPECT_TRUE(Ids().empty());
}

TEST_F(OrderBookView, StoppedUpdatesStillShowRejections)
{
    const Order a = Submit(kStock, 10.0, 100);
    view.AutoUpdateButton()->click();
    EXPECT_FALSE(view.IsUpdating());
    Submit(kStock, 10.0, 300);
    EXPECT_EQ(Ids(), std::vector<ORDER_ID>({a.OrderId}));
    TradeError error;
    error.OrderId = a.OrderId;
    std::strcpy(error.ErrorText, "REJECTED");
    OTCClient::HandleOrderError(error);
    EXPECT_EQ(Cell(0, 15), "REJECTED");
    EXPECT_EQ(view.Table()->item(0, 15)->background().color(), QColor(Qt::red));
}

TEST_F(OrderBookView, FillAllTickedWorkingOrders)
{
    const Order a = Submit(kStock, 10.0, 100);
    const Order b = Submit(kStock, 10.0, 200);
    const Order c = Submit(kStock, 10.0, 300);
    CancelOrder(c.OrderId);  // 16: left alone, no box
    view.StatusBox()->setCurrentIndex(0);
    ASSERT_EQ(Ids().size(), 3u);
    // A row whose order the store does not know.
    view.Table()->item(0, PanelDetailOrder::kIdColumn)->setText("999");
    Tick(0);
    Tick(1);
    Tick(2);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Child<QPushButton>("button_simu_trade")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "无法模拟撮合");
    EXPECT_EQ(dialogs.Seen()[0].text, "未找到订单999的信息.");
    EXPECT_EQ(desk.StoredOrder(a.OrderId).Status, OS_Reported);
    EXPECT_EQ(desk.StoredOrder(b.OrderId).Status, OS_Filled);
    EXPECT_EQ(desk.StoredOrder(c.OrderId).Status, OS_Cancelled);
    EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Total, 200);
}

// On a closed day the local exchange fills nothing: the ticked order (taken
// after Thursday's close, the book taking no new order on the closed date)
// stays working and one box says why, order by order.
TEST_F(OrderBookView, FillOnAClosedDaySaysWhyAndLeavesTheOrderWorking)
{
    SetFillHoursForTests(nullptr);  // the market's own hours
    SetClock saturday(20270102, 10 * 3600 * 1000);
    const auto takenOnThursday = [this] {
        SetToday(20261231);
        MoveClockTo(20261231, 16 * 3600 * 1000);
        const Order order = Submit(kStock, 10.0, 100);
        SetToday(20270102);
        MoveClockTo(20270102, 10 * 3600 * 1000);
        return order;
    };
    const Order a = takenOnThursday();
    view.StatusBox()->setCurrentIndex(0);
    ASSERT_EQ(Ids().size(), 1u);
    Tick(0);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Child<QPushButton>("button_simu_trade")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "未撮合");
    EXPECT_EQ(dialogs.Seen()[0].text,
              QStringLiteral("订单%1：600000.SH：2027-01-02休市（非交易日），不能撮合").arg(a.OrderId));
    EXPECT_EQ(desk.StoredOrder(a.OrderId).Status, OS_Reported);
    EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Total, 0);

    // Twelve at once: the first ten reasons, then how many more.
    for (int i = 0; i < 11; ++i)
        takenOnThursday();
    view.StatusBox()->setCurrentIndex(0);
    ASSERT_EQ(Ids().size(), 12u);
    for (int row = 0; row < 12; ++row)
        Tick(row);
    dialogs.Button(QMessageBox::Ok);
    Child<QPushButton>("button_simu_trade")->click();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    const QStringList lines = dialogs.Seen()[1].text.split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.last(), QStringLiteral("……另有2笔订单未撮合"));
    EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Total, 0);
}

// With nothing ticked the fill says what it needs and fills nothing.
TEST_F(OrderBookView, FillWithNothingTickedSaysSo)
{
    const Order a = Submit(kStock, 10.0, 100);
    view.StatusBox()->setCurrentIndex(0);
    ASSERT_EQ(Ids().size(), 1u);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Child<QPushButton>("button_simu_trade")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "提示：");
    EXPECT_EQ(dialogs.Seen()[0].text, "请先勾选要撮合的订单。");
    EXPECT_EQ(desk.StoredOrder(a.OrderId).Status, OS_Reported);
}

// "撤单" cancels the ticked rows only: a highlighted row that is not ticked is
// left working, and the click says what to tick (and where a highlighted row
// is cancelled) rather than doing nothing without a word.
TEST_F(OrderBookView, CancelWithNothingTickedSaysWhatToTick)
{
    struct Case
    {
        const char* name;
        bool tickFirst;
        bool highlightSecond;
        const char* said;  // nullptr: no box
    };
    const Case cases[] = {
        {"highlighted_not_ticked", false, true,
         "请先勾选要撤单的订单（第一列），或在选中行上用右键菜单“撤单”。"},
        {"nothing_at_all", false, false, "请先勾选要撤单的订单。"},
        {"ticked_beside_a_highlighted_one", true, true, nullptr},
    };
    view.StatusBox()->setCurrentIndex(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Order first = Submit(kStock, 10.0, 100);
        const Order second = Submit(kStock, 10.0, 100);
        view.Table()->clearSelection();
        const std::vector<ORDER_ID> ids = Ids();
        const auto rowOf = [&ids](ORDER_ID id) {
            return static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        };
        if (c.tickFirst)
            Tick(rowOf(first.OrderId));
        if (c.highlightSecond)
            Select({rowOf(second.OrderId)});
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        Child<QPushButton>("button_cancel")->click();
        EXPECT_EQ(desk.StoredOrder(first.OrderId).Status, c.tickFirst ? OS_Cancelled : OS_Reported);
        EXPECT_EQ(desk.StoredOrder(second.OrderId).Status, OS_Reported) << "a highlighted row is not ticked";
        if (!c.said) {
            EXPECT_TRUE(dialogs.Seen().empty());
        } else {
            ASSERT_EQ(dialogs.Seen().size(), 1u);
            EXPECT_EQ(dialogs.Seen()[0].title, "提示：");
            EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8(c.said));
        }
        CancelOrder(first.OrderId);
        CancelOrder(second.OrderId);
    }
}

TEST_F(OrderBookView, LocalCancelReleasesWhatTheOrderFroze)
{
    const double available = desk.FundOf(AT_Stock).Available;
    const Order a = Submit(kStock, 10.0, 100);
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Available, available - 1000.0);
    Tick(0);
    Child<QPushButton>("button_cancel")->click();
    EXPECT_EQ(desk.StoredOrder(a.OrderId).Status, OS_Cancelled);
    EXPECT_EQ(desk.StoredOrder(a.OrderId).Unfilled, 0);
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Available, available);
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Frozen, 0.0);
    EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Unfilled, 0);
    // A second cancel changes nothing.
    CancelOrder(a.OrderId);
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Available, available);
}

TEST_F(OrderBookView, QuickSupplyNeedsACounterPrice)
{
    desk.UseTickStore();
    const Order a = Submit(kStock, 10.0, 1000);
    Select({0});
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        view.on_action_quick_supply_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "无有效对手价，未补单！");
    }
    EXPECT_EQ(desk.StoredOrder(a.OrderId).Status, OS_Reported) << "no cancel without a replacement";

    ::Tick tick;
    tick.Instrument = kStock;
    tick.AskPrice[0] = 10.2;
    tick.BidPrice[0] = 10.1;
    desk.ticks->Update(tick);
    view.on_action_quick_supply_clicked();
    EXPECT_EQ(desk.StoredOrder(a.OrderId).Status, OS_Cancelled);
    const Order fresh = desk.submitted.back();
    EXPECT_NE(fresh.OrderId, a.OrderId);
    EXPECT_EQ(fresh.Quantity, 1000);
    EXPECT_DOUBLE_EQ(fresh.Price, 10.2);
    EXPECT_EQ(fresh.SourceOrderId, a.OrderId);
    // The cancelled order left the list; the new one shows where it came from.
    ASSERT_EQ(Ids(), std::vector<ORDER_ID>({fresh.OrderId}));
    EXPECT_EQ(Cell(0, 17), QString::number(a.OrderId));
}

TEST_F(OrderBookView, OrderAgainAndCloseToOpen)
{
    // 2 IF held short: the buy to close and its copy each close one.
    Position1 held;
    held.Account = kAccount;
    held.Instrument = kFutures;
    held.Slot = PS_ShortSpeculation;
    held.Total = held.Available = 2;
    ASSERT_TRUE(desk.accounts.LocalAccounts().AddPosition(held));
    Submit(kStock, 10.0, 100);
    Submit(kStock, 10.0, 100);
    const Order closing = Submit(kFutures, 3000.0, 1, kAccount, OF_Close);
    ASSERT_EQ(closing.Status, OS_Reported);
    Select({0, 1, 2});
    const size_t before = desk.submitted.size();
    view.on_action_order_again_clicked();
    EXPECT_EQ(desk.submitted.size(), before + 3);
    EXPECT_EQ(CountSubmitted(OS_Cancelled), 0u);

    const int closingRow = 2;
    Select({closingRow});
    view.on_action_close2open_clicked();
    EXPECT_EQ(desk.StoredOrder(closing.OrderId).Status, OS_Cancelled);
    EXPECT_EQ(desk.submitted.back().Offset, OF_Open);
    EXPECT_EQ(Cell(view.Table()->rowCount() - 1, 9), "O");
}

TEST_F(OrderBookView, ModifyPrice)
{
    const Order a = Submit(kStock, 10.0, 100);
    const Order b = Submit(kStock, 10.0, 300);
    CancelOrder(a.OrderId);
    view.StatusBox()->setCurrentIndex(0);  // 全部: the cancelled order keeps its row
    Select({0});
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        view.on_action_modify_price_clicked();
        EXPECT_EQ(dialogs.Seen().at(0).text, "订单已结束，无法补单！");
    }
    Select({1});
    {
        ScriptedDialogs dialogs;
        dialogs.Text("abc").Button(QMessageBox::Ok);
        view.on_action_modify_price_clicked();
        EXPECT_EQ(dialogs.Seen().at(0).defaultText, "10");
        EXPECT_EQ(dialogs.Seen().at(1).text, "未输入自定义价格！");
        EXPECT_EQ(desk.StoredOrder(b.OrderId).Status, OS_Reported);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.Text("11.5");
        view.on_action_modify_price_clicked();
    }
    EXPECT_EQ(desk.StoredOrder(b.OrderId).Status, OS_Cancelled);
    EXPECT_DOUBLE_EQ(desk.submitted.back().Price, 11.5);
    EXPECT_EQ(desk.submitted.back().Quantity, 300);
}

// A replacement the exchange would refuse is checked before the original is
// cancelled: the original stays working and the box says why. 600000 closed
// at 6.66: its limits are 7.33 and 5.99. The IF close went in at 3,500.0;
// then a settlement of 3,000 puts its limit at 3,300.0.
TEST_F(OrderBookView, AReplacementBeyondTheLimitCancelsNothing)
{
    desk.UseTickStore();
    FeedLimitTicks(*desk.ticks);
    const Order stock = Submit(kStock, 7.0, 100);
    ASSERT_EQ(stock.Status, OS_Reported);
    Select({0});
    {
        ScriptedDialogs dialogs;
        dialogs.Text("7.5").Button(QMessageBox::Ok);
        view.on_action_modify_price_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].text, "委托价格7.50高于涨停价7.33，原委托未撤销");
    }
    EXPECT_EQ(desk.StoredOrder(stock.OrderId).Status, OS_Reported);
    {
        ScriptedDialogs dialogs;
        dialogs.Text("7.005").Button(QMessageBox::Ok);
        view.on_action_modify_price_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_TRUE(dialogs.Seen()[1].text.endsWith("，原委托未撤销")) << dialogs.Seen()[1].text.toStdString();
    }
    EXPECT_EQ(desk.StoredOrder(stock.OrderId).Status, OS_Reported);
    EXPECT_EQ(desk.submitted.size(), 1u) << "nothing sent in its place";

    Position1 held;
    held.Account = kAccount;
    held.Instrument = kFutures;
    held.Slot = PS_ShortSpeculation;
    held.Total = held.Available = 1;
    ASSERT_TRUE(desk.accounts.LocalAccounts().AddPosition(held));
    const Order closing = Submit(kFutures, 3500.0, 1, kAccount, OF_Close);
    ASSERT_EQ(closing.Status, OS_Reported);
    ::Tick settled;
    settled.Instrument = kFutures;
    settled.PreSettle = 3000.0;
    settled.Last = 3000.0;
    settled.Status = MS_Normal;
    desk.ticks->Update(settled);
    const size_t sent = desk.submitted.size();
    Select({1});
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        view.on_action_close2open_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "委托价格3500.0高于涨停价3300.0，原委托未撤销");
    }
    EXPECT_EQ(desk.StoredOrder(closing.OrderId).Status, OS_Reported);
    EXPECT_EQ(desk.submitted.size(), sent);
}

// A replacement the account's lines cannot carry is refused before the
// cancel: the original stays working, nothing is sent, and the box says why,
// in the book's words. A buy of 90,000 at 10 holds 900,000 of the 1,000,000;
// at 11.5 it needs 90,000 x 11.5 = 1,035,000 of the 1,000,000 its cancel
// would leave. A sell of all 1,000 held, of which a manual deal sold 500
// meanwhile: its cancel would leave 500 to sell, against the 1,000 it sends.
struct BeyondCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t direction;
    int32_t quantity;
    int32_t held, soldMeanwhile;
    bool modifyPrice;  // 改价补单 at `typed`, else 平变开
    const char* typed;
    const char* said;
};

TEST_F(OrderBookView, AReplacementTheLinesCannotCarryCancelsNothing)
{
    const BeyondCase cases[] = {
        {"dearer_buy_beyond_funds", kEtf, Side_Buy, 90000, 0, 0, true, "11.5",
         "可用资金不足：需要资金1035000.00，可用1000000.00，原委托未撤销"},
        {"sell_beyond_what_may_be_sold", kStock, Side_Sell, 1000, 1000, 500, true, "10.5",
         "可用数量不足：委托卖出1000，可用500，原委托未撤销"},
        {"close_to_open_sell_beyond_what_may_be_sold", kSzStock, Side_Sell, 1000, 1000, 500, false, "",
         "可用数量不足：委托卖出1000，可用500，原委托未撤销"},
    };
    int32_t tradeNo = 880001;
    for (const BeyondCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held > 0) {
            Position1 held;
            held.Account = kAccount;
            held.Instrument = c.instrument;
            held.Slot = PS_Stock;
            held.Total = held.Available = c.held;
            ASSERT_TRUE(desk.accounts.LocalAccounts().AddPosition(held));
        }
        Order original = MakeOrder(c.instrument, c.direction, OF_None, 10.0, c.quantity);
        SubmitOrder(original);
        ASSERT_EQ(original.Status, OS_Reported);
        if (c.soldMeanwhile > 0) {
            Trade deal;
            deal.Account = kAccount;
            deal.Instrument = c.instrument;
            deal.Direction = Side_Sell;
            deal.MatchedPrice = 10.0;
            deal.MatchedQuantity = c.soldMeanwhile;
            deal.TradeNo = tradeNo++;
            deal.TradeTime = PackedDateTime::NowOnToday();
            ASSERT_TRUE(ApplyManualTrade(deal));
        }
        const Fund fund = desk.FundOf(AT_Stock);
        const Position1 line = desk.PositionOf(c.instrument, PS_Stock);
        const size_t sent = desk.submitted.size();
        ASSERT_NO_FATAL_FAILURE(SelectOrder(original.OrderId));
        {
            ScriptedDialogs dialogs;
            dialogs.Text(c.typed).Button(QMessageBox::Ok);
            Replace(c.modifyPrice);
            ASSERT_FALSE(dialogs.Seen().empty());
            EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8(c.said));
        }
        EXPECT_EQ(desk.StoredOrder(original.OrderId).Status, OS_Reported);
        EXPECT_EQ(desk.submitted.size(), sent) << "nothing sent";
        EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Available, fund.Available) << "its hold kept as it was";
        EXPECT_EQ(desk.PositionOf(c.instrument, PS_Stock).Available, line.Available);
        // Still on the book: its cancel gives back what it holds.
        CancelOrder(original.OrderId);
        EXPECT_EQ(desk.StoredOrder(original.OrderId).Status, OS_Cancelled);
    }
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Frozen, 0.0);
}

// A replacement the funds carry goes in the original's place in one step:
// the buy of 90,000 at 10 (900,000 held) at 11 holds 90,000 x 11 = 990,000
// of the 1,000,000, leaving 10,000.
TEST_F(OrderBookView, ATakenReplacementHoldsWhatItNeedsInPlaceOfTheOriginal)
{
    const Order original = Submit(kEtf, 10.0, 90000);
    ASSERT_EQ(original.Status, OS_Reported);
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Available, 100000.0);
    Select({0});
    {
        ScriptedDialogs dialogs;
        dialogs.Text("11");
        view.on_action_modify_price_clicked();
    }
    EXPECT_EQ(desk.StoredOrder(original.OrderId).Status, OS_Cancelled);
    const Order fresh = desk.submitted.back();
    EXPECT_EQ(fresh.Status, OS_Reported);
    EXPECT_EQ(fresh.Quantity, 90000);
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Available, 10000.0);
    CancelOrder(fresh.OrderId);
    EXPECT_DOUBLE_EQ(desk.FundOf(AT_Stock).Available, 1000000.0);
}

// A trader's buy of 1,000 at 10 of which the counter filled 600: 改价补单 at
// 10.2 and 平变开 send its rest, 400, in its place, not the whole 1,000.
TEST_F(OrderBookView, APartlyFilledOrderIsReplacedByItsRest)
{
    for (const bool modifyPrice : {true, false}) {
        SCOPED_TRACE(modifyPrice ? "modify_price" : "close_to_open");
        const Order buy = Submit(kStock, 10.0, 1000);
        ASSERT_EQ(buy.Status, OS_Reported);
        ASSERT_NO_FATAL_FAILURE(CounterFills(buy, 600, modifyPrice ? 9501 : 9502));
        ASSERT_EQ(desk.StoredOrder(buy.OrderId).Unfilled, 400);
        ASSERT_NO_FATAL_FAILURE(SelectOrder(buy.OrderId));
        {
            ScriptedDialogs dialogs;
            dialogs.Text("10.2");
            Replace(modifyPrice);
        }
        EXPECT_EQ(desk.StoredOrder(buy.OrderId).Status, OS_Cancelled);
        const Order fresh = desk.submitted.back();
        ASSERT_NE(fresh.OrderId, buy.OrderId);
        EXPECT_EQ(fresh.Status, OS_Reported);
        EXPECT_EQ(fresh.Quantity, 400);
        EXPECT_DOUBLE_EQ(fresh.Price, modifyPrice ? 10.2 : 10.0);
        CancelOrder(fresh.OrderId);
    }
}

// A trader's partly filled buy is replaced by no more than its rest, in what
// its board takes, and the window says what was left off. A buy of 300 of
// which the counter filled 149: its rest 151 goes as 100 (149 + 100 = 249 of
// the 300 ordered; to the nearest lot it went as 200, 349 bought), 51 left
// off. A 科创板 buy of 400 of which 250 filled: its rest 150 is under the
// 200 a buy needs, so nothing goes and the original works on (to the nearest
// it went as 200, 450 bought).
struct LeftOffCase
{
    const char* name;
    INSTRUMENT instrument;
    double price;
    int32_t quantity, filled;
    bool modifyPrice;  // 改价补单 at the same price, else 平变开
    int32_t sent;      // 0: nothing sent, the original works on
    const char* said;  // %1: the original's id
};

TEST_F(OrderBookView, AReplacementAsksForNoMoreThanTheRest)
{
    const LeftOffCase cases[] = {
        {"buy_300_rest_151_modify_price", kStock, 10.0, 300, 149, true, 100,
         "委托%1未成交151，按整手补单100，其余51未补单"},
        {"buy_300_rest_151_close_to_open", kStock, 10.0, 300, 149, false, 100,
         "委托%1未成交151，按整手补单100，其余51未补单"},
        {"star_buy_400_rest_150", kStarStock, 50.0, 400, 250, true, 0,
         "委托%1未成交150不足一手，未补单，原委托未撤销"},
    };
    int32_t tradeNo = 9601;
    for (const LeftOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Order buy = Submit(c.instrument, c.price, c.quantity);
        ASSERT_EQ(buy.Status, OS_Reported);
        ASSERT_NO_FATAL_FAILURE(CounterFills(buy, c.filled, tradeNo++));
        const size_t before = desk.submitted.size();
        ASSERT_NO_FATAL_FAILURE(SelectOrder(buy.OrderId));
        {
            ScriptedDialogs dialogs;
            if (c.modifyPrice)
                dialogs.Text(QString::number(c.price));
            dialogs.Button(QMessageBox::Ok);
            Replace(c.modifyPrice);
            ASSERT_FALSE(dialogs.Seen().empty());
            EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8(c.said).arg(buy.OrderId));
        }
        if (c.sent == 0) {
            EXPECT_EQ(desk.submitted.size(), before);
            EXPECT_EQ(desk.StoredOrder(buy.OrderId).Status, OS_PartFilled);
            CancelOrder(buy.OrderId);
            continue;
        }
        ASSERT_EQ(desk.submitted.size(), before + 2);  // the original's cancel, then the new one
        const Order fresh = desk.submitted.back();
        EXPECT_NE(fresh.OrderId, buy.OrderId);
        EXPECT_EQ(fresh.Quantity, c.sent);
        EXPECT_EQ(desk.StoredOrder(buy.OrderId).Status, OS_Cancelled);
        CancelOrder(fresh.OrderId);
    }
}

// The original ends while 改价补单's price is typed (the book fills it, or a
// cancel takes it off): nothing is sent in its place, and the box says why.
// Before, a buy of 1,000 filled in full went on with a second 1,000.
TEST_F(OrderBookView, AReplacementOfAnOrderThatEndedMeanwhileIsRefused)
{
    for (const bool fills : {true, false}) {
        SCOPED_TRACE(fills ? "filled" : "cancelled");
        const Order buy = Submit(kStock, 10.0, 1000);
        ASSERT_EQ(buy.Status, OS_Reported);
        const size_t before = desk.submitted.size();
        Select({view.Table()->rowCount() - 1});
        ASSERT_EQ(Cell(view.Table()->rowCount() - 1, PanelDetailOrder::kIdColumn).toLongLong(), buy.OrderId);
        {
            ScriptedDialogs dialogs;
            dialogs
                .Then([&](const Dialogs::Request&) {
                    if (fills) {
                        Order working = desk.StoredOrder(buy.OrderId);
                        MockOrderSuccess(working);
                    } else {
                        CancelOrder(buy.OrderId);
                    }
                    Dialogs::Answer typed;
                    typed.ok = true;
                    typed.text = QStringLiteral("10.2");
                    return typed;
                })
                .Button(QMessageBox::Ok);
            view.on_action_modify_price_clicked();
            ASSERT_EQ(dialogs.Seen().size(), 2u);
            // The view's one refusal of an ended order, as when it had ended before the click.
            EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("提示"));
            EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("订单已结束，无法补单！"));
        }
        EXPECT_EQ(desk.StoredOrder(buy.OrderId).Status, fills ? OS_Filled : OS_Cancelled);
        // The fill or the cancel handed the original on; nothing new went.
        for (size_t i = before; i < desk.submitted.size(); ++i)
            EXPECT_EQ(desk.submitted[i].OrderId, buy.OrderId);
    }
}

// The book refuses on its own a replacement of an original it no longer
// holds, or for more than the original has left: the click and the
// replacement are two steps, and a fill may come between them. An order the
// store holds working that this book never took (another workstation's) is
// not on the book: said as such (it read "已不在委托簿上", as if a fill had
// taken it off).
TEST_F(OrderBookView, TheBookReplacesOnlyAWorkingOrderByNoMoreThanItsRest)
{
    const Order buy = Submit(kStock, 10.0, 1000);
    Order fresh = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 1100);
    EXPECT_EQ(MockReplaceOrder(buy.OrderId, fresh),
              QStringLiteral("补单数量1100多于原委托%1未成交数量1000，未补单").arg(buy.OrderId));
    EXPECT_EQ(desk.StoredOrder(buy.OrderId).Status, OS_Reported);
    Order filled = desk.StoredOrder(buy.OrderId);
    MockOrderSuccess(filled);
    fresh.Quantity = 1000;
    EXPECT_EQ(MockReplaceOrder(buy.OrderId, fresh), QStringLiteral("原委托%1已结束（已成），未补单").arg(buy.OrderId));
    EXPECT_EQ(MockReplaceOrder(987654, fresh), QStringLiteral("原委托987654不存在，未补单"));

    Order elsewhere = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 1000);
    elsewhere.OrderId = 987655;
    elsewhere.Status = OS_Reported;
    elsewhere.Unfilled = 1000;
    desk.orders.UpdateOrder(elsewhere);
    EXPECT_EQ(MockReplaceOrder(987655, fresh), QStringLiteral("原委托987655不在本机委托簿上（非本机受理），未补单"));
    EXPECT_EQ(desk.StoredOrder(987655).Status, OS_Reported);
}

TEST_F(OrderBookView, ModifyOrderFillsTheTicket)
{
    Order order = MakeOrder(kFutures, 255, OF_Close, 3500.4, 2);
    SubmitOrder(order);
    view.Table()->setCurrentCell(0, 1);
    view.on_action_modify_order_clicked();
    PanelTrust* ticket = PanelTrust::Instance();
    EXPECT_TRUE(ticket->isVisible());
    EXPECT_EQ(ticket->CodeEdit()->text(), "IF2106");
    EXPECT_EQ(ticket->ActionBox()->currentText(), "买");
    EXPECT_EQ(ticket->PropertyBox()->currentText(), "平");
    EXPECT_EQ(ticket->PriceEdit()->text(), "3500.4");
    EXPECT_EQ(ticket->QuantityEdit()->text(), "2");
    ticket->hide();
}

TEST_F(OrderBookView, MenuOnlyInMainMode)
{
    ASSERT_NE(view.ContextMenu(), nullptr);
    QStringList items;
    for (QAction* action : view.ContextMenu()->actions())
        if (!action->isSeparator())
            items << action->text();
    EXPECT_EQ(items, QStringList({"全选", "清除", "撤单", "补单", "立刻补单", "再来一次", "平变开", "改价补单",
                                  "改单", "同合约", "同组合", "同组合同合约"}));
    PanelDetailOrder plain(false);
    EXPECT_EQ(plain.ContextMenu(), nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    plain.contextMenuEvent(&event);  // nothing to show, nothing happens
    EXPECT_TRUE(plain.StatusBox()->isHidden());
}

// 本地模拟交易所's order list follows an order sent while it is open, and
// its fill, as the trade window's does (it showed the order only after 筛选).
// A view that closes leaves the others served.
TEST_F(OrderBookView, PlainViewFollowsOrdersSentWhileOpen)
{
    PanelSimuExchange exchange;
    exchange.show();
    auto* book = exchange.findChild<PanelDetailOrder*>();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->Table()->rowCount(), 0);
    const Order sent = Submit(kStock, 10.0, 100);
    ASSERT_EQ(book->Table()->rowCount(), 1);
    EXPECT_EQ(book->Table()->item(0, PanelDetailOrder::kIdColumn)->text(), QString::number(sent.OrderId));
    EXPECT_EQ(book->Table()->item(0, 7)->text(), "已报");
    EXPECT_EQ(Ids(), std::vector<ORDER_ID>({sent.OrderId}));

    {
        PanelDetailOrder other(false);
        Submit(kStock, 10.0, 200);
    }
    EXPECT_EQ(book->Table()->rowCount(), 2);
    Order filled = desk.StoredOrder(sent.OrderId);
    MockOrderSuccess(filled);
    EXPECT_EQ(book->Table()->rowCount(), 1) << "the filled order leaves the list";
    Submit(kStock, 10.0, 300);
    EXPECT_EQ(book->Table()->rowCount(), 2);
    EXPECT_EQ(view.Table()->rowCount(), 2);
}

// A same-day restart puts the day's working orders in the store before the
// trade window is built: its order book shows them as it opens, once each.
TEST_F(OrderBookView, MainViewShowsOrdersStoredBeforeIt)
{
    const Order before = Submit(kStock, 10.0, 100);
    Order filled = desk.StoredOrder(Submit(kStock, 10.0, 200).OrderId);
    MockOrderSuccess(filled);
    PanelDetailOrder late(true);
    ASSERT_EQ(late.Table()->rowCount(), 1) << "the filled order stays out, as the bound says";
    EXPECT_EQ(late.Table()->item(0, PanelDetailOrder::kIdColumn)->text(), QString::number(before.OrderId));
    const Order after = Submit(kStock, 10.0, 300);
    ASSERT_EQ(late.Table()->rowCount(), 2);
    EXPECT_EQ(late.Table()->item(1, PanelDetailOrder::kIdColumn)->text(), QString::number(after.OrderId));
}

} // namespace

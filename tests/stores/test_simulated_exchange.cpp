#include "AccountLines.h"
#include "FreshStart.h"
#include "support/SessionFaults.h"
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/BusinessNumbers.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "support/CutProxy.h"
#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"

#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace TradingTest;
using StoreTest::InstalledDb;
using TestDb::Backend;

namespace {

constexpr int32_t kAccount = 10001;
// Enough to carry two IF contracts at 4,000 at margin rate 1.0 (no rate
// entered): 2,400,000.
constexpr double kFuturesFunds = 3000000.0;
// A stock whose code holds a quote, to show that codes reach the SQL intact.
constexpr INSTRUMENT kQuotedStock = 180000000000600777LL;

// What the exchange handed to the dispatch layer, in order. Fills go on to the
// order store as the real trade handler does.
struct Recorder
{
    std::vector<Order> orders;
    std::vector<Trade> trades;
    std::vector<bool> tradesTaken;
    std::vector<Fund> funds;  // values at the time of the call
    std::vector<Position1> positions;
    std::vector<const void*> stored;  // the pointers the store handed out
    std::vector<CounterFill> told;    // the fills the counter heard of

    ExchangeHandlers Handlers()
    {
        ExchangeHandlers h;
        h.order = [this](const Order& order) {
            orders.push_back(order);
            OrderStore::Instance()->UpdateOrder(order);
        };
        h.trade = [this](const Trade& trade) {
            trades.push_back(trade);
            const bool taken = OrderStore::Instance()->AddTrade(trade) != nullptr;
            tradesTaken.push_back(taken);
            return taken;
        };
        h.fund = [this](Fund* fund) {
            stored.push_back(fund);
            funds.push_back(AccountManager::Instance()->LocalAccounts().Read(*fund));
        };
        h.position = [this](Position1* position) {
            stored.push_back(position);
            positions.push_back(AccountManager::Instance()->LocalAccounts().Read(*position));
        };
        h.filled = [this](const Trade& trade, int32_t closed) { told.push_back({trade, closed}); };
        return h;
    }
};

Fund MakeFund(int32_t account, uint8_t kind, double amount)
{
    Fund fund;
    fund.Account = account;
    fund.AccountType = kind;
    fund.InitialEquity = amount;
    fund.Balance = amount;
    fund.Available = amount;
    fund.DynamicEquity = amount;
    return fund;
}

Order MakeOrder(INSTRUMENT instrument, uint8_t direction, uint8_t offset, double price, int32_t quantity,
                uint8_t hedgeFlag = HF_Speculation)
{
    Order order;
    order.Account = kAccount;
    order.Instrument = instrument;
    order.Direction = direction;
    order.Offset = offset;
    order.Price = price;
    order.Quantity = quantity;
    order.HedgeFlag = hedgeFlag;
    return order;
}

// Everything a test of the exchange needs: a first start of the day in its own
// working directory, the securities, an order store, an account store with a
// stock and a futures fund, and the recording handlers.
class ExchangeTest
{
public:
    ExchangeTest()
    {
        SecuInfo quoted;
        quoted.Id = kQuotedStock;
        std::strcpy(quoted.Code, "600'77");
        quoted.SecurityClass = SECU_STOCK;
        quoted.Market = MARKET_SSE;
        quoted.Class = securities.manager().FindClass(SECU_TYPE_STOCK);
        securities.manager().AddSecuInfo(quoted);
        accounts.LocalAccounts().AddFund(MakeFund(kAccount, AT_Stock, 1000000.0));
        accounts.LocalAccounts().AddFund(MakeFund(kAccount, AT_Futures, kFuturesFunds));
        InstallExchangeHandlers(recorder.Handlers());
    }
    ~ExchangeTest() { ResetExchangeHandlers(); }

    Fund FundOf(uint8_t kind)
    {
        return AccountLines::FundOf(accounts, kAccount, kind);
    }
    Position1 PositionOf(INSTRUMENT instrument, uint8_t slot)
    {
        return AccountLines::PositionOf(accounts, kAccount, instrument, slot);
    }

    FreshStart start;
    Securities securities;
    OrderStore orders;
    AccountManager accounts{QString(), false};
    Recorder recorder;
};

class SimulatedExchange : public ::testing::Test
{
protected:
    void TearDown() override { SetToday(0); }
    ExchangeTest x;
};

} // namespace

TEST_F(SimulatedExchange, SubmittingNumbersTheOrderAndFreezesWhatItTiesUp)
{
    const int32_t clockToday = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt();
    Order order = MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100);
    MockSubmitOrder(order);

    EXPECT_EQ(order.OrderId, 1) << "the first local order id of the day's first start";
    EXPECT_EQ(order.Status, OS_Reported);
    EXPECT_EQ(order.OrderTime.GetDate(), clockToday);
    ASSERT_EQ(x.recorder.orders.size(), 1u);
    EXPECT_EQ(x.recorder.orders[0].OrderId, 1);
    EXPECT_EQ(x.recorder.orders[0].Status, OS_Reported);
    EXPECT_TRUE(x.recorder.trades.empty());

    const Fund stock = x.FundOf(AT_Stock);
    EXPECT_DOUBLE_EQ(stock.Frozen, 1050.0);
    EXPECT_DOUBLE_EQ(stock.Available, 1000000.0 - 1050.0);
    EXPECT_DOUBLE_EQ(stock.Balance, 1000000.0);
    const Position1 position = x.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(position.Unfilled, 100);
    EXPECT_EQ(position.Total, 0);
    // The panels are told with the store's own records.
    ASSERT_EQ(x.recorder.stored.size(), 2u);
    EXPECT_EQ(x.recorder.stored[0], x.accounts.LocalAccounts().FindFund(kAccount, AT_Stock));
    EXPECT_EQ(x.recorder.stored[1], x.accounts.LocalAccounts().Find(kAccount)->FindPosition(kStock, PS_Stock));

    Order second = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 10);
    MockSubmitOrder(second);
    EXPECT_EQ(second.OrderId, 2);
    ASSERT_NE(OrderStore::Instance()->FindOrder(2), nullptr);
}

TEST_F(SimulatedExchange, CancelTakesAWorkingLocalOrderOffTheBook)
{
    Order order = MakeOrder(kFutures, Side_Buy, OF_Open, 4000.0, 2);
    MockSubmitOrder(order);
    EXPECT_EQ(order.Unfilled, 2) << "the whole order is unfilled on acceptance";
    const Fund frozen = x.FundOf(AT_Futures);
    ASSERT_GT(frozen.Frozen, 0.0);

    EXPECT_TRUE(MockCancelOrder(order.OrderId));
    Order stored;
    ASSERT_TRUE(OrderStore::Instance()->CopyOrder(order.OrderId, stored));
    EXPECT_EQ(stored.Status, OS_Cancelled);
    EXPECT_EQ(stored.Unfilled, 0);
    ASSERT_EQ(x.recorder.orders.size(), 2u);
    EXPECT_EQ(x.recorder.orders[1].Status, OS_Cancelled);
    const Fund released = x.FundOf(AT_Futures);
    EXPECT_DOUBLE_EQ(released.Frozen, 0.0);
    EXPECT_DOUBLE_EQ(released.Available, kFuturesFunds);
    EXPECT_EQ(x.PositionOf(kFutures, PS_LongSpeculation).Unfilled, 0);

    EXPECT_FALSE(MockCancelOrder(order.OrderId)) << "a cancelled order is not released twice";
    EXPECT_DOUBLE_EQ(x.FundOf(AT_Futures).Available, kFuturesFunds);
    EXPECT_FALSE(MockCancelOrder(999999));

    Order filled = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    MockSubmitOrder(filled);
    MockOrderSuccess(filled);
    EXPECT_EQ(filled.Unfilled, 0);
    EXPECT_FALSE(MockCancelOrder(filled.OrderId)) << "a filled order stays filled";
}

TEST_F(SimulatedExchange, AnOrderWithAnIdKeepsItAndItsTime)
{
    Order order = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    order.OrderId = 12345;
    order.OrderTime.Set(20210615, 36000000);
    MockSubmitOrder(order);
    EXPECT_EQ(order.OrderId, 12345);
    EXPECT_EQ(order.OrderTime.GetDate(), 20210615);
    EXPECT_EQ(order.OrderTime.GetMsOfDay(), 36000000);
    EXPECT_EQ(order.Status, OS_Reported);
}

// Under a set day every stamp of the day carries that day, whatever the
// machine's date: an order and its fill agree, and a business number made
// beside them is of the same day.
TEST_F(SimulatedExchange, UnderASetDayOrdersFillsAndNumbersCarryThatDay)
{
    const QDate machine = QDate::currentDate();
    const int32_t setDay = machine.addDays(400).toString(QStringLiteral("yyyyMMdd")).toInt();
    SetToday(setDay);
    Order order = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    MockSubmitOrder(order);
    MockOrderSuccess(order);
    ASSERT_EQ(x.recorder.trades.size(), 1u);
    DayNumberSequence trades("T", nullptr);
    DayNumberSequence structures("P", nullptr);
    DayNumberSequence terminations("TS", nullptr);

    const struct
    {
        const char* stamp;
        int32_t date;
    } stamps[] = {
        {"order time", order.OrderTime.GetDate()},
        {"fill time", x.recorder.trades[0].TradeTime.GetDate()},
        {"trade number", trades.Next().mid(1, 8).toInt()},
        {"pricing number", structures.Next().mid(1, 8).toInt()},
        {"termination number", terminations.Next().mid(2, 8).toInt()},
    };
    for (const auto& s : stamps)
        EXPECT_EQ(s.date, setDay) << s.stamp << " under the set day " << setDay << ", machine date "
                                  << machine.toString(Qt::ISODate).toStdString();
}

TEST_F(SimulatedExchange, AnUnknownInstrumentIsNeitherSubmittedNorFilled)
{
    const INSTRUMENT unknown = 180000000000699999LL;
    Order order = MakeOrder(unknown, Side_Buy, OF_Open, 10.0, 100);
    order.Status = OS_NotReported;
    int mark = TestLog::Mark();
    MockSubmitOrder(order);
    EXPECT_TRUE(Logged(mark, QStringLiteral("MockSubmitOrder hit INVALID instrument:180000000000699999")));
    EXPECT_EQ(order.OrderId, -1);
    EXPECT_EQ(order.Status, OS_NotReported);

    mark = TestLog::Mark();
    MockOrderSuccess(order);
    EXPECT_TRUE(Logged(mark, QStringLiteral("MockOrderSuccess hit INVALID instrument:180000000000699999")));
    EXPECT_EQ(order.Status, OS_NotReported);

    Trade manual;
    manual.Instrument = unknown;
    mark = TestLog::Mark();
    ApplyManualTrade(manual);
    EXPECT_TRUE(Logged(mark, QStringLiteral("INVALID instrument:180000000000699999")));

    EXPECT_TRUE(x.recorder.orders.empty());
    EXPECT_TRUE(x.recorder.trades.empty());
    EXPECT_TRUE(x.recorder.stored.empty());
    EXPECT_DOUBLE_EQ(x.FundOf(AT_Stock).Available, 1000000.0);

    // The refused fill used up its number.
    Order good = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    MockSubmitOrder(good);
    MockOrderSuccess(good);
    ASSERT_EQ(x.recorder.trades.size(), 1u);
    EXPECT_EQ(x.recorder.trades[0].TradeNo, 900000002);
}

TEST_F(SimulatedExchange, AFillIsNumberedLocallyAndBooked)
{
    SetToday(20210615);
    Order order = MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100);
    MockSubmitOrder(order);
    MockOrderSuccess(order);

    EXPECT_EQ(order.Status, OS_Filled);
    ASSERT_EQ(x.recorder.orders.size(), 2u);
    EXPECT_EQ(x.recorder.orders[1].Status, OS_Filled);
    ASSERT_EQ(x.recorder.trades.size(), 1u);
    const Trade& trade = x.recorder.trades[0];
    // A number of the local band, never the -1 of a fill without one.
    EXPECT_EQ(trade.TradeNo, 900000001);
    EXPECT_STREQ(trade.CounterTradeId, "900000001") << "the trade id text is the number in decimal";
    EXPECT_EQ(trade.TradingDay, 0);
    EXPECT_EQ(trade.OrderId, order.OrderId);
    EXPECT_EQ(trade.MatchedQuantity, 100);
    EXPECT_DOUBLE_EQ(trade.MatchedPrice, 10.5);
    EXPECT_EQ(trade.TradeTime.GetDate(), 20210615) << "today as configured";

    const Fund stock = x.FundOf(AT_Stock);
    EXPECT_DOUBLE_EQ(stock.Balance, 1000000.0 - 1050.0);
    EXPECT_DOUBLE_EQ(stock.Frozen, 0.0);
    EXPECT_DOUBLE_EQ(stock.Available, 1000000.0 - 1050.0);
    const Position1 position = x.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(position.Total, 100);
    EXPECT_EQ(position.Unfilled, 0);
}

TEST_F(SimulatedExchange, AServerFillAfterALocalOneIsKept)
{
    Order order = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    MockSubmitOrder(order);
    MockOrderSuccess(order);
    ASSERT_EQ(x.recorder.tradesTaken, std::vector<bool>{true});

    // The server numbers its fills 1, 2, ...: the first one must not meet the local fill.
    Trade server;
    server.TradeNo = 1;
    server.OrderId = 777;
    server.Account = kAccount;
    server.Instrument = kStock;
    server.MatchedQuantity = 5;
    ASSERT_NE(OrderStore::Instance()->AddTrade(server), nullptr);
    std::vector<const Trade*> all;
    OrderStore::Instance()->GetTrades(all);
    EXPECT_EQ(all.size(), 2u);

    // A deal imported with a number of its own file is kept as well.
    Trade imported = server;
    imported.TradeNo = 2;
    imported.OrderId = 0;
    ApplyManualTrade(imported);
    ASSERT_EQ(x.recorder.tradesTaken.size(), 2u);
    EXPECT_TRUE(x.recorder.tradesTaken[1]);

    // The same day's next start numbers its fills apart from this run's.
    x.start.Restart();
    Order next = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    MockSubmitOrder(next);
    EXPECT_EQ(next.OrderId, 100001);
    MockOrderSuccess(next);
    ASSERT_EQ(x.recorder.trades.size(), 3u);
    EXPECT_EQ(x.recorder.trades[2].TradeNo, 900100001);
    EXPECT_TRUE(x.recorder.tradesTaken[2]);
}

TEST_F(SimulatedExchange, AManualDealIsAppliedOnceOnly)
{
    Trade deal;
    deal.TradeNo = 500;
    deal.OrderId = 9001;
    deal.Account = kAccount;
    deal.Instrument = kFutures;
    deal.MatchedQuantity = 2;
    deal.MatchedPrice = 4000.0;
    deal.Direction = Side_Buy;
    deal.Offset = OF_Open;
    deal.HedgeFlag = HF_Speculation;

    ApplyManualTrade(deal);
    ASSERT_EQ(x.recorder.tradesTaken, std::vector<bool>{true});
    const Position1 once = x.PositionOf(kFutures, PS_LongSpeculation);
    EXPECT_EQ(once.Total, 2);
    EXPECT_EQ(once.Unfilled, 0) << "placed and filled at once";
    const Fund fundOnce = x.FundOf(AT_Futures);
    EXPECT_LT(fundOnce.Available, kFuturesFunds) << "margin taken";
    const size_t told = x.recorder.stored.size();
    EXPECT_EQ(told, 2u);

    // The same deal again (a second import, or a server echo): refused by the
    // order store, so its effect is not added a second time.
    const int mark = TestLog::Mark();
    ApplyManualTrade(deal);
    EXPECT_EQ(x.recorder.tradesTaken, (std::vector<bool>{true, false}));
    EXPECT_TRUE(Logged(mark, QStringLiteral("Return:500 exists in store now.")));
    EXPECT_EQ(x.PositionOf(kFutures, PS_LongSpeculation).Total, 2);
    EXPECT_DOUBLE_EQ(x.FundOf(AT_Futures).Available, fundOnce.Available);
    EXPECT_DOUBLE_EQ(x.FundOf(AT_Futures).Margin, fundOnce.Margin);
    EXPECT_EQ(x.recorder.stored.size(), told) << "nothing changed, nothing to show";
}

namespace {

Position1 Holding(INSTRUMENT instrument, int32_t quantity)
{
    Position1 p;
    p.Account = kAccount;
    p.Instrument = instrument;
    p.Slot = PS_Stock;
    p.Total = quantity;
    p.Available = quantity;
    return p;
}

QString ReasonOf(ORDER_ID id)
{
    OrderEntryCopy entry;
    if (!OrderStore::Instance()->CopyEntry(id, entry) || !entry.hasError)
        return QString();
    return FromLocal8(entry.error.ErrorText);
}

} // namespace

// The order path of a stock, in shares and yuan: account 10001 holds 1,000
// 600000.SH, all available. The local book fills whole orders only, so an
// order goes from working straight to filled.
TEST_F(SimulatedExchange, AStockSellIsHeldToTheAvailableQuantity)
{
    ASSERT_TRUE(x.accounts.LocalAccounts().AddPosition(Holding(kStock, 1000)));

    // Buy 100 at 10.00: working, 1,000 yuan frozen.
    Order buy = MakeOrder(kStock, Side_Buy, OF_None, 10.0, 100);
    MockSubmitOrder(buy);
    EXPECT_EQ(buy.Status, OS_Reported);
    EXPECT_DOUBLE_EQ(x.FundOf(AT_Stock).Frozen, 1000.0);
    // Filled: 1,100 held, but the 100 bought today are not sellable until tomorrow.
    MockOrderSuccess(buy);
    EXPECT_EQ(buy.Status, OS_Filled);
    Position1 held = x.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(held.Total, 1100);
    EXPECT_EQ(held.Available, 1000);
    EXPECT_DOUBLE_EQ(x.FundOf(AT_Stock).Balance, 1000000.0 - 1000.0);

    // Selling all 1,100 is refused as a counter refuses it: 废单, with its
    // reason for the order list, and nothing frozen.
    const size_t toldBefore = x.recorder.stored.size();
    Order tooMany = MakeOrder(kStock, Side_Sell, OF_None, 10.5, 1100);
    int mark = TestLog::Mark();
    MockSubmitOrder(tooMany);
    EXPECT_EQ(tooMany.Status, OS_Invalid);
    EXPECT_EQ(tooMany.Unfilled, 0);
    EXPECT_GT(tooMany.OrderId, 0) << "numbered, so the order list can show it";
    ASSERT_FALSE(x.recorder.orders.empty());
    EXPECT_EQ(x.recorder.orders.back().Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(tooMany.OrderId), QString::fromUtf8("可用数量不足：委托卖出1100，可用1000"));
    EXPECT_TRUE(Logged(mark, QStringLiteral("Sell of 1100 600000.SH in account 10001 refused: 1000 available")));
    held = x.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(held.Available, 1000);
    EXPECT_EQ(held.Frozen, 0);
    EXPECT_EQ(held.Unfilled, 0);
    EXPECT_EQ(x.recorder.stored.size(), toldBefore) << "nothing changed, nothing to show";
    EXPECT_FALSE(MockCancelOrder(tooMany.OrderId)) << "a refused order is not on the book";

    // Selling the 1,000 available at 10.50 works: all of them frozen.
    Order sell = MakeOrder(kStock, Side_Sell, OF_None, 10.5, 1000);
    MockSubmitOrder(sell);
    EXPECT_EQ(sell.Status, OS_Reported);
    held = x.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(held.Available, 0);
    EXPECT_EQ(held.Frozen, 1000);
    EXPECT_EQ(held.Unfilled, 1000);
    // While it works, not one more share can be sold.
    Order more = MakeOrder(kStock, Side_Sell, OF_None, 10.5, 100);
    MockSubmitOrder(more);
    EXPECT_EQ(more.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(more.OrderId), QString::fromUtf8("可用数量不足：委托卖出100，可用0"));

    // Filled: 100 left (today's), 1,000 x 10.50 = 10,500 received.
    MockOrderSuccess(sell);
    held = x.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(held.Total, 100);
    EXPECT_EQ(held.Available, 0);
    EXPECT_EQ(held.Frozen, 0);
    EXPECT_EQ(held.Unfilled, 0);
    const Fund stock = x.FundOf(AT_Stock);
    EXPECT_DOUBLE_EQ(stock.Balance, 999000.0 + 10500.0);
    EXPECT_DOUBLE_EQ(stock.Available, 999000.0 + 10500.0);
    EXPECT_DOUBLE_EQ(stock.Frozen, 0.0);
}

// Which sells a counter holds to the available quantity: Shanghai and
// Shenzhen stocks and funds; not repos, futures or options.
TEST_F(SimulatedExchange, OnlyStockAndEtfSellsAreHeldToWhatIsHeld)
{
    ASSERT_TRUE(x.accounts.LocalAccounts().AddPosition(Holding(kSzStock, 200)));
    const struct
    {
        const char* name;
        INSTRUMENT instrument;
        uint8_t offset;
        int32_t quantity;
        uint8_t status;
    } cases[] = {
        {"etf_not_held", kEtf, OF_None, 100, OS_Invalid},
        {"sz_stock_beyond_200", kSzStock, OF_None, 300, OS_Invalid},
        {"sz_stock_within_200", kSzStock, OF_None, 200, OS_Reported},
        {"repo", kRepo, OF_None, 10, OS_Reported},
        {"futures_sell_to_open", kFutures, OF_Open, 1, OS_Reported},
        {"sh_option_sell_to_open", kShOption, OF_Open, 1, OS_Reported},
    };
    for (const auto& c : cases) {
        Order order = MakeOrder(c.instrument, Side_Sell, c.offset, 1.0, c.quantity);
        MockSubmitOrder(order);
        EXPECT_EQ(order.Status, c.status) << c.name;
        EXPECT_EQ(ReasonOf(order.OrderId).isEmpty(), c.status != OS_Invalid) << c.name;
    }
    EXPECT_EQ(x.PositionOf(kSzStock, PS_Stock).Available, 0);
    EXPECT_EQ(x.PositionOf(kFutures, PS_ShortSpeculation).Unfilled, 1) << "futures keep going short";
}

// Sells from several threads (the GUI, the algorithmic trader, the hedge
// managers) never pass on the same shares: 1,000 available, twenty sells of 100.
TEST_F(SimulatedExchange, ConcurrentSellsNeverOversell)
{
    ResetExchangeHandlers();  // the order store's own handlers, safe on any thread
    ASSERT_TRUE(x.accounts.LocalAccounts().AddPosition(Holding(kStock, 1000)));
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int t = 0; t < 20; ++t)
        threads.emplace_back([&] {
            Order order = MakeOrder(kStock, Side_Sell, OF_None, 10.0, 100);
            MockSubmitOrder(order);
            if (order.Status == OS_Reported)
                ++accepted;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(accepted.load(), 10);
    const Position1 held = x.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(held.Available, 0);
    EXPECT_EQ(held.Frozen, 1000);
}

TEST_F(SimulatedExchange, TheDefaultHandlersFileInTheOrderStore)
{
    ResetExchangeHandlers();
    Order order = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    MockSubmitOrder(order);
    MockOrderSuccess(order);
    const Order* stored = OrderStore::Instance()->FindOrder(order.OrderId);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Status, OS_Filled);
    std::vector<const Trade*> trades;
    OrderStore::Instance()->GetTrades(trades);
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0]->TradeNo, 900000001);
    EXPECT_EQ(x.PositionOf(kStock, PS_Stock).Total, 100);
}

// ---- the day tables --------------------------------------------------------

namespace {

std::vector<QVariantList> Rows(const QString& sql)
{
    std::vector<QVariantList> rows;
    QSqlQuery query(GetDatabase()->Connection());
    if (!query.exec(sql)) {
        ADD_FAILURE() << sql.toStdString();
        return rows;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        rows.push_back(row);
    }
    return rows;
}

class SimulatedExchangeDb : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<InstalledDb>(GetParam(), QStringList{});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        x = std::make_unique<ExchangeTest>();
    }
    void TearDown() override
    {
        x.reset();
        db.reset();
        SetToday(0);
    }

    void Fill(Order order)
    {
        MockSubmitOrder(order);
        EXPECT_EQ(order.Status, OS_Reported) << "a refused order fills nothing";
        MockOrderSuccess(order);
    }

    std::unique_ptr<InstalledDb> db;
    std::unique_ptr<ExchangeTest> x;
};

} // namespace

TEST_P(SimulatedExchangeDb, FillsWriteTheRunningLinesOnceAndUpdateThem)
{
    Order submitted = MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100);
    MockSubmitOrder(submitted);
    EXPECT_TRUE(Rows("select * from fund_account_stock").empty()) << "a submission alone is not saved";

    MockOrderSuccess(submitted);
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 4000.0, 1, HF_Hedge));

    auto stockFunds = Rows("select TradeDate, Account, FundBalanceCurrent, FundAvail, FundBalanceLast, "
                           "TotalAsset, FrozenAmount, Currency from fund_account_stock");
    ASSERT_EQ(stockFunds.size(), 1u);
    EXPECT_EQ(stockFunds[0][0].toString(), "0");
    EXPECT_EQ(stockFunds[0][1].toInt(), kAccount);
    EXPECT_DOUBLE_EQ(stockFunds[0][2].toDouble(), 998950.0);
    EXPECT_DOUBLE_EQ(stockFunds[0][3].toDouble(), 998950.0) << "available saved as the balance";
    EXPECT_DOUBLE_EQ(stockFunds[0][4].toDouble(), 1000000.0);
    EXPECT_DOUBLE_EQ(stockFunds[0][5].toDouble(), 998950.0);
    EXPECT_DOUBLE_EQ(stockFunds[0][6].toDouble(), 0.0);
    EXPECT_EQ(stockFunds[0][7].toString(), "RMB");

    const Fund futures = x->FundOf(AT_Futures);
    auto futuresFunds = Rows(
        "select Account, TradeDate, MarginOccupied, ClientEquity, FundAvail, Currency from fund_account_fut_opt");
    ASSERT_EQ(futuresFunds.size(), 1u);
    EXPECT_EQ(futuresFunds[0][0].toInt(), kAccount);
    EXPECT_EQ(futuresFunds[0][1].toString(), "0");
    EXPECT_NEAR(futuresFunds[0][2].toDouble(), futures.Margin, 0.005);
    EXPECT_NEAR(futuresFunds[0][3].toDouble(), futures.Balance, 0.005);
    EXPECT_NEAR(futuresFunds[0][4].toDouble(), futures.Available, 0.005);
    EXPECT_GT(futures.Margin, 0.0);

    auto stockLines = Rows("select TradeDate, Account, SecuCode, Position, Available, FrozenQuantity, Cost, Close, "
                           "PreClose, FloatingPL, MarketValue, FrozenMarketValue from position_stock");
    ASSERT_EQ(stockLines.size(), 1u);
    EXPECT_EQ(stockLines[0][0].toString(), "0");
    EXPECT_EQ(stockLines[0][1].toString(), "10001");
    EXPECT_EQ(stockLines[0][2].toString(), "600000.SH");
    EXPECT_EQ(stockLines[0][3].toInt(), 100);
    EXPECT_EQ(stockLines[0][4].toInt(), 100) << "available saved as the total";
    for (int column = 5; column <= 11; ++column)
        EXPECT_DOUBLE_EQ(stockLines[0][column].toDouble(), 0.0) << column;

    auto futuresLines = Rows(
        "select TradeDate, Account, SecuCode, Direction, Hedge, Position, Available, Frozen from position_fut_opt");
    ASSERT_EQ(futuresLines.size(), 1u);
    EXPECT_EQ(futuresLines[0][2].toString(), "IF2106.CFE");
    EXPECT_EQ(futuresLines[0][3].toString(), QString::fromUtf8("买"));
    EXPECT_EQ(futuresLines[0][4].toString(), QString::fromUtf8("套保")) << "slot 3: long hedge";
    EXPECT_DOUBLE_EQ(futuresLines[0][5].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(futuresLines[0][6].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(futuresLines[0][7].toDouble(), 0.0);

    // A second fill of each: the same rows, updated. The futures line has
    // 1,800,000 left, the margin of 2 at 3,000.
    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 200));
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 3000.0, 2, HF_Hedge));
    stockFunds = Rows("select FundBalanceCurrent from fund_account_stock where TradeDate='0'");
    ASSERT_EQ(stockFunds.size(), 1u);
    EXPECT_DOUBLE_EQ(stockFunds[0][0].toDouble(), 998950.0 - 2000.0);
    futuresFunds = Rows("select MarginOccupied from fund_account_fut_opt");
    ASSERT_EQ(futuresFunds.size(), 1u);
    EXPECT_NEAR(futuresFunds[0][0].toDouble(), x->FundOf(AT_Futures).Margin, 0.005);
    stockLines = Rows("select Position, Available from position_stock");
    ASSERT_EQ(stockLines.size(), 1u);
    EXPECT_EQ(stockLines[0][0].toInt(), 300);
    EXPECT_EQ(stockLines[0][1].toInt(), 300);
    futuresLines = Rows("select Position from position_fut_opt");
    ASSERT_EQ(futuresLines.size(), 1u);
    EXPECT_DOUBLE_EQ(futuresLines[0][0].toDouble(), 3.0);
}

TEST_P(SimulatedExchangeDb, SavedLinesReadBackAsTheRunningLines)
{
    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100));
    Fill(MakeOrder(kQuotedStock, Side_Buy, OF_Open, 3.0, 400));
    Fill(MakeOrder(kQuotedStock, Side_Buy, OF_Open, 3.0, 100));
    Fill(MakeOrder(kFutures, Side_Sell, OF_Open, 4000.0, 1, HF_Speculation));
    ASSERT_EQ(Rows("select Position from position_stock where SecuCode='600''77.SH'").size(), 1u)
        << "a code with a quote is matched, not duplicated";

    // The next login loads trade date 0 into a fresh store.
    const Fund stockBefore = x->FundOf(AT_Stock);
    x.reset();
    {
        AccountManager reloaded(QString(), false);
        Securities securities;
        SecuInfo quoted;
        quoted.Id = kQuotedStock;
        std::strcpy(quoted.Code, "600'77");
        quoted.SecurityClass = SECU_STOCK;
        quoted.Market = MARKET_SSE;
        securities.manager().AddSecuInfo(quoted);
        reloaded.LoadAccountFundsAndPositions(0, kAccount, QString());
        TradeAccount* account = reloaded.LocalAccounts().Find(kAccount);
        ASSERT_NE(account, nullptr);
        std::vector<Position1> lines;
        account->CopyPositions(lines);
        ASSERT_EQ(lines.size(), 3u);
        ASSERT_NE(account->FindPosition(kStock, PS_Stock), nullptr);
        EXPECT_EQ(account->FindPosition(kStock, PS_Stock)->Total, 100);
        ASSERT_NE(account->FindPosition(kQuotedStock, PS_Stock), nullptr);
        EXPECT_EQ(account->FindPosition(kQuotedStock, PS_Stock)->Total, 500);
        ASSERT_NE(account->FindPosition(kFutures, PS_ShortSpeculation), nullptr);
        EXPECT_EQ(account->FindPosition(kFutures, PS_ShortSpeculation)->Total, 1);
        const Fund* stock = account->FindFund(AT_Stock);
        ASSERT_NE(stock, nullptr);
        EXPECT_DOUBLE_EQ(stock->Balance, stockBefore.Balance);
    }
}

// Rows stored under another form of a code (a bare "600000", as older demo
// data had) are the same lines as the saved ones: each start and save leaves
// the positions as they were instead of adding them up.
TEST_P(SimulatedExchangeDb, StartAndSaveCyclesKeepThePositions)
{
    x.reset();
    QSqlQuery query(GetDatabase()->Connection());
    for (const char* sql :
         {"insert into fund_account_stock (TradeDate, Account, FundBalanceCurrent, FundAvail, FundBalanceLast, "
          "TotalAsset) values ('0', 10001, 1000000, 1000000, 1000000, 1000000)",
          "insert into position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available) values "
          "('0', '10001', '600000', 'PFYH', 1000, 1000)",
          "insert into position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available) values "
          "('0', '10001', '000001.SZ', 'PAYH', 300, 300)",
          "insert into position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available) values "
          "('0', '10002', '600000', 'PFYH', 700, 700)"})
        ASSERT_TRUE(query.exec(QString::fromLatin1(sql))) << sql;

    Securities securities;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        AccountManager accounts(QString(), false);
        accounts.LoadAccountFundsAndPositions(0, kAccount, QString());
        TradeAccount* account = accounts.LocalAccounts().Find(kAccount);
        ASSERT_NE(account, nullptr) << "cycle " << cycle;
        const Position1* first = account->FindPosition(kStock, PS_Stock);
        const Position1* second = account->FindPosition(kSzStock, PS_Stock);
        ASSERT_TRUE(first && second) << "cycle " << cycle;
        EXPECT_EQ(first->Total, 1000) << "cycle " << cycle;
        EXPECT_EQ(second->Total, 300) << "cycle " << cycle;
        SaveLocalFundsAndPositions();
    }
    const auto lines = Rows("select Account, SecuCode, Position from position_stock order by Account, SecuCode");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0][1].toString(), "000001.SZ");
    EXPECT_EQ(lines[0][2].toInt(), 300);
    EXPECT_EQ(lines[1][1].toString(), "600000.SH") << "the bare code is replaced by the saved form";
    EXPECT_EQ(lines[1][2].toInt(), 1000);
    EXPECT_EQ(lines[2][0].toString(), "10002");
    EXPECT_EQ(lines[2][1].toString(), "600000") << "another account's row is not touched";
}

// A position's save drops the line's other code forms only together with its
// own row, and a position of an unknown instrument (id 0) drops nothing: every
// unknown code would otherwise count as another form of it.
TEST_P(SimulatedExchangeDb, APositionSaveDropsOtherCodeFormsOnlyWithItsOwnRow)
{
    x.reset();
    QSqlQuery query(GetDatabase()->Connection());
    for (const char* code : {"600000", "XX0001", "XX0002"})
        ASSERT_TRUE(query.exec(QString("insert into position_stock (TradeDate, Account, SecuCode, SecuName, "
                                       "Position, Available) values ('0', '10001', '%1', 'n', 1000, 1000)")
                                   .arg(code)));
    const auto codes = [] {
        QStringList stored;
        for (const QVariantList& row : Rows("select SecuCode from position_stock order by SecuCode"))
            stored << row[0].toString();
        return stored;
    };
    Securities securities;
    const auto save = [](INSTRUMENT instrument) {
        AccountManager accounts(QString(), false);
        Position1 position;
        position.Account = kAccount;
        position.Instrument = instrument;
        position.Slot = PS_Stock;
        position.Total = 1000;
        accounts.LocalAccounts().AddPosition(position);
        SaveLocalFundsAndPositions();
    };

    save(0);
    EXPECT_TRUE(codes().contains("XX0001") && codes().contains("XX0002")) << codes().join(',').toStdString();

    QString error;
    if (GetParam() == Backend::MariaDB)
        ASSERT_TRUE(TestDb::RefuseWrites(db->manager(), "INSERT", "position_stock", &error)) << error.toStdString();
    else
        ASSERT_TRUE(query.exec("create trigger refuse_position before insert on position_stock "
                               "begin select raise(abort, 'refused'); end"))
            << query.lastError().text().toStdString();
    save(kStock);
    EXPECT_TRUE(codes().contains("600000")) << "the bare form stays while the saved form cannot be written";
    EXPECT_FALSE(codes().contains("600000.SH"));
}

TEST_P(SimulatedExchangeDb, WithoutAnOpenDatabaseNothingIsSaved)
{
    InstallDatabase(nullptr);
    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100));
    EXPECT_EQ(x->PositionOf(kStock, PS_Stock).Total, 100) << "the store keeps the fill";
    InstallDatabase(&db->manager());
    EXPECT_TRUE(Rows("select * from position_stock").empty());
    SaveLocalFundsAndPositions();
    EXPECT_EQ(Rows("select * from position_stock").size(), 1u) << "the next save writes it";
}

// Points the test's database manager at a cutting proxy in front of the
// test MariaDB.
void ConnectThrough(DatabaseManager& manager, const TestDb::CutProxy& proxy)
{
    ASSERT_TRUE(proxy.ok());
    manager.SetServer(QStringLiteral("127.0.0.1"));
    manager.SetPort(proxy.port());
    ASSERT_TRUE(manager.Connect());
}

// The server commits a fill's position line but its answer is lost on the
// way back: the line is there once, the commit is not sent again, and the log
// says the outcome was unknown rather than that the save failed.
TEST_P(SimulatedExchangeDb, PositionLineIsStoredOnceWhenTheCommitAnswerIsLost)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    DatabaseManager& manager = db->manager();
    ASSERT_NO_FATAL_FAILURE(ConnectThrough(manager, proxy));
    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    const int mark = TestLog::Mark();

    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100));

    EXPECT_TRUE(proxy.CutDone());
    EXPECT_EQ(proxy.Forwarded(), 1) << "the commit was sent again";
    const QString log = TestLog::MessagesSince(mark).join('\n');
    EXPECT_TRUE(log.contains("sql outcome unknown :commit of the running lines")) << log.toStdString();
    EXPECT_FALSE(log.contains("sql error")) << log.toStdString();
    ASSERT_TRUE(manager.Reopen());
    const auto lines = Rows("select Position from position_stock");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0].toInt(), 100);
    EXPECT_EQ(Rows("select * from fund_account_stock").size(), 1u) << "the fill's other lines are saved";
}

// The answer to the position line's insert is lost inside its transaction:
// the server drops the uncommitted line with the session, nothing of the
// group stays, and the next save writes the line whole.
TEST_P(SimulatedExchangeDb, PositionLineLostInsideItsTransactionIsWrittenByTheNextSave)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    DatabaseManager& manager = db->manager();
    ASSERT_NO_FATAL_FAILURE(ConnectThrough(manager, proxy));
    proxy.Arm("insert into position_stock", TestDb::CutProxy::Cut::DropReply);

    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100));
    EXPECT_TRUE(proxy.CutDone());
    ASSERT_TRUE(manager.Reopen());
    EXPECT_TRUE(Rows("select * from position_stock").empty());

    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100));
    const auto lines = Rows("select Position from position_stock");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0].toInt(), 200);
}

// A network cut that no close reaches: the server keeps the cut session, its
// open transaction and the position line's locks. The next save waits a few
// seconds, not the server's 50, and the user is told plainly why the line
// was not saved.
TEST_P(SimulatedExchangeDb, PositionLineLockedByACutSessionIsToldPlainly)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    DatabaseManager& manager = db->manager();
    ASSERT_NO_FATAL_FAILURE(ConnectThrough(manager, proxy));
    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100));
    ASSERT_EQ(Rows("select Position from position_stock").size(), 1u);

    // The line's update goes out; its commit never reaches the server.
    proxy.Arm("commit", TestDb::CutProxy::Cut::Stall);
    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100));
    ASSERT_TRUE(proxy.CutDone());
    EXPECT_EQ(proxy.Forwarded(), 0);

    const int mark = TestLog::Mark();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Fill(MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[0].text,
              QString::fromUtf8("持仓记录正被一个已中断的早先连接锁定，本次持仓未能保存，请稍后再试。"));
    const QString log = TestLog::MessagesSince(mark).join('\n');
    EXPECT_TRUE(log.contains("errcode = 1205")) << log.toStdString();
    EXPECT_TRUE(log.contains("the running lines are locked by an earlier session")) << log.toStdString();
    // The bound is the save's alone: the session is back at the server's own wait.
    const auto wait = Rows("select @@session.innodb_lock_wait_timeout = @@global.innodb_lock_wait_timeout");
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_EQ(wait[0][0].toInt(), 1);
    // The stored line is still the first fill's: the cut update was never committed.
    const auto lines = Rows("select Position from position_stock");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0].toInt(), 100);
}

namespace {

// A start of the program later in the day: a new order store and account
// store, the running lines loaded as at login, then the day restored.
struct Restarted
{
    Restarted()
    {
        accounts.LoadAccountFundsAndPositions(0, kAccount, QString());
        filed = RestoreSimulatedDay();
    }
    Fund FundOf(uint8_t kind)
    {
        return AccountLines::FundOf(accounts, kAccount, kind);
    }
    Position1 PositionOf(INSTRUMENT instrument, uint8_t slot)
    {
        return AccountLines::PositionOf(accounts, kAccount, instrument, slot);
    }
    uint8_t StatusOf(ORDER_ID id)
    {
        Order order;
        return orders.CopyOrder(id, order) ? order.Status : static_cast<uint8_t>(OS_None);
    }

    OrderStore orders;
    AccountManager accounts{QString(), false};
    int filed = 0;
};

void ExpectFundsHold(const Fund& fund, const char* which)
{
    EXPECT_NEAR(fund.Available, fund.Balance - fund.Margin - fund.Frozen, 0.005)
        << which << ": balance " << fund.Balance << ", margin " << fund.Margin << ", frozen " << fund.Frozen;
}

} // namespace

// IF2106 (multiplier 300, margin rate 1): one bought at 1,000 and filled
// (margin 300,000); two bought at 1,100 left working (660,000 frozen); one at
// 900 cancelled; 100 600000.SH bought at 10.50 and filled (1,050.00 paid),
// then 200 at 10.00 left working (2,000.00 frozen); the IF held sold at 1,150
// to close (above the working buy, which it would otherwise trade with), left
// working (its lot frozen). The last save was at the stock's fill, while the
// futures order worked.
class SimulatedDayDb : public SimulatedExchangeDb
{
protected:
    void TradeTheDay()
    {
        Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 1000.0, 1));
        futuresBuy = MakeOrder(kFutures, Side_Buy, OF_Open, 1100.0, 2);
        MockSubmitOrder(futuresBuy);
        Order cancelled = MakeOrder(kFutures, Side_Buy, OF_Open, 900.0, 1);
        MockSubmitOrder(cancelled);
        ASSERT_TRUE(MockCancelOrder(cancelled.OrderId));
        cancelledId = cancelled.OrderId;
        Order stock = MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100);
        MockSubmitOrder(stock);
        MockOrderSuccess(stock);
        stockFilledId = stock.OrderId;
        stockBuy = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 200);
        MockSubmitOrder(stockBuy);
        futuresSell = MakeOrder(kFutures, Side_Sell, OF_Close, 1150.0, 1);
        MockSubmitOrder(futuresSell);
        ASSERT_EQ(futuresSell.Status, OS_Reported);
    }

    Order futuresBuy, stockBuy, futuresSell;
    ORDER_ID cancelledId = -1, stockFilledId = -1;
};

TEST_P(SimulatedDayDb, ASameDayRestartKeepsTheOrdersTheFillsAndWhatTheyTieUp)
{
    TradeTheDay();
    // The start counter file is lost too: the restored day alone keeps the
    // next ids and fill numbers clear of its own.
    ASSERT_TRUE(QFile::remove(x->start.CounterFile()));
    x->start.Restart();
    Restarted day;
    EXPECT_EQ(day.filed, 6);
    EXPECT_EQ(day.StatusOf(futuresBuy.OrderId), OS_Reported);
    EXPECT_EQ(day.StatusOf(cancelledId), OS_Cancelled);
    EXPECT_EQ(day.StatusOf(stockFilledId), OS_Filled);
    EXPECT_EQ(day.StatusOf(stockBuy.OrderId), OS_Reported);
    EXPECT_EQ(day.StatusOf(futuresSell.OrderId), OS_Reported);
    std::vector<const Trade*> fills;
    day.orders.GetTrades(fills);
    ASSERT_EQ(fills.size(), 2u);
    for (const Trade* fill : fills)
        EXPECT_EQ(fill->Source, FS_Local) << fill->TradeNo;

    // Futures: equity 3,000,000, margin 300,000, 660,000 frozen for the
    // working buy, 3,000,000 - 300,000 - 660,000 = 2,040,000 available.
    const Fund futures = day.FundOf(AT_Futures);
    EXPECT_NEAR(futures.Balance, 3000000.0, 0.005);
    EXPECT_NEAR(futures.Margin, 300000.0, 0.005);
    EXPECT_NEAR(futures.Frozen, 660000.0, 0.005);
    EXPECT_NEAR(futures.Available, 2040000.0, 0.005);
    ExpectFundsHold(futures, "futures");
    // Stock: 1,000,000 - 1,050 = 998,950, of which 2,000 frozen: 996,950.
    const Fund stock = day.FundOf(AT_Stock);
    EXPECT_NEAR(stock.Balance, 998950.0, 0.005);
    EXPECT_NEAR(stock.Frozen, 2000.0, 0.005);
    EXPECT_NEAR(stock.Available, 996950.0, 0.005);
    ExpectFundsHold(stock, "stock");
    // The held lot is frozen for the working sell; 2 + 1 lots and 200 shares unfilled.
    const Position1 held = day.PositionOf(kFutures, PS_LongSpeculation);
    EXPECT_EQ(held.Total, 1);
    EXPECT_EQ(held.Available, 0);
    EXPECT_EQ(held.Frozen, 1);
    EXPECT_EQ(held.Unfilled, 3);
    EXPECT_EQ(day.PositionOf(kStock, PS_Stock).Unfilled, 200);
    // The 100 shares bought today are held but sell only from tomorrow, as
    // before the restart (the saved line has them all sellable).
    EXPECT_EQ(day.PositionOf(kStock, PS_Stock).Total, 100);
    EXPECT_EQ(day.PositionOf(kStock, PS_Stock).Available, 0);

    // The working orders still work here: the buy cancelled gives back its
    // 660,000; the stock buy fills with a number of this start.
    EXPECT_TRUE(MockCancelOrder(futuresBuy.OrderId));
    EXPECT_NEAR(day.FundOf(AT_Futures).Available, 2700000.0, 0.005);
    EXPECT_NEAR(day.FundOf(AT_Futures).Frozen, 0.0, 0.005);
    Order stored;
    ASSERT_TRUE(day.orders.CopyOrder(stockBuy.OrderId, stored));
    MockOrderSuccess(stored);
    fills.clear();
    day.orders.GetTrades(fills);
    EXPECT_EQ(fills.size(), 3u) << "the new fill is not taken for a restored one";
    EXPECT_NEAR(day.FundOf(AT_Stock).Balance, 998950.0 - 2000.0, 0.005);
    ExpectFundsHold(day.FundOf(AT_Stock), "stock after the fill");
    Order fresh = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 1);
    MockSubmitOrder(fresh);
    EXPECT_GT(fresh.OrderId, futuresSell.OrderId) << "no id of the day is given again";

    // Another start the same day finds each fill once and the states as they are now.
    Restarted again;
    EXPECT_EQ(again.StatusOf(futuresBuy.OrderId), OS_Cancelled);
    EXPECT_EQ(again.StatusOf(stockBuy.OrderId), OS_Filled);
    fills.clear();
    again.orders.GetTrades(fills);
    EXPECT_EQ(fills.size(), 3u);
    EXPECT_NEAR(again.FundOf(AT_Futures).Frozen, 0.0, 0.005);
    EXPECT_NEAR(again.FundOf(AT_Futures).Available, 2700000.0, 0.005);
    EXPECT_EQ(again.PositionOf(kStock, PS_Stock).Total, 300);
    EXPECT_EQ(again.PositionOf(kStock, PS_Stock).Available, 0);
}

// The day's orders and fills of the workstation are every user's: a login
// of a user who does not hold the account files them in the order book but
// takes none of them into his account store (the working orders' frozen and
// unfilled quantities, today's buys held back): no line of the account
// appears there.
TEST_P(SimulatedDayDb, AnotherUsersDayCreatesNoLineInTheStore)
{
    TradeTheDay();
    x->start.Restart();
    OrderStore orders;
    AccountManager accounts{QStringLiteral("someone-else"), false};
    accounts.LoadAccounts();
    accounts.LoadFundsAndPositions(0);
    ASSERT_FALSE(accounts.IsAccountLoaded(kAccount));
    EXPECT_EQ(RestoreSimulatedDay(), 6);
    EXPECT_EQ(accounts.LocalAccounts().Find(kAccount), nullptr);
    std::vector<Position1*> positions;
    accounts.GetAllPositions(positions);
    EXPECT_TRUE(positions.empty());
}

// A saved line whose last save failed holds fewer sellable shares than
// today's buys: the restart takes back what it has, never below 0, and says so.
TEST_P(SimulatedDayDb, ARestartNeverTakesTheSellableBelowZero)
{
    TradeTheDay();
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("update position_stock set Available = 40")));
    x->start.Restart();
    const int mark = TestLog::Mark();
    Restarted day;
    EXPECT_EQ(day.PositionOf(kStock, PS_Stock).Total, 100);
    EXPECT_EQ(day.PositionOf(kStock, PS_Stock).Available, 0);
    EXPECT_TRUE(Logged(mark, QStringLiteral("is more than the 40 sellable the saved position holds; sellable set to 0")));
}

// A close-first (先平) buy of 5 against 3 held short, working at a restart:
// it closes the 3 (frozen in the short line) and opens 2, which alone freeze
// margin, 2 x 1,000 x 300 = 600,000, after the restart as before it. The
// short's margin is 3 x 300,000 = 900,000: 3,000,000 - 900,000 - 600,000 =
// 1,500,000 available; the cancel gives back the 600,000 and the 3 short.
TEST_P(SimulatedDayDb, ARestoredCloseFirstOrderClosesBeforeItOpens)
{
    Fill(MakeOrder(kFutures, Side_Sell, OF_Open, 1000.0, 3));
    Order closeFirst = MakeOrder(kFutures, Side_Buy, OF_CloseOldFirst, 1000.0, 5);
    MockSubmitOrder(closeFirst);
    ASSERT_EQ(closeFirst.Status, OS_Reported);
    x->start.Restart();
    Restarted day;
    const Fund futures = day.FundOf(AT_Futures);
    EXPECT_NEAR(futures.Margin, 900000.0, 0.005);
    EXPECT_NEAR(futures.Frozen, 600000.0, 0.005);
    EXPECT_NEAR(futures.Available, 1500000.0, 0.005);
    ExpectFundsHold(futures, "futures");
    EXPECT_EQ(day.PositionOf(kFutures, PS_ShortSpeculation).Frozen, 3);
    EXPECT_EQ(day.PositionOf(kFutures, PS_ShortSpeculation).Available, 0);
    EXPECT_EQ(day.PositionOf(kFutures, PS_LongSpeculation).Unfilled, 2);

    EXPECT_TRUE(MockCancelOrder(closeFirst.OrderId));
    const Fund released = day.FundOf(AT_Futures);
    EXPECT_NEAR(released.Frozen, 0.0, 0.005);
    EXPECT_NEAR(released.Available, 2100000.0, 0.005);
    EXPECT_EQ(day.PositionOf(kFutures, PS_ShortSpeculation).Available, 3);
    EXPECT_EQ(day.PositionOf(kFutures, PS_LongSpeculation).Unfilled, 0);
}

// The next day nothing of the day before is restored, and the futures fund is
// its equity less the margin of what is held: 3,000,000 - 300,000 = 2,700,000,
// nothing frozen for an order that no longer exists.
TEST_P(SimulatedDayDb, ARestartOnALaterDayStartsClean)
{
    TradeTheDay();
    SetToday(QDate::currentDate().addDays(1).toString(QStringLiteral("yyyyMMdd")).toInt());
    x->start.Restart();
    Restarted day;
    EXPECT_EQ(day.filed, 0);
    EXPECT_EQ(day.StatusOf(futuresBuy.OrderId), OS_None);
    std::vector<const Trade*> fills;
    day.orders.GetTrades(fills);
    EXPECT_TRUE(fills.empty());
    const Fund futures = day.FundOf(AT_Futures);
    EXPECT_NEAR(futures.Margin, 300000.0, 0.005);
    EXPECT_NEAR(futures.Frozen, 0.0, 0.005);
    EXPECT_NEAR(futures.Available, 2700000.0, 0.005);
    ExpectFundsHold(futures, "futures");
    EXPECT_EQ(day.PositionOf(kFutures, PS_LongSpeculation).Unfilled, 0);
    EXPECT_EQ(day.PositionOf(kFutures, PS_LongSpeculation).Available, 1);
    EXPECT_TRUE(Rows("select OrderId from sim_day_order").empty()) << "the earlier day's rows are dropped";
    // But for the day's two fills, which the counter has not answered yet.
    EXPECT_TRUE(Rows("select TradeNo from sim_day_trade where ForCounter<>1").empty());
    EXPECT_EQ(Rows("select TradeNo from sim_day_trade where ForCounter=1").size(), 2u);
}

// The fills this exchange made are kept for the counter, in the order they
// were numbered, across a restart; ready-made ones (a manual deal, an
// imported deal numbered like a local fill) are the counter's own and not.
TEST_P(SimulatedDayDb, TheDayKeepsWhichFillsTheCounterBooks)
{
    Order first = MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100);
    MockSubmitOrder(first);
    MockOrderSuccess(first);
    Trade manual;
    manual.TradeNo = 500;
    manual.OrderId = 9001;
    manual.Account = kAccount;
    manual.Instrument = kStock;
    manual.MatchedQuantity = 100;
    manual.MatchedPrice = 10.0;
    manual.Direction = Side_Buy;
    manual.Offset = OF_Open;
    ASSERT_TRUE(ApplyManualTrade(manual));
    Trade imported = manual;
    imported.TradeNo = NextLocalTradeNo();
    imported.Source = FS_Local;
    ASSERT_TRUE(ApplyManualTrade(imported));
    Order second = MakeOrder(kFutures, Side_Buy, OF_Open, 1000.0, 1);
    MockSubmitOrder(second);
    MockOrderSuccess(second);

    auto counterFills = [] {
        std::vector<CounterFill> fills;
        LoadDayFillsForCounter(fills);
        std::vector<ORDER_ID> orders;
        for (const CounterFill& fill : fills) {
            EXPECT_EQ(fill.trade.Source, FS_Local);
            orders.push_back(fill.trade.OrderId);
        }
        return orders;
    };
    EXPECT_EQ(counterFills(), (std::vector<ORDER_ID>{first.OrderId, second.OrderId}));
    x->start.Restart();
    Restarted day;
    EXPECT_EQ(counterFills(), (std::vector<ORDER_ID>{first.OrderId, second.OrderId}));
}

// A data file whose day table predates the counter's mark: the first start
// adds the column, so the day's fills are still written and come back.
TEST_P(SimulatedDayDb, AnEarlierDayTableTakesTheCountersMark)
{
    {
        QSqlQuery q(GetDatabase()->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE sim_day_trade")));
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE sim_day_trade (TradeDate INTEGER NOT NULL, Source INTEGER NOT NULL, "
            "TradeNo BIGINT NOT NULL, OrderId BIGINT NOT NULL, Account INTEGER NOT NULL, Record BLOB NOT NULL, "
            "PRIMARY KEY (TradeDate, Source, TradeNo))")))
            << q.lastError().text().toStdString();
    }
    EXPECT_EQ(RestoreSimulatedDay(), 0);  // the day's start: nothing kept yet
    const QSqlRecord columns = GetDatabase()->Connection().record(QStringLiteral("sim_day_trade"));
    for (const char* column : {"ForCounter", "Closed", "UserName", "CloseQuantity", "CloseCost", "CloseMargin",
                               "CloseTodayQuantity", "CloseTodayCost", "CloseTodayMargin"})
        EXPECT_TRUE(columns.contains(QLatin1String(column))) << column;
    Order buy = MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100);
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    x->start.Restart();
    Restarted day;
    EXPECT_EQ(day.StatusOf(buy.OrderId), OS_Filled);
    std::vector<CounterFill> fills;
    LoadDayFillsForCounter(fills);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].trade.OrderId, buy.OrderId);
}

// The futures account as a counter keeps it, across a same-day restart
// (IF2106, x 300, margin rate 1): bought 1 at 1,000 (300,000 taken) and 1 at
// 1,100 (330,000), 1 sold to close at 1,200. The close gives back the
// average lot's 315,000 and books 1,200 x 300 - 315,000 = 45,000; the lot
// left, marked at its last fill (1,200), gains 45,000 more. A buy of 1 at
// 1,000 works (300,000 frozen). 权益 3,000,000 + 45,000 + 45,000 =
// 3,090,000, 占用保证金 315,000, 可用 3,090,000 - 315,000 - 300,000 =
// 2,475,000; a tick at 1,250 then adds 15,000 to both.
TEST_P(SimulatedDayDb, ASameDayRestartShowsTheSameEquityMarginAndAvailable)
{
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 1000.0, 1));
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 1100.0, 1));
    Fill(MakeOrder(kFutures, Side_Sell, OF_Close, 1200.0, 1));
    Order working = MakeOrder(kFutures, Side_Buy, OF_Open, 1000.0, 1);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);

    const auto expect = [](const Fund& fund, double dynamic, double available, const char* when) {
        EXPECT_NEAR(fund.InitialEquity, 3000000.0, 0.005) << when;
        EXPECT_NEAR(fund.Balance, 3045000.0, 0.005) << when;
        EXPECT_NEAR(fund.DynamicEquity, dynamic, 0.005) << when;
        EXPECT_NEAR(fund.TodayPL, dynamic - 3000000.0, 0.005) << when;
        EXPECT_NEAR(fund.Margin, 315000.0, 0.005) << when;
        EXPECT_NEAR(fund.Frozen, 300000.0, 0.005) << when;
        EXPECT_NEAR(fund.Available, available, 0.005) << when;
    };
    expect(x->FundOf(AT_Futures), 3090000.0, 2475000.0, "before the restart");
    x->start.Restart();
    Restarted day;
    expect(day.FundOf(AT_Futures), 3090000.0, 2475000.0, "after the restart");
    EXPECT_EQ(day.PositionOf(kFutures, PS_LongSpeculation).Total, 1);
    std::vector<Fund*> changed;
    EXPECT_TRUE(day.accounts.MarkPrice(kFutures, 1250.0, changed));
    expect(day.FundOf(AT_Futures), 3105000.0, 2490000.0, "marked at 1,250 after the restart");

    // The last lot closed at 1,250 after the restart: 1,250 x 300 - 315,000
    // more booked, no margin left.
    Order close = MakeOrder(kFutures, Side_Sell, OF_Close, 1250.0, 1);
    MockSubmitOrder(close);
    MockOrderSuccess(close);
    const Fund closed = day.FundOf(AT_Futures);
    EXPECT_NEAR(closed.Margin, 0.0, 0.005);
    EXPECT_NEAR(closed.Balance, 3105000.0, 0.005);
    EXPECT_NEAR(closed.DynamicEquity, 3105000.0, 0.005);
    EXPECT_NEAR(closed.Available, 3105000.0 - 300000.0, 0.005);
}

// A database of the earlier version has no day tables: the first start makes
// them, in the database's dialect, with no critical line, and the day is kept.
TEST_P(SimulatedDayDb, AnEarlierDatabaseGainsTheDayTablesAtStart)
{
    {
        QSqlQuery q(GetDatabase()->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE sim_day_order"))) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE sim_day_trade"))) << q.lastError().text().toStdString();
    }
    const int mark = TestLog::Mark();
    EXPECT_EQ(RestoreSimulatedDay(), 0);
    Order buy = MakeOrder(kStock, Side_Buy, OF_Open, 10.5, 100);
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(line, &level, &message)) {
            EXPECT_NE(level, QChar('C')) << message.toStdString();
        }
    }
    const QStringList tables = GetDatabase()->Connection().tables();
    EXPECT_TRUE(tables.contains("sim_day_order") && tables.contains("sim_day_trade")) << tables.join(',').toStdString();
    x->start.Restart();
    Restarted day;
    EXPECT_EQ(day.StatusOf(buy.OrderId), OS_Filled);
    std::vector<CounterFill> fills;
    LoadDayFillsForCounter(fills);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].trade.OrderId, buy.OrderId);
}

// One fill, one write: the order's state, its fill with the counter's mark,
// the funds and the positions go in one transaction. A position write that
// fails leaves nothing of the fill stored: the order row as accepted, no
// fill, the running lines as before. The next save writes all of it.
TEST_P(SimulatedDayDb, AFillIsStoredWholeOrNotAtAll)
{
    Order buy = MakeOrder(kFutures, Side_Buy, OF_Open, 1000.0, 1);
    MockSubmitOrder(buy);
    ASSERT_EQ(buy.Status, OS_Reported);
    const auto status = [&] {
        const auto rows = Rows(QStringLiteral("select Status from sim_day_order where OrderId=%1").arg(buy.OrderId));
        return rows.size() == 1 ? rows[0][0].toInt() : -1;
    };
    ASSERT_EQ(status(), OS_Reported);
    QString error;
    ASSERT_TRUE(TestDb::RefuseWrites(db->manager(), "INSERT", "position_fut_opt", &error)) << error.toStdString();

    MockOrderSuccess(buy);
    EXPECT_EQ(x->PositionOf(kFutures, PS_LongSpeculation).Total, 1) << "the store keeps the fill";
    EXPECT_EQ(status(), OS_Reported) << "the filled state went with the rest";
    EXPECT_TRUE(Rows("select TradeNo from sim_day_trade").empty());
    EXPECT_TRUE(Rows("select Account from fund_account_fut_opt").empty());
    EXPECT_TRUE(Rows("select Account from fund_account_stock").empty());
    EXPECT_TRUE(Rows("select Account from position_fut_opt").empty());

    {
        QSqlQuery q(GetDatabase()->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_insert_position_fut_opt")))
            << q.lastError().text().toStdString();
    }
    SaveLocalFundsAndPositions();
    EXPECT_EQ(status(), OS_Filled);
    const auto fills = Rows("select ForCounter from sim_day_trade");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0][0].toInt(), 1) << "the counter's mark";
    const auto lines = Rows("select Position, Margin, Cost from position_fut_opt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0][0].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(lines[0][1].toDouble(), 300000.0);
    EXPECT_DOUBLE_EQ(lines[0][2].toDouble(), 300000.0);
    EXPECT_EQ(Rows("select Account from fund_account_fut_opt").size(), 1u);
}

// The counter hears of a fill once the save that stores it committed, once:
// a fill whose save rolled back is not told (a restart would find its order
// working and unfilled). A close-first fill comes with its split, kept with
// the day's fill across a restart: 2 sold short at 1,000, then a buy 先平 of
// 3 closes the 2 and opens 1.
TEST_P(SimulatedDayDb, TheCounterHearsOfAFillOnlyOnceItIsStored)
{
    Fill(MakeOrder(kFutures, Side_Sell, OF_Open, 1000.0, 2));
    ASSERT_EQ(x->recorder.told.size(), 1u);
    EXPECT_EQ(x->recorder.told[0].closed, -1);
    QString error;
    ASSERT_TRUE(TestDb::RefuseWrites(db->manager(), "INSERT", "sim_day_trade", &error)) << error.toStdString();
    Order closeFirst = MakeOrder(kFutures, Side_Buy, OF_CloseOldFirst, 1000.0, 3);
    MockSubmitOrder(closeFirst);
    MockOrderSuccess(closeFirst);
    ASSERT_EQ(closeFirst.Status, OS_Filled);
    EXPECT_EQ(x->recorder.told.size(), 1u) << "its save rolled back: the counter hears nothing";

    {
        QSqlQuery q(GetDatabase()->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_insert_sim_day_trade")))
            << q.lastError().text().toStdString();
    }
    SaveLocalFundsAndPositions();
    ASSERT_EQ(x->recorder.told.size(), 2u) << "the save that stored it tells it";
    EXPECT_EQ(x->recorder.told[1].trade.OrderId, closeFirst.OrderId);
    EXPECT_EQ(x->recorder.told[1].trade.MatchedQuantity, 3);
    EXPECT_EQ(x->recorder.told[1].closed, 2);
    SaveLocalFundsAndPositions();
    EXPECT_EQ(x->recorder.told.size(), 2u) << "told once";

    x->start.Restart();
    Restarted day;
    std::vector<CounterFill> fills;
    LoadDayFillsForCounter(fills);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].closed, -1);
    EXPECT_EQ(fills[1].trade.OrderId, closeFirst.OrderId);
    EXPECT_EQ(fills[1].closed, 2) << "the split is kept with the day's fill";
}

// A fill's save failing at each of its statements, with an error or (MariaDB)
// the server gone for the statement and the layer's reopen: the fill is
// stored whole or not at all, its order's filled state with it, and the
// counter hears of it only once stored; the next save stores what waits, once.
// Each round buys one more IF lot at 100 (30,000 taken) on the lines the
// rounds before left.
TEST_P(SimulatedDayDb, AFillsSaveFailingAtAnyStatementStoresItWholeOrNotAtAll)
{
    using Kind = TestDb::FailingStatement::Kind;
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 100.0, 1));
    int statements = 0;
    {
        TestDb::FailingStatement counter;
        Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 100.0, 1));
        statements = counter.Count();
    }
    ASSERT_GT(statements, 3);
    const auto held = [] {
        const auto rows = Rows("select Position from position_fut_opt");
        return rows.size() == 1 ? rows[0][0].toInt() : -1;
    };
    const auto fills = [] { return static_cast<int>(Rows("select TradeNo from sim_day_trade").size()); };
    std::vector<Kind> kinds{Kind::Error};
    if (GetParam() == Backend::MariaDB)
        kinds.push_back(Kind::ServerAway);
    int lots = 2;
    for (Kind kind : kinds)
        for (int n = 1; n <= statements; ++n) {
            SCOPED_TRACE(testing::Message() << (kind == Kind::ServerAway ? "server away" : "error") << " at "
                                            << n);
            Order buy = MakeOrder(kFutures, Side_Buy, OF_Open, 100.0, 1);
            MockSubmitOrder(buy);
            ASSERT_EQ(buy.Status, OS_Reported);
            const size_t told = x->recorder.told.size();
            {
                TestDb::FailingStatement fault(n, kind, GetDatabase());
                MockOrderSuccess(buy);
            }
            ++lots;
            EXPECT_EQ(x->PositionOf(kFutures, PS_LongSpeculation).Total, lots) << "the store keeps the fill";
            if (kind == Kind::ServerAway) {
                ASSERT_TRUE(GetDatabase()->Reopen());
            }
            const auto status =
                Rows(QStringLiteral("select Status from sim_day_order where OrderId=%1").arg(buy.OrderId));
            const bool stored = held() == lots;
            if (stored) {
                EXPECT_EQ(fills(), lots);
                ASSERT_EQ(status.size(), 1u);
                EXPECT_EQ(status[0][0].toInt(), OS_Filled);
                EXPECT_EQ(x->recorder.told.size(), told + 1);
            } else {
                EXPECT_EQ(held(), lots - 1) << "a line stored in part";
                EXPECT_EQ(fills(), lots - 1) << "a fill stored without its line";
                EXPECT_TRUE(status.empty() || status[0][0].toInt() == OS_Reported) << "filled without its fill";
                EXPECT_EQ(x->recorder.told.size(), told) << "told of a fill not stored";
            }
            SaveLocalFundsAndPositions();
            EXPECT_EQ(held(), lots);
            EXPECT_EQ(fills(), lots);
            EXPECT_EQ(x->recorder.told.size(), told + 1) << "told once";
        }
    const auto line = Rows("select Position, Margin, Cost from position_fut_opt");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_DOUBLE_EQ(line[0][1].toDouble(), lots * 30000.0);
    EXPECT_DOUBLE_EQ(line[0][2].toDouble(), lots * 30000.0);
}

// A fill whose commit went through while its answer was lost: its records
// are written again by the next save, but no restore of the day (a login
// again in the same run) applies it on top of stored lines that hold it.
// IF bought at 100: one lot stored, a second whose commit's answer is lost.
TEST_P(SimulatedDayDb, AFillWhoseCommitAnswerIsLostIsCountedOnce)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    DatabaseManager& manager = db->manager();
    ASSERT_NO_FATAL_FAILURE(ConnectThrough(manager, proxy));
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 100.0, 1));
    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 100.0, 1));
    ASSERT_TRUE(proxy.CutDone());
    ASSERT_TRUE(manager.Reopen());
    const auto stored = Rows("select Position from position_fut_opt");
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0][0].toInt(), 2) << "the commit went through";

    x->start.Restart();
    Restarted day;
    EXPECT_EQ(day.PositionOf(kFutures, PS_LongSpeculation).Total, 2) << "the fill counted twice";
    SaveLocalFundsAndPositions();
    const auto lines = Rows("select Position, Margin from position_fut_opt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0].toInt(), 2);
    EXPECT_DOUBLE_EQ(lines[0][1].toDouble(), 60000.0);
    EXPECT_EQ(Rows("select TradeNo from sim_day_trade").size(), 2u);
}

// A day table the start cannot make (its name taken by a view) is said to
// the user at the start, not only logged. The run's saves then write the
// running lines without the day's records, never a table statement inside
// them, and its fills still reach the counter.
TEST_P(SimulatedDayDb, ADayTableThatCannotBeMadeIsSaidAtStart)
{
    {
        QSqlQuery q(GetDatabase()->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE sim_day_error"))) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE VIEW sim_day_error AS SELECT 1 AS TradeDate")))
            << q.lastError().text().toStdString();
    }
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_EQ(RestoreSimulatedDay(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 1u) << "said at the start";
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("sim_day_error")))
        << dialogs.Seen()[0].text.toStdString();

    Order refused = MakeOrder(kStock, Side_Sell, OF_Close, 10.0, 100);
    MockSubmitOrder(refused);
    ASSERT_EQ(refused.Status, OS_Invalid) << "a refusal's reason waits for the day as well";
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 1000.0, 1));
    Fill(MakeOrder(kFutures, Side_Buy, OF_Open, 1000.0, 1));
    const auto lines = Rows("select Position from position_fut_opt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0][0].toDouble(), 2.0) << "both fills' lines saved";
    EXPECT_EQ(x->recorder.told.size(), 2u);
    EXPECT_EQ(dialogs.Seen().size(), 1u) << "said once";
    QSqlQuery q(GetDatabase()->Connection());
    EXPECT_TRUE(q.exec(QStringLiteral("DROP VIEW sim_day_error"))) << q.lastError().text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, SimulatedDayDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Backends, SimulatedExchangeDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

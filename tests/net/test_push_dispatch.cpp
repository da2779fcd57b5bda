/*
 * Pushes records from a local desk server to a connected client and follows them through the
 * dispatch: a record goes into its store, then the window forwarders and the engines hear of it.
 * The fixture sets up server, client and stores, and recorders note the calls that come out.
 * Pushes are handled in the background, so a test waits for a recorded call or uses Settle before
 * it checks counts or that nothing happened. The marker order sent by Settle is seen by some
 * recorders and belongs in their counts.
 */
#include "ClientTestSupport.h"

#include "net/OTCClient.h"
#include "stores/AccountManager.h"
#include "stores/GUIPriceUpdator.h"
#include "stores/OrderStore.h"
#include "stores/TickStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace ClientTest;
using NetTest::DeskFixture;

namespace {

constexpr INSTRUMENT kPufa = 180000000000600000LL;
constexpr int32_t kAccount = 10001;

// A skipHedge of '1' keeps the order from the desk and risk managers, while the store, the order
// windows and the algo engine still get it.
Order MakeOrder(ORDER_ID id, char skipHedge = '0')
{
    Order order;
    order.OrderId = id;
    order.Status = OS_Reported;
    order.Account = kAccount;
    order.Instrument = kPufa;
    order.Price = 10.5;
    order.Quantity = 100;
    order.SkipHedgeFlag = skipHedge;
    return order;
}

Trade MakeTrade(int32_t number, ORDER_ID order)
{
    Trade trade;
    trade.TradeNo = number;
    trade.OrderId = order;
    trade.Account = kAccount;
    trade.Instrument = kPufa;
    trade.MatchedQuantity = 100;
    trade.MatchedPrice = 10.5;
    trade.StrategyId = 3;
    return trade;
}

class PriceListener : public ToUpdate
{
public:
    PriceListener() { active = true; }
    void UpdatePrice(const Tick& tick) override
    {
        // The price is stored before the count goes up, so a test that has seen the count can read
        // the matching price from its own thread.
        last = tick.Last;
        ++count;
    }
    std::atomic<double> last{0};
    std::atomic<int> count{0};
};

// A desk server, an application object whose main link is up (verification
// mode: it greets and sends nothing else), a tick store, the fake engines and
// the recorded window forwarders.
class PushDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        ClientOptions options;
        options.port = desk.Server().Port();
        env.reset(new ClientEnv(options));
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        ticks.Init({kPufa});
        // Installed before the link comes up, so that a store is in place for ticks from the first
        // message on.
        TickStore::SetInstance(&ticks);
        env->App().ConnectServer(OTCClient::VerificationMode);
        ASSERT_TRUE(env->WaitConnected());
        // The client can be connected before the server counts its session. Without this wait a
        // push could find no session to go to, and the tests expect it to return 1.
        ASSERT_TRUE(desk.Server().WaitForSessions(1, kWaitMs));
    }
    void TearDown() override
    {
        // The client goes first: its link and handlers must have ended before the tick store they
        // may use is withdrawn.
        env.reset();
        TickStore::SetInstance(nullptr);
    }

    template <class T>
    void Push(uint8_t type, uint8_t subtype, const T& record)
    {
        ASSERT_EQ(desk.Server().Push(type, subtype, &record, sizeof record), 1);
    }
    // Everything pushed before is handled once this marker order arrives:
    // one link handles its messages in arrival order.
    void Settle()
    {
        // Each call waits for one more marker than the last, because the marker order keeps the
        // same id and its earlier calls stay recorded. On the second call wanted is 2, so the
        // first marker cannot end the wait.
        const size_t wanted = ++markers;
        // The flag '1' keeps the marker away from the desk and risk managers, so their counts hold
        // only the test's own records; the algo engine does count it.
        desk.Server().PushOrder(MakeOrder(kMarker, '1'));
        ASSERT_TRUE(PumpUntil([&] {
            const Order* marker = OrderStore::Instance()->FindOrder(kMarker);
            size_t seen = 0;
            for (const auto& call : targets.Of("orders"))
                seen += marker && call.pointer == marker ? 1 : 0;
            return seen >= wanted;
        }));
    }

    // A test must not use this id for an order of its own, or its calls would pass for markers.
    static constexpr ORDER_ID kMarker = 999999;
    size_t markers = 0;

    DeskFixture desk;
    HubRecorder hub;
    TargetRecorder targets;
    ScopedEngines engines;
    TickStore ticks;
    std::unique_ptr<ClientEnv> env;
};

} // namespace

TEST_F(PushDispatch, PushedRecordsReachTheStoresThenTheWindowsOnTheGuiThread)
{
    OrderStore* orders = OrderStore::Instance();
    AccountManager* accounts = AccountManager::Instance();
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(accounts, nullptr);
    PriceListener listener;
    env->App().CreatePriceUpdator()->Register(kPufa, &listener);
    const int mark = NetTest::Log::Mark();

    ASSERT_EQ(desk.Server().PushOrder(MakeOrder(501)), 1);
    ASSERT_TRUE(targets.WaitFor("orders"));
    Order stored;
    ASSERT_TRUE(orders->CopyOrder(501, stored));
    EXPECT_EQ(stored.Status, OS_Reported);
    // The window gets the address of the order held in the store, not of a passing copy; the
    // checks for funds and positions below expect the same.
    EXPECT_EQ(targets.Of("orders")[0].pointer, orders->FindOrder(501));

    ASSERT_EQ(desk.Server().PushTrade(MakeTrade(7001, 501)), 1);
    ASSERT_TRUE(targets.WaitFor("deals"));
    OrderEntryCopy entry;
    ASSERT_TRUE(orders->CopyEntry(501, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    EXPECT_EQ(entry.trades[0].TradeNo, 7001);
    // Instrument, then account and strategy in brackets, then quantity and the price with two
    // decimals.
    EXPECT_TRUE(NetTest::Log::WaitFor(mark, "Received trade:180000000000600000 (10001 3) 100 10.50"));

    Tick tick;
    tick.Instrument = kPufa;
    tick.Last = 10.75;
    ASSERT_EQ(desk.Server().PushTick(tick), 1);
    ASSERT_TRUE(NetTest::WaitUntil([&] { return listener.count.load() == 1; }));
    EXPECT_DOUBLE_EQ(listener.last.load(), 10.75);
    Tick kept;
    ASSERT_TRUE(ticks.Get(kPufa, kept));
    EXPECT_DOUBLE_EQ(kept.Last, 10.75);

    Fund fund;
    fund.Account = kAccount;
    fund.AccountType = AT_Stock;
    fund.Balance = 500;
    fund.Available = 300;
    fund.Frozen = 20;
    fund.Margin = 1.5;
    ASSERT_EQ(desk.Server().PushFund(fund), 1);
    ASSERT_TRUE(targets.WaitFor("funds"));
    Fund* storedFund = accounts->LocalAccounts().FindFund(kAccount, AT_Stock);
    ASSERT_NE(storedFund, nullptr);
    EXPECT_EQ(targets.Of("funds")[0].pointer, storedFund);
    EXPECT_DOUBLE_EQ(accounts->LocalAccounts().Read(*storedFund).Balance, 500);
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Received fund:10001 0 500.0 300.0 20.0 1.5"));

    Position1 position;
    position.Account = kAccount;
    position.Instrument = kPufa;
    position.Slot = PS_Stock;
    position.Total = 300;
    position.Available = 200;
    position.Frozen = 10;
    position.Unfilled = 5;
    ASSERT_EQ(desk.Server().PushPosition(position), 1);
    ASSERT_TRUE(targets.WaitFor("positions"));
    Position1* storedPosition = accounts->LocalAccounts().GetOrCreate(kAccount)->FindPosition(kPufa, PS_Stock);
    ASSERT_NE(storedPosition, nullptr);
    EXPECT_EQ(targets.Of("positions")[0].pointer, storedPosition);
    EXPECT_EQ(accounts->LocalAccounts().Read(*storedPosition).Total, 300);
    // Account, instrument, then total, available, frozen and unfilled.
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Received position:10001 180000000000600000 300 200 10 5"));
    // A push for the local accounts must leave the counter's map without an entry.
    EXPECT_TRUE(accounts->CounterAccounts().FindFund(kAccount, AT_Stock) == nullptr);

    // The engines saw order, trade and tick; the hedge panels heard of every entry.
    EXPECT_EQ(engines.algo.orders.load(), 1);
    EXPECT_EQ(engines.algo.trades.load(), 1);
    EXPECT_EQ(engines.desk.orders.load(), 1);
    EXPECT_EQ(engines.risk.trades.load(), 1);
    EXPECT_EQ(engines.risk.ticks.load(), 1);
    // Three calls each: one for the order, one for the trade and one for the tick.
    ASSERT_TRUE(targets.WaitFor("deskHedge", 3));
    ASSERT_TRUE(targets.WaitFor("riskMonitor", 3));
    EXPECT_EQ(targets.Of("deskHedge")[0].pointer, &engines.desk.entry);
    EXPECT_EQ(targets.Of("riskMonitor")[0].pointer, &engines.risk.entry);

    // Handlers run on the link's I/O thread; windows hear of it on the GUI thread.
    for (const auto& call : targets.Calls()) {
        EXPECT_FALSE(call.calledOnGuiThread) << call.target.toStdString();
        EXPECT_TRUE(call.onGuiThread) << call.target.toStdString();
    }
}

TEST_F(PushDispatch, ATradePushedTwiceReachesWindowsAndEnginesOnce)
{
    desk.Server().PushOrder(MakeOrder(601));
    desk.Server().PushTrade(MakeTrade(7101, 601));
    desk.Server().PushTrade(MakeTrade(7101, 601));
    // The same number from the other link's path (a local fill pushed back).
    const Trade again = MakeTrade(7101, 601);
    // Subtype 11 of type 10 carries a local fill. Number and order are the same as before, so the
    // third arrival is dropped like the second, though it came as another message type.
    Push(10, 11, again);
    Settle();
    EXPECT_EQ(targets.Of("deals").size(), 1u);
    EXPECT_EQ(engines.algo.trades.load(), 1);
    EXPECT_EQ(engines.desk.trades.load(), 1);
    EXPECT_EQ(engines.risk.trades.load(), 1);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(601, entry));
    EXPECT_EQ(entry.trades.size(), 1u);
}

// A local fill and a counter fill may carry one number: the counter's is
// another fill and reaches the store, the windows and the engines. A pushed
// fill is the counter's whatever its spare byte holds, so it never passes for
// the local one.
TEST_F(PushDispatch, ACounterFillWithALocalFillsNumberIsNotDropped)
{
    desk.Server().PushOrder(MakeOrder(701));
    desk.Server().PushOrder(MakeOrder(702));
    // The orders must be stored before HandleTrade runs, since that call is made directly and does
    // not queue behind the pushes.
    Settle();
    Trade local = MakeTrade(900000001, 701);
    local.Source = FS_Local;
    ASSERT_TRUE(OTCClient::HandleTrade(local));
    desk.Server().PushTrade(MakeTrade(900000001, 702));
    Trade marked = MakeTrade(900000001, 702);
    marked.Source = FS_Local;  // a stray spare byte
    // Marked as local, but arriving as type 7, it is taken as the counter's. It then equals the
    // fill pushed just before and is dropped, so the totals are 2: the local fill and one counter
    // fill.
    Push(7, 0, marked);
    Settle();
    EXPECT_EQ(targets.Of("deals").size(), 2u);
    EXPECT_EQ(engines.desk.trades.load(), 2);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(702, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    EXPECT_EQ(entry.trades[0].Source, FS_Counter);
}

TEST_F(PushDispatch, AnOrderMarkedToSkipHedgingNeverReachesTheHedgeManagers)
{
    desk.Server().PushOrder(MakeOrder(701, '1'));
    ASSERT_TRUE(targets.WaitFor("orders"));
    Settle();
    Order stored;
    EXPECT_TRUE(OrderStore::Instance()->CopyOrder(701, stored));
    // This order and the marker from Settle make 2.
    EXPECT_EQ(engines.algo.orders.load(), 2);
    EXPECT_EQ(engines.desk.orders.load(), 0);
    EXPECT_EQ(engines.risk.orders.load(), 0);
    EXPECT_TRUE(targets.Of("deskHedge").empty());
    EXPECT_TRUE(targets.Of("riskMonitor").empty());
}

TEST_F(PushDispatch, OnlyTheManagerThatAnswersUpdatesItsPanel)
{
    engines.desk.answers = false;
    desk.Server().PushOrder(MakeOrder(801));
    Tick tick;
    tick.Instrument = kPufa;
    desk.Server().PushTick(tick);
    Settle();
    // The desk manager is still asked about both the order and the tick; only a manager that
    // answers has its panel told. The risk panel gets two calls, and the marker adds none because
    // it skips hedging.
    EXPECT_EQ(engines.desk.orders.load(), 1);
    EXPECT_EQ(engines.desk.ticks.load(), 1);
    EXPECT_TRUE(targets.Of("deskHedge").empty());
    ASSERT_TRUE(targets.WaitFor("riskMonitor", 2));
    EXPECT_EQ(targets.Of("riskMonitor").size(), 2u);
}

TEST_F(PushDispatch, CounterRepliesFillTheCounterMapOnly)
{
    Fund fund;
    fund.Account = 20001;
    fund.AccountType = AT_Futures;
    fund.Balance = 42;
    Position1 position;
    position.Account = 20001;
    position.Instrument = kPufa;
    position.Total = 7;
    // Type 9 brings the counter's replies: subtype 4 a fund, 5 a position, 6 an order, 7 a trade.
    Push(9, 4, fund);
    Push(9, 5, position);
    // Counter orders and trades are not kept.
    Push(9, 6, MakeOrder(901));
    Push(9, 7, MakeTrade(9001, 901));
    Settle();
    AccountManager* accounts = AccountManager::Instance();
    Fund* counterFund = accounts->CounterAccounts().FindFund(20001, AT_Futures);
    ASSERT_NE(counterFund, nullptr);
    EXPECT_DOUBLE_EQ(accounts->CounterAccounts().Read(*counterFund).Balance, 42);
    // Slot was not set on the pushed position, and it is looked up under PS_Stock.
    ASSERT_NE(accounts->CounterAccounts().GetOrCreate(20001)->FindPosition(kPufa, PS_Stock), nullptr);
    EXPECT_EQ(accounts->LocalAccounts().FindFund(20001, AT_Futures), nullptr);
    Order none;
    EXPECT_FALSE(OrderStore::Instance()->CopyOrder(901, none));
    EXPECT_TRUE(targets.Of("funds").empty());
    EXPECT_TRUE(targets.Of("positions").empty());
}

TEST_F(PushDispatch, OrderRejectionsAndLocalFillsArriveLikeTheirRecords)
{
    const int mark = NetTest::Log::Mark();
    desk.Server().PushOrder(MakeOrder(1001));
    TradeError error;
    error.OrderId = 1001;
    std::strcpy(error.ErrorText, "rejected");
    Push(11, 0, error);
    Push(10, 11, MakeTrade(7201, 1001));
    Settle();
    ASSERT_TRUE(targets.WaitFor("orderErrors"));
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(1001, entry));
    EXPECT_TRUE(entry.hasError);
    // The pointer handed to the window is the error kept in the order's own entry.
    EXPECT_EQ(targets.Of("orderErrors")[0].pointer, OrderStore::Instance()->FindEntry(1001)->error.get());
    ASSERT_TRUE(targets.WaitFor("deals"));
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Received local trade:180000000000600000 (10001 3) 100 10.50"));
}

// Frames that are not for the dispatch: unknown types are logged, everything
// else that has no handler or is too short is dropped without a word.
TEST_F(PushDispatch, FramesWithoutAHandlerAreDroppedAndOnlyUnknownTypesLogged)
{
    struct Case
    {
        const char* name;
        uint8_t type;
        uint8_t subtype;
        int length;
        bool logged;
    };
    // ShortFund has 71 bytes where a fund record has 72, while the unknown fund subtype has the
    // full 72, so that only its subtype can be the reason for dropping it. A known type with an
    // unhandled subtype, such as 8 5 or 15 2, stays silent, yet 254 1 without text and a heartbeat
    // carrying 4 bytes are logged.
    const Case cases[] = {
        {"UnknownType", 13, 2, 4, true},
        {"UnknownTypeEmpty", 200, 0, 0, true},
        {"ServerTextWithoutText", 254, 1, 0, true},
        {"HeartbeatWithPayload", 255, 255, 4, true},
        {"ServerText", 254, 1, 5, false},
        {"ServerReplyToGreeting", 3, 2, 8, false},
        {"Ignored100", 100, 1, 8, false},
        {"FundSubtypeUnknown", 8, 5, 72, false},
        {"ShortOrder", 6, 0, 95, false},
        {"ShortFund", 8, 0, 71, false},
        {"ShortTick", 4, 0, 100, false},
        {"TypeZeroOther", 0, 9, 4, false},
        {"Type15Other", 15, 2, 4, false},
    };
    for (const Case& c : cases) {
        const int mark = NetTest::Log::Mark();
        // Filled with 01 bytes, so an order wrongly read from too short a frame would appear in
        // the store under the id made of eight 01 bytes, which is looked up at the end.
        const QByteArray payload(c.length, '\x01');
        ASSERT_EQ(desk.Server().Push(c.type, c.subtype, payload.constData(), payload.size()), 1) << c.name;
        // Makes sure the frame has been handled before the log is read, and shows that the link
        // still works after it.
        Settle();
        const QString line = QStringLiteral("NOT processed message:%1 %2").arg(c.type).arg(c.subtype);
        EXPECT_EQ(NetTest::Log::Contains(mark, line), c.logged) << c.name;
        if (!c.logged) {
            EXPECT_FALSE(NetTest::Log::Contains(mark, "NOT processed message:")) << c.name;
        }
    }
    Order none;
    EXPECT_FALSE(OrderStore::Instance()->CopyOrder(0x0101010101010101LL, none));
    EXPECT_TRUE(targets.Of("funds").empty());
    EXPECT_EQ(engines.desk.ticks.load(), 0);
}

TEST_F(PushDispatch, AnErrorInAHandlerIsLoggedOnTheNetworkThreadAndTheLinkGoesOn)
{
    // Takes the place of the recorder's funds target, so the exception comes out of the window
    // step of the fund's handling.
    DispatchTargets::FundsPanel().Install([](Fund*) { throw std::runtime_error("funds panel failed"); });
    const int mark = NetTest::Log::Mark();
    Fund fund;
    fund.Account = kAccount;
    desk.Server().PushFund(fund);
    Position1 position;
    position.Account = kAccount;
    position.Instrument = kPufa;
    desk.Server().PushPosition(position);
    // The position was pushed after the failing fund on the same link, so its arrival shows that
    // messages are still being handled.
    ASSERT_TRUE(targets.WaitFor("positions"));
    EXPECT_TRUE(NetTest::Log::WaitFor(mark, "Error in handling message 8 0 (72 bytes): funds panel failed"));
    EXPECT_TRUE(env->App().IsConnected());
    // The store took the fund before the window failed.
    EXPECT_NE(AccountManager::Instance()->LocalAccounts().FindFund(kAccount, AT_Stock), nullptr);
}

#include "FreshStart.h"
#include "TradingTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "trading/algo/AlgoRows.h"
#include "trading/algo/Algo_Trader.h"

#include <QTime>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace TradingTest;

namespace {

constexpr int32_t kDay = 20240315;

PackedDateTime At(int h, int m, int s, int ms = 0)
{
    return MakeTodayDateTime(QTime(h, m, s, ms));
}

// A clock the test moves, and a book that accepts every order at once, as
// the local book does: status 2 comes back into the engine on the submitting
// thread.
class AlgoBench
{
public:
    // With `thread` false nothing runs by itself and the test calls Drain() or RunPass(). With
    // `echo` false the book records orders but reports nothing back, so a test controls what the
    // engine hears.
    explicit AlgoBench(bool thread = false, bool echo = true)
    {
        SetToday(kDay);
        // One minute before the 10:00:00 at which many of the schedules here begin, so these are
        // started with their children still ahead.
        clockValue = At(9, 59, 0);
        AlgoTraderHooks hooks;
        hooks.now = [this] { return Clock(); };
        hooks.nowOnToday = [this] { return Clock(); };
        hooks.submitNow = [this, echo](Order& order) { Accept(order, false, echo); };
        hooks.submitScheduled = [this, echo](Order& order) { Accept(order, true, echo); };
        // An empty string means the book takes orders; other text is the reason why children have
        // to wait.
        hooks.bookRefusal = [this] { return owed ? OwedText() : QString(); };
        hooks.sleepMs = 2;
        engine.reset(new Algo_Trader(hooks, thread));
        engine->SetNotifier([this](int32_t, int64_t) { ++notified; });
    }
    ~AlgoBench()
    {
        // The engine goes first, because its hooks use the bench. Left to member order it would
        // outlive `sent` and both mutexes, which are declared after it and so destroyed before it.
        engine.reset();
        SetToday(0);
    }

    PackedDateTime Clock()
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        return clockValue;
    }
    void SetClock(const PackedDateTime& value)
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        clockValue = value;
    }
    // As the book words it while the desk's start is owed.
    static QString OwedText()
    {
        return QString::fromUtf8("启动时的交易日接续尚未完成（数据库未读全），暂不下单，接续完成后再试");
    }
    // Both submit hooks end here; `scheduled` tells which one was used. The order is changed in
    // place, so the engine's own object carries the status as well as the recorded copy.
    void Accept(Order& order, bool scheduled, bool echo)
    {
        // While owed the book refuses what reaches it.
        order.Status = owed ? OS_Invalid : OS_Reported;
        order.Unfilled = owed ? 0 : order.Quantity;
        {
            std::lock_guard<std::mutex> lock(sentMutex);
            sent.push_back(order);
            scheduledFlags.push_back(scheduled);
        }
        // The lock is released before the echo: OnOrder() can submit the next child on the same
        // thread, which comes back into Accept(), and sentMutex is not recursive.
        if (echo)
            engine->OnOrder(order);
    }
    // Returns a copy, so a test can walk the orders while the engine's thread adds more.
    std::vector<Order> Sent()
    {
        std::lock_guard<std::mutex> lock(sentMutex);
        return sent;
    }
    // Passes until the engine would sleep.
    int Drain()
    {
        // Counts only the passes that had work. Two due TWAP children give 2, because one pass
        // sends one child.
        int passes = 0;
        while (engine->RunPass())
            ++passes;
        return passes;
    }
    void Report(const Order& sentOrder, uint8_t status, int32_t unfilled)
    {
        // Starts from the recorded order so that group and order id stay the same and the engine
        // can match the report to its child.
        Order update = sentOrder;
        update.Status = status;
        update.Unfilled = unfilled;
        engine->OnOrder(update);
    }

    // On success the engine keeps the parent. A null result, as for an id already present, leaves
    // it with the caller.
    AlgoEntry* Add(AlgoOrder* parent) { return engine->InsertAlgo(parent); }

    FreshStart start;
    std::unique_ptr<Algo_Trader> engine;
    std::atomic<int> notified{0};
    std::atomic<bool> owed{false};  // the book takes no order (the desk's start owed)
    // Runs parallel to `sent` and is written under sentMutex. Tests read it without the lock, so
    // they do so only on a bench without the engine's thread.
    std::vector<bool> scheduledFlags;

private:
    std::mutex clockMutex;
    PackedDateTime clockValue;
    std::mutex sentMutex;
    std::vector<Order> sent;
};

// Splits the total into whole children and spreads them evenly from the start. 1000 in 300s from
// 10:00 to 10:03 gives Count 3, Remainder 100 and Interval 180000 / 3 = 60000 ms. The total must
// be at least `size`, or Count is 0 and the interval divides by it; both times must lie on one
// day, since only the milliseconds of the day are compared.
AlgoOrder* MakeTwap(int32_t id, int32_t total, int32_t size, PackedDateTime start, PackedDateTime end)
{
    auto* parent = new AlgoOrder();
    parent->Template.GroupId = id;
    parent->Template.Instrument = kStock;
    parent->Template.Quantity = total;
    parent->Template.Price = 10.0;
    parent->Type = Algo_TWAP;
    parent->Start = start;
    parent->End = end;
    parent->Size = size;
    parent->Count = total / size;
    parent->Remainder = total - parent->Count * size;
    const int64_t span = (static_cast<int64_t>(end.GetMsOfDay()) - start.GetMsOfDay());
    parent->Interval = static_cast<int32_t>(span / parent->Count);
    return parent;
}

// For the types that need no timetable: Start, End, Count, Remainder and Interval keep their
// defaults. Icebergs here pass a step of 0, as their children share one price.
AlgoOrder* MakeSized(int32_t id, int32_t type, int32_t total, int32_t size, uint8_t direction, double price, double step)
{
    auto* parent = new AlgoOrder();
    parent->Template.GroupId = id;
    parent->Template.Instrument = kStock;
    parent->Template.Quantity = total;
    parent->Template.Price = price;
    parent->Template.Direction = direction;
    parent->Type = type;
    parent->Size = size;
    parent->Step = step;
    return parent;
}

// An unknown id fails the calling test here and yields a default snapshot, so the caller goes on
// with empty children; check their size before indexing where that can happen.
AlgoSnapshot SnapshotOf(Algo_Trader& engine, int32_t id)
{
    AlgoSnapshot snap;
    EXPECT_TRUE(engine.Snapshot(id, snap));
    return snap;
}

} // namespace

// Three children of 300 fall due at 10:00, 10:01 and 10:02. The 100 that does not fill a whole
// child is not sent, so the sent quantity ends at 900, not 1000.
TEST(AlgoTraderTwap, ChildrenGoOutWhenDueAndRemainderStays)
{
    Securities securities;
    AlgoBench bench;
    AlgoOrder* twap = MakeTwap(1, 1000, 300, At(10, 0, 0), At(10, 3, 0));
    ASSERT_EQ(twap->Count, 3);
    ASSERT_EQ(twap->Remainder, 100);
    ASSERT_EQ(twap->Interval, 60000);
    ASSERT_NE(bench.Add(twap), nullptr);
    EXPECT_EQ(twap->State, AlgoState_Initialised);

    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(1, message));
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();

    AlgoSnapshot snap = SnapshotOf(*bench.engine, 1);
    ASSERT_EQ(snap.Children.size(), 3u);
    const PackedDateTime due[] = {At(10, 0, 0), At(10, 1, 0), At(10, 2, 0)};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(snap.Children[i].DueTime.GetMsOfDay(), due[i].GetMsOfDay()) << i;
        EXPECT_EQ(snap.Children[i].ChildOrder.Quantity, 300);
        EXPECT_EQ(snap.Children[i].State, ChildState_Initialised);
    }
    // Starting a TWAP only plans its children; sending takes a pass with the clock at or past the
    // due time.
    EXPECT_TRUE(bench.Sent().empty());

    // One millisecond early must send nothing.
    bench.SetClock(At(9, 59, 59, 999));
    EXPECT_EQ(bench.Drain(), 0);
    bench.SetClock(At(10, 0, 0));
    EXPECT_EQ(bench.Drain(), 1);
    ASSERT_EQ(bench.Sent().size(), 1u);
    EXPECT_TRUE(bench.scheduledFlags[0]);
    bench.SetClock(At(10, 0, 59));
    EXPECT_EQ(bench.Drain(), 0);
    // Both remaining children are overdue by now. They were still ahead when the algorithm
    // started, so they go out late rather than being dropped.
    bench.SetClock(At(10, 5, 0));
    EXPECT_EQ(bench.Drain(), 2);

    snap = SnapshotOf(*bench.engine, 1);
    EXPECT_EQ(snap.SentQuantity, 900);
    EXPECT_EQ(snap.Parent.State, AlgoState_Running);
    for (const AlgoChild& child : snap.Children) {
        EXPECT_EQ(child.State, ChildState_Sent);
        EXPECT_DOUBLE_EQ(child.ActualPrice, 10.0);
        EXPECT_FALSE(child.SendTime.IsEmpty());
    }
    EXPECT_GE(bench.notified.load(), 3);
}

// Start equals end, so the interval is 0 and the ten children share the due time 10:00:00.700. The
// clock stands at 10:00:00.000, yet they go: the due time is compared by whole seconds.
TEST(AlgoTraderTwap, ZeroIntervalSendsAllBackToBackAndMillisecondsCountAsTheirSecond)
{
    AlgoBench bench;
    AlgoOrder* twap = MakeTwap(2, 1000, 100, At(10, 0, 0, 700), At(10, 0, 0, 700));
    ASSERT_EQ(twap->Interval, 0);
    bench.Add(twap);
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(2, message));
    bench.SetClock(At(10, 0, 0, 0));
    EXPECT_EQ(bench.Drain(), 10);
    EXPECT_EQ(bench.Sent().size(), 10u);
    // Ten children of 100 bring the total out, but it is done only when filled.
    EXPECT_EQ(SnapshotOf(*bench.engine, 2).Parent.State, AlgoState_Running);
}

// A TWAP is done when its quantity is filled, not when its last child is
// sent; its row says what is left, and a child not sent has no unfilled part.
TEST(AlgoTraderTwap, DoneWhenFilledNotWhenSent)
{
    Securities securities;
    AlgoBench bench;
    bench.Add(MakeTwap(13, 300, 100, At(10, 0, 0), At(10, 3, 0)));
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(13, message));
    bench.SetClock(At(10, 0, 0));
    bench.Drain();
    // Only the 10:00 child is out at this point; the others are due at 10:01 and 10:02.
    AlgoSnapshot snap = SnapshotOf(*bench.engine, 13);
    QStringList child = AlgoRows::ChildTexts(snap.Children[1]);
    EXPECT_EQ(child[13], "-");  // not sent yet
    EXPECT_EQ(child[12], "-");
    child = AlgoRows::ChildTexts(snap.Children[0]);
    EXPECT_EQ(child[13], "100");
    EXPECT_EQ(child[12], child[6]);  // the price sent reads as the price asked

    bench.SetClock(At(10, 5, 0));
    bench.Drain();
    const std::vector<Order> sent = bench.Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The order report and the trade are separate inputs. After both, one child of 100 is filled
    // and two still work, which leaves 200 in the row.
    bench.Report(sent[0], OS_Filled, 0);
    Trade trade;
    trade.GroupId = 13;
    trade.OrderId = sent[0].OrderId;
    trade.Instrument = kStock;
    trade.MatchedQuantity = 100;
    trade.MatchedPrice = 10.0;
    bench.engine->OnTrade(trade);
    snap = SnapshotOf(*bench.engine, 13);
    EXPECT_EQ(snap.SentQuantity, 300);
    EXPECT_EQ(snap.Parent.State, AlgoState_Running);  // 200 of 300 still work
    QStringList row = AlgoRows::AlgoTexts(snap);
    EXPECT_EQ(row[3], QString::fromUtf8("正在运行"));
    EXPECT_EQ(row[14], "200");
    EXPECT_EQ(row[19], "0");

    for (size_t i = 1; i < 3; ++i) {
        bench.Report(sent[i], OS_Filled, 0);
        trade.OrderId = sent[i].OrderId;
        bench.engine->OnTrade(trade);
    }
    snap = SnapshotOf(*bench.engine, 13);
    EXPECT_EQ(snap.Parent.State, AlgoState_Finished);
    row = AlgoRows::AlgoTexts(snap);
    EXPECT_EQ(row[3], QString::fromUtf8("已完成"));
    EXPECT_EQ(row[14], "0");

    // Filled in trades before the last fill report: done too.
    bench.Add(MakeTwap(14, 100, 100, At(10, 6, 0), At(10, 6, 0)));
    ASSERT_TRUE(bench.engine->StartAlgo(14, message));
    bench.SetClock(At(10, 6, 0));
    bench.Drain();
    // `trade` still holds 100 at 10.0 from above, the whole quantity of algorithm 14. Its order
    // has only been reported as accepted, so the trade alone must finish the parent.
    trade.GroupId = 14;
    trade.OrderId = bench.Sent().back().OrderId;
    bench.engine->OnTrade(trade);
    EXPECT_EQ(SnapshotOf(*bench.engine, 14).Parent.State, AlgoState_Finished);
}

// The children are due at 10:00, 10:01 and 10:02, and the start comes at 10:01:30. The first two
// are already past and stay unsent through later passes. The start still succeeds; the message is
// a warning, not a refusal.
TEST(AlgoTraderTwap, PastStartWarnsAndLeavesPastChildrenUnsent)
{
    AlgoBench bench;
    bench.SetClock(At(10, 1, 30));
    bench.engine->RunPass();  // the engine's now: 10:01:30
    bench.Add(MakeTwap(3, 300, 100, At(10, 0, 0), At(10, 3, 0)));
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(3, message));
    EXPECT_EQ(message, QString::fromUtf8("TWAP订单'3'开始时间已小于当前时间"));

    bench.SetClock(At(10, 10, 0));
    bench.Drain();
    ASSERT_EQ(bench.Sent().size(), 1u);  // only the 10:02:00 child
    AlgoSnapshot snap = SnapshotOf(*bench.engine, 3);
    EXPECT_EQ(snap.Children[0].State, ChildState_Initialised);
    EXPECT_EQ(snap.Children[1].State, ChildState_Initialised);
    EXPECT_EQ(snap.Children[2].State, ChildState_Sent);

    // When the end has passed as well, the warning names the end time instead of the start time.
    bench.Add(MakeTwap(4, 100, 100, At(9, 0, 0), At(9, 30, 0)));
    message.clear();
    ASSERT_TRUE(bench.engine->StartAlgo(4, message));
    EXPECT_EQ(message, QString::fromUtf8("TWAP订单'4'结束时间已小于当前时间"));
}

// Starting one TWAP while the thread is between two due children of another
// must not make it pass the second one by.
TEST(AlgoTraderTwap, StartingAnotherKeepsDueChildrenOfTheFirst)
{
    AlgoBench bench;
    bench.Add(MakeTwap(5, 200, 100, At(10, 0, 0), At(10, 0, 0)));
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(5, message));
    bench.SetClock(At(10, 0, 0));
    // One pass rather than Drain(), to stop with the second child due but not yet sent.
    ASSERT_TRUE(bench.engine->RunPass());  // first child out, second due and waiting
    ASSERT_EQ(bench.Sent().size(), 1u);

    bench.Add(MakeTwap(6, 200, 100, At(9, 59, 0), At(10, 1, 0)));  // due 9:59:00 and 10:00:00
    ASSERT_TRUE(bench.engine->StartAlgo(6, message));
    bench.Drain();
    std::vector<Order> sent = bench.Sent();
    // Only the waiting child of algorithm 5 is added. Algorithm 6 sends neither of its own: a
    // child due in the very second of the start, here 10:00:00, counts as past just like the one
    // due at 9:59:00.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].GroupId, 5);
    AlgoSnapshot second = SnapshotOf(*bench.engine, 6);
    EXPECT_EQ(second.Children[0].State, ChildState_Initialised);
    EXPECT_EQ(second.Children[1].State, ChildState_Initialised);
}

// One direction with the prices expected for its four children, in sending order. `name` also
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct StackerCase
{
    const char* name;
    uint8_t direction;
    double prices[4];
};

class AlgoTraderStacker : public ::testing::TestWithParam<StackerCase>
{
};

// Sizes double from 100 while enough is left: 100 + 200 + 400 makes 700, and the last child takes
// the remaining 300 instead of 800. The price moves by 0.1 a child, down for a sell and up for a
// buy.
TEST_P(AlgoTraderStacker, SizesDoubleAndPricesStepAway)
{
    const StackerCase& c = GetParam();
    AlgoBench bench;
    bench.Add(MakeSized(7, Algo_Stacker, 1000, 100, c.direction, 10.5, 0.1));
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(7, message));
    // No pass is run: a stacker sends its children from within StartAlgo().
    std::vector<Order> sent = bench.Sent();
    ASSERT_EQ(sent.size(), 4u);
    const int32_t sizes[] = {100, 200, 400, 300};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].Quantity, sizes[i]) << c.name << " child " << i;
        // Compared with a tolerance, because steps of 0.1 are not exact in binary.
        EXPECT_NEAR(sent[i].Price, c.prices[i], 1e-9) << c.name << " child " << i;
        // These went through submitNow; TWAP children use submitScheduled.
        EXPECT_FALSE(bench.scheduledFlags[i]);
    }
    // The panel checks, before adding it, the very children the engine sends.
    const std::unique_ptr<AlgoOrder> same(MakeSized(7, Algo_Stacker, 1000, 100, c.direction, 10.5, 0.1));
    const std::vector<Order> planned = AlgoRows::PlannedChildren(*same);
    ASSERT_EQ(planned.size(), sent.size());
    for (size_t i = 0; i < planned.size(); ++i) {
        EXPECT_EQ(planned[i].Quantity, sent[i].Quantity) << c.name << " child " << i;
        EXPECT_DOUBLE_EQ(planned[i].Price, sent[i].Price) << c.name << " child " << i;
    }
    // All out, none filled: still running.
    EXPECT_EQ(SnapshotOf(*bench.engine, 7).Parent.State, AlgoState_Running);
}

INSTANTIATE_TEST_SUITE_P(Directions, AlgoTraderStacker,
                         ::testing::Values(StackerCase{"sell", Side_Sell, {10.5, 10.4, 10.3, 10.2}},
                                           StackerCase{"buy", Side_Buy, {10.5, 10.6, 10.7, 10.8}}),
                         [](const ::testing::TestParamInfo<StackerCase>& info) { return std::string(info.param.name); });

// 1000 in 300s goes out as 300, 300, 300 and 100, one child at a time. The full fill of the
// working child is what releases the next.
TEST(AlgoTraderIceberg, NextChildOnlyAfterTheLastFills)
{
    AlgoBench bench;
    bench.Add(MakeSized(8, Algo_Iceberg, 1000, 300, Side_Buy, 10.0, 0.0));
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(8, message));
    ASSERT_EQ(bench.Sent().size(), 1u);

    // 200 of 300 are filled and 100 still work, so nothing new may be released.
    bench.Report(bench.Sent()[0], OS_PartFilled, 100);
    EXPECT_EQ(bench.Sent().size(), 1u);
    AlgoChild child;
    ASSERT_TRUE(bench.engine->SnapshotChild(8, bench.Sent()[0].OrderId, child));
    EXPECT_EQ(child.ChildOrder.Unfilled, 100);
    EXPECT_EQ(child.State, ChildState_Sent);

    for (int i = 0; i < 3; ++i) {
        bench.Report(bench.Sent().back(), OS_Filled, 0);
        // The next child is sent inside OnOrder(), before Report() returns, so it can be counted
        // without a pass.
        ASSERT_EQ(bench.Sent().size(), static_cast<size_t>(i + 2));
    }
    std::vector<Order> sent = bench.Sent();
    EXPECT_EQ(sent[0].Quantity, 300);
    EXPECT_EQ(sent[1].Quantity, 300);
    EXPECT_EQ(sent[2].Quantity, 300);
    EXPECT_EQ(sent[3].Quantity, 100);
    AlgoSnapshot snap = SnapshotOf(*bench.engine, 8);
    EXPECT_EQ(snap.SentQuantity, 1000);
    EXPECT_EQ(snap.Parent.State, AlgoState_Running);  // the last 100 still work
    EXPECT_EQ(snap.Children[0].State, ChildState_Finished);

    // No trade is reported in this test; the order reports alone finish the parent.
    bench.Report(sent[3], OS_Filled, 0);
    EXPECT_EQ(bench.Sent().size(), 4u);
    EXPECT_EQ(SnapshotOf(*bench.engine, 8).Parent.State, AlgoState_Finished);
}

// While the book takes no order for a while (the desk's start owed) the
// children wait unsent, reading 待发送 with why, and go once it takes orders:
// an iceberg of 300 in 100s started at 09:59:30 and a TWAP of 200 in 100s
// whose first child falls due at 10:00:00 both send their first 100 at
// 10:00:05, when the start is made, and both run on. (The iceberg's child
// went to be refused and stopped it for good: 已停止, nothing left to send.)
TEST(AlgoTraderBook, ChildrenWaitWhileTheBookTakesNoOrderAndGoOnceItDoes)
{
    Securities securities;
    AlgoBench bench;
    // Set before the start, because an iceberg tries to send its first child from within
    // StartAlgo().
    bench.owed = true;
    bench.SetClock(At(9, 59, 30));
    ASSERT_NE(bench.Add(MakeSized(41, Algo_Iceberg, 300, 100, Side_Buy, 10.0, 0.0)), nullptr);
    ASSERT_NE(bench.Add(MakeTwap(42, 200, 100, At(10, 0, 0), At(10, 2, 0))), nullptr);
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(41, message));
    ASSERT_TRUE(bench.engine->StartAlgo(42, message));
    bench.SetClock(At(10, 0, 0));
    bench.Drain();
    // The book must not even be asked: an order that reached it would be recorded here as invalid.
    EXPECT_TRUE(bench.Sent().empty());
    for (int32_t id : {41, 42}) {
        SCOPED_TRACE(id);
        const AlgoSnapshot snap = SnapshotOf(*bench.engine, id);
        EXPECT_EQ(snap.Parent.State, AlgoState_Running);
        ASSERT_FALSE(snap.Children.empty());
        EXPECT_EQ(snap.Children[0].State, ChildState_Pending);
        // value() gives an empty string for a missing column, so a shorter row fails the
        // comparison instead of ending the program.
        EXPECT_EQ(AlgoRows::ChildTexts(snap.Children[0]).value(15),
                  QString::fromUtf8("待发送：") + AlgoBench::OwedText());
    }

    bench.owed = false;
    bench.SetClock(At(10, 0, 5));
    // The iceberg has no due time, but its waiting child is picked up by an ordinary pass like the
    // TWAP's.
    bench.Drain();
    const std::vector<Order> sent = bench.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].GroupId, 41);
    EXPECT_EQ(sent[1].GroupId, 42);
    EXPECT_EQ(sent[0].Quantity, 100);
    EXPECT_EQ(sent[1].Quantity, 100);
    for (int32_t id : {41, 42}) {
        SCOPED_TRACE(id);
        const AlgoSnapshot snap = SnapshotOf(*bench.engine, id);
        EXPECT_EQ(snap.Parent.State, AlgoState_Running);
        // Only one child of each is out. The iceberg's second waits for a fill, and the TWAP's
        // second is due at 10:01:00.
        EXPECT_EQ(snap.SentQuantity, 100);
        EXPECT_EQ(snap.Children[0].State, ChildState_Sent);
        EXPECT_EQ(AlgoRows::ChildTexts(snap.Children[0]).value(15), QString::fromUtf8("已发送"));
    }
}

// A child cancelled by a trader or at the day's end reads as cancelled with
// what it filled (it went on reading 已发送): an iceberg's first child of 100
// at 10.0, 40 filled before a partial cancel.
TEST(AlgoTraderIceberg, ACancelledChildReadsCancelledWithWhatItFilled)
{
    // The first row is the contrast: an order that is still working must not read as cancelled.
    // The others cover the three cancel statuses, of which only the partial one comes with a fill.
    const struct
    {
        const char* name;
        int32_t filled;
        uint8_t status;
        const char* text;
    } cases[] = {
        {"working", 0, OS_Reported, "已发送"},
        {"cancelled_untouched", 0, OS_Cancelled, "已撤：成交0"},
        {"part_filled_part_cancelled", 40, OS_PartFilledPartCancelled, "已撤：成交40"},
        {"instruction_cancelled", 0, OS_InstructionCancelled, "已撤：成交0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlgoBench bench;
        bench.Add(MakeSized(31, Algo_Iceberg, 300, 100, Side_Buy, 10.0, 0.0));
        QString message;
        ASSERT_TRUE(bench.engine->StartAlgo(31, message));
        const std::vector<Order> sent = bench.Sent();
        ASSERT_EQ(sent.size(), 1u);
        // The trade is reported before the cancel, so the 40 is known when the text is built. A
        // quantity of 0 is not reported as a trade at all.
        if (c.filled > 0) {
            Trade trade;
            trade.GroupId = 31;
            trade.OrderId = sent[0].OrderId;
            trade.Instrument = kStock;
            trade.MatchedQuantity = c.filled;
            trade.MatchedPrice = 10.0;
            bench.engine->OnTrade(trade);
        }
        // The part left over is what was cancelled: 60 of 100 in the partial case, 100 in the
        // other two cancels.
        bench.Report(sent[0], c.status, 100 - c.filled);
        const AlgoSnapshot snap = SnapshotOf(*bench.engine, 31);
        EXPECT_EQ(AlgoRows::ChildTexts(snap.Children[0]).value(15), QString::fromUtf8(c.text));
    }
}

// A report that arrives after the stop still updates its child, which becomes finished, but it
// neither releases another child nor moves the parent out of stopped.
TEST(AlgoTraderIceberg, StoppedIcebergReleasesNothingMore)
{
    AlgoBench bench;
    bench.Add(MakeSized(9, Algo_Iceberg, 1000, 300, Side_Buy, 10.0, 0.0));
    QString message;
    ASSERT_TRUE(bench.engine->StartAlgo(9, message));
    bench.engine->StopAlgo(9);
    bench.Report(bench.Sent()[0], OS_Filled, 0);
    EXPECT_EQ(bench.Sent().size(), 1u);
    AlgoSnapshot snap = SnapshotOf(*bench.engine, 9);
    EXPECT_EQ(snap.Parent.State, AlgoState_Stopped);
    EXPECT_EQ(snap.Children[0].State, ChildState_Finished);
}

TEST(AlgoTraderLifecycle, StartRefusalsAndDuplicateIds)
{
    AlgoBench bench;
    // Taken before the duplicate insert, so that the search covers the line it logs.
    const int mark = TestLog::Mark();
    AlgoOrder* first = MakeSized(10, Algo_Iceberg, 1000, 300, Side_Buy, 10.0, 0.0);
    ASSERT_NE(bench.Add(first), nullptr);
    // Held by a smart pointer because the engine is expected to refuse it, which leaves the test
    // to free it. It differs in type from the first, so the check below shows that the first one
    // was kept.
    std::unique_ptr<AlgoOrder> second(MakeSized(10, Algo_Stacker, 50, 5, Side_Sell, 9.0, 0.1));
    EXPECT_EQ(bench.Add(second.get()), nullptr);
    EXPECT_TRUE(Logged(mark, "CAN'T insert Algo Combo:10"));
    EXPECT_EQ(SnapshotOf(*bench.engine, 10).Parent.Type, Algo_Iceberg);

    QString message;
    EXPECT_FALSE(bench.engine->StartAlgo(11, message));
    EXPECT_EQ(message, QString::fromUtf8("未找到Algo订单：11"));

    message.clear();
    EXPECT_TRUE(bench.engine->StartAlgo(10, message));
    // Only an unknown id explains itself. Starting a running or a stopped algorithm again returns
    // false and leaves the message empty; a stopped one cannot be resumed.
    EXPECT_FALSE(bench.engine->StartAlgo(10, message));
    EXPECT_TRUE(message.isEmpty());
    bench.engine->StopAlgo(10);
    EXPECT_FALSE(bench.engine->StartAlgo(10, message));
    EXPECT_TRUE(message.isEmpty());
    // The refused starts must not have sent a second child.
    EXPECT_EQ(bench.Sent().size(), 1u);

    std::vector<AlgoEntry*> entries;
    // Inserted after 10 but collected before it: the result is ordered by id, not by insertion.
    bench.Add(MakeSized(3, Algo_Iceberg, 10, 1, Side_Buy, 10.0, 0.0));
    bench.engine->CollectAlgos(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->Parent->Template.GroupId, 3);
    EXPECT_EQ(entries[1]->Parent->Template.GroupId, 10);
}

// The algorithm is never started, so what the counters show comes from the reports made here. An
// order counts as sent through its group id alone, even if it is no child the engine made.
TEST(AlgoTraderCounters, SentCountsEveryReportOfTheGroupAndTradesAverage)
{
    Securities securities;
    AlgoBench bench(false, false);
    bench.Add(MakeSized(12, Algo_Iceberg, 1000, 300, Side_Buy, 10.0, 0.0));
    Order stranger;
    stranger.GroupId = 12;
    stranger.OrderId = 42;
    stranger.Status = OS_Reported;
    stranger.Quantity = 50;
    bench.engine->OnOrder(stranger);
    // Group 99 has no algorithm, so this report is ignored and the sent quantity stays at 50.
    stranger.GroupId = 99;
    bench.engine->OnOrder(stranger);
    EXPECT_EQ(SnapshotOf(*bench.engine, 12).SentQuantity, 50);
    // With nothing traded there is no average price, and NaN says so; a 0 could be taken for a
    // price.
    EXPECT_TRUE(std::isnan(SnapshotOf(*bench.engine, 12).AveragePrice));

    Trade trade;
    trade.GroupId = 12;
    trade.Instrument = kStock;
    trade.MatchedQuantity = 200;
    trade.MatchedPrice = 10.0;
    bench.engine->OnTrade(trade);
    AlgoSnapshot snap = SnapshotOf(*bench.engine, 12);
    EXPECT_EQ(snap.TradedQuantity, 200);
    EXPECT_DOUBLE_EQ(snap.TradedAmount, 2000.0);
    EXPECT_DOUBLE_EQ(snap.AveragePrice, 10.0);
    trade.MatchedQuantity = 100;
    trade.MatchedPrice = 10.3;
    bench.engine->OnTrade(trade);
    snap = SnapshotOf(*bench.engine, 12);
    EXPECT_EQ(snap.TradedQuantity, 300);
    // 200 at 10.0 and 100 at 10.3 make 2000 + 1030 = 3030, and 3030 / 300 = 10.1.
    EXPECT_NEAR(snap.TradedAmount, 3030.0, 1e-9);
    EXPECT_NEAR(snap.AveragePrice, 10.1, 1e-9);
    // Reports update the counters but do not start an algorithm.
    EXPECT_EQ(snap.Parent.State, AlgoState_Initialised);
}

// The engine's thread sends TWAP children while the GUI thread inserts,
// starts and stops algorithms and a network thread reports orders and trades;
// the panel's copies are taken meanwhile.
TEST(AlgoTraderThreads, EngineGuiAndNetworkThreadsTogether)
{
    Securities securities;
    AlgoBench bench(true);
    // One second before the due time, so that the ten algorithms are started, and one of them
    // stopped, before a child can go out.
    bench.SetClock(At(10, 0, 0));
    for (int id = 20; id < 30; ++id)
        bench.Add(MakeTwap(id, 1000, 100, At(10, 0, 1), At(10, 0, 1)));

    // Each child is reported part filled a few times over, never more: the
    // first children out were reported until their algorithms were filled
    // whole (a thousand fills of 1) whenever the others came out late.
    constexpr int kReportsPerChild = 5;
    std::atomic<bool> done{false};
    std::thread network([&] {
        int64_t i = 0;
        // Indexed like the copies of `sent`, which only grows, so a place keeps meaning the same
        // order and resize() keeps the earlier counts.
        std::vector<int> reports;  // by place among the children sent
        while (!done) {
            const std::vector<Order> sent = bench.Sent();
            reports.resize(sent.size());
            const size_t child = sent.empty() ? 0 : static_cast<size_t>(i) % sent.size();
            // Five trades of 1 for each child come to at most 50 of an algorithm's 1000, which
            // cannot finish it and keeps the final state check independent of timing.
            if (!sent.empty() && reports[child]++ < kReportsPerChild) {
                Order update = sent[child];
                update.Status = OS_PartFilled;
                update.Unfilled = 10;
                bench.engine->OnOrder(update);
                Trade trade;
                trade.GroupId = update.GroupId;
                trade.OrderId = update.OrderId;
                trade.Instrument = kStock;
                trade.MatchedQuantity = 1;
                trade.MatchedPrice = 10.0;
                bench.engine->OnTrade(trade);
            }
            ++i;
            std::this_thread::yield();
        }
    });
    QString message;
    for (int id = 20; id < 30; ++id) {
        bench.engine->StartAlgo(id, message);
        bench.engine->SnapshotAll();
    }
    // Stopped while its children are still ahead, so none of them go. The other nine send ten
    // each, which is the ninety awaited below.
    bench.engine->StopAlgo(29);
    bench.SetClock(At(10, 0, 2));
    // The engine's thread sends at its own pace, which a loaded machine slows
    // well past a count of turns here: the GUI side keeps taking copies until
    // all ninety are out (a minute at most, against a hang).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (bench.Sent().size() < 90u && std::chrono::steady_clock::now() < giveUp) {
        bench.engine->SnapshotAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    // The reporting thread uses the bench and the engine, so it is joined before either is shut
    // down.
    network.join();
    bench.engine->StopThread();

    // If the wait above gave up, the test fails here with the number that did go out.
    EXPECT_EQ(bench.Sent().size(), 90u);
    // Sent whole, only part filled: still running.
    for (int id = 20; id < 29; ++id)
        EXPECT_EQ(SnapshotOf(*bench.engine, id).Parent.State, AlgoState_Running) << id;
    EXPECT_EQ(SnapshotOf(*bench.engine, 29).Parent.State, AlgoState_Stopped);
}

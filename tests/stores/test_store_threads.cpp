// Several writer threads and readers at once on the order store, the tick
// store and the price fan-out. Bounded in count; run under ThreadSanitizer by
// scripts/tsan.sh, where any unguarded access shows up as a race report.
#include "stores/GUIPriceUpdator.h"
#include "stores/SysInfoLog.h"
#include "stores/OrderStore.h"
#include "stores/TickStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int kWriters = 4;
constexpr int kReaders = 3;
constexpr int kOrdersPerWriter = 400;
constexpr int kReaderPasses = 200;
// Kept below kReaderPasses because the cost of a pass grows with the store, up to 1600 orders
// here.
constexpr int kOrderReaderPasses = 60;  // each pass copies every order

// Holds every thread until all have started, so that writers and readers
// really run side by side.
class StartGate
{
public:
    // The count must equal the number of threads that call Pass; with fewer callers the ones that
    // came would spin for good.
    explicit StartGate(int threads) : waiting(threads) {}
    void Pass()
    {
        // Each thread signs in before it waits, so the last arrival brings the count to 0 and
        // frees everyone. A gate serves once, since nothing raises the count again.
        waiting.fetch_sub(1);
        while (waiting.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> waiting;
};

// Fields tied to one another, so that a copy torn between two updates shows.
Order StampedOrder(ORDER_ID id, int round)
{
    // Price and account derive from the quantity: round 3 gives quantity 31, price 15.5 and
    // account 38. A copy mixing rounds 2 and 3 might hold quantity 31 with price 10.5, which
    // Consistent rejects. Groups run from -1 to 1 by id, so a group filter has something to leave
    // out.
    Order o;
    o.OrderId = id;
    o.Status = static_cast<uint8_t>(round % 15);
    o.Quantity = round * 10 + 1;
    o.Price = o.Quantity * 0.5;
    o.Account = o.Quantity + 7;
    o.GroupId = static_cast<int32_t>(id % 3) - 1;
    o.Instrument = 1000 + id;
    return o;
}

bool Consistent(const Order& o)
{
    // Exact comparison of doubles is fine here because the check repeats the arithmetic of
    // StampedOrder. A change to one must be made in the other.
    return o.Price == o.Quantity * 0.5 && o.Account == o.Quantity + 7 && o.Instrument == 1000 + o.OrderId;
}

Tick StampedTick(INSTRUMENT id, int round)
{
    // Every price and the open interest follow from the round: round 4 gives volume 4, last 1.0
    // and open interest 7.
    Tick t;
    t.Instrument = id;
    t.Status = MS_Normal;
    t.Volume = round;
    t.Last = round * 0.25;
    t.AskPrice[0] = t.Last + 0.01;
    t.BidPrice[0] = t.Last - 0.01;
    t.OpenInterest = round + 3;
    return t;
}

bool Consistent(const Tick& t)
{
    if (t.Status == MS_NotInitialised)
        return true;  // placeholder of Init
    // Repeats the sums of StampedTick instead of allowing a tolerance, so any mix of two rounds is
    // caught.
    return t.Last == t.Volume * 0.25 && t.AskPrice[0] == t.Last + 0.01 && t.BidPrice[0] == t.Last - 0.01
        && t.OpenInterest == t.Volume + 3;
}

} // namespace

TEST(StoreThreads, OrderStoreStaysConsistentUnderWritersAndReaders)
{
    OrderStore store;
    StartGate gate(kWriters + kReaders);
    std::atomic<int> tornReads{0};
    std::atomic<int> acceptedShared{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            gate.Pass();
            for (int i = 0; i < kOrdersPerWriter; ++i) {
                // Writers own separate id ranges, for instance writer 2 at i = 5 stamps order 805.
                // Each order therefore has a single writer and must end on round 3, which the
                // check after the join relies on.
                const ORDER_ID id = w * kOrdersPerWriter + i;
                for (int round = 1; round <= 3; ++round)
                    store.UpdateOrder(StampedOrder(id, round));
                Trade own;
                // Own trade numbers run from 1 to 1600, well clear of the shared ones that start
                // at 1000000.
                own.TradeNo = static_cast<int32_t>(id) + 1;
                own.OrderId = id;
                own.MatchedQuantity = 5;
                // Every tenth own trade is a cancellation, which GetTrades is expected to leave
                // out.
                own.CancelFlag = (i % 10 == 0) ? '1' : '0';
                store.AddTrade(own);
                // Every writer offers the same numbers: exactly one copy may stay.
                Trade shared;
                // The number is the same in all writers but the order id is not, so duplicates
                // have to be recognised by trade number across different orders.
                shared.TradeNo = 1000000 + i;
                shared.OrderId = id;
                if (store.AddTrade(shared))
                    ++acceptedShared;
                // Adds a further kind of write to the same order, so updates, trades and errors
                // all compete with the readers.
                TradeError error;
                error.OrderId = id;
                error.ErrorText[0] = static_cast<char>('a' + w);
                store.SetOrderError(error);
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            OrderFilter filter;
            // One reader asks for group 0 only, the orders whose id leaves remainder 1 when
            // divided by 3; the others read everything.
            if (r == 1)
                filter.GroupIds = {0};
            gate.Pass();
            for (int pass = 0; pass < kOrderReaderPasses; ++pass) {
                std::vector<Order> copies;
                store.QueryOrderCopies(copies, filter);
                for (const Order& o : copies)
                    if (!Consistent(o))
                        ++tornReads;
                // The pointers are collected but not followed: the orders behind them may be
                // changing, and reading one here would itself be a race.
                std::vector<const Order*> sorted;
                store.QueryOrders(sorted, filter);  // sorts on keys taken under the lock
                std::vector<const Trade*> trades;
                store.GetTrades(trades);
                for (const Trade* t : trades)  // filed trades never change
                    if (t->CancelFlag == '1')
                        ++tornReads;
                OrderEntryCopy entry;
                // Looks up orders 0, 7 and 14, which may not exist yet. Quantity 0 is excused
                // because a stamped order has at least 11, so zero means no stamp has been
                // written.
                if (store.CopyEntry(r * 7, entry) && !Consistent(entry.order) && entry.order.Quantity != 0)
                    ++tornReads;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(tornReads.load(), 0);
    // Four writers offer each of the 400 shared numbers, and exactly one offer per number may be
    // accepted.
    EXPECT_EQ(acceptedShared.load(), kOrdersPerWriter);

    OrderFilter all;
    std::vector<Order> orders;
    store.QueryOrderCopies(orders, all);
    ASSERT_EQ(orders.size(), static_cast<size_t>(kWriters * kOrdersPerWriter));
    for (const Order& o : orders)
        EXPECT_EQ(o.Quantity, 31) << o.OrderId;  // the last round of every order
    // Copies come back ordered by group and then by order id, whatever order the writers filed
    // them in.
    EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end(), [](const Order& a, const Order& b) {
        return std::tie(a.GroupId, a.OrderId) < std::tie(b.GroupId, b.OrderId);
    }));

    std::vector<const Trade*> trades;
    store.GetTrades(trades);
    // The count of multiples of ten below 400, rounded up: (400 + 9) / 10 = 40 per writer, 160 in
    // all. The trades left are 1600 - 160 + 400 = 1840.
    const size_t cancelled = kWriters * ((kOrdersPerWriter + 9) / 10);
    EXPECT_EQ(trades.size(), kWriters * kOrdersPerWriter - cancelled + kOrdersPerWriter);
    std::set<int32_t> numbers;
    for (const Trade* t : trades)
        EXPECT_TRUE(numbers.insert(t->TradeNo).second) << t->TradeNo;
}

TEST(StoreThreads, TickStoreReadersNeverSeeHalfWrittenTicks)
{
    TickStore store;
    std::vector<INSTRUMENT> ids;
    for (INSTRUMENT id = 1; id <= 16; ++id)
        ids.push_back(id);
    // Creates the 16 entries up front, so readers can meet placeholders that no writer has touched
    // yet; Consistent lets those pass.
    store.Init(ids);

    StartGate gate(kWriters + kReaders);
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            gate.Pass();
            for (int round = 1; round <= 1500; ++round) {
                // All writers cycle through the same 16 ids, shifted by their own number: at round
                // 15 writer 0 updates id 16 and writer 1 updates id 1. Every id is thus written by
                // several threads.
                store.Update(StampedTick(1 + (round + w) % 16, round));
                // New instruments arrive while others are read.
                if (round % 50 == 0)
                    store.Update(StampedTick(1000 + w * 100 + round / 50, round));
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            gate.Pass();
            for (int pass = 0; pass < kReaderPasses; ++pass) {
                Tick t;
                for (INSTRUMENT id = 1; id <= 16; ++id)
                    if (store.Get(id, t) && !Consistent(t))
                        ++torn;
                std::vector<Tick> copies;
                store.CollectValidCopies(copies);
                for (const Tick& c : copies)
                    if (!Consistent(c))
                        ++torn;
                std::vector<Tick*> stored;
                store.CollectValid(stored);
                // Here the pointers are used, but only through Read, which copies the tick out;
                // following them directly would race with Update.
                for (const Tick* p : stored) {
                    store.Read(p, t);
                    if (!Consistent(t))
                        ++torn;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(torn.load(), 0);
    // Each writer adds an id every 50 of its 1500 rounds, 30 in all, in a range of its own (writer
    // 2 uses 1201 to 1230). That makes 16 + 120 = 136.
    EXPECT_EQ(store.Size(), 16u + kWriters * 30);
    std::vector<Tick> valid;
    store.CollectValidCopies(valid);
    // Every placeholder has received a real tick by now, so no entry may be missing from the valid
    // ones.
    EXPECT_EQ(valid.size(), store.Size());
}

namespace {

// A window that may be torn down by another thread: a delivery after its
// UnregisterAll returned is counted (and, freed, would be a use after free).
class CountingListener : public ToUpdate
{
public:
    // The counters belong to the test and are shared by all listeners, so a fault is still on
    // record after the listener that saw it has been freed.
    CountingListener(std::atomic<int>& late, std::atomic<int>& torn) : late(late), torn(torn) { active = true; }
    void UpdatePrice(const Tick& tick) override
    {
        if (gone.load())
            ++late;
        if (!Consistent(tick))
            ++torn;
        ++received;
    }
    // Atomic because writer threads read it in UpdatePrice while the owning thread sets it.
    std::atomic<bool> gone{false};
    std::atomic<int> received{0};
    std::atomic<int>& late;
    std::atomic<int>& torn;
};

} // namespace

TEST(StoreThreads, PriceFanOutWithListenersComingAndGoing)
{
    std::atomic<int> registrations{0};
    GUIPriceUpdator updator({[&](INSTRUMENT) { ++registrations; }, [](INSTRUMENT) {}});
    std::atomic<int> late{0};
    std::atomic<int> torn{0};

    // Registered for all eight instruments before any thread starts, so no instrument loses its
    // last listener while windows come and go. It is declared after the updater and so destroyed
    // first, which is why it has to unregister at the end.
    CountingListener steady(late, torn);
    for (INSTRUMENT id = 1; id <= 8; ++id)
        updator.Register(id, &steady);

    StartGate gate(kWriters + 2);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            gate.Pass();
            for (int round = 1; round <= 1500; ++round)
                updator.OnTick(StampedTick(1 + (round + w) % 8, round));
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            gate.Pass();
            for (int cycles = 0; cycles < kReaderPasses * 2; ++cycles) {
                auto window = std::make_unique<CountingListener>(late, torn);
                const INSTRUMENT id = 1 + (cycles + r) % 8;
                if (cycles % 2)
                    updator.RegisterAndRequest(id, window.get());
                else
                    updator.Register(id, window.get());
                // Takes a second, always different instrument (3 goes with 4, 8 with 1), so
                // UnregisterAll has more than one list to clear.
                updator.Register(id % 8 + 1, window.get());
                std::this_thread::yield();
                updator.UnregisterAll(window.get());
                // Set only after UnregisterAll has returned. A delivery already running may finish
                // before that, but none may begin or continue afterwards, or the listener would be
                // freed under it.
                window->gone = true;
                window.reset();  // freed right after leaving the updater
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(late.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(steady.received.load(), kWriters * 1500);  // every tick reached the steady window
    for (INSTRUMENT id = 1; id <= 8; ++id)
        EXPECT_EQ(updator.ListenerCount(id), 1u);
    // The first callback fires only for the first listener of an instrument; the passing windows
    // join one that is already registered.
    EXPECT_EQ(registrations.load(), 8);  // steady kept every instrument registered
    updator.UnregisterAll(&steady);
}

TEST(StoreThreads, SystemMessagesPostedFromSeveralThreadsWhileThePanelWalks)
{
    // The log is shared by the whole process and may hold messages from other tests, so only the
    // growth is checked.
    const size_t before = SysInfoLog::Count();
    std::atomic<int> shown{0};
    InstallSysInfoPanel([&](const SysInfo&) { ++shown; });
    StartGate gate(kWriters + 1);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            gate.Pass();
            for (int i = 0; i < 200; ++i)
                SysInfo::Post(SysInfo(SIS_Risk, 4, w % 2 ? "thread-odd" : "thread-even"));
        });
    threads.emplace_back([&] {
        gate.Pass();
        for (int pass = 0; pass < 50; ++pass) {
            size_t seen = 0;
            // Reading the text makes the walk touch message contents, which gives the race
            // detector something to compare with the posts.
            SysInfoLog::ForEach([&](const SysInfo& info) { seen += info.Text[0] == 't'; });
            (void)seen;
        }
    });
    for (std::thread& t : threads)
        t.join();
    // The panel callback refers to a local counter, so it must be removed before the test returns.
    InstallSysInfoPanel(nullptr);
    EXPECT_EQ(SysInfoLog::Count() - before, static_cast<size_t>(kWriters * 200));
    EXPECT_EQ(shown.load(), kWriters * 200);
}

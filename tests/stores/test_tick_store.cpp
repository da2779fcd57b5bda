/*
 * Checks the two receivers of a tick: TickStore, which keeps the latest tick per instrument, and
 * GUIPriceUpdator, which passes ticks on to registered listeners. They do not call each other
 * here; a test that needs both feeds each in turn. Listeners record the prices they get and
 * Requests records what the updator asks of the server. Listeners are unregistered before they go
 * out of scope.
 */
#include "stores/GUIPriceUpdator.h"
#include "stores/TickStore.h"

#include "TradingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Tick MakeTick(INSTRUMENT id, double last, uint8_t status = MS_Normal)
{
    Tick t;
    t.Instrument = id;
    t.Status = status;
    t.Last = last;
    t.Volume = 100;
    return t;
}

// Keeps the last price of each delivered tick, so a test can compare both the number of deliveries
// and their order.
class Listener : public ToUpdate
{
public:
    explicit Listener(bool on = true) { active = on; }
    void UpdatePrice(const Tick& tick) override { seen.push_back(tick.Last); }
    std::vector<double> seen;
};

struct Requests
{
    std::vector<INSTRUMENT> registered;
    std::vector<INSTRUMENT> subscribed;
    TickServerRequests Hooks()
    {
        // The order matters: the first hook is the registration, the second the subscription. Both
        // capture this, so the Requests object has to outlive the updator's use of them.
        return {[this](INSTRUMENT id) { registered.push_back(id); },
                [this](INSTRUMENT id) { subscribed.push_back(id); }};
    }
};

} // namespace

TEST(TickStore, InitMakesPlaceholderTicks)
{
    TickStore store;
    // The repeated 11 makes one record, hence a size of 2.
    store.Init({11, 12, 11});
    EXPECT_EQ(store.Size(), 2u);

    Tick t;
    ASSERT_TRUE(store.Get(11, t));
    EXPECT_EQ(t.Instrument, 11);
    // Until a real tick comes, prices are NaN and volumes -1, so unknown can be told from a true
    // zero.
    EXPECT_EQ(t.Status, MS_NotInitialised);
    EXPECT_TRUE(std::isnan(t.Last));
    EXPECT_TRUE(std::isnan(t.PreClose));
    EXPECT_TRUE(std::isnan(t.AskPrice[0]));
    EXPECT_EQ(t.AskVolume[0], -1);
    EXPECT_EQ(t.Volume, -1);
    EXPECT_EQ(t.OpenInterest, -1);

    std::vector<Tick*> valid;
    // Placeholders are in the store but not among the valid ticks.
    store.CollectValid(valid);
    EXPECT_TRUE(valid.empty());
}

TEST(TickStore, EmptyInitHoldsNothing)
{
    TickStore store;
    store.Init({});
    EXPECT_EQ(store.Find(11), nullptr);
    Tick t;
    EXPECT_FALSE(store.Get(11, t));
}

TEST(TickStore, UpdateOverwritesOrInserts)
{
    TickStore store;
    store.Init({11});
    Tick* placeholder = store.Find(11);

    // The result tells whether a record was already there: true for an overwrite, false for an
    // insert.
    EXPECT_TRUE(store.Update(MakeTick(11, 3.5)));
    EXPECT_EQ(store.Find(11), placeholder);  // same record, overwritten
    EXPECT_FALSE(store.Update(MakeTick(99, 1.0)));  // not created by Init
    EXPECT_TRUE(store.Update(MakeTick(99, 1.25)));

    Tick t;
    ASSERT_TRUE(store.Get(99, t));
    EXPECT_EQ(t.Last, 1.25);
    // The pointer taken before 99 was inserted still reads its own record, so an insert does not
    // move existing ones.
    store.Read(placeholder, t);
    EXPECT_EQ(t.Last, 3.5);
    EXPECT_EQ(t.Status, MS_Normal);

    std::vector<Tick> valid;
    store.CollectValidCopies(valid);
    EXPECT_EQ(valid.size(), 2u);
}

TEST(TickStore, InvalidTickReplacesStoredOneButIsNotDelivered)
{
    TickStore store;
    GUIPriceUpdator updator;
    Listener listener;
    updator.Register(11, &listener);

    const Tick good = MakeTick(11, 2.0);
    store.Update(good);
    updator.OnTick(good);

    const Tick bad = MakeTick(11, 9.0, MS_NotInitialised);
    const int mark = TestLog::Mark();
    // The store takes the invalid tick, and with it instrument 11 drops out of the valid ones; the
    // updator rejects and logs it, so the listener keeps 2.0 as its latest price.
    store.Update(bad);
    updator.OnTick(bad);

    Tick t;
    ASSERT_TRUE(store.Get(11, t));
    EXPECT_EQ(t.Status, MS_NotInitialised);
    std::vector<Tick*> valid;
    store.CollectValid(valid);
    EXPECT_TRUE(valid.empty());
    EXPECT_EQ(listener.seen, (std::vector<double>{2.0}));
    EXPECT_TRUE(TradingTest::Logged(mark, "Recv Invalid price: 11"));
    // The updator was given a bare pointer and the listener, declared later, is destroyed first.
    updator.UnregisterAll(&listener);
}

TEST(GUIPriceUpdator, DeliversOncePerListenerAndOnlyToActiveOnes)
{
    Requests requests;
    GUIPriceUpdator updator(requests.Hooks());
    Listener twice, paused(false), other;
    EXPECT_TRUE(updator.Register(11, &twice));
    // Repeating a registration succeeds but adds nothing: the count below is 2 and the listener
    // sees 1.0 once.
    EXPECT_TRUE(updator.Register(11, &twice));
    EXPECT_TRUE(updator.Register(11, &paused));
    EXPECT_TRUE(updator.RegisterAndRequest(12, &other));
    EXPECT_EQ(updator.ListenerCount(11), 2u);

    updator.OnTick(MakeTick(11, 1.0));
    updator.OnTick(MakeTick(12, 2.0));
    updator.OnTick(MakeTick(13, 3.0));  // nobody listens: skipped
    EXPECT_EQ(twice.seen, (std::vector<double>{1.0}));
    EXPECT_TRUE(paused.seen.empty());
    EXPECT_EQ(other.seen, (std::vector<double>{2.0}));

    // The flag is looked at on delivery, so no new registration is needed. The 1.0 missed while
    // paused is not sent later.
    paused.active = true;
    updator.OnTick(MakeTick(11, 1.5));
    EXPECT_EQ(paused.seen, (std::vector<double>{1.5}));

    // One registration per instrument; the subscription only for RegisterAndRequest.
    EXPECT_EQ(requests.registered, (std::vector<INSTRUMENT>{11, 12}));
    EXPECT_EQ(requests.subscribed, (std::vector<INSTRUMENT>{12}));
    updator.UnregisterAll(&twice);
    updator.UnregisterAll(&paused);
    updator.UnregisterAll(&other);
}

TEST(GUIPriceUpdator, LastListenerGoneDropsInstrumentAndNextRegistersAgain)
{
    Requests requests;
    GUIPriceUpdator updator(requests.Hooks());
    Listener a, b;
    updator.Register(11, &a);
    updator.Register(12, &a);
    updator.Register(12, &b);

    // Takes the listener off both instruments. 11 has nobody left and is dropped; 12 stays because
    // of b.
    EXPECT_FALSE(updator.UnregisterAll(&a));
    EXPECT_EQ(updator.ListenerCount(11), 0u);
    EXPECT_EQ(updator.ListenerCount(12), 1u);
    updator.OnTick(MakeTick(11, 1.0));
    updator.OnTick(MakeTick(12, 2.0));
    EXPECT_TRUE(a.seen.empty());
    EXPECT_EQ(b.seen, (std::vector<double>{2.0}));

    updator.RegisterAndRequest(11, &b);
    // The second 11 is there because dropping the instrument also forgot its registration. 12
    // appears once although two listeners joined it.
    EXPECT_EQ(requests.registered, (std::vector<INSTRUMENT>{11, 12, 11}));
    EXPECT_EQ(requests.subscribed, (std::vector<INSTRUMENT>{11}));
    updator.UnregisterAll(&b);
}

TEST(GUIPriceUpdator, WorksWithoutServerHooks)
{
    GUIPriceUpdator updator;
    Listener a;
    // Succeeds with no hooks set: nothing is asked of a server, but ticks are still delivered.
    EXPECT_TRUE(updator.RegisterAndRequest(11, &a));
    updator.OnTick(MakeTick(11, 4.0));
    EXPECT_EQ(a.seen, (std::vector<double>{4.0}));
    updator.UnregisterAll(&a);
}

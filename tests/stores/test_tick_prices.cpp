/*
 * Checks the prices derived from a single tick: by book level, by side at the price limits,
 * against the previous price, and on the other side of the book. Most cases start from the same
 * made-up book and change one field, so that a wrong result points to the field used. The last
 * test goes through the installed TickStore, which has to be set before a price can be found and
 * removed before the store is destroyed.
 */
#include "stores/TickPrices.h"
#include "stores/TickStore.h"

#include "TradingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TradingTest;

namespace {

// Every price differs from the others, so a result shows which field it came from; PreClose 10 and
// PreSettle 20 tell the two reference prices apart.
Tick Book(INSTRUMENT id, uint8_t status = MS_Normal)
{
    Tick t;
    t.Instrument = id;
    t.Status = status;
    t.PreClose = 10.0;
    t.PreSettle = 20.0;
    t.Last = 11.0;
    t.High = 11.5;
    t.Low = 9.5;
    const double asks[5] = {11.01, 11.02, 11.03, 11.04, 11.05};
    const double bids[5] = {10.99, 10.98, 10.97, 10.96, 10.95};
    for (int i = 0; i < 5; ++i) {
        t.AskPrice[i] = asks[i];
        t.BidPrice[i] = bids[i];
    }
    return t;
}

// NaN is unequal to itself, so a plain comparison would fail where no price is the expected
// answer.
bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

TEST(TickPrices, PriceAtEachBookLevel)
{
    const Tick t = Book(kStock);
    const double nan = std::nan("");
    // Level 10 is the last price. Levels 9 down to 5 are asks at index 9 - level, levels 11 to 15
    // bids at index level - 11: 8 gives AskPrice[1], 11.02, and 12 gives BidPrice[1], 10.98.
    const struct { int8_t level; double price; } cases[] = {
        {10, 11.0}, {9, 11.01}, {8, 11.02}, {5, 11.05}, {11, 10.99}, {12, 10.98}, {15, 10.95},
        // Deeper than the five levels a tick holds: no price.
        {4, nan}, {0, nan}, {16, nan}, {20, nan}, {-1, nan}, {21, nan},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Same(t.GetPriceAtLevel(c.level), c.price))
            << "level " << int(c.level) << " gave " << t.GetPriceAtLevel(c.level);
}

TEST(TickPrices, PriceForSideAtLimitsAndWithoutTick)
{
    // Side 0 buys and 1 sells. At limit up a buy ignores its level: 15 would be 10.95, but the
    // last price 11.0 is returned. Limit down does the same for a sell.
    const struct { const char* label; uint8_t status; int8_t side; int8_t level; double price; } cases[] = {
        {"normal buy at ask 1", MS_Normal, 0, 9, 11.01},
        {"limit up buy takes last whatever level", MS_LimitUp, 0, 15, 11.0},
        {"limit up sell takes the level", MS_LimitUp, 1, 11, 10.99},
        {"limit down sell takes last", MS_LimitDown, 1, 5, 11.0},
        {"limit down buy takes the level", MS_LimitDown, 0, 9, 11.01},
        {"no valid tick", MS_NotInitialised, 0, 10, std::nan("")},
    };
    for (const auto& c : cases) {
        const Tick t = Book(kStock, c.status);
        EXPECT_TRUE(Same(t.GetPriceForSide(c.side, c.level), c.price)) << c.label;
    }
}

TEST(TickPrices, ReferencePriceChangeAndAmplitude)
{
    Securities securities;
    const Tick stock = Book(kStock);
    const Tick future = Book(kFutures);
    const Tick option = Book(kShOption);
    EXPECT_EQ(stock.GetPrePrice(), 10.0);
    EXPECT_EQ(future.GetPrePrice(), 20.0);
    EXPECT_EQ(option.GetPrePrice(), 20.0);
    EXPECT_EQ(Book(kIndex).GetPrePrice(), 10.0);
    EXPECT_EQ(Book(123).GetPrePrice(), 10.0);  // unknown: not a derivative

    EXPECT_DOUBLE_EQ(stock.GetChangeRatio(), 0.1);
    EXPECT_DOUBLE_EQ(future.GetChangeRatio(), (11.0 - 20.0) / 20.0);
    // High less low over the previous price: (11.5 - 9.5) / 10.
    EXPECT_DOUBLE_EQ(stock.GetAmplitude(), 0.2);

    Tick flat = Book(kStock);
    // A zero previous price cannot be a divisor, so both ratios are NaN.
    flat.PreClose = 0;
    EXPECT_TRUE(std::isnan(flat.GetChangeRatio()));
    EXPECT_TRUE(std::isnan(flat.GetAmplitude()));
    Tick noLow = Book(kStock);
    // A low of 0 means there is none; taken as a price it would give an amplitude of 1.15.
    noLow.Low = 0;
    EXPECT_TRUE(std::isnan(noLow.GetAmplitude()));
    Tick noLast = Book(kStock);
    noLast.Last = std::nan("");
    EXPECT_TRUE(std::isnan(noLast.GetChangeRatio()));
}

TEST(TickPrices, CounterPriceTakesTheOtherSide)
{
    Securities securities;
    const double nan = std::nan("");
    // The offset applies only to the side first looked for: 10.5 + 0.01 for a buy, 10.4 - 0.02 for
    // a sell. The fallback price is returned bare. A bid of 0.000001 already counts as missing.
    const struct { const char* label; int8_t side; double ask; double bid; double price; } cases[] = {
        {"buy at ask plus offset", 0, 10.5, 10.4, 10.51},
        {"buy without ask takes bid", 0, 0, 10.4, 10.4},
        {"buy with neither", 0, 0, 0, nan},
        {"sell at bid less offset", 1, 10.5, 10.4, 10.38},
        {"sell without bid takes ask", 1, 10.5, 0.000001, 10.5},
        {"sell with neither", 1, -1, -1, nan},
    };
    for (const auto& c : cases) {
        Tick t = Book(kStock);
        t.AskPrice[0] = c.ask;
        t.BidPrice[0] = c.bid;
        const double got = CounterPrice(c.side, &t, 0.01, 0.02);
        // The offset sums are rounded, so they are compared with a tolerance; NaN needs its own
        // branch.
        EXPECT_TRUE(std::isnan(c.price) ? std::isnan(got) : std::fabs(got - c.price) < 1e-12)
            << c.label << ": got " << got;
    }

    Tick halted = Book(kStock, MS_Suspended);
    halted.UpdateTime.Set(20210601, (9 * 3600 + 31 * 60) * 1000 + 5);
    const int mark = TestLog::Mark();
    // A market that is not normal gives -1 and a log entry, whereas an empty book above gives NaN.
    // Callers have to test for both.
    EXPECT_EQ(CounterPrice(0, &halted, 0, 0), -1.0);
    EXPECT_TRUE(Logged(mark, "NOT normal:600000 09:31:00.005"));
}

TEST(TickPrices, CounterPriceOfUsesTheTickStore)
{
    Securities securities;
    EXPECT_EQ(CounterPriceOf(0, kStock), -1.0);  // no tick store
    TickStore store;
    TickStore::SetInstance(&store);
    store.Init({kStock});
    EXPECT_EQ(CounterPriceOf(0, kStock), -1.0);  // placeholder: market not normal
    EXPECT_EQ(CounterPriceOf(0, kEtf), -1.0);    // no tick at all
    store.Update(Book(kStock));
    EXPECT_EQ(CounterPriceOf(0, kStock), 11.01);
    EXPECT_EQ(CounterPriceOf(1, kStock), 10.99);
    // The instance is a bare pointer to a local, so it is cleared before the store goes out of
    // scope.
    TickStore::SetInstance(nullptr);
}

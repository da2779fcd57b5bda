#include "pricing/params/TradeQuantity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A new initial price after close-outs: what is left to close is the notional
// they left over the new price; the booked quantity is theirs plus that.
TEST(RepriceQuantities, LeaveTheNotionalLeftOverTheNewPrice)
{
    const double nan = std::nan("");
    const struct
    {
        const char* name;
        double notional, price, multiplier, closedQuantity, closedNotional;
        double booked, left;
    } cases[] = {
        // 1,000,000 / 10.
        {"nothing_closed", 1000000, 10, 1, 0, 0, 100000, 100000},
        // 15,000 units (150,000) closed at 10, new price 12.5: 850,000 / 12.5 =
        // 68,000 left, 15,000 + 68,000 booked (it stored 80,000: 65,000 left).
        {"part_closed", 1000000, 12.5, 1, 15000, 150000, 83000, 68000},
        // 50,000 units (332,500) closed at 6.65, new price 6.70: 667,500 / 6.70.
        {"part_closed_at_6.65", 1000000, 6.70, 1, 50000, 332500, 50000 + 667500 / 6.70, 667500 / 6.70},
        // IF at 4,000 x 300: 1 contract (1,200,000) closed, 1,800,000 / 1,200,000 = 1.5 left.
        {"contracts", 3000000, 4000, 300, 1, 1200000, 2.5, 1.5},
        // Everything closed, to the cent: nothing left.
        {"all_closed", 1000000, 12.5, 1, 100000, 1000000, 100000, 0},
        {"all_closed_but_noise", 1000000, 12.5, 1, 100000, 999999.999, 100000, 0},
        {"closed_past_the_notional", 1000000, 12.5, 1, 110000, 1100000, nan, nan},
        {"no_price", 1000000, 0, 1, 0, 0, nan, nan},
        {"no_notional", nan, 10, 1, 0, 0, nan, nan},
    };
    for (const auto& c : cases) {
        const RepricedQuantities out =
            RepriceQuantities(c.notional, c.price, c.multiplier, c.closedQuantity, c.closedNotional);
        if (std::isnan(c.booked)) {
            EXPECT_TRUE(std::isnan(out.booked) && std::isnan(out.left)) << c.name;
            continue;
        }
        EXPECT_DOUBLE_EQ(out.booked, c.booked) << c.name;
        EXPECT_DOUBLE_EQ(out.left, c.left) << c.name;
    }
}

} // namespace

#include "DeskFixture.h"

#include "trading/OrderReplacement.h"

#include <gtest/gtest.h>

using namespace DeskTest;
using namespace TradingTest;

namespace {

// What replaces an order after a partial fill, a hedge line's as a trader's:
// never more than its rest, the most of it its board takes. Lots of 100
// rounded down (a rest of 151 goes as 100: 149 filled + 100 = 249 of the
// 300 ordered, never 349); a 科创板 stock from 200 up, then by the share,
// a sell of the whole rest as it is, a buy rest under 200 not at all; a
// plain sell's odd rest and futures as they are. The account holds nothing
// else, so a sell's rest is the whole rest.
struct RestCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t direction;
    int32_t quantity, unfilled;
    int32_t rest;
    const char* said;  // what the trader is told was left off
};

TEST(OrderReplacement, TheRestIsAtMostWhatWasLeft)
{
    const RestCase cases[] = {
        {"stock_buy_rest_150_to_100", kStock, Side_Buy, 300, 150, 100, "委托7未成交150，按整手补单100，其余50未补单"},
        // Rounded to the nearest lot this was 200: 149 + 200 = 349 bought of 300.
        {"stock_buy_rest_151_to_100", kStock, Side_Buy, 300, 151, 100, "委托7未成交151，按整手补单100，其余51未补单"},
        {"stock_buy_rest_199_to_100", kStock, Side_Buy, 300, 199, 100, "委托7未成交199，按整手补单100，其余99未补单"},
        {"stock_buy_whole_lots_as_is", kStock, Side_Buy, 300, 200, 200, ""},
        {"stock_sell_odd_rest_as_is", kStock, Side_Sell, 300, 150, 150, ""},
        // Rounded to the nearest this was 200, 50 more than was left.
        {"star_buy_rest_150_none", kStarStock, Side_Buy, 400, 150, 0, "委托7未成交150，按整手补单0，其余150未补单"},
        {"star_buy_rest_90_none", kStarStock, Side_Buy, 400, 90, 0, "委托7未成交90，按整手补单0，其余90未补单"},
        {"star_buy_rest_250_by_the_share", kStarStock, Side_Buy, 400, 250, 250, ""},
        {"star_sell_whole_rest_as_is", kStarStock, Side_Sell, 400, 150, 150, ""},
        {"futures_as_is", kFutures, Side_Buy, 5, 3, 3, ""},
    };
    Desk desk;
    for (const RestCase& c : cases) {
        Order order = MakeOrder(c.instrument, c.direction, OF_Open, 10.0, c.quantity);
        order.OrderId = 7;
        order.Unfilled = c.unfilled;
        const int32_t rest = RestQuantity(order);
        EXPECT_EQ(rest, c.rest) << c.name;
        EXPECT_LE(rest, c.unfilled) << c.name;
        EXPECT_EQ(LeftOffText(order, rest), QString::fromUtf8(c.said)) << c.name;
    }
}

} // namespace

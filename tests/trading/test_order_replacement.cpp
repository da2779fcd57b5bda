#include "DeskFixture.h"

#include "trading/OrderReplacement.h"

#include <gtest/gtest.h>

using namespace DeskTest;
using namespace TradingTest;

namespace {

// What replaces an order after a partial fill, a hedge line's as a trader's:
// its rest, in what the board takes. Lots of 100 to the nearest (a rest of exactly half rounds
// down); a 科创板 stock from 200 up, then by the share, a sell of the whole
// rest as it is; a plain sell's odd rest and futures as they are. The
// account holds nothing else, so a sell's rest is the whole rest.
struct RestCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t direction;
    int32_t quantity, unfilled;
    int32_t rest;
};

TEST(OrderReplacement, TheRestIsWhatItsBoardTakes)
{
    const RestCase cases[] = {
        {"stock_buy_rest_150_to_100", kStock, Side_Buy, 300, 150, 100},
        {"stock_buy_rest_151_to_200", kStock, Side_Buy, 300, 151, 200},
        {"stock_sell_odd_rest_as_is", kStock, Side_Sell, 300, 150, 150},
        {"star_buy_rest_150_to_200", kStarStock, Side_Buy, 400, 150, 200},
        {"star_buy_rest_90_none", kStarStock, Side_Buy, 400, 90, 0},
        {"star_buy_rest_250_by_the_share", kStarStock, Side_Buy, 400, 250, 250},
        {"star_sell_whole_rest_as_is", kStarStock, Side_Sell, 400, 150, 150},
        {"futures_as_is", kFutures, Side_Buy, 5, 3, 3},
    };
    Desk desk;
    for (const RestCase& c : cases) {
        Order order = MakeOrder(c.instrument, c.direction, OF_Open, 10.0, c.quantity);
        order.Unfilled = c.unfilled;
        EXPECT_EQ(RestQuantity(order), c.rest) << c.name;
    }
}

} // namespace

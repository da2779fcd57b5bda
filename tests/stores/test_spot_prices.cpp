#include "stores/SpotPrices.h"
#include "stores/TickStore.h"

#include "TradingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TradingTest;

// A form or a leg starts at the last trade, else the previous close; a code
// that names nothing, or an instrument without either, gives no price.
TEST(SpotPrices, LastElsePreviousCloseByIdAndByCode)
{
    Securities securities;
    const double nan = std::nan("");
    const struct { const char* label; double last; double preClose; bool stored; double spot; } cases[] = {
        {"last trade", 6.64, 6.60, true, 6.64},
        {"no trade yet", nan, 6.60, true, 6.60},
        {"a zero last is no trade", 0.0, 6.60, true, 6.60},
        {"neither", nan, nan, true, nan},
        {"no tick", nan, nan, false, nan},
    };
    for (const auto& c : cases) {
        TickStore fresh;
        TickStore::SetInstance(&fresh);
        if (c.stored) {
            Tick tick;
            tick.Instrument = kStock;
            tick.Status = MS_Normal;
            tick.Last = c.last;
            tick.PreClose = c.preClose;
            fresh.Update(tick);
        }
        for (const double spot : {LastOrPrevClose(kStock), UnderlyingSpot("600000.SH"), UnderlyingSpot(" 600000 ")}) {
            if (std::isnan(c.spot))
                EXPECT_TRUE(std::isnan(spot)) << c.label << ": " << spot;
            else
                EXPECT_DOUBLE_EQ(spot, c.spot) << c.label;
        }
        EXPECT_TRUE(std::isnan(UnderlyingSpot("999999.SH"))) << c.label;
        EXPECT_TRUE(std::isnan(UnderlyingSpot(QString()))) << c.label;
    }
    TickStore::SetInstance(nullptr);
}

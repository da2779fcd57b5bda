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

// An initial price is plainly another underlying's only beyond twice or
// below half of the underlying's price: an earlier day's close or a
// negotiated price stays within, both ends included.
TEST(SpotPrices, AnInitialPriceIsAnothersOnlyBeyondTwiceOrBelowHalf)
{
    const double nan = std::nan("");
    const struct { const char* label; double initial; double spot; bool another; } rules[] = {
        {"the same", 6.64, 6.64, false},
        {"an earlier day's", 6.5, 6.64, false},
        {"twice", 13.28, 6.64, false},
        {"just over twice", 13.2801, 6.64, true},
        {"half", 3.32, 6.64, false},
        {"just under half", 3.3199, 6.64, true},
        {"an index's beside a stock", 3512.34, 6.64, true},
        {"the catalogue's 100 beside a stock", 100, 6.64, true},
        {"a stock's beside an index", 6.64, 3512.34, true},
        {"zero", 0, 6.64, true},
        {"no price for the underlying", 100, nan, false},
        {"a zero price for the underlying", 100, 0, false},
        {"no initial price", nan, 6.64, false},
    };
    for (const auto& r : rules)
        EXPECT_EQ(PlainlyAnotherUnderlyingsPrice(r.initial, r.spot), r.another)
            << r.label << ": " << r.initial << " beside " << r.spot;

    // The same rule on the texts a form holds, against the underlying's spot.
    Securities securities;
    TickStore fresh;
    TickStore::SetInstance(&fresh);
    Tick tick;
    tick.Instrument = kStock;
    tick.Status = MS_Normal;
    tick.Last = 6.64;
    fresh.Update(tick);
    const struct { const char* label; const char* underlying; const char* initial; double spot; } texts[] = {
        {"another's", "600000.SH", "3512.34", 6.64},
        {"with separators", "600000.SH", " 3,512.34 ", 6.64},
        {"its own", "600000.SH", "6.6", nan},
        {"no number", "600000.SH", "-", nan},
        {"empty", "600000.SH", "", nan},
        {"an underlying without a price", "999999.SH", "3512.34", nan},
    };
    for (const auto& t : texts) {
        const double spot = OtherUnderlyingsSpot(QString::fromLatin1(t.underlying), QString::fromLatin1(t.initial));
        if (std::isnan(t.spot))
            EXPECT_TRUE(std::isnan(spot)) << t.label << ": " << spot;
        else
            EXPECT_DOUBLE_EQ(spot, t.spot) << t.label;
    }
    TickStore::SetInstance(nullptr);
}

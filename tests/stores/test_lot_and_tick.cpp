// A price put on its step toward the side that still meets the quote: a buy
// up, a sell down, never below one step. Worked by hand: IF steps by 0.2 with
// one decimal (4,009.99 is 20,049.95 steps: up 20,050 x 0.2 = 4,010.0, down
// 20,049 x 0.2 = 4,009.8); RB by 1 with none; the 50ETF option by 0.0001 with
// four decimals (0.12345 lies between 0.1234 and 0.1235).
#include "TradingTestSupport.h"

#include "stores/LotAndTick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace TradingTest;

namespace {

struct OntoTickCase
{
    const char* name;
    INSTRUMENT instrument;
    double price;
    double up, down;  // NaN: comes back NaN
};
void PrintTo(const OntoTickCase& c, std::ostream* os)
{
    *os << c.name;
}

class PriceOntoStep : public ::testing::TestWithParam<OntoTickCase>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(securities.AddRebar()); }
    Securities securities;
};

TEST_P(PriceOntoStep, ABuyGoesUpASellDown)
{
    const OntoTickCase& c = GetParam();
    const SecuInfo* security = securities.manager().Find(c.instrument);
    ASSERT_NE(security, nullptr);
    for (const bool up : {true, false}) {
        const double expected = up ? c.up : c.down;
        const double found = PriceOntoTick(*security, c.price, up);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(found)) << c.price << (up ? " up: " : " down: ") << found;
            continue;
        }
        EXPECT_DOUBLE_EQ(found, expected) << c.price << (up ? " up" : " down");
        EXPECT_TRUE(PriceOnTick(*security, found)) << found << " is on the step";
    }
}

INSTANTIATE_TEST_SUITE_P(
    LotAndTick, PriceOntoStep,
    ::testing::Values(OntoTickCase{"if_off_its_step", kFutures, 4009.99, 4010.0, 4009.8},
                      OntoTickCase{"if_on_its_step_stays", kFutures, 4009.8, 4009.8, 4009.8},
                      OntoTickCase{"if_a_tenth_off", kFutures, 3500.1, 3500.2, 3500.0},
                      // Below one step a sell still goes at one step.
                      OntoTickCase{"if_below_one_step", kFutures, 0.1, 0.2, 0.2},
                      OntoTickCase{"rebar_by_the_yuan", kRebar, 3500.5, 3501, 3500},
                      OntoTickCase{"option_by_the_ten_thousandth", kShOption, 0.12345, 0.1235, 0.1234},
                      OntoTickCase{"no_price_stays", kFutures, NAN, NAN, NAN}),
    [](const ::testing::TestParamInfo<OntoTickCase>& info) { return info.param.name; });

// Without a step (no class record) the price comes back as it is.
TEST(LotAndTick, APriceOfNoKnownStepStaysAsItIs)
{
    Securities securities;
    const SecuInfo* bare = securities.manager().Find(kBareFutures);
    ASSERT_NE(bare, nullptr);
    EXPECT_DOUBLE_EQ(PriceOntoTick(*bare, 69999.99, true), 69999.99);
    EXPECT_DOUBLE_EQ(PriceOntoTick(*bare, 69999.99, false), 69999.99);
}

} // namespace

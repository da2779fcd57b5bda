/*
 * Checks the accumulator and range accrual models against payoffs, parity and sums that can be
 * worked out by hand. Some tests build the model classes directly; others go through
 * price_accumulator_or_accrual, which picks the product by its type number and fills a
 * PricingResult. The latter also pin down which result fields stay untouched when input is refused
 * or the type is not handled.
 */
#include "pricing/closed_form/AccumulatorModels.h"
#include "tests/pricing/PricingTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace pricing_test;

namespace {

// Fixes rate 3 %, volatility 25 % and dividend 1 %. The knock-out level is not in this map: the
// pricer takes it from the separate series.
ParamValues AccumulatorMap(double S, double K, double T, double L)
{
    ParamValues v = Market(S, K, 0.03, T, 0.25, 0.01);
    set_param(v, ParamId::Leverage, L);
    return v;
}

// The side follows from where the knock-out lies against the spot of 100: 110 means buying, with
// puts as the first leg, and 90 means selling, with calls.
TEST(Accumulator, KnockOutAboveSpotShortsPutsBelowSpotShortsCalls)
{
    const Cumulator buy(100, 95, 0.03, 1, 0.25, 0.01, 110, 2);
    EXPECT_TRUE(buy.AccumulatesPurchases());
    EXPECT_FALSE(buy.FirstLeg().IsCall());
    const Cumulator sell(100, 105, 0.03, 1, 0.25, 0.01, 90, 2);
    EXPECT_FALSE(sell.AccumulatesPurchases());
    EXPECT_TRUE(sell.FirstLeg().IsCall());
}

// Just before expiry the portfolio is worth its payoff: S - K between K and B,
// -L times the loss beyond K on the other side. (A spot beyond B turns the
// structure round, since its side is chosen from the spot.)
TEST(Accumulator, PortfolioPaysTheAccumulatorPayoffAtExpiry)
{
    struct Case
    {
        // With the knock-out below the spot the signs turn: 95 against strike 100 earns 5, while
        // 104 with leverage 3 loses 3 x 4 = 12.
        double S, K, B, L, expected;
    } cases[] = {
        {105, 100, 110, 2, 5},  {95, 100, 110, 2, -10}, {109.5, 100, 110, 2, 9.5},
        {95, 100, 90, 2, 5},    {104, 100, 90, 3, -12}, {90.5, 100, 90, 3, 9.5},
    };
    for (const Case& c : cases) {
        // A life of 1e-7 years stands in for expiry. One standard deviation is then about 0.008 on
        // 100, far less than the 0.5 between the nearest spots and their knock-outs, and
        // discounting stays within the tolerance.
        ParamValues v = AccumulatorMap(c.S, c.K, 1e-7, c.L);
        ParamSeries s{{ParamId::KnockOutLevel, {c.B}}};
        PricingResult out;
        ASSERT_TRUE(price_accumulator_or_accrual(20, v, s, out));
        std::ostringstream in;
        in << "B=" << c.B << " L=" << c.L << " " << Describe(v);
        EXPECT_CLOSE(out.price, c.expected, 1e-6, in.str());
    }
}

// With L = 1 and the knock-out out of reach the accumulator is a forward
// (put-call parity).
TEST(Accumulator, UnreachableKnockOutWithLeverageOneIsAForward)
{
    ParamValues v = AccumulatorMap(100, 97, 0.8, 1);
    ParamSeries s{{ParamId::KnockOutLevel, {1e6}}};
    PricingResult out;
    ASSERT_TRUE(price_accumulator_or_accrual(20, v, s, out));
    // About 99.20 - 94.70 = 4.50. The long call and short put at one strike leave only the
    // discounted spot less the discounted strike, so volatility drops out.
    const double forward = 100 * std::exp(-0.01 * 0.8) - 97 * std::exp(-0.03 * 0.8);
    EXPECT_CLOSE(out.price, forward, 1e-9, Describe(v));
    EXPECT_CLOSE(out.delta, std::exp(-0.01 * 0.8), 1e-6, Describe(v));
}

TEST(Accumulator, DeltaMatchesTheSlopeOfThePrice)
{
    // A central difference over 0.02. Both bumped spots stay below the knock-out at 108, so the
    // structure keeps its side and the slope is that of one portfolio.
    auto price = [](double S) {
        return Cumulator(S, 98, 0.03, 0.5, 0.25, 0.01, 108, 2).Price();
    };
    const Cumulator model(100, 98, 0.03, 0.5, 0.25, 0.01, 108, 2);
    EXPECT_CLOSE(model.Delta(), (price(100.01) - price(99.99)) / 0.02, 1e-3, "S=100 K=98 B=108 L=2");
    EXPECT_EQ(model.Value(), model.Price());
}

// A missing series and an empty one are both refused with false. The price keeps what it held
// before: first the NaN of a fresh result, then the 4 put there.
TEST(Accumulator, MissingKnockOutSeriesLeavesTheResult)
{
    ParamValues v = AccumulatorMap(100, 95, 1, 2);
    PricingResult out;
    EXPECT_FALSE(price_accumulator_or_accrual(21, v, {}, out));
    EXPECT_TRUE(std::isnan(out.price));
    ParamSeries empty{{ParamId::KnockOutLevel, {}}};
    out.price = 4;
    EXPECT_FALSE(price_accumulator_or_accrual(20, v, empty, out));
    EXPECT_EQ(out.price, 4);
}

// True here does not mean priced: type 4 is passed over without an error, and the price stays NaN.
TEST(Accumulator, OtherTypesHaveNoEffect)
{
    PricingResult out;
    EXPECT_TRUE(price_accumulator_or_accrual(4, AccumulatorMap(100, 95, 1, 2), {}, out));
    EXPECT_TRUE(std::isnan(out.price));
}

// The model gives theta per calendar day and vega and rho per percentage point, while bsm_call
// gives them per year and per unit. The input's spot and strike keep their defaults, which must
// equal the model's 100 for the figures to agree.
TEST(VanillaLeg, DeskUnitsOfTheGreeks)
{
    const Vanilla call(100, 100, 0.05, 0.5, 0.2, 0, 0);
    VanillaInput leg;
    leg.T = 0.5;
    leg.sigma = 0.2;
    leg.r = 0.05;
    leg.q = 0;
    PricingResult yearly;
    bsm_call(leg, yearly);
    EXPECT_DOUBLE_EQ(call.Theta(), yearly.theta / 365);
    EXPECT_DOUBLE_EQ(call.Vega(), yearly.vega * 0.01);
    EXPECT_DOUBLE_EQ(call.Rho(), yearly.rho * 0.01);
    EXPECT_DOUBLE_EQ(call.Price(), yearly.price);
    EXPECT_EQ(call.Value(), 0);
}

// Spot and strike are both 100, with rate 4 %, volatility 20 % and no dividend.
ParamValues AccrualMap(double T, double lo, double hi, double coupon)
{
    ParamValues v = Market(100, 100, 0.04, T, 0.2, 0.0);
    set_param(v, ParamId::LowBarrier, lo);
    set_param(v, ParamId::HighBarrier, hi);
    set_param(v, ParamId::Payoff, coupon);
    return v;
}

// Half a day truncates to no accrual days, so no coupon is added. The five main greeks are written
// as zero, but charm is not written and keeps its 6.
TEST(RangeAccrual, ShorterThanOneDayIsTheDiscountedSpotAlone)
{
    const ParamValues v = AccrualMap(0.5 / 365, 90, 110, 0.1);
    PricingResult out;
    out.charm = 6;
    ASSERT_TRUE(price_accumulator_or_accrual(19, v, {}, out));
    EXPECT_DOUBLE_EQ(out.price, 100 * std::exp(-0.04 * 0.5 / 365));
    EXPECT_EQ(out.delta, 0);
    EXPECT_EQ(out.gamma, 0);
    EXPECT_EQ(out.vega, 0);
    EXPECT_EQ(out.theta, 0);
    EXPECT_EQ(out.rho, 0);
    EXPECT_EQ(out.charm, 6);
}

// A range no path leaves accrues every day: each day's coupon discounted.
TEST(RangeAccrual, UnboundedRangeAccruesEveryDay)
{
    const double T = 0.5, r = 0.04, R = 0.08;
    const RangeAccrual model(100, 100, r, T, 0.2, 0, 1e-9, 1e9, R);
    // 0.5 x 365 = 182.5 truncates to 182 days. Coupons are discounted from their own days, the
    // leading 100 over the full half year.
    const int n = static_cast<int>(T * 365);
    EXPECT_EQ(model.Days(), n);
    double expected = 100 * std::exp(-r * T);
    for (int i = 1; i <= n; ++i)
        expected += std::exp(-r * i / 365.0) * 100 * R / 365;
    EXPECT_CLOSE(model.Price(), expected, 1e-9, "S=100 r=0.04 T=0.5 sigma=0.2 R=0.08 range (1e-9, 1e9)");
    // The delta is zero in total, so the leading 100 adds none either: it is a fixed amount, not a
    // holding that moves with the spot.
    EXPECT_CLOSE(model.Delta(), 0, 1e-9, "delta of a certain accrual");
}

TEST(RangeAccrual, NarrowingTheRangeLowersThePrice)
{
    const RangeAccrual wide(100, 100, 0.04, 1, 0.2, 0, 80, 120, 0.1);
    const RangeAccrual narrow(100, 100, 0.04, 1, 0.2, 0, 95, 105, 0.1);
    EXPECT_GT(wide.Price(), narrow.Price());
    // Coupons only add to the discounted 100, about 96.08, so even the narrow range stays above
    // it.
    EXPECT_GT(narrow.Price(), 100 * std::exp(-0.04));
    EXPECT_LT(wide.Vega(), 0); // more volatility leaves the range more often
}

TEST(RangeAccrual, RejectedInputsGiveNaNWithoutBuildingTheStrip)
{
    // Neither life can become a day count: NaN has no integer value, and 1e9 x 365 is beyond an
    // int. No days together with a NaN price tells refusal apart from a life under one day, which
    // has a price.
    const double lives[] = {std::nan(""), 1e9};
    for (double T : lives) {
        const RangeAccrual model(100, 100, 0.04, T, 0.2, 0, 90, 110, 0.1);
        EXPECT_EQ(model.Days(), 0);
        EXPECT_TRUE(std::isnan(model.Price())) << "T=" << T;
        EXPECT_TRUE(std::isnan(model.Delta())) << "T=" << T;
    }
    const RangeAccrual negativeVol(100, 100, 0.04, 0.2, -0.2, 0, 90, 110, 0.1);
    EXPECT_TRUE(std::isnan(negativeVol.Price()));
}

} // namespace

/*
 * Checks the pricing dispatcher from the outside: a structure type and its inputs go in, and the
 * return code, the result fields and the input map are compared afterwards. One table of complete
 * products feeds most tests, which copy a row, add the type number, change an input if the case
 * needs it, and call the dispatcher. Closed-form rows are held against reference numbers or parity
 * relations, while grid rows are checked for plausibility and against the calculator that the
 * finite-difference entry point hands back. The remaining tests cover refusals, failed solves,
 * overrides, ownership of that calculator and the scaling of a result to a position.
 */
#include "pricing/closed_form/AccumulatorModels.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/StructureProducts.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/pde/Calculator_PDE.h"
#include "tests/pricing/PricingTestUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <sstream>

using namespace pricing_test;

namespace {

// Takes the map by value, so the caller's copy never gains a Structure entry and one market can
// serve several types.
ParamValues Typed(int type, ParamValues v)
{
    set_param(v, ParamId::Structure, type);
    return v;
}

// One value per entry of MonthlyTimes. The two lengths have to agree: a snowball with 11 knock-out
// levels for 12 dates ends in PricingSolveFailed.
std::vector<double> Monthly(double value)
{
    return std::vector<double>(12, value);
}

// Year fractions 1/12, 2/12 up to 12/12. The last is exactly 1, the life of the grid products
// below, so the final observation falls on maturity and not after it, which the solver would
// reject.
std::vector<double> MonthlyTimes()
{
    std::vector<double> t;
    for (int m = 1; m <= 12; ++m)
        t.push_back(m / 12.0);
    return t;
}

// A complete product of each structure type, with the value it must price at
// (NaN: a finite-difference grid price, checked for being finite and read at
// the requested spot).
struct Product
{
    const char* name;
    // Kept apart from values, which hold no Structure entry. Tests that go through price_product
    // must add it with Typed, while price_with_pde takes the type as an argument.
    int type;
    ParamValues values;
    ParamSeries series;
    double expected;
    // Read only when expected is a number; the grid rows put 0 here.
    double tol;
};

// Builds the table afresh on each call, so a test may alter its rows without affecting another
// test. Each push_back copies the map, which is why a block can go on changing v for its next row.
// A type may have several rows, as type 1 does.
std::vector<Product> EveryStructureType()
{
    std::vector<Product> p;
    // The arguments of Market run spot, strike, rate, life, volatility, dividend yield. Rate and
    // life are easy to swap, since both are often small decimals.
    const ParamValues haugBarrier = Market(100, 90, 0.08, 0.5, 0.25, 0.04);

    // 1: Black-Scholes call, S = K = 100, sigma 0.2, r 0.05, T 1 (standard example).
    {
        ParamValues v = Market(100, 100, 0.05, 1, 0.2, 0);
        set_param(v, ParamId::OptionType, 0);
        set_param(v, ParamId::Exercise, 0);
        p.push_back({"vanilla_european_call", 1, v, {}, 10.4506, 1e-4});
        // Option type 1 is the put, 0 the call. Parity ties the two rows together: 10.4506 - 100 +
        // 100 * exp(-0.05) = 5.5735.
        set_param(v, ParamId::OptionType, 1);
        p.push_back({"vanilla_european_put", 1, v, {}, 5.5735, 1e-4});
        // Haug (1998) p. 24: Barone-Adesi-Whaley put, S 90, K 100, q = r = 0.1, T 0.1, sigma 0.15.
        ParamValues a = Market(90, 100, 0.10, 0.10, 0.15, 0.10);
        set_param(a, ParamId::OptionType, 1);
        set_param(a, ParamId::Exercise, 1);
        // 10.0000 is also the exercise value, 100 - 90, below which an American put cannot be
        // worth less.
        p.push_back({"vanilla_american_put", 1, a, {}, 10.0000, 3e-3});
    }
    // 2 .. 9: combinations as weighted European legs (S 100, r 0.05, T 1, sigma 0.2).
    {
        // Prices one European leg in the same market as the map v below. The rows built from it
        // therefore test which strikes and signs each combination uses; the level of the vanilla
        // price itself is tested by the type 1 rows.
        auto leg = [](bool call, double K) {
            VanillaInput l;
            l.S = 100;
            l.K = K;
            l.r = 0.05;
            l.T = 1;
            l.sigma = 0.2;
            l.q = 0;
            l.isCall = call;
            PricingResult r;
            price_vanilla_leg(l, r);
            return r.price;
        };
        // One map serves all eight combinations: the straddle is struck at 100, the others at 90
        // and 110.
        ParamValues v = Market(100, 100, 0.05, 1, 0.2, 0);
        set_param(v, ParamId::OptionType, 0);
        set_param(v, ParamId::LowStrike, 90);
        set_param(v, ParamId::HighStrike, 110);
        set_param(v, ParamId::Participation, 1);
        p.push_back({"bull_spread", 2, v, {}, leg(true, 90) - leg(true, 110), 1e-10});
        // Exactly the bull spread with its sign turned. The call struck at 90 is worth more than
        // the one at 110, so this expected price is negative.
        p.push_back({"bear_spread", 3, v, {}, leg(true, 110) - leg(true, 90), 1e-10});
        p.push_back({"straddle", 4, v, {}, leg(false, 100) + leg(true, 100), 1e-10});
        p.push_back({"strangle", 5, v, {}, leg(false, 90) + leg(true, 110), 1e-10});
        p.push_back({"risk_reversal", 6, v, {}, -leg(false, 90) + leg(true, 110), 1e-10});
        p.push_back({"collar", 7, v, {}, leg(false, 90) - leg(true, 110), 1e-10});
        // With these inputs, type 8 has to match the bull spread and type 9 the risk reversal.
        p.push_back({"three_leg_8", 8, v, {}, leg(true, 90) - leg(true, 110), 1e-10});
        p.push_back({"three_leg_9", 9, v, {}, -leg(false, 90) + leg(true, 110), 1e-10});
    }
    // 10: one averaging observation is the European call.
    {
        ParamValues v = Market(100, 100, 0.05, 1, 0.2, 0);
        set_param(v, ParamId::OptionType, 0);
        set_param(v, ParamId::AveragingCount, 1);
        set_param(v, ParamId::AveragingDays, 1);
        p.push_back({"asian_single_observation", 10, v, {}, 10.4506, 1e-4});
    }
    // 11, 12: Haug (1998) p. 72, down barrier 95, rebate 3, call K 90, sigma 0.25.
    {
        ParamValues out = haugBarrier;
        set_param(out, ParamId::OptionType, 0);
        // The rebate is entered as a fraction: 0.03 stands for the 3 of the reference example on a
        // spot of 100. The knock-in row does the same under its own key.
        set_param(out, ParamId::Rebate, 0.03);
        // Direction 1 is the down barrier; the level of 95 lies under the spot of 100.
        set_param(out, ParamId::KnockOutDirection, 1);
        p.push_back({"down_and_out_call", 11, out, {{ParamId::KnockOutLevel, {95}}}, 9.0246, 1e-4});
        ParamValues in = haugBarrier;
        set_param(in, ParamId::OptionType, 0);
        set_param(in, ParamId::KnockInRebate, 0.03);
        set_param(in, ParamId::KnockInDirection, 1);
        p.push_back({"down_and_in_call", 12, in, {{ParamId::KnockInLevel, {95}}}, 7.7627, 1e-4});
    }
    // 14 .. 16: Haug (1998) cash-or-nothing p. 88 and binary barriers p. 95.
    {
        // The dividend yield equals the rate, so the cost of carry is zero.
        ParamValues e = Market(100, 80, 0.06, 0.75, 0.35, 0.06);
        set_param(e, ParamId::OptionType, 1);
        set_param(e, ParamId::Payoff, 10);
        p.push_back({"european_digital_put", 14, e, {}, 2.6710, 1e-4});
        ParamValues t = Market(105, 100, 0.10, 0.5, 0.20, 0);
        set_param(t, ParamId::OptionType, 1);
        set_param(t, ParamId::Payoff, 15);
        // Payment 1 pays the 15 at expiry, 0 pays it when the level is hit. With a rate of 10% the
        // earlier cash is worth more: 9.7264 against 9.3604.
        set_param(t, ParamId::PayoffPayment, 1);
        p.push_back({"american_digital_at_expiry", 15, t, {}, 9.3604, 1e-4});
        set_param(t, ParamId::PayoffPayment, 0);
        p.push_back({"one_touch_at_hit", 16, t, {}, 9.7264, 1e-4});
    }
    // 17, 18, 26, 27: double digitals; Haug (2007) p. 181 for the no-touch.
    {
        ParamValues v = Market(100, 100, 0.05, 0.25, 0.2, 0.02);
        set_param(v, ParamId::LowStrike, 80);
        set_param(v, ParamId::HighStrike, 120);
        set_param(v, ParamId::Payoff, 10);
        // The value of receiving 10 for certain at expiry, about 9.8758. Ending inside and ending
        // outside the range share it between them, as do touch and no-touch, so the double touch
        // must be 9.8758 - 8.9307 = 0.9451.
        const double cash = 10 * std::exp(-0.05 * 0.25);
        // Calling the model directly makes rows 17 and 18 a test of how the dispatcher passes its
        // inputs and tells inside from outside, not of the formula.
        const DoubleDigital inside(100, 80, 120, 0.05, 0.25, 0.2, 0.02, 10, 1);
        p.push_back({"double_digital_outside", 17, v, {}, cash - inside.Price(), 1e-10});
        p.push_back({"double_digital_inside", 18, v, {}, inside.Price(), 1e-10});
        p.push_back({"double_touch", 26, v, {}, cash - 8.9307, 1e-4});
        p.push_back({"double_no_touch", 27, v, {}, 8.9307, 1e-4});
    }
    // 19: a range no path leaves accrues every day's coupon.
    {
        ParamValues v = Market(100, 100, 0.04, 0.25, 0.2, 0);
        set_param(v, ParamId::LowBarrier, 1e-9);
        set_param(v, ParamId::HighBarrier, 1e9);
        set_param(v, ParamId::Payoff, 0.08);
        // The principal of 100 is discounted over the whole life, while each day's coupon of 100 *
        // 0.08 / 365, about 0.0219, is discounted from its own day. The loop runs to 91 because a
        // life of 0.25 years has 91 whole days (91.25).
        double expected = 100 * std::exp(-0.04 * 0.25);
        for (int i = 1; i <= 91; ++i)
            expected += std::exp(-0.04 * i / 365.0) * 100 * 0.08 / 365;
        p.push_back({"range_accrual_certain", 19, v, {}, expected, 1e-9});
    }
    // 20, 21: with L = 1 and the knock-out out of reach, a forward (parity).
    {
        ParamValues v = Market(100, 97, 0.03, 0.8, 0.25, 0.01);
        set_param(v, ParamId::Leverage, 1);
        // A long call and one short put at the same strike make a forward, here about 99.2032 -
        // 94.6997 = 4.5035. The buyer's knock-out lies far above the spot and the seller's far
        // below it, hence 1e6 and 1e-6.
        const double forward = 100 * std::exp(-0.01 * 0.8) - 97 * std::exp(-0.03 * 0.8);
        p.push_back({"accumulator_buy", 20, v, {{ParamId::KnockOutLevel, {1e6}}}, forward, 1e-9});
        p.push_back({"accumulator_sell", 21, v, {{ParamId::KnockOutLevel, {1e-6}}}, -forward, 1e-6});
    }
    // Finite-difference types: S 100, sigma 0.2, r 0.03, q 0, T 1.
    {
        const ParamValues m = Market(100, 100, 0.03, 1, 0.2, 0);
        ParamValues shark = m;
        // The barriers enclose the strikes, 80 < 95 < 105 < 120. If the two barriers meet, the
        // solve fails, as a later test shows.
        set_param(shark, ParamId::LowBarrier, 80);
        set_param(shark, ParamId::HighBarrier, 120);
        set_param(shark, ParamId::LowStrike, 95);
        set_param(shark, ParamId::HighStrike, 105);
        set_param(shark, ParamId::LowParticipation, 1);
        set_param(shark, ParamId::HighParticipation, 1);
        set_param(shark, ParamId::LowRebate, 0.02);
        set_param(shark, ParamId::HighRebate, 0.02);
        p.push_back({"double_shark_fin", 13, shark, {}, kNaN, 0});

        ParamValues fcn = m;
        // Replaces the strike of 100 that Market put into the copy; the shared m stays as it was
        // for the products after it.
        set_param(fcn, ParamId::Strike, 80);
        p.push_back({"fixed_coupon_note", 22, fcn,
                     {{ParamId::ObservationTimes, MonthlyTimes()},
                      {ParamId::KnockOutLevel, Monthly(100)},
                      {ParamId::KnockOutCoupon, Monthly(0.15)}},
                     kNaN, 0});
        // Needs nothing in the value map beyond the market. Its terms sit in four series, each
        // with twelve entries.
        p.push_back({"snowball", 23, m,
                     {{ParamId::ObservationTimes, MonthlyTimes()},
                      {ParamId::KnockOutLevel, Monthly(103)},
                      {ParamId::KnockOutCoupon, Monthly(0.2)},
                      {ParamId::KnockInLevel, Monthly(75)}},
                     kNaN, 0});
        ParamValues phoenix = m;
        // The coupon of this type is a single value, where the snowball and the fixed coupon note
        // take a series with one coupon per date.
        set_param(phoenix, ParamId::PhoenixCoupon, 0.01);
        p.push_back({"phoenix", 24, phoenix,
                     {{ParamId::ObservationTimes, MonthlyTimes()},
                      {ParamId::KnockOutLevel, Monthly(100)},
                      {ParamId::KnockInLevel, Monthly(75)}},
                     kNaN, 0});
        ParamValues airbag = m;
        set_param(airbag, ParamId::LowStrike, 100);
        set_param(airbag, ParamId::HighStrike, 130);
        set_param(airbag, ParamId::Participation, 0.8);
        p.push_back({"airbag", 25, airbag, {{ParamId::KnockInLevel, {70}}}, kNaN, 0});
        ParamValues stairs = m;
        set_param(stairs, ParamId::LowStrike, 90);
        set_param(stairs, ParamId::HighStrike, 110);
        set_param(stairs, ParamId::LowPayoff, 0.02);
        set_param(stairs, ParamId::HighPayoff, 0.06);
        set_param(stairs, ParamId::OptionType, 0);
        stairs.erase(ParamId::Strike); // no middle level: three-level stairs
        p.push_back({"three_level_stairs", 28, stairs, {}, kNaN, 0});
        // Putting the middle strike back gives the fourth level: payoffs of 0.02, 0.04 and 0.06 go
        // with the strikes 90, 100 and 110.
        set_param(stairs, ParamId::Strike, 100);
        set_param(stairs, ParamId::Payoff, 0.04);
        p.push_back({"four_level_stairs", 29, stairs, {}, kNaN, 0});
    }
    return p;
}

TEST(PriceProduct, EveryStructureTypePrices)
{
    std::set<int> covered;
    for (Product& product : EveryStructureType()) {
        ParamValues v = Typed(product.type, product.values);
        PricingResult out;
        // The two -1 arguments mean no override: spot and life come from the map.
        const int code = price_product(v, product.series, out, -1, -1, false);
        // ASSERT leaves the whole test at the first failing product, so the coverage check below
        // runs only when every row has priced.
        ASSERT_EQ(code, PricingOk) << product.name;
        covered.insert(product.type);
        if (std::isnan(product.expected)) {
            EXPECT_TRUE(std::isfinite(out.price)) << product.name << " " << Fields(out);
            // Loose bounds of twice the spot on either side. They catch a grid that blows up but
            // still returns finite numbers, and leave room for a negative price.
            EXPECT_GT(out.price, -200) << product.name;
            EXPECT_LT(out.price, 200) << product.name;
        } else {
            EXPECT_CLOSE(out.price, product.expected, product.tol, std::string(product.name) + " " + Describe(v));
        }
    }
    // Every type of the structure table but 其他 (30), which has no model.
    for (int type = 1; type <= 29; ++type)
        EXPECT_TRUE(covered.count(type)) << "type " << type << " has no case";

    // The market is complete, so the type number alone must cause the refusal.
    ParamValues other = Typed(30, Market(100, 100, 0.05, 1, 0.2, 0));
    PricingResult out;
    EXPECT_EQ(price_product(other, {}, out, -1, -1, false), PricingUnknownType);
}

// Each case starts from a valid market and leaves out what its code is about, so that the market
// check cannot answer first.
TEST(PriceProduct, ReturnCodes)
{
    // Holds levels but no observation times and no coupons. It shows that a filled series map does
    // not make up for empty values, and it serves as the incomplete snowball.
    ParamSeries full{{ParamId::KnockOutLevel, {103}}, {ParamId::KnockInLevel, {75}}};
    const ParamValues market = Market(100, 100, 0.05, 1, 0.2, 0);
    ParamValues noType = Typed(1, market);
    ParamValues vanillaNoExercise = Typed(1, market);
    set_param(vanillaNoExercise, ParamId::OptionType, 0);
    ParamValues vanillaNoType = Typed(1, market);
    set_param(vanillaNoType, ParamId::Exercise, 0);
    ParamValues bullNoParticipation = Typed(2, market);
    set_param(bullNoParticipation, ParamId::OptionType, 0);
    // A closed form that lacks an input comes back as PricingNaN, whereas a grid type that lacks a
    // series gets no calculator at all.
    ParamValues barrierNoLevel = Typed(11, market);
    ParamValues airbagNoKnockIn = Typed(25, market);
    ParamValues nanType = market;
    // A type that is present but NaN has to count as absent, not as an unknown type.
    set_param(nanType, ParamId::Structure, kNaN);

    struct Case
    {
        const char* name;
        ParamValues values;
        ParamSeries series;
        int expected;
    } cases[] = {
        {"empty values with a full series map", {}, full, PricingEmptyValues},
        {"no structure type", market, {}, PricingNoStructure},
        {"NaN structure type", nanType, {}, PricingNoStructure},
        {"vanilla without exercise style", vanillaNoExercise, {}, PricingVanillaUndefined},
        {"vanilla without option type", vanillaNoType, {}, PricingVanillaUndefined},
        {"type 0", Typed(0, market), {}, PricingUnknownType},
        {"type 30", Typed(30, market), {}, PricingUnknownType},
        {"type 31", Typed(31, market), {}, PricingUnknownType},
        {"bull spread without participation", bullNoParticipation, {}, PricingNaN},
        {"knock-out without its level", barrierNoLevel, {}, PricingNaN},
        {"airbag without knock-in series", airbagNoKnockIn, {}, PricingNoCalculator},
        {"snowball without coupons", Typed(23, market), full, PricingNoCalculator},
    };
    for (Case& c : cases) {
        PricingResult out;
        EXPECT_EQ(price_product(c.values, c.series, out, -1, -1, false), c.expected) << c.name;
    }

    // A default-constructed trade has an empty value map and so gets the same code as the first
    // case.
    Trade_OTC blank;
    PricingResult out;
    EXPECT_EQ(price_product(blank.values, blank.series, out, -1, -1, false), PricingEmptyValues);
}

TEST(PriceProduct, OverridesOfSpotAndLife)
{
    ParamValues v = Typed(1, Market(100, 100, 0.05, 1, 0.2, 0));
    set_param(v, ParamId::OptionType, 0);
    set_param(v, ParamId::Exercise, 0);
    PricingResult none;
    ASSERT_EQ(price_product(v, {}, none, -1, -1, false), PricingOk);
    EXPECT_EQ(get_param(v, ParamId::Spot), 100);
    EXPECT_EQ(get_param(v, ParamId::Maturity), 1);

    PricingResult moved;
    // Positive arguments replace spot and life. Both are written into v, so a caller who prices
    // the same map again starts from 105 and 0.5.
    ASSERT_EQ(price_product(v, {}, moved, 105, 0.5, false), PricingOk);
    EXPECT_EQ(get_param(v, ParamId::Spot), 105); // closed forms keep the override
    EXPECT_EQ(get_param(v, ParamId::Maturity), 0.5);
    PricingResult direct;
    // Reads the map just changed by the override, so both prices come from identical inputs and
    // can be compared exactly.
    price_european_call(v, direct);
    EXPECT_EQ(moved.price, direct.price);
}

// Unlike the closed forms, the grid types must not write the override into the map. Types 13 and
// 23 stand for the group: one without series, one with an observation schedule.
TEST(PriceProduct, FiniteDifferenceOverridesReadTheGridAndLeaveTheMap)
{
    for (Product& product : EveryStructureType()) {
        if (product.type != 13 && product.type != 23)
            continue;
        ParamValues v = Typed(product.type, product.values);
        const ParamValues before = v;
        PricingResult at105;
        ASSERT_EQ(price_product(v, product.series, at105, 105, -1, false), PricingOk) << product.name;
        EXPECT_EQ(v, before) << product.name;

        int status = -99;
        // Built without an override, so this grid belongs to a spot of 100. Reading it at 105 must
        // give what price_product returned, which shows that a spot override moves the reading
        // point and not the grid. The caller owns the calculator, hence the unique_ptr.
        std::unique_ptr<Calculator_PDE> calc(
            price_with_pde(product.type, true, v, product.series, nullptr, -1, -1, false, &status));
        ASSERT_TRUE(calc) << product.name;
        EXPECT_EQ(status, PricingOk);
        // The second argument is the remaining life; passing the full setup.T reads the value at
        // the start of the trade.
        EXPECT_DOUBLE_EQ(at105.price, calc->GetPrice(105, calc->setup.T, false)) << product.name;
        EXPECT_DOUBLE_EQ(at105.delta, calc->GetDelta(105, calc->setup.T, false)) << product.name;
    }
}

TEST(PriceProduct, ParticipationScalesOnlyVanillaAndAsian)
{
    ParamValues v = Typed(1, Market(100, 95, 0.05, 1, 0.2, 0.01));
    set_param(v, ParamId::OptionType, 0);
    set_param(v, ParamId::Exercise, 0);
    PricingResult once, twice;
    // No participation is set here, and the result must act as if it were 1: setting 2 later
    // doubles it.
    ASSERT_EQ(price_product(v, {}, once, -1, -1, false), PricingOk);
    set_param(v, ParamId::Participation, 2);
    ASSERT_EQ(price_product(v, {}, twice, -1, -1, false), PricingOk);
    EXPECT_DOUBLE_EQ(twice.price, 2 * once.price);
    // The sensitivities are linear in the price, so they must carry the same factor; scaling the
    // price alone would leave a wrong hedge.
    EXPECT_DOUBLE_EQ(twice.gamma, 2 * once.gamma);
    EXPECT_DOUBLE_EQ(twice.speed, 2 * once.speed);
    EXPECT_DOUBLE_EQ(twice.charm, 2 * once.charm);

    ParamValues straddle = Typed(4, Market(100, 100, 0.05, 1, 0.2, 0));
    PricingResult plain, withParticipation;
    ASSERT_EQ(price_product(straddle, {}, plain, -1, -1, false), PricingOk);
    set_param(straddle, ParamId::Participation, 2);
    ASSERT_EQ(price_product(straddle, {}, withParticipation, -1, -1, false), PricingOk);
    // Exact equality, because the participation must not enter the straddle's arithmetic at all.
    EXPECT_EQ(withParticipation.price, plain.price);

    ParamValues asian = Typed(10, Market(100, 100, 0.05, 1, 0.2, 0));
    set_param(asian, ParamId::OptionType, 0);
    set_param(asian, ParamId::AveragingCount, 6);
    set_param(asian, ParamId::AveragingDays, 21);
    PricingResult a1, a3;
    ASSERT_EQ(price_product(asian, {}, a1, -1, -1, false), PricingOk);
    set_param(asian, ParamId::Participation, 3);
    ASSERT_EQ(price_product(asian, {}, a3, -1, -1, false), PricingOk);
    EXPECT_DOUBLE_EQ(a3.price, 3 * a1.price);
}

// A failed solve must not look like a price: no calculator, a code of its
// own, the result and the map as they came.
TEST(PriceProduct, FailedSolveIsReportedAndLeavesTheResult)
{
    ParamValues shark;
    ParamSeries none;
    for (Product& product : EveryStructureType())
        if (product.type == 13)
            shark = Typed(13, product.values);
    set_param(shark, ParamId::HighBarrier, 80); // Lo = Hi: the solver rejects it
    const ParamValues before = shark;
    PricingResult out;
    out.price = 12.5; // a stale price from an earlier call
    // Passes overrides for spot and life on purpose: the comparison with before then shows that a
    // failed solve does not leave them in the map either.
    EXPECT_EQ(price_product(shark, none, out, 105, 0.5, false), PricingSolveFailed);
    EXPECT_EQ(out.price, 12.5);
    EXPECT_EQ(shark, before);

    int status = 0;
    // Even when asked to hand over the calculator, a failed solve returns null, and the reason is
    // found in status alone.
    EXPECT_EQ(price_with_pde(13, true, shark, none, &out, -1, -1, false, &status), nullptr);
    EXPECT_EQ(status, PricingSolveFailed);
}

TEST(PriceProduct, RejectedMarketInputs)
{
    for (Product& product : EveryStructureType()) {
        ParamValues v = Typed(product.type, product.values);
        set_param(v, ParamId::Volatility, -0.2);
        PricingResult out;
        const int code = price_product(v, product.series, out, -1, -1, false);
        // A negative volatility is refused before any model runs, with its own code.
        EXPECT_EQ(code, PricingMarketInputs) << product.name << " code " << code << " " << Fields(out);

        ParamValues noLife = Typed(product.type, product.values);
        // Only success is ruled out for a NaN life; the test does not fix which code a type
        // returns.
        set_param(noLife, ParamId::Maturity, kNaN);
        PricingResult out2;
        const int code2 = price_product(noLife, product.series, out2, -1, -1, false);
        EXPECT_NE(code2, PricingOk) << product.name << " with NaN life";
    }
}

// No price without its market inputs: a volatility, dividend or rate that is
// missing, not a number, or (volatility) not above 0 is refused for every
// structure type, the result left as it came and the input named. A zero
// volatility priced the house snowball at its full coupon with no delta.
TEST(PriceProduct, NoPriceWithoutUsableMarketInputs)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        // A ParamId key, since the maps are indexed by plain integers.
        int id;          // the input changed
        bool remove;     // taken out of the map, else set to value
        double value;
        MarketInput input;
        MarketInputFault fault;
    } cases[] = {
        {"volatility missing", ParamId::Volatility, true, 0, MarketInput::Volatility, MarketInputFault::Missing},
        {"dividend missing", ParamId::Dividend, true, 0, MarketInput::Dividend, MarketInputFault::Missing},
        {"rate missing", ParamId::Rate, true, 0, MarketInput::Rate, MarketInputFault::Missing},
        {"volatility NaN", ParamId::Volatility, false, kNaN, MarketInput::Volatility, MarketInputFault::NotANumber},
        {"dividend NaN", ParamId::Dividend, false, kNaN, MarketInput::Dividend, MarketInputFault::NotANumber},
        {"rate infinite", ParamId::Rate, false, inf, MarketInput::Rate, MarketInputFault::NotANumber},
        {"volatility 0", ParamId::Volatility, false, 0, MarketInput::Volatility, MarketInputFault::NotPositive},
        {"volatility -0.1", ParamId::Volatility, false, -0.1, MarketInput::Volatility,
         MarketInputFault::NotPositive},
    };
    for (Product& product : EveryStructureType()) {
        for (const auto& c : cases) {
            ParamValues v = Typed(product.type, product.values);
            // Removing the key and storing NaN are different faults, Missing and NotANumber. An
            // infinite value counts as NotANumber too.
            if (c.remove)
                v.erase(c.id);
            else
                set_param(v, c.id, c.value);
            const MarketInputProblems problems = CheckMarketInputs(v);
            // Exactly one problem, since the other inputs stay valid. The ASSERT also protects the
            // access to problems[0] below.
            ASSERT_EQ(problems.size(), 1u) << product.name << ": " << c.name;
            EXPECT_EQ(problems[0].input, c.input) << product.name << ": " << c.name;
            EXPECT_EQ(problems[0].fault, c.fault) << product.name << ": " << c.name;

            PricingResult out;
            out.price = 12.5;  // a stale price must stay what it was
            EXPECT_EQ(price_product(v, product.series, out, -1, -1, false), PricingMarketInputs)
                << product.name << ": " << c.name;
            EXPECT_EQ(out.price, 12.5) << product.name << ": " << c.name;
            // 0 is the delta a new PricingResult starts with.
            EXPECT_EQ(out.delta, 0) << product.name << ": " << c.name;
            int status = 0;
            // This also runs for closed-form types, which with a good market would give
            // PricingNoCalculator. Getting PricingMarketInputs instead shows that the market is
            // checked before the type.
            EXPECT_EQ(price_with_pde(product.type, true, v, product.series, nullptr, -1, -1, false, &status), nullptr)
                << product.name << ": " << c.name;
            EXPECT_EQ(status, PricingMarketInputs) << product.name << ": " << c.name;
        }
    }

    // What may be priced: a rate or dividend of 0 or below, a small volatility.
    const struct
    {
        const char* name;
        double r, sigma, q;
    } usable[] = {{"zero rate and dividend", 0, 0.2, 0}, {"negative rate", -0.005, 0.2, 0},
                  {"negative dividend", 0.02, 0.2, -0.01}, {"small volatility", 0.02, 0.01, 0}};
    for (const auto& u : usable) {
        ParamValues v = Typed(1, Market(100, 100, u.r, 1, u.sigma, u.q));
        set_param(v, ParamId::OptionType, 0);
        set_param(v, ParamId::Exercise, 0);
        EXPECT_TRUE(CheckMarketInputs(v).empty()) << u.name;
        PricingResult out;
        EXPECT_EQ(price_product(v, {}, out, -1, -1, false), PricingOk) << u.name;
        EXPECT_TRUE(std::isfinite(out.price)) << u.name;
    }

    // The lines a window shows: input, underlying, pricing date and fault.
    EXPECT_EQ(MarketInputLines({{MarketInput::Volatility, MarketInputFault::Missing},
                                {MarketInput::Dividend, MarketInputFault::NotANumber},
                                {MarketInput::Rate, MarketInputFault::Missing}},
                               QStringLiteral("000905.SH"), 20261213),
              (QStringList{QStringLiteral("波动率:000905.SH,20261213 缺失"),
                           QStringLiteral("分红率:000905.SH,20261213 不是数字"),
                           QStringLiteral("无风险利率:000905.SH,20261213 缺失")}));
    // Without an underlying and with date 0, the line shrinks to the label and the fault.
    EXPECT_EQ(MarketInputLines({{MarketInput::Volatility, MarketInputFault::NotPositive}}, QString(), 0),
              QStringList{QStringLiteral("波动率: 须大于0")});
}

TEST(PriceProduct, SnowballSchedulesTheSolverCannotUse)
{
    Product snowball;
    for (Product& product : EveryStructureType())
        if (product.type == 23)
            snowball = product;
    ParamSeries beyond = snowball.series;
    // Changes the last time only. The series keep equal lengths, so the date past the life of 1 is
    // the sole reason for the failure.
    beyond[ParamId::ObservationTimes].back() = 1.5; // after maturity
    ParamSeries noTimes = snowball.series;
    // The key stays, with an empty vector. A schedule that is present but unusable is a failed
    // solve, while the incomplete series map in ReturnCodes yields no calculator.
    noTimes[ParamId::ObservationTimes].clear();
    ParamSeries shortLevels = snowball.series;
    shortLevels[ParamId::KnockOutLevel].pop_back();

    struct Case
    {
        const char* name;
        ParamSeries series;
    } cases[] = {
        {"observation after maturity", beyond},
        {"empty observation schedule", noTimes},
        {"fewer knock-out levels than observations", shortLevels},
    };
    for (Case& c : cases) {
        ParamValues v = Typed(23, snowball.values);
        PricingResult out;
        EXPECT_EQ(price_product(v, c.series, out, -1, -1, false), PricingSolveFailed) << c.name;
        // A new result starts with a NaN price, and a failed solve leaves it so.
        EXPECT_TRUE(std::isnan(out.price)) << c.name;
    }
}

TEST(PriceWithPde, KeepOwnershipAndTypesWithoutCalculator)
{
    Product snowball;
    for (Product& product : EveryStructureType())
        if (product.type == 23)
            snowball = product;
    PricingResult out;
    // With false, the price goes to out and nothing is returned, so the caller has nothing to
    // delete. The status pointer may be left off.
    EXPECT_EQ(price_with_pde(23, false, snowball.values, snowball.series, &out, -1, -1, false), nullptr);
    EXPECT_TRUE(std::isfinite(out.price));
    std::unique_ptr<Calculator_PDE> kept(
        price_with_pde(23, true, snowball.values, snowball.series, nullptr, -1, -1, false));
    ASSERT_TRUE(kept);
    // Spot 100 and a remaining life of 1 are the product's own, so the calculator must repeat the
    // price reported by the first call.
    EXPECT_DOUBLE_EQ(kept->GetPrice(100, 1, false), out.price);

    int status = 0;
    // The type argument decides, not the data: complete snowball inputs do not give type 1 a
    // calculator.
    EXPECT_EQ(price_with_pde(1, true, snowball.values, snowball.series, &out, -1, -1, false, &status), nullptr);
    EXPECT_EQ(status, PricingNoCalculator);
    EXPECT_EQ(create_pde_calculator(11, snowball.values, snowball.series), nullptr);
}

TEST(ScaleGreeks, PositionRiskOfAResult)
{
    PricingResult r;
    r.price = 2;
    r.delta = 0.5;
    r.gamma = 0.03;
    r.vega = 40;
    r.theta = -5;
    r.rho = 30;
    PositionRisk risk;
    // A short position of 1000, so each figure changes sign: value 2 * 1000 * -1 = -2000. The
    // prices 98 and 102 differ so that a mix-up shows: deltaCash uses 102 alone, gammaCash uses
    // both.
    scale_greeks(r, risk, 1000, -1, 98, 102, 10, 243);
    EXPECT_DOUBLE_EQ(risk.value, -2000);
    EXPECT_DOUBLE_EQ(risk.delta, -0.5);
    EXPECT_DOUBLE_EQ(risk.deltaQuantity, -500);
    EXPECT_DOUBLE_EQ(risk.deltaCash, -500 * 102);
    EXPECT_DOUBLE_EQ(risk.gamma, -0.03);
    EXPECT_DOUBLE_EQ(risk.gammaQuantity, -30);
    // Works out to -29988. The factor 10 enters here but not in value or deltaCash.
    EXPECT_DOUBLE_EQ(risk.gammaCash, 1000 * 98 * 10 * -1 * 0.03 * 102 * 0.01);
    // The factor 0.01 turns vega into the change for one volatility point, -400, and rho below
    // into that for one percentage point of the rate, -300.
    EXPECT_DOUBLE_EQ(risk.vega, -40 * 1000 * 0.01);
    // Per open day of the trade's year of 243.
    EXPECT_DOUBLE_EQ(risk.theta, 5 * 1000 / 243.0);
    EXPECT_DOUBLE_EQ(risk.rho, -30 * 1000 * 0.01);
}

} // namespace

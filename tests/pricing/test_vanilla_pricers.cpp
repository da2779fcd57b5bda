/*
 * Checks closed-form European and American option pricers, and the combinations built from them,
 * against three kinds of evidence: published table values, identities such as put-call parity, and
 * prices bumped and recomputed. Market data goes in as a ParamValues, usually built by Market, and
 * each pricer fills a PricingResult passed by reference, so a test can preload fields to see which
 * ones are left alone. Combination prices are compared with weighted sums of single legs, which
 * tests weights and strikes rather than the option formula again. The payoff tests need no market
 * data, since a payoff depends only on the final spot, strikes and weights.
 */
#include "pricing/closed_form/NormalDistribution.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "tests/pricing/PricingTestUtil.h"

#include <gtest/gtest.h>

using namespace pricing_test;

namespace {

struct EuropeanCase
{
    // Becomes the last part of the generated test name, so it must be unique within the table and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    bool call;
    double S, K, r, T, sigma, q;
    double expected;
    double tol;
};

// Haug, "The Complete Guide to Option Pricing Formulas" (1998), pp. 2-4; the
// at-the-money pair is the standard Black-Scholes example (Hull).
const EuropeanCase kEuropeanValues[] = {
    {"haug_call", true, 60, 65, 0.08, 0.25, 0.30, 0.00, 2.1334, 1e-4},
    {"haug_put_with_yield", false, 100, 95, 0.10, 0.5, 0.20, 0.05, 2.4648, 1e-4},
    {"atm_call", true, 100, 100, 0.05, 1, 0.2, 0, 10.4506, 1e-4},
    {"atm_put", false, 100, 100, 0.05, 1, 0.2, 0, 5.5735, 1e-4},
};

class EuropeanValues : public ::testing::TestWithParam<EuropeanCase> {};

TEST_P(EuropeanValues, MatchPublishedPrice)
{
    const EuropeanCase& c = GetParam();
    const ParamValues v = Market(c.S, c.K, c.r, c.T, c.sigma, c.q);
    PricingResult out;
    if (c.call)
        price_european_call(v, out);
    else
        price_european_put(v, out);
    // The at-the-money pair also agrees with parity: 10.4506 - 5.5735 = 4.8771, which is 100 - 100
    // * exp(-0.05).
    EXPECT_CLOSE(out.price, c.expected, c.tol, Describe(v));
}

// The suite is bound to the table here; without this instantiation the TEST_P body would have no
// cases to run. The lambda replaces the default numeric suffix with the row's name, so a failure
// points at its row.
INSTANTIATE_TEST_SUITE_P(Haug, EuropeanValues, ::testing::ValuesIn(kEuropeanValues),
                         [](const auto& info) { return std::string(info.param.name); });

// Selects which field of the PricingResult a table row is compared with.
enum class Greek { Delta, Gamma, Vega, Theta, Rho };

struct GreekCase
{
    const char* name;
    Greek greek;
    bool call;
    double S, K, r, T, sigma, q;
    double expected;
};

// Haug (1998), pp. 11-16: vega per 1.00 of volatility, theta per year, rho per 1.00 of rate.
const GreekCase kGreekValues[] = {
    {"delta_call", Greek::Delta, true, 105, 100, 0.10, 0.5, 0.36, 0.10, 0.5946},
    {"delta_put", Greek::Delta, false, 105, 100, 0.10, 0.5, 0.36, 0.10, -0.3566},
    {"gamma_call", Greek::Gamma, true, 55, 60, 0.10, 0.75, 0.30, 0.0, 0.0278},
    {"gamma_put", Greek::Gamma, false, 55, 60, 0.10, 0.75, 0.30, 0.0, 0.0278},
    {"vega_call", Greek::Vega, true, 55, 60, 0.10, 0.75, 0.30, 0.0, 18.9358},
    {"vega_put", Greek::Vega, false, 55, 60, 0.10, 0.75, 0.30, 0.0, 18.9358},
    {"theta_put", Greek::Theta, false, 430, 405, 0.07, 1.0 / 12, 0.20, 0.05, -31.1924},
    {"rho_call", Greek::Rho, true, 72, 75, 0.09, 1.0, 0.19, 0.0, 38.7325},
};

class EuropeanGreeks : public ::testing::TestWithParam<GreekCase> {};

TEST_P(EuropeanGreeks, MatchPublishedGreek)
{
    const GreekCase& c = GetParam();
    const ParamValues v = Market(c.S, c.K, c.r, c.T, c.sigma, c.q);
    PricingResult out;
    if (c.call)
        price_european_call(v, out);
    else
        price_european_put(v, out);
    // Rho is the fall-through branch, so an enumerator added to Greek needs its own condition
    // here, or its rows would be compared with rho.
    const double found = c.greek == Greek::Delta   ? out.delta
                         : c.greek == Greek::Gamma ? out.gamma
                         : c.greek == Greek::Vega  ? out.vega
                         : c.greek == Greek::Theta ? out.theta
                                                   : out.rho;
    // The table is printed to four decimals, so rounding alone accounts for up to 5e-5 of the 1e-4
    // allowed.
    EXPECT_CLOSE(found, c.expected, 1e-4, Describe(v));
}

INSTANTIATE_TEST_SUITE_P(Haug, EuropeanGreeks, ::testing::ValuesIn(kGreekValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EuropeanVanilla, PutCallParityWithAndWithoutYield)
{
    for (double q : {0.0, 0.03, 0.08}) {
        for (double K : {80.0, 100.0, 125.0}) {
            const ParamValues v = Market(100, K, 0.04, 0.75, 0.25, q);
            PricingResult c, p;
            price_european_call(v, c);
            price_european_put(v, p);
            // Parity: a call less a put at the same strike is worth S * exp(-qT) - K * exp(-rT),
            // whatever the volatility. With q = 0 and K = 100 that is 100 - 100 * exp(-0.03),
            // about 2.9554.
            const double forward = 100 * std::exp(-q * 0.75) - K * std::exp(-0.04 * 0.75);
            EXPECT_CLOSE(c.price - p.price, forward, 1e-10, Describe(v));
            // The strike term does not depend on the spot, so differentiating parity leaves
            // exp(-qT) for every K; with q = 0.08 it is exp(-0.06), about 0.9418.
            EXPECT_CLOSE(c.delta - p.delta, std::exp(-q * 0.75), 1e-12, Describe(v));
        }
    }
}

// Charm, vanna and speed against central differences of the closed-form
// delta and gamma (charm is the change of delta as time passes).
TEST(EuropeanVanilla, HigherGreeksAgreeWithDifferencesOfDeltaAndGamma)
{
    // The error of a central difference shrinks with h squared, while rounding error grows as h
    // gets smaller; a change to h has to keep both below the tolerances used here.
    const double h = 1e-5;
    for (bool call : {true, false}) {
        VanillaInput leg;
        leg.S = 97;
        leg.K = 100;
        leg.sigma = 0.27;
        leg.r = 0.03;
        leg.T = 0.8;
        leg.q = 0.015;
        leg.isCall = call;
        PricingResult base;
        price_vanilla_leg(leg, base);
        // Reprices a copy of the leg, so bumps never accumulate and a zero argument leaves that
        // input at its base value.
        auto bumped = [&](double dS, double dSigma, double dT) {
            VanillaInput b = leg;
            b.S += dS;
            b.sigma += dSigma;
            b.T += dT;
            PricingResult r;
            price_vanilla_leg(b, r);
            return r;
        };
        const std::string inputs = call ? "call S=97 K=100 sigma=0.27 r=0.03 T=0.8 q=0.015"
                                        : "put S=97 K=100 sigma=0.27 r=0.03 T=0.8 q=0.015";
        // Vanna is the change of delta per 1.00 of volatility, not per percentage point; the
        // divisor 2h is the full distance between the two bumped volatilities.
        EXPECT_CLOSE(base.vanna, (bumped(0, h, 0).delta - bumped(0, -h, 0).delta) / (2 * h), 1e-6, inputs);
        EXPECT_CLOSE(base.speed, (bumped(h, 0, 0).gamma - bumped(-h, 0, 0).gamma) / (2 * h), 1e-6, inputs);
        // T is the remaining life, which shrinks as time passes, so the derivative by T changes
        // sign to give charm; theta below follows the same convention.
        EXPECT_CLOSE(base.charm, -(bumped(0, 0, h).delta - bumped(0, 0, -h).delta) / (2 * h), 1e-6, inputs);
        EXPECT_CLOSE(base.theta, -(bumped(0, 0, h).price - bumped(0, 0, -h).price) / (2 * h), 1e-5, inputs);
    }
}

// With almost no life left the European pricer does not write gamma, theta, charm or speed. A
// caller that reuses a PricingResult would therefore keep the values of the previous pricing in
// them, so it should start from a fresh one.
TEST(EuropeanVanilla, TinyLifeKeepsTheSecondOrderFieldsItWasGiven)
{
    // One millionth of a year, about half a minute.
    const ParamValues v = Market(100, 100, 0.05, 0.000001, 0.2, 0);
    PricingResult out;
    // Distinct non-zero markers: a field that was overwritten, even with zero, or swapped with
    // another would show up in the exact comparisons below.
    out.gamma = 7;
    out.theta = 8;
    out.charm = 9;
    out.speed = 10;
    price_european_call(v, out);
    EXPECT_EQ(out.gamma, 7);
    EXPECT_EQ(out.theta, 8);
    EXPECT_EQ(out.charm, 9);
    EXPECT_EQ(out.speed, 10);
    EXPECT_FALSE(std::isnan(out.price));
    EXPECT_FALSE(std::isnan(out.vanna));

    // A fresh result starts these fields at zero, so a caller that does not preload them reads 0
    // rather than an undefined number.
    PricingResult fresh;
    price_european_put(v, fresh);
    EXPECT_EQ(fresh.gamma, 0);
    EXPECT_EQ(fresh.theta, 0);
}

// Bad market data is reported through the result itself: the price turns into NaN, so callers have
// to test with std::isnan, as comparing NaN with == is false even against itself.
TEST(EuropeanVanilla, RejectedInputsGiveNaN)
{
    struct Bad
    {
        const char* name;
        ParamValues v;
    } cases[] = {
        {"negative volatility", Market(100, 100, 0.05, 1, -0.2, 0)},
        {"negative life", Market(100, 100, 0.05, -1, 0.2, 0)},
        {"negative spot", Market(-100, 100, 0.05, 1, 0.2, 0)},
    };
    for (const Bad& c : cases) {
        PricingResult call, put;
        price_european_call(c.v, call);
        price_european_put(c.v, put);
        EXPECT_TRUE(std::isnan(call.price)) << c.name << " " << Fields(call);
        EXPECT_TRUE(std::isnan(put.price)) << c.name << " " << Fields(put);
        EXPECT_TRUE(std::isnan(call.delta)) << c.name;
    }
}

TEST(NormalDistribution, HartApproximationMatchesGsl)
{
    for (double x : {-40.0, -37.5, -9.0, -7.2, -7.0, -3.3, -1.0, -1e-3, 0.0, 0.5, 2.0, 7.1, 12.0, 38.0}) {
        EXPECT_NEAR(norm_cdf_hart(x), norm_cdf(x), 1e-14) << "x=" << x;
    }
    // The approximation cuts the far tail to exactly zero, although the true probability at -37.5
    // is still positive, around 5e-308; hence an exact comparison here beside the 1e-14 tolerance
    // above.
    EXPECT_EQ(norm_cdf_hart(-37.5), 0.0);
    EXPECT_EQ(norm_cdf_hart(38.0), 1.0);
}

struct AmericanCase
{
    bool call;
    // The yield comes before the rate, as in the table's columns, whereas Market takes the rate
    // third and the yield last. Every row has q equal to r, so the cost of carry r - q is zero
    // throughout.
    double S, K, q, r, T, sigma;
    double expected;
};

// Haug (1998), p. 24: Barone-Adesi and Whaley. Haug's own code reproduces the
// table only to about 3e-3, the tolerance used here.
const AmericanCase kBawValues[] = {
    {true, 90, 100, 0.10, 0.10, 0.10, 0.15, 0.0206},   {true, 100, 100, 0.10, 0.10, 0.10, 0.15, 1.8771},
    {true, 110, 100, 0.10, 0.10, 0.10, 0.15, 10.0089}, {true, 90, 100, 0.10, 0.10, 0.10, 0.25, 0.3159},
    {true, 100, 100, 0.10, 0.10, 0.10, 0.25, 3.1280},  {true, 110, 100, 0.10, 0.10, 0.10, 0.25, 10.3919},
    {true, 90, 100, 0.10, 0.10, 0.10, 0.35, 0.9495},   {true, 100, 100, 0.10, 0.10, 0.10, 0.35, 4.3777},
    {true, 110, 100, 0.10, 0.10, 0.10, 0.35, 11.1679}, {true, 90, 100, 0.10, 0.10, 0.50, 0.15, 0.8208},
    {true, 100, 100, 0.10, 0.10, 0.50, 0.15, 4.0842},  {true, 110, 100, 0.10, 0.10, 0.50, 0.15, 10.8087},
    {true, 90, 100, 0.10, 0.10, 0.50, 0.25, 2.7437},   {true, 100, 100, 0.10, 0.10, 0.50, 0.25, 6.8015},
    {true, 110, 100, 0.10, 0.10, 0.50, 0.25, 13.0170}, {true, 90, 100, 0.10, 0.10, 0.50, 0.35, 5.0063},
    {true, 100, 100, 0.10, 0.10, 0.50, 0.35, 9.5106},  {true, 110, 100, 0.10, 0.10, 0.50, 0.35, 15.5689},
    {false, 90, 100, 0.10, 0.10, 0.10, 0.15, 10.0000}, {false, 100, 100, 0.10, 0.10, 0.10, 0.15, 1.8770},
    {false, 110, 100, 0.10, 0.10, 0.10, 0.15, 0.0410}, {false, 90, 100, 0.10, 0.10, 0.10, 0.25, 10.2533},
    {false, 100, 100, 0.10, 0.10, 0.10, 0.25, 3.1277}, {false, 110, 100, 0.10, 0.10, 0.10, 0.25, 0.4562},
    {false, 90, 100, 0.10, 0.10, 0.10, 0.35, 10.8787}, {false, 100, 100, 0.10, 0.10, 0.10, 0.35, 4.3777},
    {false, 110, 100, 0.10, 0.10, 0.10, 0.35, 1.2402}, {false, 90, 100, 0.10, 0.10, 0.50, 0.15, 10.5595},
    {false, 100, 100, 0.10, 0.10, 0.50, 0.15, 4.0842}, {false, 110, 100, 0.10, 0.10, 0.50, 0.15, 1.0822},
    {false, 90, 100, 0.10, 0.10, 0.50, 0.25, 12.4419}, {false, 100, 100, 0.10, 0.10, 0.50, 0.25, 6.8014},
    {false, 110, 100, 0.10, 0.10, 0.50, 0.25, 3.3226}, {false, 90, 100, 0.10, 0.10, 0.50, 0.35, 14.6945},
    {false, 100, 100, 0.10, 0.10, 0.50, 0.35, 9.5104}, {false, 110, 100, 0.10, 0.10, 0.50, 0.35, 5.8823},
    // zero rate and yield: no early exercise premium (QuantLib's table)
    {false, 100, 100, 0.00, 0.00, 0.50, 0.15, 4.2294},
};

TEST(AmericanVanilla, BaroneAdesiWhaleyMatchesHaugTable)
{
    for (const AmericanCase& c : kBawValues) {
        ParamValues v = Market(c.S, c.K, c.r, c.T, c.sigma, c.q);
        PricingResult out;
        if (c.call)
            price_american_call(v, out);
        else
            price_american_put(v, out);
        // The call flag is not among the values given to Market, so the message adds it to tell a
        // call row from the put row with the same inputs.
        EXPECT_CLOSE(out.price, c.expected, 3e-3, std::string(c.call ? "call " : "put ") + Describe(v));
    }
}

TEST(AmericanVanilla, CallWithoutYieldIsEuropeanAndPutNeverBelowExercise)
{
    // Without a yield and with a positive rate, exercising a call early gives up time value for
    // nothing, so the American price has to equal the European one.
    const ParamValues v = Market(100, 95, 0.05, 0.7, 0.3, 0.0);
    PricingResult am, eu;
    price_american_call(v, am);
    price_european_call(v, eu);
    EXPECT_CLOSE(am.price, eu.price, 1e-12, Describe(v)); // both closed forms agree to rounding

    for (double S : {40.0, 60.0, 80.0, 95.0, 100.0, 130.0}) {
        const ParamValues p = Market(S, 100, 0.08, 1.5, 0.2, 0.01);
        PricingResult put;
        price_american_put(p, put);
        // An American put can be exercised at once, so at S = 40 it is worth at least 60. The
        // 1e-12 allows for rounding where the price is the exercise value itself; above the strike
        // the bound is negative.
        EXPECT_GE(put.price, 100 - S - 1e-12) << Describe(p);
    }
}

TEST(AmericanVanilla, GreeksAreBumpAndRepriceOfTheSameValue)
{
    const ParamValues v = Market(100, 100, 0.06, 0.5, 0.25, 0.02);
    PricingResult out;
    // Markers again: the American pricer leaves charm, vanna and speed as they were given, which
    // the last three checks confirm.
    out.charm = 3;
    out.vanna = 4;
    out.speed = 5;
    price_american_put(v, out);
    auto V = [&](double S, double T, double r, double sigma) {
        // The sixth argument is the cost of carry, rate less yield, not the yield: 0.06 - 0.02 =
        // 0.04 here. It is derived from r, so bumping the rate would move the carry with it.
        return baw_american_value(false, S, 100, T, r, r - 0.02, sigma);
    };
    EXPECT_DOUBLE_EQ(out.price, V(100, 0.5, 0.06, 0.25));
    // The differences are one-sided, so the bump sizes are part of the expected result: spot down
    // 1, one trading day (1/252) more life, volatility down 0.01. EXPECT_DOUBLE_EQ allows only 4
    // units in the last place, so a central difference or another step would fail.
    EXPECT_DOUBLE_EQ(out.delta, (V(100, 0.5, 0.06, 0.25) - V(99, 0.5, 0.06, 0.25)) / 100 * 100);
    EXPECT_DOUBLE_EQ(out.theta, (V(100, 0.5, 0.06, 0.25) - V(100, 0.5 + 1.0 / 252, 0.06, 0.25)) * 252);
    EXPECT_DOUBLE_EQ(out.vega, (V(100, 0.5, 0.06, 0.25) - V(100, 0.5, 0.06, 0.24)) * 100);
    EXPECT_LT(out.delta, 0);
    EXPECT_GT(out.gamma, 0);
    EXPECT_EQ(out.charm, 3);
    EXPECT_EQ(out.vanna, 4);
    EXPECT_EQ(out.speed, 5);
}

TEST(AmericanVanilla, RejectedInputsGiveNaN)
{
    for (const ParamValues& v : {Market(100, 100, 0.05, 1, -0.2, 0), Market(100, 100, 0.05, -0.5, 0.2, 0)}) {
        PricingResult call, put;
        price_american_call(v, call);
        price_american_put(v, put);
        EXPECT_TRUE(std::isnan(call.price)) << Describe(v);
        EXPECT_TRUE(std::isnan(put.price)) << Describe(v);
    }
}

// Prices a single leg directly, giving the combination tests their building blocks. Arguments
// after the flag follow the order of Market, with T before sigma.
PricingResult Leg(bool call, double S, double K, double r, double T, double sigma, double q)
{
    VanillaInput leg;
    leg.S = S;
    leg.K = K;
    leg.r = r;
    leg.T = T;
    leg.sigma = sigma;
    leg.q = q;
    leg.isCall = call;
    PricingResult out;
    price_vanilla_leg(leg, out);
    return out;
}

TEST(Combinations, TwoLegWeightsAndStrikes)
{
    const double S = 100, r = 0.03, T = 0.5, sigma = 0.22, q = 0.01;
    ParamValues base = Market(S, 100, r, T, sigma, q);
    // 0 stands for a call, 1 for a put. The spreads below are built from calls, while the other
    // types fix the kind of each leg themselves.
    set_param(base, ParamId::OptionType, 0);
    set_param(base, ParamId::LowStrike, 90);
    set_param(base, ParamId::HighStrike, 110);

    struct Case
    {
        const char* name;
        int type;
        double expected;
    };
    const PricingResult c90 = Leg(true, S, 90, r, T, sigma, q), c110 = Leg(true, S, 110, r, T, sigma, q);
    const PricingResult p90 = Leg(false, S, 90, r, T, sigma, q), p100 = Leg(false, S, 100, r, T, sigma, q);
    const PricingResult c100 = Leg(true, S, 100, r, T, sigma, q);

    ParamValues withParticipation = base;
    // Participation scales the two spreads only, so their expected values carry a factor of 2 and
    // types 4 to 7 keep weight 1. It is set on a copy because the weighted strangle below has to
    // run without it.
    set_param(withParticipation, ParamId::Participation, 2);
    const Case cases[] = {
        {"bull spread", 2, 2 * c90.price - 2 * c110.price},
        {"bear spread", 3, -2 * c90.price + 2 * c110.price},
        {"straddle", 4, p100.price + c100.price},
        {"strangle", 5, p90.price + c110.price},
        {"risk reversal", 6, -p90.price + c110.price},
        {"collar", 7, p90.price - c110.price},
    };
    for (const Case& c : cases) {
        PricingResult out;
        price_combo_two_leg(withParticipation, out, c.type);
        EXPECT_CLOSE(out.price, c.expected, 1e-12, std::string(c.name) + " " + Describe(withParticipation));
    }

    // Weights 13 and 15 scale the legs; 15 defaults to 13.
    ParamValues weighted = base;
    set_param(weighted, ParamId::LowParticipation, 3);
    PricingResult strangle;
    price_combo_two_leg(weighted, strangle, 5);
    EXPECT_CLOSE(strangle.price, 3 * p90.price + 3 * c110.price, 1e-12, "strangle with weight 3");
    // Greeks are combined with the same weights as prices, since differentiation is linear.
    EXPECT_CLOSE(strangle.gamma, 3 * p90.gamma + 3 * c110.gamma, 1e-12, "strangle gamma");
}

// Participation has no default of 1 for a bull spread: leaving it out yields NaN, unlike the
// strangle above, which prices without it.
TEST(Combinations, BullSpreadWithoutParticipationIsNaN)
{
    ParamValues v = Market(100, 100, 0.03, 0.5, 0.2, 0);
    set_param(v, ParamId::OptionType, 0);
    set_param(v, ParamId::LowStrike, 95);
    set_param(v, ParamId::HighStrike, 105);
    PricingResult out;
    price_combo_two_leg(v, out, 2);
    EXPECT_TRUE(std::isnan(out.price));
}

TEST(Combinations, ThreeLegsUseTheSpotAsMiddleStrike)
{
    const double S = 100, r = 0.03, T = 1, sigma = 0.2, q = 0;
    ParamValues v = Market(S, 100, r, T, sigma, q);
    set_param(v, ParamId::LowStrike, 90);
    set_param(v, ParamId::HighStrike, 120);
    set_param(v, ParamId::LowParticipation, 1);
    set_param(v, ParamId::HighParticipation, 1.5);
    const PricingResult c90 = Leg(true, S, 90, r, T, sigma, q), c120 = Leg(true, S, 120, r, T, sigma, q);
    const PricingResult cS = Leg(true, S, S, r, T, sigma, q), p90 = Leg(false, S, 90, r, T, sigma, q);

    PricingResult t8, t9;
    price_combo_three_leg(v, t8, 8);
    price_combo_three_leg(v, t9, 9);
    // The middle call is weighted by high less low participation, 1.5 - 1 = 0.5. In type 8 the
    // slopes above 120 then cancel, 1 + 0.5 - 1.5 = 0, so the payoff is capped at 30 + 0.5 * 20 =
    // 40. In type 9 the upper call has weight 1, which with the middle 0.5 gives a slope of 1.5
    // above 120.
    EXPECT_CLOSE(t8.price, c90.price - 1.5 * c120.price + 0.5 * cS.price, 1e-12, Describe(v));
    EXPECT_CLOSE(t9.price, -p90.price + 0.5 * cS.price + c120.price, 1e-12, Describe(v));

    // Without low and high strikes both fall back to the strike: with equal
    // weights the two outer legs cancel and the spot leg has weight 0.
    ParamValues plain = Market(S, 105, r, T, sigma, q);
    PricingResult t8plain;
    price_combo_three_leg(plain, t8plain, 8);
    EXPECT_CLOSE(t8plain.price, 0, 1e-12, Describe(plain));
}

TEST(CombinationPayoffs, LegsStartFromAFreshCallAtOneHundred)
{
    ParamValues v;
    set_param(v, ParamId::OptionType, 1); // put: ignored by the payoff chart
    set_param(v, ParamId::Participation, 1);
    set_param(v, ParamId::LowStrike, 95);
    set_param(v, ParamId::HighStrike, 105);
    // Bull spread of calls: 0 below 95, capped at 10 above 105.
    EXPECT_DOUBLE_EQ(combo_payoff_two_leg(1, 90, v, 2), 0);
    // At 100 only the lower call pays, 100 - 95 = 5. The first argument scales the whole payoff: 2
    // * (25 - 15) = 20 at a spot of 120.
    EXPECT_DOUBLE_EQ(combo_payoff_two_leg(1, 100, v, 2), 5);
    EXPECT_DOUBLE_EQ(combo_payoff_two_leg(2, 120, v, 2), 20);

    // Strangle: put at 95 and call at 105.
    EXPECT_DOUBLE_EQ(combo_payoff_two_leg(1, 90, v, 5), 5);
    EXPECT_DOUBLE_EQ(combo_payoff_two_leg(1, 110, v, 5), 5);

    // Three legs: the spot leg of a fresh leg has strike 100.
    ParamValues three;
    set_param(three, ParamId::LowStrike, 90);
    set_param(three, ParamId::HighStrike, 110);
    // type 8 with weights 1, 1: C(90) - C(110) + 0 * C(100)
    EXPECT_DOUBLE_EQ(combo_payoff_three_leg(1, 105, three, 8), 15);
    // The low participation stays unset and counts as 1, so the middle weight becomes 2 - 1 = 1.
    set_param(three, ParamId::HighParticipation, 2);
    // type 9: -P(90) + (2 - 1) * C(100) + C(110)
    EXPECT_DOUBLE_EQ(combo_payoff_three_leg(1, 115, three, 9), 15 + 5);
    // Below the low strike only the sold put is in the money, and the holder loses 90 - 80 = 10.
    EXPECT_DOUBLE_EQ(combo_payoff_three_leg(1, 80, three, 9), -10);

    // Arguments are quantity, spot, strike and call flag: 3 * (110 - 100) = 30, and an option out
    // of the money pays zero, never a negative amount.
    EXPECT_DOUBLE_EQ(vanilla_payoff(3, 110, 100, true), 30);
    EXPECT_DOUBLE_EQ(vanilla_payoff(3, 110, 100, false), 0);
    EXPECT_DOUBLE_EQ(vanilla_payoff(3, 90, 100, false), 30);
}

} // namespace

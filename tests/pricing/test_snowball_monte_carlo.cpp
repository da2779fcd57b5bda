#include "pricing/closed_form/NormalDistribution.h"
#include "pricing/closed_form/NormalStream.h"
#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "tests/pricing/PricingTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace pricing_test;

namespace {

// Twelve monthly observations of a one-year snowball.
struct Terms
{
    std::vector<double> times, knockOut, coupons, knockIn;
};

Terms Monthly(double knockOut, double coupon, double knockIn)
{
    Terms t;
    for (int m = 1; m <= 12; ++m) {
        t.times.push_back(m / 12.0);
        t.knockOut.push_back(knockOut);
        t.coupons.push_back(coupon);
        t.knockIn.push_back(knockIn);
    }
    return t;
}

double RunSnowball(const Terms& t, double T, int steps, int paths, double r = 0.03, double sigma = 0.2,
           double floor = 0, double callStrike = 0, double participation = 0)
{
    return snowball_monte_carlo(100, t.times, t.knockOut, t.coupons, t.knockIn, floor, callStrike,
                                participation, r, sigma, T, steps, paths);
}

// The valuation's own generator must be the standard MT19937 (seed 5489) with
// the polar normal draw, value for value, across block boundaries.
TEST(NormalStream, ReproducesTheStandardGeneratorAndDistribution)
{
    std::mt19937 generator;
    std::normal_distribution<double> normal(0.0, 1.0);
    NormalStream stream;
    std::vector<double> block(1001);
    for (int round = 0; round < 5; ++round) {
        stream.Fill(block.data(), int(block.size()));
        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], normal(generator)) << "draw " << round * block.size() + i;
    }
}

TEST(SnowballMonteCarlo, NoPathsIsNaN)
{
    EXPECT_TRUE(std::isnan(RunSnowball(Monthly(103, 0.2, 75), 1, 252, 0)));
}

// Every path knocks out at the first observation: a deterministic value.
TEST(SnowballMonteCarlo, KnockOutAtFirstObservationEverywhere)
{
    Terms t = Monthly(0, 0.15, 0);
    t.coupons[0] = 0.12;
    const int n = 252;
    const double T = 1, dt = T / n, r = 0.03;
    const int k = static_cast<int>(n * t.times[0] / T - 1);
    const double expected = (1 + 0.12 * k * dt) * 100 * std::exp(-r * k * T / n);
    EXPECT_CLOSE(RunSnowball(t, T, n, 500, r), expected, 1e-9, "knock-out level 0, knock-in 0, coupon 0.12");
}

// No path knocks out or in: the last coupon for the whole life, discounted.
TEST(SnowballMonteCarlo, NeverObservedPathsPayTheLastCoupon)
{
    Terms t = Monthly(1e300, 0.15, 0);
    t.coupons.back() = 0.2;
    const double expected = (1 + 0.2 * 1.0) * 100 * std::exp(-0.03 * 1.0);
    EXPECT_CLOSE(RunSnowball(t, 1, 252, 500), expected, 1e-9, "knock-out 1e300, knock-in 0, last coupon 0.2");
}

TEST(SnowballMonteCarlo, TheStreamContinuesBetweenCalls)
{
    const Terms t = Monthly(103, 0.2, 75);
    const double a = RunSnowball(t, 1, 252, 2000);
    const double b = RunSnowball(t, 1, 252, 2000);
    EXPECT_NE(a, b);
    EXPECT_GT(a, 50);
    EXPECT_LT(a, 130);
}

// One observation at the step before maturity, call strike X, no knock-out or
// knock-in and no coupon: the payoff is 100 plus the call's rise when the
// price ends above X. Its value is the Black-Scholes digital and call at
// t* = (n-1) dt (textbook closed forms); 200 000 paths, four standard errors.
TEST(SnowballMonteCarlo, CallStrikeBranchConvergesToItsClosedForm)
{
    const int n = 50, paths = 200000;
    const double T = 1, r = 0.03, sigma = 0.25, X = 105, S0 = 100;
    const double tStar = (n - 1) * T / n;
    Terms t;
    t.times = {T};
    t.knockOut = {1e300};
    t.coupons = {0};
    t.knockIn = {0};
    const double found = RunSnowball(t, T, n, paths, r, sigma, 0, X, 1);

    const double d1 = (std::log(S0 / X) + (r + sigma * sigma / 2) * tStar) / (sigma * std::sqrt(tStar));
    const double d2 = d1 - sigma * std::sqrt(tStar);
    const double pUp = norm_cdf(d2);
    const double call = S0 * norm_cdf(d1) - X * std::exp(-r * tStar) * norm_cdf(d2);
    const double expected = 100 * std::exp(-r * tStar) * pUp + 100 / S0 * call + 100 * std::exp(-r * T) * (1 - pUp);
    // The payoff's spread is dominated by the call part (about 25 in these units).
    const double tolerance = 4 * 25 / std::sqrt(double(paths));
    std::ostringstream in;
    in << "S0=100 X=105 participation=1 r=0.03 sigma=0.25 T=1 steps=" << n << " paths=" << paths;
    EXPECT_CLOSE(found, expected, tolerance, in.str());
}

TEST(SnowballMonteCarlo, FloorAndKnockInPayTheFinalPrice)
{
    // Knock-in level above every reachable price: every path knocks in at once
    // and pays max(floor, final price) in percent of S0.
    const Terms t = Monthly(1e300, 0.2, 1e300);
    const double withHighFloor = RunSnowball(t, 1, 252, 300, 0.03, 0.2, 1e6);
    EXPECT_CLOSE(withHighFloor, 1e6 * 100 / 100 * std::exp(-0.03), 1e-6, "floor 1e6");
}

TEST(SnowballMonteCarlo, RejectedInputsGiveNaN)
{
    const Terms good = Monthly(103, 0.2, 75);
    Terms beyond = good;
    beyond.times.back() = 1.5; // after maturity
    Terms negative = good;
    negative.times.front() = -0.1;
    Terms shortSeries = good;
    shortSeries.coupons.pop_back();
    Terms empty;

    struct Case
    {
        const char* name;
        double value;
    } cases[] = {
        {"observation after maturity", RunSnowball(beyond, 1, 252, 100)},
        {"observation before the start", RunSnowball(negative, 1, 252, 100)},
        {"coupon series shorter than the schedule", RunSnowball(shortSeries, 1, 252, 100)},
        {"empty schedule", RunSnowball(empty, 1, 252, 100)},
        {"negative volatility", RunSnowball(good, 1, 252, 100, 0.03, -0.2)},
        {"less than one step", RunSnowball(good, 1, 0, 100)},
        {"negative path count", RunSnowball(good, 1, 252, -5)},
        {"life too long to simulate", RunSnowball(good, 1e9, 252, 1)},
        {"NaN life", RunSnowball(good, std::nan(""), 252, 1)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(std::isnan(c.value)) << c.name << ": " << c.value;
}

} // namespace

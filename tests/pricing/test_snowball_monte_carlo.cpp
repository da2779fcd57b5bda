#include "PricingTestUtil.h"
#include "pricing/closed_form/NormalDistribution.h"
#include "pricing/closed_form/NormalStream.h"
#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "tests/pricing/Dh004Reference.h"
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
            ASSERT_TRUE(pricing_test::AsRecorded(block[i], normal(generator))) << "draw " << round * block.size() + i;
    }
}

TEST(SnowballMonteCarlo, NoPathsIsNaN)
{
    EXPECT_TRUE(std::isnan(RunSnowball(Monthly(103, 0.2, 75), 1, 252, 0)));
}

// Every path knocks out at the first observation, on its own step: a month of
// 21 daily steps accrues and discounts 21 days, not 20.
TEST(SnowballMonteCarlo, KnockOutAtFirstObservationOnItsOwnStep)
{
    Terms t = Monthly(0, 0.15, 0);
    t.coupons[0] = 0.12;
    const int n = 252;
    const double T = 1, dt = T / n, r = 0.03;
    const int k = 21;
    const double expected = (1 + 0.12 * k * dt) * 100 * std::exp(-r * k * dt);
    EXPECT_CLOSE(RunSnowball(t, T, n, 500, r), expected, 1e-9, "knock-out level 0, knock-in 0, coupon 0.12");
}

// A path knocked in at once (knock-in level above every price) is still
// observed: a knock-out level of 0 ends every path at the first observation
// with its coupon, whatever the price did in between.
TEST(SnowballMonteCarlo, KnockedInPathStillKnocksOut)
{
    Terms t = Monthly(0, 0.15, 1e300);
    const double r = 0.03, dt = 1.0 / 252;
    const double expected = (1 + 0.15 * 21 * dt) * 100 * std::exp(-r * 21 * dt);
    EXPECT_CLOSE(RunSnowball(t, 1, 252, 500, r), expected, 1e-9, "knock-in 1e300, knock-out level 0, coupon 0.15");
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

// One observation at maturity, call strike X, no knock-out or knock-in and no
// coupon: the payoff is 100 plus the call's rise when the price ends above X.
// Its value is the Black-Scholes digital and call at T (textbook closed
// forms); 200 000 paths, four standard errors.
TEST(SnowballMonteCarlo, CallStrikeBranchConvergesToItsClosedForm)
{
    const int n = 50, paths = 200000;
    const double T = 1, r = 0.03, sigma = 0.25, X = 105, S0 = 100;
    const double tStar = T;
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
    Terms sameStep = good;
    sameStep.times[1] = sameStep.times[0] + 0.1 / 252;

    struct Case
    {
        const char* name;
        double value;
    } cases[] = {
        {"observation after maturity", RunSnowball(beyond, 1, 252, 100)},
        {"observation before the start", RunSnowball(negative, 1, 252, 100)},
        {"coupon series shorter than the schedule", RunSnowball(shortSeries, 1, 252, 100)},
        {"empty schedule", RunSnowball(empty, 1, 252, 100)},
        {"two observations on one step", RunSnowball(sameStep, 1, 252, 100)},
        {"negative volatility", RunSnowball(good, 1, 252, 100, 0.03, -0.2)},
        {"less than one step", RunSnowball(good, 1, 0, 100)},
        {"negative path count", RunSnowball(good, 1, 252, -5)},
        {"life too long to simulate", RunSnowball(good, 1e9, 252, 1)},
        {"NaN life", RunSnowball(good, std::nan(""), 252, 1)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(std::isnan(c.value)) << c.name << ": " << c.value;
}

// --- A live trade -----------------------------------------------------------

std::string Describe(const SnowballMcState& s, const SnowballMcSettings& settings)
{
    std::ostringstream os;
    os << "today=day " << s.today << " spot=" << s.spot << (s.closeKnown ? " (today's close)" : " (close to come)")
       << " knockedIn=" << s.knockedIn << " paths=" << settings.paths << " bump=" << settings.bump
       << " seed=" << settings.seed;
    return os.str();
}

// Within three standard errors of the two estimates together.
double ThreeErrors(double found, double reference)
{
    return 3 * std::sqrt(found * found + reference * reference);
}

// DH004 against the references of Dh004Reference.h (the repository's Monte Carlo at
// 4 million paths, with their standard errors). Deltas by +-1 % bumps; the inception
// is valued from its start's close. Fewer paths here (a few seconds), within three
// standard errors of both.
TEST(SnowballMonteCarloLive, Dh004AgreesWithTheReference)
{
    struct Case
    {
        const char* name;
        SnowballMcState state;
        int paths;
        double bump;
        double value, valueError;   // x S0; NaN: no reference
        double delta, deltaError;   // per unit; NaN: no reference
    } cases[] = {
        {"first knock-out date, today's observation to come", {dh004::kToday, dh004::kSpot, false, false}, 600000,
         0.01, dh004::kValueCloseToCome, dh004::kValueCloseToComeError, dh004::kDeltaCloseToCome,
         dh004::kDeltaCloseToComeError},
        {"first knock-out date, today's close 3,511.78 applied", {dh004::kToday, dh004::kSpot, true, false}, 600000,
         0.01, dh004::kValueCloseKnown, dh004::kValueCloseKnownError, dh004::kDeltaCloseKnown,
         dh004::kDeltaCloseKnownError},
        {"inception at 3,500", {0, 3500, true, false}, 400000, 0, dh004::kValueAtInception,
         dh004::kValueAtInceptionError, kNaN, kNaN},
    };
    for (const Case& c : cases) {
        SnowballMcSettings settings;
        settings.paths = c.paths;
        settings.bump = c.bump;
        const SnowballMcResult r = snowball_monte_carlo_live(dh004::Terms(), c.state, dh004::Market(), settings);
        const std::string in = std::string(c.name) + ": " + Describe(c.state, settings);
        EXPECT_FALSE(r.knockedOut) << in;
        EXPECT_FALSE(r.knockedIn) << in;
        // A million paths give the value to about 0.0001 x S0.
        EXPECT_LT(r.valueError, 0.00015 * std::sqrt(1e6 / c.paths) * 3500) << in;
        if (!std::isnan(c.value))
            EXPECT_CLOSE(r.value / 3500, c.value, ThreeErrors(r.valueError / 3500, c.valueError), in);
        if (!std::isnan(c.delta))
            EXPECT_CLOSE(r.delta, c.delta, ThreeErrors(r.deltaError, c.deltaError), in);
    }
}

// One knock-out observation at maturity, 103 % of S0, the trade 100 of 250
// days in, today's close to come (151 daily steps). Black-Scholes at
// tau = 151 / 252 (textbook forms): a trade already knocked in pays the
// final price below the level and the coupon at or above it, one not
// knocked in (knock-in level 0) pays the bonus below it.
TEST(SnowballMonteCarloLive, LiveTradeWithAndWithoutPastKnockInAgreesWithClosedForms)
{
    SnowballMcTerms t;
    t.initialPrice = 100;
    t.observationDays = {250};
    t.knockOutLevels = {103};
    t.coupons = {0.2};
    t.knockInLevels = {0};
    t.bonusCoupon = 0.1;
    t.maturityDay = 250;
    const SnowballMcMarket market = {0.03, 0.01, 0.25};
    const double spot = 92, tau = 151 / 252.0, T = 250 / 252.0, K = 103;
    auto closedForm = [&](double S, bool knockedIn) {
        const double v = market.volatility * std::sqrt(tau);
        const double d1 = (std::log(S / K) + (market.rate - market.dividend + v * v / tau / 2) * tau) / v;
        const double d2 = d1 - v;
        const double df = std::exp(-market.rate * tau);
        const double out = (1 + 0.2 * T) * 100 * df * norm_cdf(d2);
        const double below = knockedIn ? S * std::exp(-market.dividend * tau) * norm_cdf(-d1)
                                       : (1 + 0.1 * T) * 100 * df * norm_cdf(-d2);
        return out + below;
    };
    SnowballMcSettings settings;
    settings.paths = 200000;
    settings.bump = 0.01;
    for (bool knockedIn : {false, true}) {
        const SnowballMcState state = {100, spot, false, knockedIn};
        const SnowballMcResult r = snowball_monte_carlo_live(t, state, market, settings);
        const std::string in = Describe(state, settings);
        EXPECT_EQ(r.knockedIn, knockedIn) << in;
        EXPECT_CLOSE(r.value, closedForm(spot, knockedIn), 3.5 * r.valueError, in);
        // The same central difference of the closed form.
        const double delta = (closedForm(spot * 1.01, knockedIn) - closedForm(spot * 0.99, knockedIn)) / (0.02 * spot);
        EXPECT_CLOSE(r.delta, delta, 3.5 * r.deltaError, in);
    }
}

// Today's close, once known, is today's fixing: a knock-out pays today, a
// close below the knock-in level knocks in, and on maturity the payoff is fixed.
TEST(SnowballMonteCarloLive, TodaysKnownCloseIsApplied)
{
    const SnowballMcTerms t = dh004::Terms();
    SnowballMcSettings settings;
    settings.paths = 2000;
    const double dt = 1 / 252.0;
    const int end = t.maturityDay;

    struct Case
    {
        const char* name;
        SnowballMcState state;
        double value;
        bool knockedOut, knockedIn;
    } fixed[] = {
        {"observation day 43, close at the level", {43, 3605, true, false}, 3500 * (1 + 0.18 * 43 * dt), true, false},
        {"observation day 43, close above after a knock-in", {43, 3700, true, true}, 3500 * (1 + 0.18 * 43 * dt), true,
         true},
        {"maturity, never in", {end, 3000, true, false}, 3500 * (1 + 0.18 * end * dt), false, false},
        {"maturity, knocked in before", {end, 3000, true, true}, 3000, false, true},
        {"maturity, knocked in by the close", {end, 2600, true, false}, 2600, false, true},
        {"maturity, closing on the knock-in level", {end, 2625, true, false}, 2625, false, true},
    };
    for (const Case& c : fixed) {
        const SnowballMcResult r = snowball_monte_carlo_live(t, c.state, dh004::Market(), settings);
        const std::string in = std::string(c.name) + ": " + Describe(c.state, settings);
        EXPECT_CLOSE(r.value, c.value, 1e-9, in);
        EXPECT_EQ(r.valueError, 0) << in;
        EXPECT_EQ(r.delta, 0) << in;
        EXPECT_EQ(r.knockedOut, c.knockedOut) << in;
        EXPECT_EQ(r.knockedIn, c.knockedIn) << in;
    }

    // A close below the knock-in level values as a trade knocked in before it
    // (the same paths from the same close); a close to come is only a start.
    const SnowballMcMarket market = dh004::Market();
    const SnowballMcResult knockedToday = snowball_monte_carlo_live(t, {50, 2600, true, false}, market, settings);
    const SnowballMcResult knockedBefore = snowball_monte_carlo_live(t, {50, 2600, true, true}, market, settings);
    const SnowballMcResult toCome = snowball_monte_carlo_live(t, {50, 2600, false, false}, market, settings);
    EXPECT_TRUE(knockedToday.knockedIn);
    EXPECT_EQ(knockedToday.value, knockedBefore.value);
    EXPECT_EQ(knockedToday.delta, knockedBefore.delta);
    EXPECT_FALSE(toCome.knockedIn);
    EXPECT_GT(toCome.value, knockedToday.value);
    // A close on the level reaches it, as the grids and today's fixing take it.
    EXPECT_TRUE(snowball_monte_carlo_live(t, {50, 2625, true, false}, market, settings).knockedIn);
}

// A trade knocked in before today is still observed: with a knock-out level
// of 0 on the next date every path ends there with its coupon.
TEST(SnowballMonteCarloLive, KnockedInTradeStillKnocksOut)
{
    SnowballMcTerms t = dh004::Terms();
    t.knockOutLevels[2] = 0;
    const int day = t.observationDays[2];
    SnowballMcSettings settings;
    settings.paths = 2000;
    const double expected = 3500 * (1 + 0.18 * day / 252.0) * std::exp(-0.025 * (day - 50 + 1) / 252.0);
    const SnowballMcResult r = snowball_monte_carlo_live(t, {50, 2500, false, true}, dh004::Market(), settings);
    EXPECT_CLOSE(r.value, expected, 1e-9, "knocked in, day 50, close to come, knock-out level 0 on the third date");
    EXPECT_EQ(r.delta, 0);
}

TEST(SnowballMonteCarloLive, RejectedInputsGiveNaN)
{
    const SnowballMcTerms good = dh004::Terms();
    const SnowballMcState now = {21, 3511.78, false, false};
    SnowballMcSettings settings;
    settings.paths = 100;

    SnowballMcTerms unordered = good, late = good, shortSeries = good, empty = good, noPrice = good;
    std::swap(unordered.observationDays[0], unordered.observationDays[1]);
    late.observationDays.back() = 249;
    shortSeries.knockInLevels.pop_back();
    empty.observationDays.clear();
    noPrice.initialPrice = 0;
    SnowballMcSettings onePath = settings, wholeBump = settings;
    onePath.paths = 3;
    wholeBump.bump = 1;

    struct Case
    {
        const char* name;
        SnowballMcResult r;
    } cases[] = {
        {"observations out of order", snowball_monte_carlo_live(unordered, now, dh004::Market(), settings)},
        {"observation after maturity", snowball_monte_carlo_live(late, now, dh004::Market(), settings)},
        {"knock-in series shorter", snowball_monte_carlo_live(shortSeries, now, dh004::Market(), settings)},
        {"no observations", snowball_monte_carlo_live(empty, now, dh004::Market(), settings)},
        {"no initial price", snowball_monte_carlo_live(noPrice, now, dh004::Market(), settings)},
        {"today after maturity", snowball_monte_carlo_live(good, {249, 3500, false, false}, dh004::Market(), settings)},
        {"spot not positive", snowball_monte_carlo_live(good, {21, 0, false, false}, dh004::Market(), settings)},
        {"NaN spot", snowball_monte_carlo_live(good, {21, kNaN, false, false}, dh004::Market(), settings)},
        {"negative volatility", snowball_monte_carlo_live(good, now, {0.025, 0, -0.1}, settings)},
        {"NaN rate", snowball_monte_carlo_live(good, now, {kNaN, 0, 0.2}, settings)},
        {"one antithetic pair", snowball_monte_carlo_live(good, now, dh004::Market(), onePath)},
        {"bump of 100 %", snowball_monte_carlo_live(good, now, dh004::Market(), wholeBump)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(std::isnan(c.r.value) && std::isnan(c.r.delta)) << c.name << ": " << c.r.value;
}

} // namespace

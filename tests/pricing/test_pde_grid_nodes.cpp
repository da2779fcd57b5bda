// Price levels on the grid's nodes: the same product quoted at any price scale lands on the
// same nodes of its factory grid (Smax = 2 S0, 200 price steps), so its price, grid reads
// and Greeks scale with the spot exactly.

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/pde/GridNodes.h"
#include "pricing/pde/ImplicitSolvers.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing/pde/StructureCalculators.h"
#include "pricing/pde/StructureSolvers.h"

#include "PdeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

using namespace pdetest;

namespace {

// A level whose quotient by dS misses a whole number only through double rounding must snap to
// that node before rounding down or up. Plain floor would put 1.57 on node 99, and plain ceil
// would put 1.57 * 1.03 on node 104, one step away from where a spot of 100 lands.
TEST(GridNodes, LevelsOnANodeButForRoundingAreThatNode)
{
    // 1.57 / 0.0157 is 99.99999999999999 in doubles; 1.6171 / 0.0157 is 103.00000000000001.
    const double dS = 2 * 1.57 / 200;
    // Precondition for the checks below: if this division gave exactly 100, plain floor and ceil
    // would pass too and the test would prove nothing.
    ASSERT_NE(1.57 / dS, 100.0);
    EXPECT_EQ(grid_nodes::AtOrBelow(1.57, dS), 100);
    EXPECT_EQ(grid_nodes::AtOrAbove(1.57 * 1.03, dS), 103);
    EXPECT_EQ(grid_nodes::AtOrBelow(1.57 * 0.75, dS), 75);
    // Levels between nodes keep rounding up (at or above) and down (at or below).
    EXPECT_EQ(grid_nodes::AtOrAbove(1.0305 * 1.57, dS), 104);
    EXPECT_EQ(grid_nodes::AtOrBelow(1.0305 * 1.57, dS), 103);
    EXPECT_EQ(grid_nodes::AtOrAbove(100.5, 1.0), 101);
    EXPECT_EQ(grid_nodes::AtOrBelow(100.5, 1.0), 100);
    // A level a real fraction of a node away is not moved onto it.
    EXPECT_EQ(grid_nodes::AtOrAbove(100 + 1e-6, 1.0), 101);
    // Together with the first cases this brackets the snapping tolerance: it has to absorb one
    // rounding step near 100 (about 1.4e-14), yet stay below 1e-6 of a node.
    EXPECT_EQ(grid_nodes::AtOrBelow(100 - 1e-6, 1.0), 99);
    // A NaN level has to come through as NaN, not turn into some node number.
    EXPECT_TRUE(std::isnan(grid_nodes::Quotient(kNaN, 1.0)));
    EXPECT_EQ(grid_nodes::Quotient(0, 0.5), 0);
}

// One structure, its terms given as fractions of the reference price.
struct Structure
{
    // Also the source of the test's name, which keeps only letters and digits, so two entries must
    // still differ once spaces and commas are dropped.
    const char* name;
    // Chooses the class the factory builds, and in the start read at S0 decides whether the
    // knocked-in state is asked for.
    int type;
    // Value (and vega, theta, rho) per unit of the reference price: 1 when payoffs are
    // prices, 0 when they are fractions of the notional.
    int valuePower;
    // When false, the reads with the knocked-in flag set are skipped for this structure.
    bool knockedInGrids;
    // Every price level set here must be a multiple of s, while coupons, participations, rebates
    // and payoffs stay plain numbers. A level left unscaled would make it a different product at
    // each spot. It runs after Market, so it may read the maturity.
    std::function<void(double s, ParamValues&, ParamSeries&)> terms;
};

// GoogleTest prints the parameter through this operator; without it, a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Structure& s)
{
    return os << s.name;
}

// Volatility, rate and dividend are the same at every spot, so the price scale is the only thing
// that differs between two calculators of one structure and maturity.
void Market(double s, double T, ParamValues& v)
{
    set_param(v, ParamId::Spot, s);
    set_param(v, ParamId::Maturity, T);
    set_param(v, ParamId::Volatility, 0.22);
    set_param(v, ParamId::Rate, 0.03);
    set_param(v, ParamId::Dividend, 0.01);
}

// Observation times in years, one every 21 of 252 trading days. T = 1 gives 12 times, from 21/252
// to 1; T = 0.25 gives 3, the last at 63/252 = 0.25, so the final observation falls on maturity.
std::vector<double> Monthly(double T)
{
    std::vector<double> t;
    // Rounds instead of truncating, so a T * 12 a hair below a whole number does not lose the last
    // month.
    for (int k = 1; k <= static_cast<int>(std::lround(T * 12)); ++k)
        t.push_back(k * 21 / 252.0);
    return t;
}

// With Smax = 2 S0 over 200 steps, one node is 1 % of S0, so each level below is meant to be a
// node: 1.03 * s is node 103, 0.75 * s node 75. The plain snowball must stay first, because the
// last test takes it by index.
std::vector<Structure> Structures()
{
    return {
        {"snowball", 23, 1, true,
         [](double s, ParamValues& v, ParamSeries& series) {
             const double T = get_param(v, ParamId::Maturity);
             const size_t n = Monthly(T).size();
             series[ParamId::ObservationTimes] = Monthly(T);
             series[ParamId::KnockOutLevel] = std::vector<double>(n, 1.03 * s);
             series[ParamId::KnockOutCoupon] = std::vector<double>(n, 0.15);
             series[ParamId::KnockInLevel] = std::vector<double>(n, 0.75 * s);
             set_param(v, ParamId::Floor, 0.62 * s);
             set_param(v, ParamId::CallStrike, 1.1 * s);
             set_param(v, ParamId::CallParticipation, 0.5);
         }},
        {"snowball, excess form", 23, 1, true,
         [](double s, ParamValues& v, ParamSeries& series) {
             const double T = get_param(v, ParamId::Maturity);
             const size_t n = Monthly(T).size();
             series[ParamId::ObservationTimes] = Monthly(T);
             // The knock-out level is the starting price itself, so the level and S0 share node
             // 100.
             series[ParamId::KnockOutLevel] = std::vector<double>(n, 1.0 * s);
             series[ParamId::KnockOutCoupon] = std::vector<double>(n, 0.12);
             series[ParamId::KnockInLevel] = std::vector<double>(n, 0.8 * s);
             set_param(v, ParamId::Form, 1);
         }},
        {"airbag", 25, 1, true,
         [](double s, ParamValues& v, ParamSeries& series) {
             series[ParamId::KnockInLevel] = {0.7 * s};
             set_param(v, ParamId::LowStrike, 1.0 * s);
             set_param(v, ParamId::HighStrike, 1.3 * s);
             set_param(v, ParamId::Participation, 0.78);
         }},
        {"airbag, knock-in above the start", 25, 1, true,
         [](double s, ParamValues& v, ParamSeries& series) {
             // Node 120 lies above the start at node 100, so the trade begins on the knocked-in
             // side of its level.
             series[ParamId::KnockInLevel] = {1.2 * s};
             set_param(v, ParamId::LowStrike, 0.8 * s);
             set_param(v, ParamId::HighStrike, 1.0 * s);
             set_param(v, ParamId::Participation, 0.78);
         }},
        {"double shark fin", 13, 1, false,
         [](double s, ParamValues& v, ParamSeries&) {
             set_param(v, ParamId::LowBarrier, 0.8 * s);
             set_param(v, ParamId::HighBarrier, 1.2 * s);
             set_param(v, ParamId::LowStrike, 0.9 * s);
             set_param(v, ParamId::HighStrike, 1.1 * s);
             set_param(v, ParamId::LowParticipation, 0.78);
             set_param(v, ParamId::HighParticipation, 0.78);
             // A fraction, not a price: it is not multiplied by s, although the value is still
             // expected to scale with s.
             set_param(v, ParamId::LowRebate, 0.02);
             set_param(v, ParamId::HighRebate, 0.02);
         }},
        {"fixed-coupon note", 22, 1, false,
         [](double s, ParamValues& v, ParamSeries& series) {
             series[ParamId::ObservationTimes] = Monthly(get_param(v, ParamId::Maturity));
             // One entry for all observation times, whereas the snowballs list one per date, so
             // the factory is exercised with both shapes of series.
             series[ParamId::KnockOutLevel] = {1.03 * s};
             series[ParamId::KnockOutCoupon] = {0.12};
             set_param(v, ParamId::Strike, 0.8 * s);
         }},
        {"phoenix", 24, 1, true,
         [](double s, ParamValues& v, ParamSeries& series) {
             series[ParamId::ObservationTimes] = Monthly(get_param(v, ParamId::Maturity));
             series[ParamId::KnockOutLevel] = {1.03 * s};
             series[ParamId::KnockInLevel] = {0.75 * s};
             set_param(v, ParamId::PhoenixCoupon, 0.01);
         }},
        {"stairs", 28, 0, false,
         [](double s, ParamValues& v, ParamSeries&) {
             set_param(v, ParamId::LowStrike, 0.8 * s);
             set_param(v, ParamId::Strike, 1.0 * s);
             set_param(v, ParamId::HighStrike, 1.2 * s);
             // Payoffs do not depend on s, hence the value power of 0: the price is the same at
             // every scale and delta goes as 1 / s.
             set_param(v, ParamId::LowPayoff, 0.05);
             set_param(v, ParamId::Payoff, 0.1);
             set_param(v, ParamId::HighPayoff, 0.15);
             set_param(v, ParamId::OptionType, 0);
         }},
        {"stairs, descending", 28, 0, false,
         [](double s, ParamValues& v, ParamSeries&) {
             set_param(v, ParamId::LowStrike, 1.2 * s);
             set_param(v, ParamId::Strike, 1.0 * s);
             set_param(v, ParamId::HighStrike, 0.8 * s);
             set_param(v, ParamId::LowPayoff, 0.05);
             set_param(v, ParamId::Payoff, 0.1);
             set_param(v, ParamId::HighPayoff, 0.15);
             set_param(v, ParamId::OptionType, 1);
         }},
    };
}

// The factory's calculator of the structure at reference price s.
std::unique_ptr<Calculator_PDE> Make(const Structure& st, double s, double T)
{
    ParamValues v;
    ParamSeries series;
    // Must come before the terms, several of which read the maturity to build their observation
    // dates.
    Market(s, T, v);
    st.terms(s, v, series);
    set_param(v, ParamId::Structure, st.type);
    // The returned pointer owns the calculator. A null from the factory is passed on, and the
    // tests assert on it before use.
    return std::unique_ptr<Calculator_PDE>(create_pde_calculator(st.type, v, series));
}

// What the structure's solver returns (its value at the node of S0) on the base market.
double SolverValue(Calculator_PDE& c)
{
    // The outputs are cleared on a local copy, which the free solver functions then receive, so
    // the calculator's own setup is not the one modified. The tests call this both before and
    // after Solve.
    PDE_Setup s = c.setup;
    s.ClearOutputs();
    // Each structure type needs its own branch here; the snowball alone prices through its own
    // method and does not use the copied setup.
    if (auto* x = dynamic_cast<Snowball_PDE*>(&c))
        return x->Price();
    if (auto* x = dynamic_cast<AirBag_PDE*>(&c))
        return airbag_finite_diff_implicit(x->knockInLevel, x->lowStrike, x->highStrike,
                                           x->participation, &s);
    if (auto* x = dynamic_cast<DoubleSharkFin_PDE*>(&c))
        return double_shark_fin_finite_diff_implicit(x->lowBarrier, x->highBarrier, x->lowStrike,
                                                     x->highStrike, x->lowParticipation,
                                                     x->highParticipation, x->lowRebate,
                                                     x->highRebate, &s);
    if (auto* x = dynamic_cast<FCN_PDE*>(&c))
        return auto_call_finite_diff_implicit(x->observationTimes, x->knockOutLevel, x->coupon,
                                              x->strike, &s);
    if (auto* x = dynamic_cast<Phoenix_PDE*>(&c))
        return phoenix_finite_diff_implicit(x->observationTimes, x->knockOutLevel, x->coupon,
                                            x->knockInLevel, &s);
    if (auto* x = dynamic_cast<Stairs_PDE*>(&c))
        return stairs_finite_diff_implicit(x->L1, x->L2, x->L3, x->V1, x->V2, x->V3, x->direction,
                                           &s);
    // A type without a branch gives NaN, which the finiteness check on the reference value turns
    // into a test failure.
    return kNaN;
}

// |found - expected| within 1e-10 of expected; values that are zero but for rounding are
// compared against the size of what they are differences of (floor).
::testing::AssertionResult ScaledClose(double found, double expected, double floor)
{
    // With floor 0 the test is purely relative, and an expected value of exactly 0 then demands an
    // exact match. With a floor of 0.05, an expected 1e-14 is allowed an error of 5e-12.
    const double tolerance = 1e-10 * std::max(std::fabs(expected), floor);
    // A NaN on either side makes this comparison false, so it counts as a mismatch.
    if (std::fabs(found - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "found " << found << " expected " << expected
                                         << " error " << std::fabs(found - expected)
                                         << " tolerance " << tolerance;
}

// Spots whose levels fall between a node and the rounding of level / dS.
const double kAwkwardSpots[] = {1.57, 1.62, 1.65, 3.13, 0.07, 33.33, 999.99};

class ScaleInvariance : public ::testing::TestWithParam<Structure> {};

// Compares each awkward spot with one calculator at 100, first by solver value, then by reads at
// the same fractions of S0 and the same remaining lives. Solve and then create_Greeks run on both
// calculators before any read.
TEST_P(ScaleInvariance, PriceReadsAndGreeksAtAwkwardSpots)
{
    const Structure& st = GetParam();
    const double T = 1.0;
    auto reference = Make(st, 100, T);
    ASSERT_TRUE(reference);
    const double referenceValue = SolverValue(*reference);
    ASSERT_TRUE(reference->Solve());
    reference->create_Greeks(false);
    ASSERT_TRUE(std::isfinite(referenceValue));

    // Spots (fractions of the reference price) and remaining lives of the reads; 2.0 is Smax.
    const double readSpots[] = {0, 0.5, 0.62, 0.75, 0.8, 0.97, 1.0, 1.03, 1.1, 1.2, 1.5, 2.0};
    const double readLives[] = {T, 0.5 * T, 0};
    const bool states[] = {false, true};

    for (double s : kAwkwardSpots) {
        SCOPED_TRACE(testing::Message() << st.name << " at S0 = " << s);
        // The spot scale: 1.57 gives 0.0157, so a snowball's value is expected to be 0.0157 times
        // the reference, and a stairs value unchanged.
        const double k = s / 100;
        const double value = std::pow(k, st.valuePower);
        auto c = Make(st, s, T);
        ASSERT_TRUE(c);
        EXPECT_TRUE(ScaledClose(SolverValue(*c), referenceValue * value, 0));
        ASSERT_TRUE(c->Solve());
        c->create_Greeks(false);

        for (bool ki : states) {
            if (ki && !st.knockedInGrids)
                continue;
            // Per Greek: the power of the spot scale it carries, and the largest reference
            // read as the floor of its tolerance.
            using Read = double (Calculator_PDE::*)(double, double, bool) const;
            const struct { const char* name; Read read; int spotDerivatives; } greeks[] = {
                {"price", &Calculator_PDE::GetPrice, 0}, {"delta", &Calculator_PDE::GetDelta, 1},
                {"gamma", &Calculator_PDE::GetGamma, 2}, {"vega", &Calculator_PDE::GetVega, 0},
                {"theta", &Calculator_PDE::GetTheta, 0}, {"rho", &Calculator_PDE::GetRho, 0}};
            for (const auto& g : greeks) {
                // Taken separately for each Greek and knock-in state. Far from the levels a Greek
                // can be almost zero, where a relative tolerance alone would fail on rounding
                // noise.
                double largest = 0;
                for (double x : readSpots)
                    for (double tau : readLives)
                        largest = std::max(largest, std::fabs(((*reference).*g.read)(100 * x, tau, ki)));
                // Each derivative by spot divides by the scale once. At 1.57 a snowball's delta
                // factor is 1 and its gamma factor 1 / 0.0157, about 63.7; a stairs gamma carries
                // the square of that, about 4057.
                const double factor = std::pow(k, st.valuePower - g.spotDerivatives);
                for (double x : readSpots)
                    for (double tau : readLives) {
                        const double expected = ((*reference).*g.read)(100 * x, tau, ki) * factor;
                        // An infinite expected value would make the tolerance infinite as well,
                        // and a finite read would then pass the comparison.
                        ASSERT_TRUE(std::isfinite(expected)) << g.name;
                        EXPECT_TRUE(ScaledClose((c.get()->*g.read)(s * x, tau, ki), expected,
                                                largest * factor))
                            << g.name << " at spot " << x << " S0, remaining " << tau
                            << (ki ? " (knocked in)" : "");
                    }
            }
        }
        // The read of the start at S0 is the solver's value (both name the node of S0).
        const bool readKnockedIn = st.type == 24 || st.type == 25;
        // Phoenix and airbag are read with the knocked-in flag set, the others with it clear; the
        // wrong flag would compare the solver's value with the other state.
        EXPECT_TRUE(ScaledClose(c->GetPrice(s, T, readKnockedIn), SolverValue(*c), 0));
    }
}

// Covers many more spots than the fixed list, but compares solver values only: no grids are filled
// and no Greeks are read.
TEST_P(ScaleInvariance, SeededSweepOfSpots)
{
    // A short life keeps the sweep quick; the nodes of the levels do not depend on it.
    const Structure& st = GetParam();
    const double T = 0.25;
    auto reference = Make(st, 100, T);
    ASSERT_TRUE(reference);
    const double referenceValue = SolverValue(*reference);
    ASSERT_TRUE(std::isfinite(referenceValue));

    // A fixed seed repeats the same spots on each run with a given standard library, so a failing
    // spot can be reproduced.
    std::mt19937 random(20240306);
    // Uniform in the logarithm, so each decade from 0.01 to 1000 gets about 400 of the 2000 draws;
    // a uniform draw of the price would put about 90 % of them above 100.
    std::uniform_real_distribution<double> logSpot(std::log(0.01), std::log(1000.0));
    int wrong = 0;
    for (int n = 0; n < 2000; ++n) {
        // Spots in cents, spread over five decades.
        const double s = std::max(0.01, std::round(std::exp(logSpot(random)) * 100) / 100);
        auto c = Make(st, s, T);
        ASSERT_TRUE(c);
        const double found = SolverValue(*c);
        const double expected = referenceValue * std::pow(s / 100, st.valuePower);
        // The count rises only on a mismatch, because of the short circuit. All mismatches are
        // counted, but only the first five are printed.
        if (!ScaledClose(found, expected, 0) && ++wrong <= 5)
            ADD_FAILURE() << st.name << " at S0 = " << s << ": " << ScaledClose(found, expected, 0).message();
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(FactoryGrid, ScaleInvariance, ::testing::ValuesIn(Structures()),
                         [](const ::testing::TestParamInfo<Structure>& info) {
                             // GoogleTest rejects spaces and commas in parameter names, so
                             // "snowball, excess form" becomes "snowballexcessform".
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST(ScaleInvariance, SnowballAtSpot157PricesAndReadsTheSameNode)
{
    // Relies on the order of the list. The casts below would not notice a swap with the excess
    // form, which has the same type number.
    const Structure snowball = Structures()[0];
    auto at100 = Make(snowball, 100, 1.0);
    auto at157 = Make(snowball, 1.57, 1.0);
    auto* reference = dynamic_cast<Snowball_PDE*>(at100.get());
    auto* c = dynamic_cast<Snowball_PDE*>(at157.get());
    ASSERT_TRUE(reference && c);
    // 0.0157 is 1.57 / 100, the ratio of the two spots.
    const double expected = reference->Price() * 0.0157;
    EXPECT_NEAR(c->Price(), expected, 1e-12);
    ASSERT_TRUE(c->Solve());
    // The grid read at the start, not knocked in, must agree with the direct price; it comes after
    // Solve, which fills the grids.
    EXPECT_NEAR(c->GetPrice(1.57, 1.0, false), expected, 1e-12);
    // SolvePrice fills the grids the same way.
    EXPECT_NEAR(c->SolvePrice(), expected, 1e-12);
}

} // namespace

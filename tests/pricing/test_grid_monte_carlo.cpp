// The grid the desk values a stored trade on (the factory's grid and stepper, read as a
// book reads it) against the Monte Carlo references of Dh004Reference.h, which
// tools/mc_references writes (scripts/mc-references.sh): DH004 before and after its
// first fixing, the same snowball on levels that are percents of an odd close (and both
// near and on their levels, with gamma, below), a phoenix and a double shark fin. Each
// figure within three standard errors of its reference and the grid's own allowance:
// 0.05 % of S0 for a value, 0.005 for a delta (by the reference's +-1 % bumps).

#include "tests/pricing/Dh004Reference.h"

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/ProductParams.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/pde/Calculator_PDE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace near_levels {
void PrintTo(const Reference& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace near_levels

namespace {

const double kValueAllowance = 0.0005;  // x S0
const double kDeltaAllowance = 0.005;

struct SnowballCase
{
    const char* name;
    double S0, knockOut, knockIn, spot;
    bool closeKnown;  // today's fixing done (no knock-out): the read is from the close
    double value, valueError, delta, deltaError;  // x S0; per unit
};
void PrintTo(const SnowballCase& c, std::ostream* os)
{
    *os << c.name;
}

// The snowball's terms as a stored trade hands them to the factory (DH004's schedule).
void SnowballTerms(const SnowballCase& c, ParamValues& values, ParamSeries& series)
{
    const SnowballMcTerms t = dh004::Terms();
    const SnowballMcMarket m = dh004::Market();
    set_param(values, ParamId::Structure, 23);
    set_param(values, ParamId::Spot, c.S0);
    set_param(values, ParamId::Maturity, t.maturityDay / 252.0);
    set_param(values, ParamId::Volatility, m.volatility);
    set_param(values, ParamId::Rate, m.rate);
    set_param(values, ParamId::Dividend, m.dividend);
    set_param(values, ParamId::BonusCoupon, t.bonusCoupon);
    std::vector<double> times;
    for (int day : t.observationDays)
        times.push_back(day / 252.0);
    const size_t n = times.size();
    series[ParamId::ObservationTimes] = times;
    series[ParamId::KnockOutLevel] = std::vector<double>(n, c.knockOut);
    series[ParamId::KnockOutCoupon] = t.coupons;
    series[ParamId::KnockInLevel] = std::vector<double>(n, c.knockIn);
}

std::unique_ptr<Calculator_PDE> Solved(int type, const ParamValues& values, const ParamSeries& series)
{
    std::unique_ptr<Calculator_PDE> calculator(create_pde_calculator(type, values, series));
    if (!calculator || !calculator->Solve())
        return nullptr;
    calculator->create_Greeks(false);
    return calculator;
}

class GridAgainstMonteCarlo : public ::testing::TestWithParam<SnowballCase>
{
};

TEST_P(GridAgainstMonteCarlo, SnowballValueAndDelta)
{
    const SnowballCase& c = GetParam();
    ParamValues values;
    ParamSeries series;
    SnowballTerms(c, values, series);
    const std::unique_ptr<Calculator_PDE> grid = Solved(23, values, series);
    ASSERT_NE(grid, nullptr);
    // Before the close today counts as a whole day left; from the close, a day less.
    const int daysLeft = dh004::Terms().maturityDay - dh004::kToday + (c.closeKnown ? 0 : 1);
    const double years = daysLeft / 252.0;
    const double value = grid->GetPrice(c.spot, years, false) / c.S0;
    const double delta =
        (grid->GetPrice(c.spot * 1.01, years, false) - grid->GetPrice(c.spot * 0.99, years, false)) / (0.02 * c.spot);
    EXPECT_NEAR(value, c.value, 3 * c.valueError + kValueAllowance);
    EXPECT_NEAR(delta, c.delta, 3 * c.deltaError + kDeltaAllowance);
}

INSTANTIATE_TEST_SUITE_P(
    Dh004, GridAgainstMonteCarlo,
    ::testing::Values(
        SnowballCase{"round_levels_close_to_come", 3500, 3605, 2625, dh004::kSpot, false, dh004::kValueCloseToCome,
                     dh004::kValueCloseToComeError, dh004::kDeltaCloseToCome, dh004::kDeltaCloseToComeError},
        SnowballCase{"round_levels_from_the_close", 3500, 3605, 2625, dh004::kSpot, true, dh004::kValueCloseKnown,
                     dh004::kValueCloseKnownError, dh004::kDeltaCloseKnown, dh004::kDeltaCloseKnownError},
        SnowballCase{"odd_levels_close_to_come", dh004::odd::kS0, dh004::odd::kKnockOut, dh004::odd::kKnockIn,
                     dh004::odd::kSpot, false, dh004::odd::kValueCloseToCome, dh004::odd::kValueCloseToComeError,
                     dh004::odd::kDeltaCloseToCome, dh004::odd::kDeltaCloseToComeError},
        SnowballCase{"odd_levels_from_the_close", dh004::odd::kS0, dh004::odd::kKnockOut, dh004::odd::kKnockIn,
                     dh004::odd::kSpot, true, dh004::odd::kValueCloseKnown, dh004::odd::kValueCloseKnownError,
                     dh004::odd::kDeltaCloseKnown, dh004::odd::kDeltaCloseKnownError}),
    [](const ::testing::TestParamInfo<SnowballCase>& info) { return std::string(info.param.name); });

// DH004 at its start, and a week before its last knock-out date near the level, where
// the payoff the grid once had (the last knock-out date taken at maturity) lies far
// from the reference: a grid on that payoff fails here.
TEST(GridAgainstMonteCarloReference, InceptionAndTheLastObservation)
{
    const SnowballCase terms{"dh004", 3500, 3605, 2625, 3500, true, 0, 0, 0, 0};
    ParamValues values;
    ParamSeries series;
    SnowballTerms(terms, values, series);
    const std::unique_ptr<Calculator_PDE> grid = Solved(23, values, series);
    ASSERT_NE(grid, nullptr);
    const int life = dh004::Terms().maturityDay;
    EXPECT_NEAR(grid->GetPrice(3500, life / 252.0, false) / 3500, dh004::kValueAtInception,
                3 * dh004::kValueAtInceptionError + kValueAllowance);

    const double years = (life - dh004::kLateDay + 1) / 252.0;  // today's close to come
    const double late = grid->GetPrice(dh004::kLateSpot, years, false) / 3500;
    const double tolerance = 3 * dh004::kLateValueError + kValueAllowance;
    EXPECT_NEAR(late, dh004::kLateValue, tolerance);
    const double delta = (grid->GetPrice(dh004::kLateSpot * 1.01, years, false)
                          - grid->GetPrice(dh004::kLateSpot * 0.99, years, false))
                         / (0.02 * dh004::kLateSpot);
    EXPECT_NEAR(delta, dh004::kLateDelta, 3 * dh004::kLateDeltaError + kDeltaAllowance);
    EXPECT_GT(std::fabs(dh004::kOldPayoffLateValue - dh004::kLateValue),
              3 * std::hypot(dh004::kOldPayoffLateValueError, dh004::kLateValueError) + 2 * tolerance);
}

// DH004 and its odd-level twin on their first knock-out date near and on their levels,
// read as the book reads a stored trade: the calculator solved for the day's read life;
// before the close with today's observation still ahead, from a close with the close
// deciding (today's fixing says whether it knocked in or out, at equality too). Value,
// read delta and read gamma against the Monte Carlo of near_levels. Its bump is the
// grid's step about the spot (checked here): the read gamma is the second difference of
// the grid's read values one step either side, the estimator the paths use, so the two
// span the same prices. Allowances on top of three standard errors: 0.05 % of S0 for a
// value; 0.02 for a read delta, as the book's other read-delta checks; 2.5 for gamma x S0,
// where a price step of a quarter moves the grid's gamma at the same bump by up to 1.5
// (half a percent over the knock-in from the close); the time step is the daily
// observation itself and is not refined.
const double kReadDeltaAllowance = 0.02;
const double kReadGammaAllowance = 2.5;  // x S0
// DH004 at its own spot (3,511.78, 2.6 % under its knock-out) is where its hedge reads
// it, clear of the jumps beside a level: its read delta is held to three standard errors
// and 0.004, a fifth of the allowance beside a level (the grid reads -0.2292 for
// -0.2252 +- 0.0013 before the close, -0.1619 for -0.1597 +- 0.0013 from it).
const double kOwnSpotReadDeltaAllowance = 0.004;

class NearTheLevels : public ::testing::TestWithParam<near_levels::Reference>
{
};
TEST_P(NearTheLevels, ValueDeltaAndGammaAsTheBookReadsThem)
{
    const near_levels::Reference& c = GetParam();
    const SnowballCase terms = c.odd ? SnowballCase{c.name, dh004::odd::kS0, dh004::odd::kKnockOut,
                                                    dh004::odd::kKnockIn, c.spot, c.closeKnown, 0, 0, 0, 0}
                                     : SnowballCase{c.name, 3500, 3605, 2625, c.spot, c.closeKnown, 0, 0, 0, 0};
    Trade_OTC trade;
    SnowballTerms(terms, trade.values, trade.series);
    // Open days from today to maturity, today counted; from the close a day less.
    const int daysLeft = dh004::Terms().maturityDay - dh004::kToday + 1;
    const double years = (c.closeKnown ? daysLeft - 1 : daysLeft) / 252.0;
    bool knockedIn = false;
    if (c.closeKnown) {
        const TodaysFixing::Fixing fixing = TodaysFixing::Observe(trade, daysLeft, c.spot);
        ASSERT_TRUE(fixing.applied);
        EXPECT_EQ(fixing.knocksIn, c.knockedIn);
        EXPECT_EQ(fixing.knocksOut, c.knockedOut);
        if (c.knockedOut) {
            // Paid today: the fixing's payment, the paths' and the grid's own column at the level.
            EXPECT_NEAR(fixing.payment / terms.S0, c.value, 1e-12);
            std::unique_ptr<Calculator_PDE> grid(create_pde_calculator(23, trade.values, trade.series));
            ASSERT_NE(grid, nullptr);
            ASSERT_TRUE(grid->Solve());
            grid->create_Greeks(false);
            EXPECT_NEAR(grid->ReadGrid(grid->Price, c.spot, years) / terms.S0, c.value, 1e-12);
            return;
        }
        knockedIn = fixing.knocksIn;
    }

    std::unique_ptr<Calculator_PDE> grid(create_pde_calculator(23, trade.values, trade.series));
    ASSERT_NE(grid, nullptr);
    grid->SetReadLife(years);
    ASSERT_TRUE(grid->Solve());
    grid->create_Greeks(false);
    // The nodes about the spot are the Monte Carlo's bump apart.
    const grid_nodes::NodeLine line = grid->Line();
    int lo = 0, hi = 0;
    double xlo = 0, xhi = 0;
    line.Bracket(c.spot / grid->dS, lo, hi, xlo, xhi);
    for (int node : {lo - 1, lo, hi})
        EXPECT_NEAR((line.X(node + 1) - line.X(node)) * grid->dS, c.bump, 1e-9 * c.bump) << "node " << node;

    const double value = grid->GetPrice(c.spot, years, knockedIn) / terms.S0;
    const double delta = grid->GetDelta(c.spot, years, knockedIn);
    const double gamma = grid->GetGamma(c.spot, years, knockedIn) * terms.S0;
    EXPECT_NEAR(value, c.value, 3 * c.valueError + kValueAllowance);
    const bool ownSpot = std::string(c.name).find("at_its_own_spot") != std::string::npos;
    EXPECT_NEAR(delta, c.delta, 3 * c.deltaError + (ownSpot ? kOwnSpotReadDeltaAllowance : kReadDeltaAllowance));
    EXPECT_NEAR(gamma, c.gamma, 3 * c.gammaError + kReadGammaAllowance);
}

// Both of DH004's own-spot reads are among the references.
TEST(NearTheLevelsReferences, HoldDh004AtItsOwnSpot)
{
    int found = 0;
    for (const near_levels::Reference& c : near_levels::kCases)
        if (std::string(c.name).find("at_its_own_spot") != std::string::npos) {
            EXPECT_EQ(c.spot, dh004::kSpot);
            EXPECT_FALSE(c.odd);
            ++found;
        }
    EXPECT_EQ(found, 2);
}

INSTANTIATE_TEST_SUITE_P(Dh004, NearTheLevels, ::testing::ValuesIn(near_levels::kCases),
                         [](const ::testing::TestParamInfo<near_levels::Reference>& info) {
                             return std::string(info.param.name);
                         });

struct StructureCase
{
    const char* name;
    int type;
    std::function<void(ParamValues&, ParamSeries&)> terms;
    double value, valueError;  // x S0
};
void PrintTo(const StructureCase& c, std::ostream* os)
{
    *os << c.name;
}

void YearOn100(ParamValues& values, int type)
{
    set_param(values, ParamId::Structure, type);
    set_param(values, ParamId::Spot, 100);
    set_param(values, ParamId::Maturity, 1.0);
    set_param(values, ParamId::Volatility, 0.2);
    set_param(values, ParamId::Rate, 0.03);
    set_param(values, ParamId::Dividend, 0);
}

class StructureAgainstMonteCarlo : public ::testing::TestWithParam<StructureCase>
{
};

TEST_P(StructureAgainstMonteCarlo, ValueAtTheStart)
{
    const StructureCase& c = GetParam();
    ParamValues values;
    ParamSeries series;
    YearOn100(values, c.type);
    c.terms(values, series);
    const std::unique_ptr<Calculator_PDE> grid = Solved(c.type, values, series);
    ASSERT_NE(grid, nullptr);
    EXPECT_NEAR(grid->GetPrice(100, 1.0, false) / 100, c.value, 3 * c.valueError + kValueAllowance);
}

INSTANTIATE_TEST_SUITE_P(
    Structures, StructureAgainstMonteCarlo,
    ::testing::Values(
        StructureCase{"phoenix", 24,
                      [](ParamValues& v, ParamSeries& s) {
                          set_param(v, ParamId::PhoenixCoupon, 0.01);
                          std::vector<double> times;
                          for (int k = 1; k <= 12; ++k)
                              times.push_back(k * 21 / 252.0);
                          s[ParamId::ObservationTimes] = times;
                          s[ParamId::KnockOutLevel] = {103};
                          s[ParamId::KnockInLevel] = {75};
                      },
                      structure_mc::kPhoenix, structure_mc::kPhoenixError},
        StructureCase{"double_shark_fin", 13,
                      [](ParamValues& v, ParamSeries&) {
                          set_param(v, ParamId::LowBarrier, 80);
                          set_param(v, ParamId::HighBarrier, 120);
                          set_param(v, ParamId::LowStrike, 95);
                          set_param(v, ParamId::HighStrike, 105);
                          set_param(v, ParamId::LowParticipation, 1);
                          set_param(v, ParamId::HighParticipation, 1);
                          set_param(v, ParamId::LowRebate, 0.02);
                          set_param(v, ParamId::HighRebate, 0.03);
                      },
                      structure_mc::kDoubleSharkFin, structure_mc::kDoubleSharkFinError}),
    [](const ::testing::TestParamInfo<StructureCase>& info) { return std::string(info.param.name); });

} // namespace

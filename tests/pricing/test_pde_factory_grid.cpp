#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/FactoryGrid.h"
#include "pricing/pde/GridNodes.h"
#include "PdeTestSupport.h"
#include "tests/pricing/Dh004Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Paths of the Monte Carlo DH004 on its own year is held to.
const int kDh004OwnYearPaths = 4000000;

// --- The concentrated grid ------------------------------------------------------------------

// The index snowball's grid: steps of 35/3 within 175 (5 %) of 2,625, 3,500 and 3,605,
// steps of 4 x 35/3 elsewhere from 0 to 7,000; the levels on nodes.
TEST(ConcentratedGrid, FineStepsAroundTheLevelsCoarseElsewhere)
{
    const std::vector<double> levels = {3605, 2625, 3500};
    const factory_grid::PriceGrid g = factory_grid::Concentrated(7000, 3500 / 300.0, levels, 4, {{0.05, 1}}, 3500);
    const double dS = 35 / 3.0;
    EXPECT_NEAR(g.dS, dS, 1e-12);
    EXPECT_NEAR(g.Smax, 7000, 1e-9);
    ASSERT_EQ(g.nodeSteps.size(), static_cast<size_t>(g.Ns) + 1);
    EXPECT_EQ(g.nodeSteps.front(), 0);
    EXPECT_EQ(g.nodeSteps.back(), 600);
    // 151 coarse nodes; the bands of 3,500 and 3,605 join into steps 285 .. 324 (40 nodes,
    // 10 of them coarse), that of 2,625 is steps 210 .. 240 (31 nodes, 8 coarse); where a
    // band's step of 1 meets a coarse step of 4 (above 240, below 285 and above 324) a node
    // halves the coarse step: a step at most doubles.
    EXPECT_EQ(g.Ns + 1, 151 + (40 - 10) + (31 - 8) + 3);
    for (size_t j = 1; j < g.nodeSteps.size(); ++j) {
        const double x = g.nodeSteps[j], step = x - g.nodeSteps[j - 1];
        bool nearLevel = false;  // the step lies within a band
        for (double level : levels)
            nearLevel = nearLevel || (std::fabs(x * dS - level) <= 175 + 1e-9
                                      && std::fabs(g.nodeSteps[j - 1] * dS - level) <= 175 + 1e-9);
        bool inBand = false;  // the node lies within a band
        for (double level : levels)
            inBand = inBand || std::fabs(x * dS - level) <= 175 + 1e-9;
        if (nearLevel) {
            EXPECT_NEAR(step, 1, 1e-9) << "node " << x;
        } else {
            EXPECT_LE(step, 4) << "node " << x;
            EXPECT_TRUE(std::fmod(x, 4) == 0 || (std::fmod(x, 2) == 0 && step == 2) || inBand) << "node " << x;
        }
        if (j >= 2) {
            const double before = g.nodeSteps[j - 1] - g.nodeSteps[j - 2];
            EXPECT_LE(std::max(step, before), 2 * std::min(step, before)) << "node " << x;
        }
    }
    for (double level : levels) {
        const double x = grid_nodes::Quotient(level, g.dS);
        EXPECT_TRUE(std::binary_search(g.nodeSteps.begin(), g.nodeSteps.end(), x)) << level;
    }
}

// Levels of any digits lie on nodes, the nodes still rising; a grid of the same terms as
// percents of an odd close has the nodes of the round one, each level on its own node.
struct PlacementCase
{
    const char* name;
    double S0;
    std::vector<double> levels;
    int nodesMore;  // nodes beyond those of the same levels in round figures
};
void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class LevelPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(LevelPlacement, EveryLevelOnANodeWithTheNodesOfRoundLevels)
{
    const PlacementCase& c = GetParam();
    const auto grid = [](double S0, const std::vector<double>& levels) {
        return factory_grid::Concentrated(2 * S0, S0 / factory_grid::kStepsPerS0, levels, factory_grid::kCoarseSteps,
                                          factory_grid::kBands, S0);
    };
    const factory_grid::PriceGrid g = grid(c.S0, c.levels);
    std::vector<double> round;
    for (double level : c.levels)
        round.push_back(std::round(level / c.S0 * 400) / 4);
    const factory_grid::PriceGrid r = grid(100, round);
    EXPECT_EQ(g.Ns, r.Ns + c.nodesMore);
    EXPECT_NEAR(g.Smax, 2 * c.S0, 1e-9 * c.S0);
    ASSERT_EQ(g.nodeSteps.size(), static_cast<size_t>(g.Ns) + 1);
    for (size_t j = 1; j < g.nodeSteps.size(); ++j)
        ASSERT_GT(g.nodeSteps[j], g.nodeSteps[j - 1]) << j;
    EXPECT_EQ(g.nodeSteps.back(), 1200);
    // A step at most doubles from one node to the next.
    for (size_t j = 2; j < g.nodeSteps.size(); ++j) {
        const double below = g.nodeSteps[j - 1] - g.nodeSteps[j - 2], above = g.nodeSteps[j] - g.nodeSteps[j - 1];
        EXPECT_LE(std::max(below, above), 2 * std::min(below, above) * (1 + 1e-9)) << "node " << g.nodeSteps[j - 1];
    }
    // On a node for the solvers: the level read through the grid's nodes is a node's.
    const grid_nodes::NodeLine line(g.nodeSteps, g.Ns);
    for (double level : c.levels)
        EXPECT_TRUE(line.OnNode(level, g.Smax / g.nodeSteps.back())) << level;
    // The lookup brackets a price as the search does.
    const std::vector<double> lookup = grid_nodes::NodeLine::Lookup(g.nodeSteps);
    const grid_nodes::NodeLine looked(g.nodeSteps, g.Ns, &lookup);
    std::vector<double> probes = {0, 1200};
    for (double x = 0.1; x < 1200; x += 0.37)
        probes.push_back(x);
    for (double level : c.levels)
        probes.push_back(grid_nodes::Quotient(level, g.dS));
    for (double x : probes) {
        int lo[2], hi[2];
        double xlo[2], xhi[2];
        looked.Bracket(x, lo[0], hi[0], xlo[0], xhi[0]);
        line.Bracket(x, lo[1], hi[1], xlo[1], xhi[1]);
        ASSERT_TRUE(lo[0] == lo[1] && hi[0] == hi[1] && xlo[0] == xlo[1] && xhi[0] == xhi[1]) << x;
        ASSERT_TRUE(xlo[0] <= x + 1e-9 && x <= xhi[0] + 1e-9 && (hi[0] == lo[0] || hi[0] == lo[0] + 1)) << x;
        ASSERT_EQ(looked.AtOrBelow(x), line.AtOrBelow(x)) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelPlacement,
    ::testing::Values(
        PlacementCase{"round_index_snowball", 3500, {3605, 2625, 3500}, 0},
        PlacementCase{"knock_in_of_a_quarter", 3500, {3605, 2625.25, 3500}, 0},
        PlacementCase{"knock_in_to_a_tenth", 3500, {3605, 2625.3, 3500}, 0},
        PlacementCase{"knock_out_of_a_half", 3500, {3605.5, 2625, 3500}, 0},
        PlacementCase{"odd_close", 3512.34, {3617.7102, 2634.255, 3512.34}, 0},
        PlacementCase{"stock_at_6_67", 6.67, {6.8701, 5.0025, 6.67}, 0},
        // Levels within a step of S0 take the nodes about them; one between two taken
        // ones gets a node of its own (and a band off the lattice one node more), and the
        // steps grow from the ten-thousandths of a step between them by at most doubling.
        PlacementCase{"levels_beside_the_spot", 3511.78, {3511.7806, 3511.79, 3511.7853, 3511.78}, 38},
        // A strike 0.04 % from S0: S0's node beside the strike's and steps graded about them.
        PlacementCase{"strike_beside_the_spot", 3500, {3501.4, 3500}, 6},
        PlacementCase{"shark_fin_of_an_odd_close", 3512.34, {2809.872, 4214.808, 3161.106, 3863.574, 3512.34}, 0}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// A level above the grid lies on no node: said, and the grid is built all the same.
TEST(ConcentratedGrid, LevelAboveTheGridIsSaidOnce)
{
    pdetest::LogCapture log;
    factory_grid::PriceGrid g;
    for (int k = 0; k < 3; ++k)
        g = factory_grid::Concentrated(200, 100 / 600.0, {250.5, 75}, 32, factory_grid::kBands, 100);
    EXPECT_EQ(log.Text().count(QStringLiteral("level 250.5 lies above it")), 1) << log.Text().toStdString();
    EXPECT_EQ(g.nodeSteps.back(), 1200);
    const grid_nodes::NodeLine line(g.nodeSteps, g.Ns);
    EXPECT_TRUE(line.OnNode(75, g.dS));
    EXPECT_FALSE(line.OnNode(250.5, g.dS));
}

// --- Doubling the price steps of the desk's grid -----------------------------------------------

struct Structure
{
    const char* name;
    int type;
    double S0, T;
    ParamValues values;
    ParamSeries series;
    std::vector<double> levels;  // the barriers and strikes that must lie on nodes
};

ParamValues Market(int type, double S0, double T, double vol, double rate)
{
    ParamValues v;
    set_param(v, ParamId::Structure, type);
    set_param(v, ParamId::Spot, S0);
    set_param(v, ParamId::Maturity, T);
    set_param(v, ParamId::Volatility, vol);
    set_param(v, ParamId::Rate, rate);
    set_param(v, ParamId::Dividend, 0);
    return v;
}

std::vector<double> Monthly(int months)
{
    std::vector<double> t;
    for (int k = 1; k <= months; ++k)
        t.push_back(k * 21 / 252.0);
    return t;
}

Structure Snowball(const char* name, double S0, double ko, double ki, double coupon, std::vector<double> times,
                   double T, double vol, double rate)
{
    Structure s{name, 23, S0, T, Market(23, S0, T, vol, rate), {}, {ko, ki}};
    s.series[ParamId::ObservationTimes] = times;
    s.series[ParamId::KnockOutLevel] = std::vector<double>(times.size(), ko);
    s.series[ParamId::KnockInLevel] = std::vector<double>(times.size(), ki);
    s.series[ParamId::KnockOutCoupon] = std::vector<double>(times.size(), coupon);
    return s;
}

// DH004 as the demo desk books it: the terms and market of its stored Monte Carlo
// references (Dh004Reference.h).
Structure Dh004()
{
    const SnowballMcTerms t = dh004::Terms();
    const SnowballMcMarket m = dh004::Market();
    std::vector<double> times;
    for (int day : t.observationDays)
        times.push_back(day / 252.0);
    Structure s = Snowball("DH004_index_snowball", t.initialPrice, t.knockOutLevels.front(), t.knockInLevels.front(),
                           t.coupons.front(), times, t.maturityDay / 252.0, m.volatility, m.rate);
    set_param(s.values, ParamId::BonusCoupon, t.bonusCoupon);
    return s;
}

// DH004's remaining life on the desk's day of its references: today a whole day while its
// close is to come, a day less from the close.
double Dh004Years(bool closeKnown)
{
    return (dh004::Terms().maturityDay - dh004::kToday + (closeKnown ? 0 : 1)) / 252.0;
}

// The demo structures on the terms of the desk's standard sheets (S0 100, one year).
std::vector<Structure> DemoStructures()
{
    std::vector<Structure> all;
    all.push_back(Dh004());
    all.push_back(Snowball("DH002_stock_snowball", 6.60, 6.80, 4.95, 0.18, Monthly(11), 1.0, 0.22, 0.025));
    {
        Structure s{"phoenix", 24, 100, 1.0, Market(24, 100, 1.0, 0.2, 0.03), {}, {103, 75}};
        set_param(s.values, ParamId::PhoenixCoupon, 0.01);
        s.series[ParamId::ObservationTimes] = Monthly(12);
        s.series[ParamId::KnockOutLevel] = {103};
        s.series[ParamId::KnockInLevel] = {75};
        all.push_back(s);
    }
    {
        Structure s{"fixed_coupon_note", 22, 100, 1.0, Market(22, 100, 1.0, 0.2, 0.03), {}, {103, 80}};
        set_param(s.values, ParamId::Strike, 80);
        s.series[ParamId::ObservationTimes] = Monthly(12);
        s.series[ParamId::KnockOutLevel] = {103};
        s.series[ParamId::KnockOutCoupon] = {0.12};
        all.push_back(s);
    }
    {
        Structure s{"airbag", 25, 100, 1.0, Market(25, 100, 1.0, 0.2, 0.03), {}, {70, 100, 130}};
        set_param(s.values, ParamId::LowStrike, 100);
        set_param(s.values, ParamId::HighStrike, 130);
        set_param(s.values, ParamId::Participation, 0.78);
        s.series[ParamId::KnockInLevel] = {70};
        all.push_back(s);
    }
    {
        Structure s{"double_shark_fin", 13, 100, 1.0, Market(13, 100, 1.0, 0.2, 0.03), {}, {80, 120, 90, 110}};
        set_param(s.values, ParamId::LowBarrier, 80);
        set_param(s.values, ParamId::HighBarrier, 120);
        set_param(s.values, ParamId::LowStrike, 90);
        set_param(s.values, ParamId::HighStrike, 110);
        set_param(s.values, ParamId::LowParticipation, 0.78);
        set_param(s.values, ParamId::HighParticipation, 0.78);
        set_param(s.values, ParamId::LowRebate, 0.02);
        set_param(s.values, ParamId::HighRebate, 0.02);
        all.push_back(s);
    }
    {
        Structure s{"stairs", 28, 100, 1.0, Market(28, 100, 1.0, 0.2, 0.03), {}, {80, 100, 120}};
        set_param(s.values, ParamId::LowStrike, 80);
        set_param(s.values, ParamId::Strike, 100);
        set_param(s.values, ParamId::HighStrike, 120);
        set_param(s.values, ParamId::LowPayoff, 0.05);
        set_param(s.values, ParamId::Payoff, 0.1);
        set_param(s.values, ParamId::HighPayoff, 0.15);
        set_param(s.values, ParamId::OptionType, 0);
        all.push_back(s);
    }
    return all;
}

// Every price step of the setup split into two equal ones (the same Smax).
void HalvePriceSteps(PDE_Setup& setup)
{
    if (setup.nodeSteps.empty()) {
        setup.Ns *= 2;
        return;
    }
    std::vector<double> finer;
    for (int j = 0; j < setup.Ns; ++j) {
        finer.push_back(2 * setup.nodeSteps[j]);
        finer.push_back(setup.nodeSteps[j] + setup.nodeSteps[j + 1]);
    }
    finer.push_back(2 * setup.nodeSteps.back());
    setup.nodeSteps = std::move(finer);
    setup.Ns *= 2;
}

std::unique_ptr<Calculator_PDE> Solved(const Structure& s, int doubling)
{
    std::unique_ptr<Calculator_PDE> c(create_pde_calculator(s.type, s.values, s.series));
    if (!c)
        return c;
    if (doubling > 1)
        HalvePriceSteps(c->setup);  // same Smax: every price step halved
    if (!c->Solve())
        return nullptr;
    c->create_Greeks(false);
    return c;
}

// Value (in units of S0, the notional) and delta per unit at a spot and remaining life.
struct Read
{
    double value, delta;
};
Read At(const Calculator_PDE& c, double spot, double years)
{
    PricingResult r;
    c.ReadResults(r, spot, years, false);
    return {r.price / c.setup.S0, r.delta};
}

// Doubling the price steps of the factory's grid moves no demo structure's value by
// 0.01 % of notional nor its delta by 0.005: at the start and on a day of its life
// (for DH004 the desk's day of 2026-12-14 at 3,511.78, 228 open days left).
TEST(FactoryGrid, DoublingThePriceStepsChangesNoDemoStructure)
{
    for (const Structure& s : DemoStructures()) {
        SCOPED_TRACE(s.name);
        const auto grid = Solved(s, 1);
        const auto fine = Solved(s, 2);
        ASSERT_TRUE(grid && fine);
        const grid_nodes::NodeLine line = grid->Line();
        for (double level : s.levels) {
            const double x = grid_nodes::Quotient(level, grid->dS);
            EXPECT_EQ(line.X(line.AtOrBelow(x)), x) << "level " << level << " on a node";
        }
        const double liveSpot = s.S0 * 3511.78 / 3500;
        const double liveYears = s.type == 23 && s.S0 == 3500 ? Dh004Years(false) : s.T - 21 / 252.0;
        const struct
        {
            const char* name;
            double spot, years;
        } reads[] = {{"start", s.S0, s.T}, {"live", liveSpot, liveYears}};
        for (const auto& read : reads) {
            const Read a = At(*grid, read.spot, read.years);
            const Read b = At(*fine, read.spot, read.years);
            EXPECT_LT(std::fabs(b.value - a.value), 1e-4) << read.name;
            EXPECT_LT(std::fabs(b.delta - a.delta), 0.005) << read.name;
        }
    }
}

// The structure on the terms of a close of S0 with every level the same percent of it,
// to 4 decimals: what a trade struck on a real close carries.
Structure AtClose(const Structure& s, double S0, const char* name)
{
    Structure out = s;
    out.name = name;
    out.S0 = S0;
    const double f = S0 / s.S0;
    const auto level = [f](double x) { return std::round(x * f * 1e4) / 1e4; };
    for (int id : {ParamId::Spot, ParamId::LowBarrier, ParamId::HighBarrier, ParamId::LowStrike, ParamId::HighStrike,
                   ParamId::Strike, ParamId::Floor, ParamId::CallStrike}) {
        const double x = get_param(s.values, id);
        if (!std::isnan(x))
            set_param(out.values, id, level(x));
    }
    set_param(out.values, ParamId::Spot, S0);
    // The stairs pay amounts, not fractions of S0.
    for (int id : {ParamId::LowPayoff, ParamId::Payoff, ParamId::HighPayoff}) {
        const double x = get_param(s.values, id);
        if (!std::isnan(x))
            set_param(out.values, id, x * f);
    }
    for (int id : {ParamId::KnockOutLevel, ParamId::KnockInLevel}) {
        const auto it = out.series.find(id);
        if (it != out.series.end())
            for (double& x : it->second)
                x = level(x);
    }
    for (double& x : out.levels)
        x = level(x);
    return out;
}

// DH004 with one level moved by a few hundredths, as a trade's terms are typed.
Structure Dh004With(const char* name, double ko, double ki)
{
    Structure s = Dh004();
    s.name = name;
    const size_t dates = dh004::Terms().observationDays.size();
    s.series[ParamId::KnockOutLevel].assign(dates, ko);
    s.series[ParamId::KnockInLevel].assign(dates, ki);
    s.levels = {ko, ki};
    return s;
}

// Every demo structure on odd terms (struck on a close of 3,512.34 or 6.67, levels of 4
// decimals, or one level a few hundredths off DH004's) prices as on its round terms: the
// value per S0 within 0.03 %, the delta within 0.004, on about as many nodes, with every
// level on a node. (Scaled terms are the same trade, so only the grid can tell them apart.)
TEST(FactoryGrid, OddLevelsPriceAsTheRoundTerms)
{
    std::vector<std::pair<Structure, Structure>> cases;
    for (const Structure& s : DemoStructures()) {
        cases.emplace_back(s, AtClose(s, 3512.34, "at_3512_34"));
        cases.emplace_back(s, AtClose(s, 6.67, "at_6_67"));
    }
    cases.emplace_back(Dh004(), Dh004With("ki_2625_25", 3605, 2625.25));
    cases.emplace_back(Dh004(), Dh004With("ki_2625_3", 3605, 2625.3));
    cases.emplace_back(Dh004(), Dh004With("ko_3605_5", 3605.5, 2625));
    for (const auto& [round, odd] : cases) {
        SCOPED_TRACE(std::string(round.name) + " " + odd.name);
        const auto a = Solved(round, 1);
        const auto b = Solved(odd, 1);
        ASSERT_TRUE(a && b);
        EXPECT_LE(std::abs(b->setup.Ns - a->setup.Ns), 4) << a->setup.Ns << " " << b->setup.Ns;
        const grid_nodes::NodeLine line = b->Line();
        for (double level : odd.levels)
            EXPECT_TRUE(line.OnNode(level, b->dS)) << level;
        for (const auto& [ratio, before] : {std::pair<double, double>{1, 0}, {3511.78 / 3500, 21 / 252.0}}) {
            const Read x = At(*a, round.S0 * ratio, round.T - before);
            const Read y = At(*b, odd.S0 * ratio, odd.T - before);
            EXPECT_NEAR(y.value, x.value, 3e-4) << ratio;
            EXPECT_NEAR(y.delta, x.delta, 0.004) << ratio;
        }
    }
}

// A grid set by hand (the snowball calculator's price steps) is uniform again: Ns steps
// to the same Smax, read on its own nodes, and it prices as the concentrated one does.
TEST(FactoryGrid, GridSetByHandIsUniform)
{
    const Structure s = Dh004();
    std::unique_ptr<Calculator_PDE> c(create_pde_calculator(s.type, s.values, s.series));
    ASSERT_TRUE(c);
    ASSERT_FALSE(c->setup.nodeSteps.empty());
    const auto concentrated = Solved(s, 1);
    ASSERT_TRUE(concentrated);
    c->SetGridSize(1200, c->setup.Nt);  // steps of 5.8333, the levels on nodes
    EXPECT_TRUE(c->setup.nodeSteps.empty());
    ASSERT_TRUE(c->Solve());
    c->create_Greeks(false);
    EXPECT_EQ(c->Price.Nrows(), 1201);
    EXPECT_NEAR(c->dS, 7000 / 1200.0, 1e-12);
    for (double years : {Dh004Years(false), Dh004Years(true)}) {
        const Read uniform = At(*c, 3511.78, years);
        const Read read = At(*concentrated, 3511.78, years);
        EXPECT_NEAR(uniform.value, read.value, 5e-5) << years;
        EXPECT_NEAR(uniform.delta, read.delta, 0.002) << years;
    }
}

// A strike a few hundredths of a percent from S0 (an airbag that never knocks in, capped at
// the grid's top: a call on the low strike, no rate so the boundaries are exact): the nodes
// of S0 and of the strike lie a fraction of a step apart, and the steps about them grow by
// at most doubling. The desk's grid prices it as Black-Scholes (1973) does: value within
// 0.02 % of S0, delta within 0.002, at the start and a week before maturity.
struct BesideTheSpotCase
{
    const char* name;
    double strike;
    double yearsLeft;
};
void PrintTo(const BesideTheSpotCase& c, std::ostream* os)
{
    *os << c.name;
}

class StrikeBesideTheSpot : public ::testing::TestWithParam<BesideTheSpotCase>
{
};

TEST_P(StrikeBesideTheSpot, PricesAsTheClosedForm)
{
    const BesideTheSpotCase& c = GetParam();
    ParamValues values = Market(25, 100, 1.0, 0.2, 0);
    set_param(values, ParamId::LowStrike, c.strike);
    set_param(values, ParamId::HighStrike, 200);
    set_param(values, ParamId::Participation, 1);
    ParamSeries series;
    series[ParamId::KnockInLevel] = {0};
    std::unique_ptr<Calculator_PDE> grid(create_pde_calculator(25, values, series));
    ASSERT_TRUE(grid);
    const std::vector<double>& nodes = grid->setup.nodeSteps;
    ASSERT_FALSE(nodes.empty());
    for (size_t j = 2; j < nodes.size(); ++j) {
        const double below = nodes[j - 1] - nodes[j - 2], above = nodes[j] - nodes[j - 1];
        EXPECT_LE(std::max(below, above), 2 * std::min(below, above) * (1 + 1e-9)) << "node " << nodes[j - 1];
    }
    ASSERT_TRUE(grid->Solve());
    grid->create_Greeks(false);
    PricingResult r;
    grid->ReadResults(r, 100, c.yearsLeft, false);
    const pdetest::BlackScholes bs{100, c.strike, 0, 0, 0.2, c.yearsLeft};
    EXPECT_NEAR(r.price, bs.Call(), 0.02) << "strike " << c.strike << ", " << c.yearsLeft << " years";
    EXPECT_NEAR(r.delta, bs.CallDelta(), 0.002) << "strike " << c.strike << ", " << c.yearsLeft << " years";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrikeBesideTheSpot,
    ::testing::Values(BesideTheSpotCase{"above_at_the_start", 100.04, 1.0},
                      BesideTheSpotCase{"above_a_week_left", 100.04, 5 / 252.0},
                      BesideTheSpotCase{"below_a_week_left", 99.96, 5 / 252.0},
                      BesideTheSpotCase{"a_hundredth_above_a_week_left", 100.01, 5 / 252.0}),
    [](const ::testing::TestParamInfo<BesideTheSpotCase>& info) { return std::string(info.param.name); });

// DH004 on the desk's day of its stored Monte Carlo references (Dh004Reference.h, written
// by tools/mc_references) at their spot, read as the desk reads it before today's close
// and from it: the value within three standard errors and 0.05 % of S0, the delta by the
// references' +-1 % bumps within three standard errors and 0.005.
TEST(FactoryGrid, Dh004AgreesWithMonteCarloBeforeAndAfterTheClose)
{
    const struct
    {
        const char* name;
        bool closeKnown;
        double value, valueError, delta, deltaError;
    } references[] = {
        {"before_close", false, dh004::kValueCloseToCome, dh004::kValueCloseToComeError, dh004::kDeltaCloseToCome,
         dh004::kDeltaCloseToComeError},
        {"after_close", true, dh004::kValueCloseKnown, dh004::kValueCloseKnownError, dh004::kDeltaCloseKnown,
         dh004::kDeltaCloseKnownError},
    };
    const auto grid = Solved(Dh004(), 1);
    ASSERT_TRUE(grid);
    const double spot = dh004::kSpot;
    // Today's close moves the holder's delta by about a tenth: the figure the hedge of the
    // line follows.
    EXPECT_GT(At(*grid, spot, Dh004Years(true)).delta - At(*grid, spot, Dh004Years(false)).delta, 0.05);
    for (const auto& ref : references) {
        SCOPED_TRACE(ref.name);
        const double years = Dh004Years(ref.closeKnown);
        const Read r = At(*grid, spot, years);
        const double bumped = (At(*grid, spot * 1.01, years).value - At(*grid, spot * 0.99, years).value)
                              * grid->setup.S0 / (0.02 * spot);
        EXPECT_NEAR(r.value, ref.value, 3 * ref.valueError + 0.0005);
        EXPECT_NEAR(bumped, ref.delta, 3 * ref.deltaError + 0.005);
    }
}

// DH004 as the desk books it on its own year: 20261113 .. 20271114 is one calendar year of
// 243 open days on the demo calendar, so T = 1, its coupons accrue on 243 days and its
// closes are the year's 243. The grid then steps once a close and agrees with a Monte
// Carlo of the same terms on that year (the repository's, seeded, antithetic) within two
// standard errors, read as the desk reads it before today's close and from it.
TEST(FactoryGrid, Dh004OnItsOwnYearAgreesWithMonteCarloBeforeAndAfterTheClose)
{
    const double year = 243;
    SnowballMcTerms terms = dh004::Terms();
    terms.daysPerYear = year;
    ASSERT_EQ(terms.maturityDay, 243);
    Structure s = Dh004();
    set_param(s.values, ParamId::Maturity, terms.maturityDay / year);
    set_param(s.values, 56, year);
    std::vector<double>& times = s.series[ParamId::ObservationTimes];
    times.clear();
    for (int day : terms.observationDays)
        times.push_back(day / year);
    const auto grid = Solved(s, 1);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->setup.Nt, 243);
    SnowballMcSettings settings;
    settings.paths = kDh004OwnYearPaths;
    settings.bump = 0;
    for (bool closeKnown : {false, true}) {
        SCOPED_TRACE(closeKnown ? "from the close" : "the close to come");
        settings.seed = closeKnown ? 31 : 37;
        const SnowballMcResult mc = snowball_monte_carlo_live(terms, {dh004::kToday, dh004::kSpot, closeKnown, false},
                                                              dh004::Market(), settings);
        ASSERT_TRUE(std::isfinite(mc.value));
        const double years = (terms.maturityDay - dh004::kToday + (closeKnown ? 0 : 1)) / year;
        const double value = At(*grid, dh004::kSpot, years).value * grid->setup.S0;
        EXPECT_NEAR(value, mc.value, 2 * mc.valueError) << "Monte Carlo " << mc.value << " +- " << mc.valueError;
    }
}

} // namespace

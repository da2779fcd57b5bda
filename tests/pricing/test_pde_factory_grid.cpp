#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/FactoryGrid.h"
#include "pricing/pde/GridNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// --- The grid's steps and nodes ------------------------------------------------------------

struct AlignCase
{
    const char* name;
    double smaxAtLeast, maxStep;
    std::vector<double> levels;
    double dS;
    int Ns;
    bool onNodes;
};
void PrintTo(const AlignCase& c, std::ostream* os)
{
    *os << c.name;
}

class BarrierAlignedGrid : public ::testing::TestWithParam<AlignCase> {};

TEST_P(BarrierAlignedGrid, PutsTheLevelsOnNodesWithinTheStep)
{
    const AlignCase& c = GetParam();
    const factory_grid::PriceGrid g = factory_grid::BarrierAligned(c.smaxAtLeast, c.maxStep, c.levels);
    EXPECT_NEAR(g.dS, c.dS, 1e-12 * c.dS);
    EXPECT_EQ(g.Ns, c.Ns);
    EXPECT_EQ(g.levelsOnNodes, c.onNodes);
    EXPECT_LE(g.dS, c.maxStep * (1 + 1e-12));
    EXPECT_GE(g.Smax, c.smaxAtLeast * (1 - 1e-12));
    EXPECT_NEAR(g.Smax, g.Ns * g.dS, 1e-9 * g.Smax);
    for (double level : c.levels) {
        if (!(level > 0))
            continue;
        const double x = grid_nodes::Quotient(level, g.dS);
        if (c.onNodes || level == c.levels.front()) {
            EXPECT_EQ(x, std::round(x)) << level << " on a node";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarrierAlignedGrid,
    ::testing::Values(
        // The index snowball: 103 % and 75 % of 3,500 are 103 and 75 steps of 35.
        AlignCase{"index_snowball", 7000, 3500 / 300.0, {3605, 2625, 3500}, 35 / 3.0, 600, true},
        // The stock snowball at 6.60: levels to the cent share a step of 0.05.
        AlignCase{"stock_snowball", 13.2, 6.60 / 300, {6.80, 4.95, 6.60}, 0.05 / 3, 792, true},
        // A level with no common step left: the knock-out alone on a node.
        AlignCase{"no_common_step", 200, 0.25, {103.00007, 75, 100}, 103.00007 / 413, 802, false},
        AlignCase{"no_levels", 200, 0.25, {std::nan(""), -1}, 0.25, 800, true}),
    [](const ::testing::TestParamInfo<AlignCase>& info) { return std::string(info.param.name); });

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
    // 10 of them coarse), that of 2,625 is steps 210 .. 240 (31 nodes, 8 coarse).
    EXPECT_EQ(g.Ns + 1, 151 + (40 - 10) + (31 - 8));
    for (size_t j = 1; j < g.nodeSteps.size(); ++j) {
        const int x = g.nodeSteps[j], step = x - g.nodeSteps[j - 1];
        bool nearLevel = false;  // the step lies within a band
        for (double level : levels)
            nearLevel = nearLevel || (std::fabs(x * dS - level) <= 175 + 1e-9
                                      && std::fabs(g.nodeSteps[j - 1] * dS - level) <= 175 + 1e-9);
        bool inBand = false;  // the node lies within a band
        for (double level : levels)
            inBand = inBand || std::fabs(x * dS - level) <= 175 + 1e-9;
        if (nearLevel) {
            EXPECT_EQ(step, 1) << "node " << x;
        } else {
            EXPECT_LE(step, 4) << "node " << x;
            EXPECT_TRUE(x % 4 == 0 || inBand) << "node " << x;
        }
    }
    for (double level : levels) {
        const double x = grid_nodes::Quotient(level, g.dS);
        EXPECT_TRUE(std::binary_search(g.nodeSteps.begin(), g.nodeSteps.end(), static_cast<int>(x))) << level;
    }
    // The lookup finds the node at or below a price as the search does.
    const std::vector<int> lookup = grid_nodes::NodeLine::Lookup(g.nodeSteps);
    const grid_nodes::NodeLine searched(g.nodeSteps, g.Ns), looked(g.nodeSteps, g.Ns, &lookup);
    for (double x = 0; x <= 600; x += 0.25) {
        ASSERT_EQ(looked.AtOrBelow(x), searched.AtOrBelow(x)) << x;
        int lo[2], hi[2];
        double xlo[2], xhi[2];
        looked.Bracket(x, lo[0], hi[0], xlo[0], xhi[0]);
        searched.Bracket(x, lo[1], hi[1], xlo[1], xhi[1]);
        ASSERT_TRUE(lo[0] == lo[1] && hi[0] == hi[1] && xlo[0] == xlo[1] && xhi[0] == xhi[1]) << x;
        ASSERT_TRUE(xlo[0] <= x && x <= xhi[0] && (hi[0] == lo[0]) == (xlo[0] == x)) << x;
    }
    EXPECT_EQ(looked.AtOrBelow(309), std::lower_bound(g.nodeSteps.begin(), g.nodeSteps.end(), 309) - g.nodeSteps.begin());
    // No coarse step asked for: the aligned grid as it is.
    const factory_grid::PriceGrid uniform = factory_grid::Concentrated(7000, 3500 / 300.0, levels, 1, {{0.05, 1}}, 3500);
    EXPECT_TRUE(uniform.nodeSteps.empty());
    EXPECT_EQ(uniform.Ns, 600);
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

// DH004's schedule in open days from its start 20261113 (the demo calendar): eleven
// monthly knock-out dates 20261214 .. 20271014 and maturity 20271115, 248 open days.
const std::vector<int> kDh004Days = {21, 43, 61, 81, 102, 122, 142, 164, 187, 208, 226};
const int kDh004Life = 248;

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

Structure Dh004()
{
    std::vector<double> times;
    for (int day : kDh004Days)
        times.push_back(day / 252.0);
    return Snowball("DH004_index_snowball", 3500, 3605, 2625, 0.18, times, kDh004Life / 252.0, 0.182, 0.025);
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

std::unique_ptr<Calculator_PDE> Solved(const Structure& s, int doubling)
{
    std::unique_ptr<Calculator_PDE> c(create_pde_calculator(s.type, s.values, s.series));
    if (!c)
        return c;
    c->RefinePriceSteps(doubling);  // same Smax: every price step halved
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
    std::printf("%-22s %6s %9s %-10s %12s %12s %10s %9s %9s %8s\n", "structure", "Ns", "dS", "read",
                "value", "value 2Ns", "d value", "delta", "delta 2Ns", "d delta");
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
        const double liveYears = s.type == 23 && s.S0 == 3500 ? 228 / 252.0 : s.T - 21 / 252.0;
        const struct
        {
            const char* name;
            double spot, years;
        } reads[] = {{"start", s.S0, s.T}, {"live", liveSpot, liveYears}};
        for (const auto& read : reads) {
            const Read a = At(*grid, read.spot, read.years);
            const Read b = At(*fine, read.spot, read.years);
            std::printf("%-22s %6d %9.5g %-10s %12.6f %12.6f %9.4f%% %9.4f %9.4f %8.4f\n", s.name, grid->setup.Ns,
                        grid->dS, read.name, a.value, b.value, 100 * (b.value - a.value), a.delta, b.delta,
                        b.delta - a.delta);
            EXPECT_LT(std::fabs(b.value - a.value), 1e-4) << read.name;
            EXPECT_LT(std::fabs(b.delta - a.delta), 0.005) << read.name;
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
    for (double years : {228 / 252.0, 227 / 252.0}) {
        const Read uniform = At(*c, 3511.78, years);
        const Read read = At(*concentrated, 3511.78, years);
        EXPECT_NEAR(uniform.value, read.value, 5e-5) << years;
        EXPECT_NEAR(uniform.delta, read.delta, 0.002) << years;
    }
}

// DH004 on 2026-12-14 at 3,511.78 (vol 0.182, rate 0.025) against independent Monte
// Carlo runs of 8,000,000 antithetic paths of daily closes over the same schedule, the
// knock-in on every close, written apart from the grid: values in units of S0 with
// their standard errors, the delta before the close from the desk's reference run and
// after it by bumps of 0.2 % of the spot on common paths (4,000,000 paths). The value is
// checked to three standard errors. The grid's delta, refined in price and time until
// it stops moving, is -0.2234 before the close and -0.1572 after it: within 0.003 of the
// Monte Carlo's, so the check allows 0.004. (One backward-Euler step a day put the value
// 0.05 % of notional and the delta after the close 0.012 off.)
struct McReference
{
    const char* name;
    double years;      // remaining life the desk reads the grid at
    double value, standardError;
    double delta, deltaTolerance;
};

TEST(FactoryGrid, Dh004AgreesWithMonteCarloBeforeAndAfterTheClose)
{
    const McReference references[] = {
        // Today's close still to come: today counts as a whole day, 228 open days.
        {"before_close", 228 / 252.0, 1.049158, 0.000024, -0.226, 0.004},
        // Today's close (below 3,605: no knock-out) known: 227 open days from it.
        {"after_close", 227 / 252.0, 1.049865, 0.000034, -0.1546, 0.004},
    };
    const auto grid = Solved(Dh004(), 1);
    ASSERT_TRUE(grid);
    // Today's close moves the holder's delta from about -0.23 to about -0.16: the
    // figure the hedge of the line follows.
    EXPECT_GT(At(*grid, 3511.78, 227 / 252.0).delta - At(*grid, 3511.78, 228 / 252.0).delta, 0.05);
    for (const McReference& ref : references) {
        const Read r = At(*grid, 3511.78, ref.years);
        std::printf("DH004 %-12s Ns %d: value %.6f (MC %.6f +- %.6f) delta %.4f (MC %.3f)\n", ref.name,
                    grid->setup.Ns, r.value, ref.value, ref.standardError, r.delta, ref.delta);
        EXPECT_LT(std::fabs(r.value - ref.value), 3 * ref.standardError) << ref.name;
        EXPECT_NEAR(r.delta, ref.delta, ref.deltaTolerance) << ref.name;
    }
}

} // namespace

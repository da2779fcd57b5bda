#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/FactoryGrid.h"
#include "pricing/pde/GridNodes.h"
#include "PdeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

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
            EXPECT_TRUE(std::fmod(x, 4) == 0 || inBand) << "node " << x;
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
        // ones gets a node of its own (and a band off the lattice one node more).
        PlacementCase{"levels_beside_the_spot", 3511.78, {3511.7806, 3511.79, 3511.7853, 3511.78}, 2},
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
    s.series[ParamId::KnockOutLevel].assign(kDh004Days.size(), ko);
    s.series[ParamId::KnockInLevel].assign(kDh004Days.size(), ki);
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

// The implicit finite-difference solvers: rejections, events, and the tridiagonal step
// against the dense inverse operator.

#include "pricing/pde/ImplicitSolvers.h"
#include "pricing/pde/ImplicitStepper.h"
#include "pricing/pde/StructureCalculators.h"
#include "pricing/pde/StructureSolvers.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing/closed_form/PricingResult.h"

#include "PdeTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace pdetest;

namespace {

using Run = std::function<double(PDE_Setup*)>;

// One solver call with its product terms fixed and its market left open: run gets the PDE_Setup,
// so the same entry can be solved on several grids and with both kinds of step. knockedInGrid
// tells the tests whether to compare the second grid or to expect it untouched.
struct Structure
{
    const char* name;
    Run run;
    bool knockedInGrid;  // the solver writes a knocked-in grid
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Structure; without it a failing parameter would be printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const Structure& s)
{
    return os << s.name;
}

// The schedule vectors run in parallel, one entry a date: knock-out level, coupon and knock-in
// level at the same index belong to the same time. Changing the length of one means changing them
// all, since Rejections() expects NaN when one of them has 11 entries instead of 12.
const std::vector<double> kTimes = MonthlyTimes();
const std::vector<double> kKO(12, 103);
const std::vector<double> kCoupons(12, 0.15);
const std::vector<double> kKI(12, 75);

std::vector<Structure> Structures()
{
    return {
        {"snowball",
         [](PDE_Setup* s) {
             // After the four schedules come the dividend coupon, the floor, the call strike, the
             // participation and the payoff form. Here there is no floor and no participation, and
             // form 0 pays the principal back.
             return auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, s);
         },
         true},
        {"snowball_floor_call_excess",
         [](PDE_Setup* s) {
             // The same solver with its optional terms switched on: a floor of 80, half the rise
             // above 105, and form 1, which leaves the principal out of the payoff.
             return auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.12, 80, 105, 0.5, 1,
                                                   s);
         },
         true},
        {"note",
         [](PDE_Setup* s) { return auto_call_finite_diff_implicit(kTimes, 103, 0.12, 80, s); }, false},
        {"phoenix", [](PDE_Setup* s) { return phoenix_finite_diff_implicit(kTimes, 103, 0.01, 75, s); },
         true},
        {"airbag", [](PDE_Setup* s) { return airbag_finite_diff_implicit(70, 100, 130, 0.78, s); }, true},
        {"airbag_reverse",
         [](PDE_Setup* s) { return airbag_finite_diff_implicit(120, 80, 100, 0.78, s); }, true},
        {"double_shark_fin",
         [](PDE_Setup* s) {
             return double_shark_fin_finite_diff_implicit(80, 120, 90, 110, 0.78, 0.78, 0.02, 0.02, s);
         },
         false},
        {"stairs_ascending",
         [](PDE_Setup* s) { return stairs_finite_diff_implicit(80, 100, 120, 0.05, 0.1, 0.15, 0, s); },
         false},
        {"stairs_descending_two_level",
         [](PDE_Setup* s) { return stairs_finite_diff_implicit(120, 100, -1, 0.05, 0.1, -1, 1, s); },
         false},
    };
}

// Largest absolute difference over two grids. Grids of different shape give infinity, so a
// comparison with a tolerance fails instead of reading past the smaller one; two empty grids give
// 0. NEWMAT indexes from 1, hence the loop bounds.
double MaxAbsDiff(const NEWMAT::Matrix& a, const NEWMAT::Matrix& b)
{
    if (a.Nrows() != b.Nrows() || a.Ncols() != b.Ncols())
        return INFINITY;
    double worst = 0;
    for (int j = 1; j <= a.Nrows(); ++j)
        for (int i = 1; i <= a.Ncols(); ++i)
            worst = std::max(worst, std::fabs(a(j, i) - b(j, i)));
    return worst;
}

// Both grids start empty, and a solver that writes no knocked-in grid leaves knocked with 0 rows,
// which TridiagonalStepMatchesDenseInverse relies on.
struct Grids
{
    NEWMAT::Matrix price, knocked;
    double value = 0;
};

// The market is taken by value because its output pointers are set here and a solver may write
// into the setup it is given. The pointers aim into the local g and are gone with the copy on
// return, so the caller's market never points at these grids.
Grids SolveInto(const Structure& s, PDE_Setup market)
{
    Grids g;
    market.priceOut = &g.price;
    market.knockedInOut = &g.knocked;
    g.value = s.run(&market);
    return g;
}

class EveryStructure : public ::testing::TestWithParam<Structure> {};

} // namespace

// The tridiagonal step and the dense inverse give the same grids.
TEST_P(EveryStructure, TridiagonalStepMatchesDenseInverse)
{
    const Structure& s = GetParam();
    // The third market has uneven nodes, so the steppers are compared on varying distances between
    // nodes as well as on uniform ones.
    for (const PDE_Setup& market : {SmallMarket(), FactoryMarket(), ConcentratedMarket()}) {
        const Grids fast = SolveInto(s, market);
        Grids dense;
        {
            // The dense inverse is used while this object lives. The inner block has to end before
            // the next market is solved, or the "fast" grids would be dense ones too and the
            // comparison would prove nothing; the check after the block confirms that the switch
            // went back.
            DenseSteppingScope scope;
            dense = SolveInto(s, market);
        }
        EXPECT_FALSE(DenseSteppingScope::Active());
        ASSERT_TRUE(std::isfinite(fast.value)) << s << " Ns=" << market.Ns;
        EXPECT_EQ(fast.price.Nrows(), market.Ns + 1);
        EXPECT_EQ(fast.price.Ncols(), market.Nt + 1);
        const double priceDiff = MaxAbsDiff(fast.price, dense.price);
        // The two methods solve the same linear system with different arithmetic, so they agree to
        // rounding, not bit for bit; 1e-10 is tiny beside prices of the order of 100.
        EXPECT_LE(priceDiff, 1e-10) << s << " Ns=" << market.Ns << " Nt=" << market.Nt;
        EXPECT_NEAR(fast.value, dense.value, 1e-10) << s;
        if (s.knockedInGrid) {
            EXPECT_LE(MaxAbsDiff(fast.knocked, dense.knocked), 1e-10) << s << " Ns=" << market.Ns;
        } else {
            EXPECT_EQ(fast.knocked.Nrows(), 0) << s << " writes no knocked-in grid";
        }
    }
}

// No grid node keeps the -1 the grids start with unless the structure puts it there, and
// every node is a number.
TEST_P(EveryStructure, FillsEveryNodeWithANumber)
{
    const Structure& s = GetParam();
    const Grids g = SolveInto(s, FactoryMarket());
    // For a structure without a knocked-in grid the second matrix is empty and its loops do
    // nothing, so no case distinction is needed here.
    for (const NEWMAT::Matrix* m : {&g.price, &g.knocked}) {
        for (int j = 1; j <= m->Nrows(); ++j)
            for (int i = 1; i <= m->Ncols(); ++i)
                ASSERT_TRUE(std::isfinite((*m)(j, i))) << s << " row " << j << " col " << i;
    }
    // Outputs of the right size are solved into as they are, not cleared first: a node
    // the solver forgot would keep what was there before.
    PDE_Setup market = FactoryMarket();
    Grids reused;
    for (NEWMAT::Matrix* m : {&reused.price, &reused.knocked}) {
        // The size has to be exactly what the solver would choose, one row a price node and one
        // column a time node including both ends; the NaN filling then survives wherever the
        // solver fails to write.
        m->ReSize(market.Ns + 1, market.Nt + 1);
        *m = kNaN;
    }
    market.priceOut = &reused.price;
    market.knockedInOut = &reused.knocked;
    ASSERT_FALSE(std::isnan(s.run(&market)));
    // Written as !(a == b) rather than a != b to say that equality has to hold: a NaN left in the
    // first grid equals nothing and so counts as a mismatch. The comparison is exact, as both
    // grids come from the same arithmetic. The loops follow a's size, so b must be at least as
    // large.
    auto same = [&](const NEWMAT::Matrix& a, const NEWMAT::Matrix& b) {
        for (int j = 1; j <= a.Nrows(); ++j)
            for (int i = 1; i <= a.Ncols(); ++i)
                if (!(a(j, i) == b(j, i)))
                    return ::testing::AssertionFailure() << "row " << j << " col " << i << ": " << a(j, i);
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(same(reused.price, g.price)) << s;
    // Without this condition a structure that writes no second grid would have its NaN-filled
    // 201-row matrix compared with an empty one, reading outside the latter.
    if (s.knockedInGrid) {
        EXPECT_TRUE(same(reused.knocked, g.knocked)) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(ImplicitSolvers, EveryStructure, ::testing::ValuesIn(Structures()),
                         [](const ::testing::TestParamInfo<Structure>& info) {
                             return std::string(info.param.name);
                         });

TEST(ImplicitSolvers, OperatorInverseInvertsTheInteriorBlock)
{
    const int Ns = 8;
    const double mu = 0.02, r = 0.03, s2 = 0.04, dt = 1 / 252.0;
    NEWMAT::Matrix inv;
    implicit_operator_inverse(Ns, mu, r, s2, dt, inv);
    ASSERT_EQ(inv.Nrows(), Ns - 1);
    ASSERT_EQ(inv.Ncols(), Ns - 1);
    // The operator is rebuilt by hand from the uniform-grid coefficients. With S = j dS the price
    // step cancels, which is why only j appears. A row with both neighbours sums to 1 + r dt, the
    // discounting of a constant; row 1 has the diagonal 1 + 0.07/252.
    NEWMAT::Matrix A(Ns - 1, Ns - 1);
    A = 0.0;
    for (int i = 1; i <= Ns - 1; ++i) {
        const double j = i;
        A(i, i) = 1 + dt * (s2 * j * j + r);
        // The couplings to nodes 0 and Ns are left out of the matrix: those nodes are boundaries
        // with known values, not unknowns of the interior block.
        if (i > 1)
            A(i, i - 1) = 0.5 * dt * j * (mu - j * s2);
        if (i < Ns - 1)
            A(i, i + 1) = -0.5 * dt * j * (mu + j * s2);
    }
    NEWMAT::Matrix product = inv * A;
    for (int i = 1; i <= Ns - 1; ++i)
        for (int k = 1; k <= Ns - 1; ++k)
            EXPECT_NEAR(product(i, k), i == k ? 1.0 : 0.0, 1e-12);

    // With one price step there is no node between the boundaries, so the result is an empty
    // matrix and not an error.
    NEWMAT::Matrix none;
    implicit_operator_inverse(1, mu, r, s2, dt, none);
    EXPECT_EQ(none.Nrows(), 0);
}

// The solvers' step is of second order in time: on a vanilla put, halving the time step
// divides the time error by about four (backward Euler alone: by two). The reference is
// the same price grid stepped in 4,096 steps.
TEST(ImplicitSolvers, TimeStepErrorIsOfSecondOrder)
{
    const int Ns = 200;
    const double dS = 1.0, K = 100, r = 0.03, q = 0.01, sigma = 0.2, T = 1.0;
    // Steps a put from its payoff back over the whole life and returns its value at S = 100. v
    // holds the interior nodes alone, so node j sits at v[j - 1] and the result is v[99]. Each
    // call builds both steppers but advances one of them, and the step is done in place.
    auto put = [&](int Nt, bool extrapolated) {
        const double dt = T / Nt;
        ImplicitStepper euler(Ns, r - q, r, sigma * sigma, dt);
        ExtrapolatedStepper stepper(Ns, r - q, r, sigma * sigma, dt);
        std::vector<double> v(Ns - 1);
        for (int j = 1; j < Ns; ++j)
            v[j - 1] = std::max(K - j * dS, 0.0);
        for (int n = 1; n <= Nt; ++n) {
            // The boundary belongs to the time level being solved for, n steps from maturity, not
            // to the one already known. With 16 steps the first value is 100 exp(-0.03/16) =
            // 99.813. The upper boundary is 0 because a put struck at 100 is worth next to nothing
            // at 200.
            const double lower = K * std::exp(-r * n * dt);
            if (extrapolated)
                stepper.Step(v.data(), v.data(), lower, 0);
            else
                euler.Step(v.data(), v.data(), lower, 0);
        }
        return v[99];
    };
    // Using the same price nodes for the reference makes the error of the price grid cancel in the
    // differences, so what remains is the error of the time step.
    const double reference = put(4096, true);
    const double extrapolated16 = std::fabs(put(16, true) - reference);
    const double extrapolated32 = std::fabs(put(32, true) - reference);
    const double euler16 = std::fabs(put(16, false) - reference);
    const double euler32 = std::fabs(put(32, false) - reference);
    // The ideal ratios are 4 and 2; the bounds 3.5 and 2.5 leave room for higher-order terms yet
    // still tell the two orders apart. The last check makes sure the extrapolated error is also
    // smaller in size, not just falling faster.
    EXPECT_GT(extrapolated16 / extrapolated32, 3.5);
    EXPECT_LT(euler16 / euler32, 2.5);
    EXPECT_LT(extrapolated16, 0.1 * euler16);
}

// The banded steps eliminate from both ends towards a middle row: on every size, down to
// one interior node, and on uneven nodes, they give what the dense inverse gives, one grid
// or two side by side, plain or extrapolated, from a whole step or a rough one.
TEST(ImplicitSolvers, BandedStepsMatchTheDenseInverseOnEverySize)
{
    const double mu = 0.02, r = 0.03, s2 = 0.09, dt = 1 / 243.0;
    // Ns = 2 leaves a single interior node and Ns = 9 leaves eight, so odd and even numbers of
    // rows both occur and the elimination meets in a different place each time.
    for (int Ns = 2; Ns <= 9; ++Ns) {
        // Node positions counted in lattice steps, with a gap of 3 before every third node: for Ns
        // = 9 they are 0, 1, 2, 5, 6, 7, 10, 11, 12, 15.
        std::vector<double> uneven(Ns + 1);
        for (int j = 1; j <= Ns; ++j)
            uneven[j] = uneven[j - 1] + (j % 3 == 0 ? 3 : 1);
        // A null pointer asks the steppers for uniform nodes, the other entry for the uneven
        // positions above.
        const double* const lines[] = {nullptr, uneven.data()};
        for (const double* steps : lines) {
            const int m = Ns - 1;
            std::vector<double> prev0(m), prev1(m);
            for (int q = 0; q < m; ++q) {
                // Two different inputs, 100, 94, 114, 108, ... and 50, 51, 54, 59, ..., so that
                // mixing up the two grids of a paired step would show in the results.
                prev0[q] = 100 + 7 * q - (q % 2 ? 13 : 0);  // a jump between every two nodes
                prev1[q] = 50 + q * q;
            }
            // Results of one pass. The name without a digit is a grid stepped alone; the digits 0
            // and 1 mark the two grids of a paired step. Grid 0 has the same input and boundaries
            // as the one stepped alone.
            struct Steps
            {
                std::vector<double> plain, plain0, plain1, whole, whole0, whole1, rough, rough0, rough1;
            };
            auto run = [&] {
                // The order has to follow the member order of Steps: singles and grid 0 start from
                // prev0, grid 1 from prev1. Input and output are the same buffer in the calls
                // below, so stepping in place is tested as well.
                Steps o{prev0, prev0, prev1, prev0, prev0, prev1, prev0, prev0, prev1};
                // The steppers are built inside the lambda, so that the dense pass covers their
                // construction and not just their steps.
                ImplicitStepper euler(Ns, mu, r, s2, dt, steps);
                ExtrapolatedStepper extrapolated(Ns, mu, r, s2, dt, steps);
                euler.Step(o.plain.data(), o.plain.data(), 101, 203);
                euler.Step2(o.plain0.data(), o.plain0.data(), 101, 203, o.plain1.data(), o.plain1.data(), 47, 19);
                extrapolated.Step(o.whole.data(), o.whole.data(), 101, 203);
                extrapolated.Step(o.rough.data(), o.rough.data(), 101, 203, true);
                extrapolated.Step2(o.whole0.data(), o.whole0.data(), 101, 203, o.whole1.data(), o.whole1.data(),
                                   47, 19);
                extrapolated.Step2(o.rough0.data(), o.rough0.data(), 101, 203, o.rough1.data(), o.rough1.data(),
                                   47, 19, true);
                return o;
            };
            const Steps fast = run();
            Steps dense;
            {
                DenseSteppingScope scope;
                dense = run();
            }
            // Pointers to members let one loop compare all the results. Their order gives the
            // number in the failure message: 0 to 2 are plain, 3 to 5 whole and 6 to 8 rough, so
            // "result 7" is grid 0 of the rough paired step.
            const std::vector<double> Steps::*members[] = {&Steps::plain, &Steps::plain0, &Steps::plain1,
                                                           &Steps::whole, &Steps::whole0, &Steps::whole1,
                                                           &Steps::rough, &Steps::rough0, &Steps::rough1};
            for (size_t k = 0; k < std::size(members); ++k)
                for (int q = 0; q < m; ++q)
                    EXPECT_NEAR((fast.*members[k])[q], (dense.*members[k])[q], 1e-11)
                        << "Ns=" << Ns << (steps ? " uneven" : " uniform") << " result " << k << " node " << q;
        }
    }
}

// Three-point differences over uneven steps are exact on a quadratic: the operator's row
// at every interior node turns V = S^2 into V - dt (sigma2 + 2 mu - r) V.
TEST(ImplicitSolvers, UnevenOperatorRowsAreExactOnAQuadratic)
{
    // Neighbouring gaps differ at several nodes; node 4, at position 8, has a gap of 4 below it
    // and 1 above. A formula that assumed equal gaps would fail there.
    const std::vector<double> steps = {0, 1, 3, 4, 8, 9, 10, 14, 20};
    const double mu = 0.02, r = 0.03, s2 = 0.04, dt = 1 / 252.0, dS = 0.5;
    // The first and last nodes are left out, since a three-point row needs a neighbour on both
    // sides.
    for (int j = 1; j + 1 < static_cast<int>(steps.size()); ++j) {
        // The row is given positions in lattice steps and no dS, because the price step cancels.
        // For V = S^2 the drift term gives 2 mu V, the diffusion sigma2 V and the discounting -r
        // V. At node 4, S = 4 and V = 16, so the row must return 16 (1 - 0.05/252) = 15.99683.
        const OperatorRow row = ImplicitOperatorRow(j, mu, r, s2, dt, steps.data());
        auto V = [&](int node) { return std::pow(steps[node] * dS, 2); };
        const double applied = row.lower * V(j - 1) + row.diag * V(j) + row.upper * V(j + 1);
        EXPECT_NEAR(applied, V(j) * (1 - dt * (s2 + 2 * mu - r)), 1e-12 * V(j)) << "node " << j;
    }
}

// On uneven nodes the step takes the three-point differences over the steps beside each
// node: a concentrated grid prices what the full lattice under it prices.
TEST(ImplicitSolvers, ConcentratedGridPricesAsItsFullLattice)
{
    const PDE_Setup concentrated = ConcentratedMarket();
    PDE_Setup full = FactoryMarket();
    // The last entry of nodeSteps is the number of lattice steps up to the top node, so this is
    // the uniform grid from which the concentrated one picks its nodes.
    full.Ns = static_cast<int>(concentrated.nodeSteps.back());
    // Guards the meaning of the test: were the concentrated grid nearly as fine as the full one,
    // the prices would agree trivially.
    ASSERT_LT(concentrated.Ns, 0.6 * full.Ns);
    for (const Structure& s : Structures()) {
        const Grids a = SolveInto(s, concentrated);
        const Grids b = SolveInto(s, full);
        EXPECT_NEAR(a.value, b.value, 0.01) << s;  // of 100
    }
}

TEST(ImplicitSolvers, ObservationSteps)
{
    std::vector<int> steps;
    // The results are grid columns counted from 1, so time 0 gives 1 and maturity gives 4 + 1 = 5.
    // A time between nodes goes to a node: 0.26 is 1.04 steps and gives column 2.
    EXPECT_TRUE(observation_steps({0, 0.26, 0.5, 1.0}, 0.25, 1.0, steps));
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 5}));

    steps.clear();
    // An empty schedule also returns false, so false does not by itself mean that a date was out
    // of range.
    EXPECT_FALSE(observation_steps({}, 0.25, 1.0, steps));
    EXPECT_TRUE(steps.empty());

    LogCapture log;
    steps.clear();
    // The excess of 1e-7 is enough to be refused, yet the log prints five decimals and therefore
    // shows 1.00000, the same text as maturity itself.
    EXPECT_FALSE(observation_steps({0.5, 1.0000001}, 0.25, 1.0, steps));
    EXPECT_FALSE(observation_steps({-0.1}, 0.25, 1.0, steps));
    const QString text = log.Text();
    EXPECT_TRUE(text.contains("[E]") && text.contains("observation:1.00000 exceed."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("observation:-0.10000 exceed.")) << text.toStdString();
}

namespace {

// A solver call that has to be refused. The setup passed to run carries the output pointers alone;
// the faulty market is held inside the closure.
struct Rejection
{
    const char* name;
    Run run;
};

std::ostream& operator<<(std::ostream& os, const Rejection& r)
{
    return os << r.name;
}

// Starts from a fresh small market each time, so that the one changed field is the sole reason for
// the refusal.
PDE_Setup With(std::function<void(PDE_Setup&)> change)
{
    PDE_Setup s = SmallMarket();
    change(s);
    return s;
}

// Binds a market and schedules by value, since the returned closure outlives the locals of
// Rejections(). The output pointers are copied over at call time, so the test can see whether its
// own matrices were touched. The lambda is mutable because the solver takes a pointer to a setup
// it may change.
Run Snowball(PDE_Setup market, std::vector<double> times = kTimes, std::vector<double> ko = kKO,
             std::vector<double> cpn = kCoupons, std::vector<double> ki = kKI)
{
    return [=](PDE_Setup* out) mutable {
        market.priceOut = out->priceOut;
        market.knockedInOut = out->knockedInOut;
        return auto_call_finite_diff_implicit(times, ko, cpn, ki, 0.15, 0, 0, 0, 0, &market);
    };
}

// Does for any solver what Snowball() does for the snowball: the bound market gets the caller's
// output pointers just before the call, and everything else in the caller's setup is ignored.
Run WithMarket(PDE_Setup market, std::function<double(PDE_Setup*)> solver)
{
    return [=](PDE_Setup* out) mutable {
        market.priceOut = out->priceOut;
        market.knockedInOut = out->knockedInOut;
        return solver(&market);
    };
}

std::vector<Rejection> Rejections()
{
    const PDE_Setup base = SmallMarket();
    auto negativeVol = With([](PDE_Setup& s) { s.volatility = -0.01; });
    // The spot has to lie strictly inside the grid: equal to Smax is refused just as above it is,
    // and so is 0 at the lower end.
    auto atSmax = With([](PDE_Setup& s) { s.S0 = s.Smax; });
    auto aboveSmax = With([](PDE_Setup& s) { s.S0 = s.Smax + 1; });
    auto zeroLife = With([](PDE_Setup& s) { s.T = 0; });
    auto zeroSpot = With([](PDE_Setup& s) { s.S0 = 0; });
    auto nanSpot = With([](PDE_Setup& s) { s.S0 = kNaN; });
    auto nanVol = With([](PDE_Setup& s) { s.volatility = kNaN; });
    auto infRate = With([](PDE_Setup& s) { s.rate = INFINITY; });
    auto oneStep = With([](PDE_Setup& s) { s.Ns = 1; });
    auto noTime = With([](PDE_Setup& s) { s.Nt = 0; });
    // A grid of 100,001 by 100,001 doubles takes about 80 GB, so the refusal has to come before
    // any matrix is allocated.
    auto huge = With([](PDE_Setup& s) { s.Ns = 100000; s.Nt = 100000; });
    std::vector<double> late = kTimes;
    late.back() = 1.0000001;
    std::vector<double> negative = kTimes;
    negative.front() = -0.01;
    std::vector<double> highKO = kKO;
    highKO[3] = 200.5;
    std::vector<double> highKI = kKI;
    highKI[5] = 201;
    std::vector<double> nanKO = kKO;
    // Comparisons with NaN are false, so a check of the form "level > Smax" lets NaN through; this
    // case demands that such a level is caught as well.
    nanKO[2] = kNaN;

    // The schedule is copied into the inner lambda, because the argument is gone by the time the
    // test runs it.
    auto note = [](std::vector<double> times) {
        return [times](PDE_Setup* s) { return auto_call_finite_diff_implicit(times, 103, 0.12, 80, s); };
    };
    auto phoenix = [](std::vector<double> times) {
        return [times](PDE_Setup* s) { return phoenix_finite_diff_implicit(times, 103, 0.01, 75, s); };
    };
    auto airbag = [](PDE_Setup* s) { return airbag_finite_diff_implicit(70, 100, 130, 0.78, s); };
    auto dsf = [](PDE_Setup* s) {
        return double_shark_fin_finite_diff_implicit(80, 120, 90, 110, 0.78, 0.78, 0.02, 0.02, s);
    };
    auto stairs = [](PDE_Setup* s) {
        return stairs_finite_diff_implicit(80, 100, 120, 0.05, 0.1, 0.15, 0, s);
    };

    // The limits are not the same for all products. An airbag needs its low strike strictly below
    // its high one, so 100/100 and 100/80 are both refused. A double shark fin needs its barriers
    // apart but takes equal strikes, as EqualStrikesAreAccepted shows.
    return {
        {"snowball_negative_volatility", Snowball(negativeVol)},
        {"snowball_spot_at_smax", Snowball(atSmax)},
        {"snowball_spot_above_smax", Snowball(aboveSmax)},
        {"snowball_zero_life", Snowball(zeroLife)},
        {"snowball_zero_spot", Snowball(zeroSpot)},
        {"snowball_nan_spot", Snowball(nanSpot)},
        {"snowball_nan_volatility", Snowball(nanVol)},
        {"snowball_infinite_rate", Snowball(infRate)},
        {"snowball_one_price_step", Snowball(oneStep)},
        {"snowball_no_time_step", Snowball(noTime)},
        {"snowball_grid_too_large", Snowball(huge)},
        {"snowball_observation_after_maturity", Snowball(base, late)},
        {"snowball_negative_observation", Snowball(base, negative)},
        {"snowball_empty_schedule", Snowball(base, {}, {}, {}, {})},
        {"snowball_fewer_coupons", Snowball(base, kTimes, kKO, std::vector<double>(11, 0.15))},
        {"snowball_fewer_knock_out_levels", Snowball(base, kTimes, std::vector<double>(11, 103))},
        {"snowball_fewer_knock_in_levels", Snowball(base, kTimes, kKO, kCoupons, std::vector<double>(11, 75))},
        {"snowball_knock_out_above_smax", Snowball(base, kTimes, highKO)},
        {"snowball_knock_in_above_smax", Snowball(base, kTimes, kKO, kCoupons, highKI)},
        {"snowball_nan_level", Snowball(base, kTimes, nanKO)},
        {"snowball_null_setup",
         [](PDE_Setup*) {
             // The argument is ignored and a null setup passed on: the solver has to answer NaN
             // before it reads any field.
             return auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, nullptr);
         }},
        {"note_negative_volatility", WithMarket(negativeVol, note(kTimes))},
        {"note_spot_at_smax", WithMarket(atSmax, note(kTimes))},
        {"note_zero_life", WithMarket(zeroLife, note(kTimes))},
        {"note_observation_after_maturity", WithMarket(base, note(late))},
        {"note_empty_schedule", WithMarket(base, note({}))},
        {"phoenix_spot_at_smax", WithMarket(atSmax, phoenix(kTimes))},
        {"phoenix_observation_after_maturity", WithMarket(base, phoenix(late))},
        {"phoenix_empty_schedule", WithMarket(base, phoenix({}))},
        {"phoenix_negative_volatility", WithMarket(negativeVol, phoenix(kTimes))},
        {"airbag_equal_strikes",
         WithMarket(base, [](PDE_Setup* s) { return airbag_finite_diff_implicit(70, 100, 100, 0.78, s); })},
        {"airbag_constructor_defaults",
         WithMarket(base, [](PDE_Setup* s) { return airbag_finite_diff_implicit(80, 100, 80, 0.78, s); })},
        {"airbag_negative_knock_in",
         WithMarket(base, [](PDE_Setup* s) { return airbag_finite_diff_implicit(-1, 100, 130, 0.78, s); })},
        {"airbag_spot_at_smax", WithMarket(atSmax, airbag)},
        {"airbag_negative_volatility", WithMarket(negativeVol, airbag)},
        {"double_shark_fin_equal_barriers",
         WithMarket(base,
                    [](PDE_Setup* s) {
                        return double_shark_fin_finite_diff_implicit(100, 100, 90, 110, 0.78, 0.78, 0.02,
                                                                     0.02, s);
                    })},
        {"double_shark_fin_crossed_strikes",
         WithMarket(base,
                    [](PDE_Setup* s) {
                        // The low strike is one above the high one, the smallest whole-number
                        // crossing; the barriers 80 and 120 are in order, so the strikes alone
                        // cause the refusal.
                        return double_shark_fin_finite_diff_implicit(80, 120, 111, 110, 0.78, 0.78, 0.02,
                                                                     0.02, s);
                    })},
        {"double_shark_fin_spot_above_smax", WithMarket(aboveSmax, dsf)},
        {"double_shark_fin_zero_life", WithMarket(zeroLife, dsf)},
        {"stairs_spot_at_smax", WithMarket(atSmax, stairs)},
        {"stairs_negative_volatility", WithMarket(negativeVol, stairs)},
        {"stairs_nan_level",
         WithMarket(base,
                    [](PDE_Setup* s) { return stairs_finite_diff_implicit(80, kNaN, 120, 0.05, 0.1, 0.15, 0, s); })},
    };
}

class Rejected : public ::testing::TestWithParam<Rejection> {};

} // namespace

TEST_P(Rejected, GivesNaNAndWritesNoGrid)
{
    const Rejection& c = GetParam();
    // The 1 by 1 size and the value 42 act as a marker: a solver that resized or filled its
    // outputs before finishing its checks would change one or the other. Callers can therefore
    // keep an earlier result when a solve is refused.
    NEWMAT::Matrix price(1, 1), knocked(1, 1);
    price = 42;
    knocked = 42;
    PDE_Setup out;
    out.priceOut = &price;
    out.knockedInOut = &knocked;
    const double value = c.run(&out);
    EXPECT_TRUE(std::isnan(value)) << c << " value=" << value;
    EXPECT_EQ(price.Nrows(), 1) << c;
    EXPECT_EQ(price(1, 1), 42) << c;
    EXPECT_EQ(knocked.Nrows(), 1) << c;
}

INSTANTIATE_TEST_SUITE_P(ImplicitSolvers, Rejected, ::testing::ValuesIn(Rejections()),
                         [](const ::testing::TestParamInfo<Rejection>& info) {
                             return std::string(info.param.name);
                         });

TEST(ImplicitSolvers, WhichRejectionsAreLogged)
{
    // One capture serves the whole test and its text accumulates, so the silent refusals have to
    // run before the one that logs.
    LogCapture log;
    PDE_Setup s = SmallMarket();
    s.S0 = s.Smax;
    EXPECT_TRUE(std::isnan(auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, &s)));
    s = SmallMarket();
    s.T = 0;
    EXPECT_TRUE(std::isnan(auto_call_finite_diff_implicit(kTimes, 103, 0.1, 80, &s)));
    s = SmallMarket();
    s.volatility = -0.2;
    EXPECT_TRUE(std::isnan(phoenix_finite_diff_implicit(kTimes, 103, 0.01, 75, &s)));
    s = SmallMarket();
    std::vector<double> late = kTimes;
    // The snowball solver refuses the late date without a log line, while the note solver below is
    // given the same schedule and does log it.
    late.back() = 1.0000001;
    EXPECT_TRUE(std::isnan(auto_call_finite_diff_implicit(late, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, &s)));
    EXPECT_TRUE(std::isnan(auto_call_finite_diff_implicit({}, {}, {}, {}, 0.15, 0, 0, 0, 0, &s)));
    EXPECT_TRUE(log.Text().isEmpty()) << log.Text().toStdString();

    // The note solver finds the late observation in observation_steps, which logs it.
    EXPECT_TRUE(std::isnan(auto_call_finite_diff_implicit(late, 103, 0.1, 80, &s)));
    EXPECT_TRUE(log.Text().contains("observation:1.00000 exceed.")) << log.Text().toStdString();
    // dS and dt were stored before the schedule was checked.
    double dS = 0, dt = 0;
    s.dSOut = &dS;
    s.dtOut = &dt;
    EXPECT_TRUE(std::isnan(auto_call_finite_diff_implicit(late, 103, 0.1, 80, &s)));
    // The two outputs are filled although the price is NaN, so a caller must judge success by the
    // returned value and not by dS or dt having been set.
    EXPECT_DOUBLE_EQ(dS, 20);
    EXPECT_DOUBLE_EQ(dt, 1 / 12.0);
}

TEST(ImplicitSolvers, SolveLogLines)
{
    LogCapture log;
    PDE_Setup s = FactoryMarket();
    // The returned prices are dropped, as the log is what is tested. Four of the solvers are
    // expected to report exactly 0 seconds, so these checks hold just as long as a solve on this
    // grid is that quick; the numbers in brackets are Ns and Nt.
    auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, &s);
    airbag_finite_diff_implicit(70, 100, 130, 0.78, &s);
    double_shark_fin_finite_diff_implicit(80, 120, 90, 110, 0.78, 0.78, 0.02, 0.02, &s);
    phoenix_finite_diff_implicit(kTimes, 103, 0.01, 75, &s);
    stairs_finite_diff_implicit(80, 100, 120, 0.05, 0.1, 0.15, 0, &s);
    const QString text = log.Text();
    EXPECT_TRUE(text.contains("[I]")) << text.toStdString();
    EXPECT_TRUE(text.contains("auto_call_finite_diff_implicit(200, 252) uses 0 seconds.")) << text.toStdString();
    EXPECT_TRUE(text.contains("airbag_finite_diff_implicit(200, 252) uses 0 seconds."));
    EXPECT_TRUE(text.contains("double_shark_fin_finite_diff_implicit(200, 252) uses 0 seconds."));
    EXPECT_TRUE(text.contains("phoenix_finite_diff_implicit(200, 252) uses 0 seconds."));
    // The line for the stairs has another form: four whole numbers and then seconds with three
    // decimals. Timings vary from run to run, so the pattern fixes their shape and not their
    // values.
    EXPECT_TRUE(text.contains(QRegularExpression(
        R"(stairs_finite_diff_implicit\(200, 252\) uses \d+ \d+ \d+ \d+ \d+\.\d{3} seconds\.)")))
        << text.toStdString();
}

TEST(ImplicitSolvers, NaNDividendIsStoredAsZero)
{
    PDE_Setup withNaN = SmallMarket();
    withNaN.dividend = kNaN;
    PDE_Setup withZero = SmallMarket();
    const double a = auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, &withNaN);
    const double b = auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, &withZero);
    // The solver corrects the setup it was given through the pointer, so the caller's own object
    // comes back changed. Code that needs the NaN afterwards has to keep a copy.
    EXPECT_EQ(withNaN.dividend, 0.0);
    EXPECT_DOUBLE_EQ(a, b);
}

// Terminal column and boundary rows of the snowball grids in both payoff forms.
TEST(SnowballSolver, TerminalAndBoundaryValues)
{
    const double S0 = 100, cpn = 0.15, d = 0.2, r = 0.03;
    for (double form : {0.0, 1.0}) {
        // The part of the payoff that tells the two forms apart: 100 of principal, or nothing.
        // Every expectation below is a gain or loss plus P.
        const double P = form > 0.5 ? 0 : S0;
        NEWMAT::Matrix live, knocked;
        PDE_Setup s = FactoryMarket();  // dS = 1, dt = 1/252
        s.priceOut = &live;
        s.knockedInOut = &knocked;
        ASSERT_TRUE(std::isfinite(auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, d, 0, 0, 0,
                                                                 form, &s)));
        const int Nt = s.Nt, Ns = s.Ns;
        // Columns run forward in time from 1 at the start to Nt + 1 at maturity, and with dS = 1
        // the row of a price is the price plus 1.
        const int c = Nt + 1;
        auto row = [](double S) { return static_cast<int>(S) + 1; };
        SCOPED_TRACE(form > 0.5 ? "excess form" : "principal form");
        // Knocked out at maturity: coupon for the life, no participation.
        EXPECT_DOUBLE_EQ(live(row(104), c), cpn * 1.0 * S0 + P);
        EXPECT_DOUBLE_EQ(knocked(row(150), c), cpn * 1.0 * S0 + P);
        // Never knocked in nor out: the dividend coupon; knocked in: the spot's loss.
        EXPECT_DOUBLE_EQ(live(row(100), c), d * 1.0 * S0 + P);
        EXPECT_DOUBLE_EQ(knocked(row(100), c), 100 - S0 + P);
        // Below the knock-in level even the live grid pays the knocked-in loss at maturity: at 74
        // that is 74 in the principal form and -26 in the excess form. One node above the level,
        // at 76, it still pays the full 120 or 20.
        EXPECT_DOUBLE_EQ(live(row(74), c), 74 - S0 + P);
        EXPECT_DOUBLE_EQ(live(row(76), c), d * S0 + P);
        // The nodes on the barriers (103, 75) read what the terms pay at the levels:
        // knocked out at 103, knocked in at 75.
        EXPECT_DOUBLE_EQ(live(row(103), c), cpn * S0 + P);
        EXPECT_DOUBLE_EQ(knocked(row(103), c), cpn * S0 + P);
        EXPECT_DOUBLE_EQ(live(row(75), c), 75 - S0 + P);
        // No floor: the lower boundary is 0 (principal form) or -S0 (excess form).
        EXPECT_DOUBLE_EQ(live(1, 1), -S0 + P);
        // The lower boundary in the excess form is the full -100 in column 1 as well as one step
        // before maturity: it is not discounted, unlike the floor in FloorAndParticipation.
        EXPECT_DOUBLE_EQ(knocked(1, Nt), -S0 + P);
        // Top boundary without participation: the next observation's coupon, discounted.
        const int s0 = static_cast<int>(std::round(kTimes[0] / s.T * Nt)) + 1;
        EXPECT_NEAR(live(Ns + 1, 1), std::exp(-r * (s0 - 1) / 252.0) * ((s0 - 1) / 252.0 * cpn * S0 + P),
                    1e-12);
        // On the first observation date the product above the knock-out level is called.
        EXPECT_NEAR(live(row(110), s0), (s0 - 1) / 252.0 * cpn * S0 + P, 1e-12);
        EXPECT_NEAR(knocked(row(104), s0), (s0 - 1) / 252.0 * cpn * S0 + P, 1e-12);
    }
}

TEST(SnowballSolver, FloorAndParticipation)
{
    const double S0 = 100, b = 80, c = 105, p = 0.5, r = 0.03, cpn = 0.15;
    NEWMAT::Matrix live, knocked;
    PDE_Setup s = FactoryMarket();
    s.priceOut = &live;
    s.knockedInOut = &knocked;
    ASSERT_TRUE(std::isfinite(auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, b, c, p, 0, &s)));
    const int Nt = s.Nt, Ns = s.Ns;
    // Floor region at maturity and a discounted floor on the lower boundary.
    EXPECT_DOUBLE_EQ(knocked(81, Nt + 1), b);
    // One node above the floor the holder already gets the spot, 81, so the floor ends exactly at
    // 80. On the lower boundary it is worth 80 exp(-0.03) = 77.64 at the start.
    EXPECT_DOUBLE_EQ(knocked(82, Nt + 1), 81);
    EXPECT_NEAR(live(1, 1), b * std::exp(-r * 1.0), 1e-12);
    // Participation above the call strike at maturity and on knock-out.
    EXPECT_DOUBLE_EQ(live(121, Nt + 1), cpn * S0 + S0 + (120 - c) * p);
    const int s0 = 22;
    // At 120 the call on the first date pays 100 + 1.25 + 15 x 0.5 = 108.75; at 104, below the
    // strike of 105 but above the knock-out level, it pays 101.25 with no participation.
    EXPECT_NEAR(live(121, s0), 21 / 252.0 * cpn * S0 + S0 + (120 - c) * p, 1e-12);
    EXPECT_NEAR(live(105, s0), 21 / 252.0 * cpn * S0 + S0, 1e-12);  // 104 is below the strike
    // Top boundary carries (Smax - c) p.
    EXPECT_NEAR(live(Ns + 1, s0), 21 / 252.0 * cpn * S0 + S0 + (200 - c) * p, 1e-12);
}

// The last knock-out date a month before maturity (DH004's falls 22 open days before it)
// is applied on its own date, with the coupon accrued to it; from then to maturity
// nothing knocks out, and maturity pays as for a note that never knocked out.
TEST(AutocallSolvers, LastObservationBeforeMaturityIsAppliedOnItsDate)
{
    const double S0 = 100, cpn = 0.15, d = 0.2, r = 0.03;
    std::vector<double> times = MonthlyTimes(11);  // the last on day 231 of 252
    // Day 231 is column 232, because column 1 is day 0. Column 253 is maturity, leaving 21 steps
    // in which nothing can knock out.
    const int last = 232;                          // its column
    auto row = [](double S) { return static_cast<int>(S) + 1; };
    {
        NEWMAT::Matrix live, knocked;
        PDE_Setup s = FactoryMarket();
        s.priceOut = &live;
        s.knockedInOut = &knocked;
        const std::vector<double> ko(11, 103), coupons(11, cpn), ki(11, 75);
        ASSERT_TRUE(std::isfinite(auto_call_finite_diff_implicit(times, ko, coupons, ki, d, 0, 0, 0, 0, &s)));
        const int Nt = s.Nt, Ns = s.Ns;
        SCOPED_TRACE("snowball");
        for (double S : {104.0, 120.0}) {
            // The coupon runs to the date and no further: 231/252 x 15 = 13.75, so both grids read
            // 113.75 and not 115.
            EXPECT_NEAR(live(row(S), last), 231 / 252.0 * cpn * S0 + S0, 1e-12) << S;
            EXPECT_NEAR(knocked(row(S), last), 231 / 252.0 * cpn * S0 + S0, 1e-12) << S;
        }
        // Maturity: the dividend coupon, or the spot once knocked in, above 103 too.
        EXPECT_DOUBLE_EQ(live(row(120), Nt + 1), d * S0 + S0);
        EXPECT_DOUBLE_EQ(knocked(row(120), Nt + 1), 120);
        // Between the two, above the level, nothing is called: the note is worth less
        // than its coupon at the top, and the knocked-in one follows the spot.
        EXPECT_NEAR(live(Ns + 1, last + 1), std::exp(-r * (Nt - last) / 252.0) * (d * S0 + S0), 1e-12);
        EXPECT_NEAR(knocked(Ns + 1, last + 1), 200, 1e-12);  // the spot at Smax (no dividend)
        // A note still being called would be worth about 114 at 150, so a value above 140 shows
        // that the knocked-in grid follows the spot again.
        EXPECT_GT(knocked(row(150), last + 1), 140);
    }
    {
        NEWMAT::Matrix V;
        PDE_Setup s = FactoryMarket();
        s.priceOut = &V;
        const double b = 0.12;
        ASSERT_TRUE(std::isfinite(auto_call_finite_diff_implicit(times, 103, b, 80, &s)));
        const int Nt = s.Nt, Ns = s.Ns;
        SCOPED_TRACE("fixed-coupon note");
        // Called on day 231 the note pays 100 (1 + 0.12 x 231/252) = 111, while at maturity it
        // pays back 100 with no coupon even at a spot of 110.
        EXPECT_NEAR(V(row(110), last), (1 + b * 231 / 252.0) * S0, 1e-12);
        EXPECT_DOUBLE_EQ(V(row(110), Nt + 1), S0);  // no knock-out at maturity
        EXPECT_NEAR(V(Ns + 1, last + 1), std::exp(-r * (Nt - last) / 252.0) * S0, 1e-12);
    }
}

TEST(PhoenixSolver, ObservationAtMaturityPaysOnce)
{
    NEWMAT::Matrix live, knocked;
    PDE_Setup s = FactoryMarket();
    s.priceOut = &live;
    s.knockedInOut = &knocked;
    const double b = 0.02;
    ASSERT_TRUE(std::isfinite(phoenix_finite_diff_implicit({0.5, 1.0}, 103, b, 75, &s)));
    const int Nt = s.Nt;
    // Maturity is an observation too, so its coupon could be added once by the terminal payoff and
    // again by the observation step. The right value at 100 is 102; 104 would mean it was counted
    // twice.
    EXPECT_DOUBLE_EQ(knocked(101, Nt + 1), 100 + b * 100);  // one coupon, not two
    EXPECT_DOUBLE_EQ(knocked(105, Nt + 1), (1 + b) * 100);
    EXPECT_DOUBLE_EQ(live(101, Nt + 1), (1 + b) * 100);
    EXPECT_DOUBLE_EQ(live(75, Nt + 1), 74);
    // The nodes on the barriers (103, 75) read what the terms pay at the levels: knocked
    // out at 103; knocked in at 75, with the coupon paid from its barrier up.
    EXPECT_DOUBLE_EQ(knocked(104, Nt + 1), (1 + b) * 100);
    EXPECT_DOUBLE_EQ(live(76, Nt + 1), 75 + b * 100);
    EXPECT_DOUBLE_EQ(knocked(76, Nt + 1), 75 + b * 100);
    // The mid-life observation adds the coupon in the coupon band of both grids.
    const int mid = 127;
    EXPECT_GT(knocked(101, mid) - knocked(101, mid + 1), 0.9 * b * 100);
}

// Monthly knock-out at 103, daily knock-in at 75, 200 price steps: on a date's column a
// read at a level itself gives what the terms pay there, while the half values on the
// barriers' nodes keep serving the steps (the nodes beside them move by less than the
// half value's jump).
TEST(SnowballSolver, ReadsAtALevelGiveWhatTheTermsPay)
{
    NEWMAT::Matrix live, knocked;
    PDE_Setup s = FactoryMarket();  // dS = 1, dt = 1/252
    s.priceOut = &live;
    s.knockedInOut = &knocked;
    ASSERT_TRUE(std::isfinite(auto_call_finite_diff_implicit(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, &s)));
    auto row = [](double S) { return static_cast<int>(S) + 1; };
    const int first = 22;  // the first observation's column (21 open days)
    // Knocked out at 103 on the observation: principal and 21 days of 15 %.
    EXPECT_NEAR(knocked(row(103), first), 101.25, 1e-12);
    EXPECT_NEAR(live(row(103), first), 101.25, 1e-12);
    // At 75 on any close the trade has knocked in.
    for (int column : {2, 10, first, first + 1, 100})
        EXPECT_DOUBLE_EQ(live(row(75), column), knocked(row(75), column)) << column;
    // Shows that the equality above belongs to the level: one node higher, a trade that has not
    // knocked in is still worth more than one that has.
    EXPECT_GT(live(row(76), 10), knocked(row(76), 10));
}

TEST(AirbagSolver, KnockInAtOrAboveStartIsTheReverseStructure)
{
    NEWMAT::Matrix live, knocked;
    PDE_Setup s = FactoryMarket();
    s.priceOut = &live;
    s.knockedInOut = &knocked;
    // With the knock-in at the start price the product is treated as the reverse one: it gains as
    // the price falls, and the knocked-in payoff at 50 is 120 - 50 = 70. Without a knock-in the
    // gain is half the distance below 120, 15 at 90, and stops at 20 from the low strike of 80
    // down.
    ASSERT_TRUE(std::isfinite(airbag_finite_diff_implicit(100, 80, 120, 0.5, &s)));  // k = S0
    const int c = s.Nt + 1;
    EXPECT_DOUBLE_EQ(knocked(51, c), 120 - 50);
    EXPECT_DOUBLE_EQ(live(111, c), 120 - 110);    // at or above the knock-in node
    EXPECT_DOUBLE_EQ(live(71, c), (120 - 80) * 0.5);  // below the low strike: the maximum gain
    EXPECT_DOUBLE_EQ(live(91, c), 0.5 * (120 - 90));
    EXPECT_DOUBLE_EQ(live(1, 1), (120 - 80) * 0.5);
    EXPECT_DOUBLE_EQ(knocked(1, 1), 100);

    // The ordinary direction, solved into the same matrices: the knocked-in payoff is the spot
    // less the low strike, -50 at 50, and the live one is half the rise above 100, held at 15 from
    // 130 up.
    ASSERT_TRUE(std::isfinite(airbag_finite_diff_implicit(70, 100, 130, 0.5, &s)));
    EXPECT_DOUBLE_EQ(knocked(51, c), 50 - 100);
    EXPECT_DOUBLE_EQ(live(141, c), (130 - 100) * 0.5);
    EXPECT_DOUBLE_EQ(live(111, c), 0.5 * 10);
    EXPECT_DOUBLE_EQ(live(81, c), 0);
    EXPECT_DOUBLE_EQ(live(70, c), 69 - 100);
    EXPECT_DOUBLE_EQ(live(71, c), 70 - 100);  // on the knock-in level: knocked in
}

TEST(DoubleSharkFinSolver, EqualStrikesAreAccepted)
{
    PDE_Setup s = SmallMarket();
    EXPECT_TRUE(std::isfinite(double_shark_fin_finite_diff_implicit(80, 120, 100, 100, 0.78, 0.78, 0.02, 0.02, &s)));
}

TEST(StairsSolver, TwoLevelTerminalColumn)
{
    NEWMAT::Matrix asc, desc;
    PDE_Setup s = FactoryMarket();
    s.priceOut = &asc;
    // A third level of -1 selects the two-level form, and the third payoff is then ignored: 0.7
    // must not appear anywhere in the expected column.
    ASSERT_TRUE(std::isfinite(stairs_finite_diff_implicit(90, 110, -1, 0.05, 0.1, 0.7, 0, &s)));
    s.priceOut = &desc;
    // The descending form takes its levels from high to low and pays more as the price falls, so
    // the first payoff belongs to the band between 90 and 110 and the second to prices from 90
    // down.
    ASSERT_TRUE(std::isfinite(stairs_finite_diff_implicit(110, 90, -1, 0.05, 0.1, 0.7, 1, &s)));
    const int c = s.Nt + 1;
    for (int row = 1; row <= s.Ns + 1; ++row) {
        const double S = row - 1;
        // A node on a level gets the better payoff in both directions: ascending, 110 pays 0.1 and
        // 90 pays 0.05; descending, 90 pays 0.1 and 110 pays 0.05.
        EXPECT_DOUBLE_EQ(asc(row, c), S >= 110 ? 0.1 : (S < 90 ? 0 : 0.05)) << "S=" << S;
        EXPECT_DOUBLE_EQ(desc(row, c), S <= 90 ? 0.1 : (S > 110 ? 0 : 0.05)) << "S=" << S;
    }
    // In column 1 the boundaries hold the payoffs as they are, with no discounting over the year.
    EXPECT_DOUBLE_EQ(asc(s.Ns + 1, 1), 0.1);
    EXPECT_DOUBLE_EQ(desc(1, 1), 0.1);
    EXPECT_DOUBLE_EQ(desc(s.Ns + 1, 1), 0);
}

// Each calculator solves on standard terms and gives finite price and Greeks.
namespace {

// make builds a new calculator at each call, so tests that solve the same case several times, also
// on different threads, never share one.
struct CalculatorCase
{
    const char* name;
    std::function<std::unique_ptr<Calculator_PDE>()> make;
};

std::ostream& operator<<(std::ostream& os, const CalculatorCase& c)
{
    return os << c.name;
}

class StandardTerms : public ::testing::TestWithParam<CalculatorCase> {};

std::vector<CalculatorCase> Calculators()
{
    return {
        {"Snowball_PDE",
         [] {
             auto c = std::make_unique<Snowball_PDE>();
             c->Setup(kTimes, kKO, kCoupons, kKI, 0.15, 0, 0, 0, 0, 0, FactoryMarket());
             return std::unique_ptr<Calculator_PDE>(std::move(c));
         }},
        {"FCN_PDE",
         [] {
             auto c = std::make_unique<FCN_PDE>();
             c->Setup(103, 0.12, 80, kTimes, FactoryMarket());
             return std::unique_ptr<Calculator_PDE>(std::move(c));
         }},
        {"Phoenix_PDE",
         [] {
             auto c = std::make_unique<Phoenix_PDE>();
             c->Setup(103, 0.01, 75, kTimes, FactoryMarket());
             return std::unique_ptr<Calculator_PDE>(std::move(c));
         }},
        {"AirBag_PDE",
         [] {
             auto c = std::make_unique<AirBag_PDE>();
             c->Setup(70, 100, 130, 0.78, FactoryMarket());
             return std::unique_ptr<Calculator_PDE>(std::move(c));
         }},
        {"DoubleSharkFin_PDE",
         [] {
             auto c = std::make_unique<DoubleSharkFin_PDE>();
             c->Setup(80, 120, 90, 110, 0.78, 0.78, 0.02, 0.02, FactoryMarket());
             return std::unique_ptr<Calculator_PDE>(std::move(c));
         }},
        {"Stairs_PDE",
         [] {
             auto c = std::make_unique<Stairs_PDE>();
             c->Setup(80, 100, 120, 0.05, 0.1, 0.15, 0, FactoryMarket());
             return std::unique_ptr<Calculator_PDE>(std::move(c));
         }},
        {"Stairs_PDE_two_level",
         [] {
             auto c = std::make_unique<Stairs_PDE>();
             c->Setup(120, 80, -1, 0.05, 0.15, -1, 1, FactoryMarket());
             return std::unique_ptr<Calculator_PDE>(std::move(c));
         }},
    };
}

} // namespace

TEST_P(StandardTerms, SolvesWithFinitePriceAndGreeks)
{
    std::unique_ptr<Calculator_PDE> calc = GetParam().make();
    // dS is NaN between Setup and Solve, and Solve fills it in. create_Greeks comes after a
    // successful Solve here and before ReadResults, which reads the Greeks.
    EXPECT_TRUE(std::isnan(calc->dS));
    EXPECT_EQ(calc->setup.priceOut, nullptr);  // the setup operation clears the outputs
    ASSERT_TRUE(calc->Solve()) << GetParam();
    calc->create_Greeks(false);
    EXPECT_DOUBLE_EQ(calc->dS, 1.0);
    EXPECT_DOUBLE_EQ(calc->dt, 1 / 252.0);
    EXPECT_EQ(calc->Delta.Nrows(), 201);
    // The knocked-in Greek grids have their full size, 201 by 253, for each calculator in the
    // list, including those that keep no knocked-in prices.
    EXPECT_EQ(calc->Rho_KI.Ncols(), 253);
    // The points include places between nodes: 99.5 lies half-way between two prices, and 0.01
    // years are 2.52 steps before maturity.
    for (double spot : {60.0, 99.5, 100.0, 130.0}) {
        for (double remaining : {1.0, 0.5, 0.01}) {
            PricingResult r;
            calc->ReadResults(r, spot, remaining, false);
            SCOPED_TRACE(::testing::Message() << GetParam() << " spot=" << spot << " remaining=" << remaining);
            EXPECT_TRUE(std::isfinite(r.price));
            EXPECT_TRUE(std::isfinite(r.delta));
            EXPECT_TRUE(std::isfinite(r.gamma));
            EXPECT_TRUE(std::isfinite(r.vega));
            EXPECT_TRUE(std::isfinite(r.theta));
            EXPECT_TRUE(std::isfinite(r.rho));
            PricingResult k;
            calc->ReadResults(k, spot, remaining, true);
            // Asking for knocked-in values must give numbers exactly where the calculator keeps
            // them and a non-finite value elsewhere, so a caller is never handed the live price in
            // their place.
            EXPECT_EQ(std::isfinite(k.price), calc->keepsKnockedIn);
            EXPECT_EQ(std::isfinite(k.vega), calc->keepsKnockedIn);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Calculators, StandardTerms, ::testing::ValuesIn(Calculators()),
                         [](const ::testing::TestParamInfo<CalculatorCase>& info) {
                             return std::string(info.param.name);
                         });

// Solvers keep no shared state: calculators solved on several threads at once give the
// grids of a serial solve.
TEST(Calculators, ConcurrentSolvesMatchSerial)
{
    const std::vector<CalculatorCase> cases = Calculators();
    std::vector<std::unique_ptr<Calculator_PDE>> serial;
    for (const CalculatorCase& c : cases) {
        serial.push_back(c.make());
        // Serial solves come first and are asserted before any thread exists: an ASSERT that
        // returned early past running threads would destroy joinable std::thread objects and end
        // the program.
        ASSERT_TRUE(serial.back()->Solve());
        serial.back()->create_Greeks(false);
    }
    // Twice as many as the cases, so each case is solved by two threads. The vector has its final
    // size before the threads start; each thread writes its own element, and growing it meanwhile
    // would move them.
    std::vector<std::unique_ptr<Calculator_PDE>> parallel(cases.size() * 2);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < parallel.size(); ++k) {
        // k is captured by value, because the loop changes it while the threads run; the rest is
        // captured by reference and outlives them thanks to the joins below.
        threads.emplace_back([&, k] {
            parallel[k] = cases[k % cases.size()].make();
            if (parallel[k]->Solve())
                parallel[k]->create_Greeks(false);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (size_t k = 0; k < parallel.size(); ++k) {
        const Calculator_PDE& a = *serial[k % cases.size()];
        const Calculator_PDE& b = *parallel[k];
        // The tolerance is zero on purpose: each calculator does the same arithmetic whatever else
        // is running, so any difference at all would point to state shared between solves.
        EXPECT_EQ(MaxAbsDiff(a.Price, b.Price), 0.0) << cases[k % cases.size()];
        EXPECT_EQ(MaxAbsDiff(a.Vega, b.Vega), 0.0) << cases[k % cases.size()];
        EXPECT_EQ(MaxAbsDiff(a.Rho, b.Rho), 0.0) << cases[k % cases.size()];
    }
}

// Finite-difference prices against closed forms where the structure reduces to one.

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/StructureCalculators.h"
#include "pricing/pde/StructureSolvers.h"

#include "PdeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

using namespace pdetest;

namespace {

struct ReferenceCase
{
    const char* name;
    const char* reference;  // where the closed form comes from
    PDE_Setup market;
    std::function<double(PDE_Setup*)> solve;  // fills the price grid
    std::function<double()> expected;
    double tolerance;  // grid tolerance
};

std::ostream& operator<<(std::ostream& os, const ReferenceCase& c)
{
    return os << c.name;
}

PDE_Setup Market(double r, double q, int Ns = 200)
{
    PDE_Setup s = FactoryMarket();
    s.rate = r;
    s.dividend = q;
    s.Ns = Ns;
    return s;
}

// Daily monitoring moves a continuous barrier by exp(+-0.5826 sigma sqrt(dt)).
double MonitoringShift(const PDE_Setup& s)
{
    return std::exp(0.5826 * s.volatility * std::sqrt(s.T / s.Nt));
}

std::vector<ReferenceCase> Cases()
{
    std::vector<ReferenceCase> cases;
    {
        // Airbag that never knocks in and whose high strike is Smax: a call on the low strike.
        PDE_Setup m = Market(0.03, 0.0);
        cases.push_back({"call_via_airbag", "Black-Scholes (1973)", m,
                         [](PDE_Setup* s) { return airbag_finite_diff_implicit(0, 100, 200, 1, s); },
                         [m] { return BlackScholes{100, 100, m.rate, m.dividend, m.volatility, m.T}.Call(); },
                         0.02});
    }
    {
        PDE_Setup m = Market(0.03, 0.02);
        cases.push_back({"call_via_airbag_with_dividend", "Black-Scholes-Merton (1973)", m,
                         [](PDE_Setup* s) { return airbag_finite_diff_implicit(0, 100, 200, 1, s); },
                         [m] { return BlackScholes{100, 100, m.rate, m.dividend, m.volatility, m.T}.Call(); },
                         0.02});
    }
    {
        // Double shark fin with only the put side and a rebate of K at S = 0.
        PDE_Setup m = Market(0.0, 0.02);
        cases.push_back({"put_via_double_shark_fin", "Black-Scholes-Merton (1973)", m,
                         [](PDE_Setup* s) {
                             return double_shark_fin_finite_diff_implicit(0.5, 1e6, 100, 100, 1, 0, 1, 0, s);
                         },
                         [m] { return BlackScholes{100, 100, m.rate, m.dividend, m.volatility, m.T}.Put(); },
                         0.02});
    }
    {
        // Two-level stairs with equal levels between two nodes: a cash-or-nothing call.
        PDE_Setup m = Market(0.0, 0.02);
        cases.push_back({"digital_via_stairs", "Haug (2007), cash-or-nothing call (Reiner-Rubinstein 1991)", m,
                         [](PDE_Setup* s) { return stairs_finite_diff_implicit(100.5, 100.5, -1, 1, 1, -1, 0, s); },
                         [m] {
                             return BlackScholes{100, 100.5, m.rate, m.dividend, m.volatility, m.T}.DigitalCall();
                         },
                         0.002});
    }
    {
        // Knock-out below 80 with no rebate, put side only: a down-and-out put.
        PDE_Setup m = Market(0.03, 0.01, 400);
        cases.push_back({"down_and_out_put_via_double_shark_fin",
                         "Haug (2007) standard barrier (Reiner-Rubinstein 1991), Broadie-Glasserman-Kou (1997) shift", m,
                         [](PDE_Setup* s) {
                             return double_shark_fin_finite_diff_implicit(80, 1e6, 100, 100, 1, 0, 0, 0, s);
                         },
                         [m] {
                             return HaugBarrier(BarrierKind::DownOutPut, 100, 100, 80 / MonitoringShift(m), m.T,
                                                m.rate, m.dividend, m.volatility);
                         },
                         0.04});
    }
    {
        // The high barrier on its node, as the low one: half the rebate there.
        PDE_Setup m = Market(0.03, 0.01, 400);
        cases.push_back({"up_and_out_call_via_double_shark_fin",
                         "Haug (2007) standard barrier (Reiner-Rubinstein 1991), Broadie-Glasserman-Kou (1997) shift", m,
                         [](PDE_Setup* s) {
                             return double_shark_fin_finite_diff_implicit(0.5, 130, 100, 100, 0, 1, 0, 0, s);
                         },
                         [m] {
                             return HaugBarrier(BarrierKind::UpOutCall, 100, 100, 130 * MonitoringShift(m), m.T,
                                                m.rate, m.dividend, m.volatility);
                         },
                         0.04});
    }
    return cases;
}

class ClosedForm : public ::testing::TestWithParam<ReferenceCase> {};

} // namespace

TEST_P(ClosedForm, PriceAtTheStartWithinGridTolerance)
{
    const ReferenceCase& c = GetParam();
    NEWMAT::Matrix grid;
    PDE_Setup s = c.market;
    s.priceOut = &grid;
    ASSERT_TRUE(std::isfinite(c.solve(&s)));
    const double dS = s.Smax / s.Ns;
    const double found = grid(static_cast<int>(std::lround(s.S0 / dS)) + 1, 1);
    const double expected = c.expected();
    std::printf("%s [%s]: S0=%g Smax=%g sigma=%g r=%g q=%g T=%g Ns=%d Nt=%d expected=%.6f found=%.6f tolerance=%g\n",
                c.name, c.reference, s.S0, s.Smax, s.volatility, s.rate, s.dividend, s.T, s.Ns, s.Nt,
                expected, found, c.tolerance);
    EXPECT_NEAR(found, expected, c.tolerance) << c;
}

INSTANTIATE_TEST_SUITE_P(FiniteDifference, ClosedForm, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                             return std::string(info.param.name);
                         });

// The same closed forms priced as the desk prices a product: the factory's graded grid
// (fine about the levels and S0, coarser away) and its stepper, one step a trading day.
struct FactoryCase
{
    const char* name;
    int type;
    double rate, dividend;
    std::function<void(ParamValues&)> terms;
    std::function<double(double r, double q)> expected;
    double tolerance;
};
void PrintTo(const FactoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class FactoryGridClosedForm : public ::testing::TestWithParam<FactoryCase>
{
};

// Daily monitoring on the factory's one step a trading day.
double DailyShift()
{
    return std::exp(0.5826 * 0.2 * std::sqrt(1 / 252.0));
}

// A double shark fin with only one side: the low (put) or high (call) side at 100.
void OneSide(ParamValues& v, double lo, double hi, double putSide, double rebateAtLo)
{
    set_param(v, ParamId::LowBarrier, lo);
    set_param(v, ParamId::HighBarrier, hi);
    set_param(v, ParamId::LowStrike, 100);
    set_param(v, ParamId::HighStrike, 100);
    set_param(v, ParamId::LowParticipation, putSide);
    set_param(v, ParamId::HighParticipation, 1 - putSide);
    set_param(v, ParamId::LowRebate, rebateAtLo);
    set_param(v, ParamId::HighRebate, 0);
}

TEST_P(FactoryGridClosedForm, PriceAtTheStartWithinGridTolerance)
{
    const FactoryCase& c = GetParam();
    ParamValues v;
    set_param(v, ParamId::Structure, c.type);
    set_param(v, ParamId::Spot, 100);
    set_param(v, ParamId::Maturity, 1.0);
    set_param(v, ParamId::Volatility, 0.2);
    set_param(v, ParamId::Rate, c.rate);
    set_param(v, ParamId::Dividend, c.dividend);
    ParamSeries series;
    c.terms(v);
    if (c.type == 25)
        series[ParamId::KnockInLevel] = {0};
    std::unique_ptr<Calculator_PDE> calculator(create_pde_calculator(c.type, v, series));
    ASSERT_NE(calculator, nullptr);
    ASSERT_TRUE(calculator->Solve());
    EXPECT_NEAR(calculator->GetPrice(100, 1.0, false), c.expected(c.rate, c.dividend), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    FiniteDifference, FactoryGridClosedForm,
    ::testing::Values(
        // An airbag that never knocks in, its high strike at the grid's top: a call.
        FactoryCase{"call_via_airbag", 25, 0.03, 0.01,
                    [](ParamValues& v) {
                        set_param(v, ParamId::LowStrike, 100);
                        set_param(v, ParamId::HighStrike, 200);
                        set_param(v, ParamId::Participation, 1);
                    },
                    [](double r, double q) { return BlackScholes{100, 100, r, q, 0.2, 1.0}.Call(); }, 0.015},
        // Only the put side, the strike paid at 0.5 (the plain put's lower boundary); the
        // high barrier at 190 pays nothing where the put is worth nothing.
        FactoryCase{"put_via_double_shark_fin", 13, 0.0, 0.02, [](ParamValues& v) { OneSide(v, 0.5, 190, 1, 1); },
                    [](double r, double q) { return BlackScholes{100, 100, r, q, 0.2, 1.0}.Put(); }, 0.015},
        FactoryCase{"down_and_out_put_via_double_shark_fin", 13, 0.03, 0.01,
                    [](ParamValues& v) { OneSide(v, 80, 190, 1, 0); },
                    [](double r, double q) {
                        return HaugBarrier(BarrierKind::DownOutPut, 100, 100, 80 / DailyShift(), 1.0, r, q, 0.2);
                    },
                    0.02},
        FactoryCase{"up_and_out_call_via_double_shark_fin", 13, 0.03, 0.01,
                    [](ParamValues& v) { OneSide(v, 0.5, 130, 0, 0); },
                    [](double r, double q) {
                        return HaugBarrier(BarrierKind::UpOutCall, 100, 100, 130 * DailyShift(), 1.0, r, q, 0.2);
                    },
                    0.02}),
    [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.name); });

// Greeks of the call read off the calculator's grids against Black-Scholes (1973); vega and
// rho against the closed form's own 0.01 bump, as the calculator bumps by 0.01.
TEST(FiniteDifference, CallGreeksFromTheCalculator)
{
    const PDE_Setup m = Market(0.03, 0.0);
    AirBag_PDE calc;
    calc.Setup(0, 100, 200, 1, m);
    ASSERT_TRUE(calc.Solve());
    calc.create_Greeks(false);
    PricingResult r;
    calc.ReadResults(r, 100, m.T, false);

    const BlackScholes bs{100, 100, m.rate, m.dividend, m.volatility, m.T};
    BlackScholes volUp = bs;
    volUp.sigma += 0.01;
    BlackScholes rateUp = bs;
    rateUp.r += 0.01;
    struct Check
    {
        const char* greek;
        double found, expected, tolerance;
    } checks[] = {
        {"price", r.price, bs.Call(), 0.02},
        {"delta", r.delta, bs.CallDelta(), 0.003},
        {"gamma", r.gamma, bs.Gamma(), 0.0005},
        {"vega", r.vega, (volUp.Call() - bs.Call()) * 100, 0.1},
        {"theta", r.theta, bs.CallTheta(), 0.05},
        {"rho", r.rho, (rateUp.Call() - bs.Call()) * 100, 0.5},
    };
    for (const Check& c : checks) {
        std::printf("call %s: S0=100 K=100 sigma=%g r=%g q=%g T=%g Ns=%d Nt=%d expected=%.6f found=%.6f tolerance=%g\n",
                    c.greek, m.volatility, m.rate, m.dividend, m.T, m.Ns, m.Nt, c.expected, c.found, c.tolerance);
        EXPECT_NEAR(c.found, c.expected, c.tolerance) << c.greek;
    }

    // Half-way through the life the grid holds the call with half a year left.
    const BlackScholes half{110, 100, m.rate, m.dividend, m.volatility, 0.5};
    const double found = calc.GetPrice(110, 0.5, false);
    std::printf("call at S=110, 0.5 years left: expected=%.6f found=%.6f tolerance=0.02\n", half.Call(), found);
    EXPECT_NEAR(found, half.Call(), 0.02);
}

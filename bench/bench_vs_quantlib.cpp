// Side by side with QuantLib: the European and barrier closed forms against
// AnalyticEuropeanEngine and AnalyticBarrierEngine, and a vanilla put and a down-and-out
// put on the grid and stepper the desk's products use (the factory's, one step a
// trading day) against FdBlackScholesVanillaEngine and FdBlackScholesBarrierEngine on
// 200 price steps x 252 time steps with implicit Euler. Prints each price, the
// difference and the time of one run over QuantLib's.
// Built only where QuantLib is installed; nothing of it reaches the programs.
//
// The finite-difference grids differ in kind: QuantLib's is uniform in log-spot and
// concentrated around the strike, ours graded in spot about the levels up to twice the
// spot, so their prices agree to the grids' errors, not to rounding.

#include <ql/quantlib.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "pricing/closed_form/StructureProducts.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "pricing/closed_form/PricingDispatcher.h"

namespace ql = QuantLib;

namespace {

const double kSpot = 100, kStrike = 100, kRate = 0.03, kDividend = 0.01, kVol = 0.2, kT = 1.0;
const int kNs = 200, kNt = 252;

// Best time of one run in seconds over a few rounds of many runs.
double SecondsPerRun(const std::function<double()>& run, int runs)
{
    double best = 1e300;
    volatile double sink = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < runs; ++k)
            sink = sink + run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds / runs);
    }
    return best;
}

void Row(const char* name, double ours, double theirs, double ourSeconds, double theirSeconds)
{
    std::printf("%-34s %12.6f %12.6f %12.2e %10.2f %10.2f %8.3f\n", name, ours, theirs, ours - theirs,
                ourSeconds * 1e6, theirSeconds * 1e6, ourSeconds / theirSeconds);
}

// A put (a down-and-out put when barrier > 0) priced as the desk prices a product: the
// factory's grid and stepper, as a double shark fin with only its put side (a rebate of
// the strike at a price of 0.5 stands for the plain put's lower boundary; the upper
// barrier at 190 pays nothing, where the put is worth nothing).
double ProductPut(double barrier)
{
    ParamValues v;
    set_param(v, ParamId::Structure, 13);
    set_param(v, ParamId::Spot, kSpot);
    set_param(v, ParamId::Maturity, kT);
    set_param(v, ParamId::Volatility, kVol);
    set_param(v, ParamId::Rate, kRate);
    set_param(v, ParamId::Dividend, kDividend);
    set_param(v, ParamId::LowBarrier, barrier > 0 ? barrier : 0.5);
    set_param(v, ParamId::HighBarrier, 190);
    set_param(v, ParamId::LowStrike, kStrike);
    set_param(v, ParamId::HighStrike, kStrike);
    set_param(v, ParamId::LowParticipation, 1);
    set_param(v, ParamId::HighParticipation, 0);
    set_param(v, ParamId::LowRebate, barrier > 0 ? 0 : kStrike / kSpot);
    set_param(v, ParamId::HighRebate, 0);
    PricingResult out;
    price_with_pde(13, false, v, ParamSeries(), &out, kSpot, kT, false, nullptr);
    return out.price;
}

} // namespace

int main()
{
    const ql::Date today(6, ql::March, 2024);
    ql::Settings::instance().evaluationDate() = today;
    const ql::DayCounter dc = ql::Actual365Fixed();
    const ql::Date maturity = today + 365;  // one year of Actual/365
    auto spot = ql::ext::make_shared<ql::SimpleQuote>(kSpot);
    ql::Handle<ql::YieldTermStructure> rate(ql::ext::make_shared<ql::FlatForward>(today, kRate, dc));
    ql::Handle<ql::YieldTermStructure> dividend(ql::ext::make_shared<ql::FlatForward>(today, kDividend, dc));
    ql::Handle<ql::BlackVolTermStructure> vol(
        ql::ext::make_shared<ql::BlackConstantVol>(today, ql::NullCalendar(), kVol, dc));
    auto process = ql::ext::make_shared<ql::BlackScholesMertonProcess>(ql::Handle<ql::Quote>(spot), dividend,
                                                                         rate, vol);
    auto exercise = ql::ext::make_shared<ql::EuropeanExercise>(maturity);
    auto call = ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Call, kStrike);
    auto put = ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Put, kStrike);

    // A run changes the spot, so that QuantLib prices again instead of returning its cache.
    bool flip = false;
    auto nextSpot = [&] {
        flip = !flip;
        return flip ? kSpot + 1e-9 : kSpot;
    };

    std::printf("%-34s %12s %12s %12s %10s %10s %8s\n", "case", "ours", "QuantLib", "difference", "ours us",
                "QL us", "ratio");

    // European call, closed form.
    {
        ql::VanillaOption option(call, exercise);
        option.setPricingEngine(ql::ext::make_shared<ql::AnalyticEuropeanEngine>(process));
        auto ours = [&] {
            VanillaInput leg;
            leg.S = nextSpot();
            leg.K = kStrike;
            leg.r = kRate;
            leg.T = kT;
            leg.sigma = kVol;
            leg.q = kDividend;
            leg.isCall = true;
            PricingResult out;
            price_vanilla_leg(leg, out);
            return out.price;
        };
        auto theirs = [&] {
            spot->setValue(nextSpot());
            return option.NPV();
        };
        spot->setValue(kSpot);
        const double q = option.NPV();
        flip = true;
        const double o = ours();
        Row("European call, closed form", o, q, SecondsPerRun(ours, 20000), SecondsPerRun(theirs, 20000));
    }

    // Barrier options with a cash rebate of 3, closed forms.
    struct BarrierCase
    {
        const char* name;
        ql::Barrier::Type type;
        bool callOption;
        double H;
    };
    const BarrierCase barriers[] = {
        {"down-and-out call H=95, closed", ql::Barrier::DownOut, true, 95},
        {"up-and-out put H=105, closed", ql::Barrier::UpOut, false, 105},
        {"down-and-in call H=95, closed", ql::Barrier::DownIn, true, 95},
        {"up-and-in put H=120, closed", ql::Barrier::UpIn, false, 120},
    };
    for (const BarrierCase& c : barriers) {
        ql::BarrierOption option(c.type, c.H, 3.0, c.callOption ? call : put, exercise);
        option.setPricingEngine(ql::ext::make_shared<ql::AnalyticBarrierEngine>(process));
        const bool knockIn = c.type == ql::Barrier::DownIn || c.type == ql::Barrier::UpIn;
        const bool down = c.type == ql::Barrier::DownIn || c.type == ql::Barrier::DownOut;
        auto ours = [&] {
            const double S = nextSpot();
            return Barrier(S, kStrike, kRate, kT, kVol, kDividend, knockIn, c.callOption ? 0 : 1, 3.0 / S, c.H,
                           down ? 1 : 0)
                .Price();
        };
        auto theirs = [&] {
            spot->setValue(nextSpot());
            return option.NPV();
        };
        spot->setValue(kSpot);
        const double q = option.NPV();
        flip = true;
        const double o = ours();
        Row(c.name, o, q, SecondsPerRun(ours, 20000), SecondsPerRun(theirs, 20000));
    }

    // Bumped Greeks right next to the barrier: ours (spot bump 1 %, reaching past H)
    // against small central differences of QuantLib's price that stay above H. No
    // rebate: ours is a fraction of the spot, QuantLib's cash, so they move apart.
    {
        const double S = 95.3, H = 95;
        ql::BarrierOption option(ql::Barrier::DownOut, H, 0.0, call, exercise);
        option.setPricingEngine(ql::ext::make_shared<ql::AnalyticBarrierEngine>(process));
        const double e = 1e-3;
        auto npv = [&](double x) {
            spot->setValue(x);
            return option.NPV();
        };
        const double delta = (npv(S + e) - npv(S - e)) / (2 * e);
        const double gamma = (npv(S + e) + npv(S - e) - 2 * npv(S)) / (e * e);
        ParamValues v;
        set_param(v, ParamId::Spot, S);
        set_param(v, ParamId::Strike, kStrike);
        set_param(v, ParamId::Rate, kRate);
        set_param(v, ParamId::Maturity, kT);
        set_param(v, ParamId::Volatility, kVol);
        set_param(v, ParamId::Dividend, kDividend);
        set_param(v, ParamId::OptionType, 0);
        set_param(v, ParamId::Rebate, 0);
        set_param(v, ParamId::KnockOutDirection, 1);
        ParamSeries series;
        series[ParamId::KnockOutLevel] = {H};
        PricingResult out;
        price_bump_model(11, v, series, out);
        std::printf("%-34s %12.6f %12.6f %12.2e\n", "down-and-out call S=95.3 delta", out.delta, delta,
                    out.delta - delta);
        std::printf("%-34s %12.6f %12.6f %12.2e\n", "down-and-out call S=95.3 gamma", out.gamma, gamma,
                    out.gamma - gamma);
        spot->setValue(kSpot);
    }

    // Implicit Euler on 200 price steps and 252 time steps.
    const auto scheme = ql::FdmSchemeDesc::ImplicitEuler();
    {
        ql::VanillaOption option(put, exercise);
        option.setPricingEngine(
            ql::ext::make_shared<ql::FdBlackScholesVanillaEngine>(process, kNt, kNs + 1, 0, scheme));
        auto theirs = [&] {
            spot->setValue(nextSpot());
            return option.NPV();
        };
        spot->setValue(kSpot);
        const double q = option.NPV();
        Row("European put, the products' grid", ProductPut(0), q,
            SecondsPerRun([] { return ProductPut(0); }, 200), SecondsPerRun(theirs, 20));
    }
    {
        ql::BarrierOption option(ql::Barrier::DownOut, 80, 0.0, put, exercise);
        option.setPricingEngine(
            ql::ext::make_shared<ql::FdBlackScholesBarrierEngine>(process, kNt, kNs + 1, 0, scheme));
        auto theirs = [&] {
            spot->setValue(nextSpot());
            return option.NPV();
        };
        spot->setValue(kSpot);
        const double q = option.NPV();
        Row("down-and-out put H=80, products'", ProductPut(80), q,
            SecondsPerRun([] { return ProductPut(80); }, 200), SecondsPerRun(theirs, 20));
    }
    std::printf("ratio: time of one run of ours over QuantLib's (below 1: ours is quicker)\n");
    return 0;
}

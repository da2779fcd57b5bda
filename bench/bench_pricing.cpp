/*
 * Times two Monte Carlo snowball valuations, reported in milliseconds, and two closed-form prices.
 * Each benchmark builds its terms before the timed loop, so only the pricing is measured, and
 * passes its result to DoNotOptimize so that the compiler cannot drop the work. The closed-form
 * pair also moves the spot on every pass.
 */
#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "pricing/closed_form/StructureProducts.h"
#include "pricing/closed_form/VanillaPricers.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One-year snowball, monthly knock-out observations, daily steps, 100 000 paths.
void BM_SnowballMonteCarloDailyOneYear(benchmark::State& state)
{
    std::vector<double> times, knockOut, coupons, knockIn;
    // The four vectors run in parallel, one entry per month: m = 3 gives time 0.25 with levels 103
    // and 75. The last time, 12 / 12.0, is exactly 1.0.
    for (int m = 1; m <= 12; ++m) {
        times.push_back(m / 12.0);
        knockOut.push_back(103);
        coupons.push_back(0.2);
        knockIn.push_back(75);
    }
    for (auto _ : state) {
        const double v = snowball_monte_carlo(100, times, knockOut, coupons, knockIn, 0, 0, 0, 0.03,
                                              0.22, 1.0, 252, 100000);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_SnowballMonteCarloDailyOneYear)->Unit(benchmark::kMillisecond);

// The demo desk's live index snowball DH004 a month in (228 daily closes to
// come, 10 monthly knock-out dates), 100 000 antithetic paths, delta and gamma
// by +-1 % bumps: the terms and market the tests check its value on.
void BM_SnowballMonteCarloLiveWithGreeks(benchmark::State& state)
{
    SnowballMcTerms terms;
    terms.initialPrice = 3500;
    terms.observationDays = {21, 43, 61, 81, 102, 122, 142, 164, 187, 208, 226};
    // Eleven entries, one for each observation day above; change the counts together. Against the
    // initial price of 3500, 3605 is 103 % and 2625 is 75 %.
    terms.knockOutLevels.assign(11, 3605);
    terms.coupons.assign(11, 0.18);
    terms.knockInLevels.assign(11, 2625);
    terms.bonusCoupon = 0.18;
    terms.maturityDay = 248;
    const SnowballMcMarket market = {0.025, 0, 0.182};
    SnowballMcSettings settings;
    settings.paths = 100000;
    for (auto _ : state) {
        const SnowballMcResult r = snowball_monte_carlo_live(terms, {21, 3511.78, false, false}, market, settings);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SnowballMonteCarloLiveWithGreeks)->Unit(benchmark::kMillisecond);

void BM_EuropeanCallClosedForm(benchmark::State& state)
{
    VanillaInput leg;
    leg.S = 100;
    leg.K = 105;
    leg.sigma = 0.25;
    leg.r = 0.03;
    leg.T = 0.75;
    leg.q = 0.01;
    double s = 100;
    for (auto _ : state) {
        leg.S = s;
        PricingResult out;
        bsm_call(leg, out);
        benchmark::DoNotOptimize(out);
        // The spot climbs from 100 to about 120 in steps of 0.01, some 2000 passes, then starts
        // again, so the input stays bounded however many iterations the library picks.
        s = s < 120 ? s + 0.01 : 100;
    }
}
BENCHMARK(BM_EuropeanCallClosedForm);

void BM_BarrierClosedFormPrice(benchmark::State& state)
{
    double s = 100;
    for (auto _ : state) {
        // Built inside the loop because the spot is a constructor argument: the time covers
        // construction and Price() together.
        const Barrier model(s, 100, 0.08, 0.5, 0.25, 0.04, false, 0, 0.03, 95, 1);
        benchmark::DoNotOptimize(model.Price());
        s = s < 120 ? s + 0.01 : 100;
    }
}
BENCHMARK(BM_BarrierClosedFormPrice);

} // namespace

BENCHMARK_MAIN();

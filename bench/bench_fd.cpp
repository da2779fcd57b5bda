// Finite-difference calculators at the factory's grid: 200 price steps, one time step per
// trading day. The full snowball case is three solves plus the Greek grids.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/ImplicitStepper.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing/pde/StructureCalculators.h"

namespace {

PDE_Setup FactoryMarket(double T)
{
    PDE_Setup s;
    s.S0 = 100;
    s.Smax = 200;
    s.volatility = 0.2;
    s.rate = 0.03;
    s.dividend = 0.0;
    s.T = T;
    s.Ns = 200;
    s.Nt = static_cast<int>(T * 252);
    return s;
}

void SetupSnowball(Snowball_PDE& c, double T)
{
    std::vector<double> times;
    const int months = static_cast<int>(T * 12);
    for (int k = 1; k <= months; ++k)
        times.push_back(k * 21 / 252.0);
    c.Setup(times, std::vector<double>(times.size(), 103), std::vector<double>(times.size(), 0.15),
            std::vector<double>(times.size(), 75), 0.15, 0, 0, 0, 0, 0, FactoryMarket(T));
}

// Node-steps of the snowball's Solve: three runs (base, volatility and rate raised),
// two grids each (live and knocked in), Ns-1 interior nodes, Nt steps.
double SnowballNodeSteps(double T, int runs = 3)
{
    return runs * 2.0 * 199 * static_cast<int>(T * 252);
}

// Time per node-step, shown as a counter (e.g. "5.1n" for 5.1 ns).
benchmark::Counter PerNodeStep(double nodeSteps)
{
    return benchmark::Counter(nodeSteps, benchmark::Counter::kIsIterationInvariantRate
                                             | benchmark::Counter::kInvert);
}

// Arg: 0 tridiagonal step, 1 dense inverse step.
void BM_SnowballSolveWithGreeks(benchmark::State& state)
{
    const bool dense = state.range(0) != 0;
    const double years = static_cast<double>(state.range(1));
    Snowball_PDE calc;
    SetupSnowball(calc, years);
    for (auto _ : state) {
        if (dense) {
            DenseSteppingScope scope;
            benchmark::DoNotOptimize(calc.Solve());
        } else {
            benchmark::DoNotOptimize(calc.Solve());
        }
        calc.create_Greeks(false);
        benchmark::ClobberMemory();
    }
    state.SetLabel(dense ? "dense inverse" : "tridiagonal");
    state.counters["per_node_step"] = PerNodeStep(SnowballNodeSteps(years));
}
BENCHMARK(BM_SnowballSolveWithGreeks)
    ->ArgsProduct({{0, 1}, {1}})
    ->Args({0, 3})
    ->Unit(benchmark::kMillisecond);

// A fresh calculator each time, as the book evaluation builds one per trade.
void BM_SnowballFreshCalculator(benchmark::State& state)
{
    for (auto _ : state) {
        Snowball_PDE calc;
        SetupSnowball(calc, 1.0);
        benchmark::DoNotOptimize(calc.Solve());
        calc.create_Greeks(false);
        benchmark::DoNotOptimize(calc.GetPrice(100, 1, false));
    }
}
BENCHMARK(BM_SnowballFreshCalculator)->Unit(benchmark::kMillisecond);

// A fresh calculator against one solved again, alternating in each iteration (goal:
// fresh within 1.3x of reused). Counters in milliseconds and their ratio.
void BM_SnowballFreshAgainstReused(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    Snowball_PDE reused;
    SetupSnowball(reused, 1.0);
    benchmark::DoNotOptimize(reused.Solve());
    reused.create_Greeks(false);
    double fresh = 0, again = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        {
            Snowball_PDE calc;
            SetupSnowball(calc, 1.0);
            benchmark::DoNotOptimize(calc.Solve());
            calc.create_Greeks(false);
            benchmark::DoNotOptimize(calc.GetPrice(100, 1, false));
        }
        fresh += ms(t0);
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(reused.Solve());
        reused.create_Greeks(false);
        benchmark::DoNotOptimize(reused.GetPrice(100, 1, false));
        again += ms(t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fresh_ms"] = fresh / n;
    state.counters["reused_ms"] = again / n;
    state.counters["fresh/reused"] = again > 0 ? fresh / again : 0;
}
BENCHMARK(BM_SnowballFreshAgainstReused)->Unit(benchmark::kMillisecond);

// A one-year snowball solved with its Greeks on a book's grid storage, as the book
// evaluation solves one per trade. Arg 0: the same calculator solved again; 1: a fresh
// calculator every time, its grids taken from the storage the previous one gave back.
void BM_SnowballBookStorage(benchmark::State& state)
{
    const bool fresh = state.range(0) != 0;
    auto pool = std::make_shared<GridPool>();
    auto make = [&] {
        auto c = std::make_unique<Snowball_PDE>();
        SetupSnowball(*c, 1.0);
        c->UseBookStorage(pool);
        return c;
    };
    std::unique_ptr<Snowball_PDE> calc = make();
    benchmark::DoNotOptimize(calc->Solve());  // the storage holds one trade's grids
    calc->create_Greeks(false);
    for (auto _ : state) {
        if (fresh)
            calc = make();
        benchmark::DoNotOptimize(calc->Solve());
        calc->create_Greeks(false);
        benchmark::DoNotOptimize(calc->GetDelta(100, 1, false));
        if (fresh)
            calc.reset();
    }
    state.SetLabel(fresh ? "fresh calculator" : "reused calculator");
    state.counters["per_node_step"] = PerNodeStep(SnowballNodeSteps(1.0));
}
BENCHMARK(BM_SnowballBookStorage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a fresh calculator pays before any arithmetic: first touch of its sixteen grids.
void BM_FirstTouchOfSixteenGrids(benchmark::State& state)
{
    for (auto _ : state) {
        NEWMAT::Matrix grids[16];
        for (NEWMAT::Matrix& g : grids) {
            g.ReSize(201, 253);
            g = -1.0;
        }
        benchmark::DoNotOptimize(grids[15].Store());
    }
}
BENCHMARK(BM_FirstTouchOfSixteenGrids)->Unit(benchmark::kMillisecond);

void BM_SnowballPriceOnly(benchmark::State& state)
{
    Snowball_PDE calc;
    SetupSnowball(calc, 1.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(calc.Price());
    state.counters["per_node_step"] = PerNodeStep(SnowballNodeSteps(1.0, 1));
}
BENCHMARK(BM_SnowballPriceOnly)->Unit(benchmark::kMillisecond);

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Price() against one Solve() with its Greeks (three solves), alternating in each
// iteration after one of each, in steady state (goals: a price at most 0.6x the solve
// and at most 5 page faults). Counters: milliseconds of each, their ratio, the page
// faults of a price and the block storage mapped at the end.
void BM_PriceAgainstSolve(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    Snowball_PDE priced, solved;
    SetupSnowball(priced, 1.0);
    SetupSnowball(solved, 1.0);
    benchmark::DoNotOptimize(priced.Price());
    benchmark::DoNotOptimize(solved.Solve());
    solved.create_Greeks(false);
    double priceMs = 0, solveMs = 0, faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(priced.Price());
        priceMs += ms(t0);
        faults += static_cast<double>(MinorFaults() - before);
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(solved.Solve());
        solved.create_Greeks(false);
        solveMs += ms(t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["price_ms"] = priceMs / n;
    state.counters["solve_ms"] = solveMs / n;
    state.counters["price/solve"] = solveMs > 0 ? priceMs / solveMs : 0;
    state.counters["faults/price"] = faults / n;
    state.counters["mapped_MB"] = GridPool::Blocks().mappedBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_PriceAgainstSolve)->Unit(benchmark::kMillisecond);

void BM_OtherStructuresSolveWithGreeks(benchmark::State& state)
{
    const PDE_Setup m = FactoryMarket(1.0);
    std::vector<double> times;
    for (int k = 1; k <= 12; ++k)
        times.push_back(k * 21 / 252.0);
    AirBag_PDE airbag;
    airbag.Setup(70, 100, 130, 0.78, m);
    DoubleSharkFin_PDE dsf;
    dsf.Setup(80, 120, 90, 110, 0.78, 0.78, 0.02, 0.02, m);
    FCN_PDE fcn;
    fcn.Setup(103, 0.12, 80, times, m);
    Phoenix_PDE phoenix;
    phoenix.Setup(103, 0.01, 75, times, m);
    Stairs_PDE stairs;
    stairs.Setup(80, 100, 120, 0.05, 0.1, 0.15, 0, m);
    Calculator_PDE* all[] = {&airbag, &dsf, &fcn, &phoenix, &stairs};
    Calculator_PDE* calc = all[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc->Solve());
        calc->create_Greeks(false);
    }
    const char* names[] = {"airbag", "double shark fin", "note", "phoenix", "stairs"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_OtherStructuresSolveWithGreeks)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

// DH004's terms solved as the desk solves a stored trade (the factory's grid, the thread's
// grid storage, the Greek grids, one read), on its round terms and on terms of other
// digits: Arg 0 round (S0 3,500, knock-out 3,605, knock-in 2,625), 1 knock-in 2,625.25,
// 2 knock-out 3,605.5, 3 S0 3,501, 4 the same percents of a close of 3,512.34
// (3,617.7102, 2,634.255). Goal: each within 2x of the round terms. Counter: price nodes.
void BM_Dh004TermsSolve(benchmark::State& state)
{
    struct Terms
    {
        const char* name;
        double S0, ko, ki;
    };
    const Terms all[] = {{"round", 3500, 3605, 2625},
                         {"ki 2625.25", 3500, 3605, 2625.25},
                         {"ko 3605.5", 3500, 3605.5, 2625},
                         {"S0 3501", 3501, 3605, 2625},
                         {"close 3512.34", 3512.34, 3617.7102, 2634.255}};
    const Terms& t = all[state.range(0)];
    const std::vector<int> days = {21, 43, 61, 81, 102, 122, 142, 164, 187, 208, 226};
    ParamValues values;
    ParamSeries series;
    set_param(values, ParamId::Structure, 23);
    set_param(values, ParamId::Spot, t.S0);
    set_param(values, ParamId::Maturity, 243 / 252.0);
    set_param(values, ParamId::Volatility, 0.182);
    set_param(values, ParamId::Rate, 0.025);
    set_param(values, ParamId::Dividend, 0);
    for (int day : days)
        series[ParamId::ObservationTimes].push_back(day / 252.0);
    series[ParamId::KnockOutLevel].assign(days.size(), t.ko);
    series[ParamId::KnockInLevel].assign(days.size(), t.ki);
    series[ParamId::KnockOutCoupon].assign(days.size(), 0.18);
    PricingResult result;
    for (auto _ : state) {
        price_with_pde(23, false, values, series, &result, t.S0 * 1.0033, 222 / 252.0, false, nullptr);
        benchmark::DoNotOptimize(result.price);
    }
    std::unique_ptr<Calculator_PDE> c(create_pde_calculator(23, values, series));
    state.SetLabel(t.name);
    state.counters["nodes"] = c ? c->setup.Ns + 1 : 0;
}
BENCHMARK(BM_Dh004TermsSolve)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

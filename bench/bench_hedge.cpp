// The desk hedge manager on a line of 200 one-year snowballs of one book and
// one underlying: a tick revalued from the solved calculators (grid reads), and
// the first ticks of a manager that has no calculators yet: the tick queues the
// solves for the evaluation workers and returns; ticks go on while they run.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "app/Facade.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "pricing/pde/Calculator_PDE.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/TickStore.h"

namespace {

const int kToday = 20240306;
const int kTrades = 200;
const INSTRUMENT kUnderlying = 1;

Trade_OTC OneYearSnowball(int k)
{
    return BenchSupport::OneYearSnowball("H" + std::to_string(k), k, 10001, kUnderlying);
}

struct Desk
{
    // endDate: the trades' end (0: a year from today, as booked today). With S0 > 0 the
    // line holds the demo's structures struck at S0 instead of the snowballs.
    explicit Desk(int32_t endDate = 0, double S0 = 0)
    {
        TickStore::SetInstance(&ticks);
        ticks.Init({kUnderlying});
        ticks.Update(TickAt(S0 > 0 ? S0 : 100, S0 > 0 ? S0 : 100));
        manager = std::make_unique<HedgeManager_OTC>("bench", 0, false);
        for (int k = 0; k < kTrades; ++k) {
            Trade_OTC t = S0 > 0 ? BenchSupport::DemoStructure("H" + std::to_string(k), k, 10001, kUnderlying, S0)
                                 : OneYearSnowball(k);
            if (endDate)
                t.endDate = endDate;
            manager->AddTrade(t);
        }
        manager->SetMonitoring(true);
    }
    ~Desk()
    {
        manager.reset();
        TickStore::SetInstance(nullptr);
    }
    static Tick TickAt(double last, double preClose = 100)
    {
        Tick tick;
        tick.Instrument = kUnderlying;
        tick.Status = 0;
        tick.Last = last;
        tick.PreClose = preClose;
        return tick;
    }

    BenchSupport::WeekdayCalendar calendar{kToday};
    TickStore ticks;
    std::unique_ptr<HedgeManager_OTC> manager;
};

// Target: 200 µs per tick.
// Arg: the trades' end date (0: booked today; else half through their year).
void BM_HedgeTick(benchmark::State& state)
{
    Desk desk(static_cast<int32_t>(state.range(0)));
    desk.manager->StartEvaluation();
    desk.manager->WaitForEvaluation();
    if (desk.manager->CalculatorCount() != static_cast<size_t>(kTrades))
        state.SkipWithError("not every trade was solved");
    int k = 0;
    std::vector<AccountInstrumentHedge*> changed;
    for (auto _ : state) {
        const Tick tick = Desk::TickAt(95 + (k++ % 100) * 0.1);
        desk.ticks.Update(tick);
        changed.clear();
        desk.manager->OnTick(tick, 0, changed);
        benchmark::DoNotOptimize(changed.data());
    }
    if (changed.size() != 1u)
        state.SkipWithError("the line was not revalued");
    state.counters["trades"] = kTrades;
}
BENCHMARK(BM_HedgeTick)->Arg(0)->Arg(20240905)->Unit(benchmark::kMicrosecond);



// The line of the demo's six structures (200 trades, one year): Arg 0 struck at 100, Arg
// 1 at a close of 3,512.34 with the same percents to 4 decimals. Time: a tick revalued
// from the solved calculators. Counter: the solve of the line, in ms (goal: the odd line
// within 1.2x of the round one, solve and tick).
void BM_DemoStructureHedgeTick(benchmark::State& state)
{
    const double S0 = state.range(0) ? 3512.34 : 100;
    Desk desk(0, S0);
    const auto start = std::chrono::steady_clock::now();
    desk.manager->StartEvaluation();
    desk.manager->WaitForEvaluation();
    const double solveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (desk.manager->CalculatorCount() != static_cast<size_t>(kTrades))
        state.SkipWithError("not every trade was solved");
    int k = 0;
    std::vector<AccountInstrumentHedge*> changed;
    for (auto _ : state) {
        const Tick tick = Desk::TickAt(S0 * (0.95 + (k++ % 100) * 0.001), S0);
        desk.ticks.Update(tick);
        changed.clear();
        desk.manager->OnTick(tick, 0, changed);
        benchmark::DoNotOptimize(changed.data());
    }
    if (changed.size() != 1u)
        state.SkipWithError("the line was not revalued");
    state.SetLabel(state.range(0) ? "odd close" : "round terms");
    state.counters["solve_ms"] = solveMs;
}
BENCHMARK(BM_DemoStructureHedgeTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The first tick of a line without calculators, then a tick every millisecond
// while the workers build them. Time: the first tick. Counters: the longest
// tick (goal 50 ms; wall, and the tick thread's own CPU time, apart from waits
// for a processor on a loaded machine), the first full solve of the line against the book
// evaluation of the same 200 trades in the same run (goal 1.5x), resident
// memory per solved trade (goal 2.5 MB; memory the workers' storage kept from
// an earlier book is not counted again) with the calculators' grid bytes per
// trade, and the page faults of the solve.
void BM_FirstHedgeTickWithoutCalculators(benchmark::State& state)
{
    double longestTick = 0, longestTickCpu = 0, solveMs = 0, bookMs = 0, perTrade = 0, faults = 0, ticks = 0, gridBytes = 0;
    for (auto _ : state) {
        auto desk = std::make_unique<Desk>();
        std::vector<AccountInstrumentHedge*> changed;
        const double rssBefore = BenchSupport::ResidentBytes();
        const double faultsBefore = BenchSupport::MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        desk->manager->OnTick(Desk::TickAt(100), 0, changed);
        const double firstTick = MsSince(start);
        state.SetIterationTime(firstTick / 1000.0);
        longestTick = std::max(longestTick, firstTick);
        if (!changed.empty())
            state.SkipWithError("the line was revalued without its calculators");

        std::atomic<bool> solved{false};
        std::thread waiter([&] {
            desk->manager->WaitForQueuedSolves();
            solved = true;
        });
        for (int k = 0; !solved; ++k) {
            const Tick tick = Desk::TickAt(99 + (k % 20) * 0.1);
            desk->ticks.Update(tick);
            changed.clear();
            const auto t = std::chrono::steady_clock::now();
            const double cpu = ThreadCpuMs();
            desk->manager->OnTick(tick, 0, changed);
            longestTick = std::max(longestTick, MsSince(t));
            longestTickCpu = std::max(longestTickCpu, ThreadCpuMs() - cpu);
            ++ticks;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waiter.join();
        solveMs = MsSince(start);
        faults = BenchSupport::MinorFaults() - faultsBefore;
        perTrade = (BenchSupport::ResidentBytes() - rssBefore) / kTrades;
        if (desk->manager->CalculatorCount() != static_cast<size_t>(kTrades))
            state.SkipWithError("not every trade was solved");
        gridBytes = 0;
        for (int k = 0; k < kTrades; ++k)
            if (const Calculator_PDE* c = desk->manager->FindCalculator(OneYearSnowball(k).tradeNo))
                gridBytes += static_cast<double>(c->GridBytes());
        changed.clear();
        desk->manager->OnTick(Desk::TickAt(100), 0, changed);
        if (changed.size() != 1u)
            state.SkipWithError("the solved line was not revalued");
        desk.reset();

        // The book evaluation of the same trades, in the same run.
        BenchSupport::WeekdayCalendar calendar{kToday};
        PDE_Manager book("bench", kToday, 2);
        for (int k = 0; k < kTrades; ++k)
            book.AddTrade(OneYearSnowball(k));
        const auto bookStart = std::chrono::steady_clock::now();
        book.StartEvaluation();
        book.WaitForEvaluation();
        bookMs = MsSince(bookStart);
    }
    state.counters["tick_max_ms"] = longestTick;
    state.counters["tick_max_cpu_ms"] = longestTickCpu;
    state.counters["ticks_while_solving"] = ticks;
    state.counters["solve_ms"] = solveMs;
    state.counters["book_ms"] = bookMs;
    state.counters["solve/book"] = bookMs > 0 ? solveMs / bookMs : 0;
    state.counters["MB/trade"] = perTrade / (1024.0 * 1024.0);
    state.counters["grid_MB/trade"] = gridBytes / kTrades / (1024.0 * 1024.0);
    state.counters["faults"] = faults;
}
BENCHMARK(BM_FirstHedgeTickWithoutCalculators)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();

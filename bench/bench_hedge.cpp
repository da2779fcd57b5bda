// The desk hedge manager on a line of 200 one-year snowballs of one book and
// one underlying: a tick revalued from the solved calculators (grid reads), and
// the first tick of a manager that has no calculators yet (every trade solved
// before the lock is taken).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Facade.h"
#include "desk_risk/HedgeManager_OTC.h"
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
    Desk()
    {
        TickStore::SetInstance(&ticks);
        ticks.Init({kUnderlying});
        ticks.Update(TickAt(100));
        manager = std::make_unique<HedgeManager_OTC>("bench", 0, false);
        for (int k = 0; k < kTrades; ++k)
            manager->AddTrade(OneYearSnowball(k));
        manager->SetMonitoring(true);
    }
    ~Desk()
    {
        manager.reset();
        TickStore::SetInstance(nullptr);
    }
    static Tick TickAt(double last)
    {
        Tick tick;
        tick.Instrument = kUnderlying;
        tick.Status = 0;
        tick.Last = last;
        tick.PreClose = 100;
        return tick;
    }

    BenchSupport::WeekdayCalendar calendar{kToday};
    TickStore ticks;
    std::unique_ptr<HedgeManager_OTC> manager;
};

// Target: 200 µs per tick.
void BM_HedgeTick(benchmark::State& state)
{
    Desk desk;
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
BENCHMARK(BM_HedgeTick)->Unit(benchmark::kMicrosecond);

// The first tick before any calculator exists: reported, no target.
void BM_FirstHedgeTickWithoutCalculators(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto desk = std::make_unique<Desk>();
        std::vector<AccountInstrumentHedge*> changed;
        const Tick tick = Desk::TickAt(100);
        state.ResumeTiming();
        desk->manager->OnTick(tick, 0, changed);
        state.PauseTiming();
        if (desk->manager->CalculatorCount() != static_cast<size_t>(kTrades))
            state.SkipWithError("not every trade was solved");
        desk.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstHedgeTickWithoutCalculators)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();

// Book evaluation: a book of 200 one-year snowball trades solved by PDE_Manager on
// every processor, and a tick revaluation of the whole book by PDE_Evaluator (grid
// reads). Counters: trades per second, resident memory per trade and the peak.
// The first repetition of BM_EvaluateBook runs on fresh memory (the cold book, first
// in the process); later ones are warm. Each repetition reports its page faults
// (getrusage) and the cold book's time against its own (goal: cold within 1.5x of warm).
//
// VELK_BENCH_MALLOPT=1 keeps freed grid memory in the heap (mmap threshold and
// trim threshold raised in main) to show what first-touch page faults cost.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Facade.h"
#include "foundation/MachineIds.h"
#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "stores/Calendar.h"
#include "stores/TickStore.h"

namespace {

const int kToday = 20240306;
const int kTrades = 200;
const int kUnderlyings = 10;



Trade_OTC OneYearSnowball(int k)
{
    return BenchSupport::OneYearSnowball("P" + std::to_string(k), k, 10001 + k % 4, 1 + k % kUnderlyings);
}

// All 200 trades solved on every processor (three solves and the Greek grids each).
void BM_EvaluateBook(benchmark::State& state)
{
    BenchSupport::WeekdayCalendar calendar(kToday);
    std::vector<Trade_OTC> trades;
    for (int k = 0; k < kTrades; ++k)
        trades.push_back(OneYearSnowball(k));
    static double coldMs = 0;
    double perTrade = 0, faults = 0, bookMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<PDE_Manager>("bench", kToday, 2);
        for (const Trade_OTC& t : trades)
            manager->AddTrade(t);
        const double before = BenchSupport::ResidentBytes();
        const double faultsBefore = BenchSupport::MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();

        manager->StartEvaluation();
        manager->WaitForEvaluation();

        state.PauseTiming();
        bookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        faults = BenchSupport::MinorFaults() - faultsBefore;
        if (coldMs == 0)
            coldMs = bookMs;
        if (manager->CalculatorCount() != static_cast<size_t>(kTrades))
            state.SkipWithError("not every trade was solved");
        perTrade = (BenchSupport::ResidentBytes() - before) / kTrades;
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["trades/s"] =
        benchmark::Counter(static_cast<double>(kTrades) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB/trade"] = perTrade / (1024.0 * 1024.0);
    state.counters["peak_MB"] = BenchSupport::PeakResidentBytes() / (1024.0 * 1024.0);
    state.counters["threads"] = GetProcessorCount();
    state.counters["faults"] = faults;
    state.counters["cold_ms"] = coldMs;
    state.counters["cold/this"] = bookMs > 0 ? coldMs / bookMs : 0;
}
BENCHMARK(BM_EvaluateBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// One tick, then the whole book revalued: 200 trades by grid reads, summed by
// underlier, account and desk.
void BM_TickRevaluation(benchmark::State& state)
{
    BenchSupport::WeekdayCalendar calendar(kToday);
    TickStore ticks;
    TickStore::SetInstance(&ticks);
    std::vector<INSTRUMENT> ids;
    for (int u = 1; u <= kUnderlyings; ++u)
        ids.push_back(u);
    ticks.Init(ids);
    for (INSTRUMENT id : ids) {
        Tick tick;
        tick.Instrument = id;
        tick.Status = 0;
        tick.Last = 100;
        ticks.Update(tick);
    }
    std::vector<Trade_OTC> trades;
    for (int k = 0; k < kTrades; ++k)
        trades.push_back(OneYearSnowball(k));
    {
        PDE_Evaluator evaluator("bench", trades);
        evaluator.StartEvaluation();
        evaluator.WaitForEvaluation();
        if (evaluator.CalculatorCount() != static_cast<size_t>(kTrades))
            state.SkipWithError("not every trade was solved");
        int k = 0;
        for (auto _ : state) {
            Tick tick;
            tick.Instrument = 1 + k % kUnderlyings;
            tick.Status = 0;
            tick.Last = 95 + (k % 100) * 0.1;
            ticks.Update(tick);
            evaluator.CalcRiskSums();
            ++k;
        }
        RiskSummary desk;
        evaluator.GetDeskSummary(desk);
        benchmark::DoNotOptimize(desk.sums[RiskSumOtc]);
    }
    TickStore::SetInstance(nullptr);
    state.counters["trades"] = kTrades;
}
BENCHMARK(BM_TickRevaluation)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (const char* keep = std::getenv("VELK_BENCH_MALLOPT"); keep && std::string(keep) == "1") {
        // Grids (about 400 KB each) from the heap, and freed heap memory kept.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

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

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Facade.h"
#include "foundation/MachineIds.h"
#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/Calculator_SnowballIV.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/GridPool.h"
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

// Milliseconds of one evaluation of the trades by a fresh manager.
double EvaluateOnce(const std::vector<Trade_OTC>& trades)
{
    auto manager = std::make_unique<PDE_Manager>("bench", kToday, 2);
    for (const Trade_OTC& t : trades)
        manager->AddTrade(t);
    const auto start = std::chrono::steady_clock::now();
    manager->StartEvaluation();
    manager->WaitForEvaluation();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The implied-volatility batch over the 200 trades, each quoted a little off its model
// price. Each repetition is one batch: the first on fresh memory, the later ones after
// it (goal: at most 5,000 page faults from the second batch on). Counters: the batch's
// faults and time, and its time against a warm evaluation of the same book.
void BM_ImpliedVolatilityBatch(benchmark::State& state)
{
    BenchSupport::WeekdayCalendar calendar(kToday);
    std::vector<Trade_OTC> trades;
    for (int k = 0; k < kTrades; ++k) {
        trades.push_back(OneYearSnowball(k));
        trades.back().initialPrice = 99 + 0.1 * (k % 20);
    }
    static double warmBookMs = 0;
    if (warmBookMs == 0) {
        EvaluateOnce(trades);
        warmBookMs = EvaluateOnce(trades);
    }
    double faults = 0, batchMs = 0;
    size_t solved = 0;
    for (auto _ : state) {
        Calculator_SnowballIV batch;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        batch.SetCompletionCallback([&] {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            done.notify_all();
        });
        for (const Trade_OTC& t : trades)
            batch.AddTrade(t);
        const double faultsBefore = BenchSupport::MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        batch.Start();
        {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [&] { return finished; });
        }
        batchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        faults = BenchSupport::MinorFaults() - faultsBefore;
        batch.Stop();
        solved = batch.Results().size();
    }
    state.counters["faults"] = faults;
    state.counters["batch_ms"] = batchMs;
    state.counters["warm_book_ms"] = warmBookMs;
    state.counters["batch/book"] = warmBookMs > 0 ? batchMs / warmBookMs : 0;
    state.counters["solved"] = static_cast<double>(solved);
    state.counters["threads"] = GetProcessorCount();
}
BENCHMARK(BM_ImpliedVolatilityBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// The book of 200 trades at a life of `years` (observations monthly, the last at the end).
std::vector<Trade_OTC> BookOfLife(double years)
{
    std::vector<Trade_OTC> trades;
    std::vector<double> times;
    for (int m = 1; m * 21 <= static_cast<int>(years * 252 + 0.5); ++m)
        times.push_back(m * 21 / 252.0);
    for (int k = 0; k < kTrades; ++k) {
        Trade_OTC t = OneYearSnowball(k);
        set_param(t.values, ParamId::Maturity, years);
        t.series[ParamId::ObservationTimes] = times;
        t.series[ParamId::KnockOutLevel] = std::vector<double>(times.size(), 103);
        t.series[ParamId::KnockOutCoupon] = std::vector<double>(times.size(), 0.15);
        t.series[ParamId::KnockInLevel] = std::vector<double>(times.size(), 75);
        trades.push_back(t);
    }
    return trades;
}

// A desk reloading its book again and again: Arg 0 always at one year, Arg 1 alternating
// one year and nine months (run each in a process of its own to compare the two).
// Rounds for VELK_BENCH_SECONDS seconds (default 30). Goal: resident memory of the
// alternating book at most 1.25x that of one maturity, and flat. Counters: resident
// memory with the book solved after the first two rounds, at the end and its peak, the
// end against the start, the block storage mapped at the end, and the rounds.
void BM_ReloadedBook(benchmark::State& state)
{
    BenchSupport::WeekdayCalendar calendar(kToday);
    const bool alternate = state.range(0) != 0;
    const std::vector<Trade_OTC> books[2] = {BookOfLife(1.0), BookOfLife(0.75)};
    double seconds = 30;
    if (const char* text = std::getenv("VELK_BENCH_SECONDS"))
        seconds = std::atof(text);
    const double mb = 1024.0 * 1024.0;
    double early = 0, last = 0, peak = 0;
    int rounds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        while (rounds < 2
               || std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            const std::vector<Trade_OTC>& book = books[alternate ? rounds % 2 : 0];
            auto manager = std::make_unique<PDE_Manager>("bench", kToday, 2);
            for (const Trade_OTC& t : book)
                manager->AddTrade(t);
            manager->StartEvaluation();
            manager->WaitForEvaluation();
            if (manager->CalculatorCount() != static_cast<size_t>(kTrades))
                state.SkipWithError("not every trade was solved");
            last = BenchSupport::ResidentBytes() / mb;
            peak = std::max(peak, last);
            if (++rounds == 2)
                early = last;
        }
    }
    state.SetLabel(alternate ? "two maturities" : "one maturity");
    state.counters["RSS_MB_round2"] = early;
    state.counters["RSS_MB_end"] = last;
    state.counters["RSS_MB_peak"] = peak;
    state.counters["end/round2"] = early > 0 ? last / early : 0;
    state.counters["mapped_MB"] = GridPool::Blocks().mappedBytes / mb;
    state.counters["rounds"] = rounds;
}
BENCHMARK(BM_ReloadedBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The demo's six structures, 60 trades: Arg 0 struck at 100 (levels 103, 75, ...), Arg 1
// at closes of 3,512.34 and 6.67 with the same percents to 4 decimals (3,617.7102,
// 5.0025, ...). Each iteration solves the book afresh, as a reload does. Goal: the odd
// book within 1.2x of the round one. Counter: price nodes per trade.
void BM_DemoStructureBook(benchmark::State& state)
{
    BenchSupport::WeekdayCalendar calendar(kToday);
    const bool odd = state.range(0) != 0;
    const int count = 60;
    std::vector<Trade_OTC> trades;
    for (int k = 0; k < count; ++k) {
        const double S0 = odd ? ((k / 6) % 2 ? 6.67 : 3512.34) : 100;
        trades.push_back(BenchSupport::DemoStructure("D" + std::to_string(k), k, 10001, 1 + k % kUnderlyings, S0));
    }
    double nodes = 0;
    for (auto _ : state) {
        auto manager = std::make_unique<PDE_Manager>("bench", kToday, 2);
        for (const Trade_OTC& t : trades)
            manager->AddTrade(t);
        manager->StartEvaluation();
        manager->WaitForEvaluation();
        state.PauseTiming();
        if (manager->CalculatorCount() != static_cast<size_t>(count))
            state.SkipWithError("not every trade was solved");
        nodes = 0;
        for (const Trade_OTC& t : trades)
            if (const Calculator_PDE* c = manager->FindCalculator(t.tradeNo))
                nodes += c->setup.Ns + 1;
        manager.reset();
        state.ResumeTiming();
    }
    state.SetLabel(odd ? "odd closes" : "round terms");
    state.counters["nodes/trade"] = nodes / count;
    state.counters["trades/s"] =
        benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoStructureBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The snowball calculator on the window's default one-year form (the desk's grid
// about its levels and the spot, about 243 time steps): one price (target 5 ms),
// a 52-run solve (200 ms), the Greeks with both grid files (150 ms) and the
// default stress grid (100 ms).

#include "app/Facade.h"
#include "foundation/DateNumbers.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"
#include "pricing_ui/volatility/OneVariableSweep.h"
#include "pricing_ui/volatility/StressGrid.h"
#include "stores/Calendar.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct DefaultForm
{
    DefaultForm()
    {
        QByteArray text = "iTradeDay\n";
        for (QDate d(2024, 1, 1); d <= QDate(2026, 12, 31); d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
        QFile file(dir.filePath(QStringLiteral("days.csv")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.close();
            calendar.LoadCsv(file.fileName());
        }
        InstallCalendar(&calendar);
        // One calculator year: 243 trading days after the start, monthly observations.
        form.startDate = 20250102;
        form.endDate = calendar.Offset(form.startDate, 243);
        QStringList dates;
        for (int m = 1; m <= 11; ++m)
            dates << QString::number(calendar.NextOrSameTradingDay(
                DateToInt(QDate(2025, 1, 2).addMonths(m))));
        dates << QString::number(form.endDate);
        form.observationDates = dates.join(QLatin1Char('_'));
        form.days = QString::number(calendar.CountBetween(form.startDate, form.endDate, 1));
        form.timeSteps = QString::number(form.days.toInt() - 1);
        pdecalc::GatherInputs(form, calc);
        pdecalc::SetupCalculator(form, calc);
        QDir::setCurrent(dir.path());
    }
    ~DefaultForm() { InstallCalendar(nullptr); }

    QTemporaryDir dir;
    Calendar calendar{0};
    pdecalc::SnowballForm form;
    Snowball_PDE calc;
};

DefaultForm& Form()
{
    static DefaultForm f;
    return f;
}

void BM_SnowballPrice(benchmark::State& state)
{
    Snowball_PDE& calc = Form().calc;
    for (auto _ : state)
        benchmark::DoNotOptimize(calc.Price());
}
BENCHMARK(BM_SnowballPrice)->Unit(benchmark::kMillisecond);

// Target below the price at 100 % volatility: all 52 runs.
void BM_SnowballSolveVolatility(benchmark::State& state)
{
    Snowball_PDE& calc = Form().calc;
    calc.tolerance = 0;  // never met: the iteration limit ends it
    for (auto _ : state) {
        double solved = 0;
        benchmark::DoNotOptimize(calc.SolveForTarget(97.5, Snowball_PDE::Volatility, &solved, 0, 1));
    }
    calc.tolerance = 0.05;
}
BENCHMARK(BM_SnowballSolveVolatility)->Unit(benchmark::kMillisecond);

// 单变量-价格分析 over the volatility: ten points from 5 % to 50 %.
void BM_SnowballOneVariableSweep(benchmark::State& state)
{
    const Snowball_PDE& calc = Form().calc;
    for (auto _ : state) {
        const oneVariable::Sweep s = oneVariable::Run(calc, Snowball_PDE::Volatility, 0.05, 0.5, 0.05, 100);
        benchmark::DoNotOptimize(s.y.data());
    }
}
BENCHMARK(BM_SnowballOneVariableSweep)->Unit(benchmark::kMillisecond);

void BM_SnowballGreeksWithFiles(benchmark::State& state)
{
    Snowball_PDE& calc = Form().calc;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QStringLiteral("PDE_Greeks.csv"));
        QFile::remove(QStringLiteral("SB_calc.csv"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(pdecalc::ComputeGreeks(calc, QStringLiteral("SB")));
    }
}
BENCHMARK(BM_SnowballGreeksWithFiles)->Unit(benchmark::kMillisecond);

void BM_SnowballDefaultStress(benchmark::State& state)
{
    Snowball_PDE& calc = Form().calc;
    for (auto _ : state) {
        stress::Result result;
        benchmark::DoNotOptimize(stress::Compute(calc, {70, 130, 10}, {0.05, 0.5, 0.05}, 100.0 / 243, result));
    }
}
BENCHMARK(BM_SnowballDefaultStress)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

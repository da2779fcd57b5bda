// Upload of a desk's own pricing parameters: 10,000 surface points (100
// dates x 4 tenors x 25 levels of one underlying) read from the typed-CSV
// file and written into a SQLite file, each point looked up and then inserted
// or updated, all in one transaction. Target: at most 2 s per upload.
// The first upload of an iteration inserts every point; BM_UploadAgain
// measures the second road, where every point exists and is updated.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "marketdata_ui/data_market/UploadData.h"
#include "stores/SecuInfoManager.h"

namespace {

constexpr int kDates = 100;
constexpr int kTenors = 4;
constexpr int kLevels = 25;

struct Fixture
{
    QTemporaryDir dir;
    DatabaseManager manager;
    SecuInfoManager securities;
    UploadData data;
    bool ok = false;

    Fixture()
    {
        if (!dir.isValid())
            return;
        securities.LoadBuiltinClasses();
        SecuInfo s;
        s.Id = 120000000000000905LL;
        std::strcpy(s.Code, "000905");
        s.SecurityClass = SECU_INDEX;
        s.Market = MARKET_SSE;
        s.Class = securities.FindClass(SECU_TYPE_INDEX);
        securities.AddSecuInfo(s);
        InstallSecuInfoManager(&securities);

        QFile csv(dir.filePath(QStringLiteral("波动率.csv")));
        if (!csv.open(QIODevice::WriteOnly))
            return;
        const char* const tenors[kTenors] = {"1M", "3M", "6M", "1Y"};
        const QDate start(2024, 1, 2);
        for (int d = 0; d < kDates; ++d)
            for (const char* tenor : tenors)
                for (int l = 0; l < kLevels; ++l)
                    csv.write(ToLocal8(QStringLiteral("000905.SH,基准,%1,%2,%3,%4\n")
                                           .arg(start.addDays(d).toString(QStringLiteral("yyyyMMdd")),
                                                QLatin1String(tenor))
                                           .arg(80 + 2 * l)
                                           .arg(0.2 + 0.001 * l)));
        csv.close();

        // The file with its table, made on a side connection; the program
        // opens only files that exist.
        const QString file = dir.filePath(QStringLiteral("zeb.db"));
        {
            QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_setup"));
            side.setDatabaseName(file);
            // The program checks a file by its security table before it uses it.
            const bool created =
                side.open() && QSqlQuery(side).exec(QStringLiteral("CREATE TABLE secu_basic_info (InnerCode INTEGER)")) &&
                QSqlQuery(side).exec(QStringLiteral(
                    "CREATE TABLE volatility_surface (UndrlygSecuCode TEXT NOT NULL, Date TEXT NOT NULL, Source TEXT "
                    "NOT NULL, Scenario TEXT NOT NULL DEFAULT '', Duration TEXT NOT NULL, UndrlygPrice REAL NOT "
                    "NULL, Volatility REAL, PRIMARY KEY (UndrlygSecuCode, Date, Source, Duration, UndrlygPrice))"));
            side.close();
            if (!created)
                return;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
        manager.SetDatabaseType(QStringLiteral("QSQLITE"));
        manager.SetSqliteFile(file);
        if (!manager.Connect()) {
            std::fprintf(stderr, "cannot open the database file %s\n", file.toUtf8().constData());
            return;
        }
        InstallDatabase(&manager);
        const int dropped = data.LoadVol(dir.path());
        if (dropped != 0)
            std::fprintf(stderr, "reading the surface file dropped %d lines\n", dropped);
        ok = dropped == 0 && data.vol.size() == 1 &&
             data.vol.begin()->second.count() == kDates * kTenors * kLevels;
    }

    ~Fixture()
    {
        InstallDatabase(nullptr);
        InstallSecuInfoManager(nullptr);
    }

    void Empty()
    {
        QSqlQuery(manager.Connection()).exec(QStringLiteral("DELETE FROM volatility_surface"));
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_UploadNew(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Empty();
        state.ResumeTiming();
        written = f.data.Upload(QStringLiteral("自营估值"), QString(), {}).vol.written;
    }
    state.counters["points"] = written;
    state.counters["points_per_s"] =
        benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_UploadAgain(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    f.Empty();
    f.data.Upload(QStringLiteral("自营估值"), QString(), {});
    int written = 0;
    for (auto _ : state)
        written = f.data.Upload(QStringLiteral("自营估值"), QString(), {}).vol.written;
    state.counters["points"] = written;
}

// Reading and checking the file is part of what the user waits for.
void BM_LoadFile(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    UploadData data;
    for (auto _ : state)
        benchmark::DoNotOptimize(data.LoadVol(f.dir.path()));
}

} // namespace

BENCHMARK(BM_UploadNew)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UploadAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

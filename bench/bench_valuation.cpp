// The valuation monitor's refresh (panel 134): 200 one-year snowballs of four
// client books on ten underlyings, their calculators built, valued under both
// sources and shown in the four tables; the books and products read from a
// SQLite file. Target: a refresh within 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/PanelEvaluation.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/TradeOTC.h"
#include "stores/Calendar.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"
#include "ui/widgets/RTableWidget.h"

namespace {

// Times one price change followed by a recalculation and redraw of the valuation panel. The set-up
// order matters: the database, calendar, securities and tick store are installed first, then every
// underlying gets a starting price, and only then is the panel built on trades made by
// OneYearSnowball. One evaluation is run and checked before the loop, so the timed part starts
// from calculators that already exist. The installed objects are locals of the benchmark, so their
// global pointers are cleared before it ends.
const int kToday = 20240306;
const int kTrades = 200;
const int kBooks = 4;
const int kUnderlyings = 10;

// Ten Shanghai stocks, 600001 .. 600010, installed as the security table.
class BenchSecurities
{
public:
    BenchSecurities()
    {
        table.LoadBuiltinClasses();
        for (int u = 1; u <= kUnderlyings; ++u) {
            SecuInfo s;
            std::snprintf(s.Code, sizeof s.Code, "6000%02d", u);
            std::snprintf(s.Name, sizeof s.Name, "S%02d", u);
            s.Id = MakeInstrumentId(s.Code, "SSE", SECU_STOCK);
            s.SecurityClass = SECU_STOCK;
            s.Market = MARKET_SSE;
            s.Class = table.FindClass(SecuTypeOf(s));
            table.AddSecuInfo(s);
            ids.push_back(s.Id);
        }
        // Installs a pointer to a member, so this object has to outlive everything that looks up a
        // security. The destructor takes the pointer back.
        InstallSecuInfoManager(&table);
    }
    ~BenchSecurities() { InstallSecuInfoManager(nullptr); }

    SecuInfoManager table;
    std::vector<INSTRUMENT> ids;
};

// Filled by the benchmark before the panel exists. OneYearSnowball indexes it without a check, so
// it must hold kUnderlyings entries by the time trades are made.
std::vector<INSTRUMENT> underlyingIds;

Trade_OTC OneYearSnowball(int k)
{
    // Trade 13 is E13 in book 10002 on index 3, which is 600004. Each book gets 50 trades, but on
    // five underlyings only, because 4 and 10 share the factor 2: books 10001 and 10003 take the
    // even indices, 10002 and 10004 the odd ones.
    return BenchSupport::OneYearSnowball("E" + std::to_string(k), k, 10001 + k % kBooks, underlyingIds[k % kUnderlyings]);
}

bool MakeDatabase(const QString& path)
{
    bool ok = false;
    {
        // The connection and its query live in this inner scope because Qt wants no object still
        // using a connection when removeDatabase is called on it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-setup"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && BenchSupport::RunSchema(db);
        for (int b = 0; ok && b < kBooks; ++b) {
            // The book numbers 10001 to 10004 must match those OneYearSnowball assigns. The second
            // insert runs only if the first succeeded, so lastError below belongs to the one that
            // failed.
            ok = query.exec(QStringLiteral("insert into book (BookID, BookType, BookName, BookAccount, Status) "
                                           "values (%1, '交易', 'clients', %1, '正常')")
                                .arg(10001 + b))
                 && query.exec(QStringLiteral("insert into product_info (ProductNo, ProductName, BookAccount) "
                                              "values ('P%1', '产品%1', '%1')")
                                   .arg(10001 + b));
            if (!ok)
                std::fprintf(stderr, "rows: %s\n", qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));
    return ok;
}

void BM_ValuationRefresh(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    if (!MakeDatabase(path)) {
        state.SkipWithError("database set-up failed");
        return;
    }
    DatabaseManager manager;
    manager.SetDatabaseType(QStringLiteral("QSQLITE"));
    manager.SetSqliteFile(path);
    if (!manager.Connect()) {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        probe.setDatabaseName(path);
        state.SkipWithError("no connection");
        return;
    }
    InstallDatabase(&manager);
    BenchSupport::WeekdayCalendar calendar(kToday);
    BenchSecurities securities;
    underlyingIds = securities.ids;
    const std::vector<INSTRUMENT>& ids = securities.ids;
    TickStore ticks;
    TickStore::SetInstance(&ticks);
    ticks.Init(ids);
    for (INSTRUMENT id : ids) {
        Tick tick;
        tick.Instrument = id;
        tick.Status = 0;
        tick.Last = 100;
        tick.PreClose = 100;
        ticks.Update(tick);
    }
    {
        PanelEvaluation panel([](std::vector<Trade_OTC>& out) {
            for (int k = 0; k < kTrades; ++k)
                out.push_back(OneYearSnowball(k));
        });
        panel.on_pushButton_calc_PDE_clicked();
        // The counts below are read only after this wait. Both sources must hold a calculator for
        // each of the 200 trades, otherwise the loop would time a smaller job.
        panel.Books().WaitForEvaluation();
        if (!panel.Books().BothEvaluated() || panel.Books().Primary()->CalculatorCount() != kTrades
            || panel.Books().Secondary()->CalculatorCount() != kTrades) {
            state.SkipWithError("not every trade was solved");
        } else {
            int k = 0;
            for (auto _ : state) {
                Tick tick;
                tick.Instrument = ids[k % kUnderlyings];
                tick.Status = 0;
                // One underlying moves per iteration, so no refresh sees the same prices as the
                // one before. The price runs from 95.0 at k = 0 to 104.9 at k = 99 and then starts
                // over; index 3, for example, steps through 95.3, 96.3 and so on up to 104.3.
                tick.Last = 95 + (k % 100) * 0.1;
                tick.PreClose = 100;
                ticks.Update(tick);
                panel.on_pushButton_calc_and_refresh_clicked();
                ++k;
            }
            if (panel.AccountTable()->rowCount() != kBooks || panel.TradeTable()->rowCount() == 0)
                state.SkipWithError("the tables were not filled");
        }
        state.counters["trades"] = kTrades;
    }
    TickStore::SetInstance(nullptr);
    InstallDatabase(nullptr);
}
// With no fixed iteration count the library may call the function several times to settle on one.
// Each call repeats the whole set-up, which is why it must leave no global pointer behind.
BENCHMARK(BM_ValuationRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin. It lets the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

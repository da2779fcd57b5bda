// The security list over a large secu_basic_info: 20,000 rows in a SQLite file,
// queried without a filter and the first page shown, as the "筛选" button does.
// The desk expects the first page within 0.3 s; the counter "over_target" is
// 1 when a run took longer.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "refdata_ui/PanelSecurityInfo.h"

namespace {

const int kRows = 20000;

// Writes the table through a connection of its own, named bench_fill, and returns false if a step
// fails. Once a step has failed, ok keeps the later ones from running, so a partly filled table is
// not committed.
bool FillDatabase(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_fill"));
    db.setDatabaseName(file);
    if (!db.open())
        return false;
    QSqlQuery q(db);
    bool ok = q.exec(QStringLiteral(
        "CREATE TABLE secu_basic_info (InnerCode INTEGER NOT NULL PRIMARY KEY, ProductClass TEXT NOT NULL DEFAULT '', "
        "SecuCode TEXT NOT NULL DEFAULT '', Exchange TEXT NOT NULL DEFAULT '', SecuName TEXT NOT NULL DEFAULT '', "
        "SimCode TEXT NOT NULL DEFAULT '', ExtraValue REAL NOT NULL DEFAULT 0, Multiplier INTEGER NOT NULL DEFAULT 1, "
        "PriceTick REAL NOT NULL DEFAULT 0, DeliveryDate INTEGER NOT NULL DEFAULT 0, OpDatetime TEXT NOT NULL DEFAULT '')"));
    // One transaction around all the inserts: without it SQLite would commit each of the 20,000
    // rows separately, which is far slower.
    ok = ok && db.transaction();
    // Prepared once and run for every row. The six placeholders are filled by position, so the
    // addBindValue calls must keep the column order of the table.
    q.prepare(QStringLiteral("insert into secu_basic_info values (?,?,?,?,?,?,0,1,0.01,0,'2024-01-02 16:00:00')"));
    for (int i = 0; ok && i < kRows; ++i) {
        const bool shanghai = i % 2 == 0;
        const int code = 600000 + i;
        // Distinct codes keep the primary key unique: i = 0 gives 180000000000600000, i = 1 gives
        // 280000000000600001. The LL factors keep the product in 64 bits.
        q.addBindValue(static_cast<qlonglong>((shanghai ? 18LL : 28LL) * 10000000000000000LL + code));
        q.addBindValue(QStringLiteral("股票"));
        q.addBindValue(QString::number(code));
        q.addBindValue(shanghai ? QStringLiteral("SSE") : QStringLiteral("SZSE"));
        q.addBindValue(QStringLiteral("证券%1").arg(i));
        q.addBindValue(QStringLiteral("ZQ%1").arg(i));
        ok = q.exec();
    }
    ok = ok && db.commit();
    q.finish();
    db.close();
    return ok;
}

void BM_SecurityListFirstPage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("securities.db"));
    if (!FillDatabase(file)) {
        state.SkipWithError("cannot build the database");
        return;
    }
    // Done here rather than in FillDatabase because Qt wants no QSqlDatabase or QSqlQuery of a
    // connection alive when it is removed; both went out of scope on return.
    QSqlDatabase::removeDatabase(QStringLiteral("bench_fill"));
    DatabaseManager manager;
    manager.SetDatabaseType(QStringLiteral("QSQLITE"));
    manager.SetSqliteFile(file);
    if (!manager.Connect()) {
        state.SkipWithError("cannot connect");
        return;
    }
    // The pointer is to a local, so it is cleared at the end. The early returns all come before
    // this line, and the loop leaves by break, so that cleanup is reached.
    InstallDatabase(&manager);
    // No box may block a run.
    Dialogs::SetHandler([](const Dialogs::Request&) { return Dialogs::Answer(); });
    PanelInstrumentInfo page;
    page.setupUi();
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        page.on_pushButton_query_data_clicked();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        // Checked outside the measured span: the table shows one page of 20 rows while all 20,000
        // are loaded.
        if (page.Table()->rowCount() != 20 || page.Loaded().size() != static_cast<size_t>(kRows)) {
            state.SkipWithError("first page not shown");
            break;
        }
    }
    state.counters["rows"] = kRows;
    state.counters["worst_s"] = worst;
    // The slowest run decides, not the mean: a single run of 0.31 s among five gives 1.
    state.counters["over_target"] = worst > 0.3 ? 1 : 0;
    Dialogs::SetHandler(nullptr);
    InstallDatabase(nullptr);
}
BENCHMARK(BM_SecurityListFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which reads it to choose the platform plugin;
    // offscreen lets the widgets work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is a mistyped one and ends
    // the program before a run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The daily-quote list over 100,000 stored rows: the query of a whole range
// into the record list with its first page shown, on a SQLite file.
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "marketdata_ui/editors/PanelDailyQuote.h"

#include <benchmark/benchmark.h>

#include <QDateEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace {

constexpr int kRows = 100000;

// Prepares one insert and executes it for every row with fresh bindings; stops with false at the
// first statement that fails, before anything of the rows is committed.
bool FillQuotes(QSqlDatabase db)
{
    QSqlQuery query(db);
    // The manager takes a file as the program's database once it holds this table.
    if (!query.exec(QStringLiteral("CREATE TABLE secu_basic_info (InnerCode INTEGER)")))
        return false;
    if (!query.exec(QStringLiteral(
            "CREATE TABLE daily_quote (Date TEXT NOT NULL, SecuCode TEXT NOT NULL, SecuName TEXT NOT NULL "
            "DEFAULT '', Open REAL, High REAL, Low REAL, Close REAL, PreClose REAL, Settle REAL, PreSettle REAL, "
            "IOPV REAL, Volume INTEGER, Amount REAL, Deal INTEGER, Interest INTEGER, OpDatetime TEXT, Source "
            "TEXT, PRIMARY KEY (Date, SecuCode))")))
        return false;
    // One transaction around all the inserts: otherwise SQLite would commit, and sync to disk, row
    // by row.
    db.transaction();
    query.prepare(QStringLiteral("insert into daily_quote values (?,?,?,10.1,10.5,9.9,10.2,10,0,0,1,1000,"
                                 "10200,10,0,'2024-01-05 15:00:00','Wind')"));
    // 1,000 securities over 100 days.
    for (int i = 0; i < kRows; ++i) {
        // Row 250 is 20240151 for 600002.SH: i % 100 picks the date and i / 100 the security, so
        // no pair repeats and the primary key holds. The dates are plain consecutive numbers up to
        // 20240200.
        query.bindValue(0, QString::number(20240101 + i % 100));
        query.bindValue(1, QStringLiteral("%1.SH").arg(600000 + i / 100));
        query.bindValue(2, QStringLiteral("名称%1").arg(i / 100));
        if (!query.exec())
            return false;
    }
    return db.commit();
}

void BM_DailyQuoteFirstPage(benchmark::State& state)
{
    QTemporaryDir dir;
    DatabaseManager manager;
    manager.SetDatabaseType(QStringLiteral("QSQLITE"));
    const QString file = dir.filePath(QStringLiteral("quotes.db"));
    bool filled = false;
    {
        // The block ends the life of this handle before removeDatabase, which Qt requires to run
        // with no open handle on the connection.
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_fill"));
        side.setDatabaseName(file);
        filled = side.open() && FillQuotes(side);
        side.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_fill"));
    manager.SetSqliteFile(file);
    if (!filled || !manager.Connect()) {
        state.SkipWithError("cannot build the quote database");
        return;
    }
    InstallDatabase(&manager);
    {
        // The panel lives in a block of its own, so it is destroyed while the database is still
        // installed.
        PanelDailyQuote panel(0);
        panel.findChild<QDateEdit*>(QStringLiteral("fromDate"))->setDate(QDate(2024, 1, 1));
        panel.findChild<QDateEdit*>(QStringLiteral("toDate"))->setDate(QDate(2024, 12, 31));
        for (auto _ : state) {
            // Calling the slot directly leaves the filling of the file and the building of the
            // panel outside the measured time.
            panel.on_pushButton_query_data_clicked();
            benchmark::DoNotOptimize(panel.Table()->rowCount());
        }
        // All 100,000 records must be held while the table shows just the 20 rows of one page.
        if (panel.Records().size() != static_cast<size_t>(kRows) || panel.Table()->rowCount() != 20)
            state.SkipWithError("the query did not list every row");
    }
    InstallDatabase(nullptr);
}
BENCHMARK(BM_DailyQuoteFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

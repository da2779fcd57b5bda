// The OTC option trade list (panel 36): 20,000 booked trades with their
// structure, book and clearing rows on a SQLite file. Targets: the query with
// page 1 shown under 1.5 s, a page turn under 50 ms.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchSupport.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "products/PanelTradeOptionOTC.h"
#include "ui/widgets/TableWidgets.h"

namespace {

// Measures a full query and a single page turn on the same filled database. Db() builds the
// Fixture on its first call, which both benchmarks make before their timed loops, so the fill is
// paid once and never timed. Each benchmark then opens a window of its own and drives it through
// its button slots. A failed set-up leaves ready false, and both benchmarks then report an error
// instead of timing an empty list.
const int kTrades = 20000;

bool Fill(QSqlDatabase db)
{
    db.transaction();
    QSqlQuery deal(db), structure(db), asso(db), clear(db);
    deal.prepare(QStringLiteral("insert into transaction_info values (?,'8','CP01',10005,'','买','-','0','20240102',"
                                "'20240102','20250102','20250102','OPTION',1,'600000.SH','EQ','IN','','SSE','',"
                                "'100000',1000000,0,0,'0',0,'0')"));
    structure.prepare(QStringLiteral("insert into option_structure values (?,'10.0000','','','','香草','','10',"
                                     "'0','50000.00','0.50',0.25)"));
    asso.prepare(QStringLiteral("insert into transaction_asso_info values (?,'CP01','0','%','0','CONF','8','','',"
                                "'Y','Y','1.0000','trader1','','1','','')"));
    clear.prepare(QStringLiteral("insert into otc_clear_detail (TradeID, Date, TradeState) values (?,'20240301','存续')"));
    for (int i = 0; i < kTrades; ++i) {
        const QString id = QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0'));
        // Each of the four statements has the trade ID as its only placeholder, so one loop can
        // bind and run them all. The first failure returns before the commit.
        for (QSqlQuery* q : {&deal, &structure, &asso, &clear}) {
            q->addBindValue(id);
            if (!q->exec()) {
                std::fprintf(stderr, "fill: %s\n", qPrintable(q->lastError().text()));
                return false;
            }
        }
    }
    return db.commit();
}

// One database for both measurements.
struct Fixture
{
    QTemporaryDir dir;
    DatabaseManager manager;
    bool ready = false;

    Fixture()
    {
        ready = BenchSupport::InstallSqliteFile(manager, dir.filePath(QStringLiteral("bench.db")), Fill);
    }
    ~Fixture()
    {
        // A destructor's body runs before the members are destroyed, so the database is
        // uninstalled while the manager still exists.
        InstallDatabase(nullptr);
    }
};

Fixture& Db()
{
    static Fixture fixture;
    return fixture;
}

void BM_QueryAndFirstPage(benchmark::State& state)
{
    if (!Db().ready) {
        state.SkipWithError("database set-up failed");
        return;
    }
    PanelTradeOptionOTC window;
    for (auto _ : state) {
        window.on_pushButton_query_clicked();
        // The record count must cover all trades while the table holds just one page of 20 rows.
        // Checking both catches a short result as well as a page that was not drawn.
        if (window.GetRecordCount() != kTrades || window.tableWidget->rowCount() != 20) {
            state.SkipWithError("not every trade listed");
            break;
        }
    }
    state.counters["trades"] = kTrades;
}
BENCHMARK(BM_QueryAndFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageTurn(benchmark::State& state)
{
    if (!Db().ready) {
        state.SkipWithError("database set-up failed");
        return;
    }
    PanelTradeOptionOTC window;
    window.on_pushButton_query_clicked();
    for (auto _ : state) {
        window.on_pushButton_next_clicked();
        // Goes back to the first page once the last is reached, so that every turn has a page to
        // move to. At 20 rows a page the 20,000 trades make 1,000 pages, far more than the 200
        // turns timed here. The click back would count in the timing.
        if (window.GetCurrentPage() + 1 >= window.GetPageCount())
            window.on_pushButton_first_clicked();
    }
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

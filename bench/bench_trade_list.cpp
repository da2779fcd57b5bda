// The trades-by-book window's refresh: 1,000 option trades, each with ten
// parameter rows, a book and a clearing record, on a SQLite file. The target
// is a refresh under one second.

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
#include "products/PanelTradeOTC_Simple.h"
#include "ui/widgets/TableWidgets.h"

namespace {

// Times the query button of one trade window against a database that is built before the loop.
// Fill writes the rows as the callback handed to InstallSqliteFile, and the benchmark then clicks
// the button on the same window in every iteration. After each click the table's row count is
// compared with kTrades, so an incomplete list ends as a benchmark error instead of passing for a
// quick refresh. Filling the file and constructing the window stay outside the timing.
const int kTrades = 1000;

bool Fill(QSqlDatabase db)
{
    QSqlQuery q(db);
    // One transaction spans all the inserts, so SQLite does not have to commit each of the 12,011
    // rows by itself.
    db.transaction();
    for (int b = 0; b < 10; ++b)
        q.exec(QStringLiteral("insert into book (BookID, BookType, BookAccount, Division, Trader, Status) values "
                              "(%1, '交易', %2, '衍生品部', 'trader', '正常')")
                   .arg(b + 1)
                   .arg(100 + b));
    q.exec(QStringLiteral("insert into client_basic_info values ('C1','CP01','客户甲',10005,'产品','','','')"));
    QSqlQuery deal(db), tier(db), clear(db);
    deal.prepare(QStringLiteral("insert into transaction_info values (?,?,'CP01',10005,'','买','-','0','20240102',"
                                "'20240102','20250102','20250102','OPTION',1,'600000.SH','EQ','IN','','SSE','',"
                                "'100000',1000000,0,0,'0',0,'0')"));
    tier.prepare(QStringLiteral("insert into option_structure_tier values (?,?,?)"));
    clear.prepare(QStringLiteral("insert into otc_clear_detail (TradeID, Date, TradeState) values (?,'20240301','存续')"));
    const char* names[] = {"结构", "期初价格", "名义本金", "波动率", "标的物", "起始日", "到期日", "敲出障碍价",
                           "敲入障碍价", "敲出票息"};
    for (int i = 0; i < kTrades; ++i) {
        const QString id = QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0'));
        deal.addBindValue(id);
        // Must stay within the accounts 100 to 109 given to the books above. Each book gets 100
        // trades: i = 42 becomes T000042 on account 102.
        deal.addBindValue(QString::number(100 + i % 10));
        if (!deal.exec()) {
            std::fprintf(stderr, "trade: %s\n", qPrintable(deal.lastError().text()));
            return false;
        }
        for (const char* name : names) {
            tier.addBindValue(id);
            tier.addBindValue(QString::fromUtf8(name));
            tier.addBindValue(QStringLiteral("100"));
            tier.exec();
        }
        clear.addBindValue(id);
        clear.exec();
    }
    return db.commit();
}

void BM_RefreshTradeList(benchmark::State& state)
{
    // Declared before the manager and so destroyed after it: the directory must outlast the object
    // that works on the file in it.
    QTemporaryDir dir;
    DatabaseManager manager;
    if (!BenchSupport::InstallSqliteFile(manager, dir.filePath(QStringLiteral("bench.db")), Fill)) {
        state.SkipWithError("database set-up failed");
        return;
    }
    {
        // The inner scope destroys the window before the database is uninstalled below.
        PanelTradeOTC_Simple window;
        for (auto _ : state) {
            window.on_pushButton_query_clicked();
            if (window.tableWidget_trade->rowCount() != kTrades) {
                state.SkipWithError("not every trade listed");
                break;
            }
        }
        state.counters["trades"] = kTrades;
    }
    InstallDatabase(nullptr);
}
BENCHMARK(BM_RefreshTradeList)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

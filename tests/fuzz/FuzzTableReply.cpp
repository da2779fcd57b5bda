#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTargets.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "support/TestDatabases.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace Fuzz {
namespace {

// The tables a table reply may fill and the columns it may name, written out
// here on their own so that the check does not lean on the code it checks.
const std::map<QString, QStringList>& Writable()
{
    static const std::map<QString, QStringList> tables = {
        {"secu_basic_info",
         {"InnerCode", "ProductClass", "SecuCode", "Exchange", "SecuName", "SimCode", "ExtraValue", "Multiplier",
          "PriceTick", "DeliveryDate", "OpDatetime"}},
        {"vanilla_evaluation",
         {"Date",    "SecuCode", "SecuName", "HV_1M",   "HV_2M",   "HV_3M",   "HV_6M",   "HV_1Y",   "C100_1M",
          "C100_2M", "C100_3M",  "C100_6M",  "C100_1Y", "C110_1M", "C110_2M", "C110_3M", "C110_6M", "C110_1Y",
          "P100_1M", "P100_2M",  "P100_3M",  "P100_6M", "P100_1Y", "P90_1M",  "P90_2M",  "P90_3M",  "P90_6M",
          "P90_1Y",  "OpDatetime"}},
        {"daily_quote",
         {"Date", "SecuCode", "SecuName", "Open", "High", "Low", "Close", "PreClose", "Settle", "PreSettle", "IOPV",
          "Volume", "Amount", "Deal", "Interest", "OpDatetime", "Source"}},
        {"daily_quote_index", {"Date", "SecuCode", "Close", "OpDatetime"}},
        {"correlation", {"date", "origin", "target", "corr", "beta", "is_default", "OpDatetime"}},
        {"trade_calendar", {"calendarname", "date", "TradeDayOrNot", "Remark", "OpDatetime"}},
        {"trade_calendar_list", {"name", "region", "financialcenter", "Exchange", "OpDatetime"}},
        {"volatility_surface",
         {"UndrlygSecuCode", "Date", "Source", "Scenario", "Duration", "UndrlygPrice", "Volatility"}},
        {"dividend_rate", {"UndrlygSecuCode", "Source", "Date", "Duration", "InterestRate"}},
        {"risk_free_rate", {"ClassAbbr", "Source", "Date", "Duration", "InterestRate"}},
    };
    return tables;
}

// Names the first byte of a short-form input picks from: every writable table,
// tables the reply must never reach, and names that try to be SQL.
const QStringList& TableChoices()
{
    static const QStringList names = [] {
        QStringList list;
        for (const auto& table : Writable())
            list << table.first;
        list << "sync_log" << "account_user_login" << "sqlite_master" << "user_config" << "SECU_BASIC_INFO"
             << "secu_basic_info; drop table sync_log" << "daily_quote --" << "";
        return list;
    }();
    return names;
}

struct Db
{
    std::unique_ptr<DatabaseManager> manager;
    QStringList tables;
    QString countAll;   // one statement: every table's row count, in `tables` order
    QString schema;     // the schema's text, to see it unchanged
};

QString SchemaText(DatabaseManager& manager)
{
    QSqlQuery query(manager.Connection());
    if (!query.exec("select group_concat(type || ':' || name || ':' || ifnull(sql, ''), char(10)) "
                    "from (select * from sqlite_master order by name)")
        || !query.next())
        Fail("read the schema");
    return query.value(0).toString();
}

std::vector<qlonglong> Counts(Db& db)
{
    QSqlQuery query(db.manager->Connection());
    if (!query.exec(db.countAll) || !query.next())
        Fail("count the rows of every table");
    std::vector<qlonglong> counts;
    for (int i = 0; i < db.tables.size(); ++i)
        counts.push_back(query.value(i).toLongLong());
    return counts;
}

Db& Database()
{
    static Db db = [] {
        Db made;
        const QString file = QString::fromStdString(ScratchRoot()) + QStringLiteral("/table_reply.sqlite");
        {
            QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz_schema"));
            side.setDatabaseName(file);
            QString error;
            if (!side.open() || !TestDb::RunScript(side, TestDb::SchemaPath(TestDb::Backend::SQLite), &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                Fail("make the database with the schema");
            }
            side.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fuzz_schema"));
        made.manager = std::make_unique<DatabaseManager>();
        made.manager->SetDatabaseType(QStringLiteral("QSQLITE"));
        made.manager->SetSqliteFile(file);
        if (!made.manager->Connect())
            Fail("connect the database manager");
        InstallDatabase(made.manager.get());
        QSqlQuery query(made.manager->Connection());
        if (!query.exec("select name from sqlite_master where type = 'table' order by name"))
            Fail("list the tables");
        QStringList counts;
        while (query.next()) {
            const QString name = query.value(0).toString();
            made.tables << name;
            counts << QStringLiteral("(select count(*) from \"%1\")").arg(name);
        }
        made.countAll = QStringLiteral("select ") + counts.join(QLatin1Char(','));
        made.schema = SchemaText(*made.manager);
        for (qlonglong count : Counts(made))
            if (count != 0)
                Fail("a fresh schema holds no rows");
        return made;
    }();
    return db;
}

QJsonObject ReplyOf(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (bytes.startsWith('{'))
        return QJsonDocument::fromJson(bytes).object();
    // Short form: a table picked by the first byte, then fields, rows,
    // newest change time and status on lines of their own.
    QJsonObject reply;
    if (bytes.isEmpty())
        return reply;
    reply.insert("table", TableChoices()[static_cast<uint8_t>(bytes[0]) % TableChoices().size()]);
    const QList<QByteArray> lines = bytes.mid(1).split('\n');
    const char* const keys[] = {"fields", "data", "maxOpDatetime", "status", "errMsg"};
    for (int i = 0; i < lines.size() && i < 5; ++i)
        reply.insert(keys[i], QString::fromUtf8(lines[i]));
    return reply;
}

} // namespace

// A table reply writes only into the table it names, when that is a table the
// server fills, and only with columns of that table; sync_log gets at most one
// row, and user_config at most the point where that table's synchronisation
// goes on; a refused reply changes nothing; the schema never changes.
int TableReply(const uint8_t* data, size_t size)
{
    Db& db = Database();
    const QJsonObject reply = ReplyOf(data, size);
    QStringList out;
    const bool ok = SaveServerTableData(reply, out);
    FUZZ_CHECK(out.size() == 4);

    const QString table = reply.value("table").toString();
    const auto writable = Writable().find(table);
    const std::vector<qlonglong> counts = Counts(db);
    bool changed = false;
    for (int i = 0; i < db.tables.size(); ++i) {
        if (counts[i] == 0)
            continue;
        changed = true;
        const QString& name = db.tables[i];
        if (name == QLatin1String("sync_log")) {
            FUZZ_CHECK(counts[i] == 1);
            continue;
        }
        if (name == QLatin1String("user_config")) {
            // Only where the synchronisation of the named table goes on.
            FUZZ_CHECK(counts[i] == 1 && GetSyncTableCode(table) != 0);
            QSqlQuery point(db.manager->Connection());
            FUZZ_CHECK(point.exec(QStringLiteral("select user, parameterName from user_config")) && point.next() &&
                       point.value(0).toString() == QLatin1String("local_config") &&
                       point.value(1).toString() == QStringLiteral("sync.") + table);
            continue;
        }
        FUZZ_CHECK(writable != Writable().end() && name == table);
    }
    FUZZ_CHECK(ok || !changed);
    if (changed) {
        FUZZ_CHECK(ok);
        for (const QString& field : reply.value("fields").toString().split(QLatin1Char(','))) {
            bool known = false;
            for (const QString& column : writable->second)
                known |= field.trimmed().compare(column, Qt::CaseInsensitive) == 0;
            FUZZ_CHECK(known);
        }
    }
    FUZZ_CHECK(SchemaText(*db.manager) == db.schema);

    // Back to empty tables for the next input.
    if (changed) {
        QSqlQuery query(db.manager->Connection());
        for (int i = 0; i < db.tables.size(); ++i)
            if (counts[i] != 0 && !query.exec(QStringLiteral("delete from \"%1\"").arg(db.tables[i])))
                Fail("empty a table again");
    }
    return 0;
}

} // namespace Fuzz

#include "app/ServerTableSync.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

QString JsonText(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// A table the server may fill through a table reply, with its operation code
// (0: not synchronised, no sync_log row), the columns it may write, for a
// synchronised table its key (the tie-break among rows of one change time),
// and the synchronised table its rows must name a row of, if any.
struct ServerTable
{
    const char* name;
    int code;
    std::vector<const char*> columns;
    std::vector<const char*> key;
    const char* parent = nullptr;
};

std::vector<const char*> VanillaColumns()
{
    std::vector<const char*> columns = {"Date", "SecuCode", "SecuName"};
    static const char* const values[] = {
        "HV_1M",   "HV_2M",   "HV_3M",   "HV_6M",   "HV_1Y",   "C100_1M", "C100_2M", "C100_3M", "C100_6M",
        "C100_1Y", "C110_1M", "C110_2M", "C110_3M", "C110_6M", "C110_1Y", "P100_1M", "P100_2M", "P100_3M",
        "P100_6M", "P100_1Y", "P90_1M",  "P90_2M",  "P90_3M",  "P90_6M",  "P90_1Y"};
    columns.insert(columns.end(), std::begin(values), std::end(values));
    columns.push_back("OpDatetime");
    return columns;
}

// The tables of the start-up synchronisation and of the data-market downloads.
// Table and column names reach SQL only from this list, never from a reply.
const std::vector<ServerTable>& ServerTables()
{
    static const std::vector<ServerTable> tables = {
        {"secu_basic_info", 7,
         {"InnerCode", "ProductClass", "SecuCode", "Exchange", "SecuName", "SimCode", "ExtraValue", "Multiplier",
          "PriceTick", "DeliveryDate", "OpDatetime"},
         {"InnerCode"}},
        {"vanilla_evaluation", 8, VanillaColumns(), {"Date", "SecuCode"}},
        {"daily_quote", 9,
         {"Date", "SecuCode", "SecuName", "Open", "High", "Low", "Close", "PreClose", "Settle", "PreSettle", "IOPV",
          "Volume", "Amount", "Deal", "Interest", "OpDatetime", "Source"},
         {"Date", "SecuCode"}},
        {"daily_quote_index", 10, {"Date", "SecuCode", "Close", "OpDatetime"}, {"Date", "SecuCode"}},
        {"correlation", 11, {"date", "origin", "target", "corr", "beta", "is_default", "OpDatetime"},
         {"date", "origin", "target"}},
        {"trade_calendar", 12, {"calendarname", "date", "TradeDayOrNot", "Remark", "OpDatetime"},
         {"calendarname", "date"}, "trade_calendar_list"},
        {"trade_calendar_list", 13, {"name", "region", "financialcenter", "Exchange", "OpDatetime"}, {"name"}},
        {"volatility_surface", 0,
         {"UndrlygSecuCode", "Date", "Source", "Scenario", "Duration", "UndrlygPrice", "Volatility"},
         {}},
        {"dividend_rate", 0, {"UndrlygSecuCode", "Source", "Date", "Duration", "InterestRate"}, {}},
        {"risk_free_rate", 0, {"ClassAbbr", "Source", "Date", "Duration", "InterestRate"}, {}},
    };
    return tables;
}

const ServerTable* FindServerTable(const QString& name)
{
    for (const ServerTable& table : ServerTables())
        if (name == QLatin1String(table.name))
            return &table;
    return nullptr;
}

const QRegularExpression& TimeShape()
{
    static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));
    return shape;
}

bool IsTimeText(const QString& text)
{
    return TimeShape().match(text).hasMatch();
}

// The SQL literals of key values: integers bare, everything else quoted once.
// Empty when a value is missing or NULL (key columns never hold NULL).
QString KeyLiterals(const QVariantList& values)
{
    QStringList literals;
    for (const QVariant& value : values) {
        if (value.isNull())
            return QString();
        if (value.type() == QVariant::LongLong)
            literals << QString::number(value.toLongLong());
        else
            literals << SqlLiteral(value.toString());
    }
    return literals.join(QLatin1Char(','));
}

// A stored key, read back and quoted again: it only ever reaches a statement
// as literals of our own making. Empty when it does not fit the table's key.
QString RequotedKey(const ServerTable& table, const QString& stored)
{
    QVariantList values;
    if (stored.isEmpty() || !ParseSqlValueList(stored, values) ||
        values.size() != static_cast<int>(table.key.size()))
        return QString();
    return KeyLiterals(values);
}

// Where a synchronisation goes on inside the rows of one change time: the
// time and the key of the last row received, kept per table among the
// program's own settings. Each batch records both when its rows came in
// change order with their key; otherwise the key is cleared.
const char* const kResumeUser = "local_config";

QString ResumeName(const ServerTable& table)
{
    return QStringLiteral("sync.") + QLatin1String(table.name);
}

QString ResumeSelect(const ServerTable& table)
{
    return QStringLiteral("select parameter from user_config where user = ") + SqlLiteral(QLatin1String(kResumeUser)) +
           QStringLiteral(" and parameterName = ") + SqlLiteral(ResumeName(table));
}

// None when the read failed; an empty point when nothing is recorded.
std::optional<SyncPoint> ReadResume(const ServerTable& table)
{
    SyncPoint point;
    const std::unique_ptr<QSqlQuery> query = RunOwnQuery(ResumeSelect(table));
    if (!query)
        return std::nullopt;
    if (!query->next())
        return point;
    const QJsonObject stored = QJsonDocument::fromJson(query->value(0).toString().toUtf8()).object();
    point.time = stored.value(QStringLiteral("time")).toString();
    point.key = stored.value(QStringLiteral("key")).toString();
    return point;
}

bool WriteResume(DatabaseManager& db, const ServerTable& table, const SyncPoint& point)
{
    bool exists = false;
    {
        const std::unique_ptr<QSqlQuery> query = RunOwnQuery(ResumeSelect(table));
        if (!query)
            return false;
        exists = query->next();
    }
    if (!exists && point.key.isEmpty())
        return true;  // nothing to clear
    QJsonObject stored;
    stored.insert(QStringLiteral("time"), point.time);
    stored.insert(QStringLiteral("key"), point.key);
    const QString value = SqlLiteral(QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    const QString user = SqlLiteral(QLatin1String(kResumeUser));
    const QString name = SqlLiteral(ResumeName(table));
    return db.Exec(exists ? QStringLiteral("update user_config set parameter = %1 where user = %2 and "
                                           "parameterName = %3;")
                                .arg(value, user, name)
                          : QStringLiteral("insert into user_config values (%1, %2, %3);").arg(user, name, value));
}

// The reply's rows, checked against the table's known columns.
struct CheckedRows
{
    const ServerTable* table = nullptr;
    QStringList columns;          // canonical names, in the reply's order
    std::vector<QVariantList> rows;
    QString problem;
};

bool CheckReply(const QString& tableName, const QString& fields, const QStringList& rows, CheckedRows& out)
{
    out.table = FindServerTable(tableName);
    if (!out.table) {
        out.problem = QStringLiteral("not a table the server fills");
        return false;
    }
    for (const QString& raw : fields.split(QLatin1Char(','))) {
        const QString wanted = raw.trimmed();
        QString canonical;
        for (const char* column : out.table->columns)
            if (wanted.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                canonical = QLatin1String(column);
        if (canonical.isEmpty()) {
            out.problem = QStringLiteral("unknown column '%1'").arg(wanted.left(64));
            return false;
        }
        if (out.columns.contains(canonical)) {
            out.problem = QStringLiteral("column '%1' given twice").arg(canonical);
            return false;
        }
        out.columns << canonical;
    }
    out.rows.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QVariantList values;
        if (!ParseSqlValueList(rows[i], values)) {
            out.problem = QStringLiteral("row %1 is not a list of values").arg(i + 1);
            return false;
        }
        if (values.size() != out.columns.size()) {
            out.problem = QStringLiteral("row %1 has %2 values for %3 columns")
                              .arg(i + 1)
                              .arg(values.size())
                              .arg(out.columns.size());
            return false;
        }
        out.rows.push_back(std::move(values));
    }
    return true;
}

// The data statement for `count` rows. A row whose key exists is updated in
// place ("replace" would delete it first, which a referencing foreign key
// refuses, e.g. calendar days of a calendar list entry); SQLite's "or replace"
// still turns a NULL into the column's default as "replace into" did.
// When the rows carry their change time, a stored row that changed later than
// the received one (the user's own close, say) is left as it is: the newer
// row wins, and a missing time counts as the oldest. Rows without a time (the
// curve downloads) replace what is stored.
QString DataStatement(DatabaseManager& db, const CheckedRows& checked, int count)
{
    QStringList marks;
    for (int i = 0; i < checked.columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << one;
    const QString table = QLatin1String(checked.table->name);
    const QString columns = checked.columns.join(QLatin1Char(','));
    const QString values = all.join(QLatin1Char(','));
    const QString time = QStringLiteral("OpDatetime");
    const bool timed = !checked.table->key.empty() && checked.columns.contains(time);
    if (!db.IsServerDatabase()) {
        if (!timed)
            return QStringLiteral("replace into %1 (%2) values %3").arg(table, columns, values);
        QStringList key;
        for (const char* column : checked.table->key)
            key << QLatin1String(column);
        QStringList sets;
        for (const QString& column : checked.columns)
            sets << QStringLiteral("%1=excluded.%1").arg(column);
        return QStringLiteral("insert or replace into %1 (%2) values %3 on conflict (%4) do update set %5 "
                              "where not coalesce(%1.OpDatetime, '') > coalesce(excluded.OpDatetime, '')")
            .arg(table, columns, values, key.join(QLatin1Char(',')), sets.join(QLatin1Char(',')));
    }
    // MySQL assigns in order: the time goes last, so that every test reads the stored one.
    const QString keep = QStringLiteral("coalesce(OpDatetime, '') > coalesce(values(OpDatetime), '')");
    QStringList updates;
    for (const QString& column : checked.columns)
        if (!timed || column != time)
            updates << (timed ? QStringLiteral("%1=if(%2, %1, values(%1))").arg(column, keep)
                              : QStringLiteral("%1=values(%1)").arg(column));
    if (timed)
        updates << QStringLiteral("%1=if(%2, %1, values(%1))").arg(time, keep);
    return QStringLiteral("insert into %1 (%2) values %3 on duplicate key update %4")
        .arg(table, columns, values, updates.join(QLatin1Char(',')));
}

// The synchronised tables brought up to date in this round of the start-up
// synchronisation: their reply held no row.
std::mutex upToDateMutex;
std::set<QString> upToDate;

void MarkUpToDate(const QString& table)
{
    const std::lock_guard<std::mutex> lock(upToDateMutex);
    upToDate.insert(table);
}

bool IsUpToDate(const char* table)
{
    const std::lock_guard<std::mutex> lock(upToDateMutex);
    return upToDate.count(QLatin1String(table)) != 0;
}

// A row naming a row of another table that the local database lacks.
bool IsMissingParent(DatabaseManager& db, const QSqlError& error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (!numeric)
        return false;
    if (!db.IsServerDatabase())
        return (code & 0xff) == 19 && error.databaseText().contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive);
    return code == 1452 || code == 1216;
}

// True for the errors of one row's values that the local table refuses for
// good (a NULL or too long value, a duplicate key, a failed check), as
// opposed to a fault of the statement, the table or the link. A missing
// referenced row is waited for while its table may still bring it (the whole
// batch is then asked for again); once that table is up to date in this round
// it never comes, and the row is refused like any other.
bool IsRowRefusal(DatabaseManager& db, const ServerTable& table, const QSqlError& error)
{
    if (IsMissingParent(db, error))
        return table.parent && IsUpToDate(table.parent);
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (!numeric)
        return false;
    if (!db.IsServerDatabase()) {
        // SQLite: CONSTRAINT, MISMATCH, TOOBIG, RANGE, also as extended codes.
        const int primary = code & 0xff;
        return primary == 19 || primary == 20 || primary == 18 || primary == 25;
    }
    static const int refusals[] = {1048, 1062, 1264, 1265, 1292, 1364, 1366, 1406, 3819, 4025};
    return std::find(std::begin(refusals), std::end(refusals), code) != std::end(refusals);
}

// The key of a row for a log line: the key columns' literals (NULL for a
// missing value), or the row's number for a table without a key.
QString RowKeyText(const CheckedRows& checked, size_t row)
{
    QStringList parts;
    for (const char* column : checked.table->key) {
        const int at = checked.columns.indexOf(QLatin1String(column));
        const QVariant value = at < 0 ? QVariant() : checked.rows[row][at];
        parts << (value.isNull() ? QStringLiteral("NULL") : SqlLiteral(value.toString()));
    }
    if (parts.isEmpty())
        return QStringLiteral("row %1").arg(row + 1);
    return parts.join(QLatin1Char(','));
}

// Runs rows [first, first + count) as one statement on query, the values bound.
bool RunRows(DatabaseManager& db, QSqlQuery& query, const CheckedRows& checked, size_t first, int count,
             QSqlError* error)
{
    bool ok = query.prepare(DataStatement(db, checked, count));
    for (int i = 0; ok && i < count; ++i)
        for (const QVariant& value : checked.rows[first + static_cast<size_t>(i)])
            query.addBindValue(value);
    ok = ok && db.Run(query, QString(), error);
    if (!ok && error && error->type() == QSqlError::NoError)
        *error = query.lastError();
    return ok;
}

// Rows of a batch that name a row of the parent table this database lacks
// while that table may still bring it: they are not written and wait for the
// next start, the rest of the batch is written.
struct HeldRows
{
    size_t first = 0;  // the first held row, when count > 0
    int count = 0;
};

bool WaitsForParent(DatabaseManager& db, const ServerTable& table, const QSqlError& error)
{
    return table.parent && IsMissingParent(db, error) && !IsUpToDate(table.parent);
}

// Runs the rows in statements of a bounded number of bound values (SQLite
// accepts at most 32766 in one statement), all in one transaction: a failure
// leaves the table as it was. A row the local table refuses is skipped with
// one log line, so that one bad server row never blocks the rest of a table;
// rows that wait for their parent row are held back, one line for them all.
bool WriteRows(DatabaseManager& db, const CheckedRows& checked, HeldRows* held = nullptr)
{
    HeldRows waiting;
    const int perRow = std::max(1, static_cast<int>(checked.columns.size()));
    const int perStatement = std::max(1, std::min(1000, 30000 / perRow));
    const QString what = QStringLiteral("of the '%1' data").arg(QLatin1String(checked.table->name));
    if (!db.Transaction()) {
        BeginFailed(db, what);
        return false;
    }
    QSqlQuery* query = db.GetQuery();
    bool ok = query != nullptr;
    for (size_t first = 0; ok && first < checked.rows.size(); first += perStatement) {
        const int count = static_cast<int>(std::min<size_t>(perStatement, checked.rows.size() - first));
        QSqlError error;
        if (RunRows(db, *query, checked, first, count, &error))
            continue;
        // A refused statement changed nothing: its rows go one by one, and
        // only the refused ones stay out.
        ok = IsRowRefusal(db, *checked.table, error) || (held && WaitsForParent(db, *checked.table, error));
        for (int i = 0; ok && i < count; ++i) {
            const size_t row = first + static_cast<size_t>(i);
            if (RunRows(db, *query, checked, row, 1, &error))
                continue;
            if (held && WaitsForParent(db, *checked.table, error)) {
                if (waiting.count++ == 0)
                    waiting.first = row;
                continue;
            }
            ok = IsRowRefusal(db, *checked.table, error);
            if (ok)
                LOG_WARN("Skipped a '%s' row that the local table refuses (key %s): %s", checked.table->name,
                         Utf8(RowKeyText(checked, row).left(200)).constData(), Utf8(error.text()).constData());
        }
        if (!ok)
            LogSqlError(query->lastQuery().left(200), error);
    }
    if (query)
        query->finish();
    if (!ok) {
        RollBackGroup(db);
        return false;
    }
    // A batch of unknown outcome is asked for again: its rows replace what is stored.
    if (!CommitOrRollBack(db, what).Stored())
        return false;
    if (waiting.count > 0)
        LOG_WARN("%d '%s' rows name '%s' rows this database lacks yet (the first, key %s): they wait for the "
                 "next start, the other rows are stored.",
                 waiting.count, checked.table->name, checked.table->parent,
                 Utf8(RowKeyText(checked, waiting.first).left(200)).constData());
    if (held)
        *held = waiting;
    return true;
}

// Where a batch ends: the change time and key of its last row, when the rows
// came in change order and carry the whole key. Empty otherwise (the caller
// then falls back to the batch's times alone).
SyncPoint EndOfBatch(const CheckedRows& checked)
{
    const int opColumn = checked.columns.indexOf(QStringLiteral("OpDatetime"));
    if (opColumn < 0 || checked.rows.empty() || checked.table->key.empty())
        return SyncPoint();
    QString previous;
    for (const QVariantList& values : checked.rows) {
        const QString time = values[opColumn].toString();
        if (!IsTimeText(time) || time < previous)
            return SyncPoint();
        previous = time;
    }
    QVariantList keyValues;
    for (const char* column : checked.table->key) {
        const int at = checked.columns.indexOf(QLatin1String(column));
        if (at < 0)
            return SyncPoint();
        keyValues << checked.rows.back()[at];
    }
    SyncPoint end;
    end.key = KeyLiterals(keyValues);
    if (!end.key.isEmpty())
        end.time = previous;
    return end;
}

bool InsertSyncLog(DatabaseManager& db, const SyncLogRow& row)
{
    QSqlQuery* query = db.GetQuery();
    if (!query || !query->prepare(QStringLiteral("insert into sync_log values (?, ?, ?, ?);")))
        return false;
    query->addBindValue(row.OpCode);
    query->addBindValue(row.SaveDatetime);
    query->addBindValue(row.RecordDatetime.isEmpty() ? QVariant(QVariant::String) : QVariant(row.RecordDatetime));
    query->addBindValue(row.Remark);
    const bool ok = db.Exec(QString());
    query->finish();
    return ok;
}

// The data first, then the resume point, then the log row; not one
// transaction: when only the log fails the rows stay saved and the next
// synchronisation starts again from the previous recorded time (replacing
// them does no harm). A log row without its point would skip the rest of the
// batch's last time; a point without its log row is ignored (its time is not
// the recorded one).
//
// Rows held back for their parent are asked for again: the next start goes
// on after the last row before the first of them (the rows after it are
// written again, which does no harm), or from where this one began when
// that point cannot be told.
bool UploadWithLog(DatabaseManager& db, const CheckedRows& checked, SyncLogRow log, SyncPoint resume)
{
    HeldRows held;
    if (!WriteRows(db, checked, &held)) {
        LOG_ERROR("Failed to upload the data to our database.");
        return false;
    }
    if (held.count > 0) {
        CheckedRows before = checked;
        before.rows.resize(held.first);
        resume = EndOfBatch(before);
        if (resume.key.isEmpty())
            return true;
        log.RecordDatetime = resume.time;
    }
    if (!WriteResume(db, *checked.table, resume)) {
        LOG_ERROR("Failed to record where the synchronisation of '%s' goes on.", checked.table->name);
        return false;
    }
    if (!InsertSyncLog(db, log)) {
        LOG_ERROR("Failed to insert the op log into sync_log.");
        return false;
    }
    return true;
}

} // namespace

void BeginSyncRound()
{
    const std::lock_guard<std::mutex> lock(upToDateMutex);
    upToDate.clear();
}

int GetSyncTableCode(const QString& table)
{
    const ServerTable* found = FindServerTable(table);
    return found ? found->code : 0;
}

const char* SyncOpCodeName(int code)
{
    static const char* const names[] = {"INDEX_WEIGHT",       "SHARE_DIVIDEND", "STOCK_BASIC_INFO",
                                        "FUTURE_BASIC_INFO",  "FUND_BASIC_INFO", "INDEX_BASIC_INFO",
                                        "secu_basic_info",    "vanilla_evaluation", "daily_quote",
                                        "daily_quote_index",  "correlation",    "trade_calendar",
                                        "trade_calendar_list"};
    if (code >= 1 && code <= 13)
        return names[code - 1];
    return "INVALID_OPCODE";
}

QString GetLatestSyncTime(int code, const QString& format)
{
    DatabaseManager* db = GetDatabase();
    QString expression;
    if (db && db->IsServerDatabase()) {
        expression = QStringLiteral("date_format(max(RecordDatetime), %1)").arg(SqlLiteral(format));
    } else {
        QString sqliteFormat = format;
        sqliteFormat.replace(QLatin1String("%i"), QLatin1String("%M")).replace(QLatin1String("%s"), QLatin1String("%S"));
        expression = QStringLiteral("strftime(%1, MAX(RecordDatetime))").arg(SqlLiteral(sqliteFormat));
    }
    const QString sql =
        QStringLiteral("select %1 from sync_log where OpCode = '%2'").arg(expression, QString::number(code));
    if (!db || !db->Exec(sql) || !db->GetQuery()) {
        LOG_ERROR("Failed to get Latest RecordDatetime from sync_log for OpCode '%d' [%s]", code,
                  SyncOpCodeName(code));
        return QString();
    }
    QSqlQuery* query = db->GetQuery();
    QString latest = QStringLiteral("");
    if (query->next() && !query->value(0).isNull())
        latest = query->value(0).toString();
    query->finish();
    return latest;
}

std::optional<QString> SyncStartTime(const QString& table, const QDate& today)
{
    QString start = GetLatestSyncTime(GetSyncTableCode(table), QStringLiteral("%Y-%m-%d %H:%i:%s"));
    if (start.isNull())
        return std::nullopt;
    if (start.isEmpty())
        start = QStringLiteral("2020-01-01 00:00:00");
    if (table == QLatin1String("vanilla_evaluation")) {
        const QString weekStart =
            today.addDays(-today.dayOfWeek()).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        if (start < weekStart)
            start = weekStart;
    }
    return start;
}

std::optional<SyncPoint> SyncStartPoint(const QString& table, const QDate& today)
{
    const std::optional<QString> time = SyncStartTime(table, today);
    if (!time)
        return std::nullopt;
    SyncPoint point;
    point.time = *time;
    const ServerTable* known = FindServerTable(table);
    if (!known || known->code == 0 || known->key.empty())
        return point;
    // Without its key a batch cut among rows of one time would skip the rest.
    const std::optional<SyncPoint> resume = ReadResume(*known);
    if (!resume)
        return std::nullopt;
    if (resume->time == point.time)
        point.key = RequotedKey(*known, resume->key);
    return point;
}

QString SyncStatement(const QString& table, const SyncPoint& start, int limit)
{
    const ServerTable* known = FindServerTable(table);
    QStringList key;
    if (known)
        for (const char* column : known->key)
            key << QLatin1String(column);
    const QString time = SqlLiteral(start.time);
    QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where ");
    // The time bound stands alone at the top, so that an index on OpDatetime
    // serves the tie-break form as well.
    if (!key.isEmpty() && !start.key.isEmpty())
        sql += QStringLiteral("OpDatetime >= ") + time + QStringLiteral(" and (OpDatetime > ") + time +
               QStringLiteral(" or (") + key.join(QStringLiteral(", ")) + QStringLiteral(") > (") + start.key +
               QStringLiteral("))");
    else
        sql += QStringLiteral("OpDatetime > ") + time;
    sql += QStringLiteral(" order by OpDatetime");
    for (const QString& column : key)
        sql += QStringLiteral(", ") + column;
    if (limit > 0)
        sql += QStringLiteral(" limit ") + QString::number(limit);
    return sql;
}

QJsonObject SyncRequest(const QString& table, const SyncPoint& start, int limit)
{
    QJsonObject inner;
    inner.insert(QStringLiteral("table"), table);
    inner.insert(QStringLiteral("sql"), SyncStatement(table, start, limit));
    QJsonObject request;
    request.insert(QStringLiteral("sql"), inner);
    return request;
}

bool ParseSqlValueList(const QString& row, QVariantList& values)
{
    static const QRegularExpression integer(QStringLiteral(R"(^[+-]?\d+$)"));
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    values.clear();
    const int n = row.size();
    int pos = 0;
    for (;;) {
        while (pos < n && row[pos].isSpace())
            ++pos;
        if (pos < n && row[pos] == QLatin1Char('\'')) {
            // Not a null text: an empty literal is an empty value, never NULL.
            QString text = QStringLiteral("");
            ++pos;
            for (;;) {
                if (pos >= n)
                    return false;  // no closing quote
                if (row[pos] == QLatin1Char('\'')) {
                    if (pos + 1 < n && row[pos + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                text += row[pos++];
            }
            values << QVariant(text);
        } else {
            int end = pos;
            while (end < n && row[end] != QLatin1Char(','))
                ++end;
            const QString token = row.mid(pos, end - pos).trimmed();
            pos = end;
            bool ok = false;
            if (token.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
                values << QVariant(QVariant::String);
            } else if (integer.match(token).hasMatch()) {
                const qlonglong value = token.toLongLong(&ok);
                values << (ok ? QVariant(value) : QVariant(token));
            } else if (number.match(token).hasMatch()) {
                values << QVariant(token);
            } else {
                return false;
            }
        }
        while (pos < n && row[pos].isSpace())
            ++pos;
        if (pos >= n)
            return true;
        if (row[pos] != QLatin1Char(','))
            return false;
        ++pos;
    }
}

QString SyncContinuationTime(const QStringList& times, const QString& replyMax, bool cut)
{
    QStringList valid;
    for (const QString& time : times)
        if (IsTimeText(time))
            valid << time;
    std::sort(valid.begin(), valid.end());
    if (valid.isEmpty())
        return IsTimeText(replyMax) ? replyMax : QString();
    if (!cut)
        return valid.last();
    const QString newest = valid.last();
    for (int i = valid.size() - 1; i >= 0; --i)
        if (valid[i] < newest)
            return valid[i];
    LOG_WARN("All %d rows of the batch changed at %s: rows of that time beyond them are not asked for again.",
             static_cast<int>(valid.size()), Utf8(newest).constData());
    return newest;
}

bool SaveServerTableData(const QJsonObject& reply, QStringList& out)
{
    const QString table = JsonText(reply, "table");
    const QString status = JsonText(reply, "status");
    const QString errMsg = JsonText(reply, "errMsg");
    const QString fields = JsonText(reply, "fields");
    const QStringList rows = JsonText(reply, "data").split(QStringLiteral(";$$;"), Qt::SkipEmptyParts);
    out << table << status << QString::number(rows.size()) << errMsg;
    const int count = rows.size();

    const bool failedReply = reply.contains(QStringLiteral("status")) && status.trimmed() != QLatin1String("1");
    if (rows.isEmpty()) {
        // Nothing new since the last synchronisation is the usual answer; only
        // a failed reply is worth a warning.
        Logger::Instance().Print(failedReply ? Logger::Warn : Logger::Info, "No '%s' data downloaded from server",
                                 Utf8(table).constData());
        if (!failedReply && GetSyncTableCode(table) != 0)
            MarkUpToDate(table);
        return true;
    }

    // Rows of a reply that the server marks as failed are not trusted.
    if (failedReply) {
        LOG_ERROR("Failed to save the '%s' data (rows:%d) to client db: server status %s",
                  Utf8(table.left(64)).constData(), count, Utf8(status.left(16)).constData());
        return false;
    }

    CheckedRows checked;
    bool ok = CheckReply(table, fields, rows, checked);
    if (!ok)
        LOG_ERROR("Refused the '%s' data from server: %s", Utf8(table.left(64)).constData(),
                  Utf8(checked.problem).constData());
    DatabaseManager* db = GetDatabase();
    if (ok && !db) {
        LOG_ERROR("No database for the '%s' data.", Utf8(table).constData());
        ok = false;
    }
    if (ok && checked.table->code != 0) {
        const int opColumn = checked.columns.indexOf(QStringLiteral("OpDatetime"));
        QStringList times;
        if (opColumn >= 0)
            for (const QVariantList& values : checked.rows)
                times << values[opColumn].toString();
        SyncLogRow log;
        log.OpCode = checked.table->code;
        log.SaveDatetime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // The next start goes on after the last row, time and key, however
        // many rows share that time: a server may send fewer rows than asked
        // for and nothing in its reply tells, and the ">=" request brings
        // nothing twice after a whole batch. Rows the local table refused
        // count as received: the next start goes on past them.
        const bool full = count >= kSyncRowLimit;
        SyncPoint resume = EndOfBatch(checked);
        if (resume.key.isEmpty())
            resume.time = SyncContinuationTime(times, JsonText(reply, "maxOpDatetime"), full);
        log.RecordDatetime = resume.time;
        log.Remark = QStringLiteral("Load the %1 From Server with data size %2").arg(table).arg(count);
        // Rows came, so more may follow at the next start however few they
        // were: a server may cap its replies below our limit and say nothing
        // of it. Only an empty reply tells that the table is whole.
        ok = UploadWithLog(*db, checked, log, resume);
    } else if (ok) {
        ok = WriteRows(*db, checked);
    }

    if (ok)
        LOG_INFO("Success to save the '%s' data (rows:%d)", Utf8(table).constData(), count);
    else
        LOG_ERROR("Failed to save the '%s' data (rows:%d) to client db.", Utf8(table.left(64)).constData(), count);
    return ok;
}

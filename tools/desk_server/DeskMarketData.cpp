/*
 * Answers the data market's 15/0 requests and sets up the curve tables those requests read.
 * HandleDataQuery has DeskMarketQuery::Parse turn the client's text into a statement of the
 * server's own, lets TakeDownload charge the user when that statement is counted, and hands it to
 * Run, which executes it and renders the rows as text. Refusals and results leave by the same 15/1
 * reply, told apart by its status. The download counts are shared by the whole process behind one
 * mutex. CreateMarketData is registered beside the handler as a demo data step.
 */
#include "DeskDemoMarket.h"
#include "DeskExtensions.h"
#include "DeskMarketQuery.h"
#include "DeskServerCore.h"
#include "DeskSession.h"
#include "foundation/DeskClock.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "net/ProtocolJson.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>
#include <map>
#include <mutex>

// The market data messages of the desk server: the data market's queries and
// downloads (15/0, answered in fragments as 15/1), the curve tables and their
// demo rows.

namespace {

// Both names are stored in the Source column. They hold Chinese characters, so they must be
// decoded with fromUtf8; fromLatin1 would garble them.
const char* const kOwnSource = "Brennic估值";
const char* const kOtherSource = "万得估值";

// Counted requests per server, user and day; the limit is the user's
// DownloadLimit.
struct DownloadCounts
{
    std::mutex mutex;
    // The core's address is only a key, so two servers in one process count apart. The value is
    // the last day counted and the requests used on it; it lives in memory, so a restarted process
    // counts from zero.
    std::map<std::pair<const DeskServerCore*, QString>, std::pair<QDate, int>> used;
};

DownloadCounts& Counts()
{
    static DownloadCounts counts;
    return counts;
}

QString Literal(const QVariant& value)
{
    // This test has to come before the type switch: a null QVariant still carries a type, and a
    // null number would otherwise be written as 0.
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return SqlLiteral(value.toString());
    }
}

// What Run brings back: either ok with the column names and one comma-joined text per row, or an
// error with both lists empty.
struct Result
{
    bool ok = false;
    QString error;
    QStringList fields;
    QStringList rows;
    QString maxOpDatetime;
};

// Runs a parsed query while WithDatabase holds the connection. Each early return in the lambda
// leaves ok false with the driver's message in error; the rows are gathered in memory, so the
// reply is built after the database is released.
Result Run(DeskSession& session, const DeskMarketQuery& query)
{
    Result result;
    const bool open = session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // The rows are read once from first to last, so the driver need not keep them for going
        // back.
        q.setForwardOnly(true);
        if (!q.prepare(query.sql)) {
            result.error = q.lastError().text();
            return;
        }
        // Values are bound by position, so their order must be that of the "?" marks in the
        // statement.
        for (const QVariant& v : query.values)
            q.addBindValue(v);
        if (!q.exec()) {
            result.error = q.lastError().text();
            return;
        }
        // The names come from the record and not from a row, so a query that finds nothing still
        // reports its columns.
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            result.fields << record.fieldName(i);
        const int opColumn = result.fields.indexOf(QStringLiteral("OpDatetime"));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < record.count(); ++i)
                values << Literal(q.value(i));
            result.rows << values.join(QLatin1Char(','));
            // The comparison is of text, so it finds the latest time only while the column's
            // format sorts by time. Without an OpDatetime column opColumn is -1 and the maximum
            // stays empty.
            if (opColumn >= 0 && q.value(opColumn).toString() > result.maxOpDatetime)
                result.maxOpDatetime = q.value(opColumn).toString();
        }
        result.ok = true;
    });
    if (!open)
        result.error = QStringLiteral("database not open");
    return result;
}

// True when the user may make one more counted request today (and counts it).
bool TakeDownload(DeskSession& session, const QString& user)
{
    // Stays 0 when the user is not found or the read fails, and a limit of 0 refuses every counted
    // request. It is read anew each time, so a changed limit holds from the next request.
    int limit = 0;
    session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT DownloadLimit FROM account_user_login WHERE UserID = ?"));
        q.addBindValue(user);
        if (q.exec() && q.next())
            limit = q.value(0).toInt();
    });
    DownloadCounts& counts = Counts();
    // Taken after the database read, so the two are not held together. The test and the increment
    // share the lock, so two requests at once cannot both take the last download.
    std::lock_guard<std::mutex> lock(counts.mutex);
    auto& entry = counts.used[{&session.Core(), user}];
    // The allowance is the desk's day's: it starts again when the clock's date moves on.
    const QDate today = GetTodayDate();
    // A new entry holds a null date, which differs from today, so a user's first request and the
    // first of a new day both start from 0.
    if (entry.first != today)
        entry = {today, 0};
    // With a limit of 3 the requests that find 0, 1 and 2 used pass, and the fourth, finding 3, is
    // refused.
    if (entry.second >= limit)
        return false;
    // Counted before the query runs, so a query that then fails in the database has still used
    // one.
    ++entry.second;
    return true;
}

void HandleDataQuery(DeskSession& session, const QByteArray& payload)
{
    const QJsonObject request = PayloadObject(payload);
    const QJsonObject inner = request.value(QStringLiteral("sql")).toObject();
    const QString table = inner.value(QStringLiteral("table")).toString();
    const QString sql = inner.value(QStringLiteral("sql")).toString();

    QJsonObject reply;
    reply.insert(QStringLiteral("table"), table);
    if (request.contains(QStringLiteral("saveParams")))
        reply.insert(QStringLiteral("saveParams"), request.value(QStringLiteral("saveParams")));

    QString error;
    Result result;
    const QString user = session.User();
    const DeskMarketQuery query = DeskMarketQuery::Parse(table, sql);
    // The order matters: a request without a login or with a refused statement never reaches
    // TakeDownload and costs nothing.
    if (user.isEmpty())
        error = QStringLiteral("请先登录!");
    else if (!query.ok)
        error = QStringLiteral("不支持的查询: ") + query.error;
    // The statement's shape decides what counts; the client's "isNotCheckLimit" does not.
    else if (query.counted && !TakeDownload(session, user))
        error = QStringLiteral("达到今日下载上限!");
    else {
        result = Run(session, query);
        if (!result.ok)
            error = QStringLiteral("查询失败: ") + result.error;
    }
    // The client chooses the length of both texts, so they are cut to 64 and 200 characters for
    // the log.
    if (!error.isEmpty())
        LOG_WARN("Desk server: data query on %s refused (%s): %s", table.left(64).toUtf8().constData(),
                 error.toUtf8().constData(), sql.left(200).toUtf8().constData());
    // The status tells a refusal from a query that found nothing, since data is empty in both.
    reply.insert(QStringLiteral("status"), error.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    reply.insert(QStringLiteral("errMsg"), error);
    reply.insert(QStringLiteral("fields"), result.fields.join(QLatin1Char(',')));
    // Commas already part the values within a row, so rows need a separator of their own.
    reply.insert(QStringLiteral("data"), result.rows.join(QStringLiteral(";$$;")));
    reply.insert(QStringLiteral("maxOpDatetime"), result.maxOpDatetime);
    session.SendFragmented(15, 1, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// Prepares, binds and runs one statement. The error pointer may be null; the result alone then
// tells of the failure.
bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

// A failed count reads as "not empty", so a table that cannot be read is not filled.
bool IsEmpty(QSqlDatabase& db, const char* table)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))) && q.next() &&
           q.value(0).toInt() == 0;
}

// The curve tables and, in an empty table, curves of the two demo sources on
// the last three open days (so that a download of the latest day's data finds
// rows).
bool CreateMarketData(QSqlDatabase& db, QString* error)
{
    // The inserts below name no columns and so depend on this column order: Date comes before
    // Source in volatility_surface and after it in dividend_rate. Scenario is outside the first
    // table's key, so a point can hold just one scenario.
    const char* const creates[] = {
        "CREATE TABLE IF NOT EXISTS volatility_surface (UndrlygSecuCode TEXT NOT NULL, Date TEXT NOT NULL, Source "
        "TEXT NOT NULL, Scenario TEXT NOT NULL DEFAULT '', Duration TEXT NOT NULL, UndrlygPrice REAL NOT NULL, "
        "Volatility REAL, PRIMARY KEY (UndrlygSecuCode, Date, Source, Duration, UndrlygPrice))",
        "CREATE TABLE IF NOT EXISTS dividend_rate (UndrlygSecuCode TEXT NOT NULL, Source TEXT NOT NULL, Date TEXT "
        "NOT NULL, Duration TEXT NOT NULL, InterestRate REAL, PRIMARY KEY (UndrlygSecuCode, Source, Date, Duration))",
        "CREATE TABLE IF NOT EXISTS risk_free_rate (ClassAbbr TEXT NOT NULL, Source TEXT NOT NULL, Date TEXT NOT "
        "NULL, Duration TEXT NOT NULL, InterestRate REAL, PRIMARY KEY (ClassAbbr, Source, Date, Duration))",
    };
    for (const char* create : creates)
        if (!Exec(db, QString::fromLatin1(create), {}, error))
            return false;

    // The last three open days up to today, oldest first: a weekend has no
    // curves of its own.
    QDate days[3];
    days[2] = DemoLatestOpenDay(GetTodayDate());
    // Steps back from the newest day, skipping closed ones. With only weekends closed, a Monday
    // gives Thursday, Friday, Monday.
    for (int i = 1; i >= 0; --i) {
        days[i] = days[i + 1].addDays(-1);
        while (!DemoOpenDay(days[i]))
            days[i] = days[i].addDays(-1);
    }
    const QStringList sources = {QString::fromUtf8(kOwnSource), QString::fromUtf8(kOtherSource)};
    const char* const tenors[] = {"1M", "3M", "6M", "1Y"};
    bool ok = true;
    // Each table is judged by itself: one that holds even a single row is left as it is.
    if (IsEmpty(db, "volatility_surface")) {
        for (int s = 0; s < sources.size(); ++s)
            for (int d = 2; d >= 0; --d)
                for (int t = 0; t < 4; ++t)
                    for (int level : {80, 90, 100, 110, 120})
                        ok = ok && Exec(db, QStringLiteral("INSERT INTO volatility_surface VALUES (?,?,?,?,?,?,?)"),
                                        {"000905.SH", days[2 - d].toString("yyyyMMdd"), sources[s],
                                         QString::fromUtf8("中性"), tenors[t], level,
                                         0.18 + 0.01 * s + 0.005 * t + 0.0004 * std::abs(level - 100)},
                                        error);
    }
    if (IsEmpty(db, "dividend_rate")) {
        for (int s = 0; s < sources.size(); ++s)
            for (int d = 2; d >= 0; --d)
                for (int t = 0; t < 4; ++t)
                    ok = ok && Exec(db, QStringLiteral("INSERT INTO dividend_rate VALUES (?,?,?,?,?)"),
                                    {"000905.SH", sources[s], days[2 - d].toString("yyyyMMdd"), tenors[t],
                                     0.012 + 0.002 * t + 0.001 * s},
                                    error);
    }
    if (IsEmpty(db, "risk_free_rate")) {
        for (int s = 0; s < sources.size(); ++s)
            for (int d = 2; d >= 0; --d)
                for (int t = 0; t < 4; ++t)
                    ok = ok && Exec(db, QStringLiteral("INSERT INTO risk_free_rate VALUES (?,?,?,?,?)"),
                                    {"GC", sources[s], days[2 - d].toString("yyyyMMdd"), tenors[t],
                                     0.018 + 0.001 * t + 0.0005 * s},
                                    error);
    }
    return ok;
}

} // namespace

void AddMarketDataHandlers(DeskHandlers& handlers)
{
    handlers.On(15, 0, HandleDataQuery);
    handlers.demoData.push_back(CreateMarketData);
}

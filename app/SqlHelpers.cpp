/*
 * Builds SQL text for tips, exchange rows, login rows and deletes, and turns query results into
 * plain values. Statements take one of two paths. Some go through the manager's Exec and are read
 * from the query it hands out by GetQuery, which is finished after reading; others run on a local
 * query over the manager's connection. Functions that fill a list append to it, so the caller
 * clears it first if old entries matter.
 */
#include "app/SqlHelpers.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTable.h"
#include "app/records/AccountUserLogin.h"
#include "app/records/ExchangeRow.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cstdio>

namespace {

// The first value of the first row of a statement run through the manager.
bool FirstValue(const QString& sql, QVariant& value)
{
    DatabaseManager* db = GetDatabase();
    if (!db || !db->Exec(sql))
        return false;
    QSqlQuery* query = db->GetQuery();
    const bool found = query->next();
    if (found)
        value = query->value(0);
    // The value has been copied out by now, so the result set can be released; finishing earlier
    // would leave nothing to read.
    query->finish();
    return found;
}

// The calling thread's connection for a query of the caller's own; invalid
// (with the standard-output line) without a manager.
QSqlDatabase OwnConnection()
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::fputs("NO database loaded.\n", stdout);
        std::fflush(stdout);
        return QSqlDatabase();
    }
    return db->Connection();
}

} // namespace

int GetMaxTipNo()
{
    QVariant value;
    // max() over an empty table still yields one row holding NULL, which toInt turns into 0; -1 is
    // left for a statement that failed or gave no row.
    return FirstValue(QStringLiteral("select max(NO) from tip"), value) ? value.toInt() : -1;
}

QString GetTipText(int number)
{
    QVariant value;
    // A failed statement and an unknown number both end in the greeting, while a row whose tip is
    // NULL returns an empty text.
    if (!FirstValue(QStringLiteral("select tip from tip where NO = ") + QString::number(number), value))
        return QStringLiteral("欢迎使用Velk.");
    return value.toString();
}

int UpdateExchange(const ExchangeRow& row, int oldInnerCode, QString* errCode)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return -1;
    // The row is found by its old code, so the code itself can change: with oldInnerCode 5 and
    // row.InnerCode 7 the text reads "set InnerCode=7 ... where innercode=5".
    const QString sql =
        QStringLiteral("update exchange set InnerCode=") + QString::number(row.InnerCode) +
        QStringLiteral(",InternalMarketCode=") + SqlLiteral(row.InternalMarketCode) +
        QStringLiteral(",ChineseFullName=") + SqlLiteral(row.ChineseFullName) + QStringLiteral(",Place=") +
        SqlLiteral(row.Place) + QStringLiteral(",UndrlygTradgPlc=") + SqlLiteral(row.UndrlygTradgPlc) +
        QStringLiteral(",UndrlygAssetTradgPlc=") + SqlLiteral(row.UndrlygAssetTradgPlc) +
        QStringLiteral(",TargetTradingPlaces=") + SqlLiteral(row.TargetTradingPlaces) +
        QStringLiteral(",InternalMarketAbbr=") + SqlLiteral(row.InternalMarketAbbr) +
        QStringLiteral(",EnglishFullName=") + SqlLiteral(row.EnglishFullName) + QStringLiteral(",CalendarName=") +
        SqlQuote(row.CalendarName) + QStringLiteral(" where innercode=") + QString::number(oldInnerCode);
    // 0 tells that the statement ran; whether a row matched the old code is not checked here.
    return db->Exec(sql, errCode) ? 0 : -1;
}

bool QueryUserLogins(std::vector<AccountUserLogin>& out, const QString& sql, QString* errCode, QString* errText)
{
    return RunRowQuery(sql, errCode, errText, [&out](const SqlRow& source) {
        AccountUserLogin row;
        row.ReadFrom(source);
        out.push_back(std::move(row));
    });
}

bool LoadUserLogins(std::vector<AccountUserLogin>& out, const QString& table, const QString& where, QString* errCode)
{
    const QString sql = SelectAllStatement(table, where);
    // An empty statement stops here before anything runs, and errCode is then left as the caller
    // set it.
    return !sql.isEmpty() && QueryUserLogins(out, sql, errCode);
}

bool DeleteFromTable(const QString& table, const QString& condition)
{
    DatabaseManager* db = GetDatabase();
    if (!db || !IsSqlIdentifier(table))
        return false;
    // The condition brings its own keyword: "tip" with "where NO = 3" gives "delete from tip where
    // NO = 3;".
    return db->Exec(QStringLiteral("delete from ") + table + QLatin1Char(' ') + condition + QLatin1Char(';'));
}

bool DeleteFromTableWhere(const QString& table, const QString& condition, QString* errCode)
{
    DatabaseManager* db = GetDatabase();
    // A condition of spaces counts as blank; a refusal here leaves errCode untouched.
    if (condition.trimmed().isEmpty() || !db || !IsSqlIdentifier(table))
        return false;
    return db->Exec(QStringLiteral("delete from ") + table + QLatin1Char(' ') + condition + QLatin1Char(';'),
                    errCode);
}

bool QueryFirstRowValues(const QString& sql, QStringList& out)
{
    const QSqlDatabase connection = OwnConnection();
    if (!connection.isValid())
        return false;
    QSqlQuery query(connection);
    // Forward-only must be set before the statement runs; it spares the driver from caching rows
    // that are read once in order.
    query.setForwardOnly(true);
    if (!GetDatabase()->Run(query, sql))
        return false;
    // An empty result still returns true and adds nothing to the list; a NULL column adds an empty
    // text, keeping positions aligned with the columns.
    if (query.next()) {
        const int columns = query.record().count();
        for (int i = 0; i < columns; ++i)
            out << query.value(i).toString();
    }
    return true;
}

bool QueryColumnValues(const QString& sql, std::vector<QString>& out)
{
    const QSqlDatabase connection = OwnConnection();
    if (!connection.isValid())
        return false;
    QSqlQuery query(connection);
    query.setForwardOnly(true);
    if (!GetDatabase()->Run(query, sql))
        return false;
    while (query.next())
        out.push_back(query.value(0).toString());
    return true;
}

bool QueryAllRowsAsText(std::vector<QStringList>& rows, const QString& sql, QStringList* columns)
{
    DatabaseManager* db = GetDatabase();
    if (!db || !db->Connection().isValid()) {
        LOG_ERROR("NO database loaded, check config please.");
        return false;
    }
    if (!db->Exec(sql))
        return false;
    QSqlQuery* query = db->GetQuery();
    // Taken before the first next(), so the column names are delivered even when the result has no
    // rows.
    const QSqlRecord record = query->record();
    if (columns)
        for (int i = 0; i < record.count(); ++i)
            *columns << record.fieldName(i);
    while (query->next()) {
        QStringList row;
        for (int i = 0; i < record.count(); ++i)
            row << query->value(i).toString();
        rows.push_back(row);
    }
    query->finish();
    return true;
}

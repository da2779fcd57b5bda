/*
 * Runs a select on a query of its own and hands each fetched row to a callback as an SqlRow, which
 * reads columns by position. RowTable builds on this: SelectAllStatement makes its text,
 * RunRowQuery runs it and the callback appends records.
 */
#include "app/RowTable.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>

QVariant SqlRow::Value(int column) const
{
    return column >= 0 && column < columns ? query.value(column) : QVariant();
}

QDateTime SqlRow::DateTime(int column) const
{
    const QVariant value = Value(column);
    if (value.userType() == QMetaType::QDateTime)
        return value.toDateTime();
    // A NULL gives an empty text, which neither format accepts, so the result is invalid.
    // "2024-03-05T10:20:30" fails the first format and is read by the second.
    const QString text = value.toString();
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    return time;
}

bool RunLoaderStatement(DatabaseManager& manager, QSqlQuery& query, const QString& sql, QString* errCode,
                        QString* errText)
{
    QSqlError error;
    bool reopened = false;
    const bool ok = manager.Run(query, sql, &error, &reopened);
    if (reopened) {
        std::fputs("mysql is reopened and retry.\n", stdout);
        std::fflush(stdout);
    }
    // A success without a reopen leaves both outputs untouched, so they keep whatever the caller
    // put there.
    if (!ok || reopened) {
        // The failure of the run that counted; after a reopen that went well,
        // the lost connection's error.
        if (errCode)
            *errCode = error.nativeErrorCode();
        if (errText)
            *errText = error.text();
    }
    return ok;
}

bool RunRowQuery(const QString& sql, QString* errCode, QString* errText,
                 const std::function<void(const SqlRow&)>& onRow)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return false;
    const QSqlDatabase db = manager->Connection();
    if (!db.isValid())
        return false;
    QSqlQuery query(db);
    // Has to be set before the statement runs; rows are then read once, front to back.
    query.setForwardOnly(true);
    if (!RunLoaderStatement(*manager, query, sql, errCode, errText))
        return false;
    const int columns = query.record().count();
    QSqlError fetch;
    // Rows passed on before a fetch error are not taken back: a RowTable still holds them when
    // this returns false.
    if (!FetchEveryRow(query, [&](const QSqlQuery& row) { onRow(SqlRow(row, columns)); }, &fetch)) {
        if (errCode)
            *errCode = fetch.nativeErrorCode();
        if (errText)
            *errText = fetch.text();
        return false;
    }
    return true;
}

bool IsSqlIdentifier(const QString& name)
{
    // An empty name, "1book" and "db.book" all fail to match.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

QString SelectAllStatement(const QString& table, const QString& where)
{
    // RowTable::Load takes the empty text as failure and runs nothing.
    if (!IsSqlIdentifier(table))
        return QString();
    return QStringLiteral("select * from ") + table + QLatin1Char(' ') + where + QLatin1Char(';');
}

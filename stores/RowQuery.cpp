/*
 * Runs selects through the shared row reader, handing callers the positioned query, and names the
 * database the connection reads.
 */
#include "stores/RowQuery.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTable.h"

#include <QFileInfo>
#include <QSqlDatabase>

bool QueryRows(const QString& sql, const std::function<void(const QSqlQuery&)>& perRow,
               QString* nativeErrorCode, QString* errorText)
{
    return RunRowQuery(sql, nativeErrorCode, errorText, [&](const SqlRow& row) { perRow(row.Query()); });
}

QByteArray DatabaseLocation()
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return QByteArray();
    const QSqlDatabase db = manager->Connection();
    // A file database has no host: its place is the file itself.
    if (db.hostName().isEmpty() && !db.databaseName().startsWith(QLatin1Char(':')))
        return QFileInfo(db.databaseName()).absoluteFilePath().toUtf8();
    // Names starting with a colon are no file path and come here too: SQLite's ":memory:" without
    // a host gives "::memory:".
    return (db.hostName() + QLatin1Char(':') + db.databaseName()).toUtf8();
}

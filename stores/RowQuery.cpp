#include "stores/RowQuery.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

bool QueryRows(const QString& sql, const std::function<void(const QSqlQuery&)>& perRow,
               QString* nativeErrorCode, QString* errorText)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return false;
    QSqlDatabase db = manager->Connection();
    if (!db.isValid())
        return false;

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        const QSqlError error = query.lastError();
        if (nativeErrorCode)
            *nativeErrorCode = error.nativeErrorCode();
        if (errorText)
            *errorText = error.text();
        if (!IsConnectionLostError(error.nativeErrorCode()) || !manager->Reopen())
            return false;
        std::printf("mysql is reopened and retry.\n");
        std::fflush(stdout);
        // The old query belonged to the closed session.
        query = QSqlQuery(manager->Connection());
        query.setForwardOnly(true);
        if (!query.exec(sql))
            return false;
    }
    while (query.next())
        perRow(query);
    return true;
}

QByteArray DatabaseLocation()
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return QByteArray();
    const QSqlDatabase db = manager->Connection();
    return (db.hostName() + QLatin1Char(':') + db.databaseName()).toUtf8();
}

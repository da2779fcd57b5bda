#include "stores/RowQuery.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTable.h"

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
    return (db.hostName() + QLatin1Char(':') + db.databaseName()).toUtf8();
}

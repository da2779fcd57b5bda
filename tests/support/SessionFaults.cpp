#include "support/SessionFaults.h"

#include "app/DatabaseManager.h"
#include "support/TestDatabases.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace TestDb {

bool KillManagerSession(DatabaseManager& manager, QString* error)
{
    QSqlQuery query(manager.Connection());
    if (!query.exec(QStringLiteral("select connection_id()")) || !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    const qlonglong id = query.value(0).toLongLong();
    query.finish();
    return KillMariaDbSession(id, error);
}

bool RefuseWrites(DatabaseManager& manager, const QString& event, const QString& table, QString* error)
{
    QSqlQuery query(manager.Connection());
    const QString name = QStringLiteral("refuse_%1_%2").arg(event.toLower(), table);
    const bool sqlite = manager.Connection().driverName().contains(QLatin1String("SQLITE"));
    const QString create = sqlite ? QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                  : QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'");
    if (query.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name)) &&
        query.exec(create.arg(name, event, table)))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool MakeReadOnly(DatabaseManager& manager, QString* error)
{
    QSqlQuery query(manager.Connection());
    const bool sqlite = manager.Connection().driverName().contains(QLatin1String("SQLITE"));
    const QString statement =
        sqlite ? QStringLiteral("PRAGMA query_only = 1") : QStringLiteral("SET SESSION TRANSACTION READ ONLY");
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool ConnectThrough(DatabaseManager& manager, int port, QString* error)
{
    manager.SetServer(QStringLiteral("127.0.0.1"));
    manager.SetPort(port);
    if (manager.Connect())
        return true;
    if (error)
        *error = manager.Connection().lastError().text();
    return false;
}

} // namespace TestDb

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
    if (query.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name)) &&
        query.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'")
                       .arg(name, event, table)))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

} // namespace TestDb

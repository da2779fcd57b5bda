#include "app/ReferenceSql.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <QSqlQuery>
#include <QVariant>

QString QueryMaximumText(const QString& sql)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return QStringLiteral("0");
    QSqlQuery query(manager->Connection());
    if (!query.exec(sql) || !query.next())
        return QStringLiteral("0");
    const QString value = query.value(0).toString();
    return value.isEmpty() ? QStringLiteral("0") : value;
}

QString GetMaxClientAccount()
{
    return QueryMaximumText(QStringLiteral("select max(ClientAccount) from client_basic_info"));
}

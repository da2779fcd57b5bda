/*
 * Loads structure parameter rows: Query runs the caller's select, and Read copies columns 0 to 9
 * of each result row by position, so the select must keep that order.
 */
#include "app/records/StructureParamListTable.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTable.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

namespace {

// Reduces a flag column to one character: "Yes" gives 'Y'. Null or empty text gives 0, as does a
// character outside Latin-1.
char FirstChar(const QVariant& value)
{
    const QString text = value.toString();
    return text.isEmpty() ? 0 : text.at(0).toLatin1();
}

} // namespace

void StructureParamListRow::Read(const QSqlQuery& query)
{
    Type = query.value(0).toString();
    Param = query.value(1).toString();
    NO = query.value(2).toInt();
    DefaultValue = query.value(3).toString();
    Flag = FirstChar(query.value(4));
    MustReply = FirstChar(query.value(5));
    CanInquiry = FirstChar(query.value(6));
    ParamType = FirstChar(query.value(7));
    IsStrike = FirstChar(query.value(8));
    IsProperty = FirstChar(query.value(9));
}

bool StructureParamListTable::Query(const QString& sql, QString* errorCode, QString* errorText)
{
    DatabaseManager* manager = GetDatabase();
    // Without a database this returns false and leaves errorCode and errorText untouched, so empty
    // error texts don't mean success.
    if (!manager)
        return false;
    QSqlQuery query(manager->Connection());
    if (!RunLoaderStatement(*manager, query, sql, errorCode, errorText))
        return false;
    // Appends to the rows already held; a second Query adds to the first one's result.
    while (query.next()) {
        StructureParamListRow row;
        row.Read(query);
        rows.push_back(row);
    }
    return true;
}

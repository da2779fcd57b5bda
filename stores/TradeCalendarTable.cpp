#include "stores/TradeCalendarTable.h"

#include "stores/RowQuery.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

TradeCalendarRow::TradeCalendarRow()
    : OpDatetime(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
{
}

void TradeCalendarRow::Read(const QSqlQuery& query)
{
    CalendarName = query.value(0).toString();
    Date = query.value(1).toString();
    TradeDayOrNot = query.value(2).toString();
    Remark = query.value(3).toString();
    OpDatetime = query.value(4).toString();
}

bool TradeCalendarTable::Load(const QString& table, const QString& filter, QString* nativeErrorCode)
{
    return LoadSql(QStringLiteral("select * from ") + table + QLatin1Char(' ') + filter + QLatin1Char(';'),
                   nativeErrorCode);
}

bool TradeCalendarTable::LoadSql(const QString& sql, QString* nativeErrorCode, QString* errorText)
{
    return QueryRows(
        sql,
        [this](const QSqlQuery& query) {
            rows.emplace_back();
            rows.back().Read(query);
        },
        nativeErrorCode, errorText);
}

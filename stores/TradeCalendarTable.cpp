/*
 * Fills the table by running a query and turning each result row into a record; Load only composes
 * the statement and passes it to LoadSql.
 */
#include "stores/TradeCalendarTable.h"

#include "app/RowTable.h"

bool TradeCalendarTable::Load(const QString& table, const QString& filter, QString* nativeErrorCode)
{
    const QString sql = SelectAllStatement(table, filter);
    // An empty statement counts as failure, and no query is run.
    return !sql.isEmpty() && LoadSql(sql, nativeErrorCode);
}

bool TradeCalendarTable::LoadSql(const QString& sql, QString* nativeErrorCode, QString* errorText)
{
    // Rows are appended to those already held. Columns are taken by position, so their order in
    // the query matters.
    return RunRowQuery(sql, nativeErrorCode, errorText, [this](const SqlRow& source) {
        TradeCalendarRow row;
        row.CalendarName = source.Text(0);
        row.Date = source.Text(1);
        row.TradeDayOrNot = source.Text(2);
        row.Remark = source.Text(3);
        row.OpDatetime = source.Text(4);
        push_back(std::move(row));
    });
}

/*
 * Checks exchange lists and adds, changes and deletes named calendars, keeping the calendar list,
 * its days and the exchanges that name it in step. Each write passes InTransaction a lambda that
 * returns false at the first failed statement, so later statements are not run.
 * InvalidExchangeParts only reads and is not called by the writers, so a caller that wants the
 * check has to make it before writing.
 */
#include "refdata_ui/CalendarListOps.h"

#include "app/CalendarSql.h"
#include "app/SqlHelpers.h"
#include "foundation/SqlText.h"
#include "refdata_ui/ExchangeOps.h"
#include "refdata_ui/RefDataDb.h"

using namespace RefUi;

QStringList InvalidExchangeParts(const QString& exchanges)
{
    QStringList invalid;
    if (exchanges.trimmed().isEmpty())
        return invalid;
    // Only the ends of the whole list are trimmed, so "A; B" looks up " B" with its space. Keeping
    // empty parts lets "A;;B" or a trailing ";" be reported.
    for (const QString& part : exchanges.trimmed().split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        // An empty part would select every exchange and pass unseen.
        if (part.isEmpty()) {
            invalid << part;
            continue;
        }
        ExchangeRowList rows;
        rows.LoadExchangeRows(
            ExchangeSelectSql(BuildWhereClause({part}, {QStringLiteral("UndrlygAssetTradgPlc")})));
        if (rows.empty())
            invalid << part;
    }
    return invalid;
}

int InsertCalendarList(const TradeCalendarListRow& row, QString* errCode)
{
    return InTransaction([&] { return InsertTradeCalendarList(row, errCode) == 0; }, errCode) ? 0 : -1;
}

int ModifyCalendarList(const TradeCalendarListRow& row, const QString& oldName, QString* errCode)
{
    const QString oldWhere = BuildWhereClause({oldName}, {QStringLiteral("name")});
    // With the name unchanged no reference has to move, and one update of the entry is enough.
    if (row.Name == oldName) {
        return InTransaction([&] {
                   return UpdateTradeCalendarList(row.Name, row.Region, row.FinancialCenter, row.Exchange, oldWhere,
                                                  errCode) == 0;
               }, errCode)
                   ? 0
                   : -1;
    }
    // The days and the exchanges reference the name: the new entry comes first,
    // the references move over, and the old entry goes last.
    return InTransaction([&] {
               // Works on a copy, since the caller's row is const and the new entry gets its own
               // time stamp.
               TradeCalendarListRow renamed = row;
               renamed.OpDatetime = CalendarTimeStamp();
               return InsertTradeCalendarList(renamed, errCode) == 0 &&
                      RunRefSql(QStringLiteral("update trade_calendar set calendarname=") + SqlLiteral(row.Name) +
                                    QStringLiteral(" where calendarname=") + SqlLiteral(oldName),
                                errCode) &&
                      RunRefSql(QStringLiteral("update exchange set CalendarName=") + SqlLiteral(row.Name) +
                                    QStringLiteral(" where CalendarName=") + SqlLiteral(oldName),
                                errCode) &&
                      DeleteFromTableWhere(QStringLiteral("trade_calendar_list"), oldWhere, errCode);
           }, errCode)
               ? 0
               : -1;
}

bool DeleteCalendarList(const QString& name, QString* errCode)
{
    // An empty value drops its condition from the where clause, and the deletes would then no
    // longer be limited to one calendar.
    if (name.isEmpty())
        return false;
    return InTransaction([&] {
        return DeleteFromTableWhere(QStringLiteral("trade_calendar"),
                                    BuildWhereClause({name}, {QStringLiteral("CalendarName")}), errCode) &&
               DeleteFromTableWhere(QStringLiteral("trade_calendar_list"),
                                    BuildWhereClause({name}, {QStringLiteral("name")}), errCode);
    }, errCode);
}

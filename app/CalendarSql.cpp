/*
 * Builds and runs the statements on the two calendar tables through the installed database
 * manager. Writers place their values as literals, and the updates stamp the current time; success
 * becomes 0 and failure -1. Loaders run their select the same way and then walk the manager's
 * query for this thread, which the next statement reuses, so the rows are read out before anything
 * else runs.
 */
#include "app/CalendarSql.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/SqlText.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace {

// With no manager installed this fails and leaves errCode untouched, so a caller can see -1
// without a code.
bool Exec(const QString& sql, QString* errCode)
{
    DatabaseManager* manager = GetDatabase();
    return manager && manager->Exec(sql, errCode);
}

// The inserts name no columns, so the order of these five arguments must be the column order of
// the table.
QString ValuesOf(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e)
{
    return QLatin1String(" values (") + SqlLiteral(a) + QLatin1String(", ") + SqlLiteral(b) +
           QLatin1String(", ") + SqlLiteral(c) + QLatin1String(", ") + SqlLiteral(d) + QLatin1String(", ") +
           SqlLiteral(e) + QLatin1Char(')');
}

} // namespace

QString CalendarTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A row is stamped when it is created, and Insert writes that stamp as it stands, not the time of
// the insert.
TradeCalendarRow::TradeCalendarRow() : OpDatetime(CalendarTimeStamp()) {}

TradeCalendarListRow::TradeCalendarListRow() : OpDatetime(CalendarTimeStamp()) {}

QString TradeCalendarRow::InsertSql() const
{
    return QLatin1String("insert into trade_calendar") +
           ValuesOf(CalendarName, Date, TradeDayOrNot, Remark, OpDatetime);
}

int TradeCalendarRow::Insert(QString* errCode) const
{
    return Exec(InsertSql(), errCode) ? 0 : -1;
}

int InsertTradeCalendarList(const TradeCalendarListRow& row, QString* errCode)
{
    const QString sql = QLatin1String("insert into trade_calendar_list") +
                        ValuesOf(row.Name, row.Region, row.FinancialCenter, row.Exchange, row.OpDatetime);
    return Exec(sql, errCode) ? 0 : -1;
}

// An empty where text updates every row. The result tells whether the statement ran, not whether a
// row matched: 0 also covers an update that found none.
int UpdateTradeCalendar(const QString& calendarName, const QString& date, const QString& tradeDayOrNot,
                        const QString& remark, const QString& where, QString* errCode)
{
    // Built by concatenation: a value holding "%6" must not receive the where text.
    const QString sql = QLatin1String("update trade_calendar set calendarname=") + SqlLiteral(calendarName) +
                        QLatin1String(",date=") + SqlLiteral(date) + QLatin1String(",TradeDayOrNot=") +
                        SqlLiteral(tradeDayOrNot) + QLatin1String(",Remark=") + SqlLiteral(remark) +
                        QLatin1String(",OpDatetime=") + SqlLiteral(CalendarTimeStamp()) + QLatin1Char(' ') +
                        where;
    return Exec(sql, errCode) ? 0 : -1;
}

int UpdateTradeCalendarList(const QString& name, const QString& region, const QString& financialCenter,
                            const QString& exchange, const QString& where, QString* errCode)
{
    const QString sql = QLatin1String("update trade_calendar_list set name=") + SqlLiteral(name) +
                        QLatin1String(", region=") + SqlLiteral(region) + QLatin1String(", financialcenter=") +
                        SqlLiteral(financialCenter) + QLatin1String(", Exchange=") + SqlLiteral(exchange) +
                        QLatin1String(", OpDatetime=") + SqlLiteral(CalendarTimeStamp()) + QLatin1Char(' ') +
                        where;
    return Exec(sql, errCode) ? 0 : -1;
}

int LoadTradeCalendarList(std::vector<TradeCalendarListRow>& rows, const QString& where)
{
    // Gives 0 here even when the list already held rows; on success those rows count too, so 3
    // held and 2 read give 5.
    if (!Exec(QLatin1String("select * from trade_calendar_list ") + where, nullptr))
        return 0;
    QSqlQuery* query = GetDatabase()->GetQuery();
    while (query->next()) {
        TradeCalendarListRow row;
        // The select names no columns, so these positions follow the table's column order, the
        // same one the insert relies on. Column 4 replaces the stamp the constructor set.
        row.Name = query->value(0).toString();
        row.Region = query->value(1).toString();
        row.FinancialCenter = query->value(2).toString();
        row.Exchange = query->value(3).toString();
        row.OpDatetime = query->value(4).toString();
        rows.push_back(row);
    }
    return static_cast<int>(rows.size());
}

// The dates are taken as yyyymmdd: "20240102" ends in 010 and one more character and matches,
// "20240110" does not.
int LoadCalendarYears(QStringList& years)
{
    // '%010_' matches the dates of 1 to 9 January.
    if (!Exec(QStringLiteral("select distinct date from trade_calendar where date like '%010_' order by date desc;"),
              nullptr))
        return -1;
    QSqlQuery* query = GetDatabase()->GetQuery();
    while (query->next()) {
        years << query->value(0).toString().left(4);
    }
    // One year can bring up to nine dates. The first of equal entries is kept, so the newest-first
    // order survives; repeated years the caller passed in are dropped as well.
    years.removeDuplicates();
    return years.size();
}

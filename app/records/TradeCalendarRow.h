#pragma once

#include <QString>

// One row of trade_calendar: the five columns as texts, in column order.
// TradeDayOrNot "是" marks a trading day. A new row is stamped with the local
// time now ("yyyy-MM-dd hh:mm:ss").
struct TradeCalendarRow
{
    TradeCalendarRow();

    QString CalendarName;
    QString Date;  // yyyymmdd
    QString TradeDayOrNot;
    QString Remark;
    QString OpDatetime;

    // "insert into trade_calendar values (...)" with the five fields as literals.
    QString InsertSql() const;
    // 0, or -1 when the insert fails (its native error code in errCode: a
    // calendar that trade_calendar_list lacks is refused).
    int Insert(QString* errCode = nullptr) const;
};

// One row of trade_calendar_list, in column order.
struct TradeCalendarListRow
{
    TradeCalendarListRow();

    QString Name;
    QString Region;
    QString FinancialCenter;
    QString Exchange;
    QString OpDatetime;
};

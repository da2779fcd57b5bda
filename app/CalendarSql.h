#pragma once

#include "app/records/TradeCalendarRow.h"

#include <QString>
#include <QStringList>

#include <vector>

// SQL over the calendar tables trade_calendar_list and trade_calendar.
// Values go in as string literals once; a `where` text is used as it stands
// and must come from the clause builders of foundation/SqlText.h (which quote
// every value), carrying its own leading "where".

// 0, or -1 when the insert fails (native error code in errCode).
int InsertTradeCalendarList(const TradeCalendarListRow& row, QString* errCode = nullptr);
// Sets the four fields and OpDatetime = now on the rows the where text selects.
int UpdateTradeCalendar(const QString& calendarName, const QString& date, const QString& tradeDayOrNot,
                        const QString& remark, const QString& where, QString* errCode = nullptr);
int UpdateTradeCalendarList(const QString& name, const QString& region, const QString& financialCenter,
                            const QString& exchange, const QString& where, QString* errCode = nullptr);
// Appends the calendars the where text selects; the number of rows the list
// then holds, 0 when the statement fails.
int LoadTradeCalendarList(std::vector<TradeCalendarListRow>& rows, const QString& where);
// Years (yyyy) that have a date of 1 to 9 January in trade_calendar, newest
// first, each once; the number of entries the list then holds, -1 when the
// statement fails.
int LoadCalendarYears(QStringList& years);

// The local time now as stored in OpDatetime.
QString CalendarTimeStamp();

#pragma once

// The demo trade calendar ("CAL_CNY"): the exchanges trade Monday to Friday
// and close on the public holidays. Years whose schedule the exchanges have
// published close as published; later years close the statutory days by rule.

#include <QDate>
#include <QString>

#include <vector>

class QSqlDatabase;

// A weekday the exchanges close, with the holiday's name ("春节", ...).
struct DemoHoliday
{
    QDate day;
    const char* name;
};

// The weekdays closed for a holiday in a year, oldest first.
const std::vector<DemoHoliday>& DemoHolidays(int year);
// True for a year closed as the exchanges published it; false: by rule.
bool DemoHolidaysPublished(int year);
// The closed weekdays of a year by rule, as the exchanges have closed them
// under the holiday law in force since 2025: New Year's Day, Qingming, Dragon
// Boat and Mid-Autumn one day each (a weekend's on the next free weekday, a
// Tuesday's with its Monday, a Thursday's with its Friday), the Spring
// Festival week from its eve, Labour Day three weekdays from 1 May, National
// Day 1 to 7 October, or eight days with a Mid-Autumn next to or inside it.
// The lunar holidays come from a table of their dates (2023 to 2035; other
// years have none of them), Qingming from its solar-term formula.
std::vector<DemoHoliday> DemoStatutoryCloses(int year);
// The holiday a weekday is closed for, or null.
const char* DemoHolidayOf(const QDate& day);

// The first day the demo calendar holds (an open day).
QDate DemoCalendarFirstDay();
// Its last day for a server running on `today`: the end of the third year on.
QDate DemoCalendarLastDay(const QDate& today);

// Writes the demo calendar's weekdays from its first day to its last
// (TradeDayOrNot "是", or "否" with the holiday as remark) where the file lacks
// the row or holds another value, stamped `now`: a workstation that
// synchronised before receives every change. False with a reason on failure.
bool AddDemoCalendar(QSqlDatabase& db, const QDate& today, const QString& now, QString* error);

// The calendar the server serves, as a workstation reads it: its open days
// ("是" rows of CAL_CNY) decide from the first to the last of them, a weekday
// is open outside them. The server decides its own open days by it, so that
// its feed, closes and contract months keep the days the workstation trades.
// Read from the file the server opened (again after each AddDemoCalendar);
// without one, the rows AddDemoCalendar would write on the clock's day.
bool DemoCalendarOpenDay(const QDate& day);
// Takes the served calendar from the file's rows; a file whose rows cannot be
// read leaves the built-in one in force. Forget goes back to the built-in one
// (the server closed its file).
void ReadServedCalendar(QSqlDatabase& db);
void ForgetServedCalendar();

// The statements that write the demo calendar's closed weekdays into a
// workstation's file (SQLite), for a run database made before its first
// synchronisation: its demo trades then observe on open days only.
QString DemoCalendarClosesSql(const QDate& today);

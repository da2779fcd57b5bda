#pragma once

#include "stores/TradeCalendarTable.h"

#include <QString>

// The days of one named calendar in one year (trade_calendar).

// True for a year text of exactly four digits naming a valid year.
bool ParseCalendarYear(const QString& text, int& year);
// " and (date>='<y>0101' and date<='<y>1231')", the bounds as literals.
QString YearRange(const QString& yearText);

// Trading days ("是") of the calendar in the year, in database order.
// `whole` (when given) is false when the read failed (none then).
TradeCalendarTable LoadYearTradingDays(const QString& calendar, const QString& yearText, bool* whole = nullptr);
// Non-trading days of the calendar; of every year when the year text is empty.
// `whole` as above.
TradeCalendarTable LoadHolidays(const QString& calendar, const QString& yearText, bool* whole = nullptr);

struct YearSummary
{
    int naturalDays = 0;
    int tradingDays = 0;
    int nonTradingDays = 0;
};
YearSummary SummariseYear(int year, int tradingDays);

enum class CalendarWrite { Ok, UnknownCalendar, Failed };
// Monday to Friday of the year as trading days; existing days stay as they are.
CalendarWrite GenerateDefaultTradeDays(const QString& calendar, int year, QString* errCode = nullptr);
// The twelve solar holidays of the year, each written over any row of its date.
// The number written.
int WriteSolarHolidays(const QString& calendar, int year);
// A non-trading day with its remark; an existing day becomes one.
bool AddHoliday(const QString& calendar, const QString& date, const QString& remark, QString* errCode = nullptr);
bool UpdateHolidayRemark(const TradeCalendarRow& row, const QString& remark, QString* errCode = nullptr);
bool DeleteHoliday(const QString& calendar, const QString& date, QString* errCode = nullptr);
// Every day of the calendar in that year.
bool DeleteCalendarYear(const QString& calendar, int year, QString* errCode = nullptr);

// Writes the trading ("是") or non-trading days of the calendar between the
// two yyyyMMdd dates to a typed-CSV file "iTradeDay". The number of days
// written; 0 when there is none (no file is made); -1 when the file fails;
// kCalendarUnread when the days could not be read (no file is made).
constexpr int kCalendarUnread = -2;
int ExportCalendarDays(const QString& calendar, const QString& start, const QString& end, bool tradingDays,
                       const QString& path);

struct HolidayImport
{
    bool readable = false;  // false: not read, or no data line
    bool aborted = false;   // an update failed: nothing stays written
    int records = 0;
    int succeeded = 0;
    int failed = 0;
};
// Reads "5CalendarName,4Date,4Remark" lines (GBK) and writes each as a non-trading day.
HolidayImport ImportHolidayFile(const QString& path);

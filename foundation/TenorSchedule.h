#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QByteArray;
class QDate;
template <typename T> class QList;

// The vocabulary of OTC products: tenors ("1D", "2W", "3M", "1Y"), date
// lists ("20240108_20240115_20240201"), observation schedules and the checks
// on the texts users type for them. The functions that need the trading
// calendar take it as a function here; the stores bind the application's one.

// Trading days per tenor unit: D 1, W 5, M 22, Y 252.

// "-" for 0; else the largest unit that divides the days ("2Y", "5M", "2W", "7D").
QString DaysToTenor(int days);
// Trading days of a tenor; a unit in either case; a text without a unit letter
// is its integer value ("10" gives 10); anything unreadable gives 0.
int TenorToDays(const QString& tenor);
// A count and an upper-case unit ("3M").
bool IsTenorText(const QString& text);
// The date (yyyymmdd) moved by a tenor in calendar terms, as "yyyyMMdd":
// days, weeks, months (cut to the month's last day), years (29 February
// becomes 28 February); backwards moves back. A one-character tenor is a
// number of days forward whatever the flag. "-" for date 0, the date itself
// for an empty tenor, an empty text for an invalid date.
QString DateAfterTenor(int32_t date, const QString& tenor, bool backwards);

// yyyyMMdd of a day that exists (year 0001 to 9999, 29 February in leap years).
bool IsValidDateText(const QString& text);
// Digits with an optional fraction, no sign, no leading zero ("0.5", "12").
bool IsNonNegativeNumber(const QString& text);

// Years between two dates (yyyymmdd) counted in trading days.
using TradingYearsFn = std::function<double(int32_t from, int32_t to, double daysPerYear)>;
// Appends one value per date of a "_"-separated list (empty parts skipped).
// Mode 0: calendar days from start / 365.0, negative values kept. Other modes:
// tradingYears(start, date, daysPerYear), negative values dropped. A date or
// start that is no valid yyyyMMdd gives NaN.
void DatesToYearFractions(const QString& dates, const QString& start, std::vector<double>& out,
                          int mode, double daysPerYear, const TradingYearsFn& tradingYears);

// The trading day on or after a date (yyyymmdd); 0 when it cannot tell.
using NextOrSameTradingDayFn = std::function<int32_t(int32_t date)>;
// The observation dates of a structured product between start and end, by
// frequency ("周"/"1W", "双周"/"2W", "月"/"1M"), without the first
// lockCount - 1 samples, each moved to a trading day, then the end date:
// "20240108_20240115_20240122_20240201". Bad parameters are told in a
// message box and give an empty text.
QString BuildObservationSchedule(const QDate& start, const QDate& end, int lockCount,
                                 const QString& frequency, const NextOrSameTradingDayFn& toTradingDay);

// Codes for a message box: a line feed before every tenth code (the first
// included), each code followed by ";".
QString JoinCodesForDisplay(const QList<QByteArray>& codes);

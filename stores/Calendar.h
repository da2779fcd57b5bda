#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The trading days of one calendar, ascending, with the day arithmetic that
// pricing, valuation and the day-based loaders ask of it. The application
// keeps one, "CAL_CNY", reached through GetCalendar.
//
// Threads: a load publishes a new array of days in one step, so readers on
// other threads always see either the old days or the new ones, whole.
class Calendar
{
public:
    explicit Calendar(int32_t id);

    int32_t Id() const { return calendarId; }

    // Appends the trading days ("是") of the named calendar from trade_calendar.
    // False when the rows cannot be read (the days stay as they were).
    bool LoadFromDatabase(const QString& calendarName);
    // Replaces the days by the first column (int32 yyyymmdd) of a typed CSV file
    // whose first line is its header. False, days unchanged, when the file
    // cannot be read, its first column is no int32 or it has no record.
    bool LoadCsv(const QString& path);

    bool IsTradingDay(int32_t date) const;
    // Mode 0: the index of the date when it is a trading day, else -1; mode 1:
    // the index at or before it (-1 before the first day); any other mode: the
    // index at or after it (the count after the last day).
    int32_t DayIndex(int32_t date, int mode) const;
    // 0 outside [0, count).
    int32_t DayAt(int16_t index) const;
    // The trading day n days away (n < 0 back). From a non-trading date n = 1
    // is the next trading day, -1 the previous one, 0 the next one. 0 when the
    // date lies outside the days or the result falls outside them.
    int32_t Offset(int32_t date, int n) const;
    int32_t PrevTradingDay(int32_t date) const { return Offset(date, -1); }
    int32_t NextOrSameTradingDay(int32_t date) const;
    int32_t PrevOrSameTradingDay(int32_t date) const;
    // (at-or-after index of b) - (at-or-after index of a) + extra; -1 without days.
    int32_t CountBetween(int32_t a, int32_t b, uint8_t extra) const;

    int32_t Count() const;
    std::vector<int32_t> Days() const;

    // Binary search over ascending dates: (i, i) when dates[i] is the date,
    // (i, i + 1) between two days, (-1, 0) before the first, (n - 1, n) after
    // the last. Needs count > 0.
    static std::pair<int32_t, int32_t> Search(const int32_t* dates, int32_t count, int32_t date);

private:
    using Days_ = std::vector<int32_t>;
    std::shared_ptr<const Days_> Snapshot() const;
    void Publish(Days_ days);

    int32_t calendarId;
    std::shared_ptr<const Days_> days;
};

// Years between two dates counted in trading days of the application's
// calendar: (at-or-after index of b - at-or-after index of a) / daysPerYear.
// NaN without a calendar or days, and when the difference is -1.
double TradingYearsBetween(int32_t a, int32_t b, double daysPerYear);

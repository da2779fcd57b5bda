#pragma once

#include <QSqlDatabase>
#include <QTemporaryDir>

#include "app/records/TradingRecords.h"
#include "pricing/params/TradeOTC.h"
#include "stores/Calendar.h"

#include <functional>
#include <string>

class DatabaseManager;

namespace BenchSupport {

// Weekdays of 2023-12 .. 2026-12, installed as the application's calendar
// with `today` as the running day, for as long as it lives.
class WeekdayCalendar
{
public:
    explicit WeekdayCalendar(int today);
    ~WeekdayCalendar();

private:
    QTemporaryDir dir;
    Calendar calendar;
};

// A one-year snowball: monthly observations, knock out 103, coupon 15 %,
// knock in 75; direction and volatility vary with k.
Trade_OTC OneYearSnowball(const std::string& tradeNo, int k, int32_t book, INSTRUMENT underlying);

// One of the demo's structures (k % 6: snowball, phoenix, fixed-coupon note, airbag,
// double shark fin, stairs) for one year, struck at S0 with its levels the same percents
// of S0 whatever S0 is, to 4 decimals (a close of 3,512.34 knocks out at 3,617.7102).
Trade_OTC DemoStructure(const std::string& tradeNo, int k, int32_t book, INSTRUMENT underlying, double S0);

// Resident set size now, its peak, and the minor page faults so far (bytes,
// bytes, count) of this process.
double ResidentBytes();
double PeakResidentBytes();
double MinorFaults();

// Runs the SQLite schema of the repository on `db`; false (printed) on failure.
bool RunSchema(QSqlDatabase db);

// Makes `path` a SQLite file holding the schema and what `fill` adds, then
// connects `manager` to it and installs it as the application's database;
// false when a step fails (nothing is installed then).
bool InstallSqliteFile(DatabaseManager& manager, const QString& path,
                       const std::function<bool(QSqlDatabase)>& fill = nullptr);

} // namespace BenchSupport

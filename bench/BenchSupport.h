#pragma once

#include <QSqlDatabase>
#include <QTemporaryDir>

#include "stores/Calendar.h"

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

// Runs the SQLite schema of the repository on `db`; false (printed) on failure.
bool RunSchema(QSqlDatabase db);

} // namespace BenchSupport

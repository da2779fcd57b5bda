#pragma once

#include "foundation/PackedDateTime.h"

#include <QDate>
#include <QDateTimeEdit>
#include <QWidget>

#include <set>

// The desk's clock set to a day and a time of day for one scope: `[global]
// today` as the day, and the clock moved there, so that the date and the time
// a window reads both come from it. Both go back at the end of the scope.
class SetClock
{
public:
    SetClock(int32_t yyyymmdd, int32_t msOfDay)
    {
        SetToday(yyyymmdd);
        MoveClockTo(yyyymmdd, msOfDay);
    }
    ~SetClock()
    {
        MoveClockTo(0, 0);
        SetToday(0);
    }
    SetClock(const SetClock&) = delete;
    SetClock& operator=(const SetClock&) = delete;
};

// Every date the window's date edits show (a date-time edit counts with its date).
inline std::set<QDate> DatesShown(const QWidget* window)
{
    std::set<QDate> dates;
    for (const QDateTimeEdit* edit : window->findChildren<QDateTimeEdit*>())
        dates.insert(edit->date());
    return dates;
}

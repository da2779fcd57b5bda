#pragma once

#include <QDate>

#include <cstdint>

// The day numbers every store and window keys its rows by. IntToDate
// (PackedDateTime.h) reads a number back into a date.

// The date as yyyymmdd; 0 for an invalid date.
inline int32_t DateToInt(const QDate& date)
{
    return date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0;
}

// The exchanges' close, 15:00 local time, in ms of the day: from it on a
// day's closes are what the day is settled and valued at.
constexpr int32_t kMarketCloseMs = 15 * 3600 * 1000;

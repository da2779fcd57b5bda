/*
 * Converts the packed value to and from yyyymmdd numbers, texts, Qt types and epoch seconds, and
 * supplies the clock behind it. ReadLocalClock adds a shared shift to the system clock; SetNow
 * uses it directly, and GetToday uses it unless a shared date override is set. NowOnToday joins
 * both, with the time of day from the clock and the date from GetToday. Epoch conversions go
 * through LocalToTime and therefore depend on the process's time zone.
 */
#include "foundation/PackedDateTime.h"

#include "foundation/DeskClock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Written once at start, before other threads exist; read from every thread.
std::atomic<int32_t> todayOverride{0};
// What a test moved the clock by, in milliseconds; 0 is the machine's clock.
std::atomic<int64_t> clockShiftMs{0};

// One instant as local calendar fields, with the milliseconds that struct tm cannot hold.
struct LocalClock
{
    std::tm tm{};
    int ms = 0;
};

LocalClock ReadLocalClock()
{
    const auto now = std::chrono::system_clock::now()
                     + std::chrono::milliseconds(clockShiftMs.load(std::memory_order_relaxed));
    const auto sinceEpoch = now.time_since_epoch();
    // Seconds and milliseconds are cut from the same time point. With two readings a second could
    // roll over in between and put the result off by almost a second.
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    LocalClock clock;
    clock.ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    // The _r form writes into our own struct; plain localtime shares one buffer between threads.
    localtime_r(&seconds, &clock.tm);
    return clock;
}

// mktime counts years from 1900 and months from 0, and it normalizes fields out of range instead
// of refusing them: April 31 becomes May 1.
int64_t LocalToTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime find out whether daylight saving time applies on that date; a fixed 0 would
    // put summer times off in zones that have it.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// atoi of `count` characters starting at `text`.
int AtoiOf(const char* text, int count)
{
    // The copy stops atoi from running on into the next field: read in place, the year of 20240315
    // would be the whole number. count must stay below 8 to leave the terminating zero; the calls
    // here pass 2 or 4.
    char buffer[8] = {0};
    std::memcpy(buffer, text, static_cast<size_t>(count));
    return std::atoi(buffer);
}

} // namespace

PackedDateTime PackedDateTime::Now()
{
    PackedDateTime value;
    value.SetNow();
    return value;
}

PackedDateTime PackedDateTime::NowOnToday()
{
    PackedDateTime value;
    value.SetNow();
    // Only the date is replaced; hour to millisecond stay as SetNow read them.
    const int32_t today = GetToday();
    value.SetYear(today / 10000);
    value.SetMonth(today / 100 % 100);
    value.SetDay(today % 100);
    return value;
}

void PackedDateTime::Clear()
{
    *this = PackedDateTime();
}

void PackedDateTime::SetNow()
{
    const LocalClock clock = ReadLocalClock();
    // struct tm counts years from 1900 and months from 0, hence the two offsets.
    SetYear(clock.tm.tm_year + 1900);
    SetMonth(clock.tm.tm_mon + 1);
    SetDay(clock.tm.tm_mday);
    SetHour(clock.tm.tm_hour);
    SetMinute(clock.tm.tm_min);
    SetSecond(clock.tm.tm_sec);
    SetMillisecond(clock.ms);
}

// Both numbers are split by division, so 20240315 gives 2024, 3 and 15, and 34205000 gives 9 h, 30
// min, 5 s and 0 ms. Ranges are not checked; a value too large for its field loses its upper bits.
void PackedDateTime::Set(int32_t yyyymmdd, int32_t msOfDay)
{
    SetYear(yyyymmdd / 10000);
    SetMonth(yyyymmdd / 100 % 100);
    SetDay(yyyymmdd % 100);
    SetHour(msOfDay / 3600000);
    SetMinute(msOfDay / 60000 % 60);
    SetSecond(msOfDay / 1000 % 60);
    SetMillisecond(msOfDay % 1000);
}

void PackedDateTime::FromText(const char* dateText, const char* timeText, int32_t ms)
{
    // A date text of fewer than eight characters is no date: keep ours.
    if (dateText && std::strlen(dateText) >= 8) {
        // Fields are taken from fixed positions and the separators of the time text are not looked
        // at. Characters that are no digits read as 0.
        SetDay(AtoiOf(dateText + 6, 2));
        SetMonth(AtoiOf(dateText + 4, 2));
        SetYear(AtoiOf(dateText, 4));
    }
    if (!timeText || std::strlen(timeText) < 8)
        return;
    SetSecond(AtoiOf(timeText + 6, 2));
    SetMinute(AtoiOf(timeText + 3, 2));
    SetHour(AtoiOf(timeText, 2));
    // The milliseconds belong to the time text: when that is missing or short, the old ones stay
    // too.
    SetMillisecond(ms);
}

int32_t PackedDateTime::GetDate() const
{
    // The empty value from Clear gives 0, which is no date.
    return static_cast<int32_t>(Year) * 10000 + static_cast<int32_t>(Month()) * 100 + static_cast<int32_t>(Day());
}

int32_t PackedDateTime::GetMsOfDay() const
{
    // Even the widest fields, hour 31 with minute and second 63, stay near 115.5 million and fit
    // an int32.
    return static_cast<int32_t>((Hour() * 3600 + Minute() * 60 + Second()) * 1000 + Millisecond);
}

int64_t PackedDateTime::ToTime() const
{
    return LocalToTime(Year, static_cast<int>(Month()), static_cast<int>(Day()), static_cast<int>(Hour()),
                       static_cast<int>(Minute()), static_cast<int>(Second()));
}

// Fields outside a real time of day, such as hour 24, give an invalid QTime.
QTime PackedDateTime::ToQTime() const
{
    return QTime(static_cast<int>(Hour()), static_cast<int>(Minute()), static_cast<int>(Second()),
                 static_cast<int>(Millisecond));
}

QString PackedDateTime::ToString(const char* format) const
{
    if (IsEmpty())
        return QStringLiteral("-");
    // The format is compared, not interpreted; a null pointer gives the compact form as well.
    const bool dashed = format && std::strcmp(format, "yyyy-MM-dd hh:mm:ss") == 0;
    return QString::asprintf(dashed ? "%02d-%02d-%02d %02d:%02d:%02d" : "%02d%02d%02d %02d:%02d:%02d",
                             static_cast<int>(Year), static_cast<int>(Month()), static_cast<int>(Day()),
                             static_cast<int>(Hour()), static_cast<int>(Minute()), static_cast<int>(Second()));
}

QString PackedDateTime::ToStringMs() const
{
    if (IsEmpty())
        return QStringLiteral("-");
    return QString::asprintf("%02d%02d%02d %02d:%02d:%02d.%03d", static_cast<int>(Year), static_cast<int>(Month()),
                             static_cast<int>(Day()), static_cast<int>(Hour()), static_cast<int>(Minute()),
                             static_cast<int>(Second()), static_cast<int>(Millisecond));
}

QString PackedDateTime::TimeString() const
{
    // Emptiness is decided by the year alone, so a time of day set without a date also reads "-".
    if (IsEmpty())
        return QStringLiteral("-");
    return QString::asprintf("%02d:%02d:%02d", static_cast<int>(Hour()), static_cast<int>(Minute()),
                             static_cast<int>(Second()));
}

QString PackedDateTime::TimeStringMs() const
{
    if (IsEmpty())
        return QStringLiteral("-");
    return QString::asprintf("%02d:%02d:%02d.%03d", static_cast<int>(Hour()), static_cast<int>(Minute()),
                             static_cast<int>(Second()), static_cast<int>(Millisecond));
}

// The override wins over a clock moved by MoveClockTo, and it is not checked to be a real date.
int32_t GetToday()
{
    const int32_t value = todayOverride.load(std::memory_order_relaxed);
    if (value > 0)
        return value;
    const LocalClock clock = ReadLocalClock();
    return (clock.tm.tm_year + 1900) * 10000 + (clock.tm.tm_mon + 1) * 100 + clock.tm.tm_mday;
}

void MoveClockTo(int32_t yyyymmdd, int32_t msOfDay)
{
    if (yyyymmdd <= 0) {
        clockShiftMs.store(0, std::memory_order_relaxed);
        return;
    }
    // The date and whole seconds go through local time, then become milliseconds with the
    // remainder of msOfDay added.
    const int64_t target = LocalToTime(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100, msOfDay / 3600000,
                                       msOfDay / 60000 % 60, msOfDay / 1000 % 60) * 1000
                           + msOfDay % 1000;
    // The machine's clock is read without the present shift, so a second call replaces the first
    // move instead of adding to it. Storing a difference lets the clock run on from the target.
    const int64_t machine = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    clockShiftMs.store(target - machine, std::memory_order_relaxed);
}

void SetToday(int32_t yyyymmdd)
{
    todayOverride.store(yyyymmdd, std::memory_order_relaxed);
}

QDate GetTodayDate()
{
    return IntToDate(GetToday());
}

QTime ClockTime()
{
    return PackedDateTime::NowOnToday().ToQTime();
}

QDateTime ClockDateTime()
{
    // One reading, so that a midnight between two cannot mix two days.
    const PackedDateTime now = PackedDateTime::NowOnToday();
    return QDateTime(QDate(static_cast<int>(now.Year), static_cast<int>(now.Month()), static_cast<int>(now.Day())),
                     now.ToQTime());
}

QDate IntToDate(int32_t yyyymmdd)
{
    // The text must match all eight places and name a real day, so 0 and 20240230 both give an
    // invalid date.
    return QDate::fromString(QString::number(yyyymmdd), QStringLiteral("yyyyMMdd"));
}

int64_t DateToTime(int32_t yyyymmdd)
{
    return LocalToTime(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100, 0, 0, 0);
}

bool IsLeapYear(unsigned year)
{
    // 2000 and 2024 are leap years, 1900 is not.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

PackedDateTime MakeTodayDateTime(const QTime& time)
{
    // Today is read once, so year, month and day belong to the same date.
    const int32_t today = GetToday();
    PackedDateTime value;
    value.SetYear(today / 10000);
    value.SetMonth(today / 100 % 100);
    value.SetDay(today % 100);
    // Pass a valid time: an invalid QTime answers -1 for its parts, which the masks turn into hour
    // 31 and minute 63.
    value.SetHour(time.hour());
    value.SetMinute(time.minute());
    value.SetSecond(time.second());
    value.SetMillisecond(time.msec());
    return value;
}

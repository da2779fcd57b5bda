#include "trading/algo/AlgoClock.h"

#include <atomic>
#include <cstdint>

namespace {

// Milliseconds added to the desk's clock's time of day; the engine's thread
// reads it as the window does.
std::atomic<int64_t> g_shiftMs{0};

void SetTimeOfDay(PackedDateTime& value, const QTime& time)
{
    value.SetHour(time.hour());
    value.SetMinute(time.minute());
    value.SetSecond(time.second());
    value.SetMillisecond(time.msec());
}

} // namespace

namespace AlgoClock {

QTime TimeOfDay()
{
    const QTime wall = PackedDateTime::Now().ToQTime();
    const int64_t shift = g_shiftMs.load();
    return shift == 0 ? wall : wall.addMSecs(static_cast<int>(shift));
}

PackedDateTime Now()
{
    PackedDateTime value = PackedDateTime::Now();
    if (g_shiftMs.load() != 0)
        SetTimeOfDay(value, TimeOfDay());
    return value;
}

PackedDateTime NowOnToday()
{
    PackedDateTime value = PackedDateTime::NowOnToday();
    if (g_shiftMs.load() != 0)
        SetTimeOfDay(value, TimeOfDay());
    return value;
}

void StartAtForTests(const QTime& time)
{
    g_shiftMs.store(time.isValid() ? PackedDateTime::Now().ToQTime().msecsTo(time) : 0);
}

} // namespace AlgoClock

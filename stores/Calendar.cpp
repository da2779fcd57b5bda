/*
 * Answers questions about trading days from one sorted array held behind a shared pointer. Publish
 * sorts a new array, drops repeats and swaps it in atomically; a query such as Offset takes one
 * Snapshot and works on it until it returns, so a load in between cannot change the days under it.
 * Search finds the neighbouring indexes from which DayIndex, Offset and CountBetween derive their
 * answers. It reads dates[0], so those three test for an empty array first.
 */
#include "stores/Calendar.h"

#include "foundation/Logger.h"

#include <algorithm>

Calendar::Calendar(int32_t id)
    : calendarId(id), days(std::make_shared<const Days_>())
{
    LOG_TRACE("Calendar(%d) is created.", id);
}

std::shared_ptr<const Calendar::Days_> Calendar::Snapshot() const
{
    return std::atomic_load(&days);
}

void Calendar::Publish(Days_ newDays)
{
    // The search needs ascending days; the loaders' sources promise no order.
    std::sort(newDays.begin(), newDays.end());
    // LoadFromDatabase appends to the days already held, so loading a calendar again brings its
    // days twice; repeats would inflate the index differences. std::unique drops adjacent equals,
    // hence the sort before it.
    newDays.erase(std::unique(newDays.begin(), newDays.end()), newDays.end());
    std::atomic_store(&days, std::shared_ptr<const Days_>(std::make_shared<Days_>(std::move(newDays))));
}

std::pair<int32_t, int32_t> Calendar::Search(const int32_t* dates, int32_t count, int32_t date)
{
    if (date < dates[0])
        return {-1, 0};
    if (date > dates[count - 1])
        return {count - 1, count};
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (dates[mid] == date)
            return {mid, mid};
        if (dates[mid] >= date)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // The bounds have crossed: hi is the last day before the date, lo the first after it. Days
    // {20240105, 20240108} and date 20240106 end with (0, 1).
    return {hi, lo};
}

bool Calendar::IsTradingDay(int32_t date) const
{
    const auto d = Snapshot();
    if (d->empty()) {
        LOG_CRITICAL("trd_calendar is NOT initialized.");
        return false;
    }
    return std::binary_search(d->begin(), d->end(), date);
}

int32_t Calendar::DayIndex(int32_t date, int mode) const
{
    const auto d = Snapshot();
    if (d->empty()) {
        LOG_CRITICAL("trd_calendar is NOT initialized.");
        return -1;
    }
    const auto found = Search(d->data(), static_cast<int32_t>(d->size()), date);
    switch (mode) {
    case 0: return found.first == found.second ? found.first : -1;
    case 1: return found.first;
    default: return found.second;
    }
}

int32_t Calendar::DayAt(int16_t index) const
{
    const auto d = Snapshot();
    if (index < 0 || index >= static_cast<int32_t>(d->size()))
        return 0;
    return (*d)[static_cast<size_t>(index)];
}

int32_t Calendar::Offset(int32_t date, int n) const
{
    const auto d = Snapshot();
    if (d->empty()) {
        LOG_ERROR("trd_calendar is NOT initialized.");
        return 0;
    }
    const int32_t count = static_cast<int32_t>(d->size());
    if (date < d->front() || date > d->back()) {
        LOG_ERROR("BASE day exceeds calendar.");
        return 0;
    }
    const auto found = Search(d->data(), count, date);
    const bool tradingDay = found.first == found.second;
    // From a non-trading date found.second is already one step forward, so a positive n gives one
    // back. With the days {20240105, 20240108} and date 20240106, n = 1 gives 1 + 1 - 1 = 1 and n
    // = -1 gives 1 - 1 = 0.
    const int64_t index = static_cast<int64_t>(found.second) + n - (!tradingDay && n > 0 ? 1 : 0);
    if (index < 0 || index >= count)
        return 0;
    return (*d)[static_cast<size_t>(index)];
}

int32_t Calendar::NextOrSameTradingDay(int32_t date) const
{
    return IsTradingDay(date) ? date : Offset(date, 1);
}

int32_t Calendar::PrevOrSameTradingDay(int32_t date) const
{
    return IsTradingDay(date) ? date : Offset(date, -1);
}

int32_t Calendar::CountBetween(int32_t a, int32_t b, uint8_t extra) const
{
    const auto d = Snapshot();
    if (d->empty())
        return -1;
    const int32_t count = static_cast<int32_t>(d->size());
    // Both searches use the same snapshot, since indexes from two different arrays could not be
    // subtracted.
    return Search(d->data(), count, b).second - Search(d->data(), count, a).second + extra;
}

int32_t Calendar::Count() const
{
    return static_cast<int32_t>(Snapshot()->size());
}

std::vector<int32_t> Calendar::Days() const
{
    return *Snapshot();
}

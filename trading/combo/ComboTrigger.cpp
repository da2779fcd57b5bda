/*
 * Decides whether a trigger may send, by elapsed time, market status and threshold, and how much
 * of a leg each send carries.
 */
#include "trading/combo/ComboTrigger.h"

#include "app/records/TradingRecords.h"

namespace ComboTrigger {

int64_t ElapsedMs(const PackedDateTime& from, const PackedDateTime& to)
{
    const int64_t a = DateToTime(from.GetDate()) * 1000 + from.GetMsOfDay();
    const int64_t b = DateToTime(to.GetDate()) * 1000 + to.GetMsOfDay();
    return b - a;
}

bool IsDue(int32_t interval, const PackedDateTime& last, const PackedDateTime& now)
{
    if (interval == 0)
        return true;
    return interval > 0 && ElapsedMs(last, now) > interval;
}

bool MarketHoldsTriggers(uint8_t marketStatus)
{
    return marketStatus == MS_CircuitBreak || marketStatus == MS_LimitUp || marketStatus == MS_LimitDown;
}

bool Fires(int op, int32_t count, double value, double threshold)
{
    if (count <= 0)
        return false;
    if (op == 1)
        return value > threshold;
    if (op == 2)
        return value < threshold;
    return false;
}

int32_t SliceOf(int32_t quantity, int32_t n, bool lots)
{
    if (n <= 1)
        return quantity;
    int32_t slice = quantity / n;
    if (lots) {
        // With 1000 in 3 the slice is 333 and its rest 33 is dropped, giving 300; in 6 it is 166,
        // rest 66, giving 200.
        const int32_t rest = slice % 100;
        slice -= rest;
        if (rest > 50)
            slice += 100;
    }
    return slice;
}

int32_t TimedSlice(int32_t quantity, int32_t startCount, int32_t sentSoFar, bool last, bool lots)
{
    // Rounded slices need not add up: 1000 in 3 sends 300, 300 and then the 400 left, while in 6
    // the fifth send finishes the leg and the sixth gets 0.
    const int32_t left = quantity - sentSoFar;
    if (left <= 0)
        return 0;
    if (last)
        return left;
    const int32_t slice = SliceOf(quantity, startCount, lots);
    return slice < left ? slice : left;
}

} // namespace ComboTrigger

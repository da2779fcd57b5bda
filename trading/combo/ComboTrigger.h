#pragma once

#include "foundation/PackedDateTime.h"

#include <cstdint>

// When a combination panel's threshold trigger sends. No widgets.
namespace ComboTrigger {

// Milliseconds from one moment to the next, across dates (a night session
// goes on past midnight).
int64_t ElapsedMs(const PackedDateTime& from, const PackedDateTime& to);
// A send is due at interval 0, or when more than a positive interval has
// passed since the last triggered send; a negative interval never is.
bool IsDue(int32_t interval, const PackedDateTime& last, const PackedDateTime& now);
// Circuit break, limit up and limit down hold every trigger back.
bool MarketHoldsTriggers(uint8_t marketStatus);
// Operator 1 fires above the threshold, 2 below it (strictly), while sends
// are left (count above 0); a NaN value or threshold never fires.
bool Fires(int op, int32_t count, double value, double threshold);

// A leg's share of one send out of n: q / n, for shares (lots true) rounded
// to whole lots of 100 (a rest up to 50 dropped, above 50 rounded up); n of 1
// or less leaves the quantity whole.
int32_t SliceOf(int32_t quantity, int32_t n, bool lots);
// A timed send of a run started with startCount sends: the slice, never more
// than what is left of the leg; the last send takes all that is left, so the
// sends add up to the leg's quantity.
int32_t TimedSlice(int32_t quantity, int32_t startCount, int32_t sentSoFar, bool last, bool lots);

} // namespace ComboTrigger

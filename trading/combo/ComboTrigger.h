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

} // namespace ComboTrigger

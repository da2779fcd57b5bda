#pragma once

#include "app/records/TradingRecords.h"

#include <QString>

#include <cstdint>

// A working order replaced by a new one (改价补单, 平变开, 立刻补单): what the
// new one carries, and whether an exchange would take it, decided before the
// original is cancelled, so that a replacement the exchange would refuse
// leaves the original working.

// The unfilled rest of an order as a new order: where its board asks for a
// lot, sized to the rule (a buy rest of 150 goes as 100, a 科创板 rest of 150
// as 200 unless it sells the whole rest), the filled part having already
// moved the line.
int32_t RestQuantity(const Order& stored);

// What replaces an order: a hedge line's order only its rest (RestQuantity),
// any other order its whole quantity.
int32_t ReplacementQuantity(const Order& stored);

// The reason an exchange would refuse the replacement of original by fresh: no quantity left by
// the board's rule, a price of 0 or less, more decimals than the security
// has, a price off its step or outside the day's limits, a quantity its
// board does not take. Empty when it would be taken, or the security is
// unknown (the book tells then).
QString ReplacementRefusal(const Order& original, const Order& fresh);

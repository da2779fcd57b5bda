#pragma once

#include "app/records/TradingRecords.h"

#include <QString>

#include <cstdint>

// A working order replaced by a new one (改价补单, 平变开, 立刻补单): what the
// new one carries, and the ticket's checks of it, made before the book puts
// it in the original's place (ReplaceOrder), which checks the rest as it
// checks any order.

// The unfilled rest of an order as a new order: where its board asks for a
// lot, sized to the rule (a buy rest of 150 goes as 100, a 科创板 rest of 150
// as 200 unless it sells the whole rest), the filled part having already
// moved the line.
int32_t RestQuantity(const Order& stored);

// The reason the ticket would refuse the replacement: no quantity left by
// the board's rule, a price of 0 or less, more decimals than the security
// has, a price off its step. Empty when it passes, or the security is
// unknown; the book checks the lot, the day's limits, the funds and what may
// be sold or closed.
QString ReplacementRefusal(const Order& fresh);

#pragma once

#include "app/records/TradingRecords.h"

#include <QString>

#include <cstdint>

// A working order replaced by a new one (改价补单, 平变开, 立刻补单): what the
// new one carries, and the ticket's checks of it, made before the book puts
// it in the original's place (ReplaceOrder), which checks the rest as it
// checks any order.

// The unfilled rest of an order as a new order: never more than the rest,
// where its board asks for a lot the most of it the rule takes (a buy rest of
// 151 goes as 100; a 科创板 rest of 150 goes whole only as a sell of the
// whole rest, else not at all), the filled part having already moved the line.
int32_t RestQuantity(const Order& stored);

// What the trader is told a replacement of `rest` leaves off the stored
// order's unfilled rest; empty when it takes the whole rest.
QString LeftOffText(const Order& stored, int32_t rest);

// The reason the ticket would refuse the replacement: no quantity left by
// the board's rule, a price of 0 or less, more decimals than the security
// has, a price off its step. Empty when it passes, or the security is
// unknown; the book checks the lot, the day's limits, the funds and what may
// be sold or closed.
QString ReplacementRefusal(const Order& fresh);

#pragma once

#include "app/records/TradingRecords.h"

// The fund and position changes of accepting an order and of filling it are
// Order::CalcSubmitEffect and Trade::CalcFillEffect (declared with the
// records). The caller zeroes the deltas; both rules add to them, so a manual
// deal runs both on one pair.
//
// Every rule keeps a fund line's Available equal to Balance - Frozen - Margin
// when it was so before. Futures fills therefore only move margin between
// Available and Margin and never touch Balance: the records carry no open
// price, so realised futures profit is left to the valuation of positions.

// Sets the slot of a futures or options position by the side the order
// takes: long for a buy to open and a sell to close, short otherwise
// (exercise included); hedging slots when the hedge flag is 2.
void PositionSlotOfOrder(uint8_t direction, uint8_t offset, uint8_t hedgeFlag, Position1& delta);

// Cash securities: funds (class 4) and stocks (class 8).
bool IsCashSecurityClass(uint8_t securityClass);
// A fill that adds to a cash security's holding: what it adds sells only
// from the next day.
bool AddsHoldingSellableLater(uint8_t securityClass, uint8_t direction, uint8_t offset);

struct SecuInfo;

// A counter sells no more of a Shanghai or Shenzhen stock or fund (ETF) than
// the account can sell now, its position's available quantity (shares bought
// today are not among it). True for such a sell; futures, options and repos
// are not held to it.
bool IsSellHeldToAvailable(const SecuInfo& security, const Order& order);

// A close-first (先平) order of a future or option closes what the account
// holds on the other side and opens the rest, as one order.
bool ClosesFirst(const SecuInfo& security, const Order& order);
// The available quantity of the line that the closing part of the order
// would close, read from the local account store; 0 without one. The lines
// keep no split of today's and earlier quantities, so there is one to close.
int32_t AvailableToClose(const Order& order);

#pragma once

#include <cstdint>

// Local ids of orders made on this workstation. Every start of the program on
// one day owns a block of 100000 ids in each family, placed above the blocks
// of the day's earlier starts; the starts are counted in the start counter
// file ("Velk.times") in the working directory.
//
// Threads: any. The first id of a family settles the start count (reading and
// rewriting the file once); callers that arrive meanwhile wait for it.

constexpr int64_t kIdBlockSize = 100000;
constexpr int64_t kComboOrderIdBase = 10000000;
constexpr int64_t kAlgoOrderIdBase = 20000000;
// Room for 12,474 starts a day below the largest int32.
constexpr int64_t kLocalTradeNoBase = 900000000;

// The number of earlier starts today: the file's count when it was written
// today (by the configurable today), plus one; 0 otherwise. The first call
// rewrites the file with the result; later calls only answer it.
int32_t StartsToday();

// The next id of a family: local orders from n * 100000 + 1, combination
// legs from n * 100000 + 10000001, algorithmic children from
// n * 100000 + 20000001 (n = StartsToday()).
int64_t NextLocalOrderId();
int64_t NextComboOrderId();
int64_t NextAlgoOrderId();
// The next number of a group of orders entered by hand: 1, 2, ... in every run.
int32_t NextRequestId();

// The trade number of the next fill made on this workstation (the simulated
// exchange and imported deals without a number of their own):
// kLocalTradeNoBase + n * 100000 + k for the k-th of this run. Fills share
// the order store's trade-number index with the server's, whose counters
// number a day's fills from 1: the base keeps the two apart, the start count
// keeps today's earlier runs apart. The trade id text of such a fill is the
// number in decimal.
int32_t NextLocalTradeNo();

// Ids and numbers a restored day used already (an earlier run today): the
// next of the family is above them even when the start counter file was
// lost. An order id goes to its family by its range.
void KeepLocalNumbersAbove(int64_t orderId);
void KeepLocalTradeNumbersAbove(int32_t tradeNo);

// The name of the start counter file ("Velk.times").
const char* StartCounterFileName();

// Forgets the settled start count and every counter, as a new start of the
// program would. For tests only.
void ResetOrderNumberingForTests();

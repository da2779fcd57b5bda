#pragma once

#include <cstdint>

// Names under which the windows show the small numbers of orders, trades,
// ticks, algorithmic orders and system messages. Every name is a constant GBK
// text; a value outside a table gives that table's fallback.

const char* MarketStatusName(int8_t status);      // "未知" otherwise
const char* DataSourceName(int8_t source);        // "INV" otherwise
const char* OrderStatusName(int8_t status);       // "OS_ERROR!" otherwise
char OrderSideCode(int8_t direction);             // 'B' 'S' 'R', 'N' otherwise
const char* OrderSideName(int8_t direction);      // 买 卖 逆回购, "-" otherwise
char OffsetFlagCode(int8_t offset);               // '-' 'O' 'C' 'T' 'A', 'N' otherwise
const char* OffsetFlagName(int8_t offset);        // 开 平, "-" otherwise
const char* OffsetFlagLabel(int8_t offset);       // 开 平 平今 先平, as the order form offers them; "-" otherwise
const char* HedgeFlagName(int8_t hedge);          // 投机 套保, "-" otherwise
const char* AlgoTypeName(int32_t type);           // TWAP Iceberg Stacker, "-" otherwise
const char* AlgoStatusName(int32_t status);       // -1..3, "-" otherwise
const char* AlgoChildStatusName(int32_t status);  // -1..4, "-" otherwise
const char* SysInfoTypeName(int8_t type);         // 0..8, "-" otherwise

// Broker counter kinds, read by index 0 to 10 (callers pass only those).
constexpr int kCounterTypeCount = 11;
const char* CounterTypeName(int32_t index);
// Index of the counter type spelled exactly so, -1 when none.
int32_t CounterTypeIndex(const char* name);

// Algorithm states 2 (finished) and 3 (stopped).
bool IsAlgoEnded(int32_t status);
// True for exactly "已完成" or "已停止" (GBK), nothing more or less.
bool IsFinishedOrStoppedText(const char* text);

// Price levels of a ten-level book: 0-9 ask 10 down to ask 1, 10 last, 11-20
// bid 1 to bid 10; "-" for any other value.
const char* BookLevelName(int8_t level);

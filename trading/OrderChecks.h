#pragma once

#include "app/records/TradingRecords.h"

#include <cstdint>

struct SecuInfo;

// The checks an order passes before it reaches the local order book, and the
// sizes the splitter cuts orders into. The Order operations themselves
// (CheckAndSubmit, Submit, SplitAndSubmit) are declared with the record.

namespace OrderLimits {
constexpr INSTRUMENT kSpecialInstrument = 100510050;  // exempt from the size and amount checks
constexpr int32_t kSpecialSize = 1000000;
constexpr int32_t kSizeWarning = 15000;
constexpr int32_t kSizeConfirm = 30000;
constexpr double kAmountConfirm = 1000000.0;
} // namespace OrderLimits

// True when the price has no more decimals than the security's class allows;
// shows the refusal itself.
bool CheckPriceDigits(const SecuInfo& security, double price);
// True when the price is a whole number of the security's price steps
// (PriceOnTick: the repo step for repos, the product's for futures); shows
// the refusal itself.
bool CheckPriceTick(const SecuInfo& security, double price);

// True when the price is within the day's limits (涨停, 跌停) where they are
// known; shows the refusal itself.
bool CheckDayLimits(const SecuInfo& security, const Order& order);
// True when a close (平, 平今) is within what its offset may close on its
// exchange (MayClose); shows the refusal itself.
bool CheckClosable(const Order& order);

// The largest child order the splitter sends for a security class.
int32_t ChildOrderSize(uint8_t securityClass);

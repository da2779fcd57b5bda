#pragma once

#include <cstdint>

using INSTRUMENT = int64_t;

// Margin rate of an instrument for an account: the account's own, else that
// of account 0, else 1.0 (also before the fee and margin store exists).
double GetMarginRate(INSTRUMENT instrument, int32_t account);

#pragma once

#include <cstdint>

using INSTRUMENT = int64_t;

// Margin of a volume at a price for an account: options volume x margin rate;
// futures volume x contract multiplier x price x rate (volume x price x rate
// without a class record); 0 for every other class; -1.0 when the instrument
// is not in the security information. The rate is the account's, else that of
// account 0, else 1.0.
double CalcMargin(int32_t account, INSTRUMENT instrument, int32_t volume, double price);
// volume x price x the class record's contract multiplier; -1.0 when the
// instrument or its class record is missing.
double TradeAmount(INSTRUMENT instrument, double price, int32_t volume);

#pragma once

#include "app/records/TradingRecords.h"

// The price to trade against a tick: a buy at ask 1 plus the buy offset (bid 1
// when there is no ask), a sell at bid 1 less the sell offset (ask 1 when
// there is no bid); prices of 0.00001 or less count as absent, NaN when both
// are. -1.0, with an error line, when the market is not normal (or no tick).
double CounterPrice(int8_t side, const Tick* tick, double buyOffset, double sellOffset);
// CounterPrice without offsets on the instrument's latest tick in the tick
// store; -1.0 when the store has none.
double CounterPriceOf(int8_t side, INSTRUMENT id);

/*
 * Holds one instrument's quote for one day as plain values that start at zero, so a field left
 * unfilled reads as 0.
 */
#pragma once

#include "stores/InstrumentIds.h"

#include <cstdint>

// One day's quote of one instrument.
struct DailyQuote
{
    int32_t TradeDay = 0;  // yyyyMMdd
    INSTRUMENT Instrument = 0;
    double PreClose = 0;
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
    double Settle = 0;
    double PreSettle = 0;
    double IOPV = 0;
    int64_t Volume = 0;
    double Amount = 0;
    int32_t Deal = 0;
    int32_t OpenInterest = 0;
};

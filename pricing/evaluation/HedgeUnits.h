#pragma once

#include <cstdint>

struct HedgeLink;
using INSTRUMENT = int64_t;

// The unit a hedge line's Greek quantities are counted in: the instrument its
// hedge orders trade. The desk hedge panel, the risk monitor and the valuation
// monitor all count through these, so one line reads alike in each.
struct HedgeUnit
{
    double last = 0;        // NaN while the instrument has no price
    double multiplier = 1;
};

// An underlying's own multiplier: the contracts of a future or option, else 1.
double UnderlyingMultiplier(INSTRUMENT underlying);

// The last price of a link's hedge instrument: its tick record, else the tick
// store's tick of the instrument (one the store did not hold when the links
// were made); NaN while it has no price.
double HedgeLinkLast(const HedgeLink* link);

// With a link, its instrument at its last and multiplier; without one, the
// underlying at spot, counted in its own contracts.
HedgeUnit HedgeUnitOf(INSTRUMENT underlying, const HedgeLink* link, double spot);

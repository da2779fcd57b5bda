#pragma once

#include "pricing/closed_form/SnowballMonteCarlo.h"

// The demo desk's index snowball DH004 on 000300.SH: start 20261113, knock-out
// 103 % on 11 monthly dates 20261214 .. 20271014, knock-in 75 % on every
// close, 18 % a year, maturity 20271115. Days are the demo calendar's open days
// from the start (2027's holidays by rule): 20261214 is day 21, 20271014 day
// 226, maturity day 248.
namespace dh004 {

inline SnowballMcTerms Terms()
{
    SnowballMcTerms t;
    t.initialPrice = 3500;
    t.observationDays = {21, 43, 61, 81, 102, 122, 142, 164, 187, 208, 226};
    t.knockOutLevels.assign(11, 3605);
    t.coupons.assign(11, 0.18);
    t.knockInLevels.assign(11, 2625);
    t.bonusCoupon = 0.18;
    t.maturityDay = 248;
    return t;
}

// The desk's curves on 2026-12-14: volatility from the surface at 228 days.
inline SnowballMcMarket Market()
{
    return {0.025, 0, 0.182};
}

// Valued on 2026-12-14 (day 21, a knock-out date) at 3,511.78.
const int kToday = 21;
const double kSpot = 3511.78;

// An independent Monte Carlo of 8 million antithetic paths on the same
// schedule and daily knock-in, the holder's side, per unit (initial price =
// par); standard errors about 0.00004 x S0 for values, 0.001 for deltas.
const double kValueCloseToCome = 1.04930;       // x S0, today's observation still to come
const double kDeltaCloseToCome = -0.226;        // small bumps
const double kDeltaCloseToComeBumped = -0.258;  // +-1 % bumps
const double kDeltaCloseKnown = -0.154;         // today's close 3,511.78 applied (no knock-out)
const double kValueAtInception = 1.0355;        // x S0, given to 0.01 %

} // namespace dh004

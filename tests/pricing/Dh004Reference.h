#pragma once

// Written by tools/mc_references (scripts/mc-references.sh); not edited by hand.

#include "pricing/closed_form/SnowballMonteCarlo.h"

// The demo desk's index snowball DH004 on 000300.SH as the demo data books it on
// 2026-12-14: start 20261113, knock-out 103 % on 11 monthly dates 20261214 .. 20271014, knock-in 75 % on
// every close, 18 % a year, maturity 20271114. Days are the demo calendar's open days from
// the start. References: the repository's Monte Carlo, 4000000 antithetic paths, seeded,
// the holder's side per unit of initial price, deltas by +-1 % bumps.
namespace dh004 {

inline SnowballMcTerms Terms()
{
    SnowballMcTerms t;
    t.initialPrice = 3500;
    t.observationDays = {21, 43, 59, 79, 100, 119, 139, 161, 184, 205, 221};
    t.knockOutLevels.assign(11, 3605);
    t.coupons.assign(11, 0.18);
    t.knockInLevels.assign(11, 2625);
    t.bonusCoupon = 0.18;
    t.maturityDay = 243;
    return t;
}

// The desk's curves on the valuation day.
inline SnowballMcMarket Market()
{
    return {0.025, 0, 0.182};
}

// Valued on 20261214 (day 21, the first knock-out date) at 3,511.78.
const int kToday = 21;
const double kSpot = 3511.78;

// Value x S0 and delta with their standard errors.
const double kValueCloseToCome = 1.0492378, kValueCloseToComeError = 0.0000473;
const double kDeltaCloseToCome = -0.25947, kDeltaCloseToComeError = 0.00156;
const double kValueCloseKnown = 1.0499618, kValueCloseKnownError = 0.0000473;  // no knock-out
const double kDeltaCloseKnown = -0.16153, kDeltaCloseKnownError = 0.00148;
const double kValueAtInception = 1.0355160, kValueAtInceptionError = 0.0000507;

// The same snowball on levels that are percents of an odd close: S0 3,512.34,
// knock-out 3,617.7102 (103 %), knock-in 2,634.2550 (75 %), valued at 3,541.27.
namespace odd {
const double kS0 = 3512.34, kKnockOut = 3617.7102, kKnockIn = 2634.2550, kSpot = 3541.27;
const double kValueCloseToCome = 1.0478929, kValueCloseToComeError = 0.0000451;
const double kDeltaCloseToCome = -0.39039, kDeltaCloseToComeError = 0.00161;
const double kValueCloseKnown = 1.0491420, kValueCloseKnownError = 0.0000452;
const double kDeltaCloseKnown = -0.17578, kDeltaCloseKnownError = 0.00144;
} // namespace odd

// A week before the last knock-out date (day 221) at 3590.00, today's close to come; and
// DH004 with its last knock-out date taken at maturity (a payoff the grid once had).
const int kLateDay = 216;
const double kLateSpot = 3590.00;
const double kLateValue = 1.1644792, kLateValueError = 0.0000015;
const double kLateDelta = -0.17657, kLateDeltaError = 0.00017;
const double kOldPayoffLateValue = 1.1703158, kOldPayoffLateValueError = 0.0000001;

} // namespace dh004

// A phoenix and a double shark fin on 100 for a year of 252 open days, 20 %, 3 %, no
// dividend, valued at the start by a daily Monte Carlo of the same paths' count
// (the tool's own: the snowball's does not value them), x S0.
namespace structure_mc {
// Knock-out 103 on 12 monthly dates, a 1 % coupon on each date at or above 75,
// knock-in 75 on every close.
const double kPhoenix = 1.0118227, kPhoenixError = 0.0000389;
// Knock-out at or below 80 (rebate 2 %) and at or above 120 (3 %) on every close;
// at maturity a put below 95 and a call above 105, participation 1.
const double kDoubleSharkFin = 0.0291335, kDoubleSharkFinError = 0.0000150;
} // namespace structure_mc

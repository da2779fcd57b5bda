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

// Both snowballs on 2026-12-14 (day 21, a knock-out date) near and on their levels, and DH004
// at its own spot, 3,511.78: today's
// close to come (the spot a day from it), or known (the spot is that close; it knocks
// in on or under the knock-in level and out on or over the knock-out level). 32000000
// antithetic paths a case, seeded; delta and gamma by a bump of S0 / 600 (the grid's
// step about its levels and S0) on common random numbers. Value and gamma x S0.
namespace near_levels {
struct Reference
{
    const char* name;
    bool odd;  // the levels of odd::
    double spot;
    bool closeKnown;
    double bump;  // of the spot, in prices
    double value, valueError, delta, deltaError, gamma, gammaError;
    bool knockedIn, knockedOut;  // by today's known close
};
const Reference kCases[] = {
    {"round_half_a_percent_under_the_knock_out_close_to_come", false, 3586.9800, false, 5.833333333333333,
     1.0362662, 0.0000121, -1.04668, 0.00165, -24.8356, 2.0023, false, false},
    {"round_two_percent_under_the_knock_out_close_to_come", false, 3532.9000, false, 5.833333333333333,
     1.0474302, 0.0000157, -0.38607, 0.00137, -33.7011, 1.6443, false, false},
    {"round_half_a_percent_over_the_knock_in_close_to_come", false, 2638.1200, false, 5.833333333333333,
     0.7692508, 0.0000115, 2.25407, 0.00191, 34.1484, 2.3381, false, false},
    {"round_on_the_knock_out_close_to_come", false, 3605.0000, false, 5.833333333333333,
     1.0306559, 0.0000103, -1.10119, 0.00168, 4.7752, 1.9111, false, false},
    {"round_on_the_knock_in_close_to_come", false, 2625.0000, false, 5.833333333333333,
     0.7611300, 0.0000101, 2.06611, 0.00175, 58.6800, 2.1399, false, false},
    {"round_half_a_percent_under_the_knock_out_from_the_close", false, 3586.9800, true, 5.833333333333333,
     1.0457441, 0.0000137, -0.22331, 0.00112, -1.5653, 1.3391, false, false},
    {"round_two_percent_under_the_knock_out_from_the_close", false, 3532.9000, true, 5.833333333333333,
     1.0489017, 0.0000158, -0.18624, 0.00122, -4.6511, 1.4591, false, false},
    {"round_half_a_percent_over_the_knock_in_from_the_close", false, 2638.1200, true, 5.833333333333333,
     0.7692899, 0.0000115, 2.26048, 0.00192, 40.5515, 2.3445, false, false},
    {"round_on_the_knock_out_from_the_close", false, 3605.0000, true, 5.833333333333333,
     1.0150000, 0.0000000, 0.00000, 0.00000, 0.0000, 0.0000, false, true},
    {"round_on_the_knock_in_from_the_close", false, 2625.0000, true, 5.833333333333333,
     0.7525937, 0.0000057, 1.04451, 0.00042, 0.3819, 0.5086, true, false},
    {"odd_half_a_percent_under_the_knock_out_close_to_come", true, 3599.6200, false, 5.8539000000000003,
     1.0362784, 0.0000121, -1.04833, 0.00165, -27.5450, 2.0029, false, false},
    {"odd_two_percent_under_the_knock_out_close_to_come", true, 3545.3600, false, 5.8539000000000003,
     1.0474453, 0.0000158, -0.38688, 0.00138, -38.3678, 1.6492, false, false},
    {"odd_half_a_percent_over_the_knock_in_close_to_come", true, 2647.4300, false, 5.8539000000000003,
     0.7692538, 0.0000115, 2.25225, 0.00191, 36.3694, 2.3369, false, false},
    {"odd_on_the_knock_out_close_to_come", true, 3617.7102, false, 5.8539000000000003,
     1.0306417, 0.0000103, -1.09622, 0.00169, 7.8857, 1.9140, false, false},
    {"odd_on_the_knock_in_close_to_come", true, 2634.2550, false, 5.8539000000000003,
     0.7611117, 0.0000101, 2.06816, 0.00175, 62.2713, 2.1411, false, false},
    {"odd_half_a_percent_under_the_knock_out_from_the_close", true, 3599.6200, true, 5.8539000000000003,
     1.0457214, 0.0000137, -0.22306, 0.00112, -1.7047, 1.3390, false, false},
    {"odd_two_percent_under_the_knock_out_from_the_close", true, 3545.3600, true, 5.8539000000000003,
     1.0488959, 0.0000158, -0.18411, 0.00122, -1.9286, 1.4618, false, false},
    {"odd_half_a_percent_over_the_knock_in_from_the_close", true, 2647.4300, true, 5.8539000000000003,
     0.7692876, 0.0000115, 2.25787, 0.00191, 39.9993, 2.3423, false, false},
    {"odd_on_the_knock_out_from_the_close", true, 3617.7102, true, 5.8539000000000003,
     1.0150000, 0.0000000, 0.00000, 0.00000, 0.0000, 0.0000, false, true},
    {"odd_on_the_knock_in_from_the_close", true, 2634.2550, true, 5.8539000000000003,
     0.7525882, 0.0000057, 1.04476, 0.00042, 0.0245, 0.5088, true, false},
    {"round_at_its_own_spot_close_to_come", false, 3511.7800, false, 5.833333333333333,
     1.0492299, 0.0000167, -0.22519, 0.00131, -21.8955, 1.5700, false, false},
    {"round_at_its_own_spot_from_the_close", false, 3511.7800, true, 5.833333333333333,
     1.0499305, 0.0000167, -0.15972, 0.00126, -6.1483, 1.5051, false, false},
};
} // namespace near_levels

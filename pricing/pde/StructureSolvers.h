#pragma once

#include <vector>

#include "pricing/pde/PDE_Setup.h"

// Implicit finite-difference solvers of the airbag, double shark fin, phoenix and stairs
// structures; NaN for rejected inputs, else the value named by each structure.

// Value of the knocked-in grid at S0 at the start.
double airbag_finite_diff_implicit(double knockInLevel, double lowStrike, double highStrike,
                                   double participation, PDE_Setup* setup);

// Rebates are fractions of S0, paid when a barrier is touched or, rebateAtExpiry,
// at expiry (worth their discount to it at the knock-out).
double double_shark_fin_finite_diff_implicit(double lowBarrier, double highBarrier,
                                             double lowStrike, double highStrike,
                                             double lowParticipation, double highParticipation,
                                             double lowRebate, double highRebate,
                                             PDE_Setup* setup, bool rebateAtExpiry = false);

// Coupon per observation as a fraction of S0; the knock-in level is also the coupon
// barrier. Value of the knocked-in grid at S0 at the start.
double phoenix_finite_diff_implicit(const std::vector<double>& observationTimes,
                                    double knockOutLevel, double coupon, double knockInLevel,
                                    PDE_Setup* setup);

// Two-level when L3 <= 0; direction >= 0.5 means descending stairs. Coupons are payoffs
// in fractions of the notional.
double stairs_finite_diff_implicit(double L1, double L2, double L3, double V1, double V2,
                                   double V3, double direction, PDE_Setup* setup);

#pragma once

#include <vector>

#include "pricing/pde/PDE_Setup.h"

// Fully implicit finite-difference solvers of the autocall structures. Each returns the
// value at the price node of S0 at the start of life, or NaN when the inputs are
// rejected (then no grid is written). Observation times are years from the start of
// the product's life; coupons are annual rates.

// Inverse of the interior block (rows and columns 2 .. Ns) of the implicit operator,
// a dense (Ns-1) x (Ns-1) matrix, on a uniform grid or on the nodes of nodeSteps (see
// PDE_Setup). out is left empty when Ns < 2.
void implicit_operator_inverse(int Ns, double mu, double r, double sigma2, double dt,
                               NEWMAT::Matrix& out, const double* nodeSteps = nullptr);

// Appends round(t / dt) + 1 for each time; false (with an error line) at the first time
// outside [0, T], false for an empty list.
bool observation_steps(const std::vector<double>& times, double dt, double T,
                       std::vector<int>& steps);

// Snowball: knock-out per observation, knock-in per observation period, dividend coupon
// at maturity when never knocked in nor out; floor, call participation above the call
// strike; payoff form > 0.5 pays without the principal. Writes the live grid to the
// price output and the knocked-in grid to the knocked-in output.
double auto_call_finite_diff_implicit(const std::vector<double>& observationTimes,
                                      const std::vector<double>& knockOutLevels,
                                      const std::vector<double>& coupons,
                                      const std::vector<double>& knockInLevels,
                                      double dividendCoupon, double floor, double callStrike,
                                      double participation, double payoffForm, PDE_Setup* setup);

// Fixed-coupon note: one knock-out level, an annual coupon, a strike below which the
// principal is lost one for one. Writes only the price output.
double auto_call_finite_diff_implicit(const std::vector<double>& observationTimes,
                                      double knockOutLevel, double coupon, double strike,
                                      PDE_Setup* setup);

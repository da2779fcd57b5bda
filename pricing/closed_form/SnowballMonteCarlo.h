#pragma once

#include <vector>

// Monte Carlo value of a snowball in percent of the initial price (100 = par).
// One process-wide MT19937 (seed 5489) and normal draw continue from call to
// call; only the GUI thread runs it. Returns NaN for inputs it cannot
// simulate: no observations, series shorter than the observations, an
// observation outside the simulated steps, fewer than one step, a negative
// volatility or a negative path count.
double snowball_monte_carlo(double S0, const std::vector<double>& observationTimes,
                            const std::vector<double>& knockOutLevels,
                            const std::vector<double>& coupons,
                            const std::vector<double>& knockInLevels, double floor,
                            double callStrike, double participation, double r, double sigma,
                            double T, int stepsPerYear, int paths);

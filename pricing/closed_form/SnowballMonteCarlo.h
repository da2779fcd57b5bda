#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// Monte Carlo value of a snowball in percent of the initial price (100 = par),
// from its start. The n = steps per year x T steps end at dt, 2 dt, ..., T; an
// observation falls on its nearest step (at least the first). Knock-in is tested
// at S0 and every step (a price at or below the level knocks in, one at or above a
// knock-out level knocks out); a knocked-in path is still observed for knock-out and,
// if it never knocks out, pays max(floor, final price) at T.
// One process-wide MT19937 (seed 5489) and normal draw continue from call to
// call; only the GUI thread runs it. Returns NaN for inputs it cannot
// simulate: no observations, series shorter than the observations, an
// observation outside (0, T], out of order or two on one step, fewer than
// one step, a negative volatility or a negative path count.
double snowball_monte_carlo(double S0, const std::vector<double>& observationTimes,
                            const std::vector<double>& knockOutLevels,
                            const std::vector<double>& coupons,
                            const std::vector<double>& knockInLevels, double floor,
                            double callStrike, double participation, double r, double sigma,
                            double T, int stepsPerYear, int paths);

// The terms of a snowball on the trading-day clock of its start: day 0 is the
// start date, every date is its count of open days from the start, and years
// are days / daysPerYear. Levels and strikes are prices.
struct SnowballMcTerms
{
    double initialPrice = 0;
    std::vector<int> observationDays;     // knock-out dates, ascending, > 0, at most maturityDay
    std::vector<double> knockOutLevels;   // one per observation
    std::vector<double> coupons;          // annual, one per observation, accrued from the start
    // One per observation: the level of the daily closes up to and including
    // that observation; the last one holds to maturity. A level <= 0 never knocks in.
    std::vector<double> knockInLevels;
    double bonusCoupon = 0;               // annual, paid at maturity when never knocked in nor out
    int maturityDay = 0;
    double floor = 0;                     // price; <= 0: none
    double callStrike = 0;                // price; <= 0: none
    double participation = 0;             // of the rise above the call strike, per unit of initialPrice
    double daysPerYear = 252;
};

// Where a live trade stands. Observations before today have passed without a
// knock-out (a knocked-out trade is no longer valued).
struct SnowballMcState
{
    int today = 0;            // open days from the start to today
    double spot = 0;          // the price now; once today's close is known, that close
    // False: today's close is still to come (the first simulated close is
    // today's, a whole day away). True: today's close is `spot` and today's
    // observation is applied to it; the paths start from the close.
    bool closeKnown = false;
    bool knockedIn = false;   // a knock-in seen on a close before now
};

struct SnowballMcMarket
{
    double rate = 0;
    double dividend = 0;
    double volatility = 0;
};

struct SnowballMcSettings
{
    int paths = 1000000;      // drawn as paths / 2 antithetic pairs
    // Relative bump of the spot for delta and gamma, on common random numbers;
    // 0: no Greeks. Today's applied observation is never bumped.
    double bump = 0.01;
    std::uint64_t seed = 1;
};

// The holder's value per unit of underlying (initialPrice = par), its delta
// and gamma, each with its standard error (over the antithetic pairs).
struct SnowballMcResult
{
    double value = std::numeric_limits<double>::quiet_NaN();
    double valueError = std::numeric_limits<double>::quiet_NaN();
    double delta = std::numeric_limits<double>::quiet_NaN();
    double deltaError = std::numeric_limits<double>::quiet_NaN();
    double gamma = std::numeric_limits<double>::quiet_NaN();
    double gammaError = std::numeric_limits<double>::quiet_NaN();
    bool knockedOut = false;  // today's known close knocked out: value is the coupon paid today
    bool knockedIn = false;   // knocked in by now (before or at today's known close)
};

// Values a live snowball under a log-normal model with its own generator
// (seeded, so that a valuation can be repeated). Every result is NaN for terms
// or a state it cannot value: unordered or missing observations, series
// shorter than the observations, a day outside [0, maturity], a price that is
// not positive and finite, a negative volatility, a bump outside [0, 1),
// fewer than four paths (two antithetic pairs).
SnowballMcResult snowball_monte_carlo_live(const SnowballMcTerms& terms, const SnowballMcState& state,
                                           const SnowballMcMarket& market,
                                           const SnowballMcSettings& settings);

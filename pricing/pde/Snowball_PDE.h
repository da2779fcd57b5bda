#pragma once

#include <string>
#include <vector>

#include "pricing/pde/Calculator_PDE.h"

// Finite-difference calculator of snowball (autocall) products. Besides the common
// solve it prices its terms without Greeks, changes one term in place and solves for
// the value of one term at which the price meets a target.
class Snowball_PDE : public Calculator_PDE
{
public:
    // Terms that SolveForTarget can solve for.
    enum Variable { KnockOut = 0, KnockIn = 1, Coupon = 2, Volatility = 3, DividendCoupon = 4,
                    CouponAndDividend = 5 };

    std::vector<double> knockOutLevels;  // one per observation
    std::vector<double> coupons;         // annual rate per observation
    std::vector<double> knockInLevels;   // one per observation period
    double dividendCoupon = 0.15;        // paid when never knocked in nor out
    double floorPrice = 0;               // 0 or below: no floor
    double callStrike = 0;
    double participation = 0;
    double payoffForm = 0;               // above 0.5: payoffs without the principal
    bool alreadyKnockedIn = false;       // kept with the terms; readers choose the state
    std::vector<double> observationTimes;
    bool prepared = false;
    double tolerance = 0.05;
    int iterationLimit = 50;
    double savedValue = 0;

    Snowball_PDE();
    ~Snowball_PDE() override;

    void Setup(const std::vector<double>& observationTimes, const std::vector<double>& knockOutLevels,
               const std::vector<double>& coupons, const std::vector<double>& knockInLevels,
               double dividendCoupon, double floor, double callStrike, double participation,
               double payoffForm, double alreadyKnockedIn, const PDE_Setup& market);
    // Terms, base setup and prepared flag of other; not the payoff form nor the
    // knocked-in flag.
    void CopyParams(const Snowball_PDE& other);

    // Prices the current terms on the base setup; grids are written only where the base
    // setup's outputs point. NaN when the terms are rejected.
    double Price();
    double SolvePrice() override;
    bool Solve() override;
    std::string ParamString() override;

    void SetVariable(int index, double value);
    void SaveVariable(int index);
    void RestoreVariable(int index);

    // Bisection of term index over [low, high] until the price is within tolerance of
    // target. 0 found (*result), -1 iteration limit, -2 price stopped changing, -3 bad
    // index, -4 target beyond the price at high. The terms are as before on return.
    int SolveForTarget(double target, int index, double* result, double low, double high);

    static const char* VariableName(int index);
};

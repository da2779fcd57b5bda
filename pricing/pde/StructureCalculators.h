#pragma once

#include <vector>

#include "pricing/pde/Calculator_PDE.h"

// Finite-difference calculators of the airbag, double shark fin, fixed-coupon note,
// phoenix and stairs structures. Levels, strikes and barriers are prices in the units
// of S0; rebates are fractions of S0.

// What the five have in common: no base-market-only price (SolvePrice is NaN), and
// Solve runs the structure's one implicit solver on the three markets.
class ImplicitStructure_PDE : public Calculator_PDE
{
public:
    using Calculator_PDE::Calculator_PDE;
    double SolvePrice() override;
    bool Solve() override;

protected:
    // The structure's solver on one market.
    virtual double SolveOn(PDE_Setup* market) = 0;
};

class AirBag_PDE : public ImplicitStructure_PDE
{
public:
    double knockInLevel = 80;
    double lowStrike = 100;
    double highStrike = 80;
    double participation = 0.78;

    AirBag_PDE();
    void Setup(double knockInLevel, double lowStrike, double highStrike, double participation,
               const PDE_Setup& market);

protected:
    double SolveOn(PDE_Setup* market) override;
};

class DoubleSharkFin_PDE : public ImplicitStructure_PDE
{
public:
    double lowBarrier = 80;
    double highBarrier = 120;
    double lowStrike = 90;
    double highStrike = 110;
    double lowParticipation = 0.78;
    double highParticipation = 0.78;
    double lowRebate = 0.02;
    double highRebate = 0.02;
    bool rebateAtExpiry = false;  // 补偿支付方式 到期支付: the rebates are paid at expiry

    DoubleSharkFin_PDE();
    void Setup(double lowBarrier, double highBarrier, double lowStrike, double highStrike,
               double lowParticipation, double highParticipation, double lowRebate,
               double highRebate, const PDE_Setup& market, bool rebateAtExpiry = false);

protected:
    double SolveOn(PDE_Setup* market) override;
};

// Coupon is an annual rate.
class FCN_PDE : public ImplicitStructure_PDE
{
public:
    double knockOutLevel = 100;
    double coupon = 0.15;
    double strike = 80;
    std::vector<double> observationTimes;

    FCN_PDE();
    void Setup(double knockOutLevel, double coupon, double strike,
               const std::vector<double>& observationTimes, const PDE_Setup& market);

protected:
    double SolveOn(PDE_Setup* market) override;
};

// Coupon per observation as a fraction of S0.
class Phoenix_PDE : public ImplicitStructure_PDE
{
public:
    double knockOutLevel = 100;
    double coupon = 0.15;
    double knockInLevel = 80;
    std::vector<double> observationTimes;

    Phoenix_PDE();
    // Same layout as the note's terms: knock-out level, coupon, knock-in level, times.
    void Setup(double knockOutLevel, double coupon, double knockInLevel,
               const std::vector<double>& observationTimes, const PDE_Setup& market);

protected:
    double SolveOn(PDE_Setup* market) override;
};

// L3 <= 0 means two levels; direction >= 0.5 descending. Coupons are fractions of the
// notional.
class Stairs_PDE : public ImplicitStructure_PDE
{
public:
    double L1 = 80;
    double L2 = 100;
    double L3 = 120;
    double V1 = 0.05;
    double V2 = 0.1;
    double V3 = 0.15;
    double direction = 0;

    Stairs_PDE();
    void Setup(double L1, double L2, double L3, double V1, double V2, double V3, double direction,
               const PDE_Setup& market);

protected:
    double SolveOn(PDE_Setup* market) override;
};

#pragma once

#include <QString>

#include <vector>

class Snowball_PDE;

// The one-variable analysis without its window: sweeps one snowball input
// over at most twenty points and finds the point priced nearest a target.
namespace oneVariable {

struct Range
{
    double start = 0;
    double end = 1;
    double step = 0.05;
};

// The range the dialog proposes for an input index.
Range DefaultRange(int variable);

struct Plan
{
    int count = 0;      // 0 or less: nothing to sweep
    double step = 0;    // the step after the twenty-point cap
    bool capped = false;
};
Plan PlanSweep(double start, double end, double step);

struct Sweep
{
    // NoVolatility: another input is swept at a volatility not above 0, or a
    // volatility sweep has no point above 0.
    enum Status { Done, Empty, NotPrepared, Unpriceable, NoBest, NoVolatility };
    Status status = Empty;
    double step = 0;
    bool capped = false;
    std::vector<double> x, y;
    int best = -1;
};
// Sweeps a copy of calc; calc is never changed. A volatility sweep prices
// only its points above 0 (a range from 0 starts one step up).
Sweep Run(const Snowball_PDE& calc, int variable, double start, double end, double step, double target);

// The range of "更精确...": one step each side of a (not below 0), a tenth of the
// step. False when a is negative or not a number.
bool Narrow(double a, double step, Range& out);

// What "使用" hands to the calculator: coupons and volatility in percent.
double HandBackValue(int variable, double value);

QString Number6(double value);

} // namespace oneVariable

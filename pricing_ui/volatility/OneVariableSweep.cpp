/*
 * Reprices a snowball while one variable steps through a range, and finds the point whose price
 * lies closest to a target. PlanSweep fixes the number of points and the step, Run prices them,
 * and Narrow builds a finer range around a value for another pass.
 */
#include "pricing_ui/volatility/OneVariableSweep.h"

#include "pricing/pde/Snowball_PDE.h"

#include <cmath>
#include <limits>

namespace oneVariable {

Range DefaultRange(int variable)
{
    switch (variable) {
    case 0: return {100, 110, 5};
    case 1: return {80, 90, 1};
    case 2: return {0, 0.5, 0.05};
    case 4:
    case 5: return {0, 0.3, 0.05};
    default: return {0, 1, 0.05};
    }
}

Plan PlanSweep(double start, double end, double step)
{
    Plan p;
    const double n = (end - start) / step + 1;
    // A step of 0 makes n infinite or NaN, which becomes a count of 0 instead of an undefined
    // cast.
    p.count = std::isfinite(n) ? static_cast<int>(n) : 0;
    p.step = step;
    if (p.count > 20) {
        p.count = 20;
        // A range of 0 to 100 by 1 would need 101 points; it becomes 20 points spaced 5 apart.
        p.step = (end - start) * 0.05;
        p.capped = true;
    }
    return p;
}

Sweep Run(const Snowball_PDE& calc, int variable, double start, double end, double step, double target)
{
    Sweep s;
    if (!calc.prepared) {
        s.status = Sweep::NotPrepared;
        return s;
    }
    const Plan plan = PlanSweep(start, end, step);
    s.step = plan.step;
    s.capped = plan.capped;
    if (plan.count <= 0)
        return s;
    const bool overVolatility = variable == Snowball_PDE::Volatility;
    // Priced at a volatility of 0 the snowball never moves: a figure 定价 refuses.
    if (!overVolatility && !(calc.setup.volatility > 0)) {
        s.status = Sweep::NoVolatility;
        return s;
    }
    // The sweep changes a copy, so the caller's calculation keeps its own inputs.
    Snowball_PDE work(calc);
    work.SaveVariable(variable);
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < plan.count; ++i) {
        const double v = start + i * plan.step;
        // Skipped volatilities leave x shorter than the plan, which is why best is an index into x
        // and not the loop counter.
        if (overVolatility && !(v > 0))
            continue;
        work.SetVariable(variable, v);
        const double p = work.Price();
        if (std::isnan(p)) {
            s.status = Sweep::Unpriceable;
            s.x.clear();
            s.y.clear();
            return s;
        }
        s.x.push_back(v);
        s.y.push_back(p);
        const double d = std::fabs(p - target);
        // The strict comparison keeps the earlier point on a tie. A NaN target never compares as
        // closer, so best stays unset.
        if (d < bestDistance) {
            bestDistance = d;
            s.best = static_cast<int>(s.x.size()) - 1;
        }
    }
    work.RestoreVariable(variable);
    if (s.x.empty())
        s.status = Sweep::NoVolatility;
    else
        s.status = s.best < 0 ? Sweep::NoBest : Sweep::Done;
    return s;
}

// Around 100 with step 5 the new range is 95 to 105 by 0.5. The start is held at 0 or above, and a
// NaN or negative centre leaves out untouched.
bool Narrow(double a, double step, Range& out)
{
    if (std::isnan(a) || a < 0)
        return false;
    out.start = std::max(0.0, a - step);
    out.end = a + step;
    out.step = step * 0.1;
    return true;
}

// Variables 2 to 5 are swept as fractions and handed back as percents, so 0.25 becomes 25.
double HandBackValue(int variable, double value)
{
    return variable >= 2 && variable <= 5 ? value * 100 : value;
}

QString Number6(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace oneVariable

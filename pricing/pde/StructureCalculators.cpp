/*
 * Binds the terms of five structured products to their implicit finite-difference solvers. Setup
 * stores the terms unchecked and adopts a market, so it has to run before Solve for the caller's
 * trade to be priced; Solve then reaches the product's solver through the virtual SolveOn. In the
 * airbag, shark fin, phoenix and stairs solvers, unusable terms surface only there, as a NaN
 * result.
 */
#include "pricing/pde/StructureCalculators.h"

#include <limits>

#include "pricing/pde/ImplicitSolvers.h"
#include "pricing/pde/StructureSolvers.h"

namespace {

// Outputs are cleared after the copy, so none that base held before carries over into the next
// solve.
void AdoptMarket(PDE_Setup& base, const PDE_Setup& market)
{
    base.CopyMarketAndGrid(market);
    base.ClearOutputs();
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

double ImplicitStructure_PDE::SolvePrice()
{
    return kNaN;
}

bool ImplicitStructure_PDE::Solve()
{
    // SolveOn must work on the setup it is handed, not on the member setup, since the market
    // differs between calls.
    return SolveThree([this](PDE_Setup* s) { return SolveOn(s); });
}

AirBag_PDE::AirBag_PDE() : ImplicitStructure_PDE(true) {}

void AirBag_PDE::Setup(double k, double b, double c, double p, const PDE_Setup& market)
{
    knockInLevel = k;
    lowStrike = b;
    highStrike = c;
    participation = p;
    AdoptMarket(setup, market);
}

double AirBag_PDE::SolveOn(PDE_Setup* s)
{
    // NaN unless lowStrike is strictly below highStrike and knockInLevel is at least 0.
    return airbag_finite_diff_implicit(knockInLevel, lowStrike, highStrike, participation, s);
}

DoubleSharkFin_PDE::DoubleSharkFin_PDE() : ImplicitStructure_PDE(false) {}

void DoubleSharkFin_PDE::Setup(double lo, double hi, double klo, double khi, double e, double f,
                               double g, double h, const PDE_Setup& market, bool atExpiry)
{
    lowBarrier = lo;
    highBarrier = hi;
    lowStrike = klo;
    highStrike = khi;
    lowParticipation = e;
    highParticipation = f;
    lowRebate = g;
    highRebate = h;
    rebateAtExpiry = atExpiry;
    AdoptMarket(setup, market);
}

double DoubleSharkFin_PDE::SolveOn(PDE_Setup* s)
{
    // Barriers must be strictly ordered, while equal strikes are accepted. With S0 = 100 a rebate
    // of 0.02 is worth 2 at the knock-out, or 2 discounted from expiry when rebateAtExpiry is set.
    return double_shark_fin_finite_diff_implicit(lowBarrier, highBarrier, lowStrike, highStrike,
                                                 lowParticipation, highParticipation,
                                                 lowRebate, highRebate, s, rebateAtExpiry);
}

FCN_PDE::FCN_PDE() : ImplicitStructure_PDE(false) {}

void FCN_PDE::Setup(double a, double b, double c, const std::vector<double>& times,
                    const PDE_Setup& market)
{
    knockOutLevel = a;
    coupon = b;
    // A caller may pass this object's own observationTimes to change only the other terms; the
    // list is then already in place.
    strike = c;
    if (&times != &observationTimes)
        observationTimes = times;
    AdoptMarket(setup, market);
}

double FCN_PDE::SolveOn(PDE_Setup* s)
{
    return auto_call_finite_diff_implicit(observationTimes, knockOutLevel, coupon, strike, s);
}

Phoenix_PDE::Phoenix_PDE() : ImplicitStructure_PDE(true) {}

void Phoenix_PDE::Setup(double a, double b, double c, const std::vector<double>& times,
                        const PDE_Setup& market)
{
    knockOutLevel = a;
    coupon = b;
    knockInLevel = c;
    if (&times != &observationTimes)
        observationTimes = times;
    AdoptMarket(setup, market);
}

double Phoenix_PDE::SolveOn(PDE_Setup* s)
{
    // knockInLevel doubles as the coupon barrier: with levels 80 and 100, an observation at 90
    // pays the coupon and the trade runs on.
    return phoenix_finite_diff_implicit(observationTimes, knockOutLevel, coupon, knockInLevel, s);
}

Stairs_PDE::Stairs_PDE() : ImplicitStructure_PDE(false) {}

void Stairs_PDE::Setup(double l1, double l2, double l3, double v1, double v2, double v3, double d,
                       const PDE_Setup& market)
{
    L1 = l1;
    L2 = l2;
    L3 = l3;
    V1 = v1;
    V2 = v2;
    V3 = v3;
    direction = d;
    AdoptMarket(setup, market);
}

double Stairs_PDE::SolveOn(PDE_Setup* s)
{
    // Ascending levels 80, 100, 120 pay 0 below 80, V1 from 80, V2 from 100 and V3 from 120;
    // descending ones run from L1 down.
    return stairs_finite_diff_implicit(L1, L2, L3, V1, V2, V3, direction, s);
}

/*
 * Works out what option legs are worth at other price levels, both as a payoff at maturity and as
 * a current value with Greeks. PayoffAtMaturity is a plain formula per product type and needs no
 * solver. ScenarioEvaluator is used in order: add the legs, build the solvers, then evaluate level
 * by level. Legs with a grid solver are read from it at each level, the others are priced afresh
 * with a shifted spot. Missing inputs travel as NaN, so they show in the totals instead of passing
 * for zero.
 */
#include "pricing_ui/pricing_panel/ScenarioAnalysis.h"

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing_ui/pricing_panel/StructurePricing.h"
#include "stores/SecuInfoManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A missing or empty series gives NaN. Comparisons with NaN are false, so a caller that does not
// check HasSeries first falls through to its last branch.
double First(const Trade_OTC& t, int id)
{
    const auto it = t.series.find(id);
    return it == t.series.end() || it->second.empty() ? kNaN : it->second.front();
}

double Last(const Trade_OTC& t, int id)
{
    const auto it = t.series.find(id);
    return it == t.series.end() || it->second.empty() ? kNaN : it->second.back();
}

bool HasSeries(const Trade_OTC& t, int id)
{
    const auto it = t.series.find(id);
    return it != t.series.end() && !it->second.empty();
}

// Adding NaN gives NaN, so a single leg without figures blanks the totals for good.
void AddRisk(PositionRisk& total, const PositionRisk& r)
{
    total.value += r.value;
    total.delta += r.delta;
    total.deltaQuantity += r.deltaQuantity;
    total.deltaCash += r.deltaCash;
    total.gamma += r.gamma;
    total.gammaQuantity += r.gammaQuantity;
    total.gammaCash += r.gammaCash;
    total.vega += r.vega;
    total.theta += r.theta;
    total.rho += r.rho;
}

} // namespace

// From 80 to 120 in steps of 5 the count is 8. A step of 0.3 gives 133 and is refused. The
// quotient is checked before the cast, since converting NaN or a huge double to int is undefined.
// On false, count is left untouched.
bool ScenarioLevelCount(double lower, double upper, double step, int& count)
{
    if (!std::isfinite(step) || step == 0)
        return false;
    const double n = std::trunc((upper - lower) / step);
    if (!std::isfinite(n) || n < 0 || n > 100)
        return false;
    count = static_cast<int>(n);
    return true;
}

// Tries 0 decimals first and moves on while some tick is not whole at that scale. Ticks 99.5 and
// 100 fail at scale 1 but are 995 and 1000 at scale 10, so one decimal is enough. The tolerance
// grows with the tick, so binary rounding does not cost extra decimals. An empty list gives 0, and
// non-finite ticks are ignored.
int AxisLabelDecimals(const QList<double>& ticks)
{
    constexpr int kMost = 6;
    double scale = 1;
    for (int decimals = 0; decimals < kMost; ++decimals, scale *= 10) {
        bool exact = true;
        for (const double tick : ticks) {
            const double scaled = tick * scale;
            if (std::isfinite(scaled) && std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled)))
                exact = false;
        }
        if (exact)
            return decimals;
    }
    return kMost;
}

// Judges the final level x only; the path to maturity and the leg's knockedIn flag play no part.
// Amounts are for the whole leg and ignore its direction. Types 22 to 24 return the notional along
// with the gain or loss, while the other types worked out here return the payoff alone.
double PayoffAtMaturity(const Trade_OTC& t, double x)
{
    auto P = [&t](int id) { return get_param(t.values, id); };
    const double S0 = P(5);
    const double N = t.notional;
    // Q is the number of units, the notional over the initial price. It stays 0 without an initial
    // price, which avoids a division by zero.
    const double Q = t.initialPrice != 0 ? t.notional / t.initialPrice : 0;
    const double typeValue = P(2);
    if (std::isnan(typeValue))
        return 0;
    const int type = static_cast<int>(typeValue);
    // Flags are stored as doubles, hence the 0.5 threshold instead of a test for equality: 0 means
    // call, 1 means put.
    const bool call = P(8) < 0.5;
    switch (type) {
    case 1:
    case 10: {
        // As the pricer: a leg without a participation rate is not scaled.
        const double participation = std::isnan(P(14)) ? 1.0 : P(14);
        return vanilla_payoff(Q, x, P(17), call) * participation;
    }
    case 2: case 3: case 4: case 5: case 6: case 7:
        return combo_payoff_two_leg(Q, x, t.values, type);
    case 8:
    case 9:
        return combo_payoff_three_leg(Q, x, t.values, type);
    case 11: {
        if (!HasSeries(t, 34))
            return 0;
        const double h = First(t, 34), K = P(17), R = P(23);
        const bool up = P(27) < 0.5;
        // With N 1,000,000, S0 and K 100, h 120 and R 0.05, x at 110 pays 100,000 and x at 121
        // pays the fixed 50,000. At exactly 120 the option part still pays, 200,000.
        if (up && call)
            return x > h ? N * R : (x > K ? (x - K) * N / S0 : 0);
        if (up)
            return x >= h ? 0 : (K - x) * N / S0;
        if (call)
            return x <= h ? 0 : (x - K) * N / S0;
        return x < h ? N * R : (x < K ? (K - x) * N / S0 : 0);
    }
    case 12: {
        if (!HasSeries(t, 42))
            return 0;
        const double h = First(t, 42), K = P(17), C = P(49);
        const bool up = P(28) < 0.5;
        // While x has not reached the level, the fixed amount N * C is paid. With an upward level
        // of 110, an x of 105 pays it; 110 itself counts as reached and goes on to the option
        // payoff.
        if ((up && x < h) || (!up && x > h))
            return N * C;
        if (call)
            return x > K ? (x - K) * N / S0 : 0;
        return x < K ? (K - x) * N / S0 : 0;
    }
    // The tests run from low to high and each relies on the ones before, so the bounds P(29),
    // P(16), P(18) and P(31) must ascend.
    case 13:
        if (x < P(29))
            return N * P(22);
        if (x < P(16))
            return (P(16) - x) * N * P(13) / S0;
        if (x < P(18))
            return 0;
        if (x < P(31))
            return (x - P(18)) * N * P(15) / S0;
        return N * P(24);
    case 14: case 15: case 16:
        if (call)
            return x > P(17) ? N * P(20) : 0;
        return x < P(17) ? N * P(20) : 0;
    // The edges differ on purpose of the comparison: here they are outside the range and pay,
    // while in types 18 and 27 they are inside it and pay too.
    case 17:
    case 26:
        return P(16) < x && x < P(18) ? 0 : P(20) * Q;
    case 18:
    case 27:
        return P(16) <= x && x <= P(18) ? P(20) * Q : 0;
    // The side below K is multiplied by G: with N 1,000,000, S0 and K 100 and G 2, x at 95 gives
    // -100,000. From h upwards nothing is paid. Type 21 is the mirror image.
    case 20: {
        const double K = P(17), h = First(t, 34), G = P(33);
        if (x < K)
            return (x - K) * N * G / S0;
        return x < h ? (x - K) * N / S0 : 0;
    }
    case 21: {
        const double K = P(17), h = First(t, 34), G = P(33);
        if (x > K)
            return (K - x) * N * G / S0;
        return x > h ? (K - x) * N / S0 : 0;
    }
    // Below K the notional shrinks with the fall: with K and S0 at 100, x at 90 returns 0.9 N. At
    // x equal to K the last line gives exactly N, so there is no jump there.
    case 22:
        if (!HasSeries(t, 34) || !HasSeries(t, 35))
            return 0;
        if (x > First(t, 34))
            return (First(t, 35) + 1) * N;
        if (x > P(17))
            return N;
        return ((x - P(17)) / S0 + 1) * N;
    case 23:
    case 24: {
        const bool snowball = type == 23;
        if (!HasSeries(t, 42) || !HasSeries(t, 34) || (snowball && !HasSeries(t, 35)))
            return 0;
        // As the snowball's solver: no bonus coupon means the first knock-out coupon.
        const double D = snowball ? (std::isnan(P(41)) ? First(t, 35) : P(41)) : P(39);
        const double C = snowball ? Last(t, 35) : D;
        // The last entries of both level series count, as those are the ones in force at the end.
        // The higher level has to be tested first. For type 24 C equals D, so both branches give
        // the same amount.
        if (x > Last(t, 34))
            return (C + 1) * N;
        if (x > Last(t, 42))
            return (D + 1) * N;
        return N * x / S0;
    }
    case 25:
        if (!HasSeries(t, 42))
            return 0;
        if (x > P(18))
            return N * P(14) * (P(18) - P(16)) / S0;
        if (x > P(16))
            return (x - P(16)) * N * P(14) / S0;
        if (x < First(t, 42))
            return (x - First(t, 42)) * N / S0;
        return 0;
    // The comparisons are strict, so an x exactly on a bound gets the amount of the band below it.
    case 28:
        return x > P(18) ? N * P(21) : (x > P(16) ? N * P(19) : 0);
    case 29:
        if (x > P(18))
            return N * P(21);
        if (x > P(17))
            return N * P(20);
        return x > P(16) ? N * P(19) : 0;
    default:
        return 0;
    }
}

// Takes whatever follows the last underscore as the number, whatever the prefix: "PayOff_1" and
// "Other_4" lead to PayOff_5, and gaps are not filled. A name without an underscore counts if it
// is a number as a whole. An empty map gives PayOff_1.
QString NextCurveName(const std::map<QString, std::vector<QString>>& curves, unsigned* number)
{
    unsigned greatest = 0;
    for (const auto& entry : curves) {
        const int cut = entry.first.lastIndexOf(QLatin1Char('_'));
        bool ok = false;
        const unsigned k = entry.first.mid(cut + 1).toUInt(&ok);
        if (ok && k > greatest)
            greatest = k;
    }
    if (number)
        *number = greatest + 1;
    return QStringLiteral("PayOff_%1").arg(greatest + 1);
}

// Both are defined here because the header only declares Calculator_PDE, and destroying a
// unique_ptr to it needs the full type.
ScenarioEvaluator::ScenarioEvaluator() = default;
ScenarioEvaluator::~ScenarioEvaluator() = default;

// Call it after the last Add. Solvers are stored by trade number, so the legs need distinct
// numbers. A type for which price_with_pde returns null gets no entry, and EvaluateAt prices that
// leg directly.
void ScenarioEvaluator::BuildSolvers()
{
    for (const Trade_OTC& trade : trades) {
        const double type = get_param(trade.values, 2);
        if (std::isnan(type))
            continue;
        Calculator_PDE* solver = price_with_pde(static_cast<int>(type), true, trade.values, trade.series, nullptr,
                                                -1.0, -1.0, trade.knockedIn);
        if (solver)
            solvers[trade.tradeNo].reset(solver);
    }
}

// Adds to sum without clearing it, so the caller starts each level from zero.
void ScenarioEvaluator::EvaluateAt(double level, PositionRisk& sum)
{
    for (Trade_OTC& trade : trades) {
        // A leg without its market inputs has no figure at any level.
        if (!CheckMarketInputs(trade.values).empty()) {
            AddRisk(sum, UnpricedRisk());
            continue;
        }
        const double S = trade.GetSpot();
        const int multiplier = GetContractMultiplier(trade.underlying);
        // The level is a percentage of the leg's own spot: with a spot of 50, level 110 means 55.
        const double s = S * level * 0.01;
        PricingResult result;
        const auto solver = solvers.find(trade.tradeNo);
        if (solver != solvers.end()) {
            solver->second->ReadResults(result, s, -1.0, trade.knockedIn);
        } else {
            trade.SetSpot(s);
            price_product(trade.values, trade.series, result, -1.0, -1.0, false);
            // The spot is put back at once, because the next level is taken from GetSpot again and
            // would otherwise build on the shifted price.
            trade.SetSpot(S);
        }
        PositionRisk record;
        const double quantity = trade.initialPrice != 0 ? trade.notional / trade.initialPrice : 0;
        // Theta per open day of the trade's own year, as the Greeks table counts it.
        scale_greeks(result, record, quantity, trade.direction, trade.initialPrice, s, multiplier > 0 ? multiplier : 1,
                     TradeYearDays(trade));
        AddRisk(sum, record);
    }
}

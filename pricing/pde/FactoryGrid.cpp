#include "pricing/pde/FactoryGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "pricing/pde/GridNodes.h"

namespace factory_grid {

namespace {

// Levels are quoted with at most this many decimals (prices to 0.0001).
constexpr double kLevelScale = 1e4;
// A grid finer than this many steps is no longer worth aligning for.
constexpr int kMaxAlignedSteps = 1 << 15;

// The level in units of 1 / kLevelScale, or 0 when it is no such whole number.
std::int64_t Units(double level)
{
    const double x = level * kLevelScale;
    if (!(x >= 1) || x > 1e15)
        return 0;
    const double n = std::round(x);
    return std::fabs(x - n) <= 1e-6 * n ? static_cast<std::int64_t>(n) : 0;
}

PriceGrid Steps(double smaxAtLeast, double dS, bool aligned)
{
    PriceGrid g;
    g.dS = dS;
    // A top on a node but for rounding stays on it.
    g.Ns = static_cast<int>(std::ceil(smaxAtLeast / dS * (1 - 1e-12)));
    g.Smax = g.Ns * dS;
    g.levelsOnNodes = aligned;
    return g;
}

// Largest step of at most maxStep that divides a common step `unit` of the levels.
double Divided(double unit, double maxStep)
{
    return unit / std::ceil(unit / maxStep * (1 - 1e-12));
}

} // namespace

PriceGrid BarrierAligned(double smaxAtLeast, double maxStep, const std::vector<double>& levels)
{
    std::int64_t common = 0;
    bool all = true;
    double first = 0;
    for (double level : levels) {
        if (!(level > 0) || !std::isfinite(level))
            continue;
        if (first == 0)
            first = level;
        const std::int64_t units = Units(level);
        if (units == 0) {
            all = false;
            continue;
        }
        common = std::gcd(common, units);
    }
    if (first == 0)
        return Steps(smaxAtLeast, maxStep, true);
    if (all && common > 0) {
        const PriceGrid g = Steps(smaxAtLeast, Divided(common / kLevelScale, maxStep), true);
        if (g.Ns <= kMaxAlignedSteps)
            return g;
    }
    return Steps(smaxAtLeast, Divided(first, maxStep), false);
}

PriceGrid Concentrated(double smaxAtLeast, double maxStep, const std::vector<double>& levels, int coarse,
                       const std::vector<Band>& bands, double scale)
{
    PriceGrid g = BarrierAligned(smaxAtLeast, maxStep, levels);
    if (coarse < 2)
        return g;
    std::vector<char> keep(static_cast<size_t>(g.Ns) + 1, 0);
    for (int j = 0; j <= g.Ns; j += coarse)
        keep[static_cast<size_t>(j)] = 1;
    keep.front() = keep.back() = 1;
    for (double level : levels) {
        if (!(level > 0) || !std::isfinite(level))
            continue;
        const double x = grid_nodes::Quotient(level, g.dS);
        if (x > g.Ns)
            continue;
        keep[static_cast<size_t>(std::floor(x))] = 1;
        keep[static_cast<size_t>(std::min<double>(g.Ns, std::ceil(x)))] = 1;
        for (const Band& band : bands) {
            const double width = band.halfWidth * scale / g.dS;
            if (!(width >= 0) || band.every < 1 || x - width > g.Ns)
                continue;
            // A band edge on a node but for rounding takes that node.
            const int from = std::max(0, static_cast<int>(std::floor(x - width + 1e-9)));
            const int to = std::min(g.Ns, static_cast<int>(std::ceil(x + width - 1e-9)));
            for (int j = from; j <= to; ++j)
                if (j % band.every == 0)
                    keep[static_cast<size_t>(j)] = 1;
        }
    }
    for (int j = 0; j <= g.Ns; ++j)
        if (keep[static_cast<size_t>(j)])
            g.nodeSteps.push_back(j);
    g.Ns = static_cast<int>(g.nodeSteps.size()) - 1;
    return g;
}

} // namespace factory_grid

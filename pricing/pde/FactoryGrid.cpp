#include "pricing/pde/FactoryGrid.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "foundation/Logger.h"
#include "pricing/pde/GridNodes.h"

namespace factory_grid {

namespace {

bool Near(double x, double node)
{
    return std::fabs(x - node) <= grid_nodes::kNodeTolerance * std::max(1.0, std::fabs(node));
}

// Says once per level that it lies on no node, however many grids are built for it.
void LogOffGrid(double level, double smax)
{
    static std::mutex mutex;
    static std::set<double> said;
    std::lock_guard<std::mutex> lock(mutex);
    if (said.size() < 1024 && said.insert(level).second)
        LOG_WARN("price grid up to %.6g: level %.10g lies above it, on no node", smax, level);
}

// A node moved onto a level, and two levels closer than a step, leave a step beside a much
// shorter one, where the three-point differences of the stepper and the reads lose their
// order. Every step more than twice a step beside it is halved until none is: the steps
// then grow from the shortest by at most doubling, and no level moves.
void HalveLongSteps(std::vector<double>& nodes)
{
    const auto longer = [](double step, double beside) { return step > 2 * beside * (1 + 1e-12); };
    for (bool halved = true; halved && nodes.size() > 2;) {
        halved = false;
        std::vector<double> out;
        out.reserve(nodes.size() + 8);
        out.push_back(nodes.front());
        for (size_t j = 1; j < nodes.size(); ++j) {
            const double step = nodes[j] - nodes[j - 1];
            const bool longerThanBefore = j >= 2 && longer(step, nodes[j - 1] - nodes[j - 2]);
            const bool longerThanAfter = j + 1 < nodes.size() && longer(step, nodes[j + 1] - nodes[j]);
            if (longerThanBefore || longerThanAfter) {
                out.push_back(nodes[j - 1] + step / 2);
                halved = true;
            }
            out.push_back(nodes[j]);
        }
        nodes.swap(out);
    }
}

} // namespace

PriceGrid Concentrated(double smaxAtLeast, double step, const std::vector<double>& levels, int coarse,
                       const std::vector<Band>& bands, double scale)
{
    PriceGrid g;
    g.dS = step;
    // A top on a node but for rounding stays on it.
    const int N = std::max(1, static_cast<int>(std::ceil(smaxAtLeast / step * (1 - 1e-12))));
    g.Smax = N * step;

    std::vector<double> at;  // the levels in steps of the lattice
    for (double level : levels) {
        if (!(level > 0) || !std::isfinite(level))
            continue;
        const double x = grid_nodes::Quotient(level, step);
        if (x >= N && !Near(x, N)) {
            LogOffGrid(level, g.Smax);
            continue;
        }
        at.push_back(std::min<double>(x, N));
    }

    std::vector<char> keep(static_cast<size_t>(N) + 1, coarse < 2 ? 1 : 0);
    for (int j = 0; j <= N; j += std::max(1, coarse))
        keep[static_cast<size_t>(j)] = 1;
    keep.front() = keep.back() = 1;
    for (double x : at) {
        keep[static_cast<size_t>(std::floor(x))] = 1;
        keep[static_cast<size_t>(std::ceil(x))] = 1;
        for (const Band& band : bands) {
            const double width = band.halfWidth * scale / step;
            if (!(width >= 0) || band.every < 1 || coarse < 2)
                continue;
            // A band edge on a node but for rounding takes that node.
            const int from = std::max(0, static_cast<int>(std::floor(x - width + 1e-9)));
            const int to = std::min(N, static_cast<int>(std::ceil(x + width - 1e-9)));
            for (int j = from; j <= to; ++j)
                if (j % band.every == 0)
                    keep[static_cast<size_t>(j)] = 1;
        }
    }
    std::vector<double> nodes;
    for (int j = 0; j <= N; ++j)
        if (keep[static_cast<size_t>(j)])
            nodes.push_back(j);

    // Each level onto the nearer of the two nodes about it that holds no level yet; the
    // ends of the grid stay where they are.
    std::vector<char> pinned(nodes.size(), 0);
    pinned.front() = pinned.back() = 1;
    for (double x : at) {
        const size_t hi = static_cast<size_t>(std::lower_bound(nodes.begin(), nodes.end(), x) - nodes.begin());
        const size_t lo = hi == 0 ? 0 : hi - 1;
        if (Near(x, nodes[hi]) && pinned[hi])
            continue;
        if (hi > 0 && Near(x, nodes[lo]) && pinned[lo])
            continue;
        const bool loFree = hi > 0 && !pinned[lo];
        const bool hiFree = !pinned[hi];
        size_t moved;
        if (loFree && (!hiFree || x - nodes[lo] <= nodes[hi] - x)) {
            moved = lo;
        } else if (hiFree) {
            moved = hi;
        } else {
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(hi), x);
            pinned.insert(pinned.begin() + static_cast<std::ptrdiff_t>(hi), 1);
            continue;
        }
        nodes[moved] = x;
        pinned[moved] = 1;
    }

    HalveLongSteps(nodes);
    g.Ns = static_cast<int>(nodes.size()) - 1;
    g.nodeSteps = std::move(nodes);
    return g;
}

} // namespace factory_grid

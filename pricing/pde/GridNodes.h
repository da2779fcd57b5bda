#pragma once

// Turning a price level into a price node of a uniform grid (node n stands for n dS).
// A level that lies on a node but for the rounding of level / dS (a spot of 1.57 on a
// grid of dS = 0.0157 gives 99.99999999999999) is that node, so that the same product
// quoted at any price scale lands on the same nodes. Every solver and every grid read
// goes through these helpers.

#include <algorithm>
#include <cmath>
#include <vector>

namespace grid_nodes {

// Relative distance from a node below which a quotient is taken to be that node.
constexpr double kNodeTolerance = 1e-9;

// level / dS, snapped to the nearest whole number when it is that close to it.
inline double Quotient(double level, double dS)
{
    const double x = level / dS;
    const double nearest = std::round(x);
    if (std::fabs(x - nearest) <= kNodeTolerance * std::max(1.0, std::fabs(nearest)))
        return nearest;
    return x;
}

// Index of the first node at or above the level.
inline double AtOrAbove(double level, double dS)
{
    return std::ceil(Quotient(level, dS));
}

// Index of the last node at or below the level.
inline double AtOrBelow(double level, double dS)
{
    return std::floor(Quotient(level, dS));
}

// True when the level lies on a node.
inline bool OnNode(double level, double dS)
{
    const double x = Quotient(level, dS);
    return x == std::round(x);
}

// The value of the node that lies on a barrier: half the value on either side, so that
// the payoff's jump sits at the barrier rather than half a step beyond it (the grid then
// converges at second order in dS); a node off the barrier takes its side's value.
inline double AtBarrier(bool nodeOnBarrier, double crossed, double notCrossed)
{
    return nodeOnBarrier ? 0.5 * (crossed + notCrossed) : crossed;
}

// The nodes of a grid on the lattice of dS: node j lies at X(j) dS. Without node steps
// the grid is uniform (X(j) = j); with them the levels, in steps of dS, are compared
// with X(j) instead of j, so a solver reads the same whichever the grid.
class NodeLine
{
public:
    // lookup (optional) holds for every step k of the lattice up to the last node the
    // last node at or below it and the positions of that node and the next (kLookupWidth
    // numbers a step, together in memory), so that a read finds its nodes at once.
    static constexpr int kLookupWidth = 3;
    NodeLine(const std::vector<int>& nodeSteps, int Ns, const std::vector<int>* lookup = nullptr)
        : steps(nodeSteps.empty() ? nullptr : nodeSteps.data()), last(Ns),
          table(steps && lookup
                        && lookup->size() == (static_cast<size_t>(nodeSteps.back()) + 1) * kLookupWidth
                    ? lookup->data()
                    : nullptr)
    {
    }

    // The lookup of nodeSteps for NodeLine (empty for a uniform grid).
    static std::vector<int> Lookup(const std::vector<int>& nodeSteps)
    {
        std::vector<int> out;
        if (nodeSteps.empty())
            return out;
        const size_t lattice = static_cast<size_t>(nodeSteps.back()) + 1;
        out.resize(lattice * kLookupWidth);
        const int lastNode = static_cast<int>(nodeSteps.size()) - 1;
        int node = 0;
        for (size_t k = 0; k < lattice; ++k) {
            while (node < lastNode && nodeSteps[node + 1] <= static_cast<int>(k))
                ++node;
            out[k * kLookupWidth] = node;
            out[k * kLookupWidth + 1] = nodeSteps[node];
            out[k * kLookupWidth + 2] = nodeSteps[std::min(node + 1, lastNode)];
        }
        return out;
    }

    // The nodes lo <= hi about position x (0 <= x <= X(last)): hi = lo on a node, else
    // lo + 1; xlo and xhi their positions.
    void Bracket(double x, int& lo, int& hi, double& xlo, double& xhi) const
    {
        if (table) {
            const int* t = table + static_cast<size_t>(x) * kLookupWidth;
            lo = t[0];
            xlo = t[1];
            const bool on = xlo == x;
            hi = on ? lo : lo + 1;
            xhi = on ? xlo : t[2];
            return;
        }
        lo = AtOrBelow(x);
        xlo = X(lo);
        const bool on = xlo == x;
        hi = on ? lo : lo + 1;
        xhi = on ? xlo : X(hi);
    }

    double X(int node) const { return steps ? steps[node] : node; }
    bool Uniform() const { return steps == nullptr; }
    // True when a grid of `rows` price rows lies on these nodes (any size when uniform).
    bool Fits(int rows) const { return !steps || rows == last + 1; }
    const int* Steps() const { return steps; }

    // The last node at or below position x (in steps of dS); -1 below node 0.
    int AtOrBelow(double x) const
    {
        if (!steps)
            return static_cast<int>(std::floor(x));
        if (table && x >= 0 && x <= steps[last])
            return table[static_cast<size_t>(x) * kLookupWidth];
        return static_cast<int>(std::upper_bound(steps, steps + last + 1, x) - steps) - 1;
    }

private:
    const int* steps;
    int last;
    const int* table;
};

} // namespace grid_nodes

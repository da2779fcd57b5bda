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

// Weights of the three-point differences at a node with steps hm below and hp above it
// (in steps of the lattice): divided by dS they give the first derivative, by dS^2 the
// second. Both the time step's operator and the Greeks take them from here.
struct DifferenceWeights
{
    double dm, d0, dp;  // first derivative
    double gm, g0, gp;  // second derivative
};
inline DifferenceWeights ThreePoint(double hm, double hp)
{
    const double span = hm + hp;
    return {-hp / (hm * span), (hp - hm) / (hm * hp), hm / (hp * span),
            2 / (hm * span),   -2 / (hm * hp),        2 / (hp * span)};
}

// The nodes of a grid in steps of dS: node j lies at X(j) dS. Without node positions the
// grid is uniform (X(j) = j); with them the levels, in steps of dS, are compared with
// X(j) instead of j, so a solver reads the same whichever the grid. A node may lie off
// the lattice of dS (a barrier's node moved onto it).
class NodeLine
{
public:
    // lookup (optional) holds for every step k of the lattice up to the last node the
    // last node at or below it and the positions of that node and the next (kLookupWidth
    // numbers a step, together in memory), so that a read finds its nodes at once.
    static constexpr int kLookupWidth = 3;
    NodeLine(const std::vector<double>& nodes, int Ns, const std::vector<double>* lookup = nullptr)
        : steps(nodes.empty() ? nullptr : nodes.data()), last(Ns),
          table(steps && lookup
                        && lookup->size() == (static_cast<size_t>(nodes.back()) + 1) * kLookupWidth
                    ? lookup->data()
                    : nullptr)
    {
    }

    // The lookup of the node positions for NodeLine (empty for a uniform grid).
    static std::vector<double> Lookup(const std::vector<double>& nodes)
    {
        std::vector<double> out;
        if (nodes.empty())
            return out;
        const size_t lattice = static_cast<size_t>(nodes.back()) + 1;
        out.resize(lattice * kLookupWidth);
        const int lastNode = static_cast<int>(nodes.size()) - 1;
        int node = 0;
        for (size_t k = 0; k < lattice; ++k) {
            while (node < lastNode && nodes[node + 1] <= static_cast<double>(k))
                ++node;
            out[k * kLookupWidth] = node;
            out[k * kLookupWidth + 1] = nodes[node];
            out[k * kLookupWidth + 2] = nodes[std::min(node + 1, lastNode)];
        }
        return out;
    }

    // The nodes lo <= hi about position x (0 <= x <= X(last)): hi = lo on a node (or
    // within rounding of one), else lo + 1; xlo and xhi their positions.
    void Bracket(double x, int& lo, int& hi, double& xlo, double& xhi) const
    {
        if (table) {
            const double* t = table + static_cast<size_t>(x) * kLookupWidth;
            lo = static_cast<int>(t[0]);
            xlo = t[1];
            xhi = t[2];
            // A node moved off the lattice may lie between step k and x.
            while (lo < last && xhi <= x) {
                ++lo;
                xlo = xhi;
                xhi = X(std::min(lo + 1, last));
            }
        } else {
            lo = AtOrBelow(x);
            xlo = X(lo);
            xhi = X(std::min(lo + 1, last));
        }
        if (lo < last && Near(x, xhi)) {
            ++lo;
            xlo = xhi;
        }
        const bool on = lo == last || Near(x, xlo);
        hi = on ? lo : lo + 1;
        if (on)
            xhi = xlo;
    }

    double X(int node) const { return steps ? steps[node] : node; }
    bool Uniform() const { return steps == nullptr; }
    // True when a grid of `rows` price rows lies on these nodes (any size when uniform).
    bool Fits(int rows) const { return !steps || rows == last + 1; }
    const double* Steps() const { return steps; }

    // The last node at or below position x (in steps of dS); -1 below node 0.
    int AtOrBelow(double x) const
    {
        if (!steps)
            return static_cast<int>(std::floor(x));
        int node = -1;
        if (table && x >= 0 && x <= steps[last]) {
            node = static_cast<int>(table[static_cast<size_t>(x) * kLookupWidth]);
            while (node < last && steps[node + 1] <= x)
                ++node;
            return node;
        }
        return static_cast<int>(std::upper_bound(steps, steps + last + 1, x) - steps) - 1;
    }

    // A price level in steps of dS: the position of the node it lies on (but for
    // rounding), else level / dS. A solver compares nodes with it: a node at or above
    // it is at or above the level, and one equal to it lies on the level.
    double Level(double level, double dS) const
    {
        const double x = Quotient(level, dS);
        if (!steps || !(x >= 0) || x > steps[last])
            return x;
        const int lo = std::max(0, AtOrBelow(x));
        if (Near(x, steps[lo]))
            return steps[lo];
        if (lo < last && Near(x, steps[lo + 1]))
            return steps[lo + 1];
        return x;
    }
    // True when the level lies on a node.
    bool OnNode(double level, double dS) const
    {
        const double x = Level(level, dS);
        if (!steps)
            return x == std::round(x);
        const int lo = AtOrBelow(x);
        return lo >= 0 && steps[lo] == x;
    }
    // The position of the first node at or above the level (level / dS above the grid).
    double NodeAtOrAbove(double level, double dS) const
    {
        const double x = Level(level, dS);
        if (!steps)
            return std::ceil(x);
        const int lo = AtOrBelow(x);
        if ((lo >= 0 && steps[lo] == x) || lo >= last)
            return x;
        return steps[lo + 1];
    }
    // The position of the last node at or below the level (node 0 below the grid).
    double NodeAtOrBelow(double level, double dS) const
    {
        const double x = Level(level, dS);
        if (!steps)
            return std::floor(x);
        return steps[std::max(0, AtOrBelow(x))];
    }

private:
    static bool Near(double x, double node)
    {
        return std::fabs(x - node) <= kNodeTolerance * std::max(1.0, std::fabs(node));
    }

    const double* steps;
    int last;
    const double* table;
};

} // namespace grid_nodes

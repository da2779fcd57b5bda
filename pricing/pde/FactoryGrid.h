#pragma once

#include <vector>

// The price grid the desk's valuations solve on: from 0 to 2 S0, fine enough near the
// barriers, strikes and S0 that the jumps of a payoff there are resolved (a step of at
// most S0 / kStepsPerS0), with every one of them on a node where the levels allow it,
// and coarser step by step away from them, where the value is smooth.
namespace factory_grid {

// Steps of the lattice per S0 at least: the step within 1.5 % of a level. A one-year
// snowball's grid has about 160 nodes where the uniform grid of S0 / 600 has 1,200:
// halving every step changes no demo structure's value by 0.005 % of notional nor its
// delta by 0.001, and DH004's value is within 0.003 % of notional of a Monte Carlo's.
constexpr int kStepsPerS0 = 600;

// Within a band about a level every `every`-th node of the lattice of S0 / kStepsPerS0
// is kept (the innermost band: every node), each band's step twice the one inside it,
// and every kCoarseSteps-th beyond the last band. A step that at most doubles from one
// node to the next keeps the three-point differences near second order, where a jump
// from the fine step to the coarse one in one node would not.
struct Band
{
    double halfWidth;  // in units of S0
    int every;
};
constexpr int kCoarseSteps = 32;
const std::vector<Band> kBands = {{0.015, 1}, {0.035, 2}, {0.075, 4}, {0.15, 8}, {0.3, 16}};

// A price grid: nodes up to Smax on the lattice of dS. Uniform when nodeSteps is empty
// (Ns steps of dS); otherwise node j lies at nodeSteps[j] dS and Ns = nodeSteps.size() - 1.
struct PriceGrid
{
    int Ns = 0;
    double dS = 0;
    double Smax = 0;
    bool levelsOnNodes = false;  // every level given lies on a node
    std::vector<int> nodeSteps;
};

// The grid up to at least smaxAtLeast (> 0) with a step of at most maxStep (> 0) that puts
// the levels (NaN and those <= 0 are no level) on nodes when they have a common step
// whose fraction is small enough; otherwise the first level alone on a node (the most
// important one: a knock-out), or plain steps of maxStep without levels.
PriceGrid BarrierAligned(double smaxAtLeast, double maxStep, const std::vector<double>& levels);

// The grid of BarrierAligned with only every coarse-th of its nodes kept away from the
// levels: within a band of a level (half-width in units of scale) every band.every-th
// node, the nodes on either side of a level off the lattice, and the levels' own nodes
// stay, so the jumps are resolved as finely as on the full grid at a fraction of its
// nodes.
PriceGrid Concentrated(double smaxAtLeast, double maxStep, const std::vector<double>& levels, int coarse,
                       const std::vector<Band>& bands, double scale);

} // namespace factory_grid

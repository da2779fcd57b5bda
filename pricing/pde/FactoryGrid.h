#pragma once

#include <vector>

// The price grid the desk's valuations solve on: from 0 to 2 S0, fine near the barriers,
// strikes and S0 so that the jumps of a payoff there are resolved (a step of S0 /
// kStepsPerS0), every one of them on a node whatever its digits, and coarser band by band
// away from them, where the value is smooth.
namespace factory_grid {

// Steps of the lattice per S0: the step within a band's width of a level.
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

// A price grid up to Smax in steps of the lattice dS. Uniform when nodeSteps is empty (Ns
// steps of dS); otherwise node j lies at nodeSteps[j] dS and Ns = nodeSteps.size() - 1.
struct PriceGrid
{
    int Ns = 0;
    double dS = 0;
    double Smax = 0;
    std::vector<double> nodeSteps;
};

// The grid up to at least smaxAtLeast (> 0) on the lattice of step (> 0): within a band of
// a level (half-width in units of scale) every band.every-th node of the lattice, every
// coarse-th elsewhere (every node when coarse < 2). Each level (NaN and those <= 0 are no
// level) then lies on a node: the nearest node not already on a level is moved onto it,
// or a node is added where both neighbours are taken. The first levels are placed first.
// Then every step more than twice a step beside it is halved, until a step at most doubles
// from one node to the next (about levels a fraction of a step apart, too).
// A level above the grid lies on no node, and is logged.
PriceGrid Concentrated(double smaxAtLeast, double step, const std::vector<double>& levels, int coarse,
                       const std::vector<Band>& bands, double scale);

} // namespace factory_grid

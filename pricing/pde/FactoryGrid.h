#pragma once

#include <vector>

// The price grid the desk's valuations solve on: uniform from 0, fine enough that the
// jumps of a payoff at its barriers are resolved (a step of at most S0 / kStepsPerS0),
// and, where the levels allow it, with every barrier, strike and S0 on a node.
namespace factory_grid {

// Price steps per S0 at least. Doubling them from here changes no demo structure's
// value by 0.01 % of notional nor its delta by 0.005.
constexpr int kStepsPerS0 = 300;

// A price grid: Ns steps of dS up to Smax = Ns dS.
struct PriceGrid
{
    int Ns = 0;
    double dS = 0;
    double Smax = 0;
    bool levelsOnNodes = false;  // every level given lies on a node
};

// The grid up to at least smaxAtLeast (> 0) with a step of at most maxStep (> 0) that puts
// the levels (NaN and those <= 0 are no level) on nodes when they have a common step
// whose fraction is small enough; otherwise the first level alone on a node (the most
// important one: a knock-out), or plain steps of maxStep without levels.
PriceGrid BarrierAligned(double smaxAtLeast, double maxStep, const std::vector<double>& levels);

} // namespace factory_grid

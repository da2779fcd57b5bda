#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/TradeOTC.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class Calculator_PDE;

// Number of levels from lower to upper bound in steps (the upper bound
// itself is not a level); false for a zero or non-finite step, a count that
// is not finite, negative or above 100.
bool ScenarioLevelCount(double lower, double upper, double step, int& count);

// Fewest decimals (0 to 6) that write every tick exactly, so that ticks 0.5
// apart do not share a label.
int AxisLabelDecimals(const QList<double>& ticks);

// A leg's payoff at maturity when the underlying ends at x (by product type;
// 0 for types without one).
double PayoffAtMaturity(const Trade_OTC& trade, double x);

// "PayOff_<k>" with k one above the greatest number any registered name
// ends in, so names never repeat.
QString NextCurveName(const std::map<QString, std::vector<QString>>& curves, unsigned* number = nullptr);

// Values every leg at levels in percent of its own current price. Grid
// models are solved once and read at each level.
class ScenarioEvaluator
{
public:
    ScenarioEvaluator();
    ~ScenarioEvaluator();

    void Add(const Trade_OTC& trade) { trades.push_back(trade); }
    void BuildSolvers();
    // Adds every leg's position at the level; the cash Greeks are taken at
    // the level's spot. A leg whose market inputs cannot be priced with adds
    // NaN to every figure.
    void EvaluateAt(double level, PositionRisk& sum);

private:
    std::vector<Trade_OTC> trades;
    std::map<std::string, std::unique_ptr<Calculator_PDE>> solvers;
};

#pragma once

#include "trading/algo/Algo_Trader.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the algorithmic order panel shows of an algorithm and of a child, and
// the size check of its form. No widgets.
namespace AlgoRows {

constexpr int kAlgoColumns = 24;
constexpr int kChildColumns = 16;

// Columns 1..23 of an algorithm row (column 0 is the check box, left empty).
QStringList AlgoTexts(const AlgoSnapshot& algo);
// Columns 0..15 of a child row.
QStringList ChildTexts(const AlgoChild& child);

// The size typed into a form: a whole number of at least 1, and for a TWAP
// not above the total (it divides the total and the period). False otherwise.
bool ParseSize(const QString& text, int32_t total, bool upToTotal, int32_t& size);

// The orders of each size and price the algorithm will send, as its engine
// cuts them (one of each kind), for checking before it is added.
std::vector<Order> PlannedChildren(const AlgoOrder& order);

// Count, remainder and interval of a TWAP of that size over [start, end].
void PlanTwap(AlgoOrder& order);

} // namespace AlgoRows

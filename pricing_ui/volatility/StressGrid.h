#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class Snowball_PDE;

// The S-sigma stress test without its window: one solve per volatility level,
// values read at every spot level, and the heat-map level of each value.
namespace stress {

struct Levels
{
    double start = 0;
    double end = 0;
    double step = 1;
    // Integer part of (end - start) / step + 1, as computed in double precision.
    int Count() const;
    double At(int i) const { return start + i * step; }
};

using Matrix = std::vector<std::vector<double>>;  // [volatility level][spot level]

struct Result
{
    Matrix tv, delta, gamma;
    std::vector<double> offGrid;  // spot levels (as given) beyond the calculator's price grid
};

// Why the volatility levels typed as start, end and step cannot be priced
// with, one line each ("波动率开始：缺失", "波动率步长：不是数字", "波动率：须大于0"
// when a level is not above 0); empty when every level can.
QStringList VolatilityFaults(const QString& start, const QString& end, const QString& step);

// False when calc is not prepared or a volatility level is not above 0 (no
// solve at such a level). Empty result when a range has no level.
// calc itself is never changed. The spot levels are percents of the
// calculator's spot (its S0): a calculator at 100 reads them as prices, one
// priced in the underlying's price (6.64) reads 70 at 4.648.
bool Compute(const Snowball_PDE& calc, const Levels& spot, const Levels& vol, double years, Result& out);

// Colour level of each value against the reference: 1..8 above it, -1..-8
// below it, 0 for a value equal to it or not a number; a band whose values
// are all equal gives +1 / -1.
std::vector<std::vector<int>> ColourLevels(const Matrix& values, double reference);

} // namespace stress

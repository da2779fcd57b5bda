/*
 * Turns a price-by-time matrix into the 100-row table the 3-D window draws, and supplies its
 * colour map, size label, dump names and rotation step. The builders check the grid and choose a
 * span in price steps; FillSurface then samples the rows, records the value range and derives the
 * scale factors. A false return from a builder or from ReadColorMap leaves the caller's output
 * untouched. Apart from the process-wide dump counter, no state changes between calls.
 */
#include "pricing_ui/greeks3d/SurfaceData.h"

#include "pricing/pde/Calculator_PDE.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace greeks3d {

// The match is exact and case-sensitive. The pointer refers to a matrix reached through calc, not
// to a copy, so it must not outlive calc.
const NEWMAT::Matrix* GridByName(const Calculator_PDE& calc, const QString& name)
{
    if (name == QStringLiteral("理论价格"))
        return &calc.Price;
    if (name == QStringLiteral("Delta"))
        return &calc.Delta;
    if (name == QStringLiteral("Gamma"))
        return &calc.Gamma;
    if (name == QStringLiteral("Vega"))
        return &calc.Vega;
    if (name == QStringLiteral("Theta"))
        return &calc.Theta;
    return nullptr;
}

bool BuildSurface(const NEWMAT::Matrix& grid, double dS, SurfaceTable& out, double dt)
{
    static const std::vector<double> uniform;
    return BuildSurface(grid, grid_nodes::NodeLine(uniform, grid.Nrows() - 1), dS, out, dt);
}

namespace {

// 100 rows at even positions first .. first + span (in price steps) read
// across the line's nodes, over every column.
void FillSurface(const NEWMAT::Matrix& grid, const grid_nodes::NodeLine& line, double step, double first, double span,
                 SurfaceTable& out, double dt)
{
    const int columns = grid.Ncols();
    const int R = grid.Nrows();
    out = SurfaceTable();
    out.columns = columns;
    out.minX = first * step;
    out.maxX = (first + span) * step;
    out.maxY = columns * (std::isfinite(dt) && dt > 0 ? dt : 1.0);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    out.rows.assign(kRows, std::vector<double>(static_cast<size_t>(columns)));
    // On an even line with a whole first and a span of 100, x equals first + i, so grid rows are
    // taken directly. With first 50 these are rows 50..149, while maxX still marks step 150, the
    // end of the span.
    const bool onRows = line.Uniform() && first == std::floor(first) && span == kRows;
    for (int i = 0; i < kRows; ++i) {
        const double x = first + span * i / kRows;
        const int below = onRows ? static_cast<int>(first) + i : std::min(line.AtOrBelow(x), R - 1);
        const int above = line.X(below) == x || below == R - 1 ? below : below + 1;
        // Share of the upper node: x = 50.5 between nodes at 50 and 52 gives 0.25. On an exact hit
        // or at the last row both nodes are the same, and the test avoids 0 / 0.
        const double weight = above == below ? 0 : (x - line.X(below)) / (line.X(above) - line.X(below));
        for (int j = 0; j < columns; ++j) {
            // At weight 0 the node's value is taken as it is; the blend would turn an infinite
            // value into NaN through 0 * inf.
            const double v = weight == 0 ? grid.element(below, j)
                                         : (1 - weight) * grid.element(below, j) + weight * grid.element(above, j);
            out.rows[i][j] = v;
            if (std::isnan(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Without a single number in the table lo and hi keep their infinite start values, and the
    // range becomes 0..0.
    out.minZ = std::isfinite(lo) ? lo : 0;
    out.maxZ = std::isfinite(hi) ? hi : 0;
    const double range = out.maxZ - out.minZ;
    const double xSpan = out.maxX - out.minX;
    const double ySpan = out.maxY - out.minY;
    const double h = std::max({range, ySpan, xSpan});
    // Each span is stretched to the same drawn length, 0.6 * h. Spans of 100, 1 and 50 give h =
    // 100 and factors 0.6, 60 and 1.2, each drawn 60 long.
    out.scaleX = 0.6 * h / xSpan;
    out.scaleY = 0.6 * h / ySpan;
    out.scaleZ = range > 0 ? 0.6 * h / range : 1.0;
}

double UsableStep(double dS)
{
    return std::isfinite(dS) && dS > 0 ? dS : 1.0;
}

} // namespace

bool BuildSurface(const NEWMAT::Matrix& grid, const grid_nodes::NodeLine& line, double dS, SurfaceTable& out,
                  double dt)
{
    const int columns = grid.Ncols();
    const int R = grid.Nrows();
    if (R < kFirstRow + kRows || columns <= 0 || !line.Fits(R))
        return false;
    // The span of the drawn rows in steps of dS; on a uniform grid row i is node
    // kFirstRow + i.
    const double first = line.X(kFirstRow);
    // An uneven line of exactly 150 rows has no node 150, so its span ends at node 149.
    const double span = (line.Uniform() || R > kFirstRow + kRows ? line.X(kFirstRow + kRows) : line.X(R - 1)) - first;
    FillSurface(grid, line, UsableStep(dS), first, span, out, dt);
    return true;
}

bool BuildSurfaceAround(const NEWMAT::Matrix& grid, const grid_nodes::NodeLine& line, double dS,
                        double initialPrice, SurfaceTable& out, double dt)
{
    const double step = UsableStep(dS);
    if (!(std::isfinite(initialPrice) && initialPrice > 0))
        return BuildSurface(grid, line, dS, out, dt);
    const int R = grid.Nrows();
    if (R < 2 || grid.Ncols() <= 0 || !line.Fits(R))
        return false;
    const double first = 0.5 * initialPrice / step;
    // Price 100 with step 1 asks for 50..150; a grid ending at 120 leaves a span of 70, sampled
    // every 0.7 steps. A grid that ends at or below half the price is refused.
    const double last = std::min(1.5 * initialPrice / step, line.X(R - 1));
    if (!(last > first))
        return false;
    FillSurface(grid, line, step, first, last - first, out, dt);
    return true;
}

QString SizeText(const QString& prefix, int columns, int rows)
{
    // The product is taken in double, so large grids do not overflow int.
    return prefix + QString::number(static_cast<double>(columns) * rows, 'g', 6) + QStringLiteral(" (")
           + QString::number(columns, 'g', 6) + QLatin1Char('x') + QString::number(rows, 'g', 6) + QLatin1Char(')');
}

bool ReadColorMap(const QString& path, std::vector<Rgba>& out)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    std::vector<Rgba> colours;
    while (!file.atEnd()) {
        // A longer line is read on as if its remainder were the next line.
        const QByteArray line = file.readLine(1001);
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 3)
            break;
        bool ok[3];
        const double r = parts[0].toDouble(&ok[0]);
        const double g = parts[1].toDouble(&ok[1]);
        const double b = parts[2].toDouble(&ok[2]);
        if (!ok[0] || !ok[1] || !ok[2])
            break;
        colours.push_back({r / 255, g / 255, b / 255, 1.0});
    }
    if (colours.empty())
        return false;
    out = std::move(colours);
    return true;
}

QString DumpFileName(int counter, const QString& format)
{
    QString extension = format;
    if (format == QStringLiteral("PS_GZ"))
        extension = QStringLiteral("ps.gz");
    else if (format == QStringLiteral("EPS_GZ"))
        extension = QStringLiteral("eps.gz");
    return (QStringLiteral("dump_") + QString::number(counter) + QLatin1Char('.') + extension).toLower();
}

int NextDumpCounter()
{
    static std::atomic<int> counter{0};
    return counter++;
}

double RotateStep(double angle)
{
    // The cast drops the fraction before the wrap: 12.7 gives 13, and 359 gives 0.
    return static_cast<int>(angle + 1) % 360;
}

} // namespace greeks3d

#pragma once

#include <QString>

#include <array>
#include <vector>

#include "pricing/pde/GridNodes.h"

namespace NEWMAT { class Matrix; }
class Calculator_PDE;

// What the 3-D Greeks window draws and reads, without OpenGL: the surface
// table cut from a grid, its scale factors, colour-map files and dump names.
namespace greeks3d {

// Grid rows 50..149 (100 price nodes) over every time column.
constexpr int kFirstRow = 50;
constexpr int kRows = 100;

struct SurfaceTable
{
    std::vector<std::vector<double>> rows;  // kRows rows of `columns` values
    int columns = 0;
    double minX = 0, maxX = 0;  // price span of the rows
    double minY = 0, maxY = 0;  // time span of the columns, in years
    double minZ = 0, maxZ = 0;  // over the numbers among the values
    double scaleX = 1, scaleY = 1, scaleZ = 1;
};

// The grid of a function-combo item ("理论价格", "Delta", "Gamma", "Vega",
// "Theta"); null for any other text.
const NEWMAT::Matrix* GridByName(const Calculator_PDE& calc, const QString& name);

// False when the grid has fewer than kFirstRow + kRows rows or no column.
// x spans rows 50..150 of the price step dS, y the columns of the time step
// dt (years; without a step, one unit a column); a flat surface keeps z factor 1.
bool BuildSurface(const NEWMAT::Matrix& grid, double dS, SurfaceTable& out, double dt = 0);
// The same on the nodes of line (a grid of uneven steps): the rows are read at even
// prices across the nodes 50..150, between nodes on the line joining them.
bool BuildSurface(const NEWMAT::Matrix& grid, const grid_nodes::NodeLine& line, double dS, SurfaceTable& out,
                  double dt = 0);

// The window's surface: the prices from half to one and a half times the
// grid's initial price (rows 50..150 of the grid of 200 steps up to twice
// it that the rows above were cut for), 100 even prices read across the
// nodes, cut at the grid's top. A grid of another step or of uneven steps
// is drawn about its initial price all the same; without a usable initial
// price, as BuildSurface on the line.
bool BuildSurfaceAround(const NEWMAT::Matrix& grid, const grid_nodes::NodeLine& line, double dS,
                        double initialPrice, SurfaceTable& out, double dt = 0);

// "格数 8400 (100x84)" and the like.
QString SizeText(const QString& prefix, int columns, int rows);

using Rgba = std::array<double, 4>;
// Lines of three numbers 0..255 (rest of the line ignored); reading stops at
// the first line without three numbers. False (out untouched) when the file
// cannot be opened or holds no readable line.
bool ReadColorMap(const QString& path, std::vector<Rgba>& out);

// "dump_<n>.<ext>" in lower case for an output format.
QString DumpFileName(int counter, const QString& format);
// The next dump counter of the process (shared by all 3-D windows).
int NextDumpCounter();

// One animation step of a rotation angle.
double RotateStep(double angle);

} // namespace greeks3d

#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class ExportTableWidget;
class QTableWidget;
class QWidget;

namespace Qwt3D {
class SurfacePlot;
}

// The volatility grid: tenors as rows, moneyness levels as columns.
// A new grid holding the template ("期限K", 90%..110%; 1D..1Y; cells "-").
ExportTableWidget* CreateVolSurfaceGrid();
// Rebuilds the grid from points (rows of seven texts in table order); no
// point: the grid emptied and, with notify, the information box.
void FillVolSurfaceGrid(QTableWidget* grid, const std::vector<QStringList>& points, bool notify);
// "select * from volatility_surface <where>;" into the grid.
void LoadVolSurfaceGrid(QTableWidget* grid, const QString& where, bool notify);
// Draws the grid's cells (non-numbers as 0); fewer than two rows or two level
// columns draw nothing and, with complain, show "数据不足，无法绘制波动率曲面。".
void DrawVolSurfaceFromGrid(QTableWidget* grid, Qwt3D::SurfacePlot* plot, bool complain);
// values[row][column], rows by columns; the axes in the data's units when the
// rows' terms (days) and the columns' levels (%) are given, else by index.
// With terms the term axis has a tick at each, labelled with its name
// (termNames, one per term; else the tenor of its days).
void DrawVolSurface(const std::vector<std::vector<double>>& values, int rows, int columns, const QString& title,
                    Qwt3D::SurfacePlot* plot, const std::vector<double>& termDays = {},
                    const std::vector<double>& levels = {}, const QStringList& termNames = {});

// One tick of the term axis: the term's days and the text beside it.
struct SurfaceTermTick
{
    double days = 0;
    QString name;
};
// The ticks of the terms that lie on an axis from start to stop (days), in
// the terms' order: each labelled with its name, or with the tenor of its
// days when the names do not match the terms one for one.
std::vector<SurfaceTermTick> SurfaceTermTicks(const std::vector<double>& termDays, const QStringList& termNames,
                                              double start, double stop);
// A white surface plot for the windows that show a surface.
Qwt3D::SurfacePlot* CreateVolSurfacePlot(QWidget* parent = nullptr);

#pragma once

#include "app/records/CurvePoints.h"

#include <QHash>
#include <QPair>
#include <QStringList>

#include <vector>

class QTableWidget;

// Which stored point each cell of a volatility grid shows: the grid labels its
// rows by term and its columns by level, so the stored tenor text (5D in the
// row 1W) and the stored level and volatility cannot be read back from the
// cells. Filled beside the grid from the same points; the later point of a
// cell wins, as in the grid.
class SurfaceCells
{
public:
    // Points are rows of seven texts in table order.
    void Fill(const QTableWidget& grid, const std::vector<QStringList>& points);
    // The point of a cell; false when the cell shows none.
    bool Find(int row, int column, VolSurfacePoint& point) const;
    void Clear() { cells.clear(); }

private:
    QHash<QPair<int, int>, VolSurfacePoint> cells;
};

// The stored key of a point (code, date, source, tenor, level) as a filter; an
// empty text when a key text is empty (a filter that would reach other points).
QString SurfacePointKeyWhere(const VolSurfacePoint& point);

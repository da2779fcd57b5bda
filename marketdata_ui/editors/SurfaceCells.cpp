/*
 * Maps the cells of a volatility grid back to the stored points they show, and turns such a point
 * into the filter for its table row. Fill needs the grid's row labels and column headings in
 * place, since it finds each cell by them.
 */
#include "marketdata_ui/editors/SurfaceCells.h"

#include "foundation/SqlText.h"
#include "foundation/TenorSchedule.h"

#include <QTableWidget>

void SurfaceCells::Fill(const QTableWidget& grid, const std::vector<QStringList>& points)
{
    cells.clear();
    for (const QStringList& p : points) {
        int row = -1;
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QTableWidgetItem* label = grid.item(r, 0);
            if (label && TenorToDays(label->text()) == TenorToDays(p.value(4)))
                row = r;
        }
        int column = -1;
        // The grid heads a level as its 6 significant digits and "%".
        const QString heading = QString::number(p.value(5).toDouble(), 'g', 6) + QLatin1Char('%');
        // Column 0 holds the term labels, so levels start at 1. A level stored as 95.00 finds the
        // heading 95%.
        for (int c = 1; c < grid.columnCount() && column < 0; ++c) {
            const QTableWidgetItem* head = grid.horizontalHeaderItem(c);
            if (head && head->text() == heading)
                column = c;
        }
        // A point without a matching row and column is left out, so Find returns false there.
        if (row < 0 || column < 0)
            continue;
        VolSurfacePoint point;
        point.FromTexts(p);
        cells.insert({row, column}, point);
    }
}

bool SurfaceCells::Find(int row, int column, VolSurfacePoint& point) const
{
    const auto it = cells.constFind({row, column});
    if (it == cells.constEnd())
        return false;
    point = *it;
    return true;
}

QString SurfacePointKeyWhere(const VolSurfacePoint& p)
{
    // The order must match the column names below, which are paired with these values by position.
    const QStringList values{p.UndrlygSecuCode, p.Date, p.Source, p.Duration, p.UndrlygPrice};
    for (const QString& v : values)
        if (v.isEmpty())
            return QString();
    return BuildWhereClause(values, {QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date"),
                                     QStringLiteral("Source"), QStringLiteral("Duration"),
                                     QStringLiteral("UndrlygPrice")});
}

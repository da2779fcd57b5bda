#include "ui/widgets/FitWidths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>

namespace {

// Room for the cell's frame and margins around the text.
const int kCellPadding = 12;

int CellNeeds(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    if (!item || item->text().isEmpty())
        return 0;
    const QFontMetrics metrics(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
    int needed = 0;
    for (const QString& line : item->text().split(QLatin1Char('\n')))
        needed = std::max(needed, metrics.horizontalAdvance(line) + kCellPadding);
    return needed;
}

} // namespace

void WidenColumnsToFit(QTableWidget* table)
{
    if (!table)
        return;
    const QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        int needed = header->isVisibleTo(table) ? header->sectionSizeHint(column) : 0;
        for (int row = 0; row < table->rowCount(); ++row)
            needed = std::max(needed, CellNeeds(table, row, column));
        if (needed > table->columnWidth(column))
            table->setColumnWidth(column, needed);
    }
}

void WidenColumnsToFitRow(QTableWidget* table, int row)
{
    if (!table || row < 0 || row >= table->rowCount())
        return;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        const int needed = CellNeeds(table, row, column);
        if (needed > table->columnWidth(column))
            table->setColumnWidth(column, needed);
    }
}

void CapWidthToFit(QWidget* widget, int cap)
{
    if (widget)
        widget->setMaximumWidth(std::max(cap, widget->minimumSizeHint().width()));
}

#include "ui/widgets/FitWidths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>

void WidenColumnsToFit(QTableWidget* table)
{
    if (!table)
        return;
    // Room for the cell's frame and margins around the text.
    const int kCellPadding = 12;
    const QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        int needed = header->isVisibleTo(table) ? header->sectionSizeHint(column) : 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, column);
            if (!item || item->text().isEmpty())
                continue;
            const QFontMetrics metrics(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
            for (const QString& line : item->text().split(QLatin1Char('\n')))
                needed = std::max(needed, metrics.horizontalAdvance(line) + kCellPadding);
        }
        if (needed > table->columnWidth(column))
            table->setColumnWidth(column, needed);
    }
}

void CapWidthToFit(QWidget* widget, int cap)
{
    if (widget)
        widget->setMaximumWidth(std::max(cap, widget->minimumSizeHint().width()));
}

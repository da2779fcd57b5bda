/*
 * Fills and empties the list tables through the shared table helpers, addressing cells by row and
 * by position in the text list.
 */
#include "quotes/QuoteTables.h"

#include "ui/widgets/TableUtils.h"

#include <QTableWidget>

#include <vector>

namespace QuoteTables {

void SetHeader(QTableWidget* table, std::initializer_list<std::pair<const char*, int>> columns)
{
    std::vector<HeaderColumn> header;
    for (const auto& [title, width] : columns)
        AppendHeaderColumn(header, HeaderColumn{QString::fromUtf8(title), -1, static_cast<std::int16_t>(width)});
    SetTableHeader(table, header);
}

int AppendRow(QTableWidget* table, const QStringList& texts, Qt::Alignment alignment)
{
    const int row = table->rowCount();
    InsertTableRow(table, row, alignment);
    // Three texts in a five-column table leave the last two cells at the "-" that InsertTableRow
    // put there.
    SetRowTexts(table, row, texts);
    return row;
}

void SetRowTexts(QTableWidget* table, int row, const QStringList& texts)
{
    // Stops at the shorter side: surplus texts are dropped, and cells beyond the texts keep what
    // they had.
    for (int c = 0; c < texts.size() && c < table->columnCount(); ++c)
        SetCellText(table, row, c, texts[c]);
}

void ClearRows(QTableWidget* table)
{
    table->clearSpans();
    table->clearContents();
    table->setRowCount(0);
}

QString CellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace QuoteTables

/*
 * Wraps the table, combo box and question calls that the administration windows repeat. The
 * functions hold no state and work on the widget they are given. AppendDashRow and CellText
 * complement each other: one creates a row with items, the other also copes with rows that have
 * none.
 */
#include "admin/AdminWidgets.h"

#include "foundation/DialogSeam.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QTableWidget>

void SetHeaderColumns(QTableWidget* table, const std::vector<std::pair<QString, int>>& columns)
{
    std::vector<HeaderColumn> header;
    for (const auto& column : columns) {
        HeaderColumn entry;
        entry.Title = column.first;
        // The header entry stores a 16-bit width, so a width must not exceed 32767.
        entry.Width = static_cast<std::int16_t>(column.second);
        AppendHeaderColumn(entry, header);
    }
    SetTableHeader(table, header);
}

QString CellText(const QTableWidget* table, int row, int column)
{
    // A cell has no item until one is set, for example after a plain insertRow, so the null test
    // is needed.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}


int AppendDashRow(QTableWidget* table, Qt::Alignment alignment)
{
    // The count before the insertion is the new row's index: a table with 3 rows gets row 3.
    const int row = table->rowCount();
    InsertTableRow(table, row, alignment);
    return row;
}

bool SelectComboText(QComboBox* box, const QString& text)
{
    const int index = box->findText(text, Qt::MatchExactly);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    return true;
}

void SetListTableMode(QTableWidget* table)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
}

bool ConfirmSave(QWidget* parent)
{
    // Save is also the default button; an answer other than Save counts as a refusal.
    return Dialogs::Question(parent, QStringLiteral("询问"), QStringLiteral("确认执行保存操作吗？"),
                             QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save) == QMessageBox::Save;
}

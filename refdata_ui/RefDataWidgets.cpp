/*
 * Supplies the edit and delete buttons of list tables and the way back from a click to its row. A
 * row's two buttons share one container widget placed over the table cell, and no row number is
 * stored in it. On a click the receiver's slot passes its sender to the lookup, which works from
 * where the container lies now.
 */
#include "refdata_ui/RefDataWidgets.h"

#include "foundation/DialogSeam.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

namespace RefUi {

QWidget* MakeModifyDeleteCell(QObject* receiver, const char* modifySlot, const char* deleteSlot)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* modify = new QPushButton(QStringLiteral("修改"));
    auto* remove = new QPushButton(QStringLiteral("删除"));
    modify->setFixedWidth(40);
    remove->setFixedWidth(40);
    layout->addWidget(modify);
    layout->addWidget(remove);
    QObject::connect(modify, SIGNAL(clicked()), receiver, modifySlot);
    QObject::connect(remove, SIGNAL(clicked()), receiver, deleteSlot);
    return cell;
}

void PutModifyDeleteCell(QTableWidget* table, int row, int column, QObject* receiver, const char* modifySlot,
                         const char* deleteSlot)
{
    // The item lies beneath the cell widget, so its text is emptied to keep it from showing
    // through around the buttons.
    if (QTableWidgetItem* item = table->item(row, column))
        item->setText(QString());
    table->setCellWidget(row, column, MakeModifyDeleteCell(receiver, modifySlot, deleteSlot));
}

void WidenColumnsToContents(QTableWidget* table, int lastColumn)
{
    for (int c = 0; c <= lastColumn && c < table->columnCount(); ++c) {
        // The set width is kept because resizing to contents can also shrink a column: one set to
        // 120 that needs only 80 is put back to 120.
        const int set = table->columnWidth(c);
        table->resizeColumnToContents(c);
        if (table->columnWidth(c) < set)
            table->setColumnWidth(c, set);
    }
}

int RowOfCellButton(QTableWidget* table, QObject* sender, QWidget* boxParent)
{
    // Stays -1 when the sender is not a push button or has no parent, so both cases end in the
    // same message as a position outside the rows.
    int row = -1;
    auto* button = qobject_cast<QPushButton*>(sender);
    if (button && button->parentWidget()) {
        // Found by position, so the row stays right after rows above it were removed.
        const QPoint at = button->parentWidget()->frameGeometry().topLeft();
        row = table->indexAt(at).row();
    }
    if (row < 0 || row >= table->rowCount()) {
        Dialogs::Information(boxParent, QStringLiteral("提示:"), QStringLiteral("您未选择有效行"));
        return -1;
    }
    return row;
}

QPushButton* FindButton(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}


QString CellText(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

} // namespace RefUi

/*
 * Gives tables a right-click menu for exporting, adding and deleting rows, and one variant a
 * grouped header. The constructor turns the action bits into QActions, each tied to a slot of the
 * table. The export slots get a path from the user, pass it to ExportTableToFile and tell the user
 * where the file went if that succeeds. Adding changes the table and then signals; deleting just
 * asks and signals, leaving the removal to the receiver.
 */
#include "ui/widgets/TableWidgets.h"

#include "foundation/DialogSeam.h"
#include "ui/widgets/MultilineHeaderView.h"
#include "ui/widgets/TableExport.h"
#include "ui/widgets/TableUtils.h"

#include <QAction>

namespace {
// Shown both for an empty name and for a cancelled dialog.
void WarnNoFileName()
{
    Dialogs::Warning(nullptr, QStringLiteral("错误："), QStringLiteral("未输入有效文件名，未保存表格内容！"));
}
} // namespace

TableWidget_Popmenu::TableWidget_Popmenu(int actions, QWidget* parent)
    : QTableWidget(parent)
{
    struct Entry
    {
        int bit;
        const char* text;
        void (TableWidget_Popmenu::*slot)();
        bool wholeRows;
    };
    // The order here is the order in the menu. The texts are UTF-8 bytes, so they are turned into
    // QString with fromUtf8.
    const Entry entries[] = {
        {ExportAction, "导出", &TableWidget_Popmenu::on_action_export, false},
        {ExportToAction, "导出为...", &TableWidget_Popmenu::on_action_export_to, false},
        {AddRowAction, "增加行", &TableWidget_Popmenu::on_action_add, true},
        {DeleteRowAction, "删除", &TableWidget_Popmenu::on_action_delete, true},
    };
    for (const Entry& e : entries) {
        // Bits combine: 3 gives the two export actions, 9 gives export and delete and, through
        // delete, whole-row selection. With no bit set, the context menu policy keeps its default.
        if (!(actions & e.bit))
            continue;
        auto* action = new QAction(QString::fromUtf8(e.text), this);
        connect(action, &QAction::triggered, this, e.slot);
        addAction(action);
        if (e.wholeRows)
            setSelectionBehavior(QAbstractItemView::SelectRows);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

void TableWidget_Popmenu::on_action_add()
{
    // The row goes in before the signal, so a receiver finds it filled with "-" at rowCount() - 1.
    InsertTableRow(this, rowCount(), Qt::AlignRight);
    emit addRowSignal();
}

void TableWidget_Popmenu::on_action_delete()
{
    const int row = currentRow();
    const int column = currentColumn();
    // Both are -1 while the table has no current cell.
    if (row < 0 || column < 0) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("非法操作"));
        return;
    }
    const auto answer = Dialogs::Message(QMessageBox::Information, this, QStringLiteral("提示："),
                                         QStringLiteral("是否删除？"), QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::Yes);
    if (answer != QMessageBox::No)
        emit deleteRowSignal(row, column);
}

void TableWidget_Popmenu::on_action_export()
{
    bool ok = false;
    const QString name = Dialogs::GetText(this, QStringLiteral("导出"), QStringLiteral("导出的文件名为："),
                                          QLineEdit::Normal, QStringLiteral("Export"), &ok);
    if (!ok || name.isEmpty()) {
        WarnNoFileName();
        return;
    }
    // A bare name lands in the working directory: the box says where that is.
    const QString path = name + QStringLiteral(".csv");
    // ExportTableToFile has already shown a box when it fails, so nothing is added here.
    if (ExportTableToFile(this, path))
        TellExported(this, path);
}

void TableWidget_Popmenu::on_action_export_to()
{
    const QString path =
        Dialogs::GetSaveFileName(this, QStringLiteral("表格内容保存为"), QString(), tr("csv files (*.csv)"));
    if (path.isEmpty()) {
        WarnNoFileName();
        return;
    }
    if (ExportTableToFile(this, path))
        TellExported(this, path);
}

ExportTableWidget::ExportTableWidget(QWidget* parent)
    : TableWidget_Popmenu(ExportAction | ExportToAction, parent)
{
}

// For a view that has no delete entry yet; a table built with DeleteRowAction would show the entry
// twice.
void AddDeleteRowAction(QAbstractItemView* view)
{
    if (!view)
        return;
    auto* action = new QAction(QStringLiteral("删除"), view);
    // Connected by name because QAbstractItemView itself has no such slot. The name is looked up
    // at run time: a view without on_action_delete() still compiles, but Qt logs a warning and the
    // action does nothing.
    QObject::connect(action, SIGNAL(triggered()), view, SLOT(on_action_delete()));
    view->addAction(action);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

MultilineHeaderExportTableWidget::MultilineHeaderExportTableWidget(QWidget* parent)
    : ExportTableWidget(parent)
    , header(new multilineheaderview(Qt::Horizontal, this))
{
    // Replaces the table's standard header; the table takes ownership of the new one.
    setHorizontalHeader(header);
}

void MultilineHeaderExportTableWidget::SetHeaderLabels(const QStringList& labels)
{
    header->setHeaderLabels(labels);
    // Columns are added but never taken away: 5 labels widen a table of 3 columns to 5 and leave
    // one of 8 alone. This must come before the blanks, since setHorizontalHeaderLabels stops at
    // the current column count.
    if (columnCount() < labels.size())
        setColumnCount(labels.size());
    // Without header items Qt would supply the column numbers 1, 2, 3 as titles; empty texts take
    // their place.
    QStringList blanks;
    for (int i = 0; i < labels.size(); ++i)
        blanks << QString();
    setHorizontalHeaderLabels(blanks);
}

void MultilineHeaderExportTableWidget::AddHeaderGroup(int firstColumn, int columnCount, const QString& title,
                                                      const QColor& colour)
{
    header->addGroup(firstColumn, columnCount, title, colour);
}

/*
 * Opens a modal schedule editor on one leg's column and copies the result back into the table only
 * if the user saved. Rows are found by their label in column 0, the column's dates and schedule
 * texts are loaded into the editor, and the dialog runs. The edited start and end dates come back
 * through the editor object, while the schedule lists and the saved flag come back through static
 * members of WidgetObserveGlobal. Those statics outlive each dialog, so the flag must be cleared
 * before every run.
 */
#include "pricing_ui/pricing_panel/ObservationEditor.h"

#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "pricing_ui/pricing_panel/ParamTable.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/WidgetObserveGlobal.h"

#include <QDateEdit>
#include <QLabel>
#include <QTableWidget>

namespace {

// Gives the date as eight digits, so 5 March 2024 reads "20240305"; a missing row or a cell
// without a QDateEdit gives an empty string.
QString DateOfCell(QTableWidget* table, int row, int column)
{
    if (row < 0)
        return QString();
    const auto* edit = qobject_cast<QDateEdit*>(table->cellWidget(row, column));
    return edit ? edit->date().toString(QStringLiteral("yyyyMMdd")) : QString();
}

void SetDateOfCell(QTableWidget* table, int row, int column, const QDate& date)
{
    if (row < 0)
        return;
    if (auto* edit = qobject_cast<QDateEdit*>(table->cellWidget(row, column)))
        edit->setDate(date);
}

// Row 0 is the pricing number, never a schedule row.
QString TextOfRow(QTableWidget* table, int row, int column)
{
    if (row <= 0)
        return QString();
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

void SetTextOfRow(QTableWidget* table, int row, int column, const QString& text)
{
    if (row > 0)
        SetCellText(table, row, column, text);
}

} // namespace

void OpenObservationEditor(QTableWidget* table, int column, int mode)
{
    // ColumnOfSender hands over -1 when no column matches the clicked button.
    if (!table || column < 0)
        return;
    const int structureRow = FindRowByText(table, 0, QStringLiteral("结构"));
    const int startRow = FindRowByText(table, 0, QStringLiteral("起始日"));
    const int endRow = FindRowByText(table, 0, QStringLiteral("到期日"));
    const int datesRow = FindRowByText(table, 0, QStringLiteral("敲出观察日"));
    const int knockOutRow = FindRowByText(table, 0, QStringLiteral("敲出障碍价"));
    const int knockInRow = FindRowByText(table, 0, QStringLiteral("敲入障碍价"));
    const int couponRow = FindRowByText(table, 0, QStringLiteral("敲出票息"));
    const QString structure = structureRow >= 0 && table->item(structureRow, column)
                                  ? table->item(structureRow, column)->text()
                                  : QString();
    // Only the observation row is required; the helpers skip other rows that are absent.
    if (datesRow < 0) {
        LOG_ERROR("Try pop ob without observe param.");
        return;
    }
    const QString start = DateOfCell(table, startRow, column);
    const QString end = DateOfCell(table, endRow, column);

    WidgetObserveGlobal editor(1, mode);
    // An empty structure text also lands here, so a column without a structure opens view-only.
    if (structure != QStringLiteral("雪球"))
        editor.SetViewOnly(1);
    editor.SetStartDate(QDate::fromString(start, QStringLiteral("yyyyMMdd")));
    editor.SetEndDate(QDate::fromString(end, QStringLiteral("yyyyMMdd")));
    // The coupon goes before the knock-in level here, unlike the write-back order below.
    editor.SetSchedule(TextOfRow(table, datesRow, column), TextOfRow(table, knockOutRow, column),
                       TextOfRow(table, couponRow, column), TextOfRow(table, knockInRow, column));
    // A true left from an earlier save would make a cancelled dialog write that older schedule
    // into this column.
    WidgetObserveGlobal::ScheduleSaved = false;
    Dialogs::Exec(&editor);
    if (!WidgetObserveGlobal::ScheduleSaved)
        return;
    SetDateOfCell(table, startRow, column, editor.GetStartDate());
    SetDateOfCell(table, endRow, column, editor.GetEndDate());
    const QString dates = WidgetObserveGlobal::ScheduleDates;
    SetTextOfRow(table, datesRow, column, dates);
    SetTextOfRow(table, knockOutRow, column, WidgetObserveGlobal::ScheduleKnockOut);
    SetTextOfRow(table, knockInRow, column, WidgetObserveGlobal::ScheduleKnockIn);
    SetTextOfRow(table, couponRow, column, WidgetObserveGlobal::ScheduleCoupon);
    if (QWidget* cell = table->cellWidget(datesRow, column))
        if (auto* label = cell->findChild<QLabel*>(QStringLiteral("ob")))
        {
            // The label is display only: the next opening reads the cell's item text, so the cut
            // to 18 characters loses no dates.
            label->setText(dates.left(18));
            label->setToolTip(dates);
        }
    // A step-down list saved here must read whole now, not after the next 试算.
    FitLegColumns(table);
}

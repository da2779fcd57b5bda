/*
 * Measures texts with the font metrics of the widget that shows them and raises widths, minimums
 * or caps where the text needs more. The two column functions share CellNeeds and differ in the
 * rows they look at and in whether the header title counts. TableWidthForColumns adds up the
 * columns as they stand, and the functions that widen a table or its window build on that sum, so
 * columns have to be widened first. A null table or widget is passed over.
 */
#include "ui/widgets/FitWidths.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>

namespace {

// Room for the cell's frame and margins around the text.
const int kCellPadding = 12;

// A text of several lines needs the width of its widest line, not of the whole string.
int TextNeeds(const QFontMetrics& metrics, const QString& text)
{
    if (!text.contains(QLatin1Char('\n')))
        return metrics.horizontalAdvance(text) + kCellPadding;
    int needed = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        needed = std::max(needed, metrics.horizontalAdvance(line) + kCellPadding);
    return needed;
}

// tableMetrics: the table's own font, made once per pass; an item with a
// font of its own is measured in that. A widget in the cell (a button) needs
// the width it keeps, or its text's where it may grow to that.
int CellNeeds(const QTableWidget* table, const QFontMetrics& tableMetrics, int row, int column)
{
    // The hint counts only up to the widget's maximum, and the minimum counts in full: minimum 0,
    // hint 90 and maximum 60 give 60.
    int widgetNeeds = 0;
    if (const QWidget* widget = table->cellWidget(row, column))
        widgetNeeds =
            std::max(widget->minimumWidth(), std::min(widget->minimumSizeHint().width(), widget->maximumWidth()));
    const QTableWidgetItem* item = table->item(row, column);
    if (!item)
        return widgetNeeds;
    const QString text = item->text();
    if (text.isEmpty())
        return widgetNeeds;
    // Without a font of its own an item's font() is a default QFont, not the table's, so it is
    // used only when the role is set.
    if (item->data(Qt::FontRole).isValid())
        return std::max(widgetNeeds, TextNeeds(QFontMetrics(item->font()), text));
    return std::max(widgetNeeds, TextNeeds(tableMetrics, text));
}

} // namespace

void WidenColumnsToFit(QTableWidget* table)
{
    if (!table)
        return;
    const QHeaderView* header = table->horizontalHeader();
    const QFontMetrics metrics(table->font());
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        // isVisibleTo also holds before the window is shown, so titles count while a form is still
        // being built. A header hidden on purpose adds nothing.
        int needed = header->isVisibleTo(table) ? header->sectionSizeHint(column) : 0;
        for (int row = 0; row < table->rowCount(); ++row)
            needed = std::max(needed, CellNeeds(table, metrics, row, column));
        if (needed > table->columnWidth(column))
            table->setColumnWidth(column, needed);
    }
}

// A row out of range is ignored. The header title is not measured here; WidenColumnsToFit does
// that.
void WidenColumnsToFitRow(QTableWidget* table, int row)
{
    if (!table || row < 0 || row >= table->rowCount())
        return;
    const QFontMetrics metrics(table->font());
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        const int needed = CellNeeds(table, metrics, row, column);
        if (needed > table->columnWidth(column))
            table->setColumnWidth(column, needed);
    }
}

void CapWidthToFit(QWidget* widget, int cap)
{
    // A cap of 100 on content that needs 130 becomes 130.
    if (widget)
        widget->setMaximumWidth(std::max(cap, widget->minimumSizeHint().width()));
}

int TableWidthForColumns(const QTableWidget* table)
{
    if (!table)
        return 0;
    // The header's length covers the shown sections only, as hidden ones have no size. The frame
    // counts on both sides.
    int width = table->horizontalHeader()->length() + 2 * table->frameWidth();
    const QHeaderView* rows = table->verticalHeader();
    if (!rows->isHidden())
        width += std::max(rows->minimumWidth(), rows->sizeHint().width());
    // Reserved even while every row fits: a longer list must not cover the last column.
    if (table->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += table->verticalScrollBar()->sizeHint().width();
    return width;
}

void KeepTableWideForColumns(QTableWidget* table)
{
    if (table)
        table->setMinimumWidth(std::max(table->minimumWidth(), TableWidthForColumns(table)));
}

// With a header of 25, 4 rows of 30 and a frame of 1, the minimum height is 25 + 120 + 2 = 147. A
// larger minimum already set stays.
void KeepTableTallForRows(QTableWidget* table, int rows)
{
    if (!table)
        return;
    const QHeaderView* header = table->horizontalHeader();
    const int height = (header->isHidden() ? 0 : header->sizeHint().height()) +
                       rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth();
    table->setMinimumHeight(std::max(table->minimumHeight(), height));
}

void WidenWindowForColumns(QTableWidget* table, const QSize& room)
{
    if (!table)
        return;
    QWidget* window = table->window();
    // A table that is itself the window has nothing around it to widen, and a maximized or
    // full-screen window has its size from the screen.
    if (window == table || window->isMaximized() || window->isFullScreen())
        return;
    // Pending layout changes are applied first; otherwise table->width() below could be out of
    // date.
    if (QLayout* layout = window->layout())
        layout->activate();
    // The window grows by what the table lacks, up to the room: a table of 600 that needs 700 in a
    // window of 800 asks for 900, and a room of 850 limits it to 850.
    const int missing = TableWidthForColumns(table) - table->width();
    const int width = std::min(window->width() + missing, room.width());
    // The second test matters when the room is smaller than the window, where resizing would make
    // it narrower.
    if (missing <= 0 || width <= window->width())
        return;
    // The frame a window manager adds, measured before the window changes.
    const QRect frame = window->frameGeometry();
    const int frameExtra = frame.width() - window->width();
    window->resize(width, window->height());
    // A hidden window has no place on the screen to correct yet.
    if (!window->isVisible())
        return;
    // A wider frame that now runs past the screen's right edge moves left.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The right edge of a QRect is left + width - 1, hence the -1. Frame left 1000, width 950,
    // extra 16 and available right 1919 give 46, so the frame moves to 954.
    const int overflow = frame.left() + width + frameExtra - 1 - available.right();
    // If the frame is wider than the screen, its left edge stays in view. move() places the frame,
    // not the client area, so frame coordinates are the right ones.
    if (overflow > 0)
        window->move(std::max(available.left(), frame.left() - overflow), frame.top());
}

void WidenEditToText(QLineEdit* edit)
{
    if (!edit)
        return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins margins = edit->textMargins();
    // Qt's own line edit keeps a 2-pixel margin each side inside the frame.
    const QSize text(edit->fontMetrics().horizontalAdvance(edit->text()) + margins.left() + margins.right() + 4,
                     edit->fontMetrics().height());
    const int width = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width();
    // Both limits are raised: a maximum below the need would still cut the text, and the minimum
    // keeps a layout from squeezing it.
    if (edit->maximumWidth() < width)
        edit->setMaximumWidth(width);
    if (edit->minimumWidth() < width)
        edit->setMinimumWidth(width);
    // Setting a text leaves the cursor at its end, which can scroll the start out of view.
    edit->setCursorPosition(0);
}

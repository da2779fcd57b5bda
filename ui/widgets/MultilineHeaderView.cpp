/*
 * A table header that paints its own sections: a check-all box in column 0, labels of several
 * lines, coloured groups with a title above their columns, and a sort arrow. Mouse presses and
 * releases are paired into headerClicked, which headerItemClicked turns into select-all, clear or
 * sort signals for the table's owner. Painting reads the state those clicks leave, and the header
 * itself neither sorts nor selects rows. Group membership decides the layout, the clickable area
 * and where a resize may start, so groups and labels have to be set for the columns the table
 * really has.
 */
#include "ui/widgets/MultilineHeaderView.h"

#include "foundation/AppStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// Half of this, 30, is the title band of a group; painting and mouse handling both split at
// height() / 2.
const int kHeaderHeight = 60;
const int kEdgeGrip = 5;         // a press this close to an edge is a resize, not a click
// Mouse moves this close to either side of an inner group edge are swallowed in the title band:
// for an edge at 200, from 192 to 208.
const int kGroupResizeGuard = 8;

// The caption of column 0 starts 3 + 14 + 4 = 21 pixels from the left. Painting and
// sectionSizeFromContents both use these values, so the width follows when one changes.
const int kCheckLeft = 3;
const int kCheckSize = 14;
const int kCheckGap = 4;
const int kLabelPadding = 8;

// Used for measuring as well as painting. It differs from the font set on the header, so measuring
// with the header's font would give widths that do not fit the painted text.
QFont LabelFont()
{
    return QFont(QStringLiteral("宋体"), 9, QFont::Normal);
}

QString CheckAllCaption()
{
    return QStringLiteral("序号");
}

int WidestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}
} // namespace

multilineheaderview::multilineheaderview(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setStyleSheet(QStringLiteral("QHeaderView::section{background-image:url(../resource/skin/tableview/head_api.bmp);"
                                 "background-color:transparent;padding-left: 3px;border: 1px solid rgb(%1,%2,%3);}")
                      .arg(borderColour.red())
                      .arg(borderColour.green())
                      .arg(borderColour.blue()));
    setFixedHeight(kHeaderHeight);
    setFont(QFont(QStringLiteral("微软雅黑"), 9, QFont::Normal));
    setStretchLastSection(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    // Connected in the constructor, so the check and sort state is up to date before slots that
    // others connect to headerClicked run.
    connect(this, &multilineheaderview::headerClicked, this, &multilineheaderview::headerItemClicked);
}

void multilineheaderview::setHeaderLabels(const QStringList& newLabels)
{
    labels = newLabels;
    viewport()->update();
}

// First 3 and count 2 cover columns 3 and 4. A column belongs to one group at most: a later group
// takes over the columns it shares with an earlier one.
void multilineheaderview::addGroup(int firstColumn, int columnCount, const QString& title, const QColor& colour)
{
    HeaderGroup group;
    group.First = firstColumn;
    group.Count = columnCount;
    group.Last = firstColumn + columnCount - 1;
    group.Title = title;
    group.Background = colour;
    groups.append(group);
    // The index is stored, not a pointer, because appending to the list can move the groups in
    // memory.
    for (int c = group.First; c <= group.Last; ++c)
        groupOfColumn[c] = groups.size() - 1;
    viewport()->update();
}

// Returns null for a column without a group. The pointer holds only until the next addGroup.
const HeaderGroup* multilineheaderview::GroupOf(int column) const
{
    auto it = groupOfColumn.constFind(column);
    return it == groupOfColumn.constEnd() ? nullptr : &groups[it.value()];
}

// Sets the check box and asks nothing, whatever the name suggests. It emits no signal, so the
// table can bring the box in line with its selection without starting a new select-all. Only
// column 0 is repainted.
void multilineheaderview::isCheckAll(bool on)
{
    checkAll = on;
    viewport()->update(QRect(sectionViewportPosition(0), 0, sectionSize(0), height()));
}

// Column 0 switches between select-all and clear and never sorts.
void multilineheaderview::headerItemClicked(int column)
{
    if (column == 0) {
        if (checkAll) {
            checkAll = false;
            emit headerClearSelection();
        } else {
            checkAll = true;
            emit headerSelectAll();
        }
        isCheckAll(checkAll);
        return;
    }
    if (column == sortSection) {
        // State 2 shows the up arrow and 3 the down arrow. A newly clicked column starts at 3, and
        // further clicks on it alternate 2, 3, 2.
        sortState = sortState == 2 ? 3 : 2;
    } else {
        sortSection = column;
        sortState = 3;
    }
    emit headerSortClicked(sortState, column);
    viewport()->update();
}

// The column is taken from the header's own sections, so clicks also work on a
// table that has no row under the header.
int multilineheaderview::ColumnAt(const QPoint& pos) const
{
    return logicalIndexAt(pos.x());
}

// A column without a group has no title band and takes clicks over its full height.
bool multilineheaderview::InGroupTitleBand(const QPoint& pos, int column) const
{
    return GroupOf(column) && pos.y() < height() / 2;
}

// Tells whether a press may begin a click. A section from 100 to 180 accepts x from 106 to 174;
// nearer the edges the press is left to resizing.
bool multilineheaderview::Trackable(const QPoint& pos, int column) const
{
    if (column < 0)
        return false;
    const int left = sectionViewportPosition(column);
    const int right = left + sectionSize(column);
    return pos.x() - left > kEdgeGrip && right - pos.x() > kEdgeGrip && !InGroupTitleBand(pos, column);
}

void multilineheaderview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int column = ColumnAt(event->pos());
        if (Trackable(event->pos(), column)) {
            pressed = true;
            pressedColumn = column;
        }
    }
    // The base class gets every press, as it does the resizing.
    QHeaderView::mousePressEvent(event);
}

void multilineheaderview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed) {
        const int column = ColumnAt(event->pos());
        // A click counts only when the button is released over the column it was pressed on;
        // dragging to another column cancels it. The column is read before the base class ends a
        // resize.
        if (column >= 0 && column == pressedColumn && !InGroupTitleBand(event->pos(), column))
            emit headerClicked(column);
        pressed = false;
        pressedColumn = -1;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void multilineheaderview::mouseMoveEvent(QMouseEvent* event)
{
    // Columns inside a group are not resized from its title band.
    if (event->pos().y() < height() / 2) {
        for (const HeaderGroup& group : groups) {
            // Starts at the second column, so the left edge of the group itself can still be
            // dragged; only the edges between its columns are guarded.
            for (int c = group.First + 1; c <= group.Last; ++c) {
                const int edge = sectionViewportPosition(c);
                if (qAbs(event->pos().x() - edge) <= kGroupResizeGuard) {
                    event->ignore();
                    return;
                }
            }
        }
    }
    QApplication::restoreOverrideCursor();
    QHeaderView::mouseMoveEvent(event);
}

void multilineheaderview::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
}

// Position and width are taken over logical columns standing side by side in order. Moving
// sections would pull a group's title and fill apart.
int multilineheaderview::GroupLeft(const HeaderGroup& group) const
{
    return sectionViewportPosition(group.First);
}

int multilineheaderview::GroupWidth(const HeaderGroup& group) const
{
    int width = 0;
    // The test against count() stops at the last section when a group names more columns than the
    // table has.
    for (int c = group.First; c <= group.Last && c < count(); ++c)
        width += sectionSize(c);
    return width;
}

void multilineheaderview::DrawLabel(QPainter* painter, const QRect& area, const QString& text) const
{
    if (text.isEmpty())
        return;
    // Qt draws a text with a line feed as two lines, centred as a block.
    painter->drawText(area, Qt::AlignCenter, text);
}

// Any state other than 2 or 3 draws no arrow, as does any column but the sorted one.
void multilineheaderview::DrawSortIndicator(QPainter* painter, const QRect& section, int centreY, int column) const
{
    if (column != sortSection || (sortState != 2 && sortState != 3))
        return;
    const QRect area(section.right() - 15, centreY - 14, 13, 28);
    QStyleOption option;
    option.initFrom(this);
    // For a section ending at x 200 the area runs from 185 to 197 and the arrow from 187 to 195,
    // clear of the grid line at the right edge.
    option.rect = QRect(area.left() + 2, area.center().y() - 4, 9, 9);
    style()->drawPrimitive(sortState == 2 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option,
                           painter, this);
}

void multilineheaderview::DrawCheckBox(QPainter* painter, const QRect& section) const
{
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = QRect(section.left() + kCheckLeft, section.center().y() - kCheckSize / 2 + 1, kCheckSize, kCheckSize);
    option.state |= checkAll ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
}

// The base class paints first and gives the background; the rest goes on top. The painter is saved
// around that call so that changes to its pen or font do not carry over.
void multilineheaderview::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();

    painter->save();
    painter->setFont(LabelFont());
    const QPen gridPen(gridColour, 1, Qt::SolidLine);
    const int half = height() / 2;

    // Tested before the groups, so column 0 shows the box and its fixed caption even when a group
    // covers it, and its entry in the labels is not used.
    if (logicalIndex == 0) {
        painter->setPen(gridPen);
        painter->drawLine(rect.topLeft(), rect.bottomLeft());
        DrawCheckBox(painter, rect);
        painter->setPen(palette().color(QPalette::WindowText));
        // Beside the check box, on one line.
        const int textLeft = rect.left() + kCheckLeft + kCheckSize + kCheckGap;
        painter->drawText(QRect(textLeft, rect.top(), rect.right() - textLeft, rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, CheckAllCaption());
        painter->setPen(gridPen);
        painter->drawLine(rect.topRight(), rect.bottomRight());
    } else if (const HeaderGroup* group = GroupOf(logicalIndex)) {
        const int groupLeft = GroupLeft(*group);
        const int groupRight = groupLeft + GroupWidth(*group);
        // From this column over the group's width, kept inside the group.
        const int fillRight = qMin(rect.left() + GroupWidth(*group), groupRight);
        // Group columns of 50, 60 and 70 starting at 100 end at 280; for the second, at 150, the
        // fill runs to min(330, 280) = 280. It covers the columns to the right, which paint their
        // own part again when their turn comes.
        painter->fillRect(QRect(rect.left(), rect.top(), fillRight - rect.left(), rect.height() - 1),
                          group->Background);
        const QRect lower(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
        painter->setPen(ReadableTextOn(group->Background));
        // A column beyond the end of the label list yields an empty text, which DrawLabel skips.
        DrawLabel(painter, lower, labels.value(logicalIndex));
        // The whole title is drawn again for each column of the group, because the fill above has
        // just covered part of it.
        DrawLabel(painter, QRect(groupLeft, rect.top(), groupRight - groupLeft, half), group->Title);
        DrawSortIndicator(painter, rect, lower.center().y(), logicalIndex);
        painter->setPen(gridPen);
        // The column's own border stays in the lower half, so that no line cuts through the title.
        // The next two lines close the group at its right edge and separate the title from the
        // labels.
        painter->drawLine(QPoint(rect.right(), lower.top()), QPoint(rect.right(), lower.bottom()));
        painter->drawLine(QPoint(groupRight - 1, rect.top()), QPoint(groupRight - 1, rect.bottom()));
        painter->drawLine(QPoint(groupLeft, lower.top()), QPoint(groupRight - 1, lower.top()));
    } else {
        painter->setPen(palette().color(QPalette::WindowText));
        DrawLabel(painter, rect, labels.value(logicalIndex));
        DrawSortIndicator(painter, rect, rect.center().y(), logicalIndex);
        painter->setPen(gridPen);
        painter->drawLine(rect.topRight(), rect.bottomRight());
    }
    painter->restore();
}

// The group title is not counted, so a long title over narrow columns does not widen them. For
// column 0 a caption of 24 gives 3 + 14 + 4 + 24 + 8 = 53.
QSize multilineheaderview::sectionSizeFromContents(int logicalIndex) const
{
    const QFontMetrics metrics(LabelFont());
    int width = 0;
    if (logicalIndex == 0)
        width = kCheckLeft + kCheckSize + kCheckGap + metrics.horizontalAdvance(CheckAllCaption()) + kLabelPadding;
    else
        width = WidestLine(metrics, labels.value(logicalIndex)) + kLabelPadding;
    return QSize(width, kHeaderHeight);
}

/*
 * Fills, aligns, checks, searches and colours QTableWidget tables, and builds a few small widgets.
 * Most row and cell work goes through shared helpers: NewPlaceholder makes the "-" items,
 * AlignCell does the range checks for the alignment functions, and RowChecked reads a check box
 * for counting, collecting and deleting. Several functions return the table's row or column count,
 * not the number of cells they changed. Deleting checked rows takes two calls,
 * ConfirmDeleteCheckedRows to ask and RemoveCheckedRows to act. ShowReadFailedRow and
 * ShowsReadFailed are a pair that must agree on text and flags.
 */
#include "ui/widgets/TableUtils.h"

#include "foundation/DialogSeam.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <set>

namespace {

// The item belongs to no table yet; the caller must hand it to setItem, which takes ownership.
QTableWidgetItem* NewPlaceholder(Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(QStringLiteral("-"));
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

// A null table counts as outside, so callers of this and ColumnInside need no null test of their
// own.
bool RowInside(const QTableWidget* table, int row)
{
    return table && row >= 0 && row < table->rowCount();
}

bool ColumnInside(const QTableWidget* table, int column)
{
    return table && column >= 0 && column < table->columnCount();
}

void AlignCell(QTableWidget* table, int row, int column, Qt::Alignment alignment)
{
    if (!RowInside(table, row) || !ColumnInside(table, column))
        return;
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    item->setTextAlignment(alignment | Qt::AlignVCenter);
}

// Rows without an item in the column are passed over, yet they count in the result. Setting a
// state gives an item a check box if it had none, and a change makes the table emit itemChanged.
int SetColumnCheckState(QTableWidget* table, int column, Qt::CheckState state)
{
    if (!table)
        return 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (QTableWidgetItem* item = table->item(r, column))
            item->setCheckState(state);
    }
    return table->rowCount();
}

// The table must not be null. A cell without an item counts as unchecked.
bool RowChecked(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item && item->checkState() == Qt::Checked;
}

} // namespace

// The row may run from 0 to rowCount(); rowCount() itself appends.
void InsertTableRow(QTableWidget* table, int row, Qt::Alignment alignment)
{
    if (!table)
        return;
    table->insertRow(row);
    // insertRow leaves the new cells without items. Filling them lets later code find one in each
    // column.
    for (int c = 0; c < table->columnCount(); ++c)
        table->setItem(row, c, NewPlaceholder(alignment));
}

int FillRowWithDashes(QTableWidget* table, int row, Qt::Alignment alignment)
{
    if (!table)
        return 0;
    if (RowInside(table, row)) {
        // setItem deletes the item it replaces, so a cell's old text, colour and check state go
        // with it.
        for (int c = 0; c < table->columnCount(); ++c)
            table->setItem(row, c, NewPlaceholder(alignment));
    }
    return table->columnCount();
}

// Rebuilds the body with "-" in each cell and keeps the header titles of columns that remain. The
// column count is set before the rows go in because InsertTableRow fills as many cells as there
// are columns at that moment: 2 rows and 3 columns give 6 items.
void ResetTable(QTableWidget* table, int rows, int columns)
{
    if (!table)
        return;
    table->clearContents();
    table->setRowCount(0);
    table->setColumnCount(columns);
    for (int r = 0; r < rows; ++r)
        InsertTableRow(table, r, Qt::AlignRight);
}

void ShowReadFailedRow(QTableWidget* table)
{
    if (!table)
        return;
    // A span left from earlier content could cover or cut the message cell.
    table->clearSpans();
    table->clearContents();
    table->setRowCount(1);
    // Across every column, a hidden first one too (a span shows from the first shown).
    auto* item = new QTableWidgetItem(QStringLiteral("读取失败"));
    // Enabled but neither selectable nor editable. ShowsReadFailed relies on the missing
    // selectable flag to tell this row from a record that happens to hold the same text.
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setItem(0, 0, item);
    // Qt refuses a span of a single cell with a warning, so a one-column table is left as it is.
    if (table->columnCount() > 1)
        table->setSpan(0, 0, 1, table->columnCount());
}

// The text must stay equal to the one ShowReadFailedRow writes; change both together.
bool ShowsReadFailed(const QTableWidget* table)
{
    if (!table || table->rowCount() != 1)
        return false;
    const QTableWidgetItem* item = table->item(0, 0);
    return item && item->text() == QStringLiteral("读取失败") && !(item->flags() & Qt::ItemIsSelectable);
}

void SetCellAlignment(QTableWidget* table, int row, int column, Qt::Alignment alignment)
{
    AlignCell(table, row, column, alignment);
}

void SetCellsAlignment(QTableWidget* table, int row, const std::vector<int>& columns, Qt::Alignment alignment)
{
    for (int c : columns)
        AlignCell(table, row, c, alignment);
}

// Both ends are included: 1 to 3 aligns three cells. A first column beyond the last does nothing.
void SetRowAlignment(QTableWidget* table, int row, int firstColumn, int lastColumn, Qt::Alignment alignment)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        AlignCell(table, row, c, alignment);
}

int SetColumnsAlignment(QTableWidget* table, int firstColumn, int lastColumn, Qt::Alignment alignment)
{
    if (!table)
        return 0;
    for (int r = 0; r < table->rowCount(); ++r)
        SetRowAlignment(table, r, firstColumn, lastColumn, alignment);
    return table->rowCount();
}

int CheckAllRows(QTableWidget* table, int column)
{
    return SetColumnCheckState(table, column, Qt::Checked);
}

int UncheckAllRows(QTableWidget* table, int column)
{
    return SetColumnCheckState(table, column, Qt::Unchecked);
}

// Appends to rows without clearing it and returns the number of rows looked at. With 5 rows of
// which 1 and 3 are checked, rows gains 1 and 3 and the result is 5.
int GetCheckedRows(QTableWidget* table, int column, std::vector<int>& rows)
{
    if (!table)
        return 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (RowChecked(table, r, column))
            rows.push_back(r);
    }
    return table->rowCount();
}

// Only asks; no row is removed here. A null table counts as nothing checked and gives the same
// notice.
bool ConfirmDeleteCheckedRows(QTableWidget* table)
{
    int checked = 0;
    for (int r = 0; table && r < table->rowCount(); ++r) {
        if (RowChecked(table, r, 0))
            ++checked;
    }
    if (checked == 0) {
        Dialogs::Information(nullptr, QStringLiteral("请注意:"), QStringLiteral("未选中行"));
        return false;
    }
    const auto answer = Dialogs::Question(nullptr, QStringLiteral("请确认:"),
                                          QStringLiteral("删除 %1条.").arg(checked),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer != QMessageBox::No;
}

// Afterwards each remaining row with an item in column 0 is checked, so a second call would remove
// those rows too unless they are unchecked in between.
void RemoveCheckedRows(QTableWidget* table)
{
    if (!table)
        return;
    // r stays put after a removal because the next row moves up into its place. With rows 1 and 2
    // of four checked, both are removed at r = 1; stepping on would miss the second.
    for (int r = 0; r < table->rowCount();) {
        if (RowChecked(table, r, 0))
            table->removeRow(r);
        else
            ++r;
    }
    // The leg tables that use this create their rows checked; put the rest back so.
    CheckAllRows(table, 0);
}

void GetSelectedRows(QTableWidget* table, std::vector<int>& rows, bool clearFirst)
{
    // Done before the null test, so a null table still leaves an empty list when clearing is asked
    // for.
    if (clearFirst)
        rows.clear();
    if (!table)
        return;
    // The selection comes as one item per cell. The set folds cells of one row together and sorts
    // them: cells in rows 4, 4 and 2 give 2, 4. A selected row whose cells hold no items is not
    // found.
    std::set<int> distinct;
    for (const QTableWidgetItem* item : table->selectedItems())
        distinct.insert(item->row());
    rows.insert(rows.end(), distinct.begin(), distinct.end());
}

// Returns the first row whose text matches exactly, case included, or -1.
int FindRowByText(QTableWidget* table, int column, const QString& text)
{
    if (!table)
        return -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, column);
        if (item && item->text() == text)
            return r;
    }
    return -1;
}

// Finds the row by position, not by a stored number, so it stays right after rows are inserted or
// removed.
int GetButtonRow(QTableWidget* table, QObject* sender)
{
    auto* button = qobject_cast<QPushButton*>(sender);
    if (!table || !button)
        return -1;
    QWidget* viewport = table->viewport();
    QPoint corner = button->frameGeometry().topLeft();
    // A button set directly into a cell has the viewport as parent, so its geometry already fits
    // indexAt. One inside a container is placed relative to that container: (4, 2) in a container
    // at (100, 60) becomes (104, 62). mapTo needs the viewport to be an ancestor, hence the test.
    if (button->parentWidget() && button->parentWidget() != viewport && viewport->isAncestorOf(button))
        corner = button->parentWidget()->mapTo(viewport, corner);
    return table->indexAt(corner).row();
}

void AppendHeaderColumn(HeaderColumn column, std::vector<HeaderColumn>& columns)
{
    // With three columns already in the list, -1 becomes 3.
    if (column.Index == -1)
        column.Index = static_cast<std::int16_t>(columns.size());
    columns.push_back(column);
}

// clear() drops the cell items as well as the old header, so call this before filling the table.
void SetTableHeader(QTableWidget* table, std::vector<HeaderColumn>& columns)
{
    if (!table)
        return;
    table->clear();
    table->setColumnCount(static_cast<int>(columns.size()));
    // Index decides the order, not the final position: indexes 0, 5 and 7 become table columns 0,
    // 1 and 2. Columns that share an index come out in no fixed order.
    std::sort(columns.begin(), columns.end(),
              [](const HeaderColumn& a, const HeaderColumn& b) { return a.Index < b.Index; });
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        auto* item = new QTableWidgetItem(columns[i].Title);
        item->setTextAlignment(Qt::AlignCenter);
        table->setHorizontalHeaderItem(i, item);
        table->setColumnWidth(i, columns[i].Width);
    }
}

void SetMergedColumnText(QTableWidget* table, int column, const QString& text)
{
    if (!ColumnInside(table, column) || table->rowCount() < 1)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    for (int r = 0; r < table->rowCount(); ++r)
        delete table->takeItem(r, column);
    // A one-row table has nothing to span.
    if (table->rowCount() > 1)
        table->setSpan(0, column, table->rowCount(), 1);
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    table->setItem(0, column, item);
}

// Splits merged cells and writes the text from row 1 down; row 0 keeps its item, which is where
// SetMergedColumnText puts its text. clearSpans removes the spans of the whole table, not just
// this column's, even when the column is outside it.
void SetColumnText(QTableWidget* table, int column, const QString& text)
{
    if (!table)
        return;
    table->clearSpans();
    if (!ColumnInside(table, column))
        return;
    for (int r = 1; r < table->rowCount(); ++r) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(r, column, item);
    }
}

void SetRowBackground(QTableWidget* table, int row, const QColor& colour)
{
    if (!RowInside(table, row))
        return;
    for (int c = 0; c < table->columnCount(); ++c) {
        if (QTableWidgetItem* item = table->item(row, c))
            item->setBackground(QBrush(colour));
    }
}

void SetItemColorIf(QTableWidgetItem* item, bool condition, const QColor& ifTrue, const QColor& ifFalse)
{
    if (item)
        item->setBackground(condition ? ifTrue : ifFalse);
}

// The alarm level is tested first and both comparisons are strict. With levels 80 and 100, a value
// of 80 is white, 100 is yellow and 100.1 is red. NaN fails both tests and gives white.
void SetItemColorByThreshold(QTableWidgetItem* item, double value, double warningLevel, double alarmLevel)
{
    if (!item)
        return;
    if (value > alarmLevel)
        item->setBackground(QColor(Qt::red));
    else if (value > warningLevel)
        item->setBackground(QColor(Qt::yellow));
    else
        item->setBackground(QColor(Qt::white));
}

QComboBox* CreateComboBoxFromList(const QStringList& texts)
{
    auto* combo = new QComboBox;
    combo->addItems(texts);
    return combo;
}

QComboBox* CreateComboBoxFromList(const std::vector<QString>& texts)
{
    auto* combo = new QComboBox;
    for (const QString& t : texts)
        combo->addItem(t);
    return combo;
}

QDockWidget* CreateDockWidget(QWidget* content, const QString& title, QWidget* parent)
{
    auto* dock = new QDockWidget(title, parent);
    // Leaving out DockWidgetClosable means the dock has no close button.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    if (content) {
        content->setParent(dock);
        dock->setWidget(content);
    }
    return dock;
}

QLabel* CreateImageLabel(const QString& picturePath)
{
    auto* label = new QLabel;
    const int dot = picturePath.lastIndexOf(QLatin1Char('.'));
    // The file's extension names the image format: "logo.png" gives "png". Without one, null is
    // passed and Qt works out the format from the content. If loading fails, the label stays
    // empty.
    const QByteArray format = dot >= 0 ? picturePath.mid(dot + 1).trimmed().toLatin1() : QByteArray();
    QPixmap picture;
    if (picture.load(picturePath, format.isEmpty() ? nullptr : format.constData()))
        label->setPixmap(picture);
    return label;
}

// Aligns the shown text and the items present now; items added later keep the default alignment. A
// second call finds the line edit of the first and just realigns it, so the signal is not
// connected twice.
int SetComboBoxAlignment(QComboBox* combo, Qt::Alignment alignment)
{
    if (!combo)
        return 0;
    const Qt::Alignment aligned = alignment | Qt::AlignVCenter;
    if (QLineEdit* current = combo->lineEdit()) {
        current->setAlignment(aligned);
    } else {
        // A read-only edit only shows the aligned text; a click on it opens the list.
        auto* edit = new QLineEdit;
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setAlignment(aligned);
        QObject::connect(edit, &QLineEdit::selectionChanged, combo, [edit, combo]() {
            // deselect() below emits selectionChanged again; this test ends that second round.
            if (!edit->hasSelectedText())
                return;
            edit->deselect();
            combo->showPopup();
        });
        // The combo box takes ownership of the edit and becomes editable, which is why the edit
        // was made read-only.
        combo->setLineEdit(edit);
    }
    QAbstractItemModel* model = combo->model();
    for (int i = 0; i < combo->count(); ++i)
        model->setData(model->index(i, combo->modelColumn()), QVariant::fromValue(int(aligned)),
                       Qt::TextAlignmentRole);
    return combo->count();
}

// The table must not be null. An existing item is reused, so its alignment, colour and check state
// survive.
void SetCellText(QTableWidget* table, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

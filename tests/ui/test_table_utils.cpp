/*
 * Exercises the helpers that fill, align, check, search, merge, colour and widen table widgets,
 * and a few factories for combo boxes, docks and image labels. The tests call the helpers on small
 * widgets and read the items, widths or flags back. Many cells start without an item, since it
 * matters which helpers create one and which pass over it. For deletion, the check marks are
 * collected, the confirmation only asks, and a separate call removes the rows. Helpers that raise
 * a message box need its answer queued first.
 */
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include "UiTestSupport.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {
// Gives the stored alignment its flag type, so that it can be compared with combinations such as
// left plus vertical centre.
Qt::Alignment AlignmentOf(const QTableWidgetItem* item)
{
    return Qt::Alignment(item->textAlignment());
}

// Makes one row per entry with a checkable item in column 0 only. The item's text is its original
// row number, which still identifies the row after others have been removed.
void MakeCheckRows(QTableWidget& table, const std::vector<bool>& checked)
{
    table.setColumnCount(2);
    table.setRowCount(static_cast<int>(checked.size()));
    for (int r = 0; r < table.rowCount(); ++r) {
        auto* item = new QTableWidgetItem(QString::number(r));
        item->setCheckState(checked[r] ? Qt::Checked : Qt::Unchecked);
        table.setItem(r, 0, item);
    }
}
} // namespace

TEST(TableRows, InsertedRowIsFullOfAlignedPlaceholders)
{
    // A new table widget holds no items, so any item found later was put there by the helper.
    QTableWidget table(2, 3);
    InsertTableRow(&table, 1, Qt::AlignLeft);
    ASSERT_EQ(table.rowCount(), 3);
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(table.item(1, c), nullptr);
        EXPECT_EQ(table.item(1, c)->text(), QStringLiteral("-"));
        // The caller gives just the horizontal part; vertical centring is added by the helper.
        EXPECT_EQ(AlignmentOf(table.item(1, c)), Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The row above the inserted one is left as it was, without placeholders.
    EXPECT_EQ(table.item(0, 0), nullptr);
}

TEST(TableRows, FillAndResetGivePlaceholders)
{
    QTableWidget table(2, 4);
    table.setItem(1, 2, new QTableWidgetItem(QStringLiteral("old")));
    EXPECT_EQ(FillRowWithDashes(&table, 1, Qt::AlignHCenter), 4);
    EXPECT_EQ(table.item(1, 2)->text(), QStringLiteral("-"));
    // Horizontal centring together with the added vertical centring equals Qt::AlignCenter.
    EXPECT_EQ(AlignmentOf(table.item(1, 2)), Qt::AlignCenter);
    // Row 7 does not exist in a table of two rows, yet the result is still 4. The value is the
    // number of columns, not of cells written.
    EXPECT_EQ(FillRowWithDashes(&table, 7, Qt::AlignLeft), 4);

    // Replaces the size as well as the content: 2 by 4 becomes 3 by 2, filled with right-aligned
    // dashes.
    ResetTable(&table, 3, 2);
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(table.item(2, 1)->text(), QStringLiteral("-"));
    EXPECT_EQ(AlignmentOf(table.item(2, 1)), Qt::AlignRight | Qt::AlignVCenter);
}

TEST(TableAlignment, CreatesMissingItemsAndSkipsOutsideCells)
{
    QTableWidget table(3, 4);
    SetCellAlignment(&table, 0, 0, Qt::AlignLeft);
    // Row 5 and, in the next call, column 9 lie outside the table. These calls have to return
    // without effect, as does the entry for column 8 in the list after them.
    SetCellAlignment(&table, 5, 0, Qt::AlignLeft);
    SetCellAlignment(&table, 0, 9, Qt::AlignLeft);
    SetCellsAlignment(&table, 1, {1, 3, 8}, Qt::AlignHCenter);
    SetRowAlignment(&table, 2, 1, 2, Qt::AlignRight);
    ASSERT_NE(table.item(0, 0), nullptr);
    // An item created for the sake of its alignment has empty text, not the dash used by the
    // filling helpers.
    EXPECT_TRUE(table.item(0, 0)->text().isEmpty());
    EXPECT_EQ(AlignmentOf(table.item(0, 0)), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(AlignmentOf(table.item(1, 3)), Qt::AlignCenter);
    EXPECT_EQ(table.item(1, 2), nullptr);
    EXPECT_EQ(AlignmentOf(table.item(2, 2)), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(table.item(2, 3), nullptr);

    // The item at row 1 was centred by the earlier call, so this also shows that an existing
    // alignment is replaced.
    EXPECT_EQ(SetColumnsAlignment(&table, 3, 3, Qt::AlignLeft), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(AlignmentOf(table.item(r, 3)), Qt::AlignLeft | Qt::AlignVCenter);
}

TEST(TableChecks, CheckUncheckAndCollect)
{
    QTableWidget table;
    MakeCheckRows(table, {false, true, false, true});
    table.setRowCount(5);  // a row without an item stays unchecked
    // The 99 is there to show that found rows are appended and that the vector is not cleared
    // first.
    std::vector<int> rows = {99};
    // Returns the number of rows looked at, 5, not the number checked, which is 2.
    EXPECT_EQ(GetCheckedRows(&table, 0, rows), 5);
    EXPECT_EQ(rows, (std::vector<int>{99, 1, 3}));

    EXPECT_EQ(CheckAllRows(&table, 0), 5);
    // Cleared by hand because the collecting helper appends; the earlier entries would otherwise
    // remain in front.
    rows.clear();
    GetCheckedRows(&table, 0, rows);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3}));
    // Checking all rows does not create an item where there is none, although the returned 5
    // includes that row.
    EXPECT_EQ(table.item(4, 0), nullptr);

    EXPECT_EQ(UncheckAllRows(&table, 0), 5);
    rows.clear();
    GetCheckedRows(&table, 0, rows);
    EXPECT_TRUE(rows.empty());
}

TEST(TableChecks, ConfirmWithNothingCheckedSaysSo)
{
    QTableWidget table;
    MakeCheckRows(table, {false, false});
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // With nothing checked there is no question to answer: the helper shows a notice and returns
    // false, as if the user had declined.
    EXPECT_FALSE(ConfirmDeleteCheckedRows(&table));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("请注意:"));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("未选中行"));
}

TEST(TableChecks, ConfirmAsksWithTheCountAndNoAsDefault)
{
    QTableWidget table;
    MakeCheckRows(table, {true, false, true, false, false});
    ScriptedDialogs dialogs;
    // The answers are used in order, so the first call below gets No and the second gets Yes.
    dialogs.Button(QMessageBox::No).Button(QMessageBox::Yes);
    EXPECT_FALSE(ConfirmDeleteCheckedRows(&table));
    EXPECT_TRUE(ConfirmDeleteCheckedRows(&table));
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    const auto& ask = dialogs.Seen()[0];
    EXPECT_EQ(ask.icon, QMessageBox::Question);
    EXPECT_EQ(ask.title, QStringLiteral("请确认:"));
    // Rows 0 and 2 are checked, hence the count of 2 in the text.
    EXPECT_EQ(ask.text, QStringLiteral("删除 2条."));
    EXPECT_EQ(ask.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter without reading does not confirm the deletion.
    EXPECT_EQ(ask.defaultButton, QMessageBox::No);

    // Confirming removed nothing; this call does. Taking out row 0 moves the old row 2 up to row
    // 1, so the removal has to allow for shifting indexes. The rows first numbered 1, 3 and 4
    // remain.
    RemoveCheckedRows(&table);
    ASSERT_EQ(table.rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(table.item(r, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(table.item(2, 0)->text(), QStringLiteral("4"));
}

TEST(TableSelection, DistinctSelectedRowsAscending)
{
    QTableWidget table(6, 3);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c)
            table.setItem(r, c, new QTableWidgetItem);
    // In this mode selecting one cell does not deselect the others, which the three calls below
    // rely on.
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    table.item(4, 0)->setSelected(true);
    table.item(1, 2)->setSelected(true);
    table.item(4, 2)->setSelected(true);

    std::vector<int> rows = {7};
    // Cells 4/0 and 4/2 share a row, so 4 is listed once, and 1 comes before it although it was
    // selected later. With false the 7 already in the vector stays in front; with true the vector
    // is emptied first.
    GetSelectedRows(&table, rows, false);
    EXPECT_EQ(rows, (std::vector<int>{7, 1, 4}));
    GetSelectedRows(&table, rows, true);
    EXPECT_EQ(rows, (std::vector<int>{1, 4}));
}

TEST(TableLookup, FindRowByText)
{
    QTableWidget empty;
    EXPECT_EQ(FindRowByText(&empty, 0, QStringLiteral("x")), -1);
    QTableWidget table;
    FillTable(table, {QStringLiteral("a"), QStringLiteral("b")},
              {{QStringLiteral("1"), QString()}, {QStringLiteral("2"), QStringLiteral("x")},
               {QStringLiteral("3"), QStringLiteral("x")}});
    // Rows 1 and 2 both hold the text and the first one wins. The comparison respects case, so a
    // capital X finds nothing.
    EXPECT_EQ(FindRowByText(&table, 1, QStringLiteral("x")), 1);
    EXPECT_EQ(FindRowByText(&table, 1, QStringLiteral("X")), -1);
    // Row 0 was given no text in this column, yet looking for a null string does not match it.
    EXPECT_EQ(FindRowByText(&table, 1, QString()), -1);
}

TEST(TableLookup, ButtonRowOfACellWidget)
{
    QTableWidget table(4, 2);
    // Sized and shown so that the table lays out its rows and the button gets a real position in
    // row 2.
    table.resize(300, 300);
    table.show();
    auto* button = new QPushButton(QStringLiteral("go"));
    // The table takes ownership of the cell widget, so the test does not delete the button.
    table.setCellWidget(2, 1, button);
    QLabel notAButton;
    EXPECT_EQ(GetButtonRow(&table, button), 2);
    // A widget that is not in the table gives -1, and so does a null pointer.
    EXPECT_EQ(GetButtonRow(&table, &notAButton), -1);
    EXPECT_EQ(GetButtonRow(&table, nullptr), -1);
}

TEST(TableHeader, AppendNumbersColumnsInOrder)
{
    std::vector<HeaderColumn> columns;
    // The index passed in is -1 each time; appending overwrites it with the position in the
    // vector, giving 0, 1 and 2.
    for (const char* title : {"A", "B", "C"})
        AppendHeaderColumn(HeaderColumn{QString::fromUtf8(title), -1, 50}, columns);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].Index, 0);
    EXPECT_EQ(columns[1].Index, 1);
    EXPECT_EQ(columns[2].Index, 2);
}

TEST(TableHeader, ColumnsAreOrderedByIndex)
{
    QTableWidget table(2, 1);
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("gone")));
    // Listed out of order on purpose. Each width belongs to its index, so once sorted the widths
    // read 70, 80, 90, which is the 70 + 10 * c checked below.
    std::vector<HeaderColumn> columns = {{QStringLiteral("第三"), 2, 90},
                                         {QStringLiteral("第一"), 0, 70},
                                         {QStringLiteral("第二"), 1, 80}};
    SetTableHeader(&table, columns);
    ASSERT_EQ(table.columnCount(), 3);
    EXPECT_EQ(table.rowCount(), 2);
    // Setting the header discards the old items but keeps the two rows.
    EXPECT_EQ(table.item(0, 0), nullptr);
    const QStringList titles = {QStringLiteral("第一"), QStringLiteral("第二"), QStringLiteral("第三")};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(table.horizontalHeaderItem(c)->text(), titles[c]);
        EXPECT_EQ(AlignmentOf(table.horizontalHeaderItem(c)), Qt::AlignCenter);
        EXPECT_EQ(table.columnWidth(c), 70 + 10 * c);
    }
    EXPECT_EQ(columns[0].Index, 0);  // the caller's array is sorted too
}

// Column 0: a long title over 30 pixels; 1: a long two-line value; 2: wide
// already; 3: hidden; 4: a button of 90 pixels under a short title. Only the
// first two and the button's grow, and then none is cut short.
TEST(TableHeader, WidenColumnsToFitGrowsOnlyWhatIsCutShort)
{
    QTableWidget table(1, 5);
    std::vector<HeaderColumn> columns = {{QStringLiteral("累计盈亏(万元)"), 0, 30},
                                         {QStringLiteral("值"), 1, 30},
                                         {QStringLiteral("宽"), 2, 400},
                                         {QStringLiteral("隐藏的一列很长的标题"), 3, 60},
                                         {QStringLiteral("操作"), 4, 60}};
    SetTableHeader(&table, columns);
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("-1,234,567.89\n2")));
    table.setColumnHidden(3, true);
    auto* button = new QPushButton(QStringLiteral("修改期初价"));
    button->setFixedWidth(90);
    table.setCellWidget(0, 4, button);
    // Makes sure that something is cut short at the start; otherwise the check after widening
    // could pass without any work done.
    ASSERT_FALSE(ColumnsCutShort(&table).isEmpty());

    WidenColumnsToFit(&table);
    EXPECT_EQ(ColumnsCutShort(&table), QStringList());
    EXPECT_GT(table.columnWidth(0), 30);
    EXPECT_GT(table.columnWidth(1), 30);
    EXPECT_EQ(table.columnWidth(2), 400);
    // The button's fixed width of 90 counts as content, so the column has to grow from 60 even
    // though its title is short.
    EXPECT_GE(table.columnWidth(4), 90);
    table.setColumnHidden(3, false);  // a hidden column keeps the width it comes back with
    EXPECT_EQ(table.columnWidth(3), 60);
}

// A cap holds where the text fits under it and gives way where it does not.
TEST(TableHeader, CapWidthToFitKeepsTheCapUnlessTheTextNeedsMore)
{
    QLabel fits(QStringLiteral("提示"));
    CapWidthToFit(&fits, 300);
    EXPECT_EQ(fits.maximumWidth(), 300);
    QLabel cut(QStringLiteral("自定义组合号："));
    CapWidthToFit(&cut, 10);
    // The cap of 10 is too small for this text, so the maximum becomes the label's minimum size
    // hint, no more than the text needs.
    EXPECT_EQ(cut.maximumWidth(), cut.minimumSizeHint().width());
    EXPECT_GT(cut.maximumWidth(), 10);
}

// A narrow read-only figure (存续名义数量 of the close form, 130 px) showed
// "0375.93984962406", its first digits scrolled away: widened, it reads whole.
TEST(TableHeader, AnEditWidenedToItsTextShowsItWholeFromItsStart)
{
    for (const char* text : {"285.7142857142857", "375.93984962406", "1000000.00", ""}) {
        QWidget window;
        auto* edit = new QLineEdit(QString::fromLatin1(text));
        // This limit would hold the field at 130 pixels, so the helper has to raise it for the
        // longer numbers.
        edit->setMaximumWidth(130);
        edit->setEnabled(false);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(edit);
        // The stretch takes up the spare room, so the field is not made wide merely by the layout
        // filling the window.
        layout->addStretch();
        WidenEditToText(edit);
        window.show();
        // Lets the layout finish, since the width read below is final only after the pending
        // events have been handled.
        QApplication::processEvents();
        const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
        // Text margins and a further allowance are taken off the width first, so the text is
        // compared with the room really left for it.
        EXPECT_GE(edit->width() - edit->textMargins().left() - edit->textMargins().right() - 2 * 2 - 2,
                  needed)
            << text;
        // A line edit scrolls to keep its cursor in view, and text given to the constructor leaves
        // the cursor at the end. Position 0 is what brings the first digits into sight.
        EXPECT_EQ(edit->cursorPosition(), 0) << text;
    }
}

TEST(TableMerge, MergedColumnAndBack)
{
    QTableWidget table(3, 2);
    for (int r = 0; r < 3; ++r)
        table.setItem(r, 1, new QTableWidgetItem(QString::number(r)));
    SetMergedColumnText(&table, 1, QStringLiteral("合并"));
    EXPECT_EQ(table.rowSpan(0, 1), 3);
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("合并"));
    // The items of the covered rows are removed, so no old text is left hidden under the merged
    // cell.
    EXPECT_EQ(table.item(1, 1), nullptr);
    EXPECT_EQ(table.item(2, 1), nullptr);

    SetColumnText(&table, 1, QStringLiteral("各行"));
    // Writing text for each row first undoes the span, and row 2, which had lost its item, gets a
    // new centred one.
    EXPECT_EQ(table.rowSpan(0, 1), 1);
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("合并"));
    EXPECT_EQ(table.item(2, 1)->text(), QStringLiteral("各行"));
    EXPECT_EQ(AlignmentOf(table.item(2, 1)), Qt::AlignCenter);
}

TEST(TableColours, RowBackgroundSkipsCellsWithoutItems)
{
    QTableWidget table(1, 3);
    table.setItem(0, 0, new QTableWidgetItem);
    table.setItem(0, 2, new QTableWidgetItem);
    SetRowBackground(&table, 0, Qt::green);
    EXPECT_EQ(table.item(0, 0)->background().color(), QColor(Qt::green));
    // An item's default brush has no style and paints nothing, so the helper must set a solid
    // pattern as well as the colour.
    EXPECT_EQ(table.item(0, 2)->background().style(), Qt::SolidPattern);
    EXPECT_EQ(table.item(0, 1), nullptr);

    QTableWidgetItem item;
    // A false condition does not leave the item alone; it applies the second colour.
    SetItemColorIf(&item, false, Qt::red, Qt::blue);
    EXPECT_EQ(item.background().color(), QColor(Qt::blue));
}

// One value with its two limits and the background expected for it. The rows keep the warning
// limit below the alarm limit.
struct ThresholdCase
{
    const char* name;
    double value;
    double warning;
    double alarm;
    Qt::GlobalColor expected;
};

class ThresholdColour : public ::testing::TestWithParam<ThresholdCase>
{
};

TEST_P(ThresholdColour, StrictComparisons)
{
    const ThresholdCase& c = GetParam();
    QTableWidgetItem item;
    SetItemColorByThreshold(&item, c.value, c.warning, c.alarm);
    EXPECT_EQ(item.background().color(), QColor(c.expected))
        << "value " << c.value << " warning " << c.warning << " alarm " << c.alarm;
}

// A value must exceed a limit to count. With limits 0.5 and 0.8, a value of 0.8 is not above the
// alarm but is above the warning, so it is yellow; 0.5 is above neither and stays white.
INSTANTIATE_TEST_SUITE_P(Levels, ThresholdColour,
                         ::testing::Values(ThresholdCase{"AboveAlarm", 0.9, 0.5, 0.8, Qt::red},
                                           ThresholdCase{"AtAlarm", 0.8, 0.5, 0.8, Qt::yellow},
                                           ThresholdCase{"AboveWarning", 0.6, 0.5, 0.8, Qt::yellow},
                                           ThresholdCase{"AtWarning", 0.5, 0.5, 0.8, Qt::white},
                                           ThresholdCase{"Below", -1.0, 0.5, 0.8, Qt::white}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WidgetFactories, ComboFromListKeepsOrderWithoutData)
{
    // The box is created without a parent, so the caller owns it and the smart pointer deletes it.
    std::unique_ptr<QComboBox> box(CreateComboBoxFromList(QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("b"));
    EXPECT_FALSE(box->itemData(0).isValid());
    EXPECT_EQ(box->parent(), nullptr);
    std::unique_ptr<QComboBox> fromVector(CreateComboBoxFromList(std::vector<QString>{QStringLiteral("x")}));
    EXPECT_EQ(fromVector->itemText(0), QStringLiteral("x"));
}

TEST(WidgetFactories, DockIsMovableFloatableNotClosable)
{
    // Owns the dock, and through it the content, so both are deleted when this local goes out of
    // scope.
    QWidget parent;
    auto* content = new QLabel(QStringLiteral("内容"));
    QDockWidget* dock = CreateDockWidget(content, QStringLiteral("委托"), &parent);
    EXPECT_EQ(dock->parent(), &parent);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("委托"));
    // The closable feature is missing from the set, so the user can move or float the dock but
    // gets no close button.
    EXPECT_EQ(dock->features(), QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(dock->allowedAreas(), Qt::AllDockWidgetAreas);
    EXPECT_EQ(dock->widget(), content);
    EXPECT_EQ(content->parentWidget(), dock);
}

TEST(WidgetFactories, ImageLabelLoadsByTheSuffixFormat)
{
    ScopedWorkingDir wd;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(wd.file(QStringLiteral("pic.png")), "PNG"));
    // PNG data under a .jpg name, made to show that the name and not the content decides how the
    // file is read.
    ASSERT_TRUE(image.save(wd.file(QStringLiteral("wrong.jpg")), "PNG"));

    std::unique_ptr<QLabel> shown(CreateImageLabel(wd.file(QStringLiteral("pic.png"))));
    EXPECT_EQ(shown->pixmap(Qt::ReturnByValue).size(), QSize(8, 6));
    // A file that cannot be loaded still gives a label, just one without a picture, so callers get
    // a usable widget either way.
    std::unique_ptr<QLabel> missing(CreateImageLabel(wd.file(QStringLiteral("none.png"))));
    EXPECT_TRUE(missing->pixmap(Qt::ReturnByValue).isNull());
    std::unique_ptr<QLabel> mislabelled(CreateImageLabel(wd.file(QStringLiteral("wrong.jpg"))));
    EXPECT_TRUE(mislabelled->pixmap(Qt::ReturnByValue).isNull());
}

TEST(WidgetFactories, ComboAlignmentThroughAReadOnlyEdit)
{
    QComboBox box;
    box.addItems({QStringLiteral("1"), QStringLiteral("2")});
    EXPECT_EQ(SetComboBoxAlignment(&box, Qt::AlignRight), 2);
    // A combo box that is not editable has no line edit. The helper creates one, since that is
    // where the alignment of the shown text can be set, and makes it read-only so that nothing can
    // be typed.
    ASSERT_NE(box.lineEdit(), nullptr);
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
    EXPECT_EQ(box.lineEdit()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(box.lineEdit()->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // The entries of the open list are drawn from the model, so each item needs its own alignment
    // besides that of the line edit.
    EXPECT_EQ(box.itemData(1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    box.lineEdit()->selectAll();
    // A selection in the edit is undone at once, so the box does not show highlighted text like an
    // input field.
    EXPECT_FALSE(box.lineEdit()->hasSelectedText());
    box.hidePopup();

    QComboBox editable;
    editable.setEditable(true);
    QLineEdit* own = editable.lineEdit();
    SetComboBoxAlignment(&editable, Qt::AlignHCenter);
    // A box that is already editable keeps its own line edit and has only the alignment changed,
    // so pointers held to that edit stay valid.
    EXPECT_EQ(editable.lineEdit(), own);
    EXPECT_EQ(own->alignment(), Qt::AlignCenter);
}

/*
 * Drives the table widgets and a few small input widgets through their public slots and actions,
 * then checks what they tell the outside world. Where a slot opens prompts, ScriptedDialogs gives
 * the queued answers and records the requests in Seen(), so answers must be queued before the slot
 * runs and in the order the prompts come. Results are read back from signal spies, the recorded
 * requests and the bytes of the exported file. Exports to bare file names run under a
 * ScopedWorkingDir, through which the tests find the file again.
 */
#include "ui/widgets/MultilineHeaderView.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/SmallWidgets.h"
#include "ui/widgets/TableWidgets.h"

#include "foundation/LocalCodec.h"

#include "UiTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {
// Keeps the order of QWidget::actions(), which is the order the context menu shows, so comparing
// the list checks order as well as content.
QStringList ActionTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QAction* a : widget.actions())
        texts << a->text();
    return texts;
}

// The quantity "1,000" carries a thousands comma on purpose: kSmallCsv expects it back without
// one.
void FillSmall(QTableWidget& table)
{
    FillTable(table, {QStringLiteral("代码"), QStringLiteral("数量")},
              {{QStringLiteral("600000.SH"), QStringLiteral("1,000")}, {QStringLiteral("000001.SZ"), QStringLiteral("20")}});
}

// What an export of the FillSmall table must give. The cell "1,000" becomes 1000, since a comma
// left inside the value would split it into two CSV fields.
const char* const kSmallCsv = "代码,数量\n600000.SH,1000\n000001.SZ,20\n";
} // namespace

// One menu setup. The bits add up: 1 is export, 2 export to a chosen file, 4 add row and 8 delete,
// so 1 | 8 gives export and delete. wholeRows says whether the table must select entire rows.
struct MenuCase
{
    const char* name;
    int bits;
    QStringList texts;
    bool wholeRows;
};

// Used by the TEST_P below only. The plain TESTs named PopupMenu do not derive from it, and the
// parameterised runs are listed apart from them under the Bits/ prefix.
class PopupMenu : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(PopupMenu, ActionsInBitOrder)
{
    const MenuCase& c = GetParam();
    TableWidget_Popmenu table(c.bits, nullptr);
    EXPECT_EQ(ActionTexts(table), c.texts);
    EXPECT_EQ(table.contextMenuPolicy(), Qt::ActionsContextMenu);
    // Comparing the equality with a bool covers both directions: a table without the delete bit
    // must not select whole rows.
    EXPECT_EQ(table.selectionBehavior() == QAbstractItemView::SelectRows, c.wholeRows);
}

// ExportAndDelete and ExportOnly differ in the delete bit against the second export bit, which
// ties row selection to deleting. The last argument names each run after its case; gtest needs
// those names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Bits, PopupMenu,
    ::testing::Values(
        MenuCase{"ExportAndDelete", 1 | 8, {QStringLiteral("导出"), QStringLiteral("删除")}, true},
        MenuCase{"ExportOnly", 1 | 2, {QStringLiteral("导出"), QStringLiteral("导出为...")}, false},
        MenuCase{"All",
                 15,
                 {QStringLiteral("导出"), QStringLiteral("导出为..."), QStringLiteral("增加行"), QStringLiteral("删除")},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// With no action to show, the policy must stay at Qt's default instead of switching to an empty
// action menu.
TEST(PopupMenu, NoBitsLeavesTheDefaultMenu)
{
    TableWidget_Popmenu table(0, nullptr);
    EXPECT_TRUE(table.actions().isEmpty());
    EXPECT_EQ(table.contextMenuPolicy(), Qt::DefaultContextMenu);
}

// Bit 4 alone yields a single action, so first() is the add action. The table starts with one row,
// so the placeholder lands at index 1.
TEST(PopupMenu, AddInsertsAPlaceholderRowAndSignals)
{
    TableWidget_Popmenu table(4, nullptr);
    table.setColumnCount(2);
    table.setRowCount(1);
    QSignalSpy added(&table, &TableWidget_Popmenu::addRowSignal);
    table.actions().first()->trigger();
    EXPECT_EQ(added.count(), 1);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("-"));
    // textAlignment() may hand back a plain int, so it is turned into Qt::Alignment before the
    // flags are compared.
    EXPECT_EQ(Qt::Alignment(table.item(1, 1)->textAlignment()), Qt::AlignRight | Qt::AlignVCenter);
}

// A fresh table has no current cell. The slot must then report an error with the table as the
// box's parent and emit nothing, so that listeners never receive a row that does not exist.
TEST(PopupMenu, DeleteWithoutACurrentCellIsRefused)
{
    TableWidget_Popmenu table(8, nullptr);
    QSignalSpy deleted(&table, &TableWidget_Popmenu::deleteRowSignal);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    table.on_action_delete();
    EXPECT_EQ(deleted.count(), 0);
    // ASSERT rather than EXPECT: the lines below index Seen(), which must not be read past its
    // end.
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[0].parent, &table);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("非法操作"));
}

// The same slot runs twice against two queued answers. No leaves the spy at 0, Yes raises it to 1,
// and the signal carries the current cell as row 2, column 1.
TEST(PopupMenu, DeleteAsksAndSignalsOnYes)
{
    TableWidget_Popmenu table(8, nullptr);
    table.setRowCount(3);
    table.setColumnCount(2);
    table.setCurrentCell(2, 1);
    QSignalSpy deleted(&table, &TableWidget_Popmenu::deleteRowSignal);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No).Button(QMessageBox::Yes);
    table.on_action_delete();
    EXPECT_EQ(deleted.count(), 0);
    table.on_action_delete();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted[0][0].toInt(), 2);
    EXPECT_EQ(deleted[0][1].toInt(), 1);
    EXPECT_EQ(table.rowCount(), 3);  // the owner removes the row
    const auto& ask = dialogs.Seen()[0];
    EXPECT_EQ(ask.icon, QMessageBox::Information);
    EXPECT_EQ(ask.title, QStringLiteral("提示："));
    EXPECT_EQ(ask.text, QStringLiteral("是否删除？"));
    EXPECT_EQ(ask.defaultButton, QMessageBox::Yes);
}

TEST(PopupMenu, ExportWithTheProposedNameWritesExportCsv)
{
    ScopedWorkingDir wd;
    ExportTableWidget table;
    FillSmall(table);
    ScriptedDialogs dialogs;
    // Answers like a user who accepts the name as proposed: the default text is returned
    // unchanged, so the file name under test comes from the widget and not from the test.
    dialogs.Then([](const Dialogs::Request& r) {
        Dialogs::Answer a;
        a.ok = true;
        a.text = r.defaultText;
        return a;
    });
    dialogs.Button(QMessageBox::Ok);
    table.on_action_export();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    const auto& ask = dialogs.Seen()[0];
    EXPECT_EQ(ask.kind, Dialogs::Request::Text);
    EXPECT_EQ(ask.parent, &table);
    EXPECT_EQ(ask.title, QStringLiteral("导出"));
    EXPECT_EQ(ask.text, QStringLiteral("导出的文件名为："));
    EXPECT_EQ(ask.defaultText, QStringLiteral("Export"));
    // The expected text goes through ToLocal8 first, because the export is compared byte by byte
    // in the local encoding and not in the UTF-8 of the literal.
    EXPECT_EQ(ReadBytes(wd.file(QStringLiteral("Export.csv"))), ToLocal8(QString::fromUtf8(kSmallCsv)));
    // The box says where the bare name landed.
    EXPECT_EQ(dialogs.Seen()[1].text,
              QStringLiteral("已导出至：") + QDir::toNativeSeparators(wd.file(QStringLiteral("Export.csv"))));
}

// A file that takes no bytes (a full disk) is no export: the box says it failed.
TEST(PopupMenu, ExportThatCannotBeWrittenIsTold)
{
    ExportTableWidget table;
    FillSmall(table);
    ScriptedDialogs dialogs;
    // On Linux /dev/full can be opened but refuses written bytes with "no space left", so a check
    // of open() alone would miss the failure.
    dialogs.Files({QStringLiteral("/dev/full")}).Button(QMessageBox::Ok);
    table.on_action_export_to();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[1].title, QStringLiteral("导出失败："));
    EXPECT_TRUE(dialogs.Seen()[1].text.startsWith(QStringLiteral("/dev/full")));
}

// A scripted answer to the name prompt: ok is whether it was accepted, text what was typed.
struct NoNameCase
{
    const char* name;
    bool ok;
    const char* text;
};

class ExportWithoutName : public ::testing::TestWithParam<NoNameCase>
{
};

// Two requests are expected, the name prompt and then the warning. The directory listing proves
// that no file was left behind, not even an empty one.
TEST_P(ExportWithoutName, WarnsAndWritesNothing)
{
    ScopedWorkingDir wd;
    ExportTableWidget table;
    FillSmall(table);
    ScriptedDialogs dialogs;
    dialogs.Text(QString::fromUtf8(GetParam().text), GetParam().ok).Button(QMessageBox::Ok);
    table.on_action_export();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[1].title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("未输入有效文件名，未保存表格内容！"));
    EXPECT_TRUE(QDir(wd.path()).entryList(QDir::Files).isEmpty());
}

// Each case breaks one condition only: Cancelled has a usable name but no consent, EmptyName has
// consent but no name. Testing just one of the two in the slot would let the other through.
INSTANTIATE_TEST_SUITE_P(Answers, ExportWithoutName,
                         ::testing::Values(NoNameCase{"Cancelled", false, "Export"},
                                           NoNameCase{"EmptyName", true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PopupMenu, ExportToTheChosenFile)
{
    ScopedWorkingDir wd;
    ExportTableWidget table;
    FillSmall(table);
    const QString path = wd.file(QStringLiteral("chosen.csv"));
    ScriptedDialogs dialogs;
    // Four answers for two runs: a chosen path with its confirmation, then an empty list, which
    // stands for a cancelled file dialog, with its warning.
    dialogs.Files({path}).Button(QMessageBox::Ok).Files({}).Button(QMessageBox::Ok);
    table.on_action_export_to();
    EXPECT_EQ(dialogs.Seen()[0].kind, Dialogs::Request::SaveFile);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("表格内容保存为"));
    EXPECT_EQ(dialogs.Seen()[0].filter, QStringLiteral("csv files (*.csv)"));
    EXPECT_EQ(ReadBytes(path), ToLocal8(QString::fromUtf8(kSmallCsv)));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("已导出至：") + QDir::toNativeSeparators(path));

    table.on_action_export_to();  // cancelled
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[3].text, QStringLiteral("未输入有效文件名，未保存表格内容！"));
}

// AddDeleteRowAction must give a finished table what the delete bit gives at construction: the
// action at the end of the menu, whole-row selection and the same deleteRowSignal.
TEST(PopupMenu, DeleteActionAddedAfterwards)
{
    ExportTableWidget table;
    table.setRowCount(2);
    table.setColumnCount(2);
    AddDeleteRowAction(&table);
    EXPECT_EQ(ActionTexts(table),
              (QStringList{QStringLiteral("导出"), QStringLiteral("导出为..."), QStringLiteral("删除")}));
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    table.setCurrentCell(1, 0);
    QSignalSpy deleted(&table, &TableWidget_Popmenu::deleteRowSignal);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes);
    table.actions().last()->trigger();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted[0][0].toInt(), 1);
}

// The labels live in the custom header view, while the table's own header items exist but stay
// empty. Text in both places would leave two sources for one header.
TEST(MultilineHeaderTable, LabelsGoToTheHeaderViewOnly)
{
    MultilineHeaderExportTableWidget table;
    EXPECT_EQ(table.horizontalHeader(), table.HeaderView());
    table.SetHeaderLabels({QStringLiteral("代码"), QStringLiteral("行权\n价"), QStringLiteral("数量")});
    ASSERT_EQ(table.columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(table.horizontalHeaderItem(c), nullptr);
        EXPECT_TRUE(table.horizontalHeaderItem(c)->text().isEmpty());
    }
    EXPECT_EQ(table.HeaderView()->HeaderLabels().size(), 3);
    table.AddHeaderGroup(1, 2, QStringLiteral("期权"), Qt::cyan);
    ASSERT_NE(table.HeaderView()->GroupOf(2), nullptr);
    EXPECT_EQ(table.HeaderView()->GroupOf(2)->Title, QStringLiteral("期权"));
    EXPECT_EQ(ActionTexts(table), (QStringList{QStringLiteral("导出"), QStringLiteral("导出为...")}));
}

// A second SetKeyRow for a known key returns false and leaves the row at 0, not 5; an unknown key
// gives -1. The key 9000000001 is above 4294967295, so it also shows that keys are not cut to 32
// bits.
TEST(KeyedTable, KeysKeepTheirFirstRow)
{
    RTableWidget<qint64> table;
    EXPECT_EQ(table.parent(), nullptr);
    EXPECT_TRUE(table.RowMap().empty());
    EXPECT_EQ(table.RowMap().max_load_factor(), 1.0f);
    EXPECT_TRUE(table.SetKeyRow(9000000001LL, 0));
    EXPECT_FALSE(table.SetKeyRow(9000000001LL, 5));
    EXPECT_EQ(table.FindRow(9000000001LL), 0);
    EXPECT_EQ(table.FindRow(1), -1);
    ITableWidget desk;
    EXPECT_EQ(desk.rowCount(), 0);
    EXPECT_TRUE(desk.RowMap().empty());
}

// The tooltip font is shared by the whole application, so it is saved first and put back at the
// end; otherwise later tests would inherit Times 30 bold. The inner blocks destroy each box before
// the font is read, which shows the change outlives the box.
TEST(TipBox, NullTextShowsNothingAndKeepsTheFont)
{
    const QFont before = QToolTip::font();
    {
        TipBox box;
        box.ShowTip(nullptr);
    }
    EXPECT_EQ(QToolTip::font(), before);
    {
        TipBox box;
        box.ShowTip("提示");
    }
    EXPECT_EQ(QToolTip::font().family(), QStringLiteral("Times"));
    EXPECT_EQ(QToolTip::font().pointSize(), 30);
    EXPECT_TRUE(QToolTip::font().bold());
    QToolTip::hideText();
    QToolTip::setFont(before);
}

// The first slot asks for no name, so its first request is already the confirmation. The second
// falls back to CounterPosition.csv when the file dialog returns nothing, unlike
// ExportTableWidget, which writes nothing then.
TEST(MTableWidget, ExportsToFixedNames)
{
    ScopedWorkingDir wd;
    MTableWidget table;
    FillSmall(table);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Files({}).Button(QMessageBox::Ok);
    table.on_action_export_csv();
    EXPECT_EQ(ReadBytes(wd.file(QStringLiteral("exported.csv"))), ToLocal8(QString::fromUtf8(kSmallCsv)));
    EXPECT_EQ(dialogs.Seen()[0].text,
              QStringLiteral("已导出至：") + QDir::toNativeSeparators(wd.file(QStringLiteral("exported.csv"))));
    table.on_action_export_file();
    EXPECT_EQ(dialogs.Seen()[1].title, QStringLiteral("表格内容存为:"));
    EXPECT_TRUE(QFile::exists(wd.file(QStringLiteral("CounterPosition.csv"))));
    EXPECT_TRUE(dialogs.Seen()[2].text.endsWith(QStringLiteral("CounterPosition.csv")));
}

TEST(QMultiComboBox, CheckedRowsMakeTheChoice)
{
    QMultiComboBox box;
    box.AddCheckItem(QStringLiteral("股票"), QStringLiteral("S"));
    box.AddCheckItem(QStringLiteral("期货"), QStringLiteral("F"));
    box.AddCheckItem(QStringLiteral("期权"), QStringLiteral("O"));
    // Each list row carries a QCheckBox as its item widget, so the box is toggled there and not
    // through the item's check state.
    auto check = [&box](int row, bool on) {
        qobject_cast<QCheckBox*>(box.ListWidget()->itemWidget(box.ListWidget()->item(row)))->setChecked(on);
    };
    check(0, true);
    check(2, true);
    EXPECT_EQ(box.ChosenData(), (QStringList{QStringLiteral("S"), QStringLiteral("O")}));
    EXPECT_EQ(box.ChoiceEdit()->text(), QStringLiteral("股票;期权"));
    EXPECT_EQ(box.ChoiceEdit()->toolTip(), QStringLiteral("股票;期权"));
    // The argument is not taken as the new text: the edit is refilled with the data of the checked
    // rows, so "股票;期权" turns into "S;O".
    box.OnTextChanged(QString());
    EXPECT_EQ(box.ChoiceEdit()->text(), QStringLiteral("S;O"));
    check(0, false);
    check(2, false);
    EXPECT_TRUE(box.ChosenData().isEmpty());
    EXPECT_TRUE(box.ChoiceEdit()->text().isEmpty());
}

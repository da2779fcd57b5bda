/*
 * Checks how PanelCSV turns a CSV file into the headers and cells of its table, and how its load
 * and process buttons behave. The parameterised suite writes bytes to a file, loads it into a
 * fresh panel, and compares the table and the captured console text with what the case expects.
 * The fixture tests start from a panel already filled with three rows, so they can tell a replaced
 * table from one left alone. Dialogs are answered by a ScriptedDialogs object that has to exist
 * before the action that opens them.
 */
#include "UiTestSupport.h"

#include "foundation/LocalCodec.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelCSV.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCodec>

#include <vector>

using UiTest::ScopedWorkingDir;
using UiTest::WriteBytes;

namespace {

QByteArray Gbk(const char* utf8)
{
    // The literal is UTF-8 in the source, so it is decoded to a QString before being encoded with
    // the codec; handing over the raw bytes would test the wrong encoding.
    return GbkCodec()->fromUnicode(QString::fromUtf8(utf8));
}

QStringList Headers(const QTableWidget* table)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QStringLiteral("<none>"));
    return out;
}

std::vector<QStringList> Rows(const QTableWidget* table)
{
    std::vector<QStringList> out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"));
        out.push_back(row);
    }
    return out;
}

// Makes a failed comparison readable: the rows {x, y} and {7, 8} print as "x|y / 7|8".
QString Show(const std::vector<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join('|');
    return lines.join(QStringLiteral(" / "));
}

// One input file and the whole outcome expected of it. The console text is compared exactly, so an
// empty string means the load must print nothing.
struct LoadCase
{
    const char* name;
    QByteArray bytes;
    QStringList headers;
    std::vector<QStringList> rows;
    std::string console;
};

class PanelCsvLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(PanelCsvLoad, FillsHeadersAndRows)
{
    const LoadCase& c = GetParam();
    ScopedWorkingDir dir;
    const QString path = dir.file(QStringLiteral("in.csv"));
    ASSERT_TRUE(WriteBytes(path, c.bytes));

    PanelCSV panel(QStringLiteral("通用CSV显示控件"));
    // The capture begins after the panel is built and ends right after the load, so the text
    // compared is what was printed during LoadFile.
    testing::internal::CaptureStdout();
    const bool loaded = panel.LoadFile(path);
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(loaded);
    EXPECT_EQ(Headers(panel.Table()), c.headers);
    EXPECT_EQ(Rows(panel.Table()), c.rows) << Show(Rows(panel.Table())).toStdString();
    EXPECT_EQ(console, c.console);
    for (int col = 0; col < panel.Table()->columnCount(); ++col)
        EXPECT_EQ(panel.Table()->horizontalHeaderItem(col)->textAlignment(), int(Qt::AlignCenter));
}

const QStringList abc{"a", "b", "c"};

// A line with too few fields leaves "-" in the cells it does not reach, while an empty field gives
// "". An empty line counts as one empty field, hence {"", "-"} for two columns. In
// SurplusFieldDropped the line "x,,z" is data row 1, counting from 0 after the header, and its
// third field has no column, so it is dropped with a message and the load still succeeds.
INSTANTIATE_TEST_SUITE_P(
    CsvFiles, PanelCsvLoad,
    ::testing::Values(
        LoadCase{"HeaderOnly", "a,b,c\n", abc, {}, ""},
        LoadCase{"GbkText", Gbk("代码,名称,价格\n600000,浦发银行,10.5\n000001,平安银行,12\n"),
                 {QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("价格")},
                 {{"600000", QStringLiteral("浦发银行"), "10.5"}, {"000001", QStringLiteral("平安银行"), "12"}},
                 ""},
        LoadCase{"EmptyMiddleField", "a,b,c\nx,,z\n", abc, {{"x", "", "z"}}, ""},
        LoadCase{"SurplusFieldDropped", "a,b\nok,1\nx,,z\n", {"a", "b"}, {{"ok", "1"}, {"x", ""}},
                 "Too many columns at row:1, ignored.\n"},
        LoadCase{"ShortLineKeepsDashes", "a,b,c\nx\n", abc, {{"x", "-", "-"}}, ""},
        LoadCase{"EmptyLineGivesARow", "a,b\n\nq,r\n", {"a", "b"}, {{"", "-"}, {"q", "r"}}, ""},
        LoadCase{"QuotesAreOrdinary", "a,b,c\n\"x,y\",z\n", abc, {{"\"x", "y\"", "z"}}, ""},
        LoadCase{"SpacesKept", " a , b\n x ,y \n", {" a ", " b"}, {{" x ", "y "}}, ""},
        LoadCase{"CrLfLines", "a,b\r\nx,y\r\n", {"a", "b"}, {{"x", "y"}}, ""},
        LoadCase{"NoFinalNewline", "a,b\nx,y", {"a", "b"}, {{"x", "y"}}, ""}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

class PanelCsvTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on three
    // columns and three rows.
    void SetUp() override
    {
        ASSERT_TRUE(WriteBytes(dir.file("three.csv"), Gbk("代码,名称,价格\n1,甲,2\n3,乙,4\n5,丙,6\n")));
        ASSERT_TRUE(panel.LoadFile(dir.file("three.csv")));
    }

    // Declared before the panel, so the panel is destroyed first.
    ScopedWorkingDir dir;
    PanelCSV panel{QStringLiteral("CSV")};
};

TEST_F(PanelCsvTest, WindowIsATopLevelWindowWithItsTitleAndSize)
{
    EXPECT_EQ(panel.parentWidget(), nullptr);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("CSV"));
    EXPECT_EQ(panel.size(), QSize(1024, 768));
}

// A file with no bytes is a failed load, unlike a file with just a header line, which succeeds and
// gives zero rows.
TEST_F(PanelCsvTest, EmptyFileLeavesTheTableAsItWas)
{
    ASSERT_TRUE(WriteBytes(dir.file("empty.csv"), QByteArray()));
    EXPECT_FALSE(panel.LoadFile(dir.file("empty.csv")));
    EXPECT_EQ(panel.Table()->columnCount(), 3);
    EXPECT_EQ(panel.Table()->rowCount(), 3);
}

TEST_F(PanelCsvTest, MissingFileShowsTheBoxAndKeepsTheTable)
{
    const QString missing = dir.file(QStringLiteral("没有.csv"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(panel.LoadFile(missing));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const Dialogs::Request& box = dialogs.Seen()[0];
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.parent, &panel);
    EXPECT_EQ(box.title, QStringLiteral("错误:"));
    EXPECT_EQ(box.text, QStringLiteral("无法打开文件：") + missing);
    EXPECT_EQ(panel.Table()->rowCount(), 3);
    // value(1) gives an empty string if the headers were lost, so the test fails cleanly where an
    // index would be out of range.
    EXPECT_EQ(Headers(panel.Table()).value(1), QStringLiteral("名称"));
}

TEST_F(PanelCsvTest, SecondFileReplacesHeadersAndRows)
{
    ASSERT_TRUE(WriteBytes(dir.file("two.csv"), "x,y\n7,8\n"));
    ASSERT_TRUE(panel.LoadFile(dir.file("two.csv")));
    // Going from three columns to two shows that old columns are removed, not merely overwritten.
    EXPECT_EQ(Headers(panel.Table()), (QStringList{"x", "y"}));
    EXPECT_EQ(Rows(panel.Table()), (std::vector<QStringList>{{"7", "8"}}));
}

TEST_F(PanelCsvTest, LoadButtonAsksForACsvFileAndLoadsIt)
{
    ASSERT_TRUE(WriteBytes(dir.file("two.csv"), "x,y\n7,8\n"));
    ScriptedDialogs dialogs;
    dialogs.Files({dir.file("two.csv")});
    // The button is found by its object name. findChild returns null when no child bears that
    // name, so renaming the button breaks this call.
    panel.findChild<QPushButton*>("pushButton_load")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].kind, Dialogs::Request::OpenFile);
    EXPECT_EQ(dialogs.Seen()[0].parent, &panel);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("CSV"));
    EXPECT_EQ(dialogs.Seen()[0].filter, QStringLiteral("CSV files (*.csv)"));
    EXPECT_EQ(Headers(panel.Table()), (QStringList{"x", "y"}));
}

TEST_F(PanelCsvTest, CancelledFileDialogChangesNothing)
{
    ScriptedDialogs dialogs;
    // An empty file list plays the part of a user who cancels.
    dialogs.Files({});
    panel.findChild<QPushButton*>("pushButton_load")->click();
    EXPECT_EQ(panel.Table()->rowCount(), 3);
    EXPECT_EQ(panel.Table()->columnCount(), 3);
}

TEST_F(PanelCsvTest, ProcessHandsEveryRowToTheProcessor)
{
    std::vector<QString> seen;
    panel.rowProcessor = [&seen](QTableWidget* table, int row) { seen.push_back(table->item(row, 1)->text()); };
    panel.findChild<QPushButton*>("pushButton_process")->click();
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
}

// The row count is read again at each step while the index keeps rising. Row 0 (甲) is removed and
// two rows remain; row 1 is now 丙 and goes too; index 2 is past the single row left, so 乙 is never
// visited.
TEST_F(PanelCsvTest, ProcessFollowsRowsTheProcessorRemoves)
{
    std::vector<int> rows;
    panel.rowProcessor = [&rows](QTableWidget* table, int row) {
        rows.push_back(row);
        table->removeRow(row);
    };
    panel.on_pushButton_process_clicked();
    EXPECT_EQ(rows, (std::vector<int>{0, 1}));
    EXPECT_EQ(panel.Table()->rowCount(), 1);
}

// Two ways to have no rows are tried: a panel that has loaded nothing, and one that has loaded a
// header alone.
TEST_F(PanelCsvTest, ProcessWithoutProcessorOrRowsDoesNothing)
{
    panel.on_pushButton_process_clicked();  // no processor set
    EXPECT_EQ(panel.Table()->rowCount(), 3);

    int calls = 0;
    PanelCSV empty(QStringLiteral("CSV"));
    empty.rowProcessor = [&calls](QTableWidget*, int) { ++calls; };
    empty.on_pushButton_process_clicked();
    ASSERT_TRUE(WriteBytes(dir.file("header.csv"), "a,b\n"));
    ASSERT_TRUE(empty.LoadFile(dir.file("header.csv")));
    empty.on_pushButton_process_clicked();
    EXPECT_EQ(calls, 0);
}

} // namespace

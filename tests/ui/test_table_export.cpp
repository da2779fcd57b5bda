/*
 * Writes table widgets out as comma-separated text and checks the result, once as a string through
 * a text stream and otherwise as the bytes of a file. The helpers fill the tables with the awkward
 * cells, and the file cases work in a scoped directory, comparing either with stored samples or
 * with the content that was there before. The stream cases look at column choice and line breaks
 * without involving the file's encoding. When an export is refused it returns false and raises one
 * message box, so the answer must be queued before the call.
 */
#include "ui/widgets/TableExport.h"

#include "UiTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <QTableWidget>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>

using namespace UiTest;

namespace {

// Headers with a comma and a line feed, a cell with a thousands comma, a cell
// of two lines and a cell without an item.
void FillQuoteTable(QTableWidget& table)
{
    FillTable(table, {QStringLiteral("代码"), QStringLiteral("Price, CNY"), QStringLiteral("名称\n简称")},
              {{QStringLiteral("600000.SH"), QStringLiteral("1,234.5"), QStringLiteral("浦发银行")},
               {QStringLiteral("000001.SZ"), QStringLiteral("10.5"), QStringLiteral("平安\n银行")},
               {QStringLiteral("510050.SH"), QString(), QStringLiteral("50ETF")}});
}

// Builds a grid of one row whose last two cells are given by the caller, so that several tables in
// one file differ in just those values.
void FillGrid(QTableWidget& table, const QString& a, const QString& b)
{
    FillTable(table, {QStringLiteral("情景"), QStringLiteral("90%"), QStringLiteral("100%")},
              {{QStringLiteral("5%"), a, b}});
}

} // namespace

TEST(TableExport, WritesTheGbkTextOfOneTable)
{
    ScopedWorkingDir wd;
    QTableWidget table;
    FillQuoteTable(table);
    const QString path = wd.file(QStringLiteral("quotes.csv"));

    ASSERT_TRUE(ExportTableToFile(&table, path));

    // Compares raw bytes, so the encoding, the quoting and the line endings all have to match the
    // sample.
    EXPECT_EQ(ReadBytes(path), ReadBytes(DataPath(QStringLiteral("export_one_table.csv"))));
}

// A line feed inside a cell used to split the row over two lines of the file.
TEST(TableExport, LineBreaksInsideCellsKeepEachRowOnOneLine)
{
    QTableWidget table;
    FillTable(table, {QStringLiteral("a"), QStringLiteral("b")},
              {{QStringLiteral("x\ny"), QStringLiteral("1")}, {QStringLiteral("p\r\nq"), QStringLiteral("2")}});
    QString text;
    QTextStream out(&text);
    WriteTableCsv(out, &table);
    // The stream buffers its output, so it must be flushed before the string behind it is read.
    out.flush();
    // The break is removed and nothing takes its place: x and y become xy, and the carriage return
    // and line feed between p and q go together. The last row ends with a line feed too.
    EXPECT_EQ(text, QStringLiteral("a,b\nxy,1\npq,2\n"));
}

TEST(TableExport, ColumnListLimitsAndOrdersTheColumns)
{
    QTableWidget table;
    FillQuoteTable(table);
    QString text;
    QTextStream out(&text);
    // The list gives both the choice and the order: column 2 comes first, then column 0, and
    // column 1 is left out. The line feed inside the header of column 2 is dropped just as in a
    // cell.
    WriteTableCsv(out, &table, {2, 0});
    out.flush();
    EXPECT_EQ(text, QStringLiteral("名称简称,代码\n浦发银行,600000.SH\n平安银行,000001.SZ\n50ETF,510050.SH\n"));
}

// A table counts as empty when either dimension is zero, so 4 rows without columns are refused
// like 0 rows with 3 columns.
struct EmptyCase
{
    const char* name;
    int rows;
    int columns;
};

class EmptyTableExport : public ::testing::TestWithParam<EmptyCase>
{
};

TEST_P(EmptyTableExport, ReportsAndLeavesAnExistingFileAlone)
{
    ScopedWorkingDir wd;
    const QString path = wd.file(QStringLiteral("kept.csv"));
    // The file exists beforehand so that its content can show whether the export opened it for
    // writing before it noticed the empty table.
    ASSERT_TRUE(WriteBytes(path, "old content\n"));
    QTableWidget table(GetParam().rows, GetParam().columns);

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(ExportTableToFile(&table, path));

    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误:"));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("试图导出空表。"));
    EXPECT_EQ(ReadBytes(path), QByteArray("old content\n"));
}

INSTANTIATE_TEST_SUITE_P(Tables, EmptyTableExport,
                         ::testing::Values(EmptyCase{"NoRows", 0, 3}, EmptyCase{"NoColumns", 4, 0},
                                           EmptyCase{"Nothing", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableExport, FileThatCannotBeOpenedIsReportedWithItsPath)
{
    ScopedWorkingDir wd;
    QTableWidget table;
    FillQuoteTable(table);
    // The parent directories do not exist and the export does not create them, so opening the file
    // fails.
    const QString path = wd.file(QStringLiteral("no/such/dir/out.csv"));

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(ExportTableToFile(&table, path));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("无法打开文件:"));
    EXPECT_EQ(dialogs.Seen()[0].text, path);
}

TEST(TableExport, NamedTablesInByteOrderOfTheirNames)
{
    ScopedWorkingDir wd;
    QTableWidget tv, delta, gamma, empty(0, 3);
    FillGrid(tv, QStringLiteral("12.000"), QStringLiteral("9.500"));
    FillGrid(delta, QStringLiteral("0.512"), QStringLiteral("-"));
    FillGrid(gamma, QStringLiteral("0.031"), QStringLiteral("0.029"));
    // std::map sorts the QByteArray keys by their bytes, so the tables are visited as Delta,
    // Empty, Gamma, Missing, TV, whatever the order written here. A table without rows and a null
    // pointer among them do not make the export fail.
    const std::map<QByteArray, QTableWidget*> tables = {
        {"TV", &tv}, {"Delta", &delta}, {"Gamma", &gamma}, {"Empty", &empty}, {"Missing", nullptr}};
    const QString path = wd.file(QStringLiteral("grids.csv"));

    ASSERT_TRUE(ExportTablesToFile(tables, path));
    EXPECT_EQ(ReadBytes(path), ReadBytes(DataPath(QStringLiteral("export_named_tables.csv"))));
}

TEST(TableExport, NamedTableWithAGbkNameKeepsItsBytes)
{
    ScopedWorkingDir wd;
    QTableWidget grid;
    FillGrid(grid, QStringLiteral("1"), QStringLiteral("2"));
    // The name is handed over as bytes that are already encoded. The export must copy them
    // unchanged, because converting them a second time would garble the name.
    const QByteArray gbkName("\xcf\xa3\xc0\xb0\xd6\xb5");  // 希腊值 in GBK
    const QString path = wd.file(QStringLiteral("named.csv"));

    ASSERT_TRUE(ExportTablesToFile({{gbkName, &grid}}, path));
    // The name stands alone on the first line, ahead of the table's own header.
    EXPECT_TRUE(ReadBytes(path).startsWith(gbkName + "\n"));
}

TEST(TableExport, NamedTablesAllEmptyReportAndLeaveTheFile)
{
    ScopedWorkingDir wd;
    const QString path = wd.file(QStringLiteral("kept.csv"));
    ASSERT_TRUE(WriteBytes(path, "old\n"));
    // One table lacks rows and the other lacks columns. With nothing to write in the whole map,
    // the export is refused and the file stays as it was.
    QTableWidget a(0, 2), b(3, 0);

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(ExportTablesToFile({{"A", &a}, {"B", &b}}, path));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("试图导出空表。"));
    EXPECT_EQ(ReadBytes(path), QByteArray("old\n"));
}

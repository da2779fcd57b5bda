/*
 * Checks the paging that PanelPage gives to a list window: page count, page bar, buttons, typed
 * page numbers and rows per page. RecordPage is a small subclass that keeps its records as text
 * lines; the base asks it for a record by index and then has it fill a table row. Most tests load
 * the 45 fixture records, move through the page bar as a user would, and compare the codes in the
 * table with a run built by Codes. Page numbers from GetCurrentPage count from 0, while the edit
 * field shows them from 1.
 */
#include "ui/widgets/PanelPage.h"

#include "UiTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

// A list window over the records of a fixture file (code, name per line).
class RecordPage : public PanelPage
{
public:
    // With rows left at 0 the base class keeps its own default, which PageBarLayout expects to be
    // 20. A positive value is set in code and does not alter the choice shown in the combo.
    explicit RecordPage(int rows = 0)
    {
        auto* layout = new QVBoxLayout(this);
        table = new QTableWidget(0, 2);
        layout->addWidget(table);
        layout->addLayout(CreatePageBar());
        if (rows > 0)
            SetRowsPerPage(rows);
    }

    // The order matters: the records must be in place before the first page is shown, since
    // showing it reads them through GetRecord, and the count must be set before that so the page
    // range is right.
    void Load(const QStringList& lines)
    {
        records = lines;
        SetRecordCount(records.size());
        ShowFirstPage();
    }

    // The pointer leads into the list itself, so it holds only until the list is next changed. The
    // index is not checked here; it has to lie inside the records.
    void* GetRecord(int index) override { return &records[index]; }
    // Writes into cells that must already exist, as item() is used without a null check. A line
    // with no comma gives an empty second cell, because value(1) returns an empty string when out
    // of range.
    void FillRow(void* record, int row) override
    {
        const QStringList fields = static_cast<QString*>(record)->split(QLatin1Char(','));
        table->item(row, 0)->setText(fields.value(0));
        table->item(row, 1)->setText(fields.value(1));
    }

    QTableWidget* Table() const { return table; }
    QLineEdit* Edit() const { return pageEdit; }
    QComboBox* Combo() const { return rowsCombo; }
    QString PagesText() const { return pageCountLabel->text(); }
    QString RecordsText() const { return recordCountLabel->text(); }
    QStringList Shown() const
    {
        QStringList codes;
        for (int r = 0; r < table->rowCount(); ++r)
            codes << table->item(r, 0)->text();
        return codes;
    }
    // Compares the whole text, so "<" does not find "<<". Gives null when no button matches.
    QPushButton* Button(const QString& text) const
    {
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    QStringList records;
};

// A file that fails to open is reported with EXPECT because ASSERT cannot be used in a function
// that returns a value; the list then comes back empty. Blank lines are skipped so that they do
// not count as records.
QStringList FixtureRecords()
{
    QFile file(DataPath(QStringLiteral("paging_records.csv")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// Both ends are included and numbers are padded to three digits: Codes(8, 10) gives 008, 009, 010.
QStringList Codes(int first, int last)
{
    QStringList codes;
    for (int i = first; i <= last; ++i)
        codes << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    return codes;
}

} // namespace

TEST(PanelPage, PageBarLayout)
{
    RecordPage page;
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("1"));
    EXPECT_EQ(page.Edit()->maximumWidth(), 30);
    EXPECT_EQ(page.Combo()->currentText(), QStringLiteral("20"));
    EXPECT_EQ(page.Combo()->count(), 5);
    EXPECT_EQ(page.PagesText(), QStringLiteral("共0页"));
    EXPECT_EQ(page.RecordsText(), QStringLiteral("共0条"));
    for (const char* text : {"<<", "<", ">", ">>"}) {
        ASSERT_NE(page.Button(QString::fromUtf8(text)), nullptr) << text;
        EXPECT_EQ(page.Button(QString::fromUtf8(text))->maximumWidth(), 50);
    }
    EXPECT_EQ(page.GetRowsPerPage(), 20);
    EXPECT_EQ(page.Table()->rowCount(), 0);
}

TEST(PanelPage, NoRecords)
{
    RecordPage page;
    page.Load({});
    EXPECT_EQ(page.PagesText(), QStringLiteral("共0页"));
    EXPECT_EQ(page.RecordsText(), QStringLiteral("共0条"));
    // The end of a range is inclusive, so 0 to -1 is the empty range.
    page.ShowRange(0, -1);
    EXPECT_EQ(page.Table()->rowCount(), 0);

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // Even page 1 is out of range here, because there are zero pages.
    page.Edit()->setText(QStringLiteral("1"));
    QTest::keyClick(page.Edit(), Qt::Key_Return);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误:"));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("页码超出范围"));

    // With no pages the buttons stay on page 1.
    page.Button(QStringLiteral(">>"))->click();
    page.Button(QStringLiteral(">"))->click();
    page.Button(QStringLiteral("<"))->click();
    EXPECT_EQ(page.GetCurrentPage(), 0);
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("1"));
}

// 45 records at 20 a page make pages of 20, 20 and 5, so the last one holds codes 040 to 044.
TEST(PanelPage, PagesThroughTheFixture)
{
    RecordPage page;
    page.Load(FixtureRecords());
    EXPECT_EQ(page.GetRecordCount(), 45);
    EXPECT_EQ(page.PagesText(), QStringLiteral("共3页"));
    EXPECT_EQ(page.RecordsText(), QStringLiteral("共45条"));
    EXPECT_EQ(page.Shown(), Codes(0, 19));
    EXPECT_EQ(page.Table()->item(0, 1)->text(), QStringLiteral("记录0"));

    page.Button(QStringLiteral("<"))->click();  // on page 1: nothing
    EXPECT_EQ(page.GetCurrentPage(), 0);
    page.Button(QStringLiteral(">"))->click();
    EXPECT_EQ(page.Shown(), Codes(20, 39));
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("2"));

    page.Button(QStringLiteral(">>"))->click();
    EXPECT_EQ(page.Shown(), Codes(40, 44));
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("3"));
    // Table rows start again from 0 on every page: record 44 on a page that begins at 40 sits in
    // row 4.
    EXPECT_EQ(page.Table()->item(4, 0)->text(), QStringLiteral("044"));
    EXPECT_EQ(Qt::Alignment(page.Table()->item(4, 1)->textAlignment()), Qt::AlignRight | Qt::AlignVCenter);

    page.Button(QStringLiteral(">"))->click();  // on the last page: nothing
    EXPECT_EQ(page.GetCurrentPage(), 2);
    EXPECT_EQ(page.Shown(), Codes(40, 44));

    page.Button(QStringLiteral("<"))->click();
    EXPECT_EQ(page.Shown(), Codes(20, 39));
    page.Button(QStringLiteral("<<"))->click();
    EXPECT_EQ(page.Shown(), Codes(0, 19));
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("1"));

    page.Edit()->setText(QStringLiteral("3"));
    QTest::keyClick(page.Edit(), Qt::Key_Return);
    EXPECT_EQ(page.Shown(), Codes(40, 44));
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("3"));
}

class BadPageNumber : public ::testing::TestWithParam<const char*>
{
};

// Starting on the second page shows that a refused number does not send the user back to the
// first. The refused text stays in the edit field for correction.
TEST_P(BadPageNumber, WarnsAndChangesNothing)
{
    RecordPage page;
    page.Load(FixtureRecords());
    page.Button(QStringLiteral(">"))->click();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    page.Edit()->setText(QString::fromUtf8(GetParam()));
    QTest::keyClick(page.Edit(), Qt::Key_Return);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("页码超出范围"));
    EXPECT_EQ(page.GetCurrentPage(), 1);
    EXPECT_EQ(page.Shown(), Codes(20, 39));
    EXPECT_EQ(page.Edit()->text(), QString::fromUtf8(GetParam()));
}

// With three pages, "4" is one past the end and "0" one before the start; "abc" is not a number,
// yet it gets the same message.
INSTANTIATE_TEST_SUITE_P(Texts, BadPageNumber, ::testing::Values("4", "0", "abc", "-1"));

// Moving to page 2 first makes the return to page 1 visible. All 45 records then fit on one page
// of 50.
TEST(PanelPage, RowsPerPageFromTheCombo)
{
    RecordPage page;
    page.Load(FixtureRecords());
    page.Button(QStringLiteral(">"))->click();
    page.Combo()->setCurrentText(QStringLiteral("50"));
    EXPECT_EQ(page.GetRowsPerPage(), 50);
    EXPECT_EQ(page.GetPageCount(), 1);
    EXPECT_EQ(page.PagesText(), QStringLiteral("共1页"));
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("1"));
    EXPECT_EQ(page.Shown(), Codes(0, 44));
}

// Ten rows a page give five pages, and the user is on the fifth. Cutting the list to 30 updates
// the label to three pages but leaves the current page at index 4, so the page may lie beyond the
// new count until the user moves.
TEST(PanelPage, ShorterListKeepsThePageUntilTheUserMoves)
{
    RecordPage page(10);
    page.Load(FixtureRecords());
    page.Edit()->setText(QStringLiteral("5"));
    QTest::keyClick(page.Edit(), Qt::Key_Return);
    EXPECT_EQ(page.Shown(), Codes(40, 44));

    page.records = page.records.mid(0, 30);
    page.SetRecordCount(30);
    // min(30, 10) - 1 is 9, so rows 0 to 9 are shown without going through the page buttons; the
    // edit field therefore keeps its 5.
    page.ShowRange(0, qMin(30, page.GetRowsPerPage()) - 1);
    EXPECT_EQ(page.Shown(), Codes(0, 9));
    EXPECT_EQ(page.Edit()->text(), QStringLiteral("5"));
    EXPECT_EQ(page.GetCurrentPage(), 4);
    EXPECT_EQ(page.PagesText(), QStringLiteral("共3页"));
}

// The combo still reads 20 while 10 rows are in force, so its text is no guide to the actual page
// size. Choosing 15 replaces the size set in code, gives 45 / 15 = 3 pages and returns to the
// first.
TEST(PanelPage, SubclassRowsPerPageUntilTheComboChanges)
{
    RecordPage page(10);
    page.Load(FixtureRecords());
    EXPECT_EQ(page.Combo()->currentText(), QStringLiteral("20"));
    EXPECT_EQ(page.GetPageCount(), 5);
    EXPECT_EQ(page.Shown(), Codes(0, 9));
    page.Button(QStringLiteral(">>"))->click();
    EXPECT_EQ(page.Shown(), Codes(40, 44));
    page.Combo()->setCurrentText(QStringLiteral("15"));
    EXPECT_EQ(page.GetPageCount(), 3);
    EXPECT_EQ(page.Shown(), Codes(0, 14));
}

TEST(PanelPage, RangeIsClampedToTheRecords)
{
    RecordPage page;
    page.Load(FixtureRecords());
    // The range -5 to 100 becomes 0 to 44, which is 45 rows: ShowRange is bound by the records,
    // not by the page size of 20. A range starting past the last record shows none.
    page.ShowRange(-5, 100);
    EXPECT_EQ(page.Table()->rowCount(), 45);
    page.ShowRange(50, 60);
    EXPECT_EQ(page.Table()->rowCount(), 0);
}

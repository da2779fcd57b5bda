/*
 * Tests the correlation panel and the statements and records behind it. Each database case starts
 * from twelve recent rows of one pair and one default link dated 20000101, then works the panel
 * through its own widgets and slots. Editor fills the form, a script of dialogs answers the boxes,
 * and Value or Rows reads the table to compare what was stored with what the panel says. The cases
 * cover paging, filters, saving, moving the default link, refused inserts, deletion and import.
 * The last one reads the records through the store's loader instead of the panel.
 */
#include "EditorTestSupport.h"

#include "marketdata_ui/MarketDataPanels.h"
#include "marketdata_ui/editors/CorrelationRows.h"
#include "marketdata_ui/editors/PanelAssetCorrelation.h"
#include "stores/CorrelationRecords.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/CDateEdit.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using MarketDataTest::EditorDbTest;
using MarketDataTest::SecuritiesInMemory;
using MarketDataTest::WriteTempFile;

namespace {

TEST(CorrelationStatements, ValuesAreQuotedOnce)
{
    CorrelationRow row;
    row.Date = "20240105";
    // The quote must be doubled exactly once. The %1 must come through unchanged, which would fail
    // if the value were put into a template and a later arg() call filled it in.
    row.Origin = QString::fromUtf8("51'0 %1中");
    row.Target = "510500.SH";
    // Numbers are written with four decimals: 0.123456 becomes '0.1235' and 1.5 becomes '1.5000'.
    row.Correlation = 0.123456;
    row.Beta = 1.5;
    row.IsDefault = 1;
    row.OpDatetime = "2024-01-05 15:00:00";
    EXPECT_EQ(row.SelectSql(), QString::fromUtf8("select * from correlation where date='20240105' and "
                                                 "origin='51''0 %1中' and target='510500.SH'"));
    EXPECT_EQ(row.InsertSql(), QString::fromUtf8("insert into correlation values ('20240105', '51''0 %1中', "
                                                 "'510500.SH', '0.1235', '1.5000', '1', '2024-01-05 15:00:00')"));
    EXPECT_EQ(row.UpdateSql(), QString::fromUtf8("update correlation set corr='0.1235',beta='1.5000',is_default='1',"
                                                 "OpDatetime='2024-01-05 15:00:00' where date='20240105' and "
                                                 "origin='51''0 %1中' and target='510500.SH';"));
    EXPECT_EQ(row.DeleteSql(), QString::fromUtf8("delete from correlation where date='20240105' and "
                                                 "origin='51''0 %1中' and target='510500.SH';"));
    // The origin filter is trimmed and matched as a prefix, so " 510" gives like '510%'. Each
    // empty filter adds no condition, and with all four empty the where clause disappears.
    EXPECT_EQ(CorrelationQuerySql(" 510", "", "20230105", ""),
              "select * from correlation  where origin like '510%' and date>= '20230105';");
    EXPECT_EQ(CorrelationQuerySql("", "", "", ""), "select * from correlation ;");
}

class Correlation : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this test the code below would go on to use a database that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // One row a day from today back to eleven days ago, none of them a default. The rows go in
        // before the panel is fetched, because the opening test reads the grid without running a
        // query first.
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(Exec(QString("insert into correlation values ('%1','510050.SH','000905.SH',0.9,1.1,0,'')")
                                 .arg(today.addDays(-i).toString("yyyyMMdd"))));
        ASSERT_TRUE(Exec("insert into correlation values ('20000101','000905.SH','510500.SH',0.8,1,1,'')"));
        RegisterMarketDataPanels();
        // The panel can be looked up only after registration. The cast gives null for a panel of
        // another type, and the assertion below then ends the setup.
        panel = qobject_cast<PanelAssetCorrelation*>(GetPanel(18));
        ASSERT_NE(panel, nullptr);
    }

    // The correlation is fixed at 0.5. The refuse_half triggers depend on that: they stop what the
    // form inserts, while the stored rows with 0.9 and 0.8 differ from it.
    void Editor(const QString& origin, const QString& target, const QDate& date, int isDefault)
    {
        panel->findChild<QLineEdit*>("originEdit")->setText(origin);
        panel->findChild<QLineEdit*>("targetEdit")->setText(target);
        panel->findChild<QDateEdit*>("dateEdit")->setDate(date);
        panel->findChild<QLineEdit*>("corrEdit")->setText("0.5");
        panel->findChild<QComboBox*>("defaultCombo")->setCurrentIndex(isDefault);
    }

    // First row of the result, or a null string when the select finds nothing.
    QString Value(const QString& sql)
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? QString() : rows.first();
    }

    PanelAssetCorrelation* panel = nullptr;
};

TEST_P(Correlation, OpensOnTheLastYearTenAPageAndFiltersByPrefix)
{
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("标的关联"));
    // The row of 20000101 lies outside the last year, so 12 of the 13 rows count, and 10 of them
    // fill the first page.
    EXPECT_EQ(panel->GetRecordCount(), 12);
    EXPECT_EQ(panel->Table()->rowCount(), 10);
    // Null dates lift the date limits; otherwise the old row, the only one whose origin starts
    // with 000, would stay hidden.
    panel->findChild<CDateEdit*>("fromDate")->setDate(QDate());
    panel->findChild<CDateEdit*>("toDate")->setDate(QDate());
    panel->findChild<QLineEdit*>("originFilter")->setText("000");
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(panel->GetRecordCount(), 1);
    EXPECT_EQ(panel->Table()->item(0, 5)->text(), QString::fromUtf8("是"));
    EXPECT_EQ(panel->Table()->item(0, 3)->text(), "0.8000");
}

TEST_P(Correlation, GridCellsAreNotEditedInPlace)
{
    // Only the editor beside the grid stores a row: a value typed into a cell
    // would be shown, never stored, and gone at the next query.
    panel->show();
    QTableWidget* grid = panel->Table();
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QRect cell = grid->visualItemRect(grid->item(0, 3));
    // Real mouse events go to the viewport, which is where an item view receives them. A single
    // click and a double click are both tried, as either could be set to open an editor.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
    EXPECT_EQ(editor, nullptr);
    // Should an editor open after all, a value is typed and confirmed, so that the check of the
    // cell text also shows the damage.
    if (editor) {
        QTest::keyClicks(editor, "0.1234");
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Typing on the grid itself is another way to start editing, so it gets a try as well.
    QTest::keyClicks(grid, "7");
    EXPECT_EQ(grid->item(0, 3)->text(), "0.9000");
    panel->hide();
}

// A default link changes in one save: saving 是 over the stored default
// replaces it (it was refused until 否 was saved first, which left the origin
// with no default hedge link), and saving 是 for another partner moves the
// default there in the same transaction.
TEST_P(Correlation, DefaultLinkChangesInOneStep)
{
    // Date of the stored default link from SetUp, so a save with this date and the same pair meets
    // an existing row.
    const QDate old(2000, 1, 1);
    // Asks the database again at each call and lists the targets that are currently default for
    // 000905.SH; a correct state has one.
    const auto defaults = [this] {
        return Rows("select target from correlation where origin='000905.SH' and is_default=1 order by target");
    };
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    Editor("000905.SH", "510500.SH", old, 1);
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("保存成功"));
    // The stored row was replaced and not doubled: its correlation went from 0.8 to 0.5 and it is
    // still the default.
    EXPECT_EQ(Value("select corr, is_default from correlation where date='20000101'"), "0.5|1");

    Editor("000905.SH", "510050.SH", QDate::currentDate(), 1);
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, QString::fromUtf8("保存成功"));
    EXPECT_EQ(defaults(), QStringList{"510050.SH"});
    // Moving the default clears only the flag of the old row; its correlation of 0.5 stays.
    EXPECT_EQ(Value("select corr, is_default from correlation where date='20000101'"), "0.5|0");
    // Other origins keep their links.
    EXPECT_EQ(Value("select count(*) from correlation where origin='510050.SH' and is_default=1"), "0");

    // A save that fails moves nothing: the default stays where it was.
    const bool sqlite = GetParam() == TestDb::Backend::SQLite;
    // The trigger acts on inserts alone, so this save over an existing row also has to pass
    // through an insert to be refused. The default must then still be 510050.SH, which means that
    // anything the save changed before the insert was undone.
    ASSERT_TRUE(Exec(sqlite ? "create trigger refuse_half before insert on correlation when new.corr = 0.5 "
                              "begin select raise(abort, 'refused'); end"
                            : "create trigger refuse_half before insert on correlation for each row begin if "
                              "new.corr = 0.5 then signal sqlstate '45000' set message_text = 'refused'; "
                              "end if; end"));
    Editor("000905.SH", "510500.SH", old, 1);
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[2].title, QString::fromUtf8("未能正确插入数据库"));
    EXPECT_EQ(defaults(), QStringList{"510050.SH"});

    // A code without a suffix is refused before anything is written.
    ScriptedDialogs more;
    // A second script keeps its own list of boxes, so index 0 below is the first box of this step.
    more.Button(QMessageBox::Ok);
    Editor("600001", "510500.SH", old, 0);
    panel->on_pushButton_save_clicked();
    // The title names the first of the two codes, the origin, as the wrong one.
    EXPECT_EQ(more.Seen().at(0).title, QString::fromUtf8("标的1参数错误："));
}

// A row saved through the form shows at once, selected, on the page that
// holds it (it showed only after 查询 found it, and not on page 1 of 13 rows);
// a filter that would hide it gives way.
TEST_P(Correlation, ASavedRowShowsAtOnce)
{
    const QDate today = QDate::currentDate();
    // Joins the first four cells of the selected row, or gives a null string when nothing is
    // selected. A save that stores the row but does not select it therefore fails the comparison.
    const auto selected = [this] {
        const QList<QTableWidgetItem*> items = panel->Table()->selectedItems();
        if (items.isEmpty())
            return QString();
        const int row = items.first()->row();
        return panel->Table()->item(row, 0)->text() + "|" + panel->Table()->item(row, 1)->text() + "|" +
               panel->Table()->item(row, 2)->text() + "|" + panel->Table()->item(row, 3)->text();
    };
    Editor("000905.SH", "510500.SH", today, 0);
    ScriptedDialogs dialogs;
    QString shownWithTheBox;
    // This answer runs while the box is open, so it records what the grid shows at that moment and
    // not after the save has returned. The Ok queued after it serves the second save.
    dialogs.Then([&](const Dialogs::Request&) {
        shownWithTheBox = selected();
        Dialogs::Answer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    });
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("保存成功"));
    EXPECT_EQ(panel->GetRecordCount(), 13);
    const QString saved = today.toString("yyyyMMdd") + "|000905.SH|510500.SH|0.5000";
    EXPECT_EQ(selected(), saved);
    EXPECT_EQ(shownWithTheBox, saved) << "the list shows the row while the box tells of it";

    // Filtered on other origins and dates: the filter gives way to the row.
    panel->findChild<QLineEdit*>("originFilter")->setText("510");
    panel->findChild<CDateEdit*>("fromDate")->setDate(today.addDays(-3));
    panel->on_pushButton_query_clicked();
    // From three days ago up to today there are four rows with an origin starting with 510; the
    // row just saved has origin 000905.SH and is filtered out.
    ASSERT_EQ(panel->GetRecordCount(), 4);
    // This row is hidden twice over, by its origin and by a date 30 days back, so both filters
    // have to give way.
    Editor("000905.SH", "510500.SH", today.addDays(-30), 0);
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, QString::fromUtf8("保存成功"));
    EXPECT_EQ(selected(), today.addDays(-30).toString("yyyyMMdd") + "|000905.SH|510500.SH|0.5000");
    EXPECT_TRUE(panel->findChild<QLineEdit*>("originFilter")->text().isEmpty());
    // The start date moves back just far enough to include the saved row.
    EXPECT_EQ(panel->findChild<CDateEdit*>("fromDate")->date(), today.addDays(-30));
}

TEST_P(Correlation, AFailedInsertKeepsTheStoredRow)
{
    const bool sqlite = GetParam() == TestDb::Backend::SQLite;
    ASSERT_TRUE(Exec(sqlite ? "create trigger refuse_half before insert on correlation when new.corr = 0.5 "
                              "begin select raise(abort, 'refused'); end"
                            : "create trigger refuse_half before insert on correlation for each row begin if "
                              "new.corr = 0.5 then signal sqlstate '45000' set message_text = 'refused'; "
                              "end if; end"));
    // The form changes both correlation and flag, so 0.8|1 below proves that neither reached the
    // stored row.
    Editor("000905.SH", "510500.SH", QDate(2000, 1, 1), 0);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QString::fromUtf8("未能正确插入数据库"));
    EXPECT_EQ(Value("select corr, is_default from correlation where date='20000101'"), "0.8|1");
}

TEST_P(Correlation, DeleteRemovesTheRowOfTheCells)
{
    panel->Table()->setCurrentCell(0, 1);
    // Read before deleting, since row 0 holds another record or none afterwards. Each recent row
    // has its own date, so the date alone identifies the record in the final count.
    const QString date = panel->Table()->item(0, 0)->text();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes);
    qobject_cast<TableWidget_Popmenu*>(panel->Table())->on_action_delete();
    // The row leaves the page without a new query: nine rows remain of ten, and the record count
    // still reads 12.
    EXPECT_EQ(panel->Table()->rowCount(), 9);
    EXPECT_EQ(panel->GetRecordCount(), 12);
    EXPECT_EQ(Value("select count(*) from correlation where date='" + date + "'"), "0");
}

TEST_P(Correlation, ImportUpdatesInPlaceAndDropsBadFlags)
{
    // The first line matches the stored row of 20000101 and updates it, and the second is new. The
    // third is dropped for the flag 2 and the fourth for the letter in its date.
    const QString path = WriteTempFile("corr.csv", "20000101,000905.SH,510500.SH,0.7,1.2,0\n"
                                                   "20240301,510050.SH,510500.SH,0.6,0.9,1\n"
                                                   "20240301,510050.SH,000905.SH,0.6,0.9,2\n"
                                                   "2024x301,510050.SH,000905.SH,0.6,0.9,0\n");
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    panel->on_pushButton_load_clicked();
    // The file choice is recorded too, at index 0, so the message box is at index 1. Its count of
    // 2 takes in the updated row as well as the inserted one.
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, QString::fromUtf8("插入数据行数：2"));
    EXPECT_EQ(Value("select corr, beta, is_default from correlation where date='20000101'"), "0.7|1.2|0");
    EXPECT_EQ(Value("select is_default from correlation where date='20240301'"), "1");
    // Lines two and three share this date, so a single row shows that the one with the bad flag
    // was not stored.
    EXPECT_EQ(Rows("select * from correlation where date='20240301'").size(), 1);

    // Nothing readable: the reader's box, then the count 0.
    ScriptedDialogs more;
    more.Files({WriteTempFile("empty.csv", "")}).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_pushButton_load_clicked();
    ASSERT_EQ(more.Seen().size(), 3u);
    EXPECT_EQ(more.Seen()[1].text, QString::fromUtf8("加载资产相关性文件失败，请检查文件格式"));
    EXPECT_EQ(more.Seen()[2].text, QString::fromUtf8("插入数据行数：0"));
}

TEST_P(Correlation, StoresReadTheNewestRowOfEveryKnownPair)
{
    // A newer row for the pair whose 20000101 row is the default. The second insert uses
    // 999999.SH, a code outside the known securities, and must yield no record.
    ASSERT_TRUE(Exec("insert into correlation values ('20240301','000905.SH','510500.SH',0.3,1,0,'')"));
    ASSERT_TRUE(Exec("insert into correlation values ('20240301','000905.SH','999999.SH',0.3,1,1,'')"));
    std::vector<CorrelationRecord> records;
    LoadCorrelationRecords(records);
    // Twelve rows of one pair and two of the other come down to one record each.
    ASSERT_EQ(records.size(), 2u);
    // The order of the records is not relied on; the pair is found by the id of its origin.
    const CorrelationRecord& pair = records[1].Origin == 120000000000000905LL ? records[1] : records[0];
    EXPECT_EQ(pair.Date, 20240301);
    EXPECT_EQ(pair.IsDefault, 0);  // the newest row, though an older one is the default
}

VELK_MARKETDATA_BACKENDS(Correlation);

} // namespace

/*
 * Covers the daily quote list and its editor, from the SQL text they build to what ends up in
 * daily_quote. The first tests call the statement, index, write-back and summary functions
 * directly. The DailyQuotes fixture then seeds 26 rows, fetches the list panel and lets tests
 * filter, edit, upload, load files and delete through its slots, with dialog answers queued
 * beforehand. Most checks compare three places that can drift apart: the records held by the
 * panel, the page shown in its table and the stored rows. Tests of live quotes install a TickStore
 * for the length of one click.
 */
#include "EditorTestSupport.h"

#include "app/DailyQuotes.h"
#include "app/DatabaseManager.h"
#include "foundation/LocalCodec.h"
#include "marketdata_ui/MarketDataPanels.h"
#include "marketdata_ui/editors/DailyQuoteEdits.h"
#include "marketdata_ui/editors/PanelDailyQuote.h"
#include "marketdata_ui/editors/PanelInfoQoute.h"
#include "stores/TickStore.h"
#include "support/CutProxy.h"
#include "support/LayoutFit.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QThread>

#include <cmath>
#include <functional>

using MarketDataTest::Click;
using MarketDataTest::EditorDbTest;
using MarketDataTest::SecuritiesInMemory;
using MarketDataTest::WriteTempFile;

namespace {

TEST(DailyQuoteStatements, ValuesStayDataInEveryStatement)
{
    // Prefixes for code and source, both date ends included.
    EXPECT_EQ(DailyQuoteListSql("600", "CSV", "20240101", "20240131"),
              "select * from daily_quote  where SecuCode like '600%' and Source like 'CSV%' and date between "
              "'20240101' and '20240131';");
    // An empty code or source drops its condition altogether instead of matching like '%'; the
    // date range stays.
    EXPECT_EQ(DailyQuoteListSql("", "", "20240101", "20240131"),
              "select * from daily_quote  where date between '20240101' and '20240131';");
    // A quote, "%1" and Chinese go in as text.
    const QString sql = DailyQuoteListSql("6'0 %1", QString::fromUtf8("手工录入"), "20240101", "20240131");
    // The "%" of the value matches itself only.
    EXPECT_TRUE(sql.contains("SecuCode like '6''0 ")) << sql.toStdString();
    // The check above stops just before the value's "%", so the escape character itself is left
    // open here; only the presence of an escape clause is required.
    EXPECT_TRUE(sql.contains(" escape '")) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QString::fromUtf8("Source like '手工录入%'"))) << sql.toStdString();

    // Neither field is a valid date or code on purpose: the statements must carry whatever text
    // they get, with quotes doubled and "%1" left alone.
    DailyQuoteRow row;
    row.Date = "2024'01";
    row.SecuCode = QString::fromUtf8("%1浦'发");
    EXPECT_EQ(DailyQuoteDeleteSql(row),
              QString::fromUtf8("delete from daily_quote where Date='2024''01' and SecuCode='%1浦''发';"));
    // The key clause starts with a space and has no semicolon, so it can be appended to a
    // statement, whereas the delete above is complete in itself.
    EXPECT_EQ(DailyQuoteKeyWhere(row), QString::fromUtf8(" where SecuCode='%1浦''发' and date='2024''01'"));
}

TEST(DailyQuoteIndex, FirstEntryOfAKeyStaysAndDashesDoNotMatter)
{
    DailyQuoteIndex index;
    DailyQuoteRow a;
    a.SecuCode = "600000.SH";
    a.Date = "20240105";
    // The second Add with the same key is ignored, so Find gives position 3 and not 7. A key that
    // is not there gives -1.
    index.Add(a, 3);
    index.Add(a, 7);
    EXPECT_EQ(index.Find("600000.SH", "2024-01-05"), 3);
    EXPECT_EQ(index.Find("600000.SH", "20240106"), -1);
    // Remove takes the date without dashes, and the ignored position 7 does not come forward
    // afterwards: the key is simply gone.
    index.Remove("600000.SH", "20240105");
    EXPECT_EQ(index.Find("600000.SH", "20240105"), -1);
}

TEST(DailyQuoteWriteBack, OnlyTheCellsTheUserChangedReplaceStoredPrecision)
{
    SecuritiesInMemory securities;
    DailyQuoteRow record;
    record.SecuCode = "600000.SH";
    // These values have more decimals than the list shows, so a write-back that read the cells
    // would lose digits: 10.1234 would become 10.12.
    record.PreClose = 10.004;
    record.Open = 10.1234;
    record.Close = 10.5678;
    record.Settle = std::nan("");
    record.PreSettle = std::nan("");  // a null column: shown "-", never "nan"
    record.IOPV = 1.23456;
    record.Volume = 123456789012LL;
    record.Deal = 42;
    const QStringList shown = DailyQuotePriceTexts(record, 2);
    // The order is that of the list's price columns: previous close, open, high, low, close,
    // previous settle, settle. High and low were never set and show as 0.00, while the two NaN
    // values show as a dash.
    EXPECT_EQ(shown, QStringList({"10.00", "10.12", "0.00", "0.00", "10.57", "-", "-"}));

    QStringList cells = shown;
    cells[4] = "11.5";  // the user typed a new close
    // The texts were made with 2 decimals and are compared at 2 decimals again. "10.12" therefore
    // still counts as untouched and Open keeps 10.1234, while "11.5" differs from "10.57" and
    // replaces Close.
    const DailyQuoteRow row = WriteBackRow(record, 2, cells, "Wind", "2024-01-05 15:00:00");
    EXPECT_DOUBLE_EQ(row.Open, 10.1234);
    EXPECT_DOUBLE_EQ(row.PreClose, 10.004);
    EXPECT_DOUBLE_EQ(row.Close, 11.5);
    EXPECT_TRUE(std::isnan(row.Settle));
    EXPECT_TRUE(std::isnan(row.PreSettle));
    EXPECT_DOUBLE_EQ(row.IOPV, 1.23456);
    EXPECT_EQ(row.Volume, 123456789012LL);
    EXPECT_EQ(row.Deal, 42);
    EXPECT_EQ(row.Source, "Wind");
    // A missing Settle shown as "-" stays missing until a number is typed over it.
    cells[6] = "0";
    // A typed zero is a real value and must not be confused with a missing one.
    EXPECT_DOUBLE_EQ(WriteBackRow(record, 2, cells, "Wind", "").Settle, 0.0);
}

TEST(DailyQuoteSummaries, CountsAndReasonsAsTheDeskReadsThem)
{
    // The arguments are rows loaded, rows tried, lines that could not be converted and the reason.
    // With 5 of 8 loaded, 8 - 5 = 3 are reported as failed; a part whose count is zero is left out
    // of the text.
    EXPECT_EQ(FileLoadSummary(8, 8, 2, ""), QString::fromUtf8("加载8条行情至数据库\n未成功转化2条文件记录"));
    EXPECT_EQ(FileLoadSummary(5, 8, 0, "bad"), QString::fromUtf8("加载5条行情至数据库\n未成功加载3条\n失败原因：bad"));
    EXPECT_EQ(WriteBackSummary(3, 3, ""), QString::fromUtf8("已上传[3]日行情"));
    // Here too the failures are the difference: 3 tried and 1 stored gives [2], followed by the
    // reason.
    EXPECT_EQ(WriteBackSummary(1, 3, "x"), QString::fromUtf8("已上传[1]日行情\n[2]未上传成功\n失败原因：x"));
}

// Fixture for the list panel on a seeded database. The tests rely on the exact seed: 25 days of
// 600000.SH from 20240101 to 20240125 plus one row of 000001.SZ on 20240105, which is where the
// counts 24, 25 and 26 come from.
class DailyQuotes : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so without
        // this check the inserts below would run without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // 25 rows fill one page of 20 and leave 5 for the second. The day is padded to two digits,
        // so day 1 gives 20240101.
        for (int day = 1; day <= 25; ++day)
            ASSERT_TRUE(Exec(QString("insert into daily_quote values ('202401%1','600000.SH','浦发银行',10.1234,"
                                     "10.5,9.9,10.5678,10.004,0,0,1.23456,123456789012,1500000000.5,42,7,"
                                     "'2024-01-05 15:00:00','Wind')")
                                 .arg(day, 2, 10, QChar('0'))));
        // Differs from the other rows in code, name and source, so filters on code prefix and on
        // source prefix each have something to separate.
        ASSERT_TRUE(Exec("insert into daily_quote values ('20240105','000001.SZ','平安银行',11,11,11,11,11,0,0,0,"
                         "0,0,0,0,'','CSV-old')"));
        RegisterMarketDataPanels();
        panel = qobject_cast<PanelDailyQuote*>(GetPanel(56));
        ASSERT_NE(panel, nullptr);
    }

    // Sets all four selectors before it presses the query button, so nothing is left over from an
    // earlier call. Dates are given as yyyyMMdd; index 0 of the source box puts no limit on the
    // source, index 1 is "CSV".
    void Filter(const QString& from, const QString& to, const QString& code, int sourceIndex)
    {
        panel->findChild<QDateEdit*>("fromDate")->setDate(QDate::fromString(from, "yyyyMMdd"));
        panel->findChild<QDateEdit*>("toDate")->setDate(QDate::fromString(to, "yyyyMMdd"));
        panel->findChild<QLineEdit*>("codeEdit")->setText(code);
        panel->findChild<QComboBox*>("sourceCombo")->setCurrentIndex(sourceIndex);
        panel->on_pushButton_query_data_clicked();
    }

    // Gives the first row of the result, its columns joined by "|", or an empty string when there
    // is none, so a missing row fails a comparison instead of crashing.
    QString Value(const QString& sql)
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? QString() : rows.first();
    }

    // Column 14 holds a widget with the row's buttons. Ask for the button again after the table
    // has been redrawn, because the old cell widget may be gone; a row without such a widget gives
    // null.
    QPushButton* CellButton(int row, const QString& text)
    {
        QWidget* cell = panel->Table()->cellWidget(row, 14);
        return cell ? MarketDataTest::FindButton(cell, text) : nullptr;
    }

    PanelDailyQuote* panel = nullptr;
};

TEST_P(DailyQuotes, QueryFiltersByPrefixAndDatesAndPages)
{
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("日行情管理"));

    Filter("20240101", "20240131", "600", 0);
    // Records holds the whole result, the table just one page of it, hence 25 against 20 and then
    // 5 after the next button.
    EXPECT_EQ(panel->Records().size(), 25u);
    ASSERT_EQ(panel->Table()->rowCount(), 20);
    EXPECT_EQ(panel->Table()->item(0, 4)->text(), QString::fromUtf8("浦发银行"));
    EXPECT_EQ(panel->Table()->item(0, 2)->text(), QString::fromUtf8("上海"));
    EXPECT_EQ(panel->Table()->item(0, 6)->text(), "10.12");  // the stock's two decimals
    EXPECT_EQ(panel->Table()->item(0, 11)->text(), "-");
    EXPECT_EQ(ColumnsCutShort(panel->Table()), QStringList());
    panel->on_pushButton_next_clicked();
    EXPECT_EQ(panel->Table()->rowCount(), 5);

    Filter("20240105", "20240105", "", 1);  // "CSV" matches "CSV-old"
    ASSERT_EQ(panel->Records().size(), 1u);
    EXPECT_EQ(panel->Records()[0].SecuCode, "000001.SZ");

    // A start day after the end day is not an error; it finds nothing, and the record count must
    // drop to 0 with it.
    Filter("20240110", "20240101", "", 0);
    EXPECT_EQ(panel->Records().size(), 0u);
    EXPECT_EQ(panel->GetRecordCount(), 0);
}

// A row the server synchronised with only its close: the null prices show
// "-" in the list and nothing in the editor, never "nan", and stay null.
// The list opens on the newest day with quotes up to its start day (today's
// closes come only after the close), not empty until a query.
TEST_P(DailyQuotes, OpensOnTheNewestQuotedDay)
{
    // The constructor picks the day and fills the list by itself, as no query button is pressed
    // here. Only 600000.SH has a row on 20240125, so one record is expected.
    PanelDailyQuote opened(0);
    const QString day = opened.findChild<QDateEdit*>("fromDate")->date().toString("yyyyMMdd");
    EXPECT_EQ(day, "20240125") << "the newest of the fixture's days";
    ASSERT_EQ(opened.Records().size(), 1u);
    EXPECT_EQ(opened.Records()[0].SecuCode, "600000.SH");
    EXPECT_EQ(opened.Table()->rowCount(), 1);
}

TEST_P(DailyQuotes, NullPricesShowADash)
{
    // Only six columns are named, which leaves the remaining ones to the table's defaults: the
    // other prices are null.
    ASSERT_TRUE(Exec("insert into daily_quote (Date, SecuCode, SecuName, Close, OpDatetime, Source) values "
                     "('20240201','600000.SH','浦发银行',10.5,'2024-02-01 16:00:00','demo')"));
    Filter("20240201", "20240201", "600000", 0);
    ASSERT_EQ(panel->Table()->rowCount(), 1);
    // Columns 5 to 11 are the prices, and column 9 is the close, the only price this row has.
    for (int column = 5; column <= 11; ++column)
        EXPECT_EQ(panel->Table()->item(0, column)->text(), column == 9 ? "10.50" : "-") << column;

    CellButton(0, QString::fromUtf8("修改"))->click();
    PanelInfoQoute* modify = nullptr;
    // The click does not hand back the editor it opens, so the test searches the top-level windows
    // for it. The last match wins, and therefore a test has to delete its editors.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<PanelInfoQoute*>(w))
            modify = e;
    ASSERT_NE(modify, nullptr);
    for (const QLineEdit* edit : modify->findChildren<QLineEdit*>())
        EXPECT_NE(edit->text().toLower(), "nan");
    auto* grid = qobject_cast<QGridLayout*>(modify->layout());
    qobject_cast<QLineEdit*>(grid->itemAtPosition(6, 1)->widget())->setText("10.2");  // the required close before
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    modify->on_pb_save_clicked();
    EXPECT_EQ(dialogs.Seen().at(0).text, QString::fromUtf8("修改成功"));
    // Open and Settle were empty in the editor and must be stored as null again, not as 0; only
    // the typed previous close is new.
    EXPECT_EQ(Value("select count(*) from daily_quote where Date='20240201' and Open is null and Settle is null "
                    "and PreClose = 10.2"),
              "1");
    delete modify;
}

TEST_P(DailyQuotes, CellDeleteRemovesTheStoredRowAndPagingShowsItUntilTheNextQuery)
{
    Filter("20240105", "20240105", "600000", 0);
    ASSERT_EQ(panel->Table()->rowCount(), 1);
    ScriptedDialogs dialogs;
    // Yes answers the question, Ok closes the box that reports success.
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    CellButton(0, QString::fromUtf8("删除"))->click();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("是否删除'浦发银行'20240105的行情"));
    EXPECT_EQ(dialogs.Seen()[1].text, QString::fromUtf8("删除“行情”成功"));
    EXPECT_EQ(panel->Table()->rowCount(), 0);
    // One of the 25 days is gone; the delete must go by date and code, not by code alone.
    EXPECT_EQ(Value("select count(*) from daily_quote where SecuCode='600000.SH'"), "24");
    // Going back to the first page draws from the records in memory, which still hold the deleted
    // quote, so the row returns until a query reads the table anew.
    panel->on_pushButton_first_clicked();
    EXPECT_EQ(panel->Table()->rowCount(), 1);

    // Answering No keeps the row.
    dialogs.Button(QMessageBox::No);
    // The redraw has built the row again, so its button is looked up afresh. After No there is no
    // second box.
    CellButton(0, QString::fromUtf8("删除"))->click();
    EXPECT_EQ(panel->Table()->rowCount(), 1);
}

TEST_P(DailyQuotes, WriteBackStoresRecordsAtFullPrecisionAndAFailedInsertKeepsTheRow)
{
    Filter("20240105", "20240105", "600000", 0);
    panel->Table()->item(0, 9)->setText("11.5");  // 收盘价 typed over
    {
        // The script lives only in this block, so the second upload below starts with a list of
        // its own and its single box can be counted.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        panel->on_pushButton_upload_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("已上传[1]日行情"));
    }
    // Open keeps 10.1234 although the cell shows 10.12, and the typed 11.5 replaces the close.
    // IOPV comes back with four decimals, 1.2346.
    EXPECT_EQ(Value("select Open, Close, IOPV, Volume, Deal, Source from daily_quote where Date='20240105' and "
                    "SecuCode='600000.SH'"),
              "10.1234|11.5|1.2346|123456789012|42|Wind");

    // A refused insert is rolled back with its delete: the stored row stays.
    const bool sqlite = GetParam() == TestDb::Backend::SQLite;
    // The trigger refuses only new rows whose source is "bad". The delete that precedes the insert
    // therefore succeeds, which is the case where a missing rollback would lose the row. The two
    // backends need different trigger syntax.
    ASSERT_TRUE(Exec(sqlite ? "create trigger refuse_bad before insert on daily_quote when new.Source='bad' "
                              "begin select raise(abort, 'refused'); end"
                            : "create trigger refuse_bad before insert on daily_quote for each row begin if "
                              "new.Source = 'bad' then signal sqlstate '45000' set message_text = 'refused'; "
                              "end if; end"));
    // Column 13 is the source, so this edit is what makes the trigger fire.
    panel->Table()->item(0, 13)->setText("bad");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_upload_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);  // no box of the insert's own
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("已上传[0]日行情\n[1]未上传成功"));
    // The values are those of the first upload: the delete of the second one was undone.
    EXPECT_EQ(Value("select Close, Source from daily_quote where Date='20240105' and SecuCode='600000.SH'"),
              "11.5|Wind");
}

TEST_P(DailyQuotes, FileLoadAsksThenStoresEveryFieldOfTheKnownCodes)
{
    // In each line the close is the seventh field, IOPV the tenth, the volume the eleventh and
    // Deal the thirteenth. The three lines are a new row, one whose key is already stored, and one
    // with a code that is not known.
    const QString path = WriteTempFile(
        "quotes.csv", "20240201,600000.SH,10,10.1,10.2,9.9,10.05,0,0,1.0123,1000,10050.5,17,0\n"
                      "20240105,600000.SH,10,10.1,10.2,9.9,12.25,0,0,1.5,2000,20100,18,0\n"
                      "20240201,999999.SH,1,1,1,1,1,0,0,0,0,0,0,0\n");
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    panel->on_pushButton_load_file_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    // The question counts the 3 lines read from the file. The unknown code only shows in the
    // result: 2 stored and 1 not converted.
    EXPECT_EQ(dialogs.Seen()[1].text, QString::fromUtf8("已经从文件加载3条行情。\n是否插入数据库？"));
    EXPECT_EQ(dialogs.Seen()[2].text, QString::fromUtf8("加载2条行情至数据库\n未成功转化1条文件记录"));
    // The file has no source field; the load itself marks its rows as "csv".
    EXPECT_EQ(Value("select Close, IOPV, Deal, Source from daily_quote where Date='20240201'"),
              "10.05|1.0123|17|csv");
    // The stored row of the same key is replaced.
    EXPECT_EQ(Value("select Close, Volume from daily_quote where Date='20240105' and SecuCode='600000.SH'"),
              "12.25|2000");

    // No file, and a file of another kind.
    ScriptedDialogs more;
    // Each of the two clicks uses a file dialog and a message box, so the four answers have to
    // alternate in this order.
    more.Files({}).Button(QMessageBox::Ok).Files({WriteTempFile("quotes.h5", "x")}).Button(QMessageBox::Ok);
    panel->on_pushButton_load_file_clicked();
    panel->on_pushButton_load_file_clicked();
    ASSERT_EQ(more.Seen().size(), 4u);
    EXPECT_EQ(more.Seen()[1].text, QString::fromUtf8("未选择文件!"));
    EXPECT_EQ(more.Seen()[3].text, QString::fromUtf8("加载日行情失败，请检查文件格式"));
}

TEST_P(DailyQuotes, EditorAddsOnceAndModifiesTheRowOfItsKey)
{
    DailyQuoteRow empty;
    // An empty row opens the editor for a new quote, with the source preset to manual entry and
    // the prices at 0.0000.
    auto* editor = new PanelInfoQoute(&empty, 0);
    EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("新建行情"));
    auto* grid = qobject_cast<QGridLayout*>(editor->layout());
    // The fields are reached by their grid row: 0 date, 1 code, 5 close, 6 previous close, 14
    // update time, 15 source. This is not the order of the list, where the previous close comes
    // first. A changed layout makes the cast give null.
    auto edit = [grid](int row) { return qobject_cast<QLineEdit*>(grid->itemAtPosition(row, 1)->widget()); };
    EXPECT_EQ(edit(2)->text(), "0.0000");
    EXPECT_EQ(qobject_cast<QComboBox*>(grid->itemAtPosition(15, 1)->widget())->currentText(),
              QString::fromUtf8("手工录入"));
    qobject_cast<QDateEdit*>(grid->itemAtPosition(0, 1)->widget())->setDate(QDate(2024, 3, 1));
    edit(1)->setText("600001");
    edit(5)->setText("10.5");
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        editor->on_pb_save_clicked();  // no suffix
        EXPECT_EQ(dialogs.Seen().at(0).title, QString::fromUtf8("证券代码错误："));
    }
    edit(1)->setText("600000.SH");
    edit(6)->clear();
    // A time typed over 更新时间 is not what a save stamps.
    edit(14)->setText("2024-03-01 09:00:00");
    ScriptedDialogs dialogs;
    // Three saves, one box each: the empty previous close is refused, the completed row is added,
    // and the third save finds the key already stored.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    editor->on_pb_save_clicked();
    edit(6)->setText("10");
    editor->on_pb_save_clicked();
    editor->on_pb_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("“昨收盘”不能为空"));
    EXPECT_EQ(dialogs.Seen()[1].text, QString::fromUtf8("新增行情成功"));
    EXPECT_EQ(dialogs.Seen()[2].text, QString::fromUtf8("已存在行情"));
    // Value reads just the first row, so this checks the fields of the added quote, while the box
    // above tells that the repeat was turned down.
    EXPECT_EQ(Value("select Close, PreClose, Source from daily_quote where Date='20240301'"),
              QString::fromUtf8("10.5|10|手工录入"));
    // The add's time as stored: the time of the save, and the editor shows it.
    const QString added = Value("select OpDatetime from daily_quote where Date='20240301'");
    EXPECT_NE(added, "2024-03-01 09:00:00");
    EXPECT_EQ(edit(14)->text(), added);
    // Must go before the search further down, which takes the last PanelInfoQoute among the
    // top-level windows and could otherwise pick this one.
    delete editor;

    // Modify from the list's cell button.
    Filter("20240105", "20240105", "600000", 0);
    CellButton(0, QString::fromUtf8("修改"))->click();
    PanelInfoQoute* modify = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<PanelInfoQoute*>(w))
            modify = e;
    ASSERT_NE(modify, nullptr);
    EXPECT_EQ(modify->windowTitle(), QString::fromUtf8("修改行情 浦发银行"));
    auto* mgrid = qobject_cast<QGridLayout*>(modify->layout());
    // The code is part of the row's key, so it cannot be changed while modifying; otherwise the
    // save would aim at another row.
    EXPECT_FALSE(mgrid->itemAtPosition(1, 1)->widget()->isEnabled());
    qobject_cast<QLineEdit*>(mgrid->itemAtPosition(5, 1)->widget())->setText("9.75");
    // The window stood open a while: its 更新时间 is the time it opened.
    auto* timeField = qobject_cast<QLineEdit*>(mgrid->itemAtPosition(14, 1)->widget());
    timeField->setText("2024-01-05 09:00:00");
    ScriptedDialogs more;
    QString closeWithTheBox;
    // The callback runs while the success box is still open and reads the list at that moment.
    // Checking only after the save would not tell whether the list was updated before or after the
    // box.
    more.Then([&](const Dialogs::Request&) {
        closeWithTheBox = panel->Table()->item(0, 9)->text();
        Dialogs::Answer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    });
    modify->on_pb_save_clicked();
    EXPECT_EQ(more.Seen().at(0).text, QString::fromUtf8("修改成功"));
    // The source changes from Wind to manual entry along with the price: a saved edit marks the
    // row as entered by hand.
    EXPECT_EQ(Value("select Close, Source from daily_quote where Date='20240105' and SecuCode='600000.SH'"),
              QString::fromUtf8("9.75|手工录入"));
    // The list shows the new close with the box, without a 筛选.
    EXPECT_EQ(closeWithTheBox, "9.75");
    EXPECT_EQ(panel->Table()->item(0, 9)->text(), "9.75");
    EXPECT_EQ(panel->Table()->item(0, 13)->text(), QString::fromUtf8("手工录入"));
    EXPECT_EQ(panel->Table()->rowCount(), 1);
    // The edit's time as stored: the list and the editor show it now, and a
    // new query (as after a restart) shows the same.
    const QString stamped =
        Value("select OpDatetime from daily_quote where Date='20240105' and SecuCode='600000.SH'");
    EXPECT_NE(stamped, "2024-01-05 09:00:00");
    EXPECT_EQ(panel->Table()->item(0, 12)->text(), stamped);
    EXPECT_EQ(timeField->text(), stamped);
    // The new query reads the row from the database, so equal times show that list and table
    // agree, not just list and editor.
    Filter("20240105", "20240105", "600000", 0);
    EXPECT_EQ(panel->Table()->item(0, 12)->text(), stamped);
    delete modify;
}

// No write of the quote windows ends without a word: a refused add, modify
// or delete shows a box with the error's code (the table is gone, so no
// backend takes it for a duplicate or a row in use).
TEST_P(DailyQuotes, EveryRefusedEditorWriteAndDeleteShowsABox)
{
    Filter("20240105", "20240105", "600000", 0);
    ASSERT_EQ(panel->Table()->rowCount(), 1);
    const DailyQuoteRow stored = panel->Records().at(0);
    // A copy under a date that has no row, so the add would go through if the table still existed.
    DailyQuoteRow added = stored;
    added.Date = "20240301";
    auto* editor = new PanelInfoQoute(&added, 0);
    // Comes after the query and the editor's construction, because both are meant to start from a
    // working table; from here on each write fails.
    ASSERT_TRUE(Exec("drop table daily_quote"));

    const struct
    {
        const char* name;
        bool asks; // a question comes first
        std::function<void()> run;
        const char* text; // the box's text starts so
    } cases[] = {
        {"add", false, [&] { EXPECT_EQ(editor->AddQuote(added), -1); }, "新增行情失败，错误代码："},
        {"modify", false, [&] { EXPECT_EQ(editor->ModifyQuote(stored), -1); }, "修改行情失败，错误代码："},
        {"delete", true, [&] { CellButton(0, QString::fromUtf8("删除"))->click(); }, "删除“行情”失败，错误代码："},
    };
    // Every case gets its own script, so back() is the box of that case. Deleting from the list
    // asks first and needs a Yes ahead of the Ok, whereas the two editor calls go straight to the
    // write and return -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        if (c.asks)
            dialogs.Button(QMessageBox::Yes);
        dialogs.Button(QMessageBox::Ok);
        c.run();
        ASSERT_FALSE(dialogs.Seen().empty());
        const Dialogs::Request& box = dialogs.Seen().back();
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.text))) << box.text.toStdString();
        // The text must be longer than its fixed beginning, which proves that something was
        // appended after the colon.
        EXPECT_GT(box.text.size(), QString::fromUtf8(c.text).size()) << "the code is shown";
    }
    EXPECT_EQ(panel->Table()->rowCount(), 1) << "the row stays on screen";
    delete editor;
}

// A commit whose reply is lost: the quote windows say the outcome is unknown
// instead of failing quietly or claiming a failure, and the group is stored
// once (the server had committed it).
TEST_P(DailyQuotes, LostCommitReplyIsToldAsUnknown)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    // The proxy sits between the program and the MariaDB server. The manager is pointed at the
    // proxy's port and connected again, since a connection opened earlier would bypass it.
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    DatabaseManager& manager = db->manager();
    manager.SetServer(QStringLiteral("127.0.0.1"));
    manager.SetPort(proxy.port());
    ASSERT_TRUE(manager.Connect());
    Filter("20240105", "20240105", "600000", 0);
    ASSERT_EQ(panel->Table()->rowCount(), 1);
    DailyQuoteRow added = panel->Records().at(0);
    added.Date = "20240301";
    auto* editor = new PanelInfoQoute(&added, 0);

    // Uses a date of its own, so the count for the single insert is not mixed up with the row
    // added by the editor.
    DailyQuoteRow single = added;
    single.Date = "20240302";
    // Each case names the statement whose reply is cut, the action that sends it, and the query
    // that tells afterwards whether it took effect. The first two end in a commit; the last is a
    // lone insert.
    const struct
    {
        const char* name;
        const char* word; // what is cut
        std::function<void()> run;
        const char* check;
        const char* stored;
    } cases[] = {
        {"editorAdd", "commit", [&] { EXPECT_EQ(editor->AddQuote(added), -1); },
         "select count(*) from daily_quote where Date = '20240301'", "1"},
        {"writeBack", "commit",
         [&] {
             panel->Table()->item(0, 9)->setText("11.5");
             panel->on_pushButton_upload_clicked();
         },
         "select Close from daily_quote where Date = '20240105' and SecuCode = '600000.SH'", "11.5"},
        // One statement on its own, its code handed back by Exec.
        {"singleInsert", "insert into daily_quote", [&] { EXPECT_FALSE(InsertDailyQuoteRow(single, nullptr)); },
         "select count(*) from daily_quote where Date = '20240302'", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Armed before the action runs. The server receives and carries out the statement, only
        // its answer is dropped, so the program cannot know the outcome.
        proxy.Arm(c.word, TestDb::CutProxy::Cut::DropReply);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        c.run();
        // Makes sure that the cut really took place; without it the case would prove nothing about
        // lost replies.
        EXPECT_TRUE(proxy.CutDone());
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(dialogs.Seen()[0].text.startsWith(OutcomeUnknownText())) << dialogs.Seen()[0].text.toStdString();
        // The link is broken after the cut, so it is opened again before the check can read the
        // table.
        ASSERT_TRUE(manager.Reopen());
        // A count of 1 rules out both a lost row and a second one from a repeated attempt; for the
        // write-back the new close must be there.
        EXPECT_EQ(Value(c.check), c.stored);
    }
    delete editor;
}

TEST_P(DailyQuotes, LatestQuotesComeFromTheValidTicks)
{
    TickStore store;
    // Both instruments are known to the store, but only the first gets a tick below, so one record
    // is expected and not two.
    store.Init({180000000000600000LL, 280000000000000001LL});
    Tick tick;
    tick.Instrument = 180000000000600000LL;
    tick.PreClose = 10;
    tick.Last = 10.3;
    tick.Open = 10.1;
    // The time is in milliseconds of the day: 10 * 3600 * 1000 is 10:00:00, which comes back in
    // OpDatetime.
    tick.UpdateTime.Set(20240105, 10 * 3600 * 1000);
    store.Update(tick);  // the other one keeps status 255
    // The store is a local object and the instance a plain pointer to it. It is set back to null
    // right after the click, before an ASSERT can leave the test and destroy the store.
    TickStore::SetInstance(&store);
    panel->on_pushButton_latest_clicked();
    TickStore::SetInstance(nullptr);
    ASSERT_EQ(panel->Records().size(), 1u);
    const DailyQuoteRow& row = panel->Records()[0];
    EXPECT_EQ(row.SecuCode, "600000.SH");
    EXPECT_EQ(row.Date, "20240105");
    // The close of a live quote is the last price of its tick, 10.3.
    EXPECT_DOUBLE_EQ(row.Close, 10.3);
    EXPECT_EQ(row.Source, "TICK");
    EXPECT_EQ(row.OpDatetime, "2024-01-05 10:00:00");
    EXPECT_EQ(panel->Table()->rowCount(), 1);
    EXPECT_EQ(Value("select count(*) from daily_quote"), "26");  // nothing written
}

// The footer follows the rows on screen: after a query of many rows, the
// latest quotes of two ticks count two.
TEST_P(DailyQuotes, LatestQuotesFooterCountsTheRowsShown)
{
    Filter("20200101", "20301231", "", 0);
    // The query has to show more than two rows first, otherwise a footer that was never refreshed
    // could pass by chance.
    ASSERT_GT(panel->GetRecordCount(), 2);
    TickStore store;
    store.Init({180000000000600000LL, 280000000000000001LL});
    for (INSTRUMENT id : {180000000000600000LL, 280000000000000001LL}) {
        Tick tick;
        tick.Instrument = id;
        tick.Last = 10;
        tick.UpdateTime.Set(20240105, 10 * 3600 * 1000);
        store.Update(tick);
    }
    TickStore::SetInstance(&store);
    panel->on_pushButton_latest_clicked();
    TickStore::SetInstance(nullptr);
    ASSERT_EQ(panel->Table()->rowCount(), 2);
    EXPECT_EQ(panel->GetRecordCount(), 2);
    QStringList footers;
    // The footer is found by its ending, not by an object name. Comparing the whole list also
    // demands that there is exactly one such label.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text().endsWith(QString::fromUtf8("条")))
            footers << label->text();
    EXPECT_EQ(footers, QStringList{QString::fromUtf8("共2条")});
}

// Before any live tick the button says so and the rows on screen stay.
TEST_P(DailyQuotes, LatestQuotesWithoutATickSaySoAndKeepTheRows)
{
    panel->on_pushButton_query_data_clicked();
    // The size and row count are noted before the click, so the test holds for whatever number of
    // rows the default query shows.
    const size_t shown = panel->Records().size();
    const int rows = panel->Table()->rowCount();
    TickStore store;
    store.Init({180000000000600000LL});  // no tick arrived: status 255
    TickStore::SetInstance(&store);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_latest_clicked();
    TickStore::SetInstance(nullptr);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("尚未收到当日行情，没有最新行情可显示。"));
    EXPECT_EQ(panel->Records().size(), shown);
    EXPECT_EQ(panel->Table()->rowCount(), rows);
}

TEST_P(DailyQuotes, ClearingModeKeepsTheFileInMemory)
{
    PanelDailyQuote clearing(1);
    // The window is never shown, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the button would appear once its window does.
    EXPECT_FALSE(MarketDataTest::FindButton(&clearing, QString::fromUtf8("筛选"))->isVisibleTo(&clearing));
    const QString path = WriteTempFile("clearing.csv", "20240201,600000.SH,10,10.1,10.2,9.9,10.05,0,0,0,0,0,0,0\n"
                                                       "20240202,000001.SZ,10,10.1,10.2,9.9,11.05,0,0,0,0,0,0,0\n");
    ScriptedDialogs dialogs;
    // Only the file dialog is answered: in this mode the load neither asks about the database nor
    // reports an insert.
    dialogs.Files({path});
    clearing.on_pushButton_load_file_clicked();
    clearing.findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 2, 1));
    clearing.findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 2, 28));
    // Picks from the loaded rows by the date and code fields. Both rows lie in February; the code
    // then leaves the one with close 11.05.
    clearing.on_pushButton_show_clicked();
    EXPECT_EQ(clearing.Records().size(), 2u);
    clearing.findChild<QLineEdit*>("codeEdit")->setText("000001.SZ");
    clearing.on_pushButton_show_clicked();
    ASSERT_EQ(clearing.Records().size(), 1u);
    EXPECT_DOUBLE_EQ(clearing.Records()[0].Close, 11.05);
    EXPECT_EQ(Value("select count(*) from daily_quote"), "26");
}

// On a desk's 1600 x 1000 screen the list opens with every column in view,
// the rows' 修改 and 删除 included, and the window inside the screen. The
// offscreen screen is too small to tell: the case runs in the xvfb-run entry.
TEST_P(DailyQuotes, DeskScreenShowsEveryColumnWithoutScrolling)
{
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        GTEST_SKIP() << "needs a desk-sized screen: runs in the xvfb-run entry";
    // An index (six decimals) with a close the user changed widens the price
    // and source columns, as the desk's own list does.
    ASSERT_TRUE(Exec("insert into daily_quote values ('20240110','000905.SH','中证500',5318.65,5320,5300,5311.68,"
                     "5300.1,0,0,0,0,0,0,0,'2026-12-14 10:31:27','手工录入')"));
    // Shown before the query, so the list has to widen a window that is already on screen.
    panel->show();
    QApplication::processEvents();
    Filter("20240101", "20240131", "", 0);
    // A window manager answers the wider window a moment later.
    QElapsedTimer settling;
    settling.start();
    // Handles events every 20 ms until no column is out of view, for 3 seconds at most. If the
    // time runs out, the checks below report which columns are still hidden.
    while (!ColumnsOutOfView(panel->Table()).isEmpty() && settling.elapsed() < 3000) {
        QThread::msleep(20);
        QApplication::processEvents();
    }
    // The seed and the added index make 27 rows for January, of which one page of 20 is shown.
    ASSERT_EQ(panel->Table()->rowCount(), 20);
    EXPECT_EQ(ColumnsOutOfView(panel->Table()), QStringList());
    EXPECT_EQ(ColumnsCutShort(panel->Table()), QStringList());
    // The available area leaves out panels and task bars, and frameGeometry() includes the
    // window's border and title, so the whole window has to fit and not just its contents.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(room.contains(panel->frameGeometry()))
        << panel->frameGeometry().width() << " wide at " << panel->frameGeometry().x();
}

// Gives the fixture its backends; GetParam() above tells SQLite from MariaDB where the trigger
// syntax or the network link matters.
VELK_MARKETDATA_BACKENDS(DailyQuotes);

} // namespace

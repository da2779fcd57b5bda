/*
 * Drives the exchange list window and its editor against a test database, and checks the insert
 * text of an exchange row without one. The fixture opens window 15 through the panel registry; the
 * tests call its slots directly and then compare both the shown table and the rows read back by
 * SQL. Message boxes are answered from a script that has to be queued before the action that
 * raises them, in the order they appear. Row indexes and counts rest on the three seeded exchanges
 * SH, SZ and SF.
 */
#include "RefDataTestSupport.h"

#include "refdata_ui/ExchangeOps.h"
#include "refdata_ui/PanelMarket.h"
#include "refdata_ui/RefDataPanels.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QComboBox>
#include <QLineEdit>

using namespace RefTest;

// An unset calendar must become a bare NULL, while the other empty texts stay ''. The calendar is
// the last value, so checking the end of the statement is enough for the second case.
TEST(ExchangeRowSql, InsertWritesNullForNoCalendarAndQuotesTextsOnce)
{
    ExchangeRow row;
    row.InnerCode = 7;
    row.InternalMarketCode = "X";
    // The quote must come out doubled once, and %1 must survive as text: with chained QString::arg
    // calls a later value could land inside this name.
    row.ChineseFullName = "O'Hare %1";
    row.CalendarName.clear();
    EXPECT_EQ(row.InsertSql(), "insert into exchange values (7,'X','O''Hare %1','','','','','','',NULL)");
    row.CalendarName = "CAL_CNY";
    EXPECT_TRUE(row.InsertSql().endsWith(",'CAL_CNY')"));
}

namespace {

// Each test starts with the window open on a newly seeded exchange table, so changes made by one
// test do not shift the rows of the next.
class Exchanges : public DbCase
{
protected:
    void SetUp() override
    {
        DbCase::SetUp();
        // This return leaves panel null. GoogleTest skips the test body only if the base set-up
        // failed fatally or skipped, so the base has to do that when it has no database.
        if (!db || !db->ok())
            return;
        ResetPanelRegistryForTests();
        RegisterRefDataPanels();
        panel = qobject_cast<PanelMarket*>(GetPanel(15));
        // A fatal failure in SetUp keeps the body from running, so the tests may use panel without
        // checking it.
        ASSERT_NE(panel, nullptr);
        ShowAndSettle(panel);
    }
    void TearDown() override
    {
        DbCase::TearDown();
        ResetPanelRegistryForTests();
    }

    // Fills a new-row editor; the four code boxes get the given texts.
    static void Fill(PanelInfoMarket* e, const QString& inner, const QString& code, const QStringList& places)
    {
        // places needs at least four entries. setEditText types a text without choosing an entry
        // of the box, so turning a known name into its code is left to the editor's save.
        e->Field(0)->setText(inner);
        e->Field(1)->setText(code);
        e->Field(2)->setText(QStringLiteral("测试交易所"));
        for (int i = 0; i < 4; ++i)
            e->CodeCombo(i)->setEditText(places[i]);
        e->Field(7)->setText(QStringLiteral("测试"));
        e->Field(8)->setText(QStringLiteral("Test"));
    }

    PanelMarket* panel = nullptr;
};

} // namespace

TEST_P(Exchanges, ListsEveryRowAndFiltersWithoutTouchingTheFilterLists)
{
    EXPECT_EQ(ColumnTexts(panel->Table(), 1), (QStringList{"SH", "SZ", "SF"}));
    EXPECT_EQ(ColumnTexts(panel->Table(), 5), (QStringList{"CAL_CNY", "", ""}));
    // Three exchanges behind a leading entry make four, which is why index 2 below picks the
    // second exchange.
    ASSERT_EQ(panel->AbbrFilter()->count(), 4);
    EXPECT_EQ(panel->CodeFilter()->itemText(0), QString());

    panel->AbbrFilter()->setCurrentIndex(2);  // 深交所
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(ColumnTexts(panel->Table(), 1), (QStringList{"SZ"}));
    // The list is down to one row, but the filter box must still offer the other exchanges or the
    // user could not switch to them.
    EXPECT_EQ(panel->AbbrFilter()->count(), 4);

    // A value with a quote filters as data.
    panel->AbbrFilter()->setEditable(true);
    // Pasted in as it stands, this text would close the literal and make the condition true for
    // each row, listing three; zero rows shows it was compared as one value.
    panel->AbbrFilter()->setEditText("x' or '1'='1");
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(panel->Table()->rowCount(), 0);

    panel->on_pushButton_reset_clicked();
    EXPECT_EQ(panel->AbbrFilter()->currentIndex(), 0);
}

TEST_P(Exchanges, AddStoresCodesOfChosenNamesAndTypedTextsAsTyped)
{
    // One Ok for the success box of the first add, one for the refusal of the second.
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_pushButton_add_data_clicked();
    auto editors = OpenWindows<PanelInfoMarket>();
    ASSERT_EQ(editors.size(), 1u);
    PanelInfoMarket* e = editors.back();
    EXPECT_EQ(e->windowTitle(), QStringLiteral("新建交易市场"));
    Fill(e, "9", "NEW", {QStringLiteral("银行间市场"), QStringLiteral("新三板"), QStringLiteral("自定义场所"),
                         QStringLiteral("其他（注明具体场所）")});
    e->CalendarCombo()->setCurrentIndex(e->CalendarCombo()->findText("CAL_HK"));
    e->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("新增“交易场所”成功"));
    // The three known names are stored as codes, 银行间市场 as 2, 新三板 as 03 and 其他（注明具体场所） as 99; 自定义场所
    // has no code and is stored as typed.
    EXPECT_EQ(One("select Place, UndrlygTradgPlc, UndrlygAssetTradgPlc, TargetTradingPlaces, CalendarName "
                  "from exchange where InnerCode=9"),
              QStringLiteral("2|03|自定义场所|99|CAL_HK"));

    // The typed value comes back as stored; a known code as its name.
    ExchangeRowList rows;
    ASSERT_TRUE(rows.LoadExchangeRows(ExchangeSelectSql("where InnerCode=9")));
    PanelInfoMarket view(rows.front(), 2);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("查看交易市场"));
    EXPECT_TRUE(view.SaveButton()->isHidden());
    EXPECT_EQ(view.CodeCombo(0)->currentText(), QStringLiteral("银行间市场"));
    EXPECT_EQ(view.CodeCombo(2)->currentText(), QStringLiteral("自定义场所"));
    EXPECT_EQ(view.CalendarCombo()->currentText(), "CAL_HK");

    // The same market code again is refused and the editor stays.
    panel->on_pushButton_add_data_clicked();
    PanelInfoMarket* again = OpenWindows<PanelInfoMarket>().back();
    // Inner code 10 is free, so the refusal can come only from the market code NEW.
    Fill(again, "10", "NEW", {"0", "01", "SSE", "01"});
    again->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("内部市场代码或交易场所内部编码已存在"));
    // Three seeded rows plus the first add; the calendar checked next shows that the refused save
    // did not overwrite row 9 either.
    EXPECT_EQ(One("select count(*) from exchange"), "4");
    EXPECT_EQ(One("select CalendarName from exchange where InnerCode=9"), "CAL_HK");
}

TEST_P(Exchanges, EmptyRequiredFieldIsNamedAndNothingIsWritten)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // The editor is built directly in mode 0, a new row, and only its third code box is left
    // empty, so the message has to name that one.
    PanelInfoMarket e(ExchangeRow(), 0);
    Fill(&e, "9", "NEW", {"0", "01", "", "01"});
    e.on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("“标的资产交易场所-监控中心”不能为空"));
    EXPECT_EQ(One("select count(*) from exchange"), "3");
}

TEST_P(Exchanges, ModifyMayChangeTheInnerCodeButNotOntoAnotherRow)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    // Row 1 is SZ with inner code 2. Code 1 belongs to SH and is refused; the same open editor is
    // then saved again with the free code 22.
    ClickCellButton(panel->Table(), 1, 6, QStringLiteral("修改"));
    PanelInfoMarket* e = OpenWindows<PanelInfoMarket>().back();
    EXPECT_EQ(e->windowTitle(), QStringLiteral("修改交易市场"));
    EXPECT_EQ(e->CodeCombo(2)->currentText(), QStringLiteral("深圳证券交易所"));
    e->Field(0)->setText("1");
    e->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已存在交易编码或内部市场代码"));
    EXPECT_EQ(Rows("select InnerCode, InternalMarketCode from exchange"), (QStringList{"1|SH", "2|SZ", "3|SF"}));

    e->Field(0)->setText("22");
    e->CalendarCombo()->setCurrentIndex(e->CalendarCombo()->findText("CAL_CNY"));
    e->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("修改成功"));
    // The row went from 2 to 22, so the update must find it by something other than the newly
    // typed inner code. SZSE was shown as a full name and is stored as the code again.
    EXPECT_EQ(One("select InnerCode, UndrlygAssetTradgPlc, CalendarName from exchange where InternalMarketCode='SZ'"),
              "22|SZSE|CAL_CNY");
}

TEST_P(Exchanges, DeleteFindsTheRowOfTheButtonAfterRowsAboveWereRemoved)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok).Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    ClickCellButton(panel->Table(), 0, 6, QStringLiteral("删除"));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("是否删除交易场所'上海证券交易所'"));
    QApplication::processEvents();
    // SZ has moved up from row 1 to row 0. A button that remembered its old index 1 would now hit
    // SF, so the question's text is checked for the name.
    ClickCellButton(panel->Table(), 0, 6, QStringLiteral("删除"));
    EXPECT_EQ(dialogs.Seen()[2].text, QStringLiteral("是否删除交易场所'深圳证券交易所'"));
    EXPECT_EQ(dialogs.Seen()[3].text, QStringLiteral("删除“交易场所”成功"));
    EXPECT_EQ(Rows("select InternalMarketCode from exchange"), (QStringList{"SF"}));
    EXPECT_EQ(ColumnTexts(panel->Table(), 1), (QStringList{"SF"}));
}

TEST_P(Exchanges, DeclinedDeleteKeepsTheRow)
{
    ScriptedDialogs dialogs;
    // One answer is enough, as a declined question is followed by no result box.
    dialogs.Button(QMessageBox::No);
    ClickCellButton(panel->Table(), 2, 6, QStringLiteral("删除"));
    EXPECT_EQ(One("select count(*) from exchange"), "3");
    EXPECT_EQ(panel->Table()->rowCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, Exchanges,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

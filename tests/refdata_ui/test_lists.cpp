/*
 * Covers the margin, instrument type and stock option lists: the SQL they build, their add, change
 * and delete actions, and their file imports. The tests drive a panel as a user would, answer its
 * dialogs from a queue filled beforehand, and compare the table on screen with what the database
 * then holds. After an import the table shows the rows just stored, not the whole list, and
 * several checks depend on that. Margins and stock options need the securities loaded first,
 * because their codes are checked against them.
 */
#include "RefDataTestSupport.h"

#include "foundation/LocalCodec.h"
#include "refdata_ui/ListImports.h"
#include "refdata_ui/PanelLists.h"
#include "refdata_ui/RefDataPanels.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

using namespace RefTest;

// Whole statements are compared, so spacing counts too. Margin1 is written with four decimals
// (0.056789 becomes 0.0568) and Margin2 with two (12.345 becomes 12.35). Account, Date and
// Instrument form the key in the update's condition.
TEST(ListStatements, MarginAndStockOptionRowsQuoteEveryValue)
{
    InfoMarginRow m;
    m.Account = 1001;
    m.Date = 20240102;
    m.Instrument = "600000.SH";
    m.Margin1 = 0.056789;
    m.Margin2 = 12.345;
    EXPECT_EQ(m.InsertSql(), "insert into info_margin values('1001','20240102','600000.SH','0.0568','12.35');");
    EXPECT_EQ(m.UpdateSql(), "update info_margin set Margin1='0.0568',Margin2='12.35' where Account='1001'and "
                             "Date='20240102' and Instrument='600000.SH';");
    InfoStockOptionRow o;
    o.Date = 20240102;
    o.SecuCode = "10000001";
    o.Abbr = "a'b";
    o.Multiplier = 10000;
    EXPECT_EQ(o.InsertSql(), "insert into info_stock_option values ('20240102','10000001','a''b','10000')");
    // An empty filter drops the where clause. A margin code matches as a prefix, a stock option
    // code only exactly, and an exchange name is turned into its stored code, 上期所 into SHFE.
    EXPECT_EQ(MarginQuerySql(""), "select * from info_margin ;");
    EXPECT_EQ(MarginQuerySql("600"), "select * from info_margin  where Instrument like '600%';");
    EXPECT_EQ(InfoTypeQuerySql(QStringLiteral("上期所"), "cu"),
              "select * from info_type  where Exchange='SHFE' and ClassAbbr='cu';");
    EXPECT_EQ(StockOptionQuerySql("1"), "select * from info_stock_option  where SecuCode='1';");
}

namespace {
// Has no SetUp of its own: a test that opens its window through the registry resets and fills it
// first, the others build their panel directly. TearDown empties the registry in both cases.
class Lists : public DbCase
{
protected:
    void TearDown() override
    {
        DbCase::TearDown();
        ResetPanelRegistryForTests();
    }
};
} // namespace

TEST_P(Lists, MarginsAreListedAddedChangedAndDeleted)
{
    LoadSecurities();
    ResetPanelRegistryForTests();
    RegisterRefDataPanels();
    auto* panel = qobject_cast<PanelMargin*>(GetPanel(121));
    ASSERT_NE(panel, nullptr);
    ShowAndSettle(panel);
    EXPECT_EQ(panel->Table()->rowCount(), 2) << "opens on the stored margins";
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(panel->Table()->rowCount(), 2);
    // This filter stays set for the rest of the test, so row 0 below is the margin of 600036.SH.
    panel->CodeEdit()->setText("600036");
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(panel->Table()->rowCount(), 1);
    EXPECT_EQ(panel->Table()->item(0, 3)->text(), "0.1500");
    EXPECT_EQ(panel->Table()->item(0, 4)->text(), "100.00");

    ScriptedDialogs dialogs;
    // Change: the key fields are locked, the margins saved.
    dialogs.Then([](const Dialogs::Request& r) {
        auto* d = qobject_cast<PanelInfoMargin*>(r.dialog);
        // ASSERT_NE needs a function returning void and this lambda returns an answer, hence the
        // plain check followed by the if.
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_FALSE(d->AccountEdit()->isEnabled());
            EXPECT_EQ(d->CodeEdit()->text(), "600036.SH");
            d->Margin1Edit()->setText("0.056789");
            d->on_pushButton_save_clicked();
        }
        Dialogs::Answer a;
        a.result = QDialog::Accepted;
        return a;
    });
    // The lambda runs while the dialog is open, and its save raises the success box from inside
    // it. This answer therefore has to be queued before the click that opens the dialog.
    dialogs.Button(QMessageBox::Ok);
    ShowAndSettle(panel);
    ClickCellButton(panel->Table(), 0, 5, QStringLiteral("修改"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("修改成功！"));
    EXPECT_EQ(One("select Margin1, Margin2 from info_margin where Account=1001"), "0.0568|100");

    // Add: a code the security table does not know is refused and the dialog stays.
    dialogs.Then([](const Dialogs::Request& r) {
        auto* d = qobject_cast<PanelInfoMargin*>(r.dialog);
        if (d) {
            d->CodeEdit()->setText("999999.SH");
            d->on_pushButton_save_clicked();
            // 0 is a dialog's result until it is accepted, so the refused save did not close it
            // and the same dialog can be corrected below.
            EXPECT_EQ(d->result(), 0);
            // An empty account is no error; it is stored as 0, as the select after the add shows.
            d->AccountEdit()->setText("");
            d->CodeEdit()->setText("600000.SH");
            d->DateEdit()->setDate(QDate(2024, 3, 1));
            d->Margin1Edit()->setText("0.2");
            d->on_pushButton_save_clicked();
        }
        return Dialogs::Answer();
    });
    // Two saves in one dialog raise two boxes, first the refused code and then the success, which
    // is why the error is looked up second from the end.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_pushButton_add_clicked();
    EXPECT_EQ(dialogs.Seen()[dialogs.Seen().size() - 2].title, QStringLiteral("证券代码错误："));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("保存成功！"));
    EXPECT_EQ(One("select Account, Margin1 from info_margin where Date=20240301"), "0|0.2");

    // Delete asks first.
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    ClickCellButton(panel->Table(), 0, 5, QStringLiteral("删除"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("删除成功！"));
    EXPECT_EQ(One("select count(*) from info_margin where Account=1001"), "0");
    // Other margins are still stored, among them the one just added, but the code box still holds
    // 600036.
    EXPECT_EQ(panel->Table()->rowCount(), 0);
}

TEST_P(Lists, MarginImportShowsOnlyStoredRowsAndReportsTheRest)
{
    LoadSecurities();
    QTemporaryDir dir;
    // Five lines: the comment is not counted, one row is stored, and the header, the duplicate and
    // the row with abc make the three failures.
    const QByteArray bytes = "iAccount,4Date,5InstrumentID,dMargin1,dMargin2\n"   // a plain header: unknown code
                             "# comment\n"
                             "2001,2024-01-05,600000.SH,0.1,0\n"
                             "0,20240102,600000.SH,0.3,0\n"   // stored already
                             "2001,20240105,000001.SZ,abc,0\n"; // not a number
    std::vector<InfoMarginRow> stored;
    const ListImport result = ImportMarginFile(WriteFile(dir, "m.csv", bytes), stored);
    ASSERT_TRUE(result.readable);
    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.failed, 3);
    ASSERT_EQ(stored.size(), 1u);
    // The file writes 2024-01-05; the dashes are dropped before the date is stored as a number.
    EXPECT_EQ(stored[0].Date, 20240105);
    EXPECT_EQ(result.Summary(), QStringLiteral("成功插入数据行数：1\n未成功插入数据行数：3"));

    PanelMargin panel;
    ScriptedDialogs dialogs;
    dialogs.Files({WriteFile(dir, "m2.csv", "2002,20240105,600036.SH,0.1,0\n2002,20240105,nope,0.1,0\n")})
        .Button(QMessageBox::Ok);
    panel.on_pushButton_import_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("请检查源文件："));
    // The margins seeded earlier are not listed, only the one row this file stored; the line with
    // the code nope counts as failed.
    EXPECT_EQ(ColumnTexts(panel.Table(), 2), (QStringList{"600036.SH"}));
}

TEST_P(Lists, InstrumentTypesListDeleteAndImportForTheSecurityStore)
{
    PanelTypeInfo panel;
    EXPECT_EQ(panel.Table()->rowCount(), 2);
    panel.ExchangeBox()->setCurrentText(QStringLiteral("上期所"));
    panel.on_pushButton_query_clicked();
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    EXPECT_EQ(panel.Table()->item(0, 4)->text(), QStringLiteral("上期所"));
    EXPECT_EQ(panel.Table()->item(0, 5)->text(), "5");

    QTemporaryDir dir;
    // This file is read in the local 8-bit encoding, so the Chinese texts must be converted with
    // ToLocal8; toUtf8, as for the stock options below, would not do on a system with another
    // local encoding.
    QByteArray bytes = ToLocal8(QStringLiteral(
        "F_AL,al,沪铝,期货,SHFE,AL,5,5吨/手,元（人民币）/吨,5元/吨,1-12月,9:00-15:00,实物,仓库,标准,25,有,是\n"));
    bytes += ToLocal8(QStringLiteral("F_zn,zn,沪锌锌锌锌锌锌锌锌,期货,SHFE,ZN,5,,,5,,,,,,,,\n"));  // name too long
    ScriptedDialogs dialogs;
    dialogs.Files({WriteFile(dir, "t.csv", bytes)}).Button(QMessageBox::Ok);
    panel.on_pushButton_load_file_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("成功插入数据行数：1\n未成功插入数据行数：1"));
    EXPECT_EQ(ColumnTexts(panel.Table(), 2), (QStringList{QStringLiteral("沪铝")}));
    EXPECT_EQ(One("select ClassName, QuoteUnit, Multiplier from info_type where ClassCode='F_AL'"),
              QStringLiteral("沪铝|元（人民币）/吨|5"));

    // The security store builds its classes from the imported row.
    SecuInfoManager store;
    // Load has to follow the import, since it reads the classes from the database.
    store.Load();
    const uint8_t type = TypeNumberOfCode("F_AL");
    ASSERT_NE(type, SECU_TYPE_NONE);
    EXPECT_NE(store.FindClass(type), nullptr);

    // The delete takes every row of the class code.
    ASSERT_TRUE(Exec("insert into info_type (ClassCode, ClassAbbr) values ('F_cu', 'cu2')"));
    // The row inserted above has no exchange and would be hidden while 上期所 is still the filter.
    panel.ExchangeBox()->setCurrentIndex(0);
    panel.on_pushButton_query_clicked();
    const int r = ColumnTexts(panel.Table(), 0).indexOf("F_cu");
    dialogs.Button(QMessageBox::Ok);
    // Calls the slot with the row index, without a button click. Two rows share F_cu; deleting
    // either one must remove both.
    panel.on_delete_row_clicked(r, 0);
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("删除成功！"));
    EXPECT_EQ(One("select count(*) from info_type where ClassCode='F_cu'"), "0");
}

TEST_P(Lists, StockOptionsAreQueriedExactlyAndImportedForKnownCodes)
{
    LoadSecurities();
    PanelStockOptionInfo panel;
    ScriptedDialogs dialogs;
    panel.CodeEdit()->setText("10000001");
    panel.on_pushButton_query_clicked();
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    EXPECT_EQ(panel.Table()->item(0, 2)->text(), QStringLiteral("50ETF购1月2500"));
    dialogs.Button(QMessageBox::Ok);
    // A prefix of the stored 10000001 must find nothing here, where the margin list would match
    // it.
    panel.CodeEdit()->setText("1000000");
    panel.on_pushButton_query_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("无符合条件结果"));
    EXPECT_EQ(panel.Table()->rowCount(), 0);

    QTemporaryDir dir;
    // The stock-option file holds its code and short name in UTF-8.
    QByteArray bytes = QStringLiteral("2024-01-03,10000001.SH,50ETF购1月2500,10000\n").toUtf8();
    bytes += QStringLiteral("20240103,99999999.SH,未知,10000\n").toUtf8();
    dialogs.Files({WriteFile(dir, "o.csv", bytes)}).Button(QMessageBox::Ok);
    panel.on_pushButton_load_file_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("成功插入数据行数：1\n未成功插入数据行数：1"));
    // The code keeps its .SH suffix as written in the file, while the date loses its dashes.
    EXPECT_EQ(One("select * from info_stock_option where Date=20240103"),
              QStringLiteral("20240103|10000001.SH|50ETF购1月2500|10000"));
    // The code box still holds 1000000, which matches nothing, so this row was put there by the
    // load and not by a query.
    EXPECT_EQ(panel.Table()->rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Lists, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         BackendName);

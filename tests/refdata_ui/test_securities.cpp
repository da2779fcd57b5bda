/*
 * Tests the security window from its SQL helpers up to its editor and file loads. Plain tests
 * check the filter text, the generated inner code and the row statements; the fixture's tests then
 * open window 120, move to its instrument tab and query, add, change, delete and import there, on
 * both database backends. The inner code ties these together: it is derived from code, class and
 * exchange, it is the key of a row, and so it decides what counts as a duplicate. A last group
 * makes sure that exchange codes the list cannot name are not lost and that the demo desk uses
 * none of them.
 */
#include "RefDataTestSupport.h"

#include "foundation/LocalCodec.h"
#include "refdata_ui/PanelLists.h"
#include "refdata_ui/PanelSecurityInfo.h"
#include "refdata_ui/RefDataPanels.h"
#include "refdata_ui/SecurityOps.h"
#include "stores/InstrumentIds.h"
#include "support/LayoutFit.h"
#include "tools/desk_server/DeskDatabase.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace RefTest;

// The code is trimmed and matched as a prefix, type and exchange match exactly. 其它 has no exchange
// code, so it adds no condition at all, and a quote in the code is doubled inside the pattern.
TEST(SecurityFilter, BuildsTheConditionOfTheThreeFilters)
{
    const struct
    {
        const char* code;
        const char* type;
        const char* exchange;
        const char* where;
    } cases[] = {
        {"", "", "", ""},
        {"60", "", "", " where SecuCode like '60%'"},
        {" 60 ", "", "", " where SecuCode like '60%'"},
        {"", "", "上交所", " where Exchange='SSE'"},
        {"", "股票", "深交所", " where ProductClass='股票' and Exchange='SZSE'"},
        {"6", "股票", "", " where SecuCode like '6%' and ProductClass='股票'"},
        {"x'", "", "其它", " where SecuCode like 'x''%'"},
    };
    // The Chinese texts are narrow literals, so they are decoded explicitly as UTF-8 on both sides
    // of the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(SecurityFilter(QString::fromUtf8(c.code), QString::fromUtf8(c.type), QString::fromUtf8(c.exchange)),
                  QString::fromUtf8(c.where))
            << c.code << "/" << c.type << "/" << c.exchange;
}

// The numeric code fills the low digits under a leading number that differs by class: 600000 as 股票
// gives 18 followed by ten zeros and 600000, as 基金 it starts with 14. A .SH suffix does not change
// the result. 0 means that no inner code exists, as for a stock on 上期所.
TEST(SecurityInnerCode, GeneratedFromCodeClassAndExchange)
{
    const struct
    {
        const char* code;
        const char* type;
        const char* exchange;
        qint64 id;
    } cases[] = {
        {"600000", "股票", "上交所", 180000000000600000LL},
        {"600000.SH", "股票", "上交所", 180000000000600000LL},
        {"000300", "指数", "深交所", 220000000000000300LL},
        {"600000", "股票", "上期所", 0},
        {"600000", "基金", "上交所", 140000000000600000LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenerateInnerCode(c.code, QString::fromUtf8(c.type), QString::fromUtf8(c.exchange)), c.id)
            << c.code << "/" << c.type;
    // A futures code has letters and cannot be used as a number, so its inner code must agree with
    // the one MakeInstrumentId gives.
    EXPECT_EQ(GenerateInnerCode("cu2401", QStringLiteral("期货"), QStringLiteral("上期所")),
              MakeInstrumentId("cu2401", "SHFE", 1));
    // Without this check the comparison above would also pass if both sides returned 0.
    EXPECT_NE(GenerateInnerCode("cu2401", QStringLiteral("期货"), QStringLiteral("上期所")), 0);
}

TEST(SecuBasicInfoRowSql, StatementsQuoteEveryValueOnce)
{
    SecuBasicInfoRow row;
    row.InnerCode = 180000000000600000LL;
    row.ProductClass = QStringLiteral("股票");
    row.SecuCode = "600000";
    row.Exchange = "SSE";
    row.SecuName = "O'Neil %1";
    row.PriceTick = 0.01;
    // Only the start of the statement is compared, up to the opening quote of the last value.
    // Prices are written with four decimals, so a tick of 0.01 reads 0.0100, and %1 in the name
    // must not be taken for a placeholder.
    const QString insert = row.InsertSql();
    EXPECT_TRUE(insert.startsWith(QStringLiteral(
        "insert into secu_basic_info values ('180000000000600000','股票','600000','SSE','O''Neil %1','','0.0000','1',"
        "'0.0100','0','")))
        << insert.toStdString();
    EXPECT_TRUE(row.UpdateSql().endsWith(" where InnerCode='180000000000600000'"));
    // The update leaves ExtraValue out, so the stored value survives a change made in the editor,
    // which does not know it.
    EXPECT_FALSE(row.UpdateSql().contains("ExtraValue"));
    EXPECT_EQ(row.DeleteSql(), "delete from secu_basic_info where innercode='180000000000600000';");
}

namespace {

// Opens the security window on seeded data and leaves its instrument tab in front. Nothing has
// been queried on that page yet, so a test that needs rows has to run the query first.
class Securities : public DbCase
{
protected:
    // The database has to exist before the window is built, because the window reads its type list
    // on opening. The registry is emptied first so that GetPanel does not hand out a window
    // belonging to an earlier database.
    void SetUp() override
    {
        DbCase::SetUp();
        if (!db || !db->ok())
            return;
        ResetPanelRegistryForTests();
        RegisterRefDataPanels();
        window = qobject_cast<PanelSecurityInfo*>(GetPanel(120));
        ASSERT_NE(window, nullptr);
        page = window->Instruments();
        ShowAndSettle(window);
        // Tab 0 holds the instrument types, tab 1 the securities that page points to.
        window->Tabs()->setCurrentIndex(1);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        DbCase::TearDown();
        ResetPanelRegistryForTests();
    }

    PanelSecurityInfo* window = nullptr;
    PanelInstrumentInfo* page = nullptr;
};

} // namespace

TEST_P(Securities, ListsFiltersAndPages)
{
    EXPECT_EQ(window->Tabs()->tabText(0), QStringLiteral("品种信息"));
    // Unlike the type list, this page does not read its rows on opening.
    EXPECT_EQ(page->Table()->rowCount(), 0);
    page->on_pushButton_query_data_clicked();
    EXPECT_EQ(page->Table()->rowCount(), 5);
    // INE shows as 上期所.
    const int ine = ColumnTexts(page->Table(), 2).indexOf("cu2401");
    ASSERT_GE(ine, 0);
    EXPECT_EQ(page->Table()->item(ine, 4)->text(), QStringLiteral("上期所"));

    page->ExchangeBox()->setCurrentText(QStringLiteral("上交所"));
    page->on_pushButton_query_data_clicked();
    EXPECT_EQ(page->Table()->rowCount(), 3);
    // Filters add up: 上交所 alone gives three rows, and the prefix 60 leaves two of them.
    page->CodeEdit()->setText("60");
    page->on_pushButton_query_data_clicked();
    QStringList codes = ColumnTexts(page->Table(), 2);
    // The two backends may return the rows in a different order, so the codes are sorted before
    // comparing.
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"600000", "600036"}));

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    page->CodeEdit()->setText("9");
    page->on_pushButton_query_data_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("无符合条件结果"));
    // A query that succeeds without a match empties the table as well as showing the box.
    EXPECT_EQ(page->Table()->rowCount(), 0);
    page->on_pushButton_reset_data_clicked();
    EXPECT_EQ(page->ExchangeBox()->currentIndex(), 0);
    EXPECT_TRUE(page->CodeEdit()->text().isEmpty());
}

// A contract's expiry reads as its date; a security without one (stored 0)
// shows "-", not "0". Every header reads whole before the first query too
// ("格最小变动单" was all of "价格最小变动单位").
TEST_P(Securities, ExpiryShowsADateOrADashAndHeadersReadWhole)
{
    EXPECT_EQ(ColumnsCutShort(page->Table()), QStringList());
    page->on_pushButton_query_data_clicked();
    ASSERT_EQ(page->Table()->rowCount(), 5);
    const QStringList codes = ColumnTexts(page->Table(), 2);
    const QStringList expiries = ColumnTexts(page->Table(), 7);
    const struct
    {
        const char* code;
        const char* expiry;
    } cases[] = {{"600000", "-"}, {"000001", "-"}, {"10000001", "20240124"}, {"cu2401", "20240115"}};
    for (const auto& c : cases) {
        // The row is looked up by its code, so the check does not depend on the order in which the
        // query returns the rows.
        const int row = codes.indexOf(QString::fromLatin1(c.code));
        ASSERT_GE(row, 0) << c.code;
        EXPECT_EQ(expiries[row], QString::fromLatin1(c.expiry)) << c.code;
    }
    // Checked again because the filled cells and the headers now share the same widths.
    EXPECT_EQ(ColumnsCutShort(page->Table()), QStringList());
}

// Walks through one save without an inner code, one that succeeds, and one that is refused because
// the same security exists under a differently typed code.
TEST_P(Securities, NewRowNeedsAGeneratedInnerCodeAndIsRefusedTwice)
{
    ScriptedDialogs dialogs;
    page->on_pushButton_add_data_clicked();
    PanelInfoUnderlier* e = OpenWindows<PanelInfoUnderlier>().back();
    EXPECT_EQ(e->windowTitle(), QStringLiteral("新建标的基础信息"));
    e->CodeEdit()->setText("601318.SH");
    e->NameEdit()->setText(QStringLiteral("中国平安"));
    e->TypeBox()->setCurrentText(QStringLiteral("股票"));
    e->ExchangeBox()->setCurrentText(QStringLiteral("上交所"));
    dialogs.Button(QMessageBox::Ok);
    // The inner code is not filled in by saving; until it has been generated the save is refused
    // and the editor stays open.
    e->on_pb_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("“内部编码”不能为空"));
    e->on_pb_generate_clicked();
    EXPECT_EQ(e->InnerCodeEdit()->text(), "180000000000601318");
    dialogs.Button(QMessageBox::Ok);
    e->on_pb_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("新增合约成功"));
    // The code is stored with its suffix as typed. Multiplier 1, tick 0.01 and date 0 were not
    // entered here and come from the editor of a new row.
    EXPECT_EQ(One("select SecuCode, Exchange, Multiplier, PriceTick, DeliveryDate from secu_basic_info "
                  "where InnerCode=180000000000601318"),
              "601318.SH|SSE|1|0.01|0");

    page->on_pushButton_add_data_clicked();
    PanelInfoUnderlier* again = OpenWindows<PanelInfoUnderlier>().back();
    // Without the suffix the text differs from the stored 601318.SH, but both generate
    // 180000000000601318, so the insert meets an existing key. The message names the security
    // being added, 平安二, not the stored one.
    again->CodeEdit()->setText("601318");
    again->NameEdit()->setText(QStringLiteral("平安二"));
    again->TypeBox()->setCurrentText(QStringLiteral("股票"));
    again->ExchangeBox()->setCurrentText(QStringLiteral("上交所"));
    again->on_pb_generate_clicked();
    dialogs.Button(QMessageBox::Ok);
    again->on_pb_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已存在合约平安二"));
    EXPECT_TRUE(again->isVisible());
}

TEST_P(Securities, ModifyKeepsExchangeSimCodeAndExtraValue)
{
    page->on_pushButton_query_data_clicked();
    const int r = ColumnTexts(page->Table(), 2).indexOf("cu2401");
    ASSERT_GE(r, 0);
    ClickCellButton(page->Table(), r, 8, QStringLiteral("修改"));
    PanelInfoUnderlier* e = OpenWindows<PanelInfoUnderlier>().back();
    EXPECT_EQ(e->windowTitle(), QStringLiteral("修改标的基础信息 沪铜2401"));
    // The inner code is derived partly from the exchange, so an existing row may change neither:
    // the box is locked and the generate button hidden.
    EXPECT_FALSE(e->ExchangeBox()->isEnabled());
    EXPECT_TRUE(e->GenerateButton()->isHidden());
    EXPECT_EQ(e->DateEdit()->date(), QDate(2024, 1, 15));
    e->NameEdit()->setText(QStringLiteral("沪铜2401新"));
    // An emptied multiplier is saved as 0, not as the 1 a new row starts with.
    e->MultiplierEdit()->setText("");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    e->on_pb_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("修改成功"));
    // INE is shown as 上期所, whose own code is SHFE. Saving what the box shows would move the
    // contract to SHFE, so the stored exchange has to be kept.
    EXPECT_EQ(One("select Exchange, SecuName, SimCode, ExtraValue, Multiplier, DeliveryDate from secu_basic_info "
                  "where SecuCode='cu2401'"),
              QStringLiteral("INE|沪铜2401新||2.5|0|20240115"));
}

TEST_P(Securities, DeleteRemovesTheRowOfTheButton)
{
    page->CodeEdit()->setText("600036");
    page->on_pushButton_query_data_clicked();
    ASSERT_EQ(page->Table()->rowCount(), 1);
    ScriptedDialogs dialogs;
    // Yes answers the question, Ok the result box; the question names the security by its name,
    // not by its code.
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    ClickCellButton(page->Table(), 0, 8, QStringLiteral("删除"));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("是否删除标的基础合约'招商银行'"));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("删除“基础标的合约”成功"));
    EXPECT_EQ(page->Table()->rowCount(), 0);
    EXPECT_EQ(One("select count(*) from secu_basic_info where SecuCode='600036'"), "0");
}

// The six records include the header. Two are loaded; the header, the overlong name and the stock
// without an inner code are not converted; 600000 converts but is refused as already stored. That
// makes four not loaded, three of them not converted.
TEST_P(Securities, NewFormatLoadCountsUnconvertedAndRefusedRecords)
{
    QTemporaryDir dir;
    QByteArray bytes = "3ProductClass,5InstrumentID,4ExchangeID,5InstrumentName,iVolumeMultiple,dPriceTick,4DeliveryDate\n";
    bytes += ToLocal8(QStringLiteral("股票,601988.SH,上交所,中国银行,1,0.01,\n"));
    bytes += ToLocal8(QStringLiteral("期货,cu2402,上期所,沪铜2402,5,10,2024-02-15\n"));
    bytes += ToLocal8(QStringLiteral("股票,600000,上交所,浦发银行,1,0.01,\n"));  // stored already
    // A name longer than its 31 bytes is refused whole, never cut inside a character.
    bytes += ToLocal8(QStringLiteral("股票,600016,上交所,民生银行民生银行民生银行民生银行,1,0.01,\n"));
    // A stock on a futures exchange has no inner code.
    bytes += ToLocal8(QStringLiteral("股票,600017,上期所,日照港,1,0.01,\n"));
    // The file name is Chinese on purpose, so opening it also depends on the path being encoded
    // correctly.
    const QString path = WriteFile(dir, QStringLiteral("证券.csv"), bytes);
    const SecurityFileLoad result = LoadSecurityFile(path);
    ASSERT_TRUE(result.readable);
    EXPECT_EQ(result.records, 6);
    EXPECT_EQ(result.loaded, 2);
    EXPECT_EQ(result.notConverted, 3);
    EXPECT_EQ(result.FailureText(),
              QStringLiteral("加载2条行情至数据库。\n未成功加载4条未成功转化3条文件记录\n提示：‘合约类型’、‘合约编码’和"
                             "‘交易所’三者都相同的数据会导入失败"));
    // 民生银行 four times is 16 characters, at least 32 bytes in either GBK or UTF-8, so it passes the
    // limit of 31 and no shortened row may appear.
    EXPECT_EQ(One("select count(*) from secu_basic_info where SecuCode='600016'"), "0");
    EXPECT_EQ(One("select SecuName, Exchange, DeliveryDate from secu_basic_info where SecuCode='cu2402'"),
              QStringLiteral("沪铜2402|SHFE|20240215"));

    ScriptedDialogs dialogs;
    // This file has no header line, which would count as not converted and turn the success
    // message into the failure text.
    dialogs.Files({WriteFile(dir, "ok.csv", ToLocal8(QStringLiteral("基金,510050,上交所,50ETF,1,0.001,\n")))})
        .Button(QMessageBox::Ok);
    page->on_pushButton_load_new_file_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("成功导入“证券信息”到数据库"));
    // An empty file has nothing to refuse, yet it must be reported as a failed load and not as a
    // success.
    dialogs.Files({WriteFile(dir, "empty.csv", "")}).Button(QMessageBox::Ok);
    page->on_pushButton_load_new_file_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("加载证券基础信息失败，请检查文件格式"));
}

TEST_P(Securities, OldFormatLoadRefusesRecordsShorterThanItsOffsets)
{
    QTemporaryDir dir;
    const QByteArray header =
        "lInnerCode,cProductClass,5SecuCode,4Exchange,6SecuName,3A,2B,cC,cD,cE,iMultiplier,dPriceTick\n";
    QByteArray bytes = header;
    bytes += ToLocal8(QStringLiteral("180000000000601988,8,601988,SSE,中国银行,,,,,,1,0.01\n"));
    // Inner code 0 means no security, so this record is passed over without making the load fail;
    // rows ends up with one entry.
    bytes += "0,8,000000,SSE,skipped,,,,,,1,0.01\n";
    std::vector<SecuBasicInfoRow> rows;
    ASSERT_TRUE(LoadOldSecurityFile(WriteFile(dir, "old.csv", bytes), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(One("select SecuCode, Exchange, SecuName, Multiplier from secu_basic_info where InnerCode=180000000000601988"),
              QStringLiteral("601988|SSE|中国银行|1"));

    rows.clear();
    // The record ends after its third column, while the exchange, name and later values are
    // expected at positions beyond that. The load returns false before it adds a row or writes to
    // the table.
    EXPECT_FALSE(LoadOldSecurityFile(
        WriteFile(dir, "short.csv", "lInnerCode,cProductClass,5SecuCode\n180000000000601989,8,601989\n"), rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(One("select count(*) from secu_basic_info where InnerCode=180000000000601989"), "0");
}

// The window opens on its list without asking anything: an empty type table
// shows no "无符合条件结果" box until the user filters.
TEST_P(Securities, OpensWithoutABoxOnAnEmptyTypeList)
{
    ASSERT_TRUE(Exec("delete from info_type"));
    // The window opened by SetUp had read the filled type table, so a new one is needed to see the
    // empty one. From here on the test uses opened, not window or page.
    ResetPanelRegistryForTests();
    RegisterRefDataPanels();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    auto* opened = qobject_cast<PanelSecurityInfo*>(GetPanel(120));
    ASSERT_NE(opened, nullptr);
    // The Ok queued above is still unused at this point; it answers the box of the explicit query
    // below.
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(opened->Types()->Table()->rowCount(), 0);
    opened->Types()->on_pushButton_query_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("无符合条件结果"));
}

// Instantiation covers the tests of the suite defined further down as well, so the order in the
// file does not matter.
INSTANTIATE_TEST_SUITE_P(Backends, Securities,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

// Opens a new demo desk database and checks that each exchange code in it has a short name, since
// a code without one leaves the exchange column blank.
TEST(DeskServerDemo, SecuritiesCarryExchangeCodesTheListShows)
{
    // Declared before desk, so the directory is removed only after the database in it is gone.
    QTemporaryDir dir;
    DeskDatabase desk;
    QString error;
    ASSERT_TRUE(desk.Open(dir.filePath("desk.db"), &error)) << error.toStdString();
    QStringList exchanges;
    ASSERT_TRUE(desk.WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.exec("select distinct Exchange from secu_basic_info order by Exchange");
        while (q.next())
            exchanges << q.value(0).toString();
    }));
    // An empty result would let the loop below pass without checking a single code.
    EXPECT_TRUE(exchanges.contains("SSE") && exchanges.contains("SZSE")) << exchanges.join(",").toStdString();
    for (const QString& code : exchanges)
        EXPECT_FALSE(ExchangeShortNameOfCode(code).isEmpty()) << code.toStdString();
    desk.Close();
}

TEST_P(Securities, ModifyKeepsAnExchangeTheBoxCannotShow)
{
    // The values go in by position, so this statement depends on the column order of
    // secu_basic_info. SEHK is a code for which the list has no name.
    ASSERT_TRUE(Exec("insert into secu_basic_info values (1100000000000700, '股票', '00700', 'SEHK', '腾讯', '', 0, 1, "
                     "0.01, 0, '')"));
    page->CodeEdit()->setText("00700");
    page->on_pushButton_query_data_clicked();
    ASSERT_EQ(page->Table()->rowCount(), 1);
    EXPECT_EQ(page->Table()->item(0, 4)->text(), QString());
    ClickCellButton(page->Table(), 0, 8, QStringLiteral("修改"));
    PanelInfoUnderlier* e = OpenWindows<PanelInfoUnderlier>().back();
    // The box falls back to its first entry because it cannot show SEHK. Saving from the box would
    // therefore overwrite the exchange, though only the price tick was changed.
    EXPECT_EQ(e->ExchangeBox()->currentIndex(), 0);
    e->PriceTickEdit()->setText("0.2");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    e->on_pb_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("修改成功"));
    EXPECT_EQ(One("select Exchange, PriceTick from secu_basic_info where SecuCode='00700'"), "SEHK|0.2");
}

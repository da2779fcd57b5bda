/*
 * Checks price inquiries from two sides, the functions that build and store them and the windows
 * that call those functions, mostly against a freshly installed database on both SQLite and
 * MariaDB. A leg becomes an inquiry row, its structure is stored under its number, and each
 * counterparty gets a response row. A batch first multiplies lists of underlyings, terms and
 * parameters into products, then stores them the same way. The window tests click real buttons,
 * with the answers to message boxes queued beforehand, then compare the box texts and the row
 * counts. Fixtures share process-wide state (database, security store, single windows, pricing
 * hook), so their set-up and tear-down order matters.
 */
#include "quotes/BatchInquiry.h"
#include "quotes/InquirySend.h"
#include "quotes/PanelChat.h"
#include "quotes/PanelInquiry.h"
#include "quotes/PanelInquiryBatch.h"
#include "quotes/QuotePanels.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/JsonHelpers.h"
#include "foundation/LocalCodec.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/StructureDictionary.h"
#include "pricing_ui/PricingHooks.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "support/FailingReads.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "trading/Shots.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/QMatchComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QTableWidget>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The counterparty that the "house" button enters, and the first of the recipients the batch
// window starts with. The non-ASCII name also takes the text through the database and back.
const QString kHouse = QStringLiteral("Brennic估值");

// The catalogue and clients of tests/quotes/data, two ETFs in the security store.
class InquiryDb : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    // The store is installed last, once both ETFs are in it. A failing ASSERT leaves just this
    // function, so a derived SetUp has to check for that itself before going on.
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR),
                                                   QStringList{QStringLiteral("inquiry_catalogue.sql")});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        AddEtf(140000000000510050LL, "510050", QStringLiteral("上证50ETF"));
        AddEtf(140000000000510300LL, "510300", QStringLiteral("沪深300ETF"));
        InstallSecuInfoManager(&secu);
    }

    // The installed store is a member of this fixture, so the global pointer is taken back before
    // the member is destroyed. gtest also runs this after a skipped or failed SetUp, when db may
    // still be null; reset() accepts that.
    void TearDown() override
    {
        InstallSecuInfoManager(nullptr);
        db.reset();
    }

    // The entry carries the bare code, while the tests ask for it as 510050.SH. strcpy does no
    // bounds check, so a code passed here must fit info.Code with its terminator; the name goes
    // through a copy that is given the field's size.
    void AddEtf(INSTRUMENT id, const char* code, const QString& name)
    {
        SecuInfo info{};
        info.Id = id;
        std::strcpy(info.Code, code);
        CopyToField(info.Name, sizeof(info.Name), name);
        info.SecurityClass = 4;
        info.Market = 1;
        secu.AddSecuInfo(info);
    }

    // Returns -1 when the select fails or gives no row, so a broken query cannot pass for an
    // expected count of 0.
    int Count(const QString& select)
    {
        QSqlQuery query(db->manager().Connection());
        if (!query.exec(select) || !query.next())
            return -1;
        return query.value(0).toInt();
    }

    // Made anew for each test; the absolute row counts below rely on no inquiries or responses
    // being left from an earlier one.
    std::unique_ptr<TestDb::InstalledDb> db;
    SecuInfoManager secu;
};

std::string BackendName(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

// A leg complete enough to be stored. Of its six SetParam values 定价环境 is not stored, which leaves
// five; the sixth row that the sending test counts is therefore not one of these. The strike of
// 105% is what the clash test below plays against a stored 90.
OptionStructure VanillaLeg(const QString& number)
{
    OptionStructure leg;
    leg.SetTradeNo(number);
    leg.SetParam(QStringLiteral("结构"), QStringLiteral("香草"));
    leg.SetParam(QStringLiteral("标的物"), QStringLiteral("510050.SH"));
    leg.SetParam(QStringLiteral("名义本金"), QStringLiteral("5000000"));
    leg.SetParam(QStringLiteral("行权价"), QStringLiteral("105%"));
    leg.SetParam(QStringLiteral("方向"), QStringLiteral("看涨"));
    leg.SetParam(QStringLiteral("定价环境"), QStringLiteral("默认"));
    return leg;
}

// ---- single inquiry: records and counts -------------------------------------------------

class SingleInquiry : public InquiryDb
{
};

TEST_P(SingleInquiry, RowCarriesTheProductAndItsMustReplyParameters)
{
    const OptionStructure leg = VanillaLeg("P202601050001");
    // The side "卖" is the inquiry's own direction and is unrelated to the leg's 方向, which is 看涨.
    // The initiator is padded with blanks to show that they are trimmed.
    const InquiryRow row = InquirySend::BuildInquiryRow(leg, "卖", "  张三 ", "20260105 10:00:00");
    EXPECT_EQ(row.InquiryNO, "P202601050001");
    EXPECT_EQ(row.PriceNO, "");
    EXPECT_EQ(row.Term, "");
    EXPECT_EQ(row.UnderlierCode, "510050.SH");
    EXPECT_EQ(row.UnderlierName, "上证50ETF");
    EXPECT_EQ(row.Struct, "香草");
    EXPECT_EQ(row.Notional, "5000000");
    EXPECT_EQ(row.Direction, "卖");
    EXPECT_EQ(row.Initiator, "张三");
    EXPECT_EQ(row.InquiryTime, "20260105 10:00:00");
    // Must-reply names of 通用 and of 香草 that the leg holds; 方向 is not one.
    const QJsonObject param = StringToJsonObject(row.Param);
    // QJsonObject returns its keys sorted, so this list is in character order and not in the order
    // VanillaLeg sets them.
    EXPECT_EQ(param.keys(), (QStringList{"名义本金", "标的物", "行权价"}));
    EXPECT_EQ(param["行权价"].toString(), "105%");

    // A leg with a number and nothing else still gives a row: missing values turn into the
    // placeholders "-", "0" and INV_SECU, not into an error.
    OptionStructure bare;
    bare.SetTradeNo("P2");
    const InquiryRow empty = InquirySend::BuildInquiryRow(bare, "", "", "t");
    EXPECT_EQ(empty.UnderlierCode, "-");
    EXPECT_EQ(empty.UnderlierName, "INV_SECU");
    EXPECT_EQ(empty.Struct, "-");
    EXPECT_EQ(empty.Notional, "0");
    // 通用 asks for the underlying and the notional, which the leg lacks.
    EXPECT_EQ(empty.Param, "");
}

TEST_P(SingleInquiry, SendingStoresTheLegOneInquiryAndAResponsePerCounterparty)
{
    const OptionStructure leg = VanillaLeg("P202601050002");
    InquiryRow row = InquirySend::BuildInquiryRow(leg, "买", "张三", "20260105 10:00:00");
    // The result counts the responses opened, not the inquiries: three counterparties give 3
    // although a single inquiry row is written.
    EXPECT_EQ(InquirySend::SendInquiry(leg, row, {"券商甲", "基金乙", kHouse}), 3);
    EXPECT_EQ(Count("select count(*) from inquiry"), 1);
    EXPECT_EQ(Count("select count(*) from response where InquiryNO='P202601050002' and responsetype='待回应' "
                    "and response='-' and notional=0 and responsetime=''"),
              3);
    // Every parameter but the pricing environment is stored under the number.
    EXPECT_EQ(Count("select count(*) from option_structure_tier where TradeID='P202601050002'"), 6);

    // Asking again rewrites the inquiry and opens a second round of responses.
    row.InquiryTime = "20260105 11:00:00";
    // The leg's rows are already stored under this number and hold the same structure, so they do
    // not block the second send. Responses add up, 3 + 2 = 5, while the inquiry count stays at 1.
    EXPECT_EQ(InquirySend::SendInquiry(leg, row, {"券商甲", "基金乙"}), 2);
    EXPECT_EQ(Count("select count(*) from inquiry where InquiryTime='20260105 11:00:00'"), 1);
    EXPECT_EQ(Count("select count(*) from inquiry"), 1);
    EXPECT_EQ(Count("select count(*) from response"), 5);

    // No counterparty: the inquiry alone.
    const OptionStructure other = VanillaLeg("P202601050003");
    EXPECT_EQ(InquirySend::SendInquiry(other, InquirySend::BuildInquiryRow(other, "买", "", "t"), {}), 0);
    EXPECT_EQ(Count("select count(*) from inquiry"), 2);

    // The window opened on its own has no structure: nothing is asked for.
    OptionStructure none;
    none.SetTradeNo(QStringLiteral(""));
    // The result is 0 here just as for the inquiry without counterparties above. The counts tell
    // the two apart: that one added an inquiry row, this one leaves the totals at 2 and 5.
    EXPECT_EQ(InquirySend::SendInquiry(none, InquirySend::BuildInquiryRow(none, "买", "张三", "t"), {"券商甲"}), 0);
    EXPECT_EQ(Count("select count(*) from inquiry"), 2);
    EXPECT_EQ(Count("select count(*) from response"), 5);
}

// A number whose rows hold another structure (a booked trade's: 行权价 90)
// is not asked about as this product and not written into: nothing is stored
// and the window says the inquiry failed (it said "已生成1个询价！" while every
// structure insert failed on its key).
TEST_P(SingleInquiry, ANumberHoldingAnotherStructureIsNoInquiryOfThisOne)
{
    // The rows agree with the leg on 结构 but hold 行权价 90 against its 105%, so one differing value
    // is enough to make it another structure.
    for (const char* row : {"('T202601050009', '结构', '香草')", "('T202601050009', '行权价', '90')"})
        ASSERT_TRUE(db->manager().Exec(QStringLiteral("insert into option_structure_tier values ") +
                                       QString::fromUtf8(row)));
    const OptionStructure leg = VanillaLeg("T202601050009");
    const InquiryRow row = InquirySend::BuildInquiryRow(leg, "买", "张三", "20260105 10:00:00");
    // The refusal has a result of its own, distinct from a count of 0, because 0 is a valid
    // outcome for an inquiry sent to nobody.
    EXPECT_EQ(InquirySend::SendInquiry(leg, row, {"券商甲"}), InquirySend::kStructureNotStored);
    EXPECT_EQ(Count("select count(*) from inquiry"), 0);
    EXPECT_EQ(Count("select count(*) from response"), 0);
    // Still the two rows inserted above: the leg's other parameters were not added beside them.
    EXPECT_EQ(Count("select count(*) from option_structure_tier where TradeID='T202601050009'"), 2);

    // This fixture does not delete the single window, so the test takes ownership. It is destroyed
    // at the end of the test body, before TearDown removes the store and the database.
    std::unique_ptr<PanelInquiry> window(PanelInquiry::Instance());
    window->SetProduct(leg);
    window->AddRecipients({"券商甲"});
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_inquiry_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
    EXPECT_EQ(dialogs.Seen()[0].text,
              "询价失败：定价编号T202601050009下已存有其他期权结构或结构未能保存，未生成询价");
    EXPECT_EQ(Count("select count(*) from response"), 0);
}

TEST_P(SingleInquiry, FrequentCounterpartiesAreTheFiveWithMostResponses)
{
    EXPECT_TRUE(InquirySend::FrequentCounterparties().isEmpty());
    // Inserted out of rank order, so the expected order can come only from the counts. Six parties
    // compete for five places, and 己 with a single response drops out.
    const struct { const char* party; int responses; } cases[] = {
        {"乙", 5}, {"甲", 6}, {"丙", 4}, {"戊", 2}, {"丁", 3}, {"己", 1}};
    for (const auto& c : cases) {
        ResponseRow row;
        row.InquiryNO = "P1";
        row.CounterParty = QString::fromUtf8(c.party);
        // The same row goes in repeatedly and adds a response each time; a number and counterparty
        // together are not a unique key.
        for (int i = 0; i < c.responses; ++i)
            ASSERT_TRUE(InsertResponse(row));
        // At this point three parties exist (6, 5 and 4 responses), which shows that fewer than
        // five are returned as they are, without padding.
        if (row.CounterParty == "丙") {
            EXPECT_EQ(InquirySend::FrequentCounterparties(), (QStringList{"甲", "乙", "丙"}));
        }
    }
    EXPECT_EQ(InquirySend::FrequentCounterparties(), (QStringList{"甲", "乙", "丙", "丁", "戊"}));
}

// Each TEST_P of the suite runs once per backend, and BackendName supplies the suffix that tells
// the two runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Backends, SingleInquiry,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

// ---- batch inquiry: generation and counts ----------------------------------------------

BatchInquiryInput DefaultBatch()
{
    // Lists are separated by semicolons. Three underlyings times four terms give 12 products, and
    // two recipients make 24 responses. 510500.SH is deliberately absent from the store that the
    // fixture fills.
    BatchInquiryInput input;
    input.Structure = "香草";
    input.Notional = "10000000";
    input.Underlyings = "510050.SH;510300.SH;510500.SH";
    input.Terms = "1M;2M;6M;1Y";
    input.Recipients = kHouse + ";Hollis风险";
    input.Initiator = "张三";
    return input;
}

class BatchInquiryDb : public InquiryDb
{
};

TEST_P(BatchInquiryDb, DefaultsGiveTwelveInquiriesWithTwoResponsesEach)
{
    const BatchInquiryResult result = BatchInquiry::RunBatchInquiry(DefaultBatch());
    // Products counts what was generated and SavedInquiries what reached the database. They agree
    // here, but differ when there is no database.
    EXPECT_EQ(result.Products, 12);
    EXPECT_EQ(result.Recipients, 2);
    EXPECT_EQ(result.SavedInquiries, 12);
    EXPECT_EQ(Count("select count(*) from inquiry"), 12);
    // A batch inquiry repeats its number in PriceNO, whereas the row built for a single inquiry
    // leaves PriceNO empty.
    EXPECT_EQ(Count("select count(*) from inquiry where PriceNO=InquiryNO and Direction='买' and "
                    "Initiator='张三' and Notional='10000000' and Struct='香草'"),
              12);
    EXPECT_EQ(Count("select count(*) from response"), 24);
    EXPECT_EQ(Count("select count(*) from response where param='-' and response='-' and responsetype='待回应'"), 24);
    EXPECT_EQ(Count("select count(*) from response where CounterParty='Hollis风险'"), 12);
    // Each product is stored: 结构, 价格模式, 名义本金, 标的物, 期限 and 定价编号.
    EXPECT_EQ(Count("select count(*) from option_structure_tier"), 12 * 6);

    InquiryTable table;
    ASSERT_TRUE(table.Query("inquiry", "where UnderlierCode='510300.SH' and Term='6M'"));
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].UnderlierName, "沪深300ETF");
    // Just the term is listed. The Param of a single inquiry, by contrast, also repeats the
    // underlying and the notional.
    EXPECT_EQ(StringToJsonObject(table.rows[0].Param), (QJsonObject{{"期限", "6M"}}));
    // 510500.SH is not in the store.
    EXPECT_EQ(Count("select count(*) from inquiry where UnderlierName='INV_SECU'"), 4);
}

TEST_P(BatchInquiryDb, ParameterListsMultiplyTheProducts)
{
    BatchInquiryInput input = DefaultBatch();
    input.Underlyings = "510050.SH;";
    input.Terms = "1Y";
    input.Recipients = "甲";
    // The blanks around the first name are trimmed, since the value is read back below under 行权价.
    // Unlike a single inquiry, a batch also carries 方向 in Param.
    input.Params = {{" 行权价 ", "90%;100%;110%"}, {"方向", "看涨;看跌"}};
    const BatchInquiryResult result = BatchInquiry::RunBatchInquiry(input);
    // Two underlyings (one empty) x 3 strikes x 2 directions x 1 term.
    EXPECT_EQ(result.Products, 12);
    EXPECT_EQ(result.SavedInquiries, 12);
    EXPECT_EQ(Count("select count(*) from response"), 12);
    // The empty entry after the trailing semicolon counts as an underlying, so it receives half of
    // the products: 1 x 3 x 2 x 1 = 6.
    EXPECT_EQ(Count("select count(*) from inquiry where UnderlierCode='' and UnderlierName='INV_SECU'"), 6);

    InquiryTable table;
    ASSERT_TRUE(table.Query("inquiry", "where UnderlierCode='510050.SH'"));
    QStringList seen;
    for (const InquiryRow& row : table.rows) {
        const QJsonObject param = StringToJsonObject(row.Param);
        seen << param["行权价"].toString() + "/" + param["方向"].toString() + "/" + param["期限"].toString();
    }
    // The query gives no order, so the combinations are sorted as text before comparing; that is
    // why 100% and 110% come before 90%.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"100%/看涨/1Y", "100%/看跌/1Y", "110%/看涨/1Y", "110%/看跌/1Y", "90%/看涨/1Y",
                                 "90%/看跌/1Y"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchInquiryDb,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

TEST(BatchInquiryGeneration, CountsFollowTheEntriesAndLaterValuesWin)
{
    InstallDatabase(nullptr);
    // The number of products is the entry counts multiplied together, and an empty field counts as
    // one entry, so it cannot bring the result to zero. "a;" with one term gives 2 x 1 = 2; two
    // terms with an empty value cell give 1 x 2 x 1 = 2.
    const struct {
        const char* name;
        const char* underlyings;
        const char* terms;
        std::vector<BatchParamRow> params;
        int products;
    } cases[] = {
        {"defaults", "a;b;c", "1M;2M;6M;1Y", {}, 12},
        {"empty fields are one entry each", "", "", {}, 1},
        {"trailing separator", "a;", "1Y", {}, 2},
        {"a list triples", "a", "1Y", {{"行权价", "90%;100%;110%"}}, 3},
        {"empty value cell", "a", "1Y;2Y", {{"行权价", ""}}, 2},
    };
    for (const auto& c : cases) {
        BatchInquiryInput input;
        input.Underlyings = c.underlyings;
        input.Terms = c.terms;
        input.Params = c.params;
        EXPECT_EQ(static_cast<int>(BatchInquiry::GenerateProducts(input).size()), c.products) << c.name;
    }

    // A row naming the term is overwritten by the terms; numbers are all new.
    BatchInquiryInput input;
    input.Underlyings = "a";
    input.Terms = "3M";
    input.Params = {{"期限", "9Y"}, {"行权价", "1;2"}};
    const std::vector<OptionStructure> products = BatchInquiry::GenerateProducts(input);
    // One underlying, one term and two strikes. The products follow the order of the values, so
    // index 1 holds strike 2.
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].GetParam("期限"), "3M");
    EXPECT_EQ(products[1].GetParam("行权价"), "2");
    EXPECT_NE(products[0].PricingNo(), products[1].PricingNo());
    EXPECT_EQ(products[0].GetParam("定价编号"), products[0].PricingNo());
    EXPECT_TRUE(products[0].PricingNo().startsWith('P'));

    // Without a database nothing is saved, which the panel must not report as sent.
    testing::internal::CaptureStdout();
    // Generation needs no database, hence 12 products with 0 saved. A caller has to look at
    // SavedInquiries to learn whether anything was sent.
    const BatchInquiryResult result = BatchInquiry::RunBatchInquiry(DefaultBatch());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.Products, 12);
    EXPECT_EQ(result.SavedInquiries, 0);
    EXPECT_NE(printed.find("NO database loaded."), std::string::npos);
}

TEST(BatchInquiryRecipients, AddingRefusesAnExactDuplicate)
{
    // The name is compared with whole entries and then appended after a semicolon. "甲;" equals
    // neither 甲 nor 乙 and is added. An empty text gains the separator too, giving ";甲". "甲;"
    // already ends in an empty entry, so adding an empty name to it is refused, while "甲" accepts
    // one and becomes "甲;".
    const struct { const char* before; const char* name; bool added; const char* after; } cases[] = {
        {"甲;乙", "丙", true, "甲;乙;丙"},
        {"甲;乙", "乙", false, "甲;乙"},
        {"甲;乙", "甲;", true, "甲;乙;甲;"},
        {"", "甲", true, ";甲"},
        {"甲", "", true, "甲;"},
        {"甲;", "", false, "甲;"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.before);
        EXPECT_EQ(BatchInquiry::AddRecipient(text, QString::fromUtf8(c.name)), c.added) << c.before << " + " << c.name;
        EXPECT_EQ(text, QString::fromUtf8(c.after)) << c.before << " + " << c.name;
    }
}

// ---- the inquiry window ----------------------------------------------------------------

QPushButton* Button(QWidget* panel, const QString& name)
{
    // The lookup is by object name, so the strings passed in must match the names given to the
    // buttons in the panels. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    auto* button = panel->findChild<QPushButton*>(name);
    EXPECT_NE(button, nullptr) << name.toStdString();
    return button;
}

// A cell without an item reads as an empty string, so an expected "" does not show that an item
// exists.
QString Cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Reads the recipient table from top to bottom. Column 2 holds the counterparty; column 0 has the
// check box and column 1 the pricing number.
QStringList Parties(QTableWidget* table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << Cell(table, row, 2);
    return out;
}

class InquiryWindow : public InquiryDb
{
protected:
    void SetUp() override
    {
        InquiryDb::SetUp();
        // The base SetUp returns here even when it skipped or failed, and the panels must not be
        // created without its database and store.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Set before the panels are used, because the chat test leaves polling running and a poll
        // in mid-test would disturb it.
        PanelChat::SetPollInterval(3600000);
        RegisterQuotePanels();
        panel = qobject_cast<PanelInquiry*>(GetPanel(136));
        ASSERT_NE(panel, nullptr);
    }

    // The windows are removed first and the base fixture last, so they are destroyed while the
    // database and the security store are still installed.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        // The registry leaves the single windows alone.
        delete PanelInquiry::Instance();
        delete PanelChat::Instance();
        // The hook leads to the inquiry window deleted above; emptying it keeps a later test from
        // handing a leg to it.
        PricingHooks::SetInquireLeg({});
        InquiryDb::TearDown();
    }

    // Goes through the edit text and the button as a user would, so the window's tests for blank
    // and duplicate names apply.
    void Add(const QString& name)
    {
        panel->CounterpartyBox()->setEditText(name);
        Button(panel, "增加")->click();
    }

    // Not owned here. TearDown deletes the window through Instance() rather than through this
    // pointer, because one test lets the window go earlier.
    PanelInquiry* panel = nullptr;
};

TEST_P(InquiryWindow, ALegFromThePricingWindowIsAskedOfTheCheckedCounterparties)
{
    EXPECT_EQ(panel->windowTitle(), "询价");
    EXPECT_EQ(GetPanel(136), panel);
    EXPECT_EQ(panel->DirectionBox()->currentText(), "买");
    EXPECT_FALSE(panel->PricingNoEdit()->isEnabled());
    EXPECT_EQ(panel->Recipients()->columnCount(), 4);

    panel->AddRecipients({"旧对手"});
    // The pricing window's inquiry button clears the list and hands over its leg.
    const OptionStructure leg = VanillaLeg("P202601050010");
    // Drives the hook directly, without a pricing window. 旧对手 must be gone afterwards, as it
    // belonged to the previous product.
    ASSERT_TRUE(PricingHooks::InquireLeg(leg));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->Recipients()->rowCount(), 0);
    EXPECT_EQ(panel->PricingNoEdit()->text(), "P202601050010");
    EXPECT_EQ(panel->Product().GetParam("行权价"), "105%");

    for (const char* name : {"券商甲", "基金乙", "券商丙", "基金丁"})
        Add(QString::fromUtf8(name));
    Button(panel, "house")->click();
    ASSERT_EQ(panel->Recipients()->rowCount(), 5);
    EXPECT_EQ(Cell(panel->Recipients(), 4, 1), "P202601050010");
    EXPECT_EQ(Cell(panel->Recipients(), 4, 2), kHouse);
    // New rows arrive checked. Of the five, rows 1 (基金乙) and 3 (基金丁) are cleared, which leaves
    // 券商甲, 券商丙 and the house desk to be asked.
    panel->Recipients()->item(1, 0)->setCheckState(Qt::Unchecked);
    panel->Recipients()->item(3, 0)->setCheckState(Qt::Unchecked);
    panel->InitiatorEdit()->setText(" 李四 ");
    panel->DirectionBox()->setCurrentText("卖");

    SaveShot(panel, "22-136");

    // The answer is queued before the click because the message box opens, and must be answered,
    // inside click() itself.
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Button(panel, "询价")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "提示：");
    EXPECT_EQ(dialogs.Seen()[0].text, "已生成3个询价！");

    InquiryTable inquiries;
    ASSERT_TRUE(inquiries.Query("inquiry", ""));
    ASSERT_EQ(inquiries.rows.size(), 1u);
    EXPECT_EQ(inquiries.rows[0].InquiryNO, "P202601050010");
    EXPECT_EQ(inquiries.rows[0].Direction, "卖");
    EXPECT_EQ(inquiries.rows[0].Initiator, "李四");
    ResponseTable responses;
    // Ordering by ResponseNO makes the comparison also show that the responses were opened in
    // table order.
    ASSERT_TRUE(responses.Query("response", "order by ResponseNO"));
    QStringList asked;
    for (const ResponseRow& r : responses.rows)
        asked << r.CounterParty;
    EXPECT_EQ(asked, (QStringList{"券商甲", "券商丙", kHouse}));

    // With nothing checked the inquiry is still rewritten and no response opened.
    Button(panel, "取消全选")->click();
    dialogs.Button(QMessageBox::Ok);
    Button(panel, "询价")->click();
    EXPECT_EQ(dialogs.Seen().back().text, "已生成0个询价！");
    EXPECT_EQ(Count("select count(*) from response"), 3);

    // The one window goes when the program's event loop ends.
    QPointer<PanelInquiry> kept = panel;
    // quit() has no effect before the loop is running, so a zero timer calls it from within
    // exec(). The window is destroyed during this, and panel must not be used afterwards; the
    // QPointer turns null and can still be tested.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_TRUE(kept.isNull());
}

TEST_P(InquiryWindow, ThePricingWindowsInquiryButtonHandsOverItsLeg)
{
    panel->AddRecipients({"旧对手"});
    // Declared before the pricing window, so it is destroyed after it.
    StructureDictionary dictionary; // the pricing window reads its legs through it
    dictionary.Load();
    PanelPricing pricing;
    ASSERT_TRUE(pricing.ImportStructureText("结构,香草\n标的物,510050.SH\n名义本金,2000000\n定价编号,P202601050040"));
    // Runs the whole path: the pricing window's slot, the hook set at registration, then the
    // inquiry window that shows the leg. Calling the slot needs no visible pricing window.
    pricing.on_pushButton_inquiry_clicked();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->PricingNoEdit()->text(), "P202601050040");
    EXPECT_EQ(panel->Product().GetParam("结构"), "香草");
    EXPECT_EQ(panel->Recipients()->rowCount(), 0);
}

TEST_P(InquiryWindow, RecipientListRefusesBlanksAndDuplicatesAndRemovesCheckedRows)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Button(panel, "删除")->click();
    EXPECT_EQ(dialogs.Seen().back().text, "无对手数据！");

    // Two answers for three additions: the blank name and the repeated 券商甲 each open a box, while
    // the first 券商甲 goes in silently.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    Add("");
    EXPECT_EQ(dialogs.Seen().back().text, "对手方为空！");
    Add("券商甲");
    Add("券商甲");
    EXPECT_EQ(dialogs.Seen().back().title, "错误：");
    EXPECT_EQ(dialogs.Seen().back().text, "已存在对手方：券商甲");
    // The house desk goes in without the test, as often as pressed.
    Button(panel, "house")->click();
    Button(panel, "house")->click();
    Add("基金乙");
    EXPECT_EQ(Parties(panel->Recipients()), (QStringList{"券商甲", kHouse, kHouse, "基金乙"}));

    Button(panel, "取消全选")->click();
    // Rows 1 and 2 are the two house entries. Answering No keeps the four rows; answering Yes
    // removes both checked rows in one go, including the adjacent one, and leaves the first and
    // the last.
    panel->Recipients()->item(1, 0)->setCheckState(Qt::Checked);
    panel->Recipients()->item(2, 0)->setCheckState(Qt::Checked);
    dialogs.Button(QMessageBox::No);
    Button(panel, "删除")->click();
    EXPECT_EQ(dialogs.Seen().back().text, "是否删除？");
    EXPECT_EQ(dialogs.Seen().back().defaultButton, QMessageBox::Yes);
    EXPECT_EQ(panel->Recipients()->rowCount(), 4);
    dialogs.Button(QMessageBox::Yes);
    Button(panel, "删除")->click();
    EXPECT_EQ(Parties(panel->Recipients()), (QStringList{"券商甲", "基金乙"}));
    Button(panel, "全选")->click();
    EXPECT_EQ(panel->Recipients()->item(1, 0)->checkState(), Qt::Checked);
    // No queued answer is left over, so each box expected so far really appeared.
    EXPECT_EQ(dialogs.Pending(), 0);

    // The five busiest counterparties replace the list.
    for (const char* party : {"甲", "甲", "乙"}) {
        // The ranking needs just the counterparty, so the other fields keep their defaults. 甲 with
        // two responses comes before 乙 with one.
        ResponseRow row;
        row.CounterParty = QString::fromUtf8(party);
        ASSERT_TRUE(InsertResponse(row));
    }
    Button(panel, "常用对手方")->click();
    EXPECT_EQ(Parties(panel->Recipients()), (QStringList{"甲", "乙"}));

    // A click into the counterparty box reloads the client list.
    ASSERT_TRUE(db->Exec("insert into client_basic_info values ('C3', 'CP3', '信托丙', 880003, '', '', '', '')"));
    // sendEvent delivers the press synchronously, so the reloaded list can be read straight
    // afterwards. 信托丙 was added after the window was made and can appear only through this reload.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel->CounterpartyBox(), &press);
    QStringList items;
    for (int i = 0; i < panel->CounterpartyBox()->count(); ++i)
        items << panel->CounterpartyBox()->itemText(i);
    // The list starts with a blank entry, which is removed before sorting. The rest is sorted
    // because the test does not depend on the order in which clients are read.
    EXPECT_EQ(items.value(0), "");
    items.removeFirst();
    items.sort();
    EXPECT_EQ(items, (QStringList{"信托丙", "券商甲", "基金乙"}));
}

TEST_P(InquiryWindow, ChatSendsTheProductTextToEachCheckedCounterparty)
{
    panel->SetProduct(VanillaLeg("P202601050020"));
    panel->AddRecipients({"甲", "乙", "丙"});
    panel->Recipients()->item(1, 0)->setCheckState(Qt::Unchecked);
    panel->ChatBox()->setChecked(true);
    // No user is logged in here, so each send is refused with the chat's own box.
    ScriptedDialogs dialogs;
    // Two of the three rows are checked, so two refusals are expected. A total of exactly two
    // boxes also shows that the message with the number of inquiries does not appear when chat is
    // on.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    Button(panel, "询价")->click();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, "不能发送消息：");
    // The responses are stored even though both messages were refused: recording the inquiry does
    // not depend on the chat.
    EXPECT_EQ(Count("select count(*) from response"), 2);

    PanelChat* chat = PanelChat::Instance();
    EXPECT_TRUE(chat->isVisible());
    EXPECT_TRUE(chat->Polling());
    ASSERT_NE(chat->Chat("甲"), nullptr);
    ASSERT_NE(chat->Chat("丙"), nullptr);
    // An unchecked counterparty gets neither a response nor a chat.
    EXPECT_EQ(chat->Chat("乙"), nullptr);
    EXPECT_EQ(chat->Chat("甲")->Mode(), 1);
}

TEST_P(InquiryWindow, ViewStructureOpensAPricingWindowOnlyForAStoredProduct)
{
    // The product is set in the window but not stored. The button looks in the database, so it
    // reports the structure as missing until InsertDb runs.
    panel->SetProduct(VanillaLeg("P202601050030"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Button(panel, "查看结构")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "此结构不存在：P202601050030");

    panel->Product().InsertDb();
    {
        // A stored product whose rows cannot be read is not said missing.
        dialogs.Button(QMessageBox::Ok);
        // Makes the structure's read fail for as long as this object lives; the braces end that
        // before the next click, which has to succeed.
        TestDb::FailingReads failing({"option_structure_tier where TradeID"});
        Button(panel, "查看结构")->click();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].text, "期权结构读取失败：P202601050030");
    }
    // No answer is queued here, because success opens a window instead of a box.
    Button(panel, "查看结构")->click();
    PanelPricing* opened = nullptr;
    // The button hands back no pointer, so the new window is searched for among the visible
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PanelPricing*>(w); p && p->isVisible())
            opened = p;
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->testAttribute(Qt::WA_DeleteOnClose));
    // The window would free itself on closing; deleting it directly does the same without closing,
    // and before the database goes.
    delete opened;
}

INSTANTIATE_TEST_SUITE_P(Backends, InquiryWindow,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

// ---- the batch window ------------------------------------------------------------------

class BatchWindow : public InquiryDb
{
};

TEST_P(BatchWindow, DefaultsAskTwelveProductsOfTwoRecipients)
{
    PanelInquiry_Batch panel;
    EXPECT_EQ(panel.windowTitle(), "批量询价");
    EXPECT_EQ(panel.StructureBox()->currentText(), "香草");
    EXPECT_EQ(panel.RecipientsEdit()->text(), kHouse + ";Hollis风险");
    // The structure's parameters come only once the structure changes.
    EXPECT_EQ(panel.ParamTable()->rowCount(), 0);

    // With an empty parameter table just underlyings and terms multiply: 3 x 4 = 12 products, each
    // sent to 2 recipients.
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Button(&panel, "批量询价")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "提示：");
    EXPECT_EQ(dialogs.Seen()[0].text, "已生成12个询价发给2个接受方！");
    EXPECT_EQ(Count("select count(*) from inquiry"), 12);
    EXPECT_EQ(Count("select count(*) from response"), 24);
}

TEST_P(BatchWindow, StructureTemplateAndRecipientsShapeTheBatch)
{
    PanelInquiry_Batch panel;
    QComboBox* type = panel.StructureBox();
    // 香草 is already selected, and choosing the current index again emits no change signal. The
    // detour through 雪球 is what gets its parameters loaded.
    type->setCurrentIndex(type->findText("雪球"));
    ASSERT_EQ(panel.ParamTable()->rowCount(), 3);
    type->setCurrentIndex(type->findText("香草"));
    QTableWidget* table = panel.ParamTable();
    ASSERT_EQ(table->rowCount(), 2); // the rows that can be asked
    // Sorted so that the test does not fix which parameter comes first; the steps below address
    // the rows by position.
    QStringList names{Cell(table, 0, 1), Cell(table, 1, 1)};
    names.sort();
    EXPECT_EQ(names, (QStringList{"方向", "行权价"}));
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Checked);

    // "80-100" writes rows 0 and 2; only row 0 exists.
    panel.TemplateBox()->setCurrentIndex(1);
    Button(&panel, "应用模板")->click();
    EXPECT_EQ(Cell(table, 0, 2), "80%");
    EXPECT_EQ(table->rowCount(), 2);
    panel.TemplateBox()->setCurrentIndex(0);
    Button(&panel, "应用模板")->click();
    // The first template fills row 1 with three entries, and these make the three products counted
    // at the end.
    EXPECT_EQ(Cell(table, 1, 2), "90%;100%;110%");
    // A cleared check box still takes part.
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    SaveShot(&panel, "22-136-batch");

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // A name from the default list is refused; the next addition shows that the text was left
    // unchanged by it.
    panel.CounterpartyBox()->setEditText("Hollis风险");
    Button(&panel, "添加")->click();
    EXPECT_EQ(dialogs.Seen().back().text, "已存在对手方：Hollis风险");
    panel.CounterpartyBox()->setEditText("券商甲");
    Button(&panel, "添加")->click();
    EXPECT_EQ(panel.RecipientsEdit()->text(), kHouse + ";Hollis风险;券商甲");

    panel.UnderlyingsEdit()->setText("510050.SH");
    panel.TermsEdit()->setText("1Y");
    dialogs.Button(QMessageBox::Ok);
    Button(&panel, "批量询价")->click();
    // One underlying, one term and the three entries of row 1, whose box is cleared, give 3
    // products. With three recipients that makes 3 x 3 = 9 responses.
    EXPECT_EQ(dialogs.Seen().back().text, "已生成3个询价发给3个接受方！");
    EXPECT_EQ(Count("select count(*) from response"), 9);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// A structure whose parameters cannot be read: the table says 读取失败 (not
// an empty table, whose batch would ask products of none of the structure's
// parameters), no template writes into it and nothing is sent; the next pick
// reads them.
TEST_P(BatchWindow, ParametersThatCannotBeReadSendNothing)
{
    PanelInquiry_Batch panel;
    QComboBox* type = panel.StructureBox();
    {
        // The failure is limited to the braces, so the later choice of 香草 reads normally.
        TestDb::FailingReads failing({"structure_param_list_clean"});
        type->setCurrentIndex(type->findText("雪球"));
        // Exactly one failed read: the change of structure asks once and does not try again by
        // itself.
        EXPECT_EQ(failing.Failed(), 1);
    }
    QTableWidget* table = panel.ParamTable();
    ASSERT_EQ(table->rowCount(), 1);
    // The notice takes the place of a parameter row, so the template has no row to fill and column
    // 2 stays empty.
    EXPECT_EQ(Cell(table, 0, 0), "读取失败");
    Button(&panel, "应用模板")->click();
    EXPECT_EQ(Cell(table, 0, 2), "");

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Button(&panel, "批量询价")->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "结构参数读取失败，未发出询价");
    EXPECT_EQ(Count("select count(*) from inquiry"), 0);

    type->setCurrentIndex(type->findText("香草"));
    ASSERT_EQ(table->rowCount(), 2);
    // The notice must leave no merged cells behind, or the first real parameter row would be
    // displayed across them.
    EXPECT_EQ(table->columnSpan(0, 0), 1);
    dialogs.Button(QMessageBox::Ok);
    Button(&panel, "批量询价")->click();
    // The two parameter values are empty and count as one entry each, so the batch is back at 3 x
    // 4 x 1 x 1 = 12.
    EXPECT_EQ(dialogs.Seen().back().text, "已生成12个询价发给2个接受方！");
}

// The server drops the session under the open window: picking a structure
// reopens the connection and loads its parameters all the same.
TEST_P(BatchWindow, ParametersLoadAfterTheSessionWasLost)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "a SQLite file has no server session to lose";
    // Opened before the session is ended, so the window has to cope with a connection that was
    // good when it was built.
    PanelInquiry_Batch panel;
    // The id must be asked over the program's own connection, since that is the session to be
    // ended. finish() releases the result before this happens.
    QSqlQuery idQuery(db->manager().Connection());
    ASSERT_TRUE(idQuery.exec("select connection_id()"));
    ASSERT_TRUE(idQuery.next());
    const qlonglong id = idQuery.value(0).toLongLong();
    idQuery.finish();
    QString reason;
    ASSERT_TRUE(TestDb::KillMariaDbSession(id, &reason)) << reason.toStdString();

    // The output is captured around the choice alone, so the reconnect message is known to come
    // from loading the parameters.
    testing::internal::CaptureStdout();
    panel.StructureBox()->setCurrentIndex(panel.StructureBox()->findText("雪球"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(panel.ParamTable()->rowCount(), 3);
    EXPECT_NE(printed.find("mysql is reopened and retry."), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchWindow,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

TEST(BatchWindowWithoutDatabase, NothingSavedIsReportedAsNotSent)
{
    InstallDatabase(nullptr);
    PanelInquiry_Batch panel;
    // One underlying and one term, so one product is generated. The warning below therefore comes
    // from nothing being saved, not from an empty batch.
    panel.UnderlyingsEdit()->setText("510050.SH");
    panel.TermsEdit()->setText("1Y");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // Without a database the attempt prints a message; capturing and dropping it keeps it out of
    // the test output.
    testing::internal::CaptureStdout();
    Button(&panel, "批量询价")->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[0].title, "提醒：");
    EXPECT_EQ(dialogs.Seen()[0].text, "未发出询价");
}

} // namespace

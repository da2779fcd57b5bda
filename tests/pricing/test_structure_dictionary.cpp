/*
 * Checks the structure dictionary and the row table over structure_param_list_clean, first without
 * a database and then against a scratch one on each backend. Neither Load nor Query is handed a
 * connection: both go through the database installed for the whole application, so the fixture has
 * to install its manager before a test reads and take it out again afterwards. The current
 * dictionary is global in the same way, published by its constructor and withdrawn by its
 * destructor. Expected texts are written as QString and converted, because the dictionary's
 * records and most of its lookups use local 8-bit text.
 */
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/StructureParamListTable.h"
#include "foundation/LocalCodec.h"
#include "pricing/params/StructureDictionary.h"
#include "support/InstalledDatabase.h"
#include "tests/pricing/PdeTestSupport.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <memory>

namespace {

// Returns an owning string, so a call such as Gbk(x).c_str() stays valid until the end of the full
// expression it appears in. Keep the string in a variable if the pointer is needed for longer.
std::string Gbk(const QString& text)
{
    return ToLocal8(text).toStdString();
}

TEST(StructureDictionary, LooksUpTypesAndParameterDefinitions)
{
    StructureDictionary dictionary;
    // Construction alone publishes the dictionary, before it holds any entries.
    EXPECT_EQ(GetStructureDictionary(), &dictionary);
    EXPECT_EQ(dictionary.FindType(23), nullptr); // nothing before Load
    dictionary.Load();                            // no database installed: no rows

    const StructureType* other = dictionary.FindType(30);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(FromLocal8(other->Name), QStringLiteral("其他"));
    // 30 is the highest number in use and 0 is not a type, so both neighbours of the range must
    // give null.
    EXPECT_EQ(dictionary.FindType(31), nullptr);
    EXPECT_EQ(dictionary.FindType(0), nullptr);
    // Numbers are not positions: the second entry is 10.
    EXPECT_EQ(FromLocal8(dictionary.FindType(10)->Name), QStringLiteral("亚式"));

    const StructureType* snowball = dictionary.FindTypeByName(Gbk(QStringLiteral("雪球")).c_str());
    ASSERT_NE(snowball, nullptr);
    EXPECT_EQ(snowball->Id, 23);
    EXPECT_EQ(dictionary.FindStructure(Gbk(QStringLiteral("雪球")).c_str()), snowball);
    // The lookup compares names exactly: a trailing space makes a different name. Trimming is
    // applied to database rows during Load, not to the caller's text.
    EXPECT_EQ(dictionary.FindTypeByName(Gbk(QStringLiteral("雪球 ")).c_str()), nullptr);

    // Two names can lead to one parameter: 交易规模 resolves to 159, whose definition below carries
    // the name 名义本金. Going from name to id and back therefore need not return the name you started
    // with.
    EXPECT_EQ(dictionary.GetParamId(Gbk(QStringLiteral("交易规模")).c_str()), 159);
    EXPECT_EQ(dictionary.GetParamId(Gbk(QStringLiteral("无风险利率")).c_str()), 4);
    EXPECT_EQ(dictionary.GetParamId(Gbk(QStringLiteral("波动率")).c_str()), 7);
    // A missing name gives -1 and not 0, since 0 is a real id, that of 定价编号 below.
    EXPECT_EQ(dictionary.GetParamId(Gbk(QStringLiteral("不存在")).c_str()), -1);
    const ParamDef* notional = dictionary.FindParamById(159);
    ASSERT_NE(notional, nullptr);
    EXPECT_EQ(FromLocal8(notional->name), QStringLiteral("名义本金"));
    ASSERT_NE(dictionary.FindParam(QStringLiteral("定价编号")), nullptr);
    EXPECT_EQ(dictionary.FindParam(QStringLiteral("定价编号"))->id, 0);
    EXPECT_EQ(dictionary.FindParam(QStringLiteral("敲出票")), nullptr);
    // 雪球 is a known type here, but parameter lists come from database rows, and none were read.
    EXPECT_EQ(dictionary.FindStructureParams(Gbk(QStringLiteral("雪球")).c_str()), nullptr);
}

TEST(StructureDictionary, PublishesTheLatestAndForgetsOnDestruction)
{
    // Held by pointer so the test can end the dictionary's life at a chosen moment and look at the
    // global afterwards.
    auto first = std::make_unique<StructureDictionary>();
    EXPECT_EQ(GetStructureDictionary(), first.get());
    first.reset();
    EXPECT_EQ(GetStructureDictionary(), nullptr);
}

TEST(StructureNames, CategoriesInTheirFixedOrder)
{
    QStringList all;
    ListAllStructureNames(all);
    ASSERT_EQ(all.size(), 29);
    EXPECT_EQ(all.first(), QStringLiteral("香草"));
    EXPECT_EQ(all.last(), QStringLiteral("四层阶梯"));
    // 其他 exists in the dictionary as type 30 but is left out of the listed names.
    EXPECT_FALSE(all.contains(QStringLiteral("其他")));

    StructureDictionary dictionary;
    dictionary.Load();
    // The list of names and the dictionary's type table must agree: a name offered here that the
    // dictionary can't find would fail.
    for (const QString& name : all)
        EXPECT_NE(dictionary.FindTypeByName(Gbk(name).c_str()), nullptr) << name.toStdString();

    QStringList four;
    ListStructureNames(4, four);
    EXPECT_EQ(four, (QStringList{QStringLiteral("雪球"), QStringLiteral("凤凰"), QStringLiteral("自动赎回"),
                                  QStringLiteral("安全气囊")}));
    QStringList none;
    ListStructureNames(0, none);
    // 0 and 6 are both outside the categories, and such a number yields no names and no error.
    ListStructureNames(6, none);
    EXPECT_TRUE(none.isEmpty());
}

// A database manager on a scratch database, installed as the application's.
class CatalogueDatabase : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    // The order matters: the scratch database must exist before the manager is configured for it,
    // and the manager is installed only once connected. A failed assertion here makes GoogleTest
    // skip the test body but still run TearDown.
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam());
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        manager = std::make_unique<DatabaseManager>();
        TestDb::Configure(*manager, *scratch);
        ASSERT_TRUE(manager->Connect());
        InstallDatabase(manager.get());
    }

    void TearDown() override
    {
        // Uninstalled first, because the application holds a raw pointer that would dangle once
        // the manager is destroyed. The manager then goes before the scratch database it is
        // connected to. Resetting an empty pointer does nothing, so this also works after a SetUp
        // that stopped early.
        InstallDatabase(nullptr);
        manager.reset();
        scratch.reset();
    }

    // The argument order is not the column order: isProperty comes before the three optional
    // values so that callers can omit those, yet it is bound last. The function returns void
    // because ASSERT_TRUE requires it.
    void Insert(const QString& type, const QString& param, int no, const QString& defaultValue,
                const QString& flag, const QString& mustReply, const QString& isProperty,
                const QString& canInquiry = QString(), const QString& paramType = QString(),
                const QString& isStrike = QString())
    {
        QSqlQuery q(manager->Connection());
        q.prepare("insert into structure_param_list_clean values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The statement names no columns, so this list must follow the table's column order
        // exactly, with one value for each of the ten placeholders.
        for (const QVariant& v : {QVariant(type), QVariant(param), QVariant(no), QVariant(defaultValue),
                                  QVariant(flag), QVariant(mustReply), QVariant(canInquiry),
                                  QVariant(paramType), QVariant(isStrike), QVariant(isProperty)})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<DatabaseManager> manager;
};

TEST_P(CatalogueDatabase, RowTableReadsColumnsByPosition)
{
    Insert(QStringLiteral("雪球"), QStringLiteral("敲出障碍价"), 3, QStringLiteral("103"), "1", "Yes", "",
           "Y", "1", "N");
    Insert(QStringLiteral("雪球"), QStringLiteral("敲入障碍价"), 4, "", "", "", "", "", "", "");
    StructureParamListTable table;
    // The two parameter names differ in one character, 出 against 入, so the filter also shows that
    // non-ASCII text in the SQL reaches the server intact.
    ASSERT_TRUE(table.Query("select * from structure_param_list_clean where Param like '%" +
                            QStringLiteral("敲出") + "%';"));
    ASSERT_EQ(table.rows.size(), 1u);
    const StructureParamListRow& r = table.rows[0];
    EXPECT_EQ(r.Type, QStringLiteral("雪球"));
    EXPECT_EQ(r.Param, QStringLiteral("敲出障碍价"));
    EXPECT_EQ(r.NO, 3);
    EXPECT_EQ(r.DefaultValue, "103");
    // The flag columns are single characters: '1' is the digit's character code, not the number 1,
    // while an empty column reads as 0.
    EXPECT_EQ(r.Flag, '1');
    EXPECT_EQ(r.MustReply, 'Y'); // first character of a longer text
    EXPECT_EQ(r.CanInquiry, 'Y');
    EXPECT_EQ(r.ParamType, '1');
    EXPECT_EQ(r.IsStrike, 'N');
    EXPECT_EQ(r.IsProperty, 0); // empty column

    StructureParamListTable empty;
    ASSERT_TRUE(empty.Query("select * from structure_param_list_clean where Param = '" +
                            QStringLiteral("敲入障碍价") + "';"));
    ASSERT_EQ(empty.rows.size(), 1u);
    EXPECT_EQ(empty.rows[0].Flag, 0);
    EXPECT_EQ(empty.rows[0].MustReply, 0);

    QString code, text;
    StructureParamListTable broken;
    // A failing statement returns false, fills the caller's error text and leaves the rows empty.
    EXPECT_FALSE(broken.Query("select * from no_such_table;", &code, &text));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(broken.rows.empty());
}

TEST_P(CatalogueDatabase, LoadsRowsUnderTheirTrimmedStructureName)
{
    Insert(QStringLiteral("雪球"), QStringLiteral("敲出障碍价"), 1, QStringLiteral("103"), "1", "Y", "N");
    // Type, parameter and default value all carry stray spaces. After trimming, the row must join
    // the 雪球 list with the default "75".
    Insert(QStringLiteral("雪球 "), QStringLiteral(" 敲入障碍价 "), 2, QStringLiteral(" 75 "), "1", "N", "Y");
    Insert(QStringLiteral("雪球"), QStringLiteral("不存在的参数"), 3, "", "2", "N", "N");
    Insert(QStringLiteral("凤凰"), QStringLiteral("未知"), 1, "", "2", "N", "N");
    // Rows typed 通用 and 定价 are not product structures: they come back through GeneralParams and
    // PricingParams.
    Insert(QStringLiteral("通用"), QStringLiteral("交易规模"), 1, QStringLiteral("1000000"), "1", "Y", "N");
    Insert(QStringLiteral("定价"), QStringLiteral("波动率"), 1, QStringLiteral("0.2"), "1", "N", "N");
    Insert(QStringLiteral("香草"), QString(40, QChar(0x6CE2)), 1, "", "1", "N", "N"); // 80 GBK bytes

    pdetest::LogCapture log;
    StructureDictionary dictionary;
    // Load returns the number of rows read, not kept. Of these 7, four survive: two for 雪球, one
    // general and one pricing. The two unknown names and the over-long one are dropped.
    EXPECT_EQ(dictionary.Load(), 7);

    const StructureParamRows* snowball = dictionary.FindStructureParams(Gbk(QStringLiteral("雪球")).c_str());
    ASSERT_NE(snowball, nullptr);
    ASSERT_EQ(snowball->size(), 2u);
    // In the order the rows came from the same statement.
    QSqlQuery q(manager->Connection());
    // The SQL has no "order by", so insertion order is not guaranteed. The test runs the statement
    // itself and takes the order it sees as the expected one.
    ASSERT_TRUE(q.exec("select * from structure_param_list_clean ;"));
    std::vector<std::string> order;
    // Repeats the loader's rules by hand: the type is trimmed before comparing, so "雪球 " counts,
    // and the row with the unknown parameter is passed over.
    while (q.next())
        if (q.value(0).toString().trimmed() == QStringLiteral("雪球") &&
            q.value(1).toString() != QStringLiteral("不存在的参数"))
            order.push_back(Gbk(q.value(1).toString().trimmed()));
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(std::string((*snowball)[0].Param), order[0]);
    EXPECT_EQ(std::string((*snowball)[1].Param), order[1]);
    // Searches by name because the row's position depends on the order the database returned.
    for (const StructureParamRow& row : *snowball) {
        if (FromLocal8(row.Param) == QStringLiteral("敲入障碍价")) {
            EXPECT_EQ(FromLocal8(row.Type), QStringLiteral("雪球"));
            EXPECT_EQ(QString(row.DefaultValue), "75");
            EXPECT_EQ(row.MustReply, 'N');
            EXPECT_EQ(row.IsProperty, 'Y');
        }
    }

    // A structure whose only row names an unknown parameter keeps an empty list.
    const StructureParamRows* phoenix = dictionary.FindStructureParams(Gbk(QStringLiteral("凤凰")).c_str());
    ASSERT_NE(phoenix, nullptr);
    EXPECT_TRUE(phoenix->empty());
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("NOT found struct-param: 凤凰-未知"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NOT found struct-param: 雪球-不存在的参数"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("struct-param too long"))) << text.toStdString();
    // The over-long parameter is dropped and creates no list.
    EXPECT_EQ(dictionary.FindStructureParams(Gbk(QStringLiteral("香草")).c_str()), nullptr);

    ASSERT_NE(dictionary.GeneralParams(), nullptr);
    ASSERT_EQ(dictionary.GeneralParams()->size(), 1u);
    EXPECT_EQ(FromLocal8((*dictionary.GeneralParams())[0].Param), QStringLiteral("交易规模"));
    ASSERT_NE(dictionary.PricingParams(), nullptr);
    EXPECT_EQ(QString((*dictionary.PricingParams())[0].DefaultValue), "0.2");
}

TEST_P(CatalogueDatabase, FailingQueryLeavesNoStructureLists)
{
    QSqlQuery q(manager->Connection());
    ASSERT_TRUE(q.exec("drop table structure_param_list_clean"));
    pdetest::LogCapture log;
    StructureDictionary dictionary;
    // A read that failed, not a catalogue of no rows.
    EXPECT_EQ(dictionary.Load(), -1);
    EXPECT_TRUE(log.Text().contains("could not be read")) << log.Text().toStdString();
    EXPECT_EQ(dictionary.FindStructureParams(Gbk(QStringLiteral("雪球")).c_str()), nullptr);
    EXPECT_EQ(dictionary.GeneralParams(), nullptr);
    EXPECT_NE(dictionary.FindType(23), nullptr); // the built-in tables are still there
}

// The server drops the session: the loader reopens the connection, says so on
// standard output and returns the rows of the second run.
TEST_P(CatalogueDatabase, LostConnectionIsReopenedAndTheLoadRetried)
{
    // Skipping belongs in the body because the suite is instantiated for both backends.
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "a SQLite file has no server session to lose";
    Insert(QStringLiteral("雪球"), QStringLiteral("敲出障碍价"), 1, QStringLiteral("103"), "1", "Y", "N");

    // The id must be asked for on the manager's own connection, since that is the session to be
    // killed.
    QSqlQuery idQuery(manager->Connection());
    ASSERT_TRUE(idQuery.exec("select connection_id()"));
    ASSERT_TRUE(idQuery.next());
    const qlonglong id = idQuery.value(0).toLongLong();
    // Releases the result set while the session is still alive.
    idQuery.finish();
    QString reason;
    ASSERT_TRUE(TestDb::KillMariaDbSession(id, &reason)) << reason.toStdString();

    testing::internal::CaptureStdout();
    StructureParamListTable table;
    QString code;
    // The result is stored rather than asserted at once, so that the capture ends before any
    // expectation prints its failure message.
    const bool ok = table.Query("select * from structure_param_list_clean ;", &code);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << "first error code " << code.toStdString();
    // The code from the first attempt is kept even though the call succeeds. 2006 is the client's
    // "server has gone away" and 2013 "lost connection during query"; which one appears depends on
    // when the loss is noticed.
    EXPECT_TRUE(code == "2006" || code == "2013") << code.toStdString();
    // One row was inserted, so a retry that added to earlier results would show here.
    EXPECT_EQ(table.rows.size(), 1u);
    EXPECT_NE(printed.find("mysql is reopened and retry."), std::string::npos) << printed;
}

// Runs every CatalogueDatabase test once per backend, with the backend's name as the suffix of the
// test name.
INSTANTIATE_TEST_SUITE_P(Backends, CatalogueDatabase,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

TEST(StructureParamListTable, WithoutADatabaseNothingRuns)
{
    // Clears the global explicitly, so the result does not depend on which tests ran before.
    InstallDatabase(nullptr);
    StructureParamListTable table;
    EXPECT_FALSE(table.Query("select * from structure_param_list_clean ;"));
    EXPECT_TRUE(table.rows.empty());
}

} // namespace

/*
 * Checks the SQL text that inquiry and response rows build, then how those rows are saved, loaded
 * and updated in a real database. The first tests need no connection: they compare statements as
 * strings, or install a null database and expect refusals. The InquiryDatabase tests run per
 * backend on a scratch database, whose manager is installed as the global one that the save,
 * insert and query calls reach. That shared pointer is why the fixture uninstalls the manager
 * before destroying it.
 */
#include "quotes/InquiryRecords.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "support/InstalledDatabase.h"
#include "support/TestDatabases.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

namespace {

// The number fills both InquiryNO and PriceNO, so a test can blank the price number later and
// still know which value should have survived.
InquiryRow SampleInquiry(const QString& no)
{
    InquiryRow row;
    row.InquiryNO = no;
    row.PriceNO = no;
    row.UnderlierCode = "000905.SH";
    row.UnderlierName = "中证500";
    row.Struct = "雪球";
    row.Term = "1Y";
    row.Notional = "10000000";
    row.Param = "{\n    \"敲出票息\": \"-\"\n}\n";
    row.Direction = "买";
    row.Initiator = "张三";
    row.InquiryTime = "20260105 10:00:00";
    return row;
}

TEST(InquiryStatements, KeepTheirShapeAndQuoteEachValueOnce)
{
    InquiryRow row = SampleInquiry("P202601050001");
    row.Param = "a";
    EXPECT_EQ(row.InsertSql(), QString("insert into inquiry values('P202601050001','P202601050001','000905.SH',"
                                       "'中证500','雪球','1Y','10000000','a','买','张三','20260105 10:00:00')"));
    // The update carries neither PriceNO nor Term. That is how a second save with both left blank
    // keeps the stored ones.
    EXPECT_EQ(row.UpdateSql(),
              QString("update inquiry set UnderlierCode='000905.SH',UnderlierName='中证500',Struct='雪球',"
                      "Notional='10000000',Param='a',Direction='买',Initiator='张三',"
                      "InquiryTime='20260105 10:00:00' where InquiryNO='P202601050001';"));

    // A marker or an apostrophe in one value stays inside that value.
    row.UnderlierName = "%9 O'Neil";
    row.InquiryNO = "P1";
    // With chained QString::arg calls, a "%9" inside an inserted value could be taken for a
    // placeholder by a later call. The apostrophe must come out doubled, or it would end the SQL
    // literal early.
    EXPECT_TRUE(row.UpdateSql().contains("UnderlierName='%9 O''Neil'"));
    EXPECT_TRUE(row.UpdateSql().endsWith("where InquiryNO='P1';"));
}

// The notional to the cent: six significant digits once stored 12,345,678
// as 12,345,700.
TEST(ResponseStatements, InsertPassesNullNumberAndExactNotional)
{
    ResponseRow row;
    row.ResponseNO = "-";
    row.InquiryNO = "P1";
    row.CounterParty = "券商A";
    row.responsetype = "待回应";
    row.response = "-";
    // 12345678 and 1234567.89 need more than six digits, so default formatting would round them.
    // NaN becomes a bare null, while real numbers stay quoted, zero included.
    const struct { double notional; const char* text; } cases[] = {
        {0.0, "'0'"}, {10000000.0, "'10000000'"}, {12345678.0, "'12345678'"}, {1234567.89, "'1234567.89'"},
        {0.5, "'0.5'"}, {std::nan(""), "null"}};
    for (const auto& c : cases) {
        row.notional = c.notional;
        // ResponseNO is "-", yet the first value is null, which leaves the numbering to the
        // database.
        EXPECT_EQ(row.InsertSql(),
                  QString("insert into response values(null,'P1','券商A','','待回应','','-',%1)").arg(c.text))
            << c.notional;
    }
}

TEST(InquiryRecordsWithoutDatabase, NothingIsWritten)
{
    InstallDatabase(nullptr);
    EXPECT_FALSE(SaveInquiry(SampleInquiry("P1")));
    // Capturing starts after SaveInquiry, so the exact comparison covers what InsertResponse
    // prints and nothing before it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(InsertResponse(ResponseRow()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NO database loaded.");
    InquiryTable inquiries;
    EXPECT_FALSE(inquiries.Query("inquiry", ""));
    EXPECT_FALSE(ResponseRow().Update());
}

class InquiryDatabase : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam());
        // A fatal failure here keeps the test body from running, but gtest still calls TearDown,
        // which therefore has to cope with pointers that were never set.
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        manager = std::make_unique<DatabaseManager>();
        TestDb::Configure(*manager, *scratch);
        ASSERT_TRUE(manager->Connect());
        InstallDatabase(manager.get());
    }

    void TearDown() override
    {
        // Order matters: uninstall first so the global pointer never refers to a destroyed
        // manager, then drop the manager before the scratch database it is connected to.
        InstallDatabase(nullptr);
        manager.reset();
        scratch.reset();
    }

    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<DatabaseManager> manager;
};

TEST_P(InquiryDatabase, SavingTwiceRewritesInPlaceAndKeepsPriceNoAndTerm)
{
    InquiryRow row = SampleInquiry("P202601050001");
    row.Param = "it's %2";
    ASSERT_TRUE(SaveInquiry(row));

    InquiryRow again = row;
    again.PriceNO = "";
    again.Term = "";
    again.Struct = "凤凰";
    again.Notional = "5000000.4";
    again.Direction = "卖";
    ASSERT_TRUE(SaveInquiry(again));

    InquiryTable table;
    ASSERT_TRUE(table.Query("inquiry", "where InquiryNO=" + QString("'P202601050001'")));
    // One row after two saves shows that the second updated the existing key instead of inserting.
    ASSERT_EQ(table.rows.size(), 1u);
    const InquiryRow& stored = table.rows[0];
    EXPECT_EQ(stored.PriceNO, "P202601050001");
    EXPECT_EQ(stored.Term, "1Y");
    EXPECT_EQ(stored.Struct, "凤凰");
    EXPECT_EQ(stored.Direction, "卖");
    EXPECT_EQ(stored.Param, "it's %2");
    // The loader reads the notional as a whole number.
    EXPECT_EQ(stored.Notional, "5000000");
}

TEST_P(InquiryDatabase, ResponsesAreNumberedByTheDatabaseAndUpdatedByPair)
{
    ResponseRow row;
    row.ResponseNO = "-";
    row.InquiryNO = "P1";
    row.responsetype = "待回应";
    row.response = "-";
    for (const char* party : {"券商A", "券商B"}) {
        row.CounterParty = party;
        ASSERT_TRUE(InsertResponse(row));
    }
    ResponseTable table;
    // Sorting by number puts 券商A, inserted first, in rows[0]; the checks below depend on that.
    ASSERT_TRUE(table.Query("response", "where InquiryNO='P1' order by ResponseNO"));
    ASSERT_EQ(table.rows.size(), 2u);
    // Compares the step between numbers, not their values, so the counter may start anywhere.
    EXPECT_EQ(table.rows[1].ResponseNO.toInt(), table.rows[0].ResponseNO.toInt() + 1);
    EXPECT_EQ(table.rows[0].CounterParty, "券商A");
    EXPECT_EQ(table.rows[0].responsetype, "待回应");
    EXPECT_EQ(table.rows[0].response, "-");
    EXPECT_EQ(table.rows[0].responsetime, "");
    EXPECT_DOUBLE_EQ(table.rows[0].notional, 0.0);

    ResponseRow answer = table.rows[1];
    answer.response = "5.2%";
    answer.notional = 10000000.0;
    answer.responsetime = "20260105 11:00:00";
    EXPECT_TRUE(answer.Update());
    // The same values again change nothing but still match the row.
    EXPECT_TRUE(answer.Update());
    // The inquiry number still matches, but no row has this counterparty with it, so Update finds
    // nothing and reports false.
    answer.CounterParty = "券商C";
    EXPECT_FALSE(answer.Update());

    ResponseTable after;
    ASSERT_TRUE(after.Query("response", "where CounterParty='券商B'"));
    ASSERT_EQ(after.rows.size(), 1u);
    // The test never sets this type: the row was loaded as 待回应, and Update itself moves it to 已报价.
    EXPECT_EQ(after.rows[0].responsetype, "已报价");
    EXPECT_DOUBLE_EQ(after.rows[0].notional, 1e7);
}

TEST_P(InquiryDatabase, LoadersRunOnlyTheirTablesAndReportFailures)
{
    InquiryTable inquiries;
    EXPECT_FALSE(inquiries.Query("structure_param_list_clean", ""));
    QString code;
    EXPECT_FALSE(inquiries.Query("inquiry", "where no_such_column=1", &code));
    EXPECT_FALSE(code.isEmpty());
    EXPECT_TRUE(inquiries.rows.empty());
}

TEST_P(InquiryDatabase, LostConnectionIsReopenedAndTheSelectRetried)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "a SQLite file has no server session to lose";
    ASSERT_TRUE(SaveInquiry(SampleInquiry("P9")));
    // Asks for the id over the manager's own connection, so the session killed below is the one
    // the later query would use.
    QSqlQuery idQuery(manager->Connection());
    ASSERT_TRUE(idQuery.exec("select connection_id()"));
    ASSERT_TRUE(idQuery.next());
    const qlonglong id = idQuery.value(0).toLongLong();
    idQuery.finish();
    QString reason;
    ASSERT_TRUE(TestDb::KillMariaDbSession(id, &reason)) << reason.toStdString();

    testing::internal::CaptureStdout();
    InquiryTable table;
    QString code;
    const bool ok = table.Query("inquiry", "", &code);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << code.toStdString();
    // The code keeps the first attempt's error even though the retry succeeded. 2006 means the
    // server has gone away, 2013 that the connection was lost during the query; either can be
    // seen, depending on when the loss is noticed.
    EXPECT_TRUE(code == "2006" || code == "2013") << code.toStdString();
    EXPECT_EQ(table.rows.size(), 1u);
    EXPECT_NE(printed.find("mysql is reopened and retry."), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(Backends, InquiryDatabase,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

} // namespace

// A MariaDB session that the server drops: the manager reopens and runs the
// statement once more; the other paths fail as they should.
#include "DbTestSupport.h"
#include "support/SessionFaults.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcReports.h"
#include "app/RowTables.h"
#include "app/OwnQuery.h"
#include "app/UserConfig.h"
#include "app/records/CurvePoints.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <vector>

using DbTest::LogCapture;
using TestDb::Backend;

namespace {

class ReconnectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(Backend::MariaDB);
        scratch = std::make_unique<TestDb::Scratch>(Backend::MariaDB);
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        ASSERT_TRUE(admin.ok());
        TestDb::Configure(manager, *scratch);
    }

    void TearDown() override
    {
        InstallDatabase(nullptr);
        if (!droppedUser.isEmpty())
            admin.Exec("DROP USER IF EXISTS '" + droppedUser + "'@'127.0.0.1'");
    }

    // Connects the manager as a user of its own and then removes that user,
    // so that the running session lives on but no new one can be opened.
    void ConnectAsUserThatIsThenDropped()
    {
        droppedUser = DbTest::UniqueName("gone");
        ASSERT_TRUE(admin.Exec("CREATE USER '" + droppedUser + "'@'127.0.0.1' IDENTIFIED BY 'gone-pw'"));
        ASSERT_TRUE(admin.Exec("GRANT ALL ON `" + scratch->name() + "`.* TO '" + droppedUser + "'@'127.0.0.1'"));
        manager.SetUser(droppedUser);
        manager.SetPassword("gone-pw");
        ASSERT_TRUE(manager.Connect());
        ASSERT_TRUE(admin.Exec("DROP USER '" + droppedUser + "'@'127.0.0.1'"));
    }

    qlonglong KillSession()
    {
        const qlonglong id = DbTest::ConnectionId(manager);
        EXPECT_GT(id, 0);
        EXPECT_TRUE(admin.Kill(id));
        return id;
    }

    std::unique_ptr<TestDb::Scratch> scratch;
    DbTest::MariaDbAdmin admin;
    DatabaseManager manager;
    QString droppedUser;
};

} // namespace

TEST_F(ReconnectTest, KilledSessionIsReopenedAndTheStatementRunsOnceMore)
{
    ASSERT_TRUE(manager.Connect());
    const qlonglong before = KillSession();

    LogCapture log;
    testing::internal::CaptureStdout();
    QSqlError error;
    const bool ran = manager.Exec("insert into tip values (1, 'after kill')", error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(ran) << error.nativeErrorCode().toStdString();
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();

    const qlonglong after = DbTest::ConnectionId(manager);
    EXPECT_GT(after, 0);
    EXPECT_NE(after, before);
    ASSERT_TRUE(manager.Exec("select tip from tip"));
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toString(), "after kill");
    EXPECT_FALSE(manager.GetQuery()->next()) << "the statement ran twice";
}

// The reopened session reads quoted literals as before: a backslash stays a
// plain character, so a quote after it cannot end the literal.
TEST_F(ReconnectTest, ReopenedSessionKeepsTheQuotingMode)
{
    ASSERT_TRUE(manager.Connect());
    KillSession();
    QSqlError error;
    ASSERT_TRUE(manager.Exec("insert into tip values (1, 'a\\''')", error)) << error.text().toStdString();
    ASSERT_TRUE(manager.Exec("select tip from tip where NO = 1"));
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toString(), "a\\'");
}

// First statement after the kill reports the lost connection (2013); the
// client then knows the session is gone and the next one meets 2006.
TEST_F(ReconnectTest, ServerHasGoneAwayIsRetried)
{
    ASSERT_TRUE(manager.Connect());
    KillSession();
    QSqlQuery probe(manager.Connection());
    ASSERT_FALSE(probe.exec("select 1"));
    EXPECT_TRUE(IsConnectionLostError(probe.lastError().nativeErrorCode()))
        << probe.lastError().nativeErrorCode().toStdString();
    ASSERT_FALSE(probe.exec("select 1"));
    ASSERT_EQ(probe.lastError().nativeErrorCode(), "2006");
    probe = QSqlQuery();

    LogCapture log;
    QSqlError error;
    ASSERT_TRUE(manager.Exec("select 42", error));
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toInt(), 42);
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();
}

// Every way the program runs a statement meets a session the server ended
// since the statement before it: the connection is reopened and the statement
// runs once more, with its result.
TEST_F(ReconnectTest, EveryStatementPathReopensAndRunsOnceMore)
{
    ASSERT_TRUE(manager.Connect());
    InstallDatabase(&manager);
    ASSERT_TRUE(manager.Exec("insert into dividend_rate values ('000905.SH', 'wind', '20240102', '1Y', 0.02)"));
    ASSERT_TRUE(SetUserConfig("trader", "trade.vol", "wind"));
    DividendRatePoint point;
    point.FromTexts({"000905.SH", "wind", "20240102", "1Y", "0.03"});
    const struct
    {
        const char* name;
        std::function<bool()> run;
    } paths[] = {
        {"sharedQuery",
         [&] { return manager.Exec("select 42") && manager.GetQuery()->next() && manager.GetQuery()->value(0) == 42; }},
        {"sharedQueryPrepared",
         [&] {
             QSqlQuery* query = manager.GetQuery();
             query->prepare("select count(*) from dividend_rate where Source = ?");
             query->addBindValue("wind");
             return manager.Exec(QString()) && query->next() && query->value(0).toInt() == 1;
         }},
        {"ownQuery",
         [&] {
             const auto query = RunOwnQuery("select 43");
             return query && query->next() && query->value(0).toInt() == 43;
         }},
        {"firstValue", [&] { return FirstValueText("select 44", "none") == "44"; }},
        {"curveRows",
         [&] {
             std::vector<QStringList> rows;
             return SelectRateRows(rows, "dividend_rate", "where Source = 'wind'") == 1;
         }},
        {"curveUpsert",
         [&] {
             return UpsertDividendRatePoint(point) &&
                    FirstValueText("select InterestRate from dividend_rate", "").toDouble() == 0.03;
         }},
        {"userConfig", [&] { return GetUserConfig("trader", "trade.vol") == "wind"; }},
    };
    for (const auto& path : paths) {
        const qlonglong before = KillSession();
        LogCapture log;
        EXPECT_TRUE(path.run()) << path.name << ": " << log.Text().toStdString();
        EXPECT_NE(DbTest::ConnectionId(manager), before) << path.name;
        EXPECT_FALSE(log.Contains("sql error")) << path.name << ": " << log.Text().toStdString();
    }
}

// Inside a transaction the statements before the lost connection went with
// it: the statement is not run again on its own, and nothing of it is stored.
TEST_F(ReconnectTest, NothingIsRunAgainInsideATransaction)
{
    ASSERT_TRUE(manager.Connect());
    ASSERT_TRUE(manager.Transaction());
    ASSERT_TRUE(manager.Exec("insert into tip values (10, 'first')"));
    KillSession();
    QString code;
    EXPECT_FALSE(manager.Exec("insert into tip values (11, 'second')", &code));
    EXPECT_TRUE(IsConnectionLostError(code)) << code.toStdString();
    manager.Rollback();
    QSqlError error;
    ASSERT_TRUE(manager.Exec("select count(*) from tip", error)) << error.text().toStdString();
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toInt(), 0);
}

TEST_F(ReconnectTest, OtherErrorIsNotRetried)
{
    ASSERT_TRUE(manager.Connect());
    const qlonglong before = DbTest::ConnectionId(manager);
    LogCapture log;
    QSqlError error;
    EXPECT_FALSE(manager.Exec("selec 1", error));
    EXPECT_EQ(error.nativeErrorCode(), "1064");
    EXPECT_EQ(DbTest::ConnectionId(manager), before);
    EXPECT_TRUE(log.Contains("sql error :selec 1 errcode = 1064"));
}

TEST_F(ReconnectTest, FailedReopenIsAFailureWithTheFirstError)
{
    ConnectAsUserThatIsThenDropped();
    KillSession();
    LogCapture log;
    QSqlError error;
    EXPECT_FALSE(manager.Exec("select 1", error));
    EXPECT_TRUE(IsConnectionLostError(error.nativeErrorCode())) << error.nativeErrorCode().toStdString();
    EXPECT_TRUE(log.Contains("sql error :select 1 errcode = " + error.nativeErrorCode())) << log.Text().toStdString();
    EXPECT_FALSE(log.Contains("gone-pw"));
}

TEST_F(ReconnectTest, PingReopensADroppedConnection)
{
    ASSERT_TRUE(manager.Connect());
    InstallDatabase(&manager);
    EXPECT_TRUE(PingDatabase());
    KillSession();
    LogCapture log;
    EXPECT_TRUE(PingDatabase());
    EXPECT_TRUE(log.Contains("sql error :select 1;; errcode = ")) << log.Text().toStdString();
    EXPECT_TRUE(log.Contains("mysql is reopened."));
    EXPECT_TRUE(manager.Exec("select 1"));
}

TEST_F(ReconnectTest, PingReportsAFailedReopen)
{
    ConnectAsUserThatIsThenDropped();
    InstallDatabase(&manager);
    KillSession();
    LogCapture log;
    EXPECT_FALSE(PingDatabase());
    EXPECT_TRUE(log.Contains("mysql reopen failed.")) << log.Text().toStdString();
}

TEST(PingDatabase, WithoutDatabase)
{
    InstallDatabase(nullptr);
    LogCapture log;
    EXPECT_FALSE(PingDatabase());
    EXPECT_TRUE(log.Contains("NO database loaded, check config please."));

    DatabaseManager notConnected;
    InstallDatabase(&notConnected);
    EXPECT_FALSE(PingDatabase());
    InstallDatabase(nullptr);
}

// A session the server dropped while idle: the transaction reopens it and
// begins, so a group with a failing statement leaves nothing behind.
TEST_F(ReconnectTest, ATransactionOnAKilledIdleSessionHoldsTheWholeGroup)
{
    ASSERT_TRUE(manager.Connect());
    InstallDatabase(&manager);
    const qlonglong before = KillSession();
    ASSERT_TRUE(manager.Transaction());
    EXPECT_NE(DbTest::ConnectionId(manager), before);
    ASSERT_TRUE(manager.Exec("insert into tip values (10, 'first')"));
    EXPECT_FALSE(manager.Exec("insert into no_such_table values (1)"));
    ASSERT_TRUE(manager.Rollback());
    QSqlError error;
    ASSERT_TRUE(manager.Exec("select count(*) from tip", error)) << error.text().toStdString();
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toInt(), 0);

    // The structure catalogue: its delete and insert stand or fall together.
    StructureInfo info;
    info.name = "雪球";
    info.term = "一年";
    ASSERT_TRUE(SaveStructureInfo(info));
    QString reason;
    ASSERT_TRUE(TestDb::RefuseWrites(manager, "INSERT", "structure_info", &reason)) << reason.toStdString();
    KillSession();
    info.term = "两年";
    EXPECT_FALSE(SaveStructureInfo(info));
    StructureInfo stored;
    ASSERT_TRUE(LoadStructureInfo("雪球", stored));
    EXPECT_EQ(stored.term, "一年");
}

// No transaction can be begun: false, and the caller writes nothing.
TEST_F(ReconnectTest, ATransactionThatCannotBeginIsAFailure)
{
    ConnectAsUserThatIsThenDropped();
    InstallDatabase(&manager);
    KillSession();
    EXPECT_FALSE(manager.Transaction());
    StructureInfo info;
    info.name = "雪球";
    EXPECT_FALSE(SaveStructureInfo(info));
}

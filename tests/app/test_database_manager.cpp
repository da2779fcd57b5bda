#include "DbTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "support/AwayDatabase.h"
#include "support/CountedSleeps.h"
#include "support/CutProxy.h"
#include "support/SessionFaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

using DbTest::LogCapture;
using TestDb::Backend;

namespace {

class DatabaseManagerTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam());
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        TestDb::Configure(manager, *scratch);
    }

    std::unique_ptr<TestDb::Scratch> scratch;
    DatabaseManager manager;
};

} // namespace

TEST_P(DatabaseManagerTest, ConnectsAndLogsWithoutThePassword)
{
    LogCapture log;
    manager.SetPassword(GetParam() == Backend::MariaDB ? TestDb::MariaDb().password : "740918");
    ASSERT_TRUE(manager.Connect()) << log.Text().toStdString();
    ASSERT_NE(manager.GetQuery(), nullptr);
    if (GetParam() == Backend::SQLite) {
        EXPECT_TRUE(log.Contains("SQLite connected to SQLite DB file:" + scratch->name()));
    } else {
        const TestDb::MariaDbParams p = TestDb::MariaDb();
        EXPECT_TRUE(log.Contains(QString("QMYSQL DB connected to %1:%2, db:%3, user:%4")
                                     .arg(p.host).arg(p.port).arg(scratch->name(), p.user)))
            << log.Text().toStdString();
        EXPECT_FALSE(log.Contains(p.password));
    }
    EXPECT_FALSE(log.Contains("740918"));
}

TEST_P(DatabaseManagerTest, ExecRunsStatementsAndCallersReadTheSharedQuery)
{
    ASSERT_TRUE(manager.Connect());
    ASSERT_TRUE(manager.Exec("insert into tip values (1, 'first; tip')"));
    ASSERT_TRUE(manager.Exec("select tip from tip where NO = 1"));
    QSqlQuery* query = manager.GetQuery();
    ASSERT_TRUE(query->next());
    EXPECT_EQ(query->value(0).toString(), "first; tip");

    QSqlError error;
    ASSERT_TRUE(manager.Exec("select count(*) from tip", error));
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toInt(), 1);
}

TEST_P(DatabaseManagerTest, FailedStatementIsLoggedWithItsNativeCode)
{
    ASSERT_TRUE(manager.Connect());
    LogCapture log;
    QString code = "untouched";
    EXPECT_FALSE(manager.Exec("select * from no_such_table", &code));
    const QString expectedCode = GetParam() == Backend::SQLite ? "1" : "1146";
    EXPECT_EQ(code, expectedCode);
    const QStringList lines = log.Messages();
    ASSERT_EQ(lines.size(), 2) << log.Text().toStdString();
    EXPECT_EQ(lines[0], "sql error :select * from no_such_table errcode = " + expectedCode);
    EXPECT_TRUE(lines[1].contains("no_such_table")) << lines[1].toStdString();

    // The error form: no retry for an ordinary error, the error handed back.
    QSqlError error;
    EXPECT_FALSE(manager.Exec("select * from no_such_table", error));
    EXPECT_EQ(error.nativeErrorCode(), expectedCode);
    EXPECT_EQ(log.Messages().size(), 4);
}

TEST_P(DatabaseManagerTest, PreparedStatementLogsPlaceholdersNotSecrets)
{
    ASSERT_TRUE(manager.Connect());
    LogCapture log;
    QSqlQuery* query = manager.GetQuery();
    ASSERT_TRUE(query->prepare("insert into tip values (?, ?)"));
    query->addBindValue(7);
    query->addBindValue("pw-secret-4711");
    ASSERT_TRUE(manager.Exec(QString()));
    // The same key again fails; the log shows the statement with its placeholders.
    ASSERT_TRUE(query->prepare("insert into tip values (?, ?)"));
    query->addBindValue(7);
    query->addBindValue("pw-secret-4711");
    QString code;
    EXPECT_FALSE(manager.Exec(QString(), &code));
    EXPECT_FALSE(code.isEmpty());
    EXPECT_TRUE(log.Contains("sql error :insert into tip values (?, ?) errcode = " + code)) << log.Text().toStdString();
    EXPECT_FALSE(log.Contains("pw-secret-4711"));
}

TEST_P(DatabaseManagerTest, TransactionCommitAndRollback)
{
    ASSERT_TRUE(manager.Connect());
    ASSERT_TRUE(manager.Transaction());
    ASSERT_TRUE(manager.Exec("insert into tip values (1, 'kept')"));
    ASSERT_TRUE(manager.Commit());
    ASSERT_TRUE(manager.Transaction());
    ASSERT_TRUE(manager.Exec("insert into tip values (2, 'dropped')"));
    ASSERT_TRUE(manager.Rollback());
    ASSERT_TRUE(manager.Exec("select NO from tip order by NO"));
    QStringList found;
    while (manager.GetQuery()->next())
        found << manager.GetQuery()->value(0).toString();
    EXPECT_EQ(found, QStringList{"1"});
}

// A worker thread never touches the owner's connection: it gets its own, with
// the same settings, and it goes away with the thread.
TEST_P(DatabaseManagerTest, WorkerThreadGetsItsOwnConnection)
{
    ASSERT_TRUE(manager.Connect());
    ASSERT_TRUE(manager.Exec("insert into tip values (1, 'from owner')"));
    const QString ownerConnection = manager.Connection().connectionName();
    EXPECT_EQ(ownerConnection, manager.DatabaseType());

    QString workerConnection, workerRead;
    bool workerInsert = false;
    qlonglong workerId = -2;
    std::thread worker([&] {
        workerConnection = manager.Connection().connectionName();
        workerInsert = manager.Exec("insert into tip values (2, 'from worker')");
        if (manager.Exec("select tip from tip where NO = 1") && manager.GetQuery()->next())
            workerRead = manager.GetQuery()->value(0).toString();
        if (GetParam() == Backend::MariaDB)
            workerId = DbTest::ConnectionId(manager);
    });
    worker.join();

    EXPECT_NE(workerConnection, ownerConnection);
    EXPECT_FALSE(workerConnection.isEmpty());
    EXPECT_TRUE(workerInsert);
    EXPECT_EQ(workerRead, "from owner");
    if (GetParam() == Backend::MariaDB) {
        EXPECT_NE(workerId, DbTest::ConnectionId(manager));
    }
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(workerConnection));

    ASSERT_TRUE(manager.Exec("select tip from tip where NO = 2"));
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toString(), "from worker");
}

TEST_P(DatabaseManagerTest, WorkerThreadGetsNothingWhenTheOwnerIsNotConnected)
{
    bool ran = true;
    QSqlQuery* query = reinterpret_cast<QSqlQuery*>(1);
    std::thread worker([&] {
        ran = manager.Exec("select 1");
        query = manager.GetQuery();
    });
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(query, nullptr);
}

TEST_P(DatabaseManagerTest, SecondManagerDoesNotTakeOverTheConnection)
{
    ASSERT_TRUE(manager.Connect());
    {
        DatabaseManager second;
        TestDb::Configure(second, *scratch);
        ASSERT_TRUE(second.Connect());
        EXPECT_NE(second.Connection().connectionName(), manager.Connection().connectionName());
        EXPECT_TRUE(second.Exec("insert into tip values (1, 'second')"));
    }
    EXPECT_EQ(manager.Connection().connectionName(), manager.DatabaseType());
    ASSERT_TRUE(manager.Exec("select tip from tip"));
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toString(), "second");
}

// The statement hook fails exactly the nth statement of a path (begins and
// commits count), and a commit it fails stores nothing of the group.
TEST_P(DatabaseManagerTest, TheStatementHookFailsTheNthStatementAndNothingElse)
{
    ASSERT_TRUE(manager.Connect());
    const auto path = [&] {
        if (!manager.Transaction())
            return false;
        if (!manager.Exec("insert into tip values (7, 'seven')") || !manager.Exec("update tip set tip = 'eight' where NO = 7")) {
            manager.Rollback();
            return false;
        }
        return manager.Commit();
    };
    const auto stored = [&] {
        EXPECT_TRUE(manager.Exec("select tip from tip where NO = 7"));
        return manager.GetQuery()->next() ? manager.GetQuery()->value(0).toString() : QString();
    };
    int steps = 0;
    {
        TestDb::FailingStatement counter;
        ASSERT_TRUE(path());
        steps = counter.Count();
        EXPECT_EQ(counter.Statements().first(), "begin");
        EXPECT_EQ(counter.Statements().last(), "commit");
    }
    EXPECT_EQ(steps, 4);
    ASSERT_TRUE(manager.Exec("delete from tip where NO = 7"));
    for (int n = 1; n <= steps; ++n) {
        {
            TestDb::FailingStatement fault(n);
            EXPECT_FALSE(path()) << "statement " << n;
            EXPECT_TRUE(fault.Failed()) << "statement " << n;
        }
        EXPECT_EQ(stored(), QString()) << "statement " << n << " failed, yet the group stayed";
    }
    ASSERT_TRUE(path());
    EXPECT_EQ(stored(), "eight");
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseManagerTest,
                         ::testing::Values(Backend::SQLite, Backend::MariaDB), DbTest::BackendParamName);

TEST(DatabaseManager, WithoutConnectionStatementsFailSilently)
{
    DatabaseManager manager;
    LogCapture log;
    EXPECT_EQ(manager.GetQuery(), nullptr);
    QString code = "untouched";
    EXPECT_FALSE(manager.Exec("select 1", &code));
    EXPECT_EQ(code, "untouched");
    QSqlError error(QString(), "previous", QSqlError::UnknownError, "42");
    EXPECT_FALSE(manager.Exec("select 1", error));
    EXPECT_EQ(error.nativeErrorCode(), "42");
    EXPECT_FALSE(manager.Transaction());
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();
}

TEST(DatabaseManager, BuiltInDefaults)
{
    DatabaseManager manager;
    EXPECT_EQ(manager.DatabaseType(), "QMYSQL");
    EXPECT_EQ(manager.Port(), 3306);
    EXPECT_EQ(manager.DatabaseName(), "test");
    EXPECT_EQ(manager.User(), "user");
    EXPECT_EQ(manager.GetDbFile(), "zeb.db");
}

// One answer to "is this a server database", whatever the spelling of the type.
TEST(DatabaseManager, ServerDatabaseTypes)
{
    const struct
    {
        const char* type;
        bool server;
    } cases[] = {{"QMYSQL", true},   {"qmysql", true},        {"QOCI", true}, {"QSQLITE", false},
                 {"SQLITECIPHER", false}, {"", false}, {"QPSQL", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsServerDatabaseType(c.type), c.server) << c.type;
        DatabaseManager manager;
        manager.SetDatabaseType(c.type);
        EXPECT_EQ(manager.IsServerDatabase(), c.server) << c.type;
    }
}

namespace {

struct ConnectFailure
{
    const char* name;
    const char* type;
    enum FileKind { NoFile, EmptySqlite, Missing } file;
    const char* expected;
    bool sharedQuery; // the connection opened although Connect failed
};

class ConnectFailureTest : public ::testing::TestWithParam<ConnectFailure> {};

} // namespace

TEST_P(ConnectFailureTest, FailsWithAClearLogLine)
{
    const ConnectFailure& c = GetParam();
    QTemporaryDir dir;
    DatabaseManager manager;
    manager.SetDatabaseType(c.type);
    QString file = dir.filePath("zeb.db");
    if (c.file == ConnectFailure::EmptySqlite) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // an empty file is an empty SQLite database
    }
    manager.SetSqliteFile(c.file == ConnectFailure::NoFile ? QString() : file);
    LogCapture log;
    EXPECT_FALSE(manager.Connect());
    EXPECT_TRUE(log.Contains(QString(c.expected).replace("%1", file))) << log.Text().toStdString();
    EXPECT_EQ(manager.GetQuery() != nullptr, c.sharedQuery);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFailureTest,
    ::testing::Values(
        ConnectFailure{"SqliteFileMissing", "QSQLITE", ConnectFailure::Missing, "sqlite file NOT exists:%1", false},
        ConnectFailure{"CipherFileMissing", "SQLITECIPHER", ConnectFailure::Missing, "sqlite file NOT exists:%1", false},
        ConnectFailure{"SqliteWithoutSecuTable", "QSQLITE", ConnectFailure::EmptySqlite,
                       "Failed to connect to SQLite DB file:%1", true},
        ConnectFailure{"UnsupportedType", "QDB2", ConnectFailure::NoFile, "NOT supported database type:QDB2", false},
        ConnectFailure{"OracleNotBuilt", "QOCI", ConnectFailure::NoFile,
                       "Qt SQL driver QOCI is not available on this system, cannot connect.", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseManagerMariaDb, WrongPasswordIsLoggedWithoutIt)
{
    VELK_NEED_BACKEND(Backend::MariaDB);
    TestDb::Scratch scratch(Backend::MariaDB);
    ASSERT_TRUE(scratch.ok());
    DatabaseManager manager;
    TestDb::Configure(manager, scratch);
    manager.SetPassword("wrong-pw-1234");
    LogCapture log;
    EXPECT_FALSE(manager.Connect());
    const TestDb::MariaDbParams p = TestDb::MariaDb();
    EXPECT_TRUE(log.Contains(QString("Failed to connect to QMYSQL DB with %1:%2, db:%3, user:%4\nerrcode=1045,")
                                 .arg(p.host).arg(p.port).arg(scratch.name(), p.user)))
        << log.Text().toStdString();
    EXPECT_FALSE(log.Contains("wrong-pw-1234"));
    EXPECT_EQ(manager.GetQuery(), nullptr);
}

TEST(Facade, InstalledDatabaseUntilItGoes)
{
    EXPECT_EQ(GetDatabase(), nullptr);
    {
        DatabaseManager manager;
        InstallDatabase(&manager);
        EXPECT_EQ(GetDatabase(), &manager);
    }
    EXPECT_EQ(GetDatabase(), nullptr);
}

namespace {

int BusyWaitOf(QSqlDatabase db)
{
    QSqlQuery query(db);
    return query.exec("pragma busy_timeout") && query.next() ? query.value(0).toInt() : -1;
}

// A write of the interface's thread after a read met the file held: a save
// alone, or a group's write with its commit.
struct HeldWrite
{
    const char* name;
    bool group;
};

void PrintTo(const HeldWrite& write, std::ostream* os)
{
    *os << write.name;
}

class HeldFileWrite : public ::testing::TestWithParam<HeldWrite>
{
};

} // namespace

// The windows wait for the main connection's statements: it waits a second
// for a SQLite file that another connection holds, where a worker thread waits
// five; once a statement failed on the held file the next reads are first
// asked without waiting, and once more with the wait when the file is still
// held. A write (a save, a take-up's group and its
// commit) still waits its second: when the file is let go within it, the write
// is stored, where without a wait it was lost to a hold of a moment.
TEST_P(HeldFileWrite, TheMainConnectionWaitsBrieflyForAHeldFileAndAWriteKeepsItsWait)
{
    const HeldWrite& write = GetParam();
    TestDb::Scratch scratch(Backend::SQLite);
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    CountedSleeps counting;
    DatabaseManager manager;
    TestDb::Configure(manager, scratch);
    ASSERT_TRUE(manager.Connect());
    EXPECT_EQ(BusyWaitOf(manager.Connection()), DatabaseManager::kInterfaceBusyWaitMs);
    int workerWait = -2;
    std::thread worker([&] { workerWait = BusyWaitOf(manager.Connection()); });
    worker.join();
    EXPECT_EQ(workerWait, DatabaseManager::kWorkerBusyWaitMs);

    const QString holder = DbTest::UniqueName("holder");
    {
        QSqlDatabase other = scratch.Open(holder);
        QSqlQuery hold(other);
        ASSERT_TRUE(hold.exec("begin exclusive")) << hold.lastError().text().toStdString();
        QSqlError error;
        EXPECT_FALSE(manager.Exec("select count(*) from tip", error));
        EXPECT_EQ(error.nativeErrorCode().toInt() & 0xff, 5) << error.nativeErrorCode().toStdString();
        EXPECT_GT(CountedSleeps::sleeps, 0) << "the first read waits for the file";
        CountedSleeps::sleeps = 0;
        EXPECT_FALSE(manager.Exec("select count(*) from tip", error));
        EXPECT_GT(CountedSleeps::sleeps, 0) << "the next read is asked once more with the wait";

        // The holder lets go during the write's wait.
        CountedSleeps::atFirstSleep = [&hold] { ASSERT_TRUE(hold.exec("rollback")); };
        if (write.group) {
            ASSERT_TRUE(manager.Transaction());
        }
        EXPECT_TRUE(manager.Exec("insert into tip (NO, tip) values (9001, 'kept')", error)) << error.text().toStdString();
        if (write.group) {
            EXPECT_TRUE(CommitOrRollBack(manager, QStringLiteral("tip")).Stored());
        }
        EXPECT_GT(CountedSleeps::sleeps, 0) << "the write waited";
        EXPECT_FALSE(CountedSleeps::atFirstSleep) << "the holder let go during the write's wait";
        QSqlQuery check(other);
        ASSERT_TRUE(check.exec("select tip from tip where NO = 9001") && check.next());
        EXPECT_EQ(check.value(0).toString(), "kept");
    }
    QSqlDatabase::removeDatabase(holder);
    EXPECT_EQ(BusyWaitOf(manager.Connection()), DatabaseManager::kInterfaceBusyWaitMs);
}

// A read that meets the file held after an earlier one failed on it is not
// failed at once: a hold that ends within the short wait lets it through.
// Before, every read failed at once until some statement went through.
TEST(HeldFileRead, AReadAfterABusyOneWaitsOnceForAHoldThatEnds)
{
    TestDb::Scratch scratch(Backend::SQLite);
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    CountedSleeps counting;
    DatabaseManager manager;
    TestDb::Configure(manager, scratch);
    ASSERT_TRUE(manager.Connect());
    const QString holder = DbTest::UniqueName("holder");
    {
        QSqlDatabase other = scratch.Open(holder);
        QSqlQuery hold(other);
        ASSERT_TRUE(hold.exec("begin exclusive")) << hold.lastError().text().toStdString();
        QSqlError error;
        ASSERT_FALSE(manager.Exec("select count(*) from tip", error));
        CountedSleeps::atFirstSleep = [&hold] { ASSERT_TRUE(hold.exec("rollback")); };
        EXPECT_TRUE(manager.Exec("select count(*) from tip", error)) << error.text().toStdString();
        EXPECT_FALSE(CountedSleeps::atFirstSleep) << "the holder let go during the read's wait";
    }
    QSqlDatabase::removeDatabase(holder);
    EXPECT_EQ(BusyWaitOf(manager.Connection()), DatabaseManager::kInterfaceBusyWaitMs);
}

INSTANTIATE_TEST_SUITE_P(Writes, HeldFileWrite,
                         ::testing::Values(HeldWrite{"aSave", false}, HeldWrite{"aGroupAndItsCommit", true}),
                         [](const ::testing::TestParamInfo<HeldWrite>& info) { return info.param.name; });

namespace {

// The database away from the interface's connection for a while (AwayDatabase).
class DatabaseAway : public DatabaseManagerTest
{
protected:
    void SetUp() override
    {
        DatabaseManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        away = std::make_unique<TestDb::AwayDatabase>(manager, *scratch);
        ASSERT_TRUE(away->ok());
        ASSERT_TRUE(manager.Connect());
    }
    void TearDown() override { away.reset(); }

    void GoAway() { away->GoAway(); }
    void ComeBack() { away->ComeBack(); }

    std::unique_ptr<TestDb::AwayDatabase> away;
};

} // namespace

// Reads of a window once a second while the database is away fill the log
// with the same failure. The outage is written once when it starts, with the
// first failure's statement and its cause, and once when the database answers
// again, with the count of reads it failed; a write and an ordinary failure
// keep their own two lines.
TEST_P(DatabaseAway, AnOutageIsLoggedWhenItStartsAndWhenItEnds)
{
    GoAway();
    LogCapture log;
    constexpr int kReads = 6;
    QSqlError first;
    ASSERT_FALSE(manager.Exec("select count(*) from tip", first));
    for (int i = 1; i < kReads; ++i) {
        QSqlError error;
        EXPECT_FALSE(manager.Exec("select count(*) from tip", error)) << i;
    }
    // A write that fails meanwhile keeps its own lines: which save failed
    // is not a count.
    QSqlError write;
    EXPECT_FALSE(manager.Exec("delete from tip where 1 = 0", write));
    const QStringList whileAway = log.Messages();
    ComeBack();
    QSqlError error;
    ASSERT_TRUE(manager.Exec("select count(*) from tip", error)) << error.text().toStdString();
    ASSERT_TRUE(manager.Exec("select count(*) from tip", error));
    const int failed = kReads + (GetParam() == Backend::MariaDB ? 1 : 0); // the read that set off the probe
    const QStringList lines = log.Messages();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(whileAway.size(), 3) << whileAway.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("sql error :select count(*) from tip errcode = " + first.nativeErrorCode()))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(first.text())) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("sql error :delete from tip where 1 = 0")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(write.text())) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("%1 reads failed").arg(failed))) << lines[3].toStdString();
    EXPECT_EQ(log.Levels("sql error :"), "CC");

    // A failure that is no outage is written in full each time.
    LogCapture after;
    EXPECT_FALSE(manager.Exec("select * from no_such_table", error));
    EXPECT_FALSE(manager.Exec("select * from no_such_table", error));
    EXPECT_EQ(after.Messages().size(), 4) << after.Text().toStdString();
}

// The exit's last save may wait for the server after a lost link: it asks at
// once, though a probe found no server a moment ago, and waits for that one
// answer only; a server back within the probes' spacing is found so.
TEST_P(DatabaseAway, TheExitsOpenAsksAtOnceAndWaitsForOneAnswer)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "a lost link and its probes are a server's";
    GoAway();
    QSqlError error;
    EXPECT_FALSE(manager.Exec("select count(*) from tip", error));
    EXPECT_FALSE(manager.EnsureOpen()) << "the server is asked";
    manager.WaitForServerProbe();
    EXPECT_FALSE(manager.EnsureOpen()) << "no server found; the next probe waits for the spacing";
    const int probes = manager.ServerProbes();
    EXPECT_FALSE(manager.EnsureOpenWaiting()) << "still away";
    EXPECT_EQ(manager.ServerProbes(), probes + 1) << "one probe, whatever the spacing";

    ASSERT_NO_FATAL_FAILURE(away->ServerBack(false));
    EXPECT_FALSE(manager.EnsureOpen()) << "within the spacing nothing is asked";
    EXPECT_EQ(manager.ServerProbes(), probes + 1);
    EXPECT_TRUE(manager.EnsureOpenWaiting());
    EXPECT_EQ(manager.ServerProbes(), probes + 2);
    EXPECT_TRUE(manager.Exec("select count(*) from tip", error)) << error.text().toStdString();
}

// The readers that run on a query of their own (the close-outs' sums, read by
// the trade lists and the hedge managers every few seconds) go through the
// layer like the rest: while away, each failure is counted in the outage, no
// line of its own; with the server back, such a read alone finds it.
TEST_P(DatabaseAway, ReadsOnAQueryOfTheirOwnAreCountedAndFindTheServerBack)
{
    InstallDatabase(&manager);
    GoAway();
    LogCapture log;
    QSqlError error;
    ASSERT_FALSE(manager.Exec("select count(*) from tip", error));
    constexpr int kReads = 3;
    std::map<QString, double> sums;
    for (int i = 0; i < kReads; ++i)
        EXPECT_FALSE(SumTerminatedNotionalByTrade(20240306, sums)) << i;
    const QStringList whileAway = log.Messages();
    EXPECT_EQ(whileAway.size(), 1) << whileAway.join('\n').toStdString();

    ASSERT_NO_FATAL_FAILURE(away->ServerBack());
    bool read = SumTerminatedNotionalByTrade(20240306, sums);
    if (!read) {
        // The server is asked on a thread of its own; the next read opens.
        manager.WaitForServerProbe();
        read = SumTerminatedNotionalByTrade(20240306, sums);
    }
    EXPECT_TRUE(read) << "no other statement ran: the read itself finds the server";
    const QStringList lines = log.Messages();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("The database answers again"))) << lines[1].toStdString();
    InstallDatabase(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseAway, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         DbTest::BackendParamName);

// A statement that changes data goes to the server at most once, also when
// the link breaks around it; reads still run again after a reopen. The cuts
// come from a proxy between the manager and the test MariaDB.
#include "DbTestSupport.h"
#include "support/CutProxy.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using DbTest::LogCapture;
using TestDb::Backend;
using TestDb::CutProxy;

namespace {

class WriteOnceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(Backend::MariaDB);
        scratch = std::make_unique<TestDb::Scratch>(Backend::MariaDB);
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        proxy = std::make_unique<CutProxy>(TestDb::MariaDb().host, TestDb::MariaDb().port);
        ASSERT_TRUE(proxy->ok());
        TestDb::Configure(manager, *scratch);
        manager.SetServer(QStringLiteral("127.0.0.1"));
        manager.SetPort(proxy->port());
        ASSERT_TRUE(manager.Connect());
        ASSERT_TRUE(manager.Exec("insert into book (BookID, BookName, BookAccount) values (1, 'one', 10)"));
        ASSERT_FALSE(proxy->SawTls()) << "the proxy can only cut a plain stream";
    }

    void TearDown() override { InstallDatabase(nullptr); }

    // Read on a connection of its own, past the proxy.
    QString Value(const QString& sql)
    {
        QSqlDatabase db = scratch->Open(DbTest::UniqueName("check"));
        QSqlQuery query(db);
        if (!query.exec(sql) || !query.next())
            return "failed: " + query.lastError().text();
        return query.value(0).toString();
    }

    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<CutProxy> proxy;
    DatabaseManager manager;
};

// One write, with the value its table shows when it ran once and when it did
// not run at all.
struct Write
{
    const char* name;
    const char* word; // what the proxy watches for
    std::function<bool(DatabaseManager&, QSqlError&)> run;
    const char* check;
    const char* once;
    const char* never;
};

bool RunText(DatabaseManager& manager, const QString& sql, QSqlError& error)
{
    QSqlQuery query(manager.Connection());
    return manager.Run(query, sql, &error);
}

bool RunBound(DatabaseManager& manager, const QString& sql, const QVariantList& values, QSqlError& error)
{
    QSqlQuery query(manager.Connection());
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return manager.Run(query, QString(), &error);
}

bool ExecBound(DatabaseManager& manager, const QString& sql, const QVariantList& values, QSqlError& error)
{
    QSqlQuery* query = manager.GetQuery();
    query->prepare(sql);
    for (const QVariant& value : values)
        query->addBindValue(value);
    return manager.Exec(QString(), error);
}

const char* const kKeyless = "insert into sync_log values (7, '2026-01-02 03:04:05', null, 'cut')";
const char* const kKeylessBound = "insert into sync_log values (?, '2026-01-02 03:04:05', null, ?)";
const char* const kIncrement = "update book set BookAccount = BookAccount + 1 where BookID = 1";
const char* const kIncrementBound = "update book set BookAccount = BookAccount + ? where BookID = ?";
const char* const kKeyed = "insert into book (BookID, BookName) values (2, 'cut')";
const char* const kKeyedBound = "insert into book (BookID, BookName) values (?, ?)";

const Write kWrites[] = {
    {"keylessRun", "sync_log", [](DatabaseManager& m, QSqlError& e) { return RunText(m, kKeyless, e); },
     "select count(*) from sync_log", "1", "0"},
    {"keylessRunBound", "sync_log",
     [](DatabaseManager& m, QSqlError& e) { return RunBound(m, kKeylessBound, {7, "cut"}, e); },
     "select count(*) from sync_log", "1", "0"},
    {"keylessExec", "sync_log", [](DatabaseManager& m, QSqlError& e) { return m.Exec(kKeyless, e); },
     "select count(*) from sync_log", "1", "0"},
    {"keylessExecBound", "sync_log",
     [](DatabaseManager& m, QSqlError& e) { return ExecBound(m, kKeylessBound, {7, "cut"}, e); },
     "select count(*) from sync_log", "1", "0"},
    {"incrementRun", "BookAccount + ", [](DatabaseManager& m, QSqlError& e) { return RunText(m, kIncrement, e); },
     "select BookAccount from book where BookID = 1", "11", "10"},
    {"incrementExecBound", "BookAccount + ",
     [](DatabaseManager& m, QSqlError& e) { return ExecBound(m, kIncrementBound, {1, 1}, e); },
     "select BookAccount from book where BookID = 1", "11", "10"},
    {"keyedExec", "'cut'", [](DatabaseManager& m, QSqlError& e) { return m.Exec(kKeyed, e); },
     "select count(*) from book where BookID = 2", "1", "0"},
    {"keyedRunBound", "insert into book",
     [](DatabaseManager& m, QSqlError& e) { return RunBound(m, kKeyedBound, {2, "cut"}, e); },
     "select count(*) from book where BookID = 2", "1", "0"},
};

// The server is away when the link is lost: the read's reopen fails and the
// connection stays closed. Once the server is back at its address, the
// connection opens again and the statement runs (a desk whose database was
// restarted at midnight takes its day up once it is back); the statement that
// finds it closed opens nothing in its own path, where the windows would wait
// for it: a probe on a thread of its own asks the server, and the first
// statement after its answer opens the connection.
TEST_F(WriteOnceTest, AConnectionLeftClosedOpensAgainOnceTheServerIsBack)
{
    const int port = proxy->port();
    QSqlError error;
    ASSERT_TRUE(RunText(manager, "select count(*) from book", error));
    proxy.reset();
    EXPECT_FALSE(RunText(manager, "select count(*) from book", error));
    EXPECT_FALSE(manager.Connection().isOpen()) << "the reopen found no server";
    EXPECT_EQ(manager.ServerProbes(), 0);
    proxy = std::make_unique<CutProxy>(TestDb::MariaDb().host, TestDb::MariaDb().port, port);
    ASSERT_TRUE(proxy->ok());
    ASSERT_EQ(proxy->port(), port);
    EXPECT_FALSE(RunText(manager, "select count(*) from book", error)) << "opened in the statement's path";
    EXPECT_EQ(manager.ServerProbes(), 1);
    manager.WaitForServerProbe();
    QSqlQuery query(manager.Connection());
    ASSERT_TRUE(manager.Run(query, "select count(*) from book", &error)) << error.text().toStdString();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
    EXPECT_TRUE(manager.Exec("insert into book (BookID, BookName, BookAccount) values (2, 'two', 20)"));
    EXPECT_EQ(Value("select count(*) from book"), "2");
}

// While the server stays away, the main connection's statements fail at once
// and the server is asked on a thread of its own at most every 5 s of a
// monotonic clock, whatever the desk's clock does (here it stands still, then
// goes back a day). Once it is back, the first statement after the next probe
// goes through: the spacing does not grow, so a server back 5.5 s after the
// seventh probe is in use 5.5 s later, not up to a minute later.
TEST_F(WriteOnceTest, WhileTheServerIsAwayItIsAskedEveryFewSecondsOfAMonotonicClock)
{
    constexpr int32_t kDay = 20260105;
    MoveClockTo(kDay, 10 * 3600 * 1000);
    int64_t steady = 1000000;
    manager.SetProbeClock([&steady] { return steady; });
    QSqlError error;
    proxy.reset();
    EXPECT_FALSE(RunText(manager, "select count(*) from book", error));
    ASSERT_FALSE(manager.Connection().isOpen());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(RunText(manager, "select count(*) from book", error));
    EXPECT_EQ(manager.ServerProbes(), 1) << "one probe for five statements at the same time";
    // Each step: 2.5 s on, nothing asked; 5.5 s on from the probe before, one more.
    for (int probes = 2; probes <= 7; ++probes) {
        SCOPED_TRACE(probes);
        manager.WaitForServerProbe();
        if (probes == 5)
            MoveClockTo(kDay - 1, 10 * 3600 * 1000);  // the desk's clock set back a day
        steady += 2500;
        EXPECT_FALSE(RunText(manager, "select count(*) from book", error));
        EXPECT_EQ(manager.ServerProbes(), probes - 1);
        steady += 3000;
        EXPECT_FALSE(RunText(manager, "select count(*) from book", error));
        EXPECT_EQ(manager.ServerProbes(), probes);
    }
    manager.WaitForServerProbe();
    proxy = std::make_unique<CutProxy>(TestDb::MariaDb().host, TestDb::MariaDb().port, manager.Port());
    ASSERT_TRUE(proxy->ok());
    steady += 5500;
    EXPECT_FALSE(RunText(manager, "select count(*) from book", error)) << "opened in the statement's path";
    EXPECT_EQ(manager.ServerProbes(), 8);
    manager.WaitForServerProbe();
    QSqlQuery query(manager.Connection());
    ASSERT_TRUE(manager.Run(query, "select count(*) from book", &error)) << error.text().toStdString();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
    manager.SetProbeClock({});
    MoveClockTo(0, 0);
}

// A link that goes silent under a read of the interface's connection (the
// server's host hanging, a cable pulled) fails the read as lost after the
// read timeout; the read is then asked once more on a new link and answers.
// Before, the read waited as long as the network let it.
TEST_F(WriteOnceTest, ALinkGoneSilentUnderAReadIsLostAfterTheReadTimeout)
{
    proxy->Arm("count(*)", CutProxy::Cut::Silent);
    QSqlError error;
    EXPECT_TRUE(manager.Exec("select count(*) from book", error)) << error.text().toStdString();
    EXPECT_TRUE(proxy->CutDone());
    ASSERT_TRUE(manager.GetQuery()->next());
    EXPECT_EQ(manager.GetQuery()->value(0).toInt(), 1);
}

// A server that takes the connection and never answers (a host hanging, a
// port forwarded to nothing) holds an open for a few seconds at most, not as
// long as the network lets it.
TEST(ConnectTimeout, AServerThatNeverAnswersFailsTheOpen)
{
    VELK_NEED_BACKEND(Backend::MariaDB);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 4), 0);  // never accepted: the kernel takes the link, nobody answers
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    DatabaseManager manager;
    manager.SetServer(QStringLiteral("127.0.0.1"));
    manager.SetPort(ntohs(address.sin_port));
    manager.SetDatabaseName(QStringLiteral("none"));
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(manager.Connect());
    // The longest timeout an open is given, twice over for a loaded machine:
    // an open left to the network would wait minutes, or for ever.
    const qint64 bound = 2 * DatabaseManager::kWorkerConnectTimeoutS * 1000;
    EXPECT_LT(waited.elapsed(), bound) << "the open failed after " << waited.elapsed() << " ms";
    ::close(listener);
}

} // namespace

// The server ran the write and only its answer was lost: the write is stored
// once, and the caller and the log are told the outcome is unknown.
TEST_F(WriteOnceTest, LostReplyLeavesOneWriteAndAnUnknownOutcome)
{
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        ASSERT_TRUE(manager.Exec("delete from sync_log") && manager.Exec("update book set BookAccount = 10") &&
                    manager.Exec("delete from book where BookID = 2"));
        proxy->Arm(write.word, CutProxy::Cut::DropReply);
        LogCapture log;
        QSqlError error;
        EXPECT_FALSE(write.run(manager, error));
        EXPECT_TRUE(proxy->CutDone());
        EXPECT_TRUE(IsOutcomeUnknown(error)) << error.nativeErrorCode().toStdString() << " "
                                             << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(OutcomeUnknownText()));
        EXPECT_EQ(proxy->Forwarded(), 1) << "sent twice";
        EXPECT_EQ(Value(write.check).toStdString(), write.once);
        EXPECT_FALSE(log.Contains("sql error")) << log.Text().toStdString();
        if (QString(write.name).contains("Exec")) {
            EXPECT_TRUE(log.Contains("sql outcome unknown :")) << log.Text().toStdString();
        }
        // The next statement finds the link gone and reopens it.
        EXPECT_TRUE(manager.Exec("select 1"));
    }
}

// The link closed before the write reached the server: to the client that
// looks like a lost reply, so the write is not sent again either.
TEST_F(WriteOnceTest, LinkClosedBeforeTheWriteIsNotSentAgain)
{
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        ASSERT_TRUE(manager.Exec("delete from sync_log") && manager.Exec("update book set BookAccount = 10") &&
                    manager.Exec("delete from book where BookID = 2"));
        proxy->Arm(write.word, CutProxy::Cut::CloseBefore);
        QSqlError error;
        EXPECT_FALSE(write.run(manager, error));
        EXPECT_TRUE(proxy->CutDone());
        EXPECT_TRUE(IsOutcomeUnknown(error)) << error.nativeErrorCode().toStdString();
        EXPECT_EQ(proxy->Forwarded(), 0) << "sent after the cut";
        EXPECT_EQ(Value(write.check).toStdString(), write.never);
    }
}

// A read may run again: its lost answer is fetched after a reopen.
TEST_F(WriteOnceTest, LostReplyOfAReadIsFetchedAgain)
{
    const struct
    {
        const char* name;
        const char* word;
        CutProxy::Cut cut;
    } cuts[] = {{"dropReply", "from book", CutProxy::Cut::DropReply},
                {"closeBefore", "from book", CutProxy::Cut::CloseBefore}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        proxy->Arm(cut.word, cut.cut);
        QSqlQuery query(manager.Connection());
        QSqlError error;
        bool reopened = false;
        ASSERT_TRUE(manager.Run(query, "select BookName from book where BookID = 1", &error, &reopened));
        EXPECT_TRUE(reopened);
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "one");
        EXPECT_TRUE(proxy->CutDone());

        proxy->Arm(cut.word, cut.cut);
        QSqlQuery* shared = manager.GetQuery();
        shared->prepare("select BookName from book where BookID = ?");
        shared->addBindValue(1);
        ASSERT_TRUE(manager.Exec(QString()));
        ASSERT_TRUE(shared->next());
        EXPECT_EQ(shared->value(0).toString(), "one");
    }
}

// After a reopen the caller learns how the run that counted ended, not the
// lost connection that came first.
TEST_F(WriteOnceTest, ErrorOfTheRunAfterTheReopenIsReported)
{
    proxy->Arm("no_such_table", CutProxy::Cut::DropReply);
    LogCapture log;
    QSqlError error;
    EXPECT_FALSE(manager.Exec("select * from no_such_table", error));
    EXPECT_EQ(error.nativeErrorCode().toStdString(), "1146");
    EXPECT_TRUE(log.Contains("sql error :select * from no_such_table errcode = 1146")) << log.Text().toStdString();
}

// The case the reconnect rule exists for: a session the server ended while it
// was idle is reopened before the write goes out, and the write is stored
// once and reported as stored.
TEST_F(WriteOnceTest, SessionDroppedWhileIdleTakesOneWrite)
{
    DbTest::MariaDbAdmin admin;
    ASSERT_TRUE(admin.ok());
    const struct
    {
        const char* name;
        std::function<void()> drop;
    } drops[] = {
        {"kill", [&] { ASSERT_TRUE(admin.Kill(DbTest::ConnectionId(manager))); }},
        {"waitTimeout",
         [&] {
             ASSERT_TRUE(manager.Exec("set session wait_timeout = 1"));
             QThread::msleep(2500);
         }},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.name);
        ASSERT_TRUE(manager.Exec("delete from sync_log"));
        const qlonglong before = DbTest::ConnectionId(manager);
        drop.drop();
        LogCapture log;
        QSqlError error;
        EXPECT_TRUE(manager.Exec(kKeyless, error)) << error.text().toStdString();
        EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();
        EXPECT_NE(DbTest::ConnectionId(manager), before);
        EXPECT_EQ(Value("select count(*) from sync_log").toStdString(), "1");

        // The bound form too: prepared on the dead link, prepared again after the reopen.
        ASSERT_TRUE(manager.Exec("delete from sync_log"));
        drop.drop();
        EXPECT_TRUE(ExecBound(manager, kKeylessBound, {8, "bound"}, error)) << error.text().toStdString();
        EXPECT_EQ(Value("select count(*) from sync_log where OpCode = 8").toStdString(), "1");
    }
}

// A commit whose reply never came: whether the server committed is not known,
// so the helper says so (never "failed") and logs it once at critical level.
// Its reply dropped, the group is stored; the link closed before it went
// out, nothing is; the client cannot tell the two apart.
TEST_F(WriteOnceTest, LostCommitReplyIsAnUnknownOutcome)
{
    const struct
    {
        const char* name;
        CutProxy::Cut cut;
        const char* stored;
    } cuts[] = {{"dropReply", CutProxy::Cut::DropReply, "1"}, {"closeBefore", CutProxy::Cut::CloseBefore, "0"}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        ASSERT_TRUE(manager.Exec("delete from book where BookID = 3"));
        ASSERT_TRUE(manager.Transaction());
        ASSERT_TRUE(manager.Exec("insert into book (BookID, BookName) values (3, 'group')"));
        proxy->Arm("commit", cut.cut);
        LogCapture log;
        const CommitResult result = CommitOrRollBack(manager, QStringLiteral("of a test group"));
        EXPECT_TRUE(proxy->CutDone());
        EXPECT_EQ(result.outcome, WriteOutcome::Unknown);
        EXPECT_TRUE(IsOutcomeUnknown(result.error)) << result.error.nativeErrorCode().toStdString();
        EXPECT_EQ(result.Message(QStringLiteral("失败")), OutcomeUnknownText());
        EXPECT_TRUE(log.Contains("sql outcome unknown :commit of a test group errcode = 20")) << log.Text().toStdString();
        EXPECT_FALSE(log.Contains("sql error")) << log.Text().toStdString();
        EXPECT_EQ(Value("select count(*) from book where BookID = 3").toStdString(), cut.stored);
        EXPECT_TRUE(manager.Exec("select 1")) << "the next statement reopens the link";
    }

    // A commit that ends normally is stored, with nothing logged.
    ASSERT_TRUE(manager.Transaction());
    ASSERT_TRUE(manager.Exec("update book set BookName = 'again' where BookID = 1"));
    LogCapture log;
    EXPECT_EQ(CommitOrRollBack(manager, QStringLiteral("of a test group")).outcome, WriteOutcome::Stored);
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();
    EXPECT_EQ(Value("select BookName from book where BookID = 1").toStdString(), "again");
}

// An unknown outcome is told by its own code, not by the words shown to the
// user: a driver error that happens to carry them is an ordinary failure.
TEST(OutcomeUnknownMark, IsACodeOfItsOwn)
{
    const QSqlError lost("Lost connection to server during query", "", QSqlError::StatementError, "2013");
    const QSqlError marked = OutcomeUnknownError(lost);
    EXPECT_TRUE(IsOutcomeUnknown(marked));
    EXPECT_TRUE(IsOutcomeUnknownCode(marked.nativeErrorCode()));
    EXPECT_EQ(PlainNativeCode(marked.nativeErrorCode()), "2013");
    EXPECT_TRUE(marked.text().contains(OutcomeUnknownText()));
    EXPECT_FALSE(IsOutcomeUnknown(lost));
    // The sentence alone, from a driver, with a lost-link code.
    EXPECT_FALSE(IsOutcomeUnknown(QSqlError(OutcomeUnknownText(), "", QSqlError::UnknownError, "2013")));
    EXPECT_FALSE(IsOutcomeUnknown(QSqlError(OutcomeUnknownText(), "", QSqlError::TransactionError, "2006")));
    // What the user reads for a code handed back by Exec.
    EXPECT_EQ(WriteFailureTitle(marked.nativeErrorCode(), "未能正确插入数据库"), QString::fromUtf8("结果未知"));
    EXPECT_EQ(WriteFailureText(marked.nativeErrorCode(), "insert x"), OutcomeUnknownText() + "\ninsert x");
    EXPECT_EQ(WriteFailureTitle("1062", "未能正确插入数据库"), QString::fromUtf8("未能正确插入数据库"));
    EXPECT_EQ(WriteFailureText("1062", "insert x"), QString::fromUtf8("错误代码：1062\ninsert x"));
}

TEST(ReadOnlyStatement, LeadingWordDecides)
{
    const struct
    {
        const char* sql;
        bool reads;
    } cases[] = {
        {"select 1", true},
        {"  SELECT * from book", true},
        {"(select 1) union (select 2)", true},
        {"/* note */ select 1", true},
        {"-- note\nshow tables", true},
        {"describe book", true},
        {"explain select 1", true},
        {"insert into book values (1)", false},
        {"update book set BookAccount = BookAccount + 1", false},
        {"delete from book", false},
        {"replace into book values (1)", false},
        {"set session wait_timeout = 1", false},
        {"selected", false},
        {"", false},
        {"/* select */ delete from book", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsReadOnlyStatement(c.sql), c.reads) << c.sql;
}

#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QThreadStorage>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

class QSqlQuery;
class QThread;

// True for a backend reached over a network link (MySQL/MariaDB, Oracle),
// false for a local file (SQLite, encrypted SQLite). The one test of "is this
// a server database": a server session can be lost, and speaks the server's
// dialect (of the two, only MySQL/MariaDB opens on this platform).
bool IsServerDatabaseType(const QString& type);

// The program's database connection: MySQL/MariaDB ("QMYSQL"), Oracle ("QOCI",
// not built on this platform), a SQLite file ("QSQLITE") or an encrypted SQLite
// file ("SQLITECIPHER").
//
// Threads: a QSqlDatabase may only be used by the thread that opened it. The
// thread that runs Connect owns the main connection (registered under the type
// text, e.g. "QMYSQL"); any other thread that runs a statement through the
// manager gets a connection and a shared query of its own with the same
// settings, opened on first use and closed when that thread ends. GetQuery,
// Connection and Reopen likewise answer for the calling thread.
//
// The main connection is the interface's (Connect runs on the application's
// thread): the windows wait for its statements, so it waits briefly for a
// SQLite file another connection holds (a read outside a group first asks
// without waiting while the file is known to be held, then once more with
// the wait; a write and a group keep the wait),
// opens a server connection within a short time, and is not opened again in
// a statement's path while the server is away (see EnsureOpen).
class DatabaseManager
{
public:
    DatabaseManager();
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // Settings, applied before Connect. Defaults are the built-in ones; the
    // password and the cipher key are never logged.
    void SetDatabaseType(const QString& type);
    void SetSqliteFile(const QString& path);
    void SetServer(const QString& host);
    void SetPort(int port);
    void SetDatabaseName(const QString& name);
    void SetUser(const QString& user);
    void SetPassword(const QString& password);
    void SetCipherKey(const QString& key);

    QString DatabaseType() const { return type; }
    bool IsServerDatabase() const { return IsServerDatabaseType(type); }
    QString Server() const { return host; }
    int Port() const { return port; }
    QString DatabaseName() const { return dbName; }
    QString User() const { return user; }
    QString GetDbFile() const { return sqliteFile; }

    bool Connect();

    // The one way a statement runs, on the shared query or on a query of the
    // caller's own over the calling thread's connection: an empty statement
    // runs the query's prepared one. Logs nothing.
    //
    // Reconnect rule. A MySQL/MariaDB session that is gone shows as the client
    // error 2006 or 2013; 2013 also comes when the server ran the statement
    // and only its reply was lost, so a failed run cannot tell "never ran"
    // from "ran". Hence:
    // - a statement that only reads (IsReadOnlyStatement) that fails with
    //   2006 or 2013 is run once more after a reopen (prepared and bound
    //   again);
    // - a statement that changes data is sent at most once. Before it goes to
    //   a server the link is checked with "select 1" under the read rule, so a
    //   session dropped while idle (KILL, wait_timeout) is reopened first. If
    //   the statement itself then fails with 2006 or 2013, it is not sent
    //   again and its outcome is unknown (IsOutcomeUnknown on `error`);
    // - inside a transaction nothing is checked or run again: a lost session
    //   took the transaction's earlier statements with it;
    // - a connection a failed reopen left closed is opened again first
    //   (EnsureOpen), outside a transaction.
    // `error` receives the error of the run that counted (the one after a
    // reopen when there was one); after a successful run that needed a reopen
    // it holds the lost-connection error that caused it. `reopened` tells
    // whether the connection was reopened.
    bool Run(QSqlQuery& query, const QString& sql, QSqlError* error = nullptr, bool* reopened = nullptr);
    // One statement on the calling thread's shared query (Run's rule); an
    // empty statement runs the query's prepared statement (bind secrets
    // there). A failure is logged ("sql error :..." or, for a write whose
    // reply was lost, "sql outcome unknown :...").
    bool Exec(const QString& sql, QString* nativeErrorCode = nullptr);
    // The same, the error of the run that counted in `error`.
    bool Exec(const QString& sql, QSqlError& error);
    // Null before a successful open.
    QSqlQuery* GetQuery();

    bool Transaction();
    bool Commit();
    bool Rollback();

    // The calling thread's connection (invalid before Connect).
    QSqlDatabase Connection();
    // Closes and opens the calling thread's connection again.
    bool Reopen();
    // Whether the calling thread's connection is open; one that a reopen left
    // closed (the server was away) is opened again. One closed on purpose
    // stays closed. On a worker thread the open is tried at most once every
    // kClosedRetryMs. On the main connection nothing is opened in the
    // caller's path until the server answers: a probe on a thread of its own
    // asks whether it does (the first at once, then at most once every
    // kClosedRetryMs on a monotonic clock), and the first call after a probe
    // that got an answer opens it.
    bool EnsureOpen();
    // EnsureOpen where the caller may wait (the exit's last save): on the
    // main connection after a lost link one probe's answer is waited for (at
    // most a worker's connect timeout), the probe under way or one asked at
    // once whatever the spacing.
    bool EnsureOpenWaiting();
    static constexpr int kClosedRetryMs = 5000;
    // The monotonic clock of the probes' spacing in milliseconds (tests);
    // empty restores the steady clock.
    void SetProbeClock(std::function<int64_t()> msClock);
    // Probes of the server started for the main connection, and a wait for
    // the one under way (if any) to end; main connection's thread.
    int ServerProbes() const { return probes.load(); }
    void WaitForServerProbe();

    // How long a statement waits for a SQLite file that another connection
    // holds: briefly on the main connection, longer on a worker's. On the
    // main connection a read outside a group is first asked without waiting
    // while the file is known to be held (from a statement that met it held
    // until one goes through), and once more with the wait when it is.
    static constexpr int kInterfaceBusyWaitMs = 1000;
    static constexpr int kWorkerBusyWaitMs = 5000;
    // How long opening a server connection may take (seconds).
    static constexpr int kInterfaceConnectTimeoutS = 3;
    static constexpr int kWorkerConnectTimeoutS = 10;
    // How long the main connection waits for the server to answer, or to take
    // what is sent (seconds): a link that went silent fails the statement as
    // lost instead of holding the windows as long as the network lets it.
    static constexpr int kInterfaceReadTimeoutS = 10;
    static constexpr int kInterfaceWriteTimeoutS = 10;

    // Encrypts ("QSQLITE_CREATE_KEY") or decrypts ("QSQLITE_REMOVE_KEY") a
    // SQLite file and renames it. A conversion that succeeded stays a success
    // even when the rename cannot be done (an existing file is never
    // overwritten): the message then says so and `finalPath` (when given)
    // names the file as it is now.
    bool ConvertSqliteFile(const QString& path, const QString& option, QString& message,
                           QString* finalPath = nullptr);

    static bool CheckSqliteContent(QSqlDatabase db);
    // Registers the encrypting driver "SQLITECIPHER"; true when it is available.
    static bool EnsureCipherDriver();

private:
    struct Session;
    struct ServerProbe;
    Session* CurrentSession();
    Session* OpenWorkerSession();
    QSqlDatabase AddConfigured(const QString& connectionName, bool interface) const;
    bool RunCounted(QSqlQuery& query, const QString& sql, QSqlError& counted, bool& reopened);
    void FollowFileLock(Session* session, bool ok, const QSqlError& error);
    void SetBusyWait(Session& session, int ms);
    bool OpenAfterProbe(Session& session);
    // Takes the finished probe's answer; opens the session when it found the server.
    bool OpenIfProbeAnswered(Session& session);
    void StartServerProbe();
    bool OpenSession(Session& session) const;
    bool Prepare(QSqlQuery& query, const QString& sql, const QVariantList& values) const;
    bool CheckLinkBeforeWrite(Session& session, QSqlError& error, bool& reopened);
    void DropOwnerSession();

    QString host = QStringLiteral("192.168.10.20");
    int port = 3306;
    QString dbName = QStringLiteral("test");
    QString user = QStringLiteral("user");
    QString password = QStringLiteral("740918");
    QString type = QStringLiteral("QMYSQL");
    QString sqliteFile = QStringLiteral("zeb.db");
    QString cipherKey = QStringLiteral("qv#581Vaultkey");

    std::unique_ptr<Session> owner;
    QThread* ownerThread = nullptr;
    std::atomic<bool> opened{false};
    std::atomic<int> generation{0};
    QThreadStorage<Session*> workers;
    const int serial;
    // The main connection's probes of a server that was away.
    std::unique_ptr<ServerProbe> probe;
    std::atomic<int> probes{0};
    bool probeTimed = false;
    int64_t lastProbeMs = 0;
    std::function<int64_t()> probeClock;
};

// The two critical lines of a failed statement: "sql error :<statement>
// errcode = <native code>" and the driver's error text; for a write whose
// reply was lost the first reads "sql outcome unknown :<statement> errcode =
// <native code>". A failure because the database is away
// (IsDatabaseAwayError) is an outage of the calling thread's connection: its
// first is one critical line with the statement, the code and the error
// text, the next ones are counted, and the first statement that goes through
// after them writes one warning with their count.
void LogSqlError(const QString& sql, const QSqlError& error);
// The native code of the calling thread's last statement that failed (as
// LogSqlError was told it, without the mark of an unknown outcome): which of
// a group's writes stopped it, whatever query ran it. Empty before any.
QString LastFailedStatementCode();
// Whether a reader writes its own line for a read that just failed on the
// calling thread. A reader on a timer or at every tick fails again and again
// while the database is away: true the first time `what` (the reader's line
// without the error) fails in the thread's outage, again in the next outage,
// and always for a failure that is no outage.
bool SayFailedRead(const QString& what);
// True for the errors of a database that is not there: no server at the
// address, a link lost, a connection left closed, a SQLite file another
// connection holds. Not a write of unknown outcome.
bool IsDatabaseAwayError(const QSqlError& error);

// True for the client errors of a connection that the server has dropped:
// 2006 (server has gone away) and 2013 (lost connection), the form in which
// MariaDB's client reports a session killed or timed out while idle.
bool IsConnectionLostError(const QString& nativeCode);

// True for a statement that only reads (select, show, describe, explain,
// after leading blanks, comments and parentheses); such a statement may run
// again after a reopen. Everything else counts as changing data.
bool IsReadOnlyStatement(const QString& sql);

// True for the error Run hands back for a statement that changes data and
// whose reply was lost, and for a commit whose reply was lost: the server may
// or may not have applied it. Such an error carries a native code of its own
// (OutcomeUnknownCode of the lost-link code, e.g. "unknown:2013") and
// OutcomeUnknownText() as its driver text.
bool IsOutcomeUnknown(const QSqlError& error);
// The same on a native code alone (the Exec form that hands back a code).
bool IsOutcomeUnknownCode(const QString& nativeCode);
// The native code of an unknown outcome, made from the lost-link code.
QString OutcomeUnknownCode(const QString& lostCode);
// The lost-link code inside an unknown outcome's code; other codes unchanged.
QString PlainNativeCode(const QString& nativeCode);
// The error of an unknown outcome made from the lost-link error.
QSqlError OutcomeUnknownError(const QSqlError& lost);
// What the user reads for such a statement.
QString OutcomeUnknownText();
// The one box of a write whose outcome is unknown: a warning "结果未知" with
// OutcomeUnknownText() and, on a line of its own, what was written (a
// statement or a number) when given. It neither claims nor denies the write.
void ShowOutcomeUnknownNotice(const QString& what, QWidget* parent);

// How a group of writes ended.
enum class WriteOutcome
{
    Stored,
    Failed,  // nothing of the group stays (rolled back)
    Unknown, // the commit went out and its reply was lost
};

// The end of a transaction as the caller shows it.
struct CommitResult
{
    WriteOutcome outcome = WriteOutcome::Failed;
    QSqlError error; // the commit's error; marked for an unknown outcome
    bool Stored() const { return outcome == WriteOutcome::Stored; }
    bool Unknown() const { return outcome == WriteOutcome::Unknown; }
    // `failedText` for a failure, OutcomeUnknownText() for an unknown outcome,
    // empty when stored.
    QString Message(const QString& failedText) const;
};

// The box of a failed write that hands back a native code: `failedTitle` and
// "错误代码：<code>" with the statement for a failure; "结果未知" and
// OutcomeUnknownText() with the statement for an unknown outcome.
QString WriteFailureTitle(const QString& nativeCode, const QString& failedTitle);
QString WriteFailureText(const QString& nativeCode, const QString& statement);

// Commits the calling thread's transaction on `db`. A commit that fails is
// rolled back and logged ("sql error :commit <what> ..."); a commit that met a
// lost link (2006/2013) may have been applied by the server before the link
// went, so it is reported as unknown and logged at critical level ("sql
// outcome unknown :commit <what> ..."). `what` names the group for the log;
// no values go there.
CommitResult CommitOrRollBack(DatabaseManager& db, const QString& what);
// A group whose statement failed (already logged by Exec): rolled back and
// reported as failed. Inside a transaction a lost link takes the group with
// it, so no statement there is of unknown outcome.
CommitResult RollBackGroup(DatabaseManager& db, const QSqlError& error = QSqlError());
// The error of a failed begin of a transaction, logged and reported failed.
CommitResult BeginFailed(DatabaseManager& db, const QString& what);

// Builds a SQLite file from a MySQL dump; the count of statements that ran,
// or -1 when the file cannot be opened or the script read.
int CreateSqliteFromScript(const QString& scriptPath, const QString& sqliteFile);
// Runs the CREATE TABLE and INSERT INTO statements of a MySQL dump on `db`;
// their count, or -1 when the script cannot be read.
int BuildSqliteFromScript(QSqlDatabase db, const QString& scriptPath);
// Pieces of a dump split at every ";" outside quotes and comments; the last
// piece (after the last ";") is included and never run by the builder.
QStringList SplitDumpStatements(const QString& text);
// Removes the MySQL-only parts of a dump statement: the table options from
// "ENGINE" on and column COMMENT clauses (outside quoted text only).
QString StripMysqlOnlyClauses(const QString& piece);

// Single-quoted literals of a MySQL statement in the form SQLite reads: the
// backslash escapes of a dump (\' \\ \n \r \t \Z \") resolved, a quote doubled.
QString MysqlLiteralsToSqlite(const QString& statement);

// Checks the installed manager's connection and reopens a dropped one.
bool PingDatabase();

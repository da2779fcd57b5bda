#include "app/DatabaseManager.h"

#include "app/Facade.h"
#include "app/StatementFaults.h"
#include "app/plugins/sqlcipher/SqlCipherDriver.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <chrono>

namespace {

const QString kMySql = QStringLiteral("QMYSQL");
const QString kOracle = QStringLiteral("QOCI");
const QString kSqlite = QStringLiteral("QSQLITE");
const QString kCipher = QStringLiteral("SQLITECIPHER");
const QString kContentCheck = QStringLiteral("select * from secu_basic_info;");

std::atomic<int> managerSerial{0};

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

// SQLite's "busy" and "locked" (extended codes keep them in the low byte).
bool IsFileHeldError(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    return number && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

// The calling thread's connection met the database away (LogSqlError) and
// has not had a statement through since; each thread has its own connection.
struct Outage
{
    bool away = false;
    int failed = 0;
    // The thread's last failed statement met the database away, and the
    // readers that said their own failed read since (SayFailedRead).
    bool lastFailureAway = false;
    QSet<QString> readersSaid;
};
thread_local Outage outage;
// The native code of the calling thread's last failed statement.
thread_local QString lastFailedCode;

// The end of the calling thread's outage, once a statement goes through.
void NoteDatabaseAnswered()
{
    if (!outage.away && !outage.lastFailureAway)
        return;
    if (outage.away)
        LOG_WARN("The database answers again: %d reads failed while it was away", outage.failed);
    outage = Outage();
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool IsServerDatabaseType(const QString& type)
{
    const QString kind = type.toUpper();
    return kind == kMySql || kind == kOracle;
}

struct DatabaseManager::Session
{
    QString name;
    QSqlDatabase db;
    std::unique_ptr<QSqlQuery> query;
    int generation = 0;
    // Between Transaction and Commit or Rollback: a lost connection took the
    // transaction's earlier statements with it, so nothing is run again.
    bool inTransaction = false;
    // A reopen found no server: the connection stays closed until EnsureOpen
    // opens it (one closed on purpose is left closed).
    bool reopenFailed = false;
    // When such a connection was last tried.
    QElapsedTimer lastOpenTry;
    // The main connection met its SQLite file held by another connection:
    // until a statement goes through, no read outside a group waits for it.
    bool fileHeld = false;

    ~Session()
    {
        query.reset();
        if (db.isValid())
            db.close();
        db = QSqlDatabase();
        if (!name.isEmpty())
            QSqlDatabase::removeDatabase(name);
    }
};

bool DatabaseManager::EnsureCipherDriver()
{
    return RegisterSqlCipherDriver();
}

// Whether a server that was away answers again, asked on a thread of its own
// over a connection of its own, so that the main connection's thread never
// waits for a server that is not there.
struct DatabaseManager::ServerProbe
{
    std::unique_ptr<QThread> thread;
    std::atomic<bool> answered{false};

    ~ServerProbe()
    {
        if (thread)
            thread->wait();
    }
};

DatabaseManager::DatabaseManager() : serial(++managerSerial) {}

DatabaseManager::~DatabaseManager()
{
    probe.reset();
    if (GetDatabase() == this)
        InstallDatabase(nullptr);
    // Worker sessions end with their threads; only this thread's one can go here.
    if (QThread::currentThread() != ownerThread && workers.hasLocalData())
        workers.setLocalData(nullptr);
    DropOwnerSession();
}

void DatabaseManager::SetDatabaseType(const QString& value) { type = value; }
void DatabaseManager::SetSqliteFile(const QString& value) { sqliteFile = value; }
void DatabaseManager::SetServer(const QString& value) { host = value; }
void DatabaseManager::SetPort(int value) { port = value; }
void DatabaseManager::SetDatabaseName(const QString& value) { dbName = value; }
void DatabaseManager::SetUser(const QString& value) { user = value; }
void DatabaseManager::SetPassword(const QString& value) { password = value; }
void DatabaseManager::SetCipherKey(const QString& value) { cipherKey = value; }

void DatabaseManager::DropOwnerSession()
{
    opened = false;
    owner.reset();
}

QSqlDatabase DatabaseManager::AddConfigured(const QString& connectionName, bool interface) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(type, connectionName);
    const QString kind = type.toUpper();
    if (IsServerDatabaseType(kind)) {
        db.setPort(port);
        db.setHostName(host);
        db.setDatabaseName(dbName);
        db.setUserName(user);
        db.setPassword(password);
        // No MYSQL_OPT_RECONNECT: the client library's silent reconnect would
        // drop the session's sql_mode that quoted literals rely on. A lost
        // connection is reopened by Reopen, which sets the mode again.
        // Without a timeout an open waits as long as the network lets it.
        if (kind == kMySql) {
            QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1")
                                  .arg(interface ? kInterfaceConnectTimeoutS : kWorkerConnectTimeoutS);
            if (interface)
                options += QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%2")
                               .arg(kInterfaceReadTimeoutS)
                               .arg(kInterfaceWriteTimeoutS);
            db.setConnectOptions(options);
        }
    } else if (kind == kSqlite || kind == kCipher) {
        db.setDatabaseName(sqliteFile);
        if (kind == kCipher)
            db.setPassword(cipherKey);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(interface ? kInterfaceBusyWaitMs : kWorkerBusyWaitMs));
    }
    return db;
}

bool DatabaseManager::OpenSession(Session& session) const
{
    if (!session.db.open())
        return false;
    if (!PrepareSqlSession(session.db)) {
        session.db.close();
        return false;
    }
    if (!session.query)
        session.query = std::make_unique<QSqlQuery>(session.db);
    return true;
}

bool DatabaseManager::Connect()
{
    const QString kind = type.toUpper();
    if (kind != kMySql && kind != kOracle && kind != kSqlite && kind != kCipher) {
        LOG_CRITICAL("NOT supported database type:%s", Utf8(type).constData());
        return false;
    }
    if ((kind == kSqlite || kind == kCipher) && !QFileInfo::exists(sqliteFile)) {
        LOG_CRITICAL("sqlite file NOT exists:%s", Utf8(sqliteFile).constData());
        return false;
    }

    probe.reset();
    probeTimed = false;
    DropOwnerSession();
    ++generation;
    if (kind == kCipher)
        EnsureCipherDriver();
    if (!QSqlDatabase::isDriverAvailable(type)) {
        LOG_CRITICAL("Qt SQL driver %s is not available on this system, cannot connect.",
                     Utf8(type).constData());
        return false;
    }

    owner = std::make_unique<Session>();
    // The connection is known by its type; a second manager alive at the same
    // time (tests, tools) gets a name of its own instead of taking it over.
    owner->name = QSqlDatabase::contains(type) ? QStringLiteral("%1#%2").arg(type).arg(serial) : type;
    ownerThread = QThread::currentThread();
    owner->db = AddConfigured(owner->name, true);

    if (!OpenSession(*owner)) {
        const QSqlError error = owner->db.lastError();
        if (type == kSqlite)
            LOG_CRITICAL("Failed to connect to SQLite DB file:%s", Utf8(sqliteFile).constData());
        else if (type == kCipher)
            LOG_CRITICAL("Failed to connect to SQLITECIPHER DB file:%s", Utf8(sqliteFile).constData());
        else
            LOG_CRITICAL("Failed to connect to %s DB with %s:%d, db:%s, user:%s\nerrcode=%s,%s",
                         Utf8(type).constData(), Utf8(host).constData(), port,
                         Utf8(dbName).constData(), Utf8(user).constData(),
                         Utf8(error.nativeErrorCode()).constData(), Utf8(error.text()).constData());
        return false;
    }
    opened = true;

    if (type == kSqlite) {
        if (CheckSqliteContent(owner->db)) {
            LOG_INFO("SQLite connected to SQLite DB file:%s", Utf8(sqliteFile).constData());
            return true;
        }
        LOG_CRITICAL("Failed to connect to SQLite DB file:%s", Utf8(sqliteFile).constData());
        return false;
    }
    if (type == kCipher) {
        LOG_INFO("SQLITECIPHER connected to file:%s", Utf8(sqliteFile).constData());
        return true;
    }
    LOG_INFO("%s DB connected to %s:%d, db:%s, user:%s", Utf8(type).constData(),
             Utf8(host).constData(), port, Utf8(dbName).constData(), Utf8(user).constData());
    return true;
}

DatabaseManager::Session* DatabaseManager::CurrentSession()
{
    if (QThread::currentThread() == ownerThread)
        return owner.get();
    if (!opened)
        return nullptr;
    if (workers.hasLocalData()) {
        Session* session = workers.localData();
        if (session && session->generation == generation)
            return session;
    }
    return OpenWorkerSession();
}

DatabaseManager::Session* DatabaseManager::OpenWorkerSession()
{
    auto session = std::make_unique<Session>();
    session->generation = generation;
    session->name = QStringLiteral("%1#%2.%3.%4")
                        .arg(type)
                        .arg(serial)
                        .arg(session->generation)
                        .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    session->db = AddConfigured(session->name, false);
    if (!OpenSession(*session)) {
        LOG_CRITICAL("Failed to open the %s connection of a worker thread: %s",
                     Utf8(type).constData(), Utf8(session->db.lastError().text()).constData());
        return nullptr;
    }
    Session* raw = session.release();
    workers.setLocalData(raw); // deleted when this thread ends
    return raw;
}

bool DatabaseManager::Prepare(QSqlQuery& query, const QString& sql, const QVariantList& values) const
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return true;
}

// One round trip on a side query; a link found dead is reopened here, before
// the write goes out, so that the write itself is sent once on a live link.
bool DatabaseManager::CheckLinkBeforeWrite(Session& session, QSqlError& error, bool& reopened)
{
    {
        QSqlQuery ping(session.db);
        if (ping.exec(QStringLiteral("select 1")))
            return true;
        error = ping.lastError();
    }
    if (!IsConnectionLostError(error.nativeErrorCode()))
        return true; // not a lost link; the write reports its own error
    if (!Reopen()) {
        const QSqlError openError = session.db.lastError();
        if (openError.type() != QSqlError::NoError)
            error = openError;
        return false;
    }
    reopened = true;
    return true;
}

bool DatabaseManager::Run(QSqlQuery& query, const QString& sql, QSqlError* error, bool* reopened)
{
    QSqlError counted;
    bool reopenedHere = false;
    Session* interfaceSession = QThread::currentThread() == ownerThread ? owner.get() : nullptr;
    // While the file is known held, a read outside a group fails at once: it
    // only repaints a window, which reads again. A write, and every statement
    // of a group up to its commit, keeps the short wait: a save or a take-up
    // that a brief hold would have let through is not lost to it.
    const bool atOnce = interfaceSession && interfaceSession->fileHeld && !interfaceSession->inTransaction &&
                        IsReadOnlyStatement(sql.isEmpty() ? query.lastQuery() : sql);
    if (atOnce)
        SetBusyWait(*interfaceSession, 0);
    bool ok = RunCounted(query, sql, counted, reopenedHere);
    if (atOnce) {
        SetBusyWait(*interfaceSession, kInterfaceBusyWaitMs);
        // Still held: asked once more with the short wait, so that a hold of
        // a moment does not fail every read until some statement goes through.
        if (!ok && IsFileHeldError(counted))
            ok = RunCounted(query, sql, counted, reopenedHere);
    }
    FollowFileLock(interfaceSession, ok, counted);
    if (ok)
        NoteDatabaseAnswered();
    else
        outage.lastFailureAway = IsDatabaseAwayError(counted);
    if (error)
        *error = counted;
    if (reopened)
        *reopened = reopenedHere;
    return ok;
}

// SQLite's wait for a file another connection holds, on the main connection.
void DatabaseManager::SetBusyWait(Session& session, int ms)
{
    if (IsServerDatabase() || !session.db.isOpen())
        return;
    QSqlQuery wait(session.db);
    wait.exec(QStringLiteral("pragma busy_timeout = %1").arg(ms));
}

// A SQLite file held by another connection (another desk's long write, a
// backup) fails every statement of the main connection after its wait; once
// one has, the reads that follow fail at once (see Run) until a statement
// goes through, so the windows do not wait out the wait read after read.
// The hold's start and end are logged as an outage (LogSqlError).
void DatabaseManager::FollowFileLock(Session* session, bool ok, const QSqlError& error)
{
    if (!session || IsServerDatabase() || !session->db.isOpen())
        return;
    const bool held = !ok && IsFileHeldError(error);
    if (held == session->fileHeld || (!ok && !held))
        return;
    session->fileHeld = held;
}

bool DatabaseManager::RunCounted(QSqlQuery& query, const QString& sql, QSqlError& counted, bool& reopenedHere)
{
    const bool prepared = sql.isEmpty();
    // A failed run keeps its text and values, so they can be prepared again
    // on a new connection.
    const QString text = prepared ? query.lastQuery() : sql;
    QVariantList bound;
    if (prepared) {
        const int count = query.boundValues().size();
        for (int i = 0; i < count; ++i)
            bound << query.boundValue(i);
    }
    auto runOnce = [&] { return prepared ? query.exec() : query.exec(sql); };

    if (StatementFaultHit(text, counted))
        return false;

    Session* session = CurrentSession();
    const bool guarded = session && !session->inTransaction;
    const bool readOnly = IsReadOnlyStatement(text);

    // A server that was away when the link was lost: the connection stayed
    // closed and is opened again before anything runs on it.
    if (guarded && IsServerDatabase() && !session->db.isOpen()) {
        if (!EnsureOpen()) {
            counted = session->db.lastError();
            if (counted.type() == QSqlError::NoError)
                counted = QSqlError(QStringLiteral("database connection closed"), QString(),
                                    QSqlError::ConnectionError);
            return false;
        }
        reopenedHere = true;
        if (prepared && !Prepare(query, text, bound)) {
            counted = query.lastError();
            return false;
        }
    }

    if (guarded && !readOnly && IsServerDatabase()) {
        if (!CheckLinkBeforeWrite(*session, counted, reopenedHere))
            return false;
        if (reopenedHere && prepared && !Prepare(query, text, bound)) {
            counted = query.lastError();
            return false;
        }
        if (runOnce())
            return true;
        const QSqlError sent = query.lastError();
        counted = IsConnectionLostError(sent.nativeErrorCode()) ? OutcomeUnknownError(sent) : sent;
        return false;
    }

    if (runOnce())
        return true;
    counted = query.lastError();
    if (!guarded || !readOnly || !IsConnectionLostError(counted.nativeErrorCode()) || !Reopen())
        return false;
    reopenedHere = true;
    const QSqlError lost = counted;
    if (prepared && !Prepare(query, text, bound)) {
        counted = query.lastError();
        return false;
    }
    if (!runOnce()) {
        counted = query.lastError();
        return false;
    }
    counted = lost;
    return true;
}

bool DatabaseManager::Exec(const QString& sql, QSqlError& error)
{
    Session* session = CurrentSession();
    if (!session || !session->query)
        return false;
    QSqlQuery& query = *session->query;
    QSqlError counted;
    if (Run(query, sql, &counted))
        return true;
    error = counted;
    // A prepared statement is logged with its placeholders, never its values.
    LogSqlError(sql.isEmpty() ? query.lastQuery() : sql, counted);
    return false;
}

bool DatabaseManager::Exec(const QString& sql, QString* nativeErrorCode)
{
    QSqlError error;
    if (Exec(sql, error))
        return true;
    if (nativeErrorCode && error.type() != QSqlError::NoError)
        *nativeErrorCode = error.nativeErrorCode();
    return false;
}

QSqlQuery* DatabaseManager::GetQuery()
{
    Session* session = CurrentSession();
    return session ? session->query.get() : nullptr;
}

bool DatabaseManager::Transaction()
{
    Session* session = CurrentSession();
    if (!session)
        return false;
    // A session the server dropped while idle would fail the begin, and the
    // caller's group would then run in autocommit: it is opened again first.
    if (!session->inTransaction && IsServerDatabase()) {
        QSqlError error;
        bool reopened = false;
        if (!CheckLinkBeforeWrite(*session, error, reopened))
            return false;
    }
    QSqlError fault;
    if (StatementFaultHit(QStringLiteral("begin"), fault))
        return false;
    if (!session->db.transaction())
        return false;
    session->inTransaction = true;
    return true;
}

bool DatabaseManager::Commit()
{
    Session* session = CurrentSession();
    if (!session)
        return false;
    session->inTransaction = false;
    QSqlError fault;
    if (StatementFaultHit(QStringLiteral("commit"), fault)) {
        session->db.rollback();
        return false;
    }
    return session->db.commit();
}

bool DatabaseManager::Rollback()
{
    Session* session = CurrentSession();
    if (!session)
        return false;
    session->inTransaction = false;
    return session->db.rollback();
}

QSqlDatabase DatabaseManager::Connection()
{
    Session* session = CurrentSession();
    return session ? session->db : QSqlDatabase();
}

bool DatabaseManager::Reopen()
{
    Session* session = CurrentSession();
    if (!session)
        return false;
    session->inTransaction = false;
    session->db.close();
    session->reopenFailed = !OpenSession(*session);
    if (!session->reopenFailed && session == owner.get())
        probeTimed = false;
    return !session->reopenFailed;
}

bool DatabaseManager::EnsureOpen()
{
    Session* session = CurrentSession();
    if (!session)
        return false;
    if (session->db.isOpen())
        return true;
    if (!session->reopenFailed)
        return false;
    if (session == owner.get() && IsServerDatabase())
        return OpenAfterProbe(*session);
    if (session->lastOpenTry.isValid() && !session->lastOpenTry.hasExpired(kClosedRetryMs))
        return false;
    session->lastOpenTry.start();
    session->inTransaction = false;
    if (!OpenSession(*session))
        return false;
    session->reopenFailed = false;
    return true;
}

bool DatabaseManager::EnsureOpenWaiting()
{
    if (EnsureOpen())
        return true;
    Session* session = CurrentSession();
    if (!session || !session->reopenFailed || session != owner.get() || !IsServerDatabase())
        return false;
    // One probe's answer at most: the one under way, or one asked now
    // whatever the spacing.
    if (!probe) {
        probeTimed = true;
        lastProbeMs = probeClock ? probeClock() : SteadyMs();
        StartServerProbe();
    }
    WaitForServerProbe();
    return OpenIfProbeAnswered(*session);
}

bool DatabaseManager::OpenIfProbeAnswered(Session& session)
{
    const bool answered = probe->answered.load();
    probe.reset();
    if (!answered)
        return false;
    session.inTransaction = false;
    if (!OpenSession(session))
        return false;
    session.reopenFailed = false;
    probeTimed = false;
    return true;
}

bool DatabaseManager::OpenAfterProbe(Session& session)
{
    if (probe) {
        if (!probe->thread->isFinished())
            return false;
        if (OpenIfProbeAnswered(session))
            return true;
    }
    // Timed on a monotonic clock: the desk's clock may be set, or moved back.
    // The probe costs the interface nothing, so it is asked again at a short
    // spacing, and a server back is in use within it.
    const int64_t now = probeClock ? probeClock() : SteadyMs();
    if (probeTimed && now - lastProbeMs < kClosedRetryMs)
        return false;
    probeTimed = true;
    lastProbeMs = now;
    StartServerProbe();
    return false;
}

void DatabaseManager::SetProbeClock(std::function<int64_t()> msClock)
{
    probeClock = std::move(msClock);
}

void DatabaseManager::StartServerProbe()
{
    probe = std::make_unique<ServerProbe>();
    ++probes;
    ServerProbe* running = probe.get();
    const QString name = QStringLiteral("%1#%2.probe%3").arg(type).arg(serial).arg(probes.load());
    running->thread.reset(QThread::create([this, running, name] {
        {
            QSqlDatabase db = AddConfigured(name, false);
            running->answered.store(db.open());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }));
    running->thread->start();
}

void DatabaseManager::WaitForServerProbe()
{
    if (probe)
        probe->thread->wait();
}

bool DatabaseManager::CheckSqliteContent(QSqlDatabase db)
{
    QSqlQuery query(db);
    query.exec(kContentCheck);
    const bool active = query.isActive();
    query.finish();
    return active;
}

bool IsDatabaseAwayError(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError || IsOutcomeUnknown(error))
        return false;
    const QString code = error.nativeErrorCode();
    // MySQL client errors: no server at the address or socket, an unknown
    // host, a link lost or gone.
    static const QStringList kAwayCodes{QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2005"),
                                        QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055")};
    return kAwayCodes.contains(code) || IsFileHeldError(error) || error.type() == QSqlError::ConnectionError;
}

void LogSqlError(const QString& sql, const QSqlError& error)
{
    lastFailedCode = PlainNativeCode(error.nativeErrorCode());
    // While the database is away every window's read fails, once a second
    // or more: the outage's first failure is written with its cause, later
    // reads only counted until a statement goes through (NoteDatabaseAnswered).
    // A write keeps its own lines: which save failed is not a count.
    if (IsDatabaseAwayError(error)) {
        const bool read = IsReadOnlyStatement(sql);
        if (!outage.away) {
            outage.away = true;
            outage.failed = read ? 1 : 0;
            LOG_CRITICAL("sql error :%s errcode = %s, %s; the database is away: failed reads are counted until it "
                         "answers again",
                         Utf8(sql).constData(), Utf8(error.nativeErrorCode()).constData(),
                         Utf8(error.text()).constData());
            return;
        }
        if (read) {
            ++outage.failed;
            return;
        }
    }
    // A write whose reply was lost is neither stored nor failed as far as we know.
    if (IsOutcomeUnknown(error))
        LOG_CRITICAL("sql outcome unknown :%s errcode = %s", Utf8(sql).constData(),
                     Utf8(PlainNativeCode(error.nativeErrorCode())).constData());
    else
        LOG_CRITICAL("sql error :%s errcode = %s", Utf8(sql).constData(),
                     Utf8(error.nativeErrorCode()).constData());
    LOG_CRITICAL("%s", Utf8(error.text()).constData());
}

QString LastFailedStatementCode()
{
    return lastFailedCode;
}

bool SayFailedRead(const QString& what)
{
    if (!outage.lastFailureAway)
        return true;
    if (outage.readersSaid.contains(what))
        return false;
    outage.readersSaid.insert(what);
    return true;
}

bool IsConnectionLostError(const QString& nativeCode)
{
    return nativeCode == QLatin1String("2006") || nativeCode == QLatin1String("2013");
}

bool IsReadOnlyStatement(const QString& sql)
{
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (sql.midRef(i, 2) == QLatin1String("--") || c == QLatin1Char('#')) {
            const int eol = sql.indexOf(QLatin1Char('\n'), i);
            i = eol < 0 ? n : eol + 1;
        } else if (sql.midRef(i, 2) == QLatin1String("/*")) {
            const int close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && sql.at(j).isLetter())
        ++j;
    const QString word = sql.mid(i, j - i).toLower();
    return word == QLatin1String("select") || word == QLatin1String("show") || word == QLatin1String("desc") ||
           word == QLatin1String("describe") || word == QLatin1String("explain");
}

QString OutcomeUnknownText()
{
    return QStringLiteral("与数据库的连接在语句发出后中断，无法确认是否已执行，请刷新核对后再决定是否重做");
}

void ShowOutcomeUnknownNotice(const QString& what, QWidget* parent)
{
    const QString text = what.isEmpty() ? OutcomeUnknownText() : OutcomeUnknownText() + QLatin1Char('\n') + what;
    Dialogs::Warning(parent, QStringLiteral("结果未知"), text);
}

namespace {
const QString kUnknownPrefix = QStringLiteral("unknown:");
}

bool IsOutcomeUnknownCode(const QString& nativeCode)
{
    return nativeCode.startsWith(kUnknownPrefix);
}

bool IsOutcomeUnknown(const QSqlError& error)
{
    return error.type() != QSqlError::NoError && IsOutcomeUnknownCode(error.nativeErrorCode());
}

QString OutcomeUnknownCode(const QString& lostCode)
{
    return kUnknownPrefix + lostCode;
}

QString PlainNativeCode(const QString& nativeCode)
{
    return IsOutcomeUnknownCode(nativeCode) ? nativeCode.mid(kUnknownPrefix.size()) : nativeCode;
}

QSqlError OutcomeUnknownError(const QSqlError& lost)
{
    return QSqlError(OutcomeUnknownText(), lost.databaseText(), QSqlError::UnknownError,
                     OutcomeUnknownCode(PlainNativeCode(lost.nativeErrorCode())));
}

QString CommitResult::Message(const QString& failedText) const
{
    switch (outcome) {
    case WriteOutcome::Stored:
        return QString();
    case WriteOutcome::Unknown:
        return OutcomeUnknownText();
    case WriteOutcome::Failed:
        break;
    }
    return failedText;
}

QString WriteFailureTitle(const QString& nativeCode, const QString& failedTitle)
{
    return IsOutcomeUnknownCode(nativeCode) ? QStringLiteral("结果未知") : failedTitle;
}

QString WriteFailureText(const QString& nativeCode, const QString& statement)
{
    const QString head = IsOutcomeUnknownCode(nativeCode) ? OutcomeUnknownText()
                                                          : QStringLiteral("错误代码：") + nativeCode;
    return statement.isEmpty() ? head : head + QLatin1Char('\n') + statement;
}

CommitResult CommitOrRollBack(DatabaseManager& db, const QString& what)
{
    CommitResult result;
    if (db.Commit()) {
        result.outcome = WriteOutcome::Stored;
        return result;
    }
    const QSqlError error = db.Connection().lastError();
    const QString statement = QStringLiteral("commit ") + what;
    if (IsConnectionLostError(error.nativeErrorCode())) {
        // The server may have committed before the reply was lost; a rollback
        // on a new session could not touch it either way.
        result.outcome = WriteOutcome::Unknown;
        result.error = OutcomeUnknownError(error);
        LogSqlError(statement, result.error);
        return result;
    }
    result.error = error;
    LogSqlError(statement, error);
    db.Rollback();
    return result;
}

CommitResult RollBackGroup(DatabaseManager& db, const QSqlError& error)
{
    CommitResult result;
    result.error = error;
    db.Rollback();
    return result;
}

CommitResult BeginFailed(DatabaseManager& db, const QString& what)
{
    CommitResult result;
    result.error = db.Connection().lastError();
    LogSqlError(QStringLiteral("begin ") + what, result.error);
    return result;
}

bool PingDatabase()
{
    DatabaseManager* manager = GetDatabase();
    QSqlDatabase db = manager ? manager->Connection() : QSqlDatabase();
    if (!db.isValid()) {
        LOG_ERROR("NO database loaded, check config please.");
        return false;
    }
    const QString sql = QStringLiteral("select 1;");
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    const QSqlError error = query.lastError();
    LOG_CRITICAL("sql error :%s; errcode = %s", Utf8(sql).constData(),
                 Utf8(error.nativeErrorCode()).constData());
    LOG_CRITICAL("%s", Utf8(error.text()).constData());
    if (!IsConnectionLostError(error.nativeErrorCode()))
        return false;
    if (manager->Reopen()) {
        LOG_CRITICAL("mysql is reopened.\n");
        return true;
    }
    LOG_CRITICAL("mysql reopen failed.\n");
    return false;
}

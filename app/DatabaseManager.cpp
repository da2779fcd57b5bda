#include "app/DatabaseManager.h"

#include "app/Facade.h"
#include "app/plugins/sqlcipher/SqlCipherDriver.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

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

// A cheap read on a server connection: true when it fails because the server
// dropped the session (a SQLite file never does).
bool IdleSessionLost(const QString& type, const QSqlDatabase& db)
{
    if (type.compare(kMySql, Qt::CaseInsensitive) != 0)
        return false;
    QSqlQuery ping(db);
    return !ping.exec(QStringLiteral("select 1")) && IsConnectionLostError(ping.lastError().nativeErrorCode());
}

} // namespace

struct DatabaseManager::Session
{
    QString name;
    QSqlDatabase db;
    std::unique_ptr<QSqlQuery> query;
    int generation = 0;
    // Between Transaction and Commit or Rollback: a lost connection took the
    // transaction's earlier statements with it, so nothing is run again.
    bool inTransaction = false;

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

DatabaseManager::DatabaseManager() : serial(++managerSerial) {}

DatabaseManager::~DatabaseManager()
{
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

QSqlDatabase DatabaseManager::AddConfigured(const QString& connectionName) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(type, connectionName);
    const QString kind = type.toUpper();
    if (kind == kMySql || kind == kOracle) {
        db.setPort(port);
        db.setHostName(host);
        db.setDatabaseName(dbName);
        db.setUserName(user);
        db.setPassword(password);
        // No MYSQL_OPT_RECONNECT: the client library's silent reconnect would
        // drop the session's sql_mode that quoted literals rely on. A lost
        // connection is reopened by Reopen, which sets the mode again.
    } else if (kind == kSqlite) {
        db.setDatabaseName(sqliteFile);
    } else if (kind == kCipher) {
        db.setDatabaseName(sqliteFile);
        db.setPassword(cipherKey);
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
    owner->db = AddConfigured(owner->name);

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
    session->db = AddConfigured(session->name);
    if (!OpenSession(*session)) {
        LOG_CRITICAL("Failed to open the %s connection of a worker thread: %s",
                     Utf8(type).constData(), Utf8(session->db.lastError().text()).constData());
        return nullptr;
    }
    Session* raw = session.release();
    workers.setLocalData(raw); // deleted when this thread ends
    return raw;
}

bool DatabaseManager::Run(QSqlQuery& query, const QString& sql, QSqlError* firstError, bool* reopened)
{
    if (reopened)
        *reopened = false;
    if (sql.isEmpty() ? query.exec() : query.exec(sql))
        return true;
    const QSqlError first = query.lastError();
    if (firstError)
        *firstError = first;
    Session* session = CurrentSession();
    if (!session || session->inTransaction || !IsConnectionLostError(first.nativeErrorCode()) || !Reopen())
        return false;
    if (reopened)
        *reopened = true;
    if (!sql.isEmpty())
        return query.exec(sql);
    // A prepared statement is prepared and bound again on the new connection;
    // a failed run keeps its text and values.
    const QString prepared = query.lastQuery();
    QVariantList bound;
    const int count = query.boundValues().size();
    for (int i = 0; i < count; ++i)
        bound << query.boundValue(i);
    if (!query.prepare(prepared))
        return false;
    for (const QVariant& value : bound)
        query.addBindValue(value);
    return query.exec();
}

bool DatabaseManager::Exec(const QString& sql, QString* nativeErrorCode)
{
    Session* session = CurrentSession();
    if (!session || !session->query)
        return false;
    QSqlQuery& query = *session->query;
    QSqlError error;
    if (Run(query, sql, &error))
        return true;
    // A prepared statement is logged with its placeholders, never its values.
    LogSqlError(sql.isEmpty() ? query.lastQuery() : sql, error);
    if (nativeErrorCode)
        *nativeErrorCode = error.nativeErrorCode();
    return false;
}

bool DatabaseManager::ExecWithRetry(const QString& sql, QSqlError& error)
{
    Session* session = CurrentSession();
    if (!session || !session->query)
        return false;
    QSqlError first;
    if (Run(*session->query, sql, &first))
        return true;
    error = first;
    LogSqlError(sql, first);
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
    if (!session->inTransaction && IdleSessionLost(type, session->db) && !Reopen())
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
    return OpenSession(*session);
}

bool DatabaseManager::CheckSqliteContent(QSqlDatabase db)
{
    QSqlQuery query(db);
    query.exec(kContentCheck);
    const bool active = query.isActive();
    query.finish();
    return active;
}

void LogSqlError(const QString& sql, const QSqlError& error)
{
    LOG_CRITICAL("sql error :%s errcode = %s", Utf8(sql).constData(),
                 Utf8(error.nativeErrorCode()).constData());
    LOG_CRITICAL("%s", Utf8(error.text()).constData());
}

bool IsConnectionLostError(const QString& nativeCode)
{
    return nativeCode == QLatin1String("2006") || nativeCode == QLatin1String("2013");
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

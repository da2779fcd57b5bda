#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThreadStorage>

#include <atomic>
#include <memory>

class QSqlError;
class QSqlQuery;
class QThread;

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
    QString Server() const { return host; }
    int Port() const { return port; }
    QString DatabaseName() const { return dbName; }
    QString User() const { return user; }
    QString GetDbFile() const { return sqliteFile; }

    bool Connect();

    // The one way a statement runs, on the shared query or on a query of the
    // caller's own over the calling thread's connection: an empty statement
    // runs the query's prepared one. A connection the server dropped is
    // reopened and the statement run once more (prepared and bound again),
    // unless a transaction was open on it. `firstError` receives the first
    // failure, `reopened` whether the connection was reopened. Logs nothing.
    bool Run(QSqlQuery& query, const QString& sql, QSqlError* firstError = nullptr, bool* reopened = nullptr);
    // One statement on the calling thread's shared query (Run's rule); an
    // empty statement runs the query's prepared statement (bind secrets
    // there). A failure is logged.
    bool Exec(const QString& sql, QString* nativeErrorCode = nullptr);
    // The same; the first error goes to `error`.
    bool ExecWithRetry(const QString& sql, QSqlError& error);
    // Null before a successful open.
    QSqlQuery* GetQuery();

    bool Transaction();
    bool Commit();
    bool Rollback();

    // The calling thread's connection (invalid before Connect).
    QSqlDatabase Connection();
    // Closes and opens the calling thread's connection again.
    bool Reopen();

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
    Session* CurrentSession();
    Session* OpenWorkerSession();
    QSqlDatabase AddConfigured(const QString& connectionName) const;
    bool OpenSession(Session& session) const;
    bool RunOnce(QSqlQuery& query, const QString& sql) const;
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
};

// The two critical lines of a failed statement: "sql error :<statement>
// errcode = <native code>" and the driver's error text.
void LogSqlError(const QString& sql, const QSqlError& error);

// True for the client errors of a connection that the server has dropped:
// 2006 (server has gone away) and 2013 (lost connection), the form in which
// MariaDB's client reports a session killed or timed out while idle.
bool IsConnectionLostError(const QString& nativeCode);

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

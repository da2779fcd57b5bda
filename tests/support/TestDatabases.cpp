/*
 * Creates throwaway databases for tests, as a SQLite file in a temporary directory or as a MariaDB
 * database of its own name. Environment variables decide whether a MariaDB server is there and how
 * to reach it. A Scratch makes its database over a short-lived setup connection, loads the schema
 * by splitting the script into statements, and drops the MariaDB database when it goes.
 * Connections for such jobs get unique names, and each is removed only after the block holding its
 * handles has ended, as Qt requires.
 */
#include "support/TestDatabases.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <QUuid>

namespace TestDb {

const char* BackendName(Backend backend)
{
    return backend == Backend::SQLite ? "SQLite" : "MariaDB";
}

bool MariaDbAvailable()
{
    // The port variable alone decides; host, user and password have defaults or may be empty.
    return !qEnvironmentVariableIsEmpty("VELK_TEST_MYSQL_PORT");
}

bool MariaDbRequired()
{
    return qEnvironmentVariable("VELK_TEST_REQUIRE_MYSQL") == "1";
}

MariaDbParams MariaDb()
{
    MariaDbParams p;
    p.host = qEnvironmentVariable("VELK_TEST_MYSQL_HOST", "127.0.0.1");
    // A port that is unset or not a number comes out as 0.
    p.port = qEnvironmentVariableIntValue("VELK_TEST_MYSQL_PORT");
    p.user = qEnvironmentVariable("VELK_TEST_MYSQL_USER", "root");
    p.password = qEnvironmentVariable("VELK_TEST_MYSQL_PASSWORD");
    return p;
}

QString SchemaPath(Backend backend)
{
    return QStringLiteral(VELK_SOURCE_DIR "/db/") +
           (backend == Backend::SQLite ? "schema.sqlite.sql" : "schema.mysql.sql");
}

// Cuts a script at the semicolons outside quotes and comments, because a query runs one statement
// at a time. The text "a 'x;y'; b" gives "a 'x;y'" and "b": the first semicolon is inside quotes,
// the second ends a statement, and the rest is added after the loop. A semicolon inside a trigger
// body would also cut.
QStringList SplitSqlScript(const QString& text)
{
    QStringList out;
    QString current;
    // The quote character now open, or null outside quotes.
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            current += c;
            // A backslash takes the next character with it, so \' does not close the string.
            // Backtick names have no such escape.
            if (c == '\\' && quote != '`' && i + 1 < text.size()) {
                current += text[++i];
            } else if (c == quote) {
                // A doubled quote is a literal one: in 'it''s' both middle quotes are copied and
                // the string stays open.
                if (i + 1 < text.size() && text[i + 1] == quote)
                    current += text[++i];
                else
                    quote = QChar();
            }
            continue;
        }
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            // Stops on the newline, which the loop then steps over; the one appended here keeps
            // the words on both sides apart.
            while (i < text.size() && text[i] != '\n')
                ++i;
            current += '\n';
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            current += c;
        } else if (c == ';') {
            // Blank pieces, as between two semicolons, are dropped.
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

bool RunScript(QSqlDatabase db, const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    const QStringList statements = SplitSqlScript(in.readAll());
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        // The first failure ends the run. There is no transaction here, so the statements before
        // it stay in effect.
        if (!query.exec(statement)) {
            if (error)
                *error = statement + "\n" + query.lastError().text();
            return false;
        }
    }
    return true;
}

namespace {
// Joins prefix, process id and a counter, for example setup_4242_0 and then drop_4242_1. The
// process id keeps parallel test processes apart, the atomic counter the threads and calls within
// one.
QString UniqueName(const char* prefix)
{
    static QAtomicInt counter;
    return QString("%1_%2_%3")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddOrdered(1));
}

// Registers the connection without opening it. An empty database name connects to the server
// alone, as needed to create, drop or kill.
QSqlDatabase AddMariaDb(const QString& connection, const QString& database)
{
    const MariaDbParams p = MariaDb();
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", connection);
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    if (!database.isEmpty())
        db.setDatabaseName(database);
    return db;
}
} // namespace

bool KillMariaDbSession(qlonglong connectionId, QString* error)
{
    const QString name = UniqueName("admin");
    bool ended = false;
    {
        QSqlDatabase admin = AddMariaDb(name, QString());
        if (!admin.open()) {
            if (error)
                *error = admin.lastError().text();
        } else if (QSqlQuery kill(admin); !kill.exec(QString("KILL %1").arg(connectionId))) {
            if (error)
                *error = kill.lastError().text();
        } else {
            // KILL returns before the session has gone; wait for it to leave the list.
            for (int i = 0; i < 500 && !ended; ++i) {
                QSqlQuery alive(admin);
                if (!alive.exec(QString("select count(*) from information_schema.processlist where id = %1")
                                    .arg(connectionId)) ||
                    !alive.next())
                    break;
                ended = alive.value(0).toInt() == 0;
                if (!ended)
                    QThread::msleep(10);
            }
            if (!ended && error)
                *error = QStringLiteral("the session did not end");
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ended;
}

// Leaves either ready set or the reason in failure; it does not throw on a database error, so the
// caller has to check.
Scratch::Scratch(Backend backend, bool withSchema) : kind(backend)
{
    const QString setup = UniqueName("setup");
    if (kind == Backend::SQLite) {
        dir = std::make_unique<QTemporaryDir>();
        dbName = dir->filePath("test.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", setup);
            db.setDatabaseName(dbName);
            if (!db.open()) {
                failure = db.lastError().text();
            } else {
                // Without a schema, opening is enough. With one, ready depends on the whole script
                // having run.
                ready = !withSchema || RunScript(db, SchemaPath(kind), &failure);
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(setup);
        return;
    }
    if (!MariaDbAvailable()) {
        failure = "no MariaDB test server";
        return;
    }
    dbName = UniqueName("velk_test").toLower();
    {
        QSqlDatabase db = AddMariaDb(setup, QString());
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec("CREATE DATABASE `" + dbName + "` CHARACTER SET utf8mb4")) {
                failure = q.lastError().text();
            } else {
                // The first session had no database to select, as it did not exist yet. The name
                // takes effect on a new open.
                db.close();
                db.setDatabaseName(dbName);
                if (!db.open())
                    failure = db.lastError().text();
                else
                    ready = !withSchema || RunScript(db, SchemaPath(kind), &failure);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(setup);
}

Scratch::~Scratch()
{
    // A SQLite file goes with its temporary directory. The name is empty when the constructor
    // found no server, so there is nothing to drop.
    if (kind != Backend::MariaDB || dbName.isEmpty() || !MariaDbAvailable())
        return;
    const QString conn = UniqueName("drop");
    {
        QSqlDatabase db = AddMariaDb(conn, QString());
        if (db.open())
            QSqlQuery(db).exec("DROP DATABASE IF EXISTS `" + dbName + "`");
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

// The result of open() is not reported, so callers check the returned handle. They also remove the
// connection under the name they gave.
QSqlDatabase Scratch::Open(const QString& connection) const
{
    QSqlDatabase db;
    if (kind == Backend::SQLite) {
        db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(dbName);
    } else {
        db = AddMariaDb(connection, dbName);
    }
    db.open();
    return db;
}

bool Scratch::RunFixtures(const QStringList& paths, QString* error) const
{
    const QString conn = UniqueName("fixture");
    QString failure;
    {
        QSqlDatabase db = Open(conn);
        for (const QString& path : paths) {
            if (!RunScript(db, path, &failure)) {
                // Names the file in front of the reason, since several may run; the files after it
                // are skipped.
                failure = QFileInfo(path).fileName() + ": " + failure;
                break;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    // Written on success too, which clears an older message.
    if (error)
        *error = failure;
    return failure.isEmpty();
}

} // namespace TestDb

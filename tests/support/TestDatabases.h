#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Real databases for tests: SQLite files in temporary directories and scratch
// databases on the MariaDB server that scripts/test.sh starts on loopback.
namespace TestDb {

enum class Backend { SQLite, MariaDB };
const char* BackendName(Backend backend);

struct MariaDbParams
{
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// Set by scripts/test.sh through VELK_TEST_MYSQL_* variables.
bool MariaDbAvailable();
MariaDbParams MariaDb();
// True when the run must not skip MariaDB tests (CI).
bool MariaDbRequired();

QString SchemaPath(Backend backend);
// Statements of a script, split at ";" outside quotes and comments.
QStringList SplitSqlScript(const QString& text);
bool RunScript(QSqlDatabase db, const QString& path, QString* error = nullptr);

// One scratch database, with the project schema unless told otherwise; removed
// when the object goes.
class Scratch
{
public:
    explicit Scratch(Backend backend, bool withSchema = true);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    Backend backend() const { return kind; }
    bool ok() const { return ready; }
    QString error() const { return failure; }
    // SQLite: the file; MariaDB: the database name.
    QString name() const { return dbName; }
    // A connection of the calling thread under `connection`.
    QSqlDatabase Open(const QString& connection) const;
    // Runs each script in order on a side connection; stops at the first
    // failure and names the script in `error`.
    bool RunFixtures(const QStringList& paths, QString* error) const;

private:
    Backend kind;
    bool ready = false;
    QString failure;
    QString dbName;
    std::unique_ptr<QTemporaryDir> dir;
};

// Ends a session of the MariaDB server (KILL) and waits until the server has
// ended it, from an administrative connection of its own; false with the
// server's reason.
bool KillMariaDbSession(qlonglong connectionId, QString* error = nullptr);

} // namespace TestDb

// Skips (or fails under CI) a MariaDB case when no server was started.
#define VELK_NEED_BACKEND(backend)                                                        \
    do {                                                                                  \
        if ((backend) == TestDb::Backend::MariaDB && !TestDb::MariaDbAvailable()) {      \
            if (TestDb::MariaDbRequired())                                               \
                FAIL() << "MariaDB test server required but VELK_TEST_MYSQL_PORT unset"; \
            GTEST_SKIP() << "no MariaDB test server";                                    \
        }                                                                                 \
    } while (0)

/*
 * Brings about database failures on demand: an ended session, refused writes, a read-only
 * connection, a changed port, or one chosen statement that fails. The plain functions act at once
 * on the manager's connection and report the reason through an optional string. FailingStatement
 * instead installs a hook that counts statements and acts when the chosen one arrives. The object
 * and its hook share one state, which the accessors read, and the destructor takes the hook out
 * and restores the port.
 */
#include "support/SessionFaults.h"

#include "app/DatabaseManager.h"
#include "app/StatementFaults.h"
#include "support/TestDatabases.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestDb {

namespace {

// A loopback port nothing listens on: one the system just handed out, closed
// again (a connect there is refused at once).
int UnusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 1 is the fallback when no socket can be made or bound.
    if (fd < 0)
        return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

bool KillManagerSession(DatabaseManager& manager, QString* error)
{
    QSqlQuery query(manager.Connection());
    if (!query.exec(QStringLiteral("select connection_id()")) || !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    const qlonglong id = query.value(0).toLongLong();
    // The result is released while the session still exists; the kill itself goes over a separate
    // connection.
    query.finish();
    return KillMariaDbSession(id, error);
}

bool RefuseWrites(DatabaseManager& manager, const QString& event, const QString& table, QString* error)
{
    QSqlQuery query(manager.Connection());
    // The name follows from the arguments, so INSERT on a table t gives refuse_insert_t. A
    // repeated call drops that trigger and makes it again instead of failing on a duplicate.
    const QString name = QStringLiteral("refuse_%1_%2").arg(event.toLower(), table);
    const bool sqlite = manager.Connection().driverName().contains(QLatin1String("SQLITE"));
    const QString create = sqlite ? QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                  : QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'");
    if (query.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name)) &&
        query.exec(create.arg(name, event, table)))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool MakeReadOnly(DatabaseManager& manager, QString* error)
{
    QSqlQuery query(manager.Connection());
    const bool sqlite = manager.Connection().driverName().contains(QLatin1String("SQLITE"));
    // The MariaDB setting applies to the session's following transactions, not to one already
    // open.
    const QString statement =
        sqlite ? QStringLiteral("PRAGMA query_only = 1") : QStringLiteral("SET SESSION TRANSACTION READ ONLY");
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool ConnectThrough(DatabaseManager& manager, int port, QString* error)
{
    manager.SetServer(QStringLiteral("127.0.0.1"));
    manager.SetPort(port);
    if (manager.Connect())
        return true;
    if (error)
        *error = manager.Connection().lastError().text();
    return false;
}

// Held by the object through a shared pointer and by the hook through a weak one.
struct FailingStatement::State
{
    int n = 0;
    Kind kind = Kind::Error;
    DatabaseManager* manager = nullptr;
    int count = 0;
    bool failed = false;
    QStringList statements;
    int awayFrom = 0;  // the server's port while ServerAway keeps it away
};

FailingStatement::FailingStatement(int n, Kind kind, DatabaseManager* manager) : state(std::make_shared<State>())
{
    state->n = n;
    state->kind = kind;
    state->manager = manager;
    // The weak pointer keeps the hook from prolonging the state's life; once the state is gone the
    // hook lets statements pass.
    std::weak_ptr<State> weak = state;
    InstallStatementFaultHook([weak](const QString& statement, QSqlError& error) {
        const auto s = weak.lock();
        if (!s)
            return false;
        ++s->count;
        s->statements << statement;
        // The count is raised first, so n is 1-based. With n = 2 the first statement passes at
        // count 1, the second is hit at count 2, and the third passes at count 3. A zero or
        // negative n only counts.
        if (s->n <= 0 || s->count != s->n)
            return false;
        s->failed = true;
        // Without a manager, or on SQLite, this is false and both link faults fall through to the
        // plain error below.
        const bool server = s->manager && s->manager->IsServerDatabase();
        if (s->kind == Kind::DropLink && server) {
            // The statement then runs on a session the server has ended.
            KillManagerSession(*s->manager);
            return false;
        }
        if (s->kind == Kind::ServerAway && server) {
            // Ended, and the layer's reopen finds no server either.
            s->awayFrom = s->manager->Connection().port();
            // A new port has no effect on the open link, only on the next open. It is set before
            // the session is ended, so the first reopen already meets the closed port.
            s->manager->Connection().setPort(UnusedPort());
            KillManagerSession(*s->manager);
            return false;
        }
        // Filling the error and returning true fails the statement; the false returns above let it
        // go on to the database.
        error = QSqlError(QStringLiteral("failed by the test"), QStringLiteral("statement %1 failed").arg(s->n),
                          QSqlError::StatementError, QStringLiteral("9999"));
        return true;
    });
}

FailingStatement::~FailingStatement()
{
    InstallStatementFaultHook({});
    // Set only if ServerAway took effect. The manager is used here, so it must outlive this
    // object.
    if (state->awayFrom > 0 && state->manager)
        state->manager->Connection().setPort(state->awayFrom);
}

int FailingStatement::Count() const { return state->count; }
bool FailingStatement::Failed() const { return state->failed; }
QStringList FailingStatement::Statements() const { return state->statements; }

} // namespace TestDb

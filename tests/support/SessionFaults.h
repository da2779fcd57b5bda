#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class DatabaseManager;

// Faults of a MariaDB session that tests put on purpose.
namespace TestDb {

// Ends the MariaDB session of the manager's connection of the calling thread,
// as the server does with a session left idle too long; false with the reason.
bool KillManagerSession(DatabaseManager& manager, QString* error = nullptr);

// Makes every statement of kind `event` ("INSERT", "UPDATE", "DELETE") on
// `table` of the manager's database (MariaDB or SQLite) fail (a trigger that
// raises an error); false with the reason.
bool RefuseWrites(DatabaseManager& manager, const QString& event, const QString& table, QString* error = nullptr);

// Makes the manager's connection of the calling thread read-only: every
// write fails, reads go on (SQLite: query_only; MariaDB: a read-only session).
// A reopen ends it. False with the reason.
bool MakeReadOnly(DatabaseManager& manager, QString* error = nullptr);

// Reconnects the manager to 127.0.0.1 on `port` (a CutProxy in front of the
// test MariaDB); false with the reason.
bool ConnectThrough(DatabaseManager& manager, int port, QString* error = nullptr);

// Fails one statement of the calling thread through the database layer's
// hook: the nth from now (begins and commits count), with an error, or, with
// DropLink on MariaDB, by ending the session just before it so that the
// statement meets a lost link (the layer's own reopen rule then applies; on
// SQLite DropLink fails it as an error). ServerAway on MariaDB drops the
// link likewise and keeps the server away until the object goes (the layer's
// reopen, and the statement's retry with it, fail; a reopen after that
// reaches it again); on SQLite it fails the statement as an error. With n = 0
// it only counts, to learn how many statements a path runs. The hook goes
// with the object.
class FailingStatement
{
public:
    enum class Kind { Error, DropLink, ServerAway };
    explicit FailingStatement(int n = 0, Kind kind = Kind::Error, DatabaseManager* manager = nullptr);
    ~FailingStatement();
    FailingStatement(const FailingStatement&) = delete;
    FailingStatement& operator=(const FailingStatement&) = delete;

    int Count() const;              // statements seen so far
    bool Failed() const;            // the nth was reached and failed
    QStringList Statements() const; // every statement seen, in order

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace TestDb

#pragma once

#include <QString>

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

} // namespace TestDb

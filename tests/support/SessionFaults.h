#pragma once

#include <QString>

class DatabaseManager;

// Faults of a MariaDB session that tests put on purpose.
namespace TestDb {

// Ends the MariaDB session of the manager's connection of the calling thread,
// as the server does with a session left idle too long; false with the reason.
bool KillManagerSession(DatabaseManager& manager, QString* error = nullptr);

// Makes every statement of kind `event` ("INSERT", "UPDATE", "DELETE") on
// `table` of the manager's MariaDB database fail (a trigger that signals an
// error); false with the reason.
bool RefuseWrites(DatabaseManager& manager, const QString& event, const QString& table, QString* error = nullptr);

} // namespace TestDb

#pragma once

#include "support/TestDatabases.h"

#include <QString>
#include <QStringList>

#include <memory>

class DatabaseManager;

namespace TestDb {

// Points a manager at the scratch database (file or MariaDB schema).
void Configure(DatabaseManager& manager, const Scratch& scratch);

// A scratch database with the fixture scripts run on it, connected through a
// DatabaseManager that is the program's database for the life of the object.
class InstalledDb
{
public:
    // The fixtures are file names in dataDir; without the schema they make
    // every table themselves.
    InstalledDb(Backend backend, const QString& dataDir, const QStringList& fixtures, bool withSchema = true);
    ~InstalledDb();

    bool ok() const { return ready; }
    QString error() const { return failure; }
    DatabaseManager& manager() { return *db; }
    const Scratch& scratch() const { return scratchDb; }
    // Runs one statement on the manager's connection.
    bool Exec(const QString& sql, QString* error = nullptr);
    // The rows of a select as "a|b|c" texts (NULL for nulls), sorted; the
    // error text alone when the select fails.
    QStringList Rows(const QString& select);

private:
    Scratch scratchDb;
    std::unique_ptr<DatabaseManager> db;
    bool ready = false;
    QString failure;
};

} // namespace TestDb

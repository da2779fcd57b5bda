#pragma once

#include "support/TestDatabases.h"

#include <QString>
#include <QStringList>

#include <memory>

class DatabaseManager;

namespace UiTest {

// A scratch database with the project schema and fixture scripts of the test
// data folder, installed as the program's database for the life of the object.
class InstalledDb
{
public:
    InstalledDb(TestDb::Backend backend, const QStringList& fixtures);
    ~InstalledDb();

    bool ok() const { return ready; }
    QString error() const { return failure; }
    DatabaseManager& manager() { return *db; }

private:
    TestDb::Scratch scratch;
    std::unique_ptr<DatabaseManager> db;
    bool ready = false;
    QString failure;
};

} // namespace UiTest

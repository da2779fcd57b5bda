#pragma once

#include "support/CountedSleeps.h"
#include "support/CutProxy.h"
#include "support/TestDatabases.h"

#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <memory>

class DatabaseManager;

namespace TestDb {

// The database away from a manager's connection for a while: a SQLite file
// another connection holds, or a MariaDB server whose link is gone (a proxy
// in front of it closed, then listening again at its port). Made before the
// manager connects: on MariaDB it points the manager at the proxy.
class AwayDatabase
{
public:
    AwayDatabase(DatabaseManager& manager, const Scratch& scratch);
    ~AwayDatabase();
    AwayDatabase(const AwayDatabase&) = delete;
    AwayDatabase& operator=(const AwayDatabase&) = delete;

    bool ok() const { return scratch.backend() == Backend::SQLite || (proxy && proxy->ok()); }
    void GoAway();
    // The database there again; the next statement goes through.
    void ComeBack();
    // The database there again and nothing run: on MariaDB the manager's
    // next probe finds the server (a probe asked while it was away is over),
    // at once when the probes' spacing has passed; else its clock stays.
    void ServerBack(bool spacingPassed = true);

private:
    DatabaseManager& manager;
    const Scratch& scratch;
    CountedSleeps counting; // SQLite's waits for the held file pass at once
    std::unique_ptr<CutProxy> proxy;
    int port = 0;
    int64_t steady = 1000000;
    QString holder;
    std::unique_ptr<QSqlQuery> hold;
};

} // namespace TestDb

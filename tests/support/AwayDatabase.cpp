/*
 * Makes a test's database unreachable and then reachable again: a second connection locks the
 * SQLite file, or the proxy in front of MariaDB is destroyed and rebuilt at the same port. GoAway
 * comes first, then ComeBack or ServerBack. The manager must outlive the object, which lends it a
 * clock and takes it back at the end.
 */
#include "support/AwayDatabase.h"

#include "app/DatabaseManager.h"

#include <gtest/gtest.h>

#include <QSqlError>

#include <atomic>

namespace TestDb {

AwayDatabase::AwayDatabase(DatabaseManager& manager, const Scratch& scratch) : manager(manager), scratch(scratch)
{
    if (scratch.backend() != Backend::MariaDB)
        return;
    proxy = std::make_unique<CutProxy>(MariaDb().host, MariaDb().port);
    if (!proxy->ok())
        return;
    port = proxy->port();
    manager.SetServer(QStringLiteral("127.0.0.1"));
    manager.SetPort(port);
    manager.SetProbeClock([this] { return steady; });
}

AwayDatabase::~AwayDatabase()
{
    // The clock lambda captures this object, so the manager has to drop it here.
    manager.SetProbeClock({});
    if (!holder.isEmpty()) {
        // Qt wants no query left on a connection that is being removed, so the query goes first.
        hold.reset();
        QSqlDatabase::removeDatabase(holder);
    }
}

void AwayDatabase::GoAway()
{
    if (scratch.backend() == Backend::MariaDB) {
        proxy.reset();
        return;
    }
    if (!hold) {
        static std::atomic<int> holders{0};
        holder = QStringLiteral("away-holder-%1").arg(++holders);
        hold = std::make_unique<QSqlQuery>(scratch.Open(holder));
    }
    ASSERT_TRUE(hold->exec("begin exclusive")) << hold->lastError().text().toStdString();
}

void AwayDatabase::ComeBack()
{
    if (scratch.backend() == Backend::SQLite) {
        ASSERT_TRUE(hold->exec("rollback"));
        return;
    }
    // The next probe finds it, and the connection opens at the statement after it.
    ASSERT_NO_FATAL_FAILURE(ServerBack());
    QSqlError error;
    manager.Exec("select count(*) from tip", error);
    manager.WaitForServerProbe();
}

void AwayDatabase::ServerBack(bool spacingPassed)
{
    if (scratch.backend() == Backend::SQLite) {
        ASSERT_TRUE(hold->exec("rollback"));
        return;
    }
    // The probe asked while it was away has its answer first.
    manager.WaitForServerProbe();
    proxy = std::make_unique<CutProxy>(MariaDb().host, MariaDb().port, port);
    ASSERT_TRUE(proxy->ok());
    // One millisecond past the retry spacing makes a probe due without real waiting.
    if (spacingPassed)
        steady += DatabaseManager::kClosedRetryMs + 1;
}

} // namespace TestDb

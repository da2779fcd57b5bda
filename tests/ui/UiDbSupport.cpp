#include "UiDbSupport.h"

#include "UiTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <QSqlDatabase>

namespace UiTest {

InstalledDb::InstalledDb(TestDb::Backend backend, const QStringList& fixtures)
    : scratch(backend)
    , db(std::make_unique<DatabaseManager>())
{
    if (!scratch.ok()) {
        failure = scratch.error();
        return;
    }
    QStringList paths;
    for (const QString& fixture : fixtures)
        paths << DataPath(fixture);
    scratch.RunFixtures(paths, &failure);
    if (!failure.isEmpty())
        return;

    if (backend == TestDb::Backend::SQLite) {
        db->SetDatabaseType(QStringLiteral("QSQLITE"));
        db->SetSqliteFile(scratch.name());
    } else {
        const TestDb::MariaDbParams p = TestDb::MariaDb();
        db->SetDatabaseType(QStringLiteral("QMYSQL"));
        db->SetServer(p.host);
        db->SetPort(p.port);
        db->SetUser(p.user);
        db->SetPassword(p.password);
        db->SetDatabaseName(scratch.name());
    }
    if (!db->Connect()) {
        failure = QStringLiteral("connect failed");
        return;
    }
    InstallDatabase(db.get());
    ready = true;
}

InstalledDb::~InstalledDb()
{
    if (GetDatabase() == db.get())
        InstallDatabase(nullptr);
}

} // namespace UiTest

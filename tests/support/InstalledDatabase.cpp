/*
 * Gives a test a filled scratch database behind the program-wide DatabaseManager. The constructor
 * goes through fixtures, settings, connect and install in that order; a step that fails leaves its
 * text in failure, and ready stays false with nothing installed. Exec and Rows then work on the
 * manager's own connection.
 */
#include "support/InstalledDatabase.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace TestDb {

void Configure(DatabaseManager& manager, const Scratch& scratch)
{
    if (scratch.backend() == Backend::SQLite) {
        manager.SetDatabaseType(QStringLiteral("QSQLITE"));
        manager.SetSqliteFile(scratch.name());
        return;
    }
    const MariaDbParams p = MariaDb();
    manager.SetDatabaseType(QStringLiteral("QMYSQL"));
    manager.SetServer(p.host);
    manager.SetPort(p.port);
    manager.SetUser(p.user);
    manager.SetPassword(p.password);
    manager.SetDatabaseName(scratch.name());
}

InstalledDb::InstalledDb(Backend backend, const QString& dataDir, const QStringList& fixtures, bool withSchema)
    : scratchDb(backend, withSchema), db(std::make_unique<DatabaseManager>())
{
    if (!scratchDb.ok()) {
        failure = scratchDb.error();
        return;
    }
    QStringList paths;
    for (const QString& name : fixtures)
        paths << QDir(dataDir).filePath(name);
    scratchDb.RunFixtures(paths, &failure);
    if (!failure.isEmpty())
        return;
    Configure(*db, scratchDb);
    if (!db->Connect()) {
        failure = QStringLiteral("connect failed");
        return;
    }
    InstallDatabase(db.get());
    ready = true;
}

InstalledDb::~InstalledDb()
{
    // Another manager installed since then is left in place. Members end in reverse order, so the
    // manager goes before the scratch database it uses.
    if (GetDatabase() == db.get())
        InstallDatabase(nullptr);
}

bool InstalledDb::Exec(const QString& sql, QString* error)
{
    QSqlQuery query(db->Connection());
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

QStringList InstalledDb::Rows(const QString& select)
{
    QStringList rows;
    QSqlQuery query(db->Connection());
    if (!query.exec(select))
        return {query.lastError().text()};
    while (query.next()) {
        QStringList fields;
        // A null is written as NULL so that it differs from an empty text: 1 and null give 1|NULL.
        for (int i = 0; i < query.record().count(); ++i)
            fields << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        rows << fields.join(QLatin1Char('|'));
    }
    // Sorted as text, so 10 comes before 2 and an order by in the select is lost.
    rows.sort();
    return rows;
}

} // namespace TestDb

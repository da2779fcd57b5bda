/*
 * Supports database tests with log excerpts, administrative MariaDB statements and a scratch
 * database behind an installed manager. Qt keeps connections in a process-wide list by name, so
 * the connections opened here take their names from UniqueName. InstalledDatabase creates the
 * scratch database, connects a manager to it and only then installs it; the teardown uninstalls
 * the manager before destroying it.
 */
#include "DbTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "support/TestLog.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace DbTest {

LogCapture::LogCapture() : mark(TestLog::Mark()) {}

QStringList LogCapture::Messages() const
{
    return TestLog::MessagesSince(mark);
}

// Lines that cannot be parsed are left out. An information line followed by an error line, both
// holding the text, gives "IE".
QString LogCapture::Levels(const QString& text) const
{
    QString out;
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(line, &level, &message) && message.contains(text))
            out += level;
    }
    return out;
}

// SQLite has no connection_id(), so there the query fails and the result is -1.
qlonglong ConnectionId(DatabaseManager& manager)
{
    QSqlQuery query(manager.Connection());
    if (!query.exec("select connection_id()") || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// The process id separates programs running side by side, the atomic counter separates calls and
// threads. In process 4711 the first call with "run" gives run_4711_0, and the next call ends in
// _1 whatever its prefix.
QString UniqueName(const char* prefix)
{
    static QAtomicInt counter;
    return QString("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddOrdered(1));
}

MariaDbAdmin::MariaDbAdmin() : name(UniqueName("admin"))
{
    const TestDb::MariaDbParams p = TestDb::MariaDb();
    db = QSqlDatabase::addDatabase("QMYSQL", name);
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    // A failed open is not reported here; callers ask ok().
    db.open();
}

MariaDbAdmin::~MariaDbAdmin()
{
    db.close();
    // The member still refers to the connection, so it is emptied before the name is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

bool MariaDbAdmin::Exec(const QString& sql, QString* error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool MariaDbAdmin::Kill(qlonglong connectionId)
{
    return TestDb::KillMariaDbSession(connectionId);
}

std::string BackendParamName(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

void InstalledDatabase::SetUp()
{
    VELK_NEED_BACKEND(GetParam());
    scratch = std::make_unique<TestDb::Scratch>(GetParam());
    ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
    manager = std::make_unique<DatabaseManager>();
    TestDb::Configure(*manager, *scratch);
    ASSERT_TRUE(manager->Connect());
    InstallDatabase(manager.get());
}

// googletest calls this after a failed SetUp too, when the manager may still be null; reset()
// accepts that.
void InstalledDatabase::TearDown()
{
    InstallDatabase(nullptr);
    manager.reset();
}

void InstalledDatabase::Run(const QString& sql)
{
    const QString name = UniqueName("run");
    {
        QSqlDatabase db = scratch->Open(name);
        QSqlQuery query(db);
        // ADD_FAILURE marks the test as failed but lets it run on, so the connection is still
        // removed below.
        if (!db.isOpen() || !query.exec(sql))
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace DbTest

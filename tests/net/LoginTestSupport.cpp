/*
 * Builds a complete workstation for a test and lets the test query its database and drive its
 * dialogs. The pieces depend on each other in order: the desk server gives the port and the
 * scratch database its name, both go into config.ini, and the application object is initialised
 * with that folder as the current directory. Teardown ends the application first, while the desk
 * server and the database still exist. The waiting helpers run the Qt event loop on the calling
 * thread, so queued signals arrive during a wait.
 */
#include "LoginTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "net/ApplicationOTC_Client.h"
#include "net/DataSignal.h"
#include "net/DispatchTargets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVariant>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NetTest {

// Stops at the first step that fails and keeps the reason in failure. Check ok() before App() or
// Desk(): after an early failure the application object was never created.
ClientFixture::ClientFixture(TestDb::Backend backend, const std::function<void(QSqlDatabase&)>& prepareDesk, int port,
                             const DeskServerOptions& deskOptions)
{
    desk.reset(new DeskFixture(deskOptions, prepareDesk));
    if (!desk->ok()) {
        failure = "desk server did not start";
        return;
    }
    scratch.reset(new TestDb::Scratch(backend));
    if (!scratch->ok()) {
        failure = scratch->error();
        return;
    }
    QByteArray config = "[global]\napp_pos=1\nspeak=0\n\n[database_client]\n";
    if (backend == TestDb::Backend::SQLite) {
        config += "db_type=QSQLITE\ndb_file=" + scratch->name().toUtf8() + "\n";
    } else {
        const TestDb::MariaDbParams p = TestDb::MariaDb();
        config += "db_type=QMYSQL\nserver=" + p.host.toUtf8() + "\nport=" + QByteArray::number(p.port) +
                  "\ndatabase=" + scratch->name().toUtf8() + "\nuser=" + p.user.toUtf8() +
                  "\npasswd=" + p.password.toUtf8() + "\n";
    }
    // A negative port means the desk server's own; 0 and above are written as given, so a test can
    // pass ClosedPort() to have its link refused.
    const int serverPort = port >= 0 ? port : desk->Server().Port();
    config += "\n[OTC_KR]\nserver=127.0.0.1\nport=" + QByteArray::number(serverPort) + "\n";
    QFile file(work.filePath("config.ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        failure = "config.ini not written";
        return;
    }
    // Closing flushes the buffered text, so the file is complete before Init runs.
    file.close();

    // Set only when the directory is about to change; the destructor takes an empty value to mean
    // there is nothing to restore.
    savedDir = QDir::currentPath();
    QDir::setCurrent(work.path());
    // Like main: one hub for the whole program, owned by the application so
    // it goes with it; a test that set its own and cleared it gets it back.
    static DataSignal* const hub = new DataSignal(QCoreApplication::instance());
    if (!GetDataSignal())
        SetDataSignal(hub);
    // Installed before Init, so the saver is in place before the new application object can
    // receive a table reply.
    DispatchTargets::InstallTableSaver(&SaveServerTableData);
    app.reset(new ApplicationOTC_Client);
    app->Init();
    if (!GetDatabase() || !GetDatabase()->Connection().isOpen()) {
        failure = "local database not connected";
        return;
    }
    ready = true;
}

bool ClientFixture::Restart()
{
    // The old object must be gone before the new one is made, and the events it left queued are
    // delivered in between. The result covers the database only; the server link may still be
    // coming up.
    app.reset();
    QCoreApplication::processEvents();
    app.reset(new ApplicationOTC_Client);
    app->Init();
    return GetDatabase() && GetDatabase()->Connection().isOpen();
}

ClientFixture::~ClientFixture()
{
    // The application goes before the table saver is removed, and the directory is left before the
    // temporary folder is deleted with the members.
    app.reset();
    DispatchTargets::InstallTableSaver(nullptr);
    if (!savedDir.isEmpty())
        QDir::setCurrent(savedDir);
    // Queued deliveries of this test must not reach the next one.
    QCoreApplication::processEvents();
}

// A statement that fails also fails the test, while a missing database just gives an empty list.
QStringList ClientFixture::Select(const QString& sql) const
{
    QStringList rows;
    DatabaseManager* db = GetDatabase();
    if (!db)
        return rows;
    QSqlQuery query(db->Connection());
    if (!query.exec(sql)) {
        ADD_FAILURE() << sql.toStdString();
        return rows;
    }
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            // Null is tested first because a null date-time still has the DateTime type. A row of
            // 7 and NULL becomes "7|<null>".
            values << (v.isNull()                       ? QString("<null>")
                       : v.type() == QVariant::DateTime ? v.toDateTime().toString("yyyy-MM-dd hh:mm:ss")
                                                        : v.toString());
        }
        rows << values.join('|');
    }
    return rows;
}

int ClientFixture::Count(const QString& table) const
{
    // value(0) on an empty list is an empty string, so a failed select counts as 0.
    return Select("select count(*) from " + table).value(0).toInt();
}

bool ClientFixture::Exec(const QString& sql) const
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return false;
    QSqlQuery query(db->Connection());
    // Unlike Select, a failing statement is only returned as false, so a test may expect the
    // failure.
    return query.exec(sql);
}

uint16_t ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialiser, which makes the kernel pick a free one; getsockname
    // reads it back. The socket never listens, and 0 is returned if a step fails.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool ProcessUntil(const std::function<bool()>& cond, int guardMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        // The condition is tested once more after the guard time, since the last round of events
        // may have made it true.
        if (timer.elapsed() > guardMs)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so the pause keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

// The dialog must outlive its closing, because its visibility and result are read after it is
// hidden. A null dialog gives 0, the value of QDialog::Rejected.
int RunUntilClosed(QDialog* dialog, const std::function<void()>& drive, int guardMs)
{
    if (!dialog)
        return 0;
    dialog->show();
    if (drive)
        drive();
    if (!ProcessUntil([dialog] { return !dialog->isVisible(); }, guardMs)) {
        ADD_FAILURE() << "dialog '" << dialog->windowTitle().toStdString() << "' did not close";
        dialog->close();
    }
    return dialog->result();
}

} // namespace NetTest

#pragma once

#include "DeskTestSupport.h"
#include "support/TestDatabases.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class ApplicationOTC_Client;

namespace NetTest {

// The workstation side against a local desk server: a working directory with
// a config.ini naming the desk server (or `port` when given) and a local
// database of the backend with the project schema, and the application
// object initialised from it. Table replies are saved into that database, the
// signal hub exists. The working directory is restored when the object goes.
class ClientFixture
{
public:
    explicit ClientFixture(TestDb::Backend backend = TestDb::Backend::SQLite,
                           const std::function<void(QSqlDatabase&)>& prepareDesk = {}, int port = -1,
                           const DeskServerOptions& deskOptions = DeskServerOptions());
    ~ClientFixture();

    bool ok() const { return ready; }
    QString error() const { return failure; }
    DeskFixture& Desk() { return *desk; }
    ApplicationOTC_Client& App() { return *app; }
    QString WorkDir() const { return work.path(); }
    // A new application object on the same files, as at the next start of
    // the program (its server link is new too).
    bool Restart();

    // Rows of a select on the application's connection, values joined by "|"
    // (NULL as "<null>", date-times as "yyyy-MM-dd hh:mm:ss").
    QStringList Select(const QString& sql) const;
    int Count(const QString& table) const;
    bool Exec(const QString& sql) const;

private:
    QTemporaryDir work;
    QString savedDir;
    std::unique_ptr<DeskFixture> desk;
    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<ApplicationOTC_Client> app;
    bool ready = false;
    QString failure;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort();

// Shows a dialog handed to Dialogs::Exec and runs the event loop until it is
// hidden; `drive` runs once it shows. A guard closes it (and fails the test)
// when it would otherwise never close.
int RunUntilClosed(QDialog* dialog, const std::function<void()>& drive = {}, int guardMs = 60000);

// Runs the event loop until cond holds or the guard passes.
bool ProcessUntil(const std::function<bool()>& cond, int guardMs = kWaitMs);

} // namespace NetTest

/*
 * Runs the windows of a session in order: the start dialog, the login dialog, then the installed
 * main-window runner. Each dialog blocks until it closes, and the application object is then asked
 * whether to go on. The table saver and the settings reader are installed before the first dialog,
 * so that they are in place for whatever it sets going.
 */
#include "net/StartupFlow.h"

#include "app/ServerTableSync.h"
#include "app/UserConfig.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"
#include "net/PanelLogin.h"
#include "net/PanelStart.h"
#include "stores/MarketCurves.h"

#include <QApplication>
#include <QTimer>

namespace {

MainWindowRunner& Runner()
{
    static MainWindowRunner runner;
    return runner;
}

} // namespace

void SetMainWindowRunner(MainWindowRunner runner)
{
    Runner() = std::move(runner);
}

int RunWindows(QApplication& qtApp, ApplicationOTC_Client& application)
{
    // Table replies are written into the local database on this thread.
    DispatchTargets::InstallTableSaver(&SaveServerTableData);
    // The curve look-ups read the logged-in user's settings.
    InstallGetUserConfig([](const QString& key) { return GetUserConfig(CurrentUserName(), key); });

    int result = -1;
    PanelStart start;
    Dialogs::Exec(&start);
    if (!application.IsStartupAllowed()) {
        LOG_INFO("Start-up ends before the login.");
        return result;
    }
    PanelLogin login;
    Dialogs::Exec(&login);
    if (application.StartMode == -1) {
        LOG_INFO("No login: the program ends.");
        return result;
    }
    application.InitAfterLogin();
    if (Runner()) {
        LOG_INFO("User %s logged in.", application.GetUserName().toUtf8().constData());
        return Runner()(qtApp, application);
    }
    LOG_INFO("User %s logged in. No main window is installed: leaving the event loop.",
             application.GetUserName().toUtf8().constData());
    // Posted before exec, because a quit called directly with no loop running would have no
    // effect; the zero timer fires once the loop runs and ends it.
    QTimer::singleShot(0, &qtApp, &QCoreApplication::quit);
    result = qtApp.exec();
    return result;
}

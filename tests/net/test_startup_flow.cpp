#include "LoginTestSupport.h"

#include "app/UserConfig.h"
#include "net/ApplicationOTC_Client.h"
#include "net/MessageBox_Timeout.h"
#include "net/PanelLogin.h"
#include "net/PanelStart.h"
#include "net/StartupFlow.h"
#include "stores/MarketCurves.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace NetTest;

namespace {

QApplication& TheApp()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// Runs the start dialog handed to Exec until it closes.
Dialogs::Answer RunStart(const Dialogs::Request& request)
{
    EXPECT_NE(qobject_cast<PanelStart*>(request.dialog), nullptr) << request.title.toStdString();
    Dialogs::Answer answer;
    answer.result = RunUntilClosed(request.dialog);
    return answer;
}

} // namespace

// The start: version check and synchronisation, then the login of a demo
// user; with no main window yet the event loop ends at once.
TEST(StartupFlow, AfterTheStartDialogAUserLogsIn)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    ScriptedDialogs dialogs;
    dialogs.Then(RunStart).Then([](const Dialogs::Request& request) {
        auto* login = qobject_cast<PanelLogin*>(request.dialog);
        EXPECT_NE(login, nullptr);
        Dialogs::Answer answer;
        if (!login)
            return answer;
        answer.result = RunUntilClosed(login, [login] {
            login->UserNameEdit()->setText("demo");
            login->PasswordEdit()->setText("demo123");
            login->LoginButton()->click();
        });
        return answer;
    });
    const int mark = Log::Mark();
    EXPECT_EQ(RunWindows(TheApp(), client.App()), 0);
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(client.App().StartMode, 0);
    EXPECT_EQ(client.Count("sync_log"), 7);
    EXPECT_EQ(GetUserConfig("local_config", "last_login"), "demo");
    EXPECT_TRUE(Log::Contains(mark, "User demo logged in."));

    // The curve look-ups read the logged-in user's own settings.
    ASSERT_TRUE(SetUserConfig("demo", "risk_free_rate", "0.025"));
    ASSERT_TRUE(SetUserConfig("trader2", "risk_free_rate", "0.031"));
    EXPECT_DOUBLE_EQ(GetRiskFreeRate("wind", 20240102, 30), 0.025);
    InstallGetUserConfig({});
}

TEST(StartupFlow, ClosingTheLoginDialogEndsTheStart)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    ScriptedDialogs dialogs;
    dialogs.Then(RunStart).Then([](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        answer.result = RunUntilClosed(request.dialog, [&] { request.dialog->close(); });
        return answer;
    });
    EXPECT_EQ(RunWindows(TheApp(), client.App()), -1);
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(client.App().StartMode, -1);
}

// An update ends the start before the login (the updater has been started).
TEST(StartupFlow, AnUpdateEndsTheStartWithoutLogin)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    client.Desk().Server().SetVersionReply(true, "http://127.0.0.1:9/latest.zip");
    QTemporaryDir emptyInstall;
    PanelStart::SetInstallationDir(emptyInstall.path());
    PanelStart::ForgetUpdaterStart();  // one start per process: this test's own
    ScriptedDialogs dialogs;
    dialogs.Then(RunStart).Then([](const Dialogs::Request& request) {
        EXPECT_NE(qobject_cast<MessageBox_Timeout*>(request.dialog), nullptr);
        return Dialogs::Answer();
    });
    const int mark = Log::Mark();
    EXPECT_EQ(RunWindows(TheApp(), client.App()), -1);
    PanelStart::SetInstallationDir(QString());
    PanelStart::ForgetUpdaterStart();
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_FALSE(client.App().IsStartupAllowed());
    // No updater there: the start dialog still closes.
    EXPECT_TRUE(Log::Contains(mark, "Failed to start " + emptyInstall.path() + "/UPDATER."));
}

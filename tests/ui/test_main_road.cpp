// The whole start as main runs it: start dialog, login against the local desk
// server, initialisation, the maximised main window, the event loop until the
// window is closed.
#include "MainWindowSupport.h"

#include "app/UserConfig.h"
#include "net/ApplicationOTC_Client.h"
#include "net/PanelLogin.h"
#include "net/PanelStart.h"
#include "net/StartupFlow.h"
#include "support/TestLog.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"
#include "ui/mainwindow/RunMainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QSqlQuery>
#include <QPushButton>
#include <QTimer>

using namespace MainWindowTest;

namespace {

QApplication& TheApp()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

Dialogs::Answer RunStart(const Dialogs::Request& request)
{
    NoteExec(request);
    EXPECT_NE(qobject_cast<PanelStart*>(request.dialog), nullptr) << request.title.toStdString();
    Dialogs::Answer answer;
    answer.result = NetTest::RunUntilClosed(request.dialog);
    return answer;
}

Dialogs::Answer RunLogin(const Dialogs::Request& request)
{
    Dialogs::Answer answer;
    auto* login = qobject_cast<PanelLogin*>(request.dialog);
    EXPECT_NE(login, nullptr);
    if (!login)
        return answer;
    answer.result = NetTest::RunUntilClosed(login, [login] {
        login->UserNameEdit()->setText(kUser);
        login->PasswordEdit()->setText("demo123");
        login->LoginButton()->click();
    });
    return answer;
}

// Closes the window (the script answers the question); a window that stays
// open fails the test and ends the loop, so the test never hangs.
void CloseOrEnd(MainWindow_OTC_KR* window)
{
    window->close();
    if (window->isVisible()) {
        ADD_FAILURE() << "the main window did not close";
        QCoreApplication::exit(1);
    }
}

class MainRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok()) << session.error().toStdString();
        session.App().StartMode = -1;
        session.App().SetUserName(QString());
        SetMainWindowRunner(&RunMainWindow);
    }
    void TearDown() override { SetMainWindowRunner({}); }

    Session session;
};

// The user confirms the positions; the window comes up maximised and the
// event loop runs until the user closes it with Yes.
TEST_F(MainRoad, LoginLeadsToTheMaximisedMainWindow)
{
    ASSERT_TRUE(session.SetSetting("tip", Day(0)));
    ScriptedDialogs dialogs;
    dialogs.Then(RunStart)
        .Then(RunLogin)
        .Then(ExecOf("DialogAccountPosition", "确认"))
        .Button(QMessageBox::Yes);  // the close question
    bool maximised = false;
    bool visible = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        MainWindow_OTC_KR* window = GetMainWindow();
        if (!window || !window->isVisible())
            return;
        watch.stop();
        visible = true;
        maximised = window->windowState().testFlag(Qt::WindowMaximized);
        CloseOrEnd(window);
    });
    watch.start(10);
    const int mark = TestLog::Mark();
    EXPECT_EQ(RunWindows(TheApp(), session.App()), 0);
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(GetMainWindow(), nullptr);  // destroyed after the loop
    EXPECT_EQ(session.App().StartMode, 0);
    EXPECT_EQ(session.Setting("confirm_pos"), Day(0));
    const QStringList lines = TestLog::MessagesSince(mark);
    EXPECT_TRUE(lines.contains("User demo logged in.")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("The main window is shown.")) << lines.join("\n").toStdString();
}

// Declining research mode at the start ends the program before the window is
// shown, with code 0 and without running the event loop.
TEST_F(MainRoad, DecliningResearchModeEndsBeforeTheWindow)
{
    ScriptedDialogs dialogs;
    dialogs.Then(RunStart)
        .Then(RunLogin)
        .Then(ExecOf("DialogAccountPosition"))
        .Button(QMessageBox::No);
    // A window that comes up all the same fails the test and ends the loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (GetMainWindow()) {
            watch.stop();
            ADD_FAILURE() << "the main window came up";
            QCoreApplication::exit(1);
        }
    });
    watch.start(10);
    const int mark = TestLog::Mark();
    EXPECT_EQ(RunWindows(TheApp(), session.App()), 0);
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(GetMainWindow(), nullptr);
    const QStringList lines = TestLog::MessagesSince(mark);
    EXPECT_TRUE(lines.contains("Research mode declined: the program ends."));
    EXPECT_FALSE(lines.contains("The main window is shown."));
    EXPECT_EQ(session.Setting("confirm_pos"), QString());
}

// A user of mode value 1 (the login reply's second field) gets the window
// without any start-of-day dialog.
TEST(MainRoadModes, ModeOneFromTheLoginReply)
{
    // The desk server answers the demo user's login with UserKind 1.
    Session session(0.0315, TestDb::Backend::SQLite, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("UPDATE account_user_login SET UserKind = 1 WHERE UserID = 'demo'"));
    });
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    session.App().StartMode = -1;
    SetMainWindowRunner(&RunMainWindow);
    ScriptedDialogs dialogs;
    dialogs.Then(RunStart).Then(RunLogin).Button(QMessageBox::Yes);
    int visibleMenus = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        MainWindow_OTC_KR* window = GetMainWindow();
        if (!window || !window->isVisible())
            return;
        watch.stop();
        visibleMenus = 0;
        for (QAction* action : window->menuBar()->actions())
            visibleMenus += action->isVisible() ? 1 : 0;
        CloseOrEnd(window);
    });
    watch.start(10);
    EXPECT_EQ(RunWindows(TheApp(), session.App()), 0);
    SetMainWindowRunner({});
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(session.App().ModeValue, 1);
    EXPECT_EQ(visibleMenus, 4);
}

} // namespace

// The main window's own behaviour: background, quick-operation dock, close
// question, lost-link note, re-login, database actions and the CSV test action.
#include "MainWindowSupport.h"

#include "app/AppVersion.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/AppStyle.h"
#include "foundation/LocalCodec.h"
#include "net/ApplicationOTC_Client.h"
#include "net/DispatchTargets.h"
#include "net/PanelLogin.h"
#include "net/PanelUserRegister.h"
#include "foundation/Md5.h"
#include "app/UserConfig.h"
#include "support/TestLog.h"
#include "ui/mainwindow/DefaultBackground.h"
#include "ui/mainwindow/ExitNotes.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"
#include "ui/mainwindow/PanelCSV.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTextCodec>

#include <thread>

using namespace MainWindowTest;

namespace {

const QString kTitle = QString::fromUtf8(kProductTitle) + " V" + kAppVersion;

class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok()) << session.error().toStdString();
        ASSERT_TRUE(session.SkipStartOfDay());
    }

    QAction* Action(MainWindow_OTC_KR& window, const QString& path)
    {
        QAction* action = FindMenuAction(window, path);
        EXPECT_NE(action, nullptr) << path.toStdString();
        return action;
    }

    // Actions placed in no menu are found by their text among the window's children.
    QAction* Unplaced(MainWindow_OTC_KR& window, const QString& text)
    {
        for (QAction* action : window.findChildren<QAction*>())
            if (action->text() == text && action->associatedWidgets().isEmpty())
                return action;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }

    Session session;
    QuitRecorder quit;
};

TEST_F(MainWindowFixture, DrawsTheBackgroundPictureOverTheWholeWindow)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 20, 20));
    ASSERT_TRUE(picture.save(session.Client().WorkDir() + "/IO.jpg"));
    MainWindow_OTC_KR window;
    ASSERT_FALSE(window.Background().isNull());
    window.resize(800, 600);
    const QImage shot = window.grab().toImage();
    // Any point of the central area shows the (scaled) picture.
    const QColor centre = shot.pixelColor(shot.width() / 3, shot.height() / 2);
    EXPECT_NEAR(centre.red(), 200, 12);
    EXPECT_NEAR(centre.green(), 20, 12);
    EXPECT_NEAR(centre.blue(), 20, 12);
}

// Without a picture the window draws its own dark one, on which the white
// section titles of the quick-operation dock (which shows it through) read.
TEST_F(MainWindowFixture, AMissingPictureIsLoggedAndADarkDefaultIsDrawn)
{
    const int mark = TestLog::Mark();
    MainWindow_OTC_KR window;
    EXPECT_FALSE(window.Background().isNull());
    const QString path = session.Client().WorkDir() + "/IO.jpg";
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains("NOT found bg:" + path)) << TestLog::MessagesSince(mark).join("\n").toStdString();
    window.resize(800, 600);
    const QImage shot = window.grab().toImage();
    for (const QPoint& at : {QPoint(shot.width() / 3, shot.height() / 4), QPoint(shot.width() / 3, shot.height() - 5)}) {
        const QColor behind = shot.pixelColor(at);
        EXPECT_GE(ContrastRatio(Qt::white, behind), 4.5) << behind.name().toStdString();
    }
    for (const QColor& end : {DefaultBackgroundTop(), DefaultBackgroundBottom()})
        EXPECT_GE(ContrastRatio(Qt::white, end), 7.0) << end.name().toStdString();
}

// The dock is shown at start; F1 removes it and shows it again with a new panel.
TEST_F(MainWindowFixture, QuickOperationToggleRebuildsThePanel)
{
    MainWindow_OTC_KR window;
    window.show();
    QDockWidget* dock = window.QuickDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(window.IsQuickDockShown());
    EXPECT_EQ(dock->windowTitle(), "快捷操作");
    EXPECT_EQ(dock->features(), QDockWidget::NoDockWidgetFeatures);
    EXPECT_GE(ContrastRatio(dock->palette().color(QPalette::WindowText), DefaultBackgroundTop()), 4.5);
    EXPECT_EQ(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QPointer<QWidget> first = window.QuickPanel();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(dock->widget(), first.data());
    EXPECT_TRUE(dock->isVisible());

    QAction* quick = Action(window, "系统/快捷操作");
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->shortcut(), QKeySequence(Qt::Key_F1));
    quick->trigger();
    EXPECT_FALSE(window.IsQuickDockShown());
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(first.isNull());  // kept until the next showing

    quick->trigger();
    EXPECT_TRUE(window.IsQuickDockShown());
    EXPECT_EQ(window.QuickDock(), dock);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(window.QuickPanel(), nullptr);
    EXPECT_EQ(dock->widget(), window.QuickPanel());
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
}

// The role dialog rebuilds a shown quick panel and leaves a hidden one hidden.
TEST_F(MainWindowFixture, RoleChoiceRebuildsAShownQuickPanel)
{
    MainWindow_OTC_KR window;
    QPointer<QWidget> before = window.QuickPanel();
    {
        ScriptedDialogs dialogs;
        dialogs.Then(ExecOf("DialogRoleSelect"));
        Action(window, "系统/切换用途")->trigger();
        EXPECT_EQ(dialogs.Pending(), 0);
    }
    EXPECT_TRUE(before.isNull());
    EXPECT_TRUE(window.IsQuickDockShown());
    ASSERT_NE(window.QuickPanel(), nullptr);

    Action(window, "系统/快捷操作")->trigger();
    before = window.QuickPanel();
    {
        ScriptedDialogs dialogs;
        dialogs.Then(ExecOf("DialogRoleSelect"));
        Action(window, "系统/切换用途")->trigger();
    }
    EXPECT_FALSE(window.IsQuickDockShown());
    EXPECT_EQ(window.QuickPanel(), before.data());
}

TEST_F(MainWindowFixture, ClosingAsksAndOnlyYesQuits)
{
    MainWindow_OTC_KR window;
    window.show();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No).Button(QMessageBox::Yes);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(quit.Codes().empty());
    // "退出" of the system menu closes the window, so the same question follows.
    Action(window, "系统/退出")->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quit.Codes(), std::vector<int>({0}));
    EXPECT_EQ(Describe(dialogs.Seen()),
              QStringList({"question:退出Velk|确认退出Velk系统", "question:退出Velk|确认退出Velk系统"}));
    EXPECT_EQ(dialogs.Seen()[0].parent, &window);
    EXPECT_EQ(dialogs.Seen()[0].defaultButton, QMessageBox::NoButton);
}

// With orders still running the question names them (it asked only
// "确认退出Velk系统"), and quitting all the same tells their owner; No keeps
// them and tells nothing.
TEST_F(MainWindowFixture, ClosingNamesWhatStillRuns)
{
    QStringList told;
    ExitNotes notes;
    notes.running = [] { return QStringList{"算法订单7 TWAP 600000.SH 买 300：已委托100，未委托200"}; };
    notes.quitting = [&told](const QStringList& lines) { told = lines; };
    SetExitNotes(notes);
    MainWindow_OTC_KR window;
    window.show();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No).Button(QMessageBox::Yes);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(window.close());
    SetExitNotes({});
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("确认退出Velk系统\n\n"
                                                         "算法订单7 TWAP 600000.SH 买 300：已委托100，未委托200"));
    EXPECT_EQ(told, QStringList{"算法订单7 TWAP 600000.SH 买 300：已委托100，未委托200"});
    EXPECT_EQ(quit.Codes(), std::vector<int>({0}));
}

// The link's I/O thread only signals; the note comes on the GUI thread, once
// per notification, and nothing happens once the window is gone.
TEST_F(MainWindowFixture, LostLinkNoteIsQueuedToTheGuiThread)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    {
        MainWindow_OTC_KR window;
        EXPECT_EQ(GetMainWindow(), &window);
        bool called = false;
        std::thread link([&] { called = DispatchTargets::MainWindowDisconnect().Call(); });
        link.join();
        EXPECT_TRUE(called);
        EXPECT_TRUE(dialogs.Seen().empty());  // not yet: queued
        ASSERT_TRUE(NetTest::ProcessUntil([&] { return dialogs.Seen().size() == 1; }));
        std::thread again([] { ShowDisconnectOnMainWindow(); });
        again.join();
        ASSERT_TRUE(NetTest::ProcessUntil([&] { return dialogs.Seen().size() == 2; }));
        EXPECT_EQ(dialogs.Seen()[0].parent, nullptr);
        EXPECT_EQ(Describe(dialogs.Seen()), QStringList({"critical:请注意：|系统已断开连接。下载更新数据需重新登录。",
                                                         "critical:请注意：|系统已断开连接。下载更新数据需重新登录。"}));
    }
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_FALSE(DispatchTargets::MainWindowDisconnect().Call());
    ShowDisconnectOnMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.Seen().size(), 2u);
}

// Drives a login dialog handed to Exec: the user name and password, then "登录".
// Without a password the dialog comes filled for the user and logs in itself.
std::function<Dialogs::Answer(const Dialogs::Request&)> LoginWith(const QString& user, const QString& password)
{
    return [user, password](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        NoteExec(request);
        auto* login = qobject_cast<PanelLogin*>(request.dialog);
        EXPECT_NE(login, nullptr);
        if (!login)
            return answer;
        if (password.isEmpty()) {
            EXPECT_EQ(login->UserNameEdit()->text(), user);
            answer.result = NetTest::RunUntilClosed(login);
            return answer;
        }
        answer.result = NetTest::RunUntilClosed(login, [login, user, password] {
            login->UserNameEdit()->setText(user);
            login->PasswordEdit()->setText(password);
            login->LoginButton()->click();
        });
        return answer;
    };
}

// A refused login (here: the dialog closed after a wrong password) changes
// nothing: no initialisation, no prompt, the trading mode as before.
TEST_F(MainWindowFixture, FailedReloginRunsNothingAfterTheDialog)
{
    MainWindow_OTC_KR window;
    window.setWindowTitle("kept");
    session.App().StartMode = 1;
    ASSERT_TRUE(session.SetSetting("confirm_pos", Day(-1)));
    const Calendar* calendar = GetCalendar();
    ScriptedDialogs dialogs;
    dialogs.Then([&dialogs](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        NoteExec(request);
        auto* login = qobject_cast<PanelLogin*>(request.dialog);
        EXPECT_NE(login, nullptr);
        if (!login)
            return answer;
        answer.result = NetTest::RunUntilClosed(login, [login, &dialogs] {
            login->UserNameEdit()->setText(kUser);
            login->PasswordEdit()->setText("wrong");
            login->LoginButton()->click();
            // The refusal's box comes through the seam; then the user gives up.
            EXPECT_TRUE(NetTest::ProcessUntil([&dialogs] { return dialogs.Seen().size() == 2; }));
            login->close();
        });
        return answer;
    });
    dialogs.Button(QMessageBox::Ok);  // the refusal
    Action(window, "系统/重新登录")->trigger();
    EXPECT_EQ(session.App().StartMode, 1);
    EXPECT_EQ(GetCalendar(), calendar);
    EXPECT_EQ(window.windowTitle(), "kept");
    EXPECT_EQ(session.Setting("confirm_pos"), Day(-1));
    EXPECT_TRUE(quit.Codes().empty());
}

// A successful re-login initialises again and runs the prompt.
TEST_F(MainWindowFixture, SuccessfulReloginInitialisesAndPrompts)
{
    MainWindow_OTC_KR window;
    window.setWindowTitle("before");
    ASSERT_TRUE(session.SetSetting("risk_free_rate", "0.99"));
    const Calendar* calendar = GetCalendar();
    ScriptedDialogs dialogs;
    dialogs.Then(LoginWith(kUser, "demo123"));
    Action(window, "系统/重新登录")->trigger();
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(session.App().StartMode, 0);
    EXPECT_NE(GetCalendar(), calendar);  // InitAfterLogin installs a new calendar
    EXPECT_EQ(window.windowTitle(), kTitle);
    EXPECT_EQ(session.Setting("risk_free_rate"), "0.0315");
    EXPECT_TRUE(quit.Codes().empty());
}

// A user the desk server holds, as a registration leaves him.
bool AddDeskUser(const QString& file, const QString& user, const QString& password)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "main-window-desk-user");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO account_user_login (UserID, UserName, password, Disabled, UserKind, Account) "
                      "VALUES (?, ?, ?, '0', 1, 20002)");
            q.addBindValue(user);
            q.addBindValue(user);
            q.addBindValue(*Md5Hex(password.toUtf8()));
            ok = q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("main-window-desk-user");
    return ok;
}

// Answers the registration dialog as the server's 0/3 for the typed user would.
std::function<Dialogs::Answer(const Dialogs::Request&)> RegisterAs(const QString& phone, const QString& password)
{
    return [phone, password](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        NoteExec(request);
        auto* dialog = qobject_cast<PanelUserRegister*>(request.dialog);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return answer;
        dialog->PhoneEdit()->setText(phone);
        dialog->PasswordEdit()->setText(password);
        dialog->RepeatEdit()->setText(password);
        ZebOTCRspInfo reply;
        reply.ResultCode = 12;
        reply.Account = 20002;
        dialog->SlotRegisterResult(reply);
        return answer;
    };
}

// A registration from a logged-in window: the new user comes in through the
// login dialog, filled for him, and the session is initialised again as at a
// re-login; a user the workstation could not store logs no one in.
TEST_F(MainWindowFixture, ARegistrationReplacesTheSessionOnlyThroughASuccessfulLogin)
{
    struct Case
    {
        const char* name;
        int localAnswer;
    };
    for (const Case c : {Case{"stored", 1}, Case{"notStored", -1}}) {
        SCOPED_TRACE(c.name);
        const QString phone = c.localAnswer == 1 ? "13900000021" : "13900000022";
        ASSERT_TRUE(AddDeskUser(session.Client().Desk().DataFile(), phone, "newpass-21"));
        PanelUserRegister::SetLocalUserCreator(
            [&c](const QString&, ZebOTCRspInfo*, int32_t, int32_t) { return c.localAnswer; });
        MainWindow_OTC_KR window;
        session.App().StartMode = 0;
        const Calendar* calendar = GetCalendar();
        ScriptedDialogs dialogs;
        dialogs.Then(RegisterAs(phone, "newpass-21"));
        if (c.localAnswer == 1)  // the new user has not confirmed his accounts today: research mode
            dialogs.Then(LoginWith(phone, QString()))
                .Then(ExecOf("DialogAccountPosition"))
                .Button(QMessageBox::Yes)
                .Button(QMessageBox::Ok);
        else
            dialogs.Button(QMessageBox::Ok);
        Action(window, "系统/用户注册")->trigger();
        PanelUserRegister::SetLocalUserCreator(nullptr);
        EXPECT_EQ(dialogs.Pending(), 0);
        if (c.localAnswer == 1) {
            EXPECT_EQ(session.App().StartMode, 1);
            EXPECT_NE(GetCalendar(), calendar);  // initialised again for the new user
            EXPECT_TRUE(quit.Codes().empty());
            EXPECT_EQ(GetUserConfig("local_config", "last_login"), phone);
        } else {
            EXPECT_EQ(Describe(dialogs.Seen()),
                      QStringList({"exec:PanelUserRegister",
                                   "critical:错误:|" + PanelUserRegister::LocalSaveFailedText(phone, 20002)}));
            EXPECT_EQ(session.App().StartMode, 0);
            EXPECT_EQ(GetCalendar(), calendar);
        }
    }
}

// A user's windows are his: a registration's login closes every window the
// desk user had open (a function window and the trading window), and so does
// the re-login back to the desk user; a window asked for again is a new one,
// made for the user now logged in. A re-login of the same user keeps them.
TEST_F(MainWindowFixture, AChangeOfUserClosesTheWindowsOfTheUserBefore)
{
    const QString phone = "13900000023";
    ASSERT_TRUE(AddDeskUser(session.Client().Desk().DataFile(), phone, "newpass-23"));
    PanelUserRegister::SetLocalUserCreator([](const QString&, ZebOTCRspInfo*, int32_t, int32_t) { return 1; });
    QPointer<QWidget> trade;
    SetTradeWindowFactory([&trade] {
        trade = new QWidget;
        return trade.data();
    });
    RegisterPanelFactory(134, [] { return new QWidget; });
    MainWindow_OTC_KR window;
    session.App().StartMode = 0;
    const auto openWindows = [] {
        ShowTradeWindow();
        OpenPanel(134);
        return QPointer<QWidget>(GetPanel(134));
    };

    QPointer<QWidget> valuation = openWindows();
    ASSERT_FALSE(valuation.isNull());
    ASSERT_FALSE(trade.isNull());
    // The same user again keeps what he had open.
    {
        ScriptedDialogs dialogs;
        dialogs.Then(LoginWith(kUser, "demo123"));
        Action(window, "系统/重新登录")->trigger();
        EXPECT_EQ(dialogs.Pending(), 0);
        EXPECT_FALSE(valuation.isNull());
        EXPECT_FALSE(trade.isNull());
    }
    {
        ScriptedDialogs dialogs;
        dialogs.Then(RegisterAs(phone, "newpass-23"))
            .Then(LoginWith(phone, QString()))
            .Then(ExecOf("DialogAccountPosition"))
            .Button(QMessageBox::Yes)
            .Button(QMessageBox::Ok);
        Action(window, "系统/用户注册")->trigger();
        EXPECT_EQ(dialogs.Pending(), 0);
    }
    PanelUserRegister::SetLocalUserCreator(nullptr);
    EXPECT_TRUE(valuation.isNull()) << "the desk user's window stays open to the registered user";
    EXPECT_TRUE(trade.isNull()) << "the desk user's trading window stays open to the registered user";

    valuation = openWindows();
    ASSERT_FALSE(valuation.isNull());
    ASSERT_FALSE(trade.isNull());
    {
        ScriptedDialogs dialogs;
        dialogs.Then(LoginWith(kUser, "demo123"));
        Action(window, "系统/重新登录")->trigger();
        EXPECT_EQ(dialogs.Pending(), 0);
    }
    EXPECT_TRUE(valuation.isNull()) << "the registered user's window stays open to the desk user";
    EXPECT_TRUE(trade.isNull());
    EXPECT_NE(GetPanel(134), nullptr);
    ResetPanelRegistryForTests();
}

// Declining research mode at a re-login ends the program in order.
TEST_F(MainWindowFixture, ReloginDecliningResearchQuits)
{
    MainWindow_OTC_KR window;
    ASSERT_TRUE(session.SetSetting("confirm_pos", Day(-1)));
    ScriptedDialogs dialogs;
    dialogs.Then(LoginWith(kUser, "demo123"))
        .Then(ExecOf("DialogAccountPosition"))
        .Button(QMessageBox::No);
    Action(window, "系统/重新登录")->trigger();
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(quit.Codes(), std::vector<int>({0}));
    EXPECT_EQ(session.Setting("confirm_pos"), Day(-1));
}

TEST_F(MainWindowFixture, DatabaseConnectionCheckReportsEachState)
{
    MainWindow_OTC_KR window;
    QAction* check = Action(window, "系统/检查数据库连接");
    ASSERT_NE(check, nullptr);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    check->trigger();
    QSqlDatabase connection = GetDatabase()->Connection();
    connection.close();
    check->trigger();
    EXPECT_TRUE(GetDatabase()->Connection().isOpen());
    // A connection that cannot open again.
    const QString file = connection.databaseName();
    connection.close();
    connection.setDatabaseName(session.Client().WorkDir() + "/no/such/dir/x.db");
    check->trigger();
    connection.setDatabaseName(file);
    EXPECT_TRUE(connection.open());
    EXPECT_EQ(Describe(dialogs.Seen()), QStringList({"information:提示：|数据库连接正常",
                                                     "information:提示：|数据库连接超时，已重新连接",
                                                     "critical:数据库错误:|数据库连接已断开"}));
    for (const Dialogs::Request& request : dialogs.Seen())
        EXPECT_EQ(request.parent, &window);
}

// The local-database action builds zeb.db of the root directory from a chosen
// dump; without a choice it says so and touches nothing.
TEST_F(MainWindowFixture, SqlScriptGoesIntoTheRootSqliteFile)
{
    MainWindow_OTC_KR window;
    QAction* sqlite = Unplaced(window, "本地数据库");
    ASSERT_NE(sqlite, nullptr);
    const QString target = session.Client().WorkDir() + "/zeb.db";
    {
        ScriptedDialogs dialogs;
        dialogs.Text(QString()).Button(QMessageBox::Ok);
        sqlite->trigger();
        EXPECT_EQ(Describe(dialogs.Seen()), QStringList({"file:SQL文件", "information:|未选择SQL文件."}));
        EXPECT_EQ(dialogs.Seen()[0].filter, "SQL files (*.sql)");
        EXPECT_FALSE(QFile::exists(target));
    }
    const QString script = session.Client().WorkDir() + "/dump.sql";
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("CREATE TABLE `fx` (`code` varchar(8) NOT NULL, `rate` double);\n"
                   "INSERT INTO `fx` VALUES ('USD',7.1),('EUR',7.8);\n");
    }
    ScriptedDialogs dialogs;
    dialogs.Text(script);
    sqlite->trigger();
    ASSERT_TRUE(QFile::exists(target));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "mainwindow_check");
        db.setDatabaseName(target);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("select count(*) from fx"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 2);
    }
    QSqlDatabase::removeDatabase("mainwindow_check");
}

// The reconnect action logs in again with the stored request when the link is down.
TEST_F(MainWindowFixture, ReconnectLogsInWhenTheLinkIsDown)
{
    MainWindow_OTC_KR window;
    ApplicationOTC_Client& app = session.App();
    ASSERT_FALSE(app.IsConnected());
    Action(window, "系统/重新连接服务器")->trigger();
    EXPECT_TRUE(NetTest::ProcessUntil([&] { return app.IsConnected(); }));
    // Up: nothing more happens.
    Action(window, "系统/重新连接服务器")->trigger();
    EXPECT_TRUE(app.IsConnected());
}

// Windows of later subsystems come through their hooks; without one the
// action says so in the log and does nothing.
TEST_F(MainWindowFixture, LaterSubsystemWindowsGoThroughHooks)
{
    MainWindow_OTC_KR window;
    int mark = TestLog::Mark();
    Action(window, "系统/用户信息")->trigger();
    Action(window, "系统/数据初始化查看")->trigger();
    Action(window, "衍生品研究/二维码")->trigger();
    Action(window, "估值参数/数据集市/估值数据配置")->trigger();
    const QStringList lines = TestLog::MessagesSince(mark);
    for (const char* name : {"DialogMyInfo", "DialogOpenDisk", "PanelQRCode", "DialogDataConfig"})
        EXPECT_TRUE(lines.contains(QString("The window %1 is not available.").arg(name))) << name;

    QStringList calls;
    SetMyInfoDialogFactory([&]() -> QDialog* {
        calls << "myinfo";
        return new QDialog;
    });
    SetOpenDiskDialogHook([&] { calls << "opendisk"; });
    int qrMade = 0;
    int configMade = 0;
    QWidget qr;
    QWidget config;
    SetQRCodePanelFactory([&]() -> QWidget* {
        ++qrMade;
        return &qr;
    });
    SetDataConfigDialogHooks(
        [&]() -> QWidget* {
            ++configMade;
            return &config;
        },
        [&](QWidget* dialog) { calls << (dialog == &config ? "sources" : "other"); });
    ScriptedDialogs dialogs;
    dialogs.Then(ExecOf("QDialog")).Then(ExecOf("QDialog"));
    for (int i = 0; i < 2; ++i) {
        Action(window, "系统/用户信息")->trigger();
        Action(window, "系统/数据初始化查看")->trigger();
        Action(window, "衍生品研究/二维码")->trigger();
        Action(window, "估值参数/数据集市/估值数据配置")->trigger();
    }
    EXPECT_EQ(calls, QStringList({"myinfo", "opendisk", "sources", "myinfo", "opendisk", "sources"}));
    EXPECT_EQ(qrMade, 1);
    EXPECT_EQ(configMade, 1);
    EXPECT_TRUE(qr.isVisible());
    EXPECT_TRUE(config.isVisible());
    qr.hide();
    config.hide();
    SetMyInfoDialogFactory({});
    SetOpenDiskDialogHook({});
    SetQRCodePanelFactory({});
    SetDataConfigDialogHooks({}, {});
}

} // namespace

namespace {

// One snowball product per row of the CSV viewer, over both backends.
class SnowballRows : public ::testing::TestWithParam<TestDb::Backend>
{
};

TEST_P(SnowballRows, StoresTheNamedColumnsOfARow)
{
    VELK_NEED_BACKEND(GetParam());
    Session session(0.0315, GetParam());
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    QTableWidget table;
    table.setColumnCount(10);
    table.setRowCount(2);
    const QStringList cells = {"SB-7", "中证500雪球", "20240102", "12M", "000905.SH", "5600.5", "unused",
                               "0.152", "0.75", "0"};
    for (int c = 0; c < cells.size(); ++c)
        table.setItem(1, c, new QTableWidgetItem(cells[c]));
    StoreSnowballCsvRow(&table, 1);
    EXPECT_EQ(session.Client().Select("select ParamName, ParamValue from option_structure_tier where TradeID = 'SB-7' "
                                      "order by ParamName"),
              QStringList({"产品名称|中证500雪球", "定价编号|SB-7", "已经敲入|0", "敲入障碍价|0.75", "敲出票息|0.152",
                           "期初价格|5600.5", "期限|12M", "标的物|000905.SH", "起始日|20240102"}));

    // A narrower table is no snowball list: nothing is stored.
    QTableWidget narrow(1, 9);
    narrow.setItem(0, 0, new QTableWidgetItem("SB-8"));
    const int mark = TestLog::Mark();
    StoreSnowballCsvRow(&narrow, 0);
    EXPECT_EQ(session.Client().Count("option_structure_tier where TradeID = 'SB-8'"), 0);
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains("Snowball row 0 not stored: 9 columns, 10 needed."));
}

INSTANTIATE_TEST_SUITE_P(MainWindow, SnowballRows, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const ::testing::TestParamInfo<TestDb::Backend>& info) {
                             return info.param == TestDb::Backend::SQLite ? std::string("SQLite") : std::string("MariaDB");
                         });

// The test action opens a CSV viewer on the fixed file of the root directory
// whose "处理" stores every row as a snowball product.
TEST_F(MainWindowFixture, TestActionLoadsAndStoresSnowballRows)
{
    {
        QFile file(session.Client().WorkDir() + "/snowball_products.csv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GbkCodec()->fromUnicode("编号,名称,起始日,期限,标的,期初价格,备注,票息,敲入,已敲入\n"
                                           "SB-1,雪球一号,20240102,12M,000905.SH,5600,x,0.15,0.75,0\n"
                                           "SB-2,雪球二号,20240105,24M,000300.SH,3500,y,0.12,0.70,1\n"));
    }
    MainWindow_OTC_KR window;
    QAction* test = Unplaced(window, "测试");
    ASSERT_NE(test, nullptr);
    ASSERT_TRUE(TopLevelOf("PanelCSV").isEmpty());
    test->trigger();
    const QList<QWidget*> viewers = TopLevelOf("PanelCSV");
    ASSERT_EQ(viewers.size(), 1);
    auto* viewer = static_cast<PanelCSV*>(viewers[0]);
    QPointer<QWidget> guard(viewer);
    EXPECT_EQ(viewer->windowTitle(), "通用CSV显示控件");
    EXPECT_TRUE(viewer->isVisible());
    ASSERT_EQ(viewer->Table()->rowCount(), 2);
    viewer->on_pushButton_process_clicked();
    EXPECT_EQ(session.Client().Select("select TradeID, ParamValue from option_structure_tier where ParamName = '产品名称' "
                                      "order by TradeID"),
              QStringList({"SB-1|雪球一号", "SB-2|雪球二号"}));
    // Not kept: closing it deletes it.
    viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

} // namespace

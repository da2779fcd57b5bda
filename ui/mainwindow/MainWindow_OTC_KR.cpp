#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include "app/AppSettings.h"
#include "app/AppVersion.h"
#include "app/DataDirs.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/UserConfig.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/PanelSetStyle.h"
#include "foundation/SqlText.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"
#include "net/PanelLogin.h"
#include "net/PanelUserRegister.h"
#include "stores/AccountManager.h"
#include "ui/mainwindow/DefaultBackground.h"
#include "ui/mainwindow/DialogCustomQuick.h"
#include "ui/mainwindow/ExitNotes.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelCSV.h"
#include "ui/mainwindow/PanelQuick_PC.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/shell/DialogAbout.h"
#include "ui/shell/DialogAccountPosition.h"
#include "ui/shell/DialogContact.h"
#include "ui/shell/DialogRoleSelect.h"
#include "ui/shell/DialogSqliteDBFileManagement.h"
#include "ui/shell/DialogTip.h"
#include "ui/widgets/TableUtils.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QPalette>
#include <QFile>
#include <QPainter>
#include <QLineEdit>
#include <QTimer>

#include <mutex>

namespace {

// The window that ShowDisconnectOnMainWindow signals; the lock keeps it alive
// while an I/O thread emits.
std::mutex windowMutex;
MainWindow_OTC_KR* theWindow = nullptr;

// Replaced with each showing of the dock; lives until the process ends.
QPointer<QWidget> quickPanel;

MainWindow_OTC_KR::QuitFunction& Quit()
{
    static MainWindow_OTC_KR::QuitFunction quit;
    return quit;
}

void QuitApplication(int code)
{
    if (Quit())
        Quit()(code);
    else
        QCoreApplication::exit(code);
}

QString Today()
{
    return QString::number(GetToday());
}

// A stored yyyymmdd at or after today means "already done today".
bool DoneToday(const QString& key)
{
    const QString stored = GetUserConfig(CurrentUserName(), key);
    return !stored.isEmpty() && stored.toInt() >= GetToday();
}

// Shell dialogs run modally on the slot's stack, without parent.
template <class D, class... Args>
void RunModal(Args... args)
{
    D dialog(args...);
    Dialogs::Exec(&dialog);
}

} // namespace

MainWindow_OTC_KR::MainWindow_OTC_KR(QWidget* parent)
    : QMainWindow(parent)
{
    BuildMenuBar();
    // An empty, see-through centre: the picture shows there and the dock
    // keeps its own width on the right instead of filling the window.
    setCentralWidget(new QWidget(this));

    const QString picture = PathInRootDir(QStringLiteral("IO.jpg"));
    if (!QFile::exists(picture))
        Logger::Instance().Print(3, "NOT found bg:%s", picture.toUtf8().constData());
    background.load(picture);
    if (background.isNull())
        background = MakeDefaultBackground();

    {
        std::lock_guard<std::mutex> lock(windowMutex);
        theWindow = this;
    }
    DispatchTargets::MainWindowDisconnect().Install([] { ShowDisconnectOnMainWindow(); });

    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    if (!(app && app->ModeValue == 1) && !PromptStartMode(this))
        quitRequested = true;

    // Automatic connection: an emission from the link's thread is queued.
    connect(this, &MainWindow_OTC_KR::SigShowDisconnect, this, &MainWindow_OTC_KR::SlotShowDisconnect);
    on_action_quick();
}

MainWindow_OTC_KR::~MainWindow_OTC_KR()
{
    // Once Clear returns no link thread is inside the hook.
    DispatchTargets::MainWindowDisconnect().Clear();
    std::lock_guard<std::mutex> lock(windowMutex);
    if (theWindow == this)
        theWindow = nullptr;
}

void MainWindow_OTC_KR::SetQuitFunction(QuitFunction quit)
{
    Quit() = std::move(quit);
}

QWidget* MainWindow_OTC_KR::QuickPanel() const
{
    return quickPanel;
}

bool MainWindow_OTC_KR::PromptStartMode(QWidget* window)
{
    window->setWindowTitle(QStringLiteral("%1 V%2").arg(QString::fromUtf8(kProductTitle), kAppVersion));
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    if (!app)
        return true;
    const QString user = CurrentUserName();

    if (app->StartMode == 0 && !DoneToday(QStringLiteral("confirm_pos"))) {
        DialogAccountPosition dialog(0, nullptr);
        Dialogs::Exec(&dialog);
        if (dialog.QuitRequested()) {
            LOG_INFO("The user ended the program at the position confirmation.");
            return false;
        }
        if (app->StartMode == 1) {
            if (Dialogs::Question(window, QString(), QStringLiteral("您未确认账户持仓，是否进入研究模式？"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
                != QMessageBox::Yes) {
                LOG_INFO("Research mode declined: the program ends.");
                return false;
            }
        } else {
            // Only a confirmation counts for the day; research mode asks again
            // at the next start.
            SetUserConfig(user, QStringLiteral("confirm_pos"), Today());
        }
    }

    if (app->StartMode == 1) {
        Dialogs::Information(window, QStringLiteral("请注意："), QStringLiteral("研究模式无法交易"));
        window->setWindowTitle(window->windowTitle() + QStringLiteral("  【研究模式】"));
        return true;
    }

    const AppSettings* settings = app->GetSettings();
    const double rate = settings ? settings->RiskFreeRate : 0.0;
    SetUserConfig(user, QStringLiteral("risk_free_rate"), StoredNumberText(rate));
    if (!DoneToday(QStringLiteral("tip"))) {
        RunModal<DialogTip>(nullptr);
        SetUserConfig(user, QStringLiteral("tip"), Today());
    }
    return true;
}

void MainWindow_OTC_KR::paintEvent(QPaintEvent*)
{
    if (background.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), background);
}

void MainWindow_OTC_KR::closeEvent(QCloseEvent* event)
{
    // Algorithmic and working orders live in this process only: the user
    // learns before quitting what will not come back.
    if (AskToQuit(this)) {
        event->accept();
        QuitApplication(0);
    } else {
        event->ignore();
    }
}

void MainWindow_OTC_KR::timerEvent(QTimerEvent*) {}

void MainWindow_OTC_KR::SlotShowDisconnect()
{
    Dialogs::Critical(nullptr, QStringLiteral("请注意："), QStringLiteral("系统已断开连接。下载更新数据需重新登录。"));
}

void MainWindow_OTC_KR::on_action_quick()
{
    if (dockShown) {
        removeDockWidget(dock);
        dockShown = 0;
        return;
    }
    delete quickPanel;
    quickPanel = new PanelQuick_PC();
    if (dock) {
        quickPanel->setParent(dock);
        dock->setWidget(quickPanel);
        // Back where it was; a dock the layout has forgotten goes to the right.
        if (!restoreDockWidget(dock))
            addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->show();
    } else {
        dock = CreateDockWidget(quickPanel, QStringLiteral("快捷操作"), this);
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        // The dock shows the window's dark picture through: its title is
        // white like the panel's section titles.
        QPalette titles = dock->palette();
        titles.setColor(QPalette::WindowText, Qt::white);
        dock->setPalette(titles);
        addDockWidget(Qt::RightDockWidgetArea, dock);
    }
    dockShown = 1;
}

void MainWindow_OTC_KR::on_action_style()
{
    PanelSetStyle dialog;
    Dialogs::Exec(&dialog);
}

void MainWindow_OTC_KR::on_action_custom()
{
    DialogCustomQuick dialog;
    Dialogs::Exec(&dialog);
}

void MainWindow_OTC_KR::on_action_sqlite()
{
    const QString file = Dialogs::GetOpenFileName(this, QStringLiteral("SQL文件"), QDir::homePath(),
                                                  QStringLiteral("SQL files (*.sql)"));
    if (file.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择SQL文件."));
        return;
    }
    CreateSqliteFromScript(file, PathInRootDir(QStringLiteral("zeb.db")));
}

void MainWindow_OTC_KR::on_action_db_connection()
{
    int result = -1;
    if (DatabaseManager* db = GetDatabase()) {
        QSqlDatabase connection = db->Connection();
        result = EnsureDatabaseOpen(connection);
    }
    if (result == 0)
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("数据库连接正常"));
    else if (result == 1)
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("数据库连接超时，已重新连接"));
    else
        Dialogs::Critical(this, QStringLiteral("数据库错误:"), QStringLiteral("数据库连接已断开"));
}

void MainWindow_OTC_KR::on_action_db_encrypt()
{
    RunModal<DialogSqliteDBFileManagement>();
}

void MainWindow_OTC_KR::on_action_reconnect()
{
    // A link that is up is left as it is, and the user is told why nothing happened.
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    if (app && app->IsConnected()) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("服务器已连接"));
        return;
    }
    EnsureConnected();
}

void MainWindow_OTC_KR::on_action_logout()
{
    close();
}

void MainWindow_OTC_KR::on_action_user()
{
    RunMyInfoDialog();
}

void MainWindow_OTC_KR::on_action_relogin()
{
    RunLogin([](PanelLogin&) {});
}

void MainWindow_OTC_KR::RunLogin(const std::function<void(PanelLogin&)>& prepare)
{
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    if (!app)
        return;
    // The dialog sets 0 only on a successful login; anything else keeps the
    // session as it was.
    const int32_t before = app->StartMode;
    // Whose the open windows are: the user the session was last set up for
    // (a refused login changes the name asked for, not the session).
    const QString userBefore = app->Accounts() ? app->Accounts()->UserName() : app->GetUserName();
    app->StartMode = -1;
    {
        PanelLogin login;
        prepare(login);
        Dialogs::Exec(&login);
    }
    if (app->StartMode != 0) {
        app->StartMode = before;
        LOG_INFO("Re-login ended without a login.");
        return;
    }
    // Nothing the user before had open stays open to another user (a
    // session not set up for anyone yet has no user's windows).
    if (!userBefore.isEmpty() && app->GetUserName() != userBefore)
        CloseUserWindows();
    app->InitAfterLogin();
    // The user who logged in may have another mode than the one before.
    ShowMenusOfMode();
    if (!PromptStartMode(this))
        QuitApplication(0);
}

void MainWindow_OTC_KR::on_action_register()
{
    QString user;
    QString password;
    {
        PanelUserRegister dialog(0);
        dialog.LeaveLoginToCaller();
        Dialogs::Exec(&dialog);
        if (!dialog.Registered())
            return;
        user = dialog.RegisteredUser();
        password = dialog.RegisteredPassword();
    }
    // The new user replaces this session only through a login that succeeds,
    // and then every window follows him as at a re-login.
    RunLogin([&user, &password](PanelLogin& login) {
        login.UserNameEdit()->setText(user);
        login.PasswordEdit()->setText(password);
        QTimer::singleShot(0, &login, &PanelLogin::on_pushButton_login_clicked);
    });
}

void MainWindow_OTC_KR::on_action_inited_data()
{
    MainWindowHooks::RunOpenDisk();
}

void MainWindow_OTC_KR::on_action_open_disk() {}

void MainWindow_OTC_KR::on_action_close_disk() {}

void MainWindow_OTC_KR::on_action_show_panel()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        OpenPanelByName(action->text());
}

void MainWindow_OTC_KR::on_action_QR()
{
    if (QWidget* panel = MainWindowHooks::QRCodePanel())
        panel->show();
}

void MainWindow_OTC_KR::on_action_test()
{
    auto* panel = new PanelCSV(QStringLiteral("通用CSV显示控件"));
    // Not kept: the window goes when the user closes it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->rowProcessor = &StoreSnowballCsvRow;
    panel->show();
    panel->LoadFile(PathInRootDir(QStringLiteral("snowball_products.csv")));
}

void MainWindow_OTC_KR::on_action_about()
{
    RunModal<DialogAbout>();
}

void MainWindow_OTC_KR::on_action_exchange_position()
{
    RunModal<DialogAccountPosition>(1, nullptr);
}

void MainWindow_OTC_KR::on_action_contact_us()
{
    RunModal<DialogContact>(nullptr);
}

void MainWindow_OTC_KR::on_action_role()
{
    RunModal<DialogRoleSelect>();
    if (dockShown) {
        // Hide, then show a panel built for the new role.
        on_action_quick();
        on_action_quick();
    }
}

void MainWindow_OTC_KR::on_action_param_config()
{
    QWidget* dialog = MainWindowHooks::DataConfigDialog();
    if (!dialog)
        return;
    MainWindowHooks::LoadDataSources(dialog);
    dialog->show();
    dialog->raise();
}

MainWindow_OTC_KR* GetMainWindow()
{
    std::lock_guard<std::mutex> lock(windowMutex);
    return theWindow;
}

void ShowDisconnectOnMainWindow()
{
    std::lock_guard<std::mutex> lock(windowMutex);
    if (theWindow)
        emit theWindow->SigShowDisconnect();
}

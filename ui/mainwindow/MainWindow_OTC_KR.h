#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <vector>

class PanelLogin;
class QDockWidget;
class QMenu;
class QTableWidget;

// The workstation's main window: the menu bar of every function, the
// background picture, the quick-operation dock on the right and the
// start-of-day prompt. One per process; main builds it after a login.
//
// Threads: GUI thread only, except ShowDisconnectOnMainWindow, which the
// server link's I/O thread calls; it only emits SigShowDisconnect, queued to
// the GUI thread.
class MainWindow_OTC_KR : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow_OTC_KR(QWidget* parent = nullptr);
    ~MainWindow_OTC_KR() override;

    // The start-of-day prompt: the title, the position confirmation (once a
    // day), research mode, the risk-free rate and the tips (once a day).
    // False when the user declined research mode: the program is to end.
    static bool PromptStartMode(QWidget* window);

    // Builds every menu and action; once, from the constructor.
    void BuildMenuBar();
    // Shows the menus the logged-in user's mode value allows (mode 1 keeps
    // four); again after a login as another user.
    void ShowMenusOfMode();

    // True when the start-of-day prompt of the constructor ended the program:
    // the window is not to be shown.
    bool QuitRequested() const { return quitRequested; }

    // How the window ends the program (closing with Yes, research mode
    // declined at a re-login): QCoreApplication::exit by default, so the
    // event loop returns and the links and threads stop in order. Tests
    // record the call instead; an empty function restores the default.
    using QuitFunction = std::function<void(int code)>;
    static void SetQuitFunction(QuitFunction quit);

    // The quick-operation dock (null until first shown) and whether it is in
    // the window; the current quick-button panel.
    QDockWidget* QuickDock() const { return dock; }
    bool IsQuickDockShown() const { return dockShown != 0; }
    QWidget* QuickPanel() const;
    const QPixmap& Background() const { return background; }

signals:
    void SigShowDisconnect();

public slots:
    void on_action_style();
    void on_action_quick();
    void on_action_custom();
    void on_action_sqlite();
    void on_action_db_connection();
    void on_action_db_encrypt();
    void on_action_reconnect();
    void on_action_logout();
    void on_action_user();
    void on_action_relogin();
    void on_action_register();
    void on_action_inited_data();
    void on_action_open_disk();
    void on_action_close_disk();
    void on_action_show_panel();
    void on_action_QR();
    void on_action_test();
    void on_action_about();
    void on_action_exchange_position();
    void on_action_contact_us();
    void on_action_role();
    void on_action_param_config();
    void SlotShowDisconnect();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The login dialog, modal, then what a new login starts (initialisation
    // and the start prompt); nothing changes when the dialog logs no one in.
    // `prepare` fills the dialog before it shows.
    void RunLogin(const std::function<void(PanelLogin&)>& prepare);

    QPixmap background;
    QDockWidget* dock = nullptr;
    int dockShown = 0;
    bool quitRequested = false;
    // The menus mode value 1 hides.
    std::vector<QMenu*> modeMenus;
};

// Emits SigShowDisconnect of the main window when there is one; any thread.
void ShowDisconnectOnMainWindow();

// The main window of the process, null when there is none.
MainWindow_OTC_KR* GetMainWindow();

// The CSV viewer's row processor of the test action: one snowball product
// from columns 0-5 and 7-9 of the row, stored as option_structure_tier rows.
// A table narrower than ten columns stores nothing (logged).
void StoreSnowballCsvRow(QTableWidget* table, int row);

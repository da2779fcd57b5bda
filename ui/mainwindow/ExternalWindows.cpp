/*
 * Opens windows whose classes this code does not know, through callbacks that their subsystems
 * install. Each setter overwrites a shared static and each opening function reads it at the time
 * of the call, so installing must come before use. Modal dialogs go through RunModal, which makes
 * and deletes one per call; lasting windows go through KeptWindow, which reuses the window until
 * it is destroyed. A missing window callback is logged, whereas a missing data loader is passed
 * over silently.
 */
#include "ui/mainwindow/ExternalWindows.h"

#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

std::function<QDialog*()>& MyInfoFactory()
{
    // Constructed on the first call, so a setter that runs during static initialisation of another
    // source file still finds a valid object. The other accessors work the same way.
    static std::function<QDialog*()> make;
    return make;
}

std::function<QDialog*()>& AccountManagerFactory()
{
    static std::function<QDialog*()> make;
    return make;
}

std::function<QWidget*()>& SnowballCompareFactory()
{
    static std::function<QWidget*()> make;
    return make;
}

void NotAvailable(const char* className)
{
    LOG_INFO("The window %s is not available.", className);
}

void RunModal(const std::function<QDialog*()>& make, const char* className)
{
    // Takes ownership, so the factory must return a new heap dialog on each call. No factory and a
    // factory that returns null end in the same log line.
    std::unique_ptr<QDialog> dialog(make ? make() : nullptr);
    if (!dialog) {
        NotAvailable(className);
        return;
    }
    Dialogs::Exec(dialog.get());
}

// The one window of the process behind a factory, made on first use. Guarded,
// because the owning subsystem may still delete it at shutdown.
QWidget* KeptWindow(QPointer<QWidget>& window, const std::function<QWidget*()>& make, const char* className)
{
    // Made for the user logged in: a change of user closes it.
    if (!window && make)
        window = KeepUntilUserChanges(make());
    if (!window)
        NotAvailable(className);
    return window;
}

// Keeps the main window's callbacks beside the windows made from them. The QPointers turn null
// when a window is destroyed, and that is what makes KeptWindow build a new one.
struct MainWindowHookSet
{
    std::function<void()> openDisk;
    std::function<QWidget*()> makeQRCode;
    std::function<QWidget*()> makeDataConfig;
    std::function<void(QWidget*)> loadSources;
    QPointer<QWidget> qrCode;
    QPointer<QWidget> dataConfig;
};

MainWindowHookSet& TheHooks()
{
    static MainWindowHookSet hooks;
    return hooks;
}

} // namespace

namespace {

std::function<QDialog*()>& PortfolioPerformanceFactory()
{
    static std::function<QDialog*()> make;
    return make;
}

std::function<int()>& BookPicker()
{
    static std::function<int()> pick;
    return pick;
}

} // namespace

void SetPortfolioPerformanceDialogFactory(std::function<QDialog*()> make)
{
    PortfolioPerformanceFactory() = std::move(make);
}

void RunPortfolioPerformanceDialog()
{
    RunModal(PortfolioPerformanceFactory(), "DialogPortfolioPerformance");
}

void SetBookPicker(std::function<int()> pick)
{
    BookPicker() = std::move(pick);
}

int PickBookAccount()
{
    if (!BookPicker()) {
        NotAvailable("PanelBookAccount");
        return 0;
    }
    return BookPicker()();
}

void SetMyInfoDialogFactory(std::function<QDialog*()> make)
{
    MyInfoFactory() = std::move(make);
}

void SetAccountManagerDialogFactory(std::function<QDialog*()> make)
{
    AccountManagerFactory() = std::move(make);
}

void SetSnowballCompareFactory(std::function<QWidget*()> make)
{
    SnowballCompareFactory() = std::move(make);
}

void RunMyInfoDialog()
{
    RunModal(MyInfoFactory(), "DialogMyInfo");
}

void RunAccountManagerDialog()
{
    RunModal(AccountManagerFactory(), "DialogAccountManager");
}

void ShowSnowballCompare()
{
    // Outlives the call, so later calls show the same window. A factory installed while it exists
    // takes effect only once it is gone.
    static QPointer<QWidget> window;
    if (QWidget* shown = KeptWindow(window, SnowballCompareFactory(), "PanelSnowballCompare"))
        shown->show();
}

void SetOpenDiskDialogHook(std::function<void()> run)
{
    TheHooks().openDisk = std::move(run);
}

void SetQRCodePanelFactory(std::function<QWidget*()> make)
{
    TheHooks().makeQRCode = std::move(make);
}

void SetDataConfigDialogHooks(std::function<QWidget*()> make, std::function<void(QWidget*)> loadSources)
{
    TheHooks().makeDataConfig = std::move(make);
    TheHooks().loadSources = std::move(loadSources);
}

namespace MainWindowHooks {

bool RunOpenDisk()
{
    if (!TheHooks().openDisk) {
        NotAvailable("DialogOpenDisk");
        return false;
    }
    TheHooks().openDisk();
    // True means that the hook was called; it returns nothing, so its outcome is not known here.
    return true;
}

QWidget* QRCodePanel()
{
    return KeptWindow(TheHooks().qrCode, TheHooks().makeQRCode, "PanelQRCode");
}

QWidget* DataConfigDialog()
{
    return KeptWindow(TheHooks().dataConfig, TheHooks().makeDataConfig, "DialogDataConfig");
}

void LoadDataSources(QWidget* dialog)
{
    // Accepts null, so the result of DataConfigDialog can be passed on unchecked.
    if (dialog && TheHooks().loadSources)
        TheHooks().loadSources(dialog);
}

} // namespace MainWindowHooks

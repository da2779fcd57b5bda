/*
 * Stores the callbacks through which main-window actions reach windows built elsewhere. Setters
 * fill one shared Hooks object and the MainWindowHooks functions read it at each call, so a setter
 * must run before its action. A missing callback gives a log line and false or null;
 * LoadDataSources just does nothing.
 */
#include "ui/mainwindow/MainWindowHooks.h"

#include "foundation/Logger.h"

#include <QPointer>
#include <QWidget>

namespace {

struct Hooks
{
    std::function<void()> openDisk;
    std::function<QWidget*()> makeQRCode;
    std::function<QWidget*()> makeDataConfig;
    std::function<void(QWidget*)> loadSources;
    // Made on first use, kept until the process ends.
    QPointer<QWidget> qrCode;
    QPointer<QWidget> dataConfig;
};

// Built at the first call, so a setter may run early in start-up, whatever the order of static
// initialisation.
Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

void NotAvailable(const char* window)
{
    LOG_INFO("The window %s is not available.", window);
}

} // namespace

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
    return true;
}

QWidget* QRCodePanel()
{
    Hooks& hooks = TheHooks();
    // Null before the first use, and again if the panel gets deleted, because QPointer clears
    // itself; the factory then runs once more.
    if (!hooks.qrCode) {
        if (!hooks.makeQRCode) {
            NotAvailable("PanelQRCode");
            return nullptr;
        }
        hooks.qrCode = hooks.makeQRCode();
    }
    return hooks.qrCode;
}

QWidget* DataConfigDialog()
{
    Hooks& hooks = TheHooks();
    if (!hooks.dataConfig) {
        if (!hooks.makeDataConfig) {
            NotAvailable("DialogDataConfig");
            return nullptr;
        }
        hooks.dataConfig = hooks.makeDataConfig();
    }
    return hooks.dataConfig;
}

void LoadDataSources(QWidget* dialog)
{
    if (dialog && TheHooks().loadSources)
        TheHooks().loadSources(dialog);
}

} // namespace MainWindowHooks

#include "ui/mainwindow/ExternalWindows.h"

#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

std::function<QDialog*()>& MyInfoFactory()
{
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

void RunModal(const std::function<QDialog*()>& make, const char* className)
{
    std::unique_ptr<QDialog> dialog(make ? make() : nullptr);
    if (!dialog) {
        LOG_INFO("The window %s is not available.", className);
        return;
    }
    Dialogs::Exec(dialog.get());
}

} // namespace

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
    // The window outlives every quick panel; a guarded pointer, because the
    // owning subsystem may still delete it at shutdown.
    static QPointer<QWidget> window;
    if (!window) {
        const std::function<QWidget*()>& make = SnowballCompareFactory();
        window = make ? make() : nullptr;
    }
    if (!window) {
        LOG_INFO("The window %s is not available.", "PanelSnowballCompare");
        return;
    }
    window->show();
}

/*
 * Hands the login dialog two callbacks that build the change-password and the registration dialog
 * on the stack and run them modally, so each dialog is gone when its callback returns.
 */
#include "net/PasswordDialogs.h"

#include "foundation/DialogSeam.h"
#include "net/DialogChangePassword.h"
#include "net/PanelLogin.h"
#include "net/PanelUserRegister.h"

void InstallPasswordDialogs()
{
    LoginDialogServices services;
    services.changePassword = [](QWidget* parent, const QString& user, const QString& password) {
        DialogChangePassword dialog(user, password, parent);
        Dialogs::Exec(&dialog);
    };
    services.userRegister = [](QWidget* parent, int mode) {
        PanelUserRegister dialog(mode, parent);
        Dialogs::Exec(&dialog);
    };
    InstallLoginDialogServices(services);
}

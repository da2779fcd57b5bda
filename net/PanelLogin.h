#pragma once

#include "app/records/ZebOTCRspInfo.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct LoginRequest;

// What the login dialog opens or runs that other parts of the program
// provide: the change-password dialog, the registration / retrieve-password
// dialog (mode 0 register and log in, 2 retrieve the password) and the local
// creation of a user's default account (RegisterUserLocally: 1 on success,
// negative on failure). Each is optional; without it the dialog says so in
// the log and goes on.
struct LoginDialogServices
{
    std::function<void(QWidget* parent, const QString& user, const QString& password)> changePassword;
    std::function<void(QWidget* parent, int mode)> userRegister;
    std::function<int(const QString& user, ZebOTCRspInfo* result, int32_t account, int32_t date)> registerUserLocally;
};
void InstallLoginDialogServices(const LoginDialogServices& services);
// The set installed last (so a later installer can keep its members).
LoginDialogServices InstalledLoginDialogServices();

// The modal login dialog: sends the user name, the MD5 hex of the password
// and the machine identifiers in a LoginRequest and handles the answer. A
// success remembers the user name (user_config "local_config"/"last_login"),
// sets the application's start mode to 0 and its mode value to the reply's
// UserKind, and closes the dialog.
//
// Threads: the dialog lives on the GUI thread; the login results arrive on
// the main link's I/O thread through the relays, which only emit the queued
// signals below while a dialog is open.
class PanelLogin : public QDialog
{
    Q_OBJECT

public:
    PanelLogin();
    ~PanelLogin() override;

    // Relays of the message dispatch (any thread); nothing without an open dialog.
    static void EmitLoginResult(const ZebOTCRspInfo& result);
    static void EmitChangePasswordResult(const ZebOTCRspInfo& result);

    QSize sizeHint() const override;

    // The request a click on "登录" sends (also selects the server's adapter).
    void FillLoginRequest(LoginRequest& request);

    // Form, for the tests.
    QLineEdit* UserNameEdit() const { return userName; }
    QLineEdit* PasswordEdit() const { return password; }
    QComboBox* AddressBox() const { return ipBox; }
    QComboBox* MacBox() const { return macBox; }
    QPushButton* LoginButton() const { return loginButton; }
    QPushButton* RetrieveButton() const { return retrieveButton; }
    QLabel* RegisterLink() const { return registerLink; }

signals:
    void SigLoginResult(const ZebOTCRspInfo& result);
    void SigChangePassWordResult(const ZebOTCRspInfo& result);

public slots:
    void on_pushButton_login_clicked();
    void on_pushButton_button_retrieve_clicked();
    void on_register_clicked(const QString& link);
    void on_comboBox_IP_IndexChanged(int index);
    void SlotLoginResult(const ZebOTCRspInfo& result);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildLeftHalf();
    QWidget* BuildRightHalf();

    QLineEdit* userName = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* ipBox = nullptr;
    QComboBox* macBox = nullptr;
    std::map<QString, QString> adapters;
    QPushButton* loginButton = nullptr;
    QPushButton* retrieveButton = nullptr;
    QLabel* registerLink = nullptr;
    // A result is being handled (its box may run a nested event loop), or the
    // user is logged in: later results are dropped, never stacked.
    bool handlingResult = false;
    bool loggedIn = false;
};

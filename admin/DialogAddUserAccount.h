/*
 * Declares the form that edits one login user. A caller constructs it, calls Fill when changing an
 * existing user, and then shows it; the save slot reads the widgets directly, so no edited copy of
 * the record is kept between these steps.
 */
#pragma once

#include "app/records/AccountUserLogin.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableWidget;

// Adds a login user or changes one, with the IP/MAC access list.
class DialogAddUserAccount : public QDialog
{
    Q_OBJECT
public:
    DialogAddUserAccount();

    // Loads a user into the form; a record without UserID leaves it empty.
    void Fill(const AccountUserLogin& user);

    // The accessors hand out the live widgets; they belong to the dialog and must not be used
    // after it is gone.
    QLineEdit* UserIdEdit() const { return userIdEdit; }
    QLineEdit* UserNameEdit() const { return userNameEdit; }
    QLineEdit* PasswordEdit() const { return passwordEdit; }
    QComboBox* RoleCombo() const { return roleCombo; }
    QComboBox* TradingCombo() const { return tradingCombo; }
    QComboBox* StateCombo() const { return stateCombo; }
    QComboBox* DisabledCombo() const { return disabledCombo; }
    QComboBox* LimitCombo() const { return limitCombo; }
    QTableWidget* AccessTable() const { return accessTable; }
    QLineEdit* RemarkEdit() const { return remarkEdit; }

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_add_ip_mac_clicked();
    void on_pushButton_remove_ip_mac_clicked();
    void on_pushButton_local_ip_mac_clicked();

private:
    void AppendPair(const QString& ip, const QString& mac);

    QLineEdit* userIdEdit = nullptr;
    QLineEdit* userNameEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QComboBox* roleCombo = nullptr;
    QComboBox* tradingCombo = nullptr;
    QComboBox* stateCombo = nullptr;
    QComboBox* disabledCombo = nullptr;
    QLineEdit* remarkEdit = nullptr;
    // The password digest loaded by Fill, empty for a new user. The save slot compares the
    // password field with it.
    QString storedDigest;
    QComboBox* limitCombo = nullptr;
    QTableWidget* accessTable = nullptr;
};

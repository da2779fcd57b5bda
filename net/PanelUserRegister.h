#pragma once

#include "app/records/ZebOTCRspInfo.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimerEvent;

// The modal dialog that registers a user with a phone number and an SMS
// verification code, or sets a new password with the same two proofs.
// Mode 0 registers and logs in, 1 only registers, 2 sets a new password.
//
// Threads: the dialog lives on the GUI thread. The results arrive on the I/O
// threads of the main link (0/3) and the verification-code link (101) through
// the relays, which only emit the queued signals below while a dialog is open.
class PanelUserRegister : public QDialog
{
    Q_OBJECT

public:
    // Creates the user's local records after a registration; 1 on success,
    // kRegistrationUnknown when the records' commit reply was lost (they may or
    // may not be stored), anything else a failure whose text it has written
    // into the record.
    using LocalUserCreator =
        std::function<int(const QString& user, ZebOTCRspInfo* result, int32_t account, int32_t date)>;
    static void SetLocalUserCreator(LocalUserCreator creator);
    // The box of a registration the server made but this workstation could
    // not store: who is registered, and that his next login here restores it.
    static QString LocalSaveFailedText(const QString& user, int32_t account);

    explicit PanelUserRegister(int mode, QWidget* parent = nullptr);
    ~PanelUserRegister() override;

    // Relays of the message dispatch (any thread); nothing without an open dialog.
    static void EmitRegisterResult(const ZebOTCRspInfo& result);
    static void EmitSmsResult(bool ok);

    int Mode() const { return mode; }

    // Mode 0 from a logged-in session: the dialog registers and stores the
    // user, and leaves his login to the caller, which replaces the session of
    // the user it had (as a re-login does).
    void LeaveLoginToCaller() { leaveLoginToCaller = true; }
    // Registered on the server and stored locally: the new user may log in.
    bool Registered() const { return registered; }
    QString RegisteredUser() const;
    QString RegisteredPassword() const;

    // Form, for the tests.
    QLineEdit* PhoneEdit() const { return phoneEdit; }
    QLineEdit* CodeEdit() const { return codeEdit; }
    QLineEdit* PasswordEdit() const { return passwordEdit; }
    QLineEdit* RepeatEdit() const { return repeatEdit; }
    QLabel* StatusLabel() const { return statusLabel; }
    QPushButton* CodeButton() const { return codeButton; }
    QPushButton* RegisterButton() const { return registerButton; }
    QCheckBox* AgreementBox() const { return agreementBox; }
    QPushButton* AgreementLink() const { return agreementLink; }
    int CountdownTimerId() const { return timerId; }

signals:
    void SigRegister(const ZebOTCRspInfo& result);
    void SigRetrievePassword(const ZebOTCRspInfo& result);
    void SMSRspSignal(bool ok);

public slots:
    void on_pushButton_register_clicked();
    void on_pushButton_get_verification_code_clicked();
    void on_label_agreement_clicked();
    void on_checkBox_agreement_clicked();
    void SlotRegisterResult(const ZebOTCRspInfo& result);
    void SlotRetrievePasswordResult(const ZebOTCRspInfo& result);
    void SMSRsp(bool ok);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void StopWait();

    QLineEdit* phoneEdit = nullptr;
    QLineEdit* codeEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* repeatEdit = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* codeButton = nullptr;
    QPushButton* registerButton = nullptr;
    QCheckBox* agreementBox = nullptr;
    QPushButton* agreementLink = nullptr;
    int32_t mode = 0;
    bool leaveLoginToCaller = false;
    bool registered = false;
    int32_t timerId = -1;
    int32_t countdown = 60;
    int32_t countdownBeforeWait = 60;
};

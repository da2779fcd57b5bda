#pragma once

#include "app/records/ZebOTCRspInfo.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The modal dialog that changes the password of a user. Opened without the
// current password (the first login) it does not ask for it and sends the
// hash of the empty text as the current one.
//
// Threads: the dialog lives on the GUI thread; the 0/5 answer to a change
// arrives on the main link's I/O thread through the relay, which only emits
// the queued signal below while the dialog is open.
class DialogChangePassword : public QDialog
{
    Q_OBJECT

public:
    DialogChangePassword(const QString& userName, const QString& currentPassword, QWidget* parent = nullptr);
    ~DialogChangePassword() override;

    // Form, for the tests.
    QLineEdit* CurrentEdit() const { return currentEdit; }
    QLineEdit* NewEdit() const { return newEdit; }
    QLineEdit* RepeatEdit() const { return repeatEdit; }
    QLabel* Heading() const { return heading; }
    QPushButton* OkButton() const { return okButton; }

signals:
    void SigChangePassWordResult(const ZebOTCRspInfo& result);

public slots:
    void on_pushButton_ok_clicked();
    void SlotChangePassWordResult(const ZebOTCRspInfo& result);

private:
    bool askCurrent = false;
    QString userName;
    QString currentHash;
    QLineEdit* currentEdit = nullptr;
    QLineEdit* newEdit = nullptr;
    QLineEdit* repeatEdit = nullptr;
    QLabel* heading = nullptr;
    QPushButton* okButton = nullptr;
};

/*
 * Lets a user change a password and shows the server's verdict. A click on OK compares hashes
 * locally, then sends both in one login record. The answer returns through a relay installed by
 * the constructor, which emits a signal that brings it to the dialog's own thread. The relay must
 * be cleared before the dialog is gone.
 */
#include "net/DialogChangePassword.h"

#include "foundation/DialogSeam.h"
#include "foundation/Md5.h"
#include "net/ApplicationOTC_Client.h"
#include "net/DispatchTargets.h"
#include "net/ProtocolRecords.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString Hash(const QString& text)
{
    return *Md5Hex(text.toUtf8());
}

QLineEdit* PasswordEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setText(QStringLiteral("2"));
    return edit;
}

} // namespace

// An empty currentPassword makes the form ask for it, and the hash taken here is replaced on each
// click. Otherwise this hash is kept and the field stays hidden.
DialogChangePassword::DialogChangePassword(const QString& user, const QString& currentPassword, QWidget* parent)
    : QDialog(parent), askCurrent(currentPassword.isEmpty()), userName(user), currentHash(Hash(currentPassword))
{
    // A queued connection has to copy the record between threads, which needs its type registered.
    qRegisterMetaType<ZebOTCRspInfo>("ZebOTCRspInfo");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("修改密码"));

    currentEdit = PasswordEdit(this);
    newEdit = PasswordEdit(this);
    repeatEdit = PasswordEdit(this);
    okButton = new QPushButton(QStringLiteral("确定"), this);

    auto* grid = new QGridLayout(this);
    if (askCurrent) {
        grid->addWidget(new QLabel(QStringLiteral("原 密 码:"), this), 0, 0);
        grid->addWidget(currentEdit, 0, 1);
    } else {
        heading = new QLabel(QStringLiteral("首次登录请修改密码"), this);
        grid->addWidget(heading, 0, 0, 1, 2);
        // It is a child of the dialog but in no layout cell, so unhidden it would lie over the
        // other widgets.
        currentEdit->hide();
    }
    grid->addWidget(new QLabel(QStringLiteral("新 密 码:"), this), 1, 0);
    grid->addWidget(newEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("再次输入:"), this), 2, 0);
    grid->addWidget(repeatEdit, 2, 1);
    grid->addWidget(okButton, 3, 1);
    connect(okButton, &QPushButton::clicked, this, &DialogChangePassword::on_pushButton_ok_clicked);

    // The answer may come while the login dialog is open or not (the profile
    // window opens this dialog too), so the dialog takes the relay itself.
    connect(this, &DialogChangePassword::SigChangePassWordResult, this,
            &DialogChangePassword::SlotChangePassWordResult);
    DispatchTargets::ChangePasswordResult().Install(
        [this](const ZebOTCRspInfo& result) { emit SigChangePassWordResult(result); });
}

DialogChangePassword::~DialogChangePassword()
{
    // The installed lambda captures this; left in place, a later answer would emit on a destroyed
    // dialog.
    DispatchTargets::ChangePasswordResult().Clear();
}

void DialogChangePassword::on_pushButton_ok_clicked()
{
    if (askCurrent)
        currentHash = Hash(currentEdit->text());
    const QString newHash = Hash(newEdit->text());
    if (newEdit->text() != repeatEdit->text()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("两次输入的密码不一致，请重新输入。"));
        return;
    }
    // Compares hashes because a current password passed to the constructor is kept only in that
    // form.
    if (newHash == currentHash) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("密码未修改，请重新输入。"));
        return;
    }
    // The login record is reused: PasswordMd5 carries the new hash, CpuId the current one, and
    // IpAddress the literal "change".
    LoginRequest request;
    SetRecordText(request.UserName, userName.toUtf8());
    SetRecordText(request.PasswordMd5, newHash.toLatin1());
    SetRecordText(request.IpAddress, QByteArrayLiteral("change"));
    SetRecordText(request.CpuId, currentHash.toLatin1());
    if (ApplicationOTC_Client* app = ApplicationOTC_Client::Current())
        app->ChangePassword(request);
}

void DialogChangePassword::SlotChangePassWordResult(const ZebOTCRspInfo& result)
{
    // Only code 9 counts as success; any other code leaves the dialog open for another try.
    if (result.ResultCode == 9) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("密码已修改，请使用新密码登录。"));
        close();
        return;
    }
    Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("密码错误，请重新输入！"));
}

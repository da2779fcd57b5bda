/*
 * Builds a form for a phone number, an SMS code and a password, sends it to the server and acts on
 * the reply by mode. A button press only sends; the answer comes back through a dispatch relay
 * that the constructor installs and the destructor clears, and the signal it emits ends in a slot
 * on the GUI thread. There a successful registration goes first to the installed creator for local
 * storage, and then to the login or back to the caller. A one-second timer spaces out the requests
 * for a code.
 */
#include "net/PanelUserRegister.h"

#include "app/DataDirs.h"
#include "app/DatabaseManager.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/Md5.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"
#include "net/ProtocolRecords.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QUrl>

#include <mutex>

namespace {

// Guards Creator(): the setter and the result slot both take it before they touch the stored
// function.
std::mutex creatorMutex;
// Built at its first use, so a creator can be installed without depending on the order of static
// initialisation.
PanelUserRegister::LocalUserCreator& Creator()
{
    static PanelUserRegister::LocalUserCreator creator;
    return creator;
}

// The registration and the login that follows it both hash through here, so the server gets
// digests made the same way, over the UTF-8 bytes.
QByteArray PasswordHash(const QString& password)
{
    return Md5Hex(password.toUtf8())->toLatin1();
}

} // namespace

QString PanelUserRegister::LocalSaveFailedText(const QString& user, int32_t account)
{
    return QStringLiteral("保存注册账户到客户端数据库失败。\n用户%1已在服务器注册（账户%2），"
                          "该用户下次登录时将恢复其本地账户。")
        .arg(user)
        .arg(account);
}

// An empty function uninstalls the creator. A registration that has already copied the old one
// finishes with that copy.
void PanelUserRegister::SetLocalUserCreator(LocalUserCreator creator)
{
    std::lock_guard<std::mutex> lock(creatorMutex);
    Creator() = std::move(creator);
}

PanelUserRegister::PanelUserRegister(int registerMode, QWidget* parent) : QDialog(parent), mode(registerMode)
{
    // A queued signal copies its arguments by their registered type; without this a result emitted
    // on an I/O thread would not reach its slot.
    qRegisterMetaType<ZebOTCRspInfo>("ZebOTCRspInfo");
    setWindowTitle(QStringLiteral("使用手机号码注册"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(300, 150);

    phoneEdit = new QLineEdit(this);
    phoneEdit->setPlaceholderText(QStringLiteral("手机号码"));
    codeEdit = new QLineEdit(this);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setEchoMode(QLineEdit::Password);
    repeatEdit = new QLineEdit(this);
    repeatEdit->setEchoMode(QLineEdit::Password);
    statusLabel = new QLabel(this);
    codeButton = new QPushButton(QStringLiteral("获取验证码"), this);
    registerButton = new QPushButton(QStringLiteral("注册并登录"), this);
    agreementBox = new QCheckBox(QStringLiteral("我已阅读并同意"), this);
    agreementBox->setChecked(false);
    agreementLink = new QPushButton(QStringLiteral("《Velk 用户服务协议》"), this);
    agreementLink->setFlat(true);
    agreementLink->setStyleSheet(QStringLiteral("color: green"));
    QFont bold = agreementLink->font();
    bold.setBold(true);
    agreementLink->setFont(bold);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("手  机："), this), 0, 0);
    grid->addWidget(phoneEdit, 0, 1);
    grid->addWidget(codeButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("验证码："), this), 1, 0);
    grid->addWidget(codeEdit, 1, 1);
    grid->addWidget(statusLabel, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("输入密码："), this), 2, 0);
    grid->addWidget(passwordEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("再次输入密码："), this), 3, 0);
    grid->addWidget(repeatEdit, 3, 1);
    grid->addWidget(agreementBox, 4, 0);
    grid->addWidget(agreementLink, 4, 1);
    grid->addWidget(registerButton, 5, 1);
    // The agreement box starts unticked, so the button starts disabled;
    // on_checkBox_agreement_clicked keeps the two in step from then on.
    registerButton->setEnabled(false);

    if (mode == 1) {
        registerButton->setText(QStringLiteral("确认"));
    } else if (mode == 2) {
        setWindowTitle(QStringLiteral("使用手机号找回密码"));
        agreementBox->hide();
        agreementLink->hide();
        registerButton->setText(QStringLiteral("确认"));
        // The hidden box can no longer be clicked to enable the button, so this mode enables it
        // here.
        registerButton->setEnabled(true);
    }

    connect(registerButton, &QPushButton::clicked, this, &PanelUserRegister::on_pushButton_register_clicked);
    connect(codeButton, &QPushButton::clicked, this, &PanelUserRegister::on_pushButton_get_verification_code_clicked);
    connect(agreementLink, &QPushButton::clicked, this, &PanelUserRegister::on_label_agreement_clicked);
    connect(agreementBox, &QCheckBox::clicked, this, &PanelUserRegister::on_checkBox_agreement_clicked);
    // Connected before the relays are installed, so no relayed result is emitted without a slot to
    // receive it.
    connect(this, &PanelUserRegister::SigRegister, this, &PanelUserRegister::SlotRegisterResult);
    connect(this, &PanelUserRegister::SigRetrievePassword, this, &PanelUserRegister::SlotRetrievePasswordResult);
    connect(this, &PanelUserRegister::SMSRspSignal, this, &PanelUserRegister::SMSRsp);

    // The relays run on the links' I/O threads; Qt queues the signals here.
    DispatchTargets::RegisterResult().Install([this](const ZebOTCRspInfo& result) {
        // Kind 2 needs a slot of its own because the success codes differ: 9 for a new password,
        // 12 for a registration.
        if (result.RequestKind == 2)
            emit SigRetrievePassword(result);
        else
            emit SigRegister(result);
    });
    DispatchTargets::VerificationCodeResult().Install([this](bool ok) { emit SMSRspSignal(ok); });

    // Comes last, so that the code relay is in place before the link that feeds it is opened.
    if (ApplicationOTC_Client* app = ApplicationOTC_Client::Current())
        app->ConnectSmsServer();
}

// Signals already queued for this dialog are dropped by Qt when the object is destroyed.
PanelUserRegister::~PanelUserRegister()
{
    // After Clear no relay call is under way, so none can reach this object.
    DispatchTargets::RegisterResult().Clear();
    DispatchTargets::VerificationCodeResult().Clear();
}

// Takes results of every RequestKind; the relay installed by the constructor picks the signal.
void PanelUserRegister::EmitRegisterResult(const ZebOTCRspInfo& result)
{
    DispatchTargets::RegisterResult().Call(result);
}

void PanelUserRegister::EmitSmsResult(bool ok)
{
    DispatchTargets::VerificationCodeResult().Call(ok);
}

void PanelUserRegister::on_checkBox_agreement_clicked()
{
    registerButton->setEnabled(agreementBox->isChecked());
}

void PanelUserRegister::on_label_agreement_clicked()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(GetRootDir() + QStringLiteral("/protocol.htm")));
}

void PanelUserRegister::on_pushButton_get_verification_code_clicked()
{
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    // The wait is for a code on its way: a request the link refused sent
    // nothing, so the user may ask again at once.
    if (!app || !app->RequestVerificationCode(phoneEdit->text())) {
        Dialogs::Information(this, QStringLiteral("提示"), QStringLiteral("验证码发送失败"));
        return;
    }
    // The reply is queued to this thread, so it is handled after the timer has started even when
    // it comes at once. The saved length lets SMSRsp undo the wait.
    if (timerId == -1) {
        countdownBeforeWait = countdown;
        timerId = startTimer(1000, Qt::CoarseTimer);
    }
    codeButton->setEnabled(false);
}

// Serves both the wait that ran out and the failed send. It leaves countdown alone, since the
// callers set different values: 120 after a full wait, the saved one after a failure.
void PanelUserRegister::StopWait()
{
    if (timerId != -1)
        killTimer(timerId);
    timerId = -1;
    statusLabel->clear();
    codeButton->setEnabled(true);
}

void PanelUserRegister::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) {
        QDialog::timerEvent(event);
        return;
    }
    // From 60 the first tick shows 59, the 59th shows 1, and the 60th reaches 0 and ends the wait.
    // Later waits then start at 120.
    --countdown;
    if (countdown <= 0) {
        StopWait();
        countdown = 120;
        return;
    }
    statusLabel->setText(QStringLiteral(" 请等待%1秒").arg(countdown));
}

void PanelUserRegister::SMSRsp(bool ok)
{
    // No code went out: the wait it started ends, and does not count as one.
    if (!ok && timerId != -1) {
        StopWait();
        // A first wait that fails when countdown is at 57 goes back to 60, not on to 120.
        countdown = countdownBeforeWait;
    }
    Dialogs::Information(this, QStringLiteral("提示"), ok ? QStringLiteral("验证码发送成功") : QStringLiteral("验证码发送失败"));
}

void PanelUserRegister::on_pushButton_register_clicked()
{
    if (passwordEdit->text() != repeatEdit->text()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("两次输入的密码不一致，请重新输入！"));
        return;
    }
    RegisterRequest request;
    request.Kind = mode;
    // Phone and SmsCode keep at most 15 bytes; the 32 hex digits of the digest fill PasswordMd5 up
    // to its NUL.
    SetRecordText(request.Phone, phoneEdit->text().toUtf8());
    SetRecordText(request.SmsCode, codeEdit->text().toUtf8());
    SetRecordText(request.PasswordMd5, PasswordHash(passwordEdit->text()));
    // The reply arrives later through the relay; until then the dialog stays open.
    RegisterUser(request);
}

void PanelUserRegister::SlotRegisterResult(const ZebOTCRspInfo& result)
{
    // Only 12 counts as registered; another code shows the server's message and leaves the dialog
    // open for a new try.
    if (result.ResultCode != 12) {
        Dialogs::Critical(this, QStringLiteral("错误:"), FromLocal8(RecordText(result.Message)));
        return;
    }
    const QString phone = phoneEdit->text();
    // The creator reports a failure by writing its text into the record, so it gets a writable
    // copy.
    ZebOTCRspInfo record = result;
    LocalUserCreator creator;
    {
        // Copied out so that the creator runs without the lock; a call to SetLocalUserCreator from
        // inside it would otherwise deadlock.
        std::lock_guard<std::mutex> lock(creatorMutex);
        creator = Creator();
    }
    if (!creator) {
        LOG_WARN("No local user creation installed; %s registered on the server only", phone.toUtf8().constData());
    } else if (const int created = creator(phone, &record, record.Account, 0); created != 1) {
        if (created == kRegistrationUnknown) {
            LOG_ERROR("Community User %s: whether the client DB stored it is unknown", phone.toUtf8().constData());
            ShowOutcomeUnknownNotice(QString(), this);
        } else {
            const QString text = FromLocal8(RecordText(record.Message));
            LOG_ERROR("Failed to create Community User in Client DB. Error:%s", text.toUtf8().constData());
            // The server holds the user: his first login here restores the
            // accounts (the login dialog offers it), so nothing is lost.
            Dialogs::Critical(this, QStringLiteral("错误:"), LocalSaveFailedText(phone, result.Account));
        }
        // A user whose accounts are (or may be) missing here is not logged
        // in: the session stays the one it was.
        if (result.RequestKind == 0) {
            close();
            return;
        }
    } else {
        registered = true;
    }
    if (result.RequestKind == 0) {
        // Nothing here sets delete-on-close, so the fields outlive the close and the password can
        // still be read below.
        close();
        if (leaveLoginToCaller)
            return;
        LoginRequest login;
        SetRecordText(login.UserName, phone.toUtf8());
        SetRecordText(login.PasswordMd5, PasswordHash(passwordEdit->text()));
        Login(login);
        return;
    }
    // Kind 1 comes here after a failed local save too, since the server has accepted the user by
    // then.
    Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("注册成功，请使用新账户登录."));
    close();
}

// Read from the edit field, which keeps its text after the close, so the caller must ask while the
// dialog object exists.
QString PanelUserRegister::RegisteredUser() const
{
    return registered ? phoneEdit->text() : QString();
}

QString PanelUserRegister::RegisteredPassword() const
{
    return registered ? passwordEdit->text() : QString();
}

void PanelUserRegister::SlotRetrievePasswordResult(const ZebOTCRspInfo& result)
{
    if (result.ResultCode == 9) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("设置成功，请使用新密码登录."));
        close();
        return;
    }
    Dialogs::Critical(this, QStringLiteral("错误:"), FromLocal8(RecordText(result.Message)));
}

/*
 * Builds the login form, sends what the user typed together with the machine's identifiers, and
 * acts on the server's answer. A click fills a LoginRequest and passes it to Login; the answer
 * comes back separately through the DispatchTargets relays, which emit a signal that brings it to
 * the GUI thread and SlotLoginResult. There the result code decides: 4 ends the dialog as logged
 * in, 7 leads to the change-password dialog, and other codes show the server's text. The dialogs
 * it opens are reached through one process-wide set of callbacks, which must be installed before
 * the user needs them.
 */
#include "net/PanelLogin.h"

#include "app/AppVersion.h"
#include "app/RowTable.h"
#include "app/UserConfig.h"
#include "app/records/AccountTables.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/MachineIds.h"
#include "foundation/Md5.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"
#include "net/ProtocolRecords.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

LoginDialogServices& Services()
{
    // Built on first use, so an installer may run before any dialog exists. Access takes no lock.
    static LoginDialogServices services;
    return services;
}

// The constructor reads the remembered name under this pair and a successful login writes it; both
// must use the same pair or the name is not found again.
const char* const kLastLoginUser = "local_config";
const char* const kLastLoginKey = "last_login";

} // namespace

// Replaces the whole set: a callback left empty in the argument also removes the one installed
// before.
void InstallLoginDialogServices(const LoginDialogServices& services)
{
    Services() = services;
}

LoginDialogServices InstalledLoginDialogServices()
{
    return Services();
}

// The order matters: BuildRightHalf creates userName, so the remembered name can be filled in only
// after it, and the result signal is connected before the relays that emit it are installed.
PanelLogin::PanelLogin() : QDialog(nullptr)
{
    // A queued signal stores a copy of its argument, which Qt can do only for a registered type;
    // without this, results emitted on the I/O thread would not be delivered.
    qRegisterMetaType<ZebOTCRspInfo>("ZebOTCRspInfo");
    setWindowTitle(QStringLiteral("%1 V%2").arg(QString::fromUtf8(kProductTitle), QLatin1String(kAppVersion)));
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);

    // Adapters: kept in boxes that are never shown; the server's adapter is
    // chosen at each click.
    ipBox = new QComboBox(this);
    macBox = new QComboBox(this);
    ipBox->hide();
    macBox->hide();
    IpMacMap found;
    GetLocalIpMacs(found, 1);
    for (const auto& entry : found)
        adapters[QString::fromStdString(entry.first)] = QString::fromStdString(entry.second);
    // Both boxes are filled from the sorted map in one pass, so the same index means the same
    // adapter and both start on the first entry. The slot is connected afterwards and does not run
    // during filling.
    for (const auto& entry : adapters) {
        ipBox->addItem(entry.first);
        macBox->addItem(entry.second);
    }
    connect(ipBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &PanelLogin::on_comboBox_IP_IndexChanged);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(BuildLeftHalf(), 1);
    layout->addWidget(BuildRightHalf(), 1);

    userName->setText(GetUserConfig(QLatin1String(kLastLoginUser), QLatin1String(kLastLoginKey)));

    connect(this, &PanelLogin::SigLoginResult, this, &PanelLogin::SlotLoginResult);
    // The relays emit from the link's I/O thread; Qt queues to this dialog.
    DispatchTargets::LoginResult().Install([this](const ZebOTCRspInfo& result) { emit SigLoginResult(result); });
    DispatchTargets::ChangePasswordResult().Install(
        [this](const ZebOTCRspInfo& result) { emit SigChangePassWordResult(result); });

    // Comes last, so the window appears with its form and connections complete.
    showMaximized();
}

// The relays hold lambdas that capture this object, so they must be cleared before its members go
// away.
PanelLogin::~PanelLogin()
{
    // After Clear no relay call is under way, so none can reach this object.
    DispatchTargets::LoginResult().Clear();
    DispatchTargets::ChangePasswordResult().Clear();
}

// Static, because the caller on the link's thread has no dialog pointer; the relay finds the open
// dialog's lambda.
void PanelLogin::EmitLoginResult(const ZebOTCRspInfo& result)
{
    DispatchTargets::LoginResult().Call(result);
}

void PanelLogin::EmitChangePasswordResult(const ZebOTCRspInfo& result)
{
    DispatchTargets::ChangePasswordResult().Call(result);
}

QSize PanelLogin::sizeHint() const
{
    return QSize(400, 300);
}

QWidget* PanelLogin::BuildLeftHalf()
{
    auto* half = new QWidget(this);
    half->setObjectName(QStringLiteral("loginLeftHalf"));
    half->setStyleSheet(QStringLiteral("background-color:lightblue;"));
    auto* block = new QWidget(half);
    block->setFixedSize(400, 200);
    auto* maker = new QLabel(QString::fromUtf8(kMakerName), block);
    maker->setFont(QFont(QStringLiteral("Times New Roman"), 12));
    maker->setAlignment(Qt::AlignCenter);
    auto* slogan = new QLabel(QStringLiteral("管理风险 创造价值\n科技赋能结构化投资"), block);
    slogan->setFont(QFont(QStringLiteral("微软雅黑"), 18));
    slogan->setAlignment(Qt::AlignCenter);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->addWidget(maker);
    blockLayout->addWidget(slogan);
    auto* outer = new QVBoxLayout(half);
    outer->addWidget(block, 0, Qt::AlignCenter);
    return half;
}

// Creates the input fields and buttons that other methods use through the members, so it must run
// before any of them.
QWidget* PanelLogin::BuildRightHalf()
{
    auto* half = new QWidget(this);
    auto* block = new QWidget(half);
    block->setFixedSize(300, 230);
    block->setStyleSheet(QStringLiteral("font-size : 20px"));

    auto* heading = new QLabel(QStringLiteral("登  录"), block);
    heading->setAlignment(Qt::AlignCenter);
    userName = new QLineEdit(block);
    password = new QLineEdit(block);
    password->setEchoMode(QLineEdit::Password);

    loginButton = new QPushButton(QStringLiteral("登录"), block);
    loginButton->setFlat(true);
    loginButton->setAutoFillBackground(true);
    QPalette palette = loginButton->palette();
    palette.setColor(QPalette::Button, QColor(173, 216, 230));
    loginButton->setPalette(palette);
    connect(loginButton, &QPushButton::clicked, this, &PanelLogin::on_pushButton_login_clicked);

    registerLink = new QLabel(block);
    registerLink->setText(QStringLiteral("<a href=\"register\" style=\"color:blue;\"><u>注册 &gt;</u></a>"));
    // QLabel emits linkActivated only while it does not open links itself; with true, a click
    // would never reach on_register_clicked.
    registerLink->setOpenExternalLinks(false);
    registerLink->setStyleSheet(QStringLiteral("color:gray;hover{background-color:white; color:lighblue;};"));
    connect(registerLink, &QLabel::linkActivated, this, &PanelLogin::on_register_clicked);

    retrieveButton = new QPushButton(QStringLiteral("找回密码 >"), block);
    retrieveButton->setFlat(true);
    retrieveButton->setStyleSheet(QStringLiteral("QPushButton{ font-size:19px; color:#0000ff; background: transparent}"));
    connect(retrieveButton, &QPushButton::clicked, this, &PanelLogin::on_pushButton_button_retrieve_clicked);

    auto* grid = new QGridLayout(block);
    grid->addWidget(heading, 0, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("用  户："), block), 1, 0);
    grid->addWidget(userName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密  码："), block), 2, 0);
    grid->addWidget(password, 2, 1);
    grid->addWidget(loginButton, 3, 0, 1, 2);
    auto* links = new QHBoxLayout;
    links->addWidget(registerLink);
    links->addStretch(1);
    links->addWidget(retrieveButton);
    grid->addLayout(links, 4, 0, 1, 2);

    auto* outer = new QVBoxLayout(half);
    outer->addWidget(block, 0, Qt::AlignCenter);
    return half;
}

// Pairs by address text rather than by index. An address missing from the map, such as the empty
// text of an empty box, leaves the MAC box as it was.
void PanelLogin::on_comboBox_IP_IndexChanged(int)
{
    const auto found = adapters.find(ipBox->currentText());
    if (found != adapters.end())
        macBox->setCurrentText(found->second);
}

void PanelLogin::FillLoginRequest(LoginRequest& request)
{
    // Starts from a fresh record, so an identifier that cannot be read below keeps its initial
    // value instead of one from an earlier use.
    request = LoginRequest();
    // Only the hash goes into the request, not the typed password. A null hash gives an empty
    // field.
    const std::shared_ptr<QString> hash = Md5Hex(password->text().toUtf8());
    SetRecordText(request.UserName, userName->text().toUtf8());
    SetRecordText(request.PasswordMd5, hash ? hash->toLatin1() : QByteArray());

    // The adapter the server sees, when it is one of ours.
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    const QString server = app ? app->GetServerAddressText() : QString();
    // findText also gives -1 for an address that is not in the box; in both cases the current
    // selection stays and is sent.
    const int serverItem = server.isEmpty() ? -1 : ipBox->findText(server);
    if (serverItem >= 0)
        ipBox->setCurrentIndex(serverItem);
    // Must follow the selection above: changing the index runs on_comboBox_IP_IndexChanged at
    // once, so the MAC read next belongs to this address.
    SetRecordText(request.IpAddress, ipBox->currentText().toLatin1());
    SetRecordText(request.MacAddress, macBox->currentText().toLatin1());

    DiskInfo disk;
    char serial[1024] = {};
    // Zero means the serial was read; otherwise DiskSerial stays unset and the login is still
    // sent.
    if (disk.GetSerialNumber(serial) == 0)
        SetRecordText(request.DiskSerial, QByteArray(serial));
    // Zeroed beforehand, because QByteArray reads up to the first zero byte.
    char cpu[64] = {};
    GetCpuId(cpu);
    SetRecordText(request.CpuId, QByteArray(cpu));
}

void PanelLogin::on_pushButton_login_clicked()
{
    LoginRequest request;
    FillLoginRequest(request);
    Login(request);
    LOG_INFO("login clicked.");
}

void PanelLogin::SlotLoginResult(const ZebOTCRspInfo& result)
{
    // The boxes opened below run nested event loops that can deliver another queued result, which
    // would open a second box over the first.
    if (handlingResult || loggedIn) {
        LOG_WARN("Login result %d dropped: %s", result.ResultCode,
                 loggedIn ? "already logged in" : "the previous result is still shown");
        return;
    }
    // Restores the flag on each return path, so after a refused login the next attempt's result is
    // handled. loggedIn, by contrast, stays set for good.
    QScopedValueRollback<bool> busy(handlingResult, true);
    if (result.ResultCode == 4) {
        loggedIn = true;
        const QString user = userName->text();
        SetUserConfig(QLatin1String(kLastLoginUser), QLatin1String(kLastLoginKey), user);
        if (ApplicationOTC_Client* app = ApplicationOTC_Client::Current()) {
            app->StartMode = 0;
            app->ModeValue = result.UserKind;
        }

        AccountChildFundTable defaults;
        const bool read = defaults.Query(SelectAllStatement(
            QStringLiteral("account_child_fund"),
            BuildWhereClause({QString::number(result.Account)}, {QStringLiteral("Account")})));
        // A failed read is no missing account: nothing is restored over it.
        if (!read)
            LOG_ERROR("The local default account %d could not be read: not offered for restoring", result.Account);
        if (read && defaults.empty()) {
            const LoginDialogServices& services = Services();
            // Checked before asking, since calling an empty std::function throws and the question
            // would promise something that cannot be done.
            if (!services.registerUserLocally) {
                LOG_WARN("No local default account %d; restoring accounts is not available.", result.Account);
            } else if (Dialogs::Question(this, QStringLiteral("请注意："), QStringLiteral("本地无缺省账户，是否恢复帐户？"),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
                       == QMessageBox::Yes) {
                // The callback needs somewhere to write its result; neither that nor its return
                // value is used, and the dialog closes whatever the outcome.
                ZebOTCRspInfo scratch;
                services.registerUserLocally(user, &scratch, result.Account, GetToday());
            }
        }
        close();
        return;
    }
    // The message arrives as bytes in the local code page and must be converted before Qt can show
    // it.
    const QString text = FromLocal8(RecordText(result.Message));
    if (result.ResultCode == 7) {
        // The change-password dialog replaces the error box. Without that callback the code falls
        // through, so the user at least sees the server's text.
        if (Services().changePassword) {
            Services().changePassword(this, userName->text(), password->text());
            return;
        }
        LOG_WARN("The password of %s must be changed; the change-password dialog is not available.",
                 userName->text().toUtf8().constData());
    }
    Dialogs::Critical(this, QStringLiteral("错误:"), text);
}

void PanelLogin::on_pushButton_button_retrieve_clicked()
{
    if (Services().userRegister)
        Services().userRegister(this, 2);
    else
        LOG_WARN("The retrieve-password dialog is not available.");
}

void PanelLogin::on_register_clicked(const QString&)
{
    if (Services().userRegister)
        Services().userRegister(this, 0);
    else
        LOG_WARN("The registration dialog is not available.");
}

// Accepts without calling QDialog::closeEvent, so closing does not pass through the reject() made
// there.
void PanelLogin::closeEvent(QCloseEvent* event)
{
    event->accept();
}

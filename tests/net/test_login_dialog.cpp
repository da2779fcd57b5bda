/*
 * Drives the login dialog against a test server and checks the request it sends, the boxes it
 * shows and what a login leaves behind: the start mode, the remembered name and the follow-up
 * requests. Message boxes are answered by a script, and account creation, password change and
 * registration go to recording callbacks, which have to be installed before the dialog needs them.
 * Answers come over the network, so the tests process events until the expected effect shows. The
 * closing test plays a server that sends replies without being asked.
 */
#include "LoginTestSupport.h"

#include "app/UserConfig.h"
#include "foundation/LocalCodec.h"
#include "foundation/MachineIds.h"
#include "foundation/PackedDateTime.h"
#include "net/ApplicationOTC_Client.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "net/PanelLogin.h"
#include "net/ProtocolRecords.h"
#include "net/WorkstationId.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace NetTest;

namespace {

struct LocalAccountCall
{
    QString user;
    int32_t account = 0;
    int32_t date = 0;
};

// Records what the login dialog asks of the services it does not own.
struct RecordingServices
{
    std::vector<LocalAccountCall> accounts;
    std::vector<std::pair<QString, QString>> passwordChanges;
    std::vector<int> registerModes;

    // The callbacks capture this, so the object must not move and has to outlive the dialog that
    // may call them; the tests therefore declare it before the dialog. The destructor puts an
    // empty set of services back.
    void Install()
    {
        LoginDialogServices services;
        services.registerUserLocally = [this](const QString& user, ZebOTCRspInfo* result, int32_t account,
                                              int32_t date) {
            accounts.push_back({user, account, date});
            result->ResultCode = 12;
            return 1;
        };
        services.changePassword = [this](QWidget*, const QString& user, const QString& password) {
            passwordChanges.emplace_back(user, password);
        };
        services.userRegister = [this](QWidget*, int mode) { registerModes.push_back(mode); };
        InstallLoginDialogServices(services);
    }
    ~RecordingServices() { InstallLoginDialogServices(LoginDialogServices()); }
};

// The request the dialog is expected to send from this machine.
QByteArray ExpectedRequest(const QByteArray& user, const QByteArray& password)
{
    // Filled field by field with the same helpers and then compared as a whole struct, so a field
    // in the wrong place or a stray byte in an unused part also counts as a difference.
    LoginRequest request;
    SetRecordText(request.UserName, user);
    // The password travels as the 32 hex digits of its MD5 hash, not as the 16 raw bytes.
    SetRecordText(request.PasswordMd5, QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex());
    IpMacMap adapters;
    GetLocalIpMacs(adapters, 1);
    if (!adapters.empty()) {
        // The first adapter in map order, which is also the first entry of the dialog's address
        // box. On a machine without one, both fields keep their initial content.
        SetRecordText(request.IpAddress, QByteArray::fromStdString(adapters.begin()->first));
        SetRecordText(request.MacAddress, QByteArray::fromStdString(adapters.begin()->second));
    }
    DiskInfo disk;
    char serial[1024] = {};
    // A result of 0 means the serial was read; otherwise the field is left as it was built.
    if (disk.GetSerialNumber(serial) == 0)
        SetRecordText(request.DiskSerial, QByteArray(serial));
    char cpu[64] = {};
    GetCpuId(cpu);
    // Must be written before the workstation id, which is placed behind the NUL that ends this
    // text.
    SetRecordText(request.CpuId, QByteArray(cpu));
    // After the processor id's NUL, the workstation's own id, kept since the login made it.
    EXPECT_TRUE(SetLoginWorkstationId(request, WorkstationId()));
    return QByteArray(reinterpret_cast<const char*>(&request), sizeof request);
}

// click() runs the dialog's handler before it returns, but the server's answer comes later, so
// callers have to process events afterwards.
void TypeAndClick(PanelLogin& dialog, const QString& user, const QString& password)
{
    dialog.UserNameEdit()->setText(user);
    dialog.PasswordEdit()->setText(password);
    dialog.LoginButton()->click();
}

class LoginDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(client.ok()) << client.error().toStdString(); }
    DeskServer& Desk() { return client.Desk().Server(); }

    ClientFixture client;
};

} // namespace

// A login whose read of the local default account fails offers no restoring:
// a failed read is no missing account, and a restore would register the
// user's account again over what is stored.
TEST_F(LoginDialogTest, AFailedReadOfTheDefaultAccountOffersNoRestore)
{
    RecordingServices services;
    services.Install();
    ScriptedDialogs dialogs;
    // A Yes is kept ready on purpose: if the question did appear, it would be accepted, and both
    // checks at the end would fail.
    dialogs.Button(QMessageBox::Yes);
    {
        // Reads of this table fail for as long as the object lives, which covers the whole life of
        // the dialog. The login itself must still go through and hide it.
        TestDb::FailingReads away({QStringLiteral("account_child_fund")});
        PanelLogin dialog;
        TypeAndClick(dialog, "demo", "demo123");
        ASSERT_TRUE(ProcessUntil([&] { return !dialog.isVisible(); }));
        // Shows that the failing read was really reached; otherwise the empty lists below would
        // prove nothing.
        EXPECT_GT(away.Failed(), 0);
    }
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_TRUE(services.accounts.empty());
}

// A successful login: the 211-byte request, the user's information and black
// list asked for, the name remembered, the missing default account offered.
TEST_F(LoginDialogTest, ASuccessfulLoginRemembersTheUserAndOffersTheDefaultAccount)
{
    RecordingServices services;
    services.Install();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes);
    const int mark = Log::Mark();
    {
        PanelLogin dialog;
        EXPECT_EQ(dialog.UserNameEdit()->text(), "");
        TypeAndClick(dialog, "demo", "demo123");
        DeskReceived sent;
        // Waits for frame 0/4, the login request, and takes a copy of its payload for the
        // comparison.
        ASSERT_TRUE(Desk().WaitForReceived(0, 4, kWaitMs, &sent));
        ASSERT_EQ(sent.payload.size(), 211);
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(sent.payload.toHex(), ExpectedRequest("demo", "demo123").toHex());
        ASSERT_TRUE(ProcessUntil([&] { return !dialog.isVisible(); }));
    }
    // An accepted login sets StartMode to 0; the refused logins in the tests below leave it at -1.
    EXPECT_EQ(client.App().StartMode, 0);
    EXPECT_EQ(GetUserConfig("local_config", "last_login"), "demo");
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Question);
    EXPECT_EQ(dialogs.Seen()[0].title, "请注意：");
    EXPECT_EQ(dialogs.Seen()[0].text, "本地无缺省账户，是否恢复帐户？");
    EXPECT_EQ(dialogs.Seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // The scripted Yes leads to exactly one registration, for account 10001 and with today's date.
    ASSERT_EQ(services.accounts.size(), 1u);
    EXPECT_EQ(services.accounts[0].user, "demo");
    EXPECT_EQ(services.accounts[0].account, 10001);
    EXPECT_EQ(services.accounts[0].date, GetToday());
    EXPECT_TRUE(Desk().WaitForReceived(15, 6, kWaitMs));
    EXPECT_TRUE(Desk().WaitForReceived(16, 6, kWaitMs));
    EXPECT_TRUE(Log::Contains(mark, "login clicked."));

    // Neither the password nor its hash reaches the log.
    const QByteArray hash = QCryptographicHash::hash("demo123", QCryptographicHash::Md5).toHex();
    // Both forms are searched for, since the dialog handles the typed password and the request
    // carries its hash.
    for (const QString& line : Log::MessagesSince(mark)) {
        EXPECT_FALSE(line.contains("demo123")) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(hash))) << line.toStdString();
    }

    // The next start shows the same user.
    ASSERT_TRUE(client.Restart());
    // Nothing is typed into this dialog, so after the restart the name can only come from the
    // stored configuration.
    PanelLogin next;
    EXPECT_EQ(next.UserNameEdit()->text(), "demo");
}

TEST_F(LoginDialogTest, ALoginWithItsDefaultAccountPresentAsksNothing)
{
    // 10001 is the account the dialog looks for after a login. With this row present, neither the
    // question nor a registration may follow.
    ASSERT_TRUE(client.Exec("insert into account_child_fund values (10001, '股票', 90001)"));
    RecordingServices services;
    services.Install();
    ScriptedDialogs dialogs;
    PanelLogin dialog;
    TypeAndClick(dialog, "demo", "demo123");
    ASSERT_TRUE(ProcessUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(client.App().StartMode, 0);
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_TRUE(services.accounts.empty());
}

// Without the local account creation there is nothing to offer.
TEST_F(LoginDialogTest, WithoutLocalAccountCreationNoQuestionIsAsked)
{
    // No services are installed here, so no callback exists that could create an account. The
    // account is missing all the same, and the log line checked at the end is the only trace of
    // it.
    ScriptedDialogs dialogs;
    const int mark = Log::Mark();
    PanelLogin dialog;
    TypeAndClick(dialog, "demo", "demo123");
    ASSERT_TRUE(ProcessUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(client.App().StartMode, 0);
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_TRUE(Log::Contains(mark, "No local default account 10001"));
}

TEST_F(LoginDialogTest, APasswordThatMustChangeOpensTheChangeDialog)
{
    RecordingServices services;
    services.Install();
    ScriptedDialogs dialogs;
    PanelLogin dialog;
    TypeAndClick(dialog, "trader2", "trader2pw");
    // Waits for the callback, because in this case the dialog does not hide.
    ASSERT_TRUE(ProcessUntil([&] { return !services.passwordChanges.empty(); }));
    // The callback receives the password as typed, not the hash that went to the server.
    EXPECT_EQ(services.passwordChanges[0], std::make_pair(QString("trader2"), QString("trader2pw")));
    EXPECT_TRUE(dialog.isVisible());
    // The login does not count yet: the start mode stays at -1 and the name is not remembered.
    EXPECT_EQ(client.App().StartMode, -1);
    EXPECT_EQ(GetUserConfig("local_config", "last_login"), "");
    EXPECT_TRUE(dialogs.Seen().empty());
}

// Refusals show the server's text (GBK on the wire) and keep the dialog open
// for the next attempt; so does a password change without its dialog.
TEST_F(LoginDialogTest, RefusedLoginsShowTheServersText)
{
    struct Case
    {
        const char* name;
        const char* user;
        const char* password;
        const char* text;
    };
    // The last case repeats the login that opened the change dialog in the test above. No services
    // are installed here, so the server's text is shown as an error instead.
    const Case cases[] = {
        {"wrongPassword", "demo", "demo124", "用户名或密码错误"},
        {"unknownUser", "nobody", "x", "用户名或密码错误"},
        {"disabled", "blocked", "blocked1", "用户已停用"},
        {"mustChangeWithoutDialog", "trader2", "trader2pw", "请修改初始密码"},
    };
    // One dialog serves all the cases, since each refusal has to leave it usable for the next
    // attempt.
    PanelLogin dialog;
    for (const Case& c : cases) {
        // Made anew for each case, so that Seen()[0] is the box of this attempt and not of the one
        // before.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        TypeAndClick(dialog, c.user, c.password);
        ASSERT_TRUE(ProcessUntil([&] { return !dialogs.Seen().empty(); })) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].title, "错误:") << c.name;
        EXPECT_EQ(dialogs.Seen()[0].text, QString(c.text)) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
    }
    EXPECT_EQ(client.App().StartMode, -1);
    EXPECT_EQ(GetUserConfig("local_config", "last_login"), "");
}

TEST(LoginDialog, NoServerTellsTheUserToCallTheAdministrator)
{
    // The client is pointed at a closed port, so no reply can come and the box must stem from the
    // failed connection itself.
    ClientFixture client(TestDb::Backend::SQLite, {}, ClosedPort());
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    PanelLogin dialog;
    TypeAndClick(dialog, "demo", "demo123");
    ASSERT_TRUE(ProcessUntil([&] { return !dialogs.Seen().empty(); }));
    EXPECT_EQ(dialogs.Seen()[0].title, "错误:");
    EXPECT_EQ(dialogs.Seen()[0].text, "无法连接服务器，请与系统管理员联系。");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(client.App().StartMode, -1);
}

TEST(LoginDialog, TheRequestCutsLongNamesAtFifteenBytes)
{
    struct Case
    {
        const char* name;
        QString user;
        QByteArray expected;
    };
    // The limit counts bytes, not characters: 20 letters lose the last five, while 15 bytes of the
    // Chinese name are five whole characters of three bytes each.
    const Case cases[] = {
        {"ascii20", "abcdefghijklmnopqrst", "abcdefghijklmno"},
        {"exactly15", "abcdefghijklmno", "abcdefghijklmno"},
        // Six Chinese characters are 18 bytes of UTF-8: the cut keeps 15 bytes.
        {"chinese", "交易员交易员", QString("交易员交易员").toUtf8().left(15)},
    };
    // No client is needed: FillLoginRequest builds the record from the form without a connection.
    PanelLogin dialog;
    for (const Case& c : cases) {
        dialog.UserNameEdit()->setText(c.user);
        dialog.PasswordEdit()->setText("密码 with ' quote");
        LoginRequest request;
        dialog.FillLoginRequest(request);
        EXPECT_EQ(RecordText(request.UserName), c.expected) << c.name;
        // Index 15 must hold the NUL that ends a name of the full 15 bytes.
        EXPECT_EQ(request.UserName[15], 0) << c.name;
        // The hash covers the whole password in UTF-8; the cut made to the name does not apply to
        // it.
        EXPECT_EQ(RecordText(request.PasswordMd5),
                  QCryptographicHash::hash(QString("密码 with ' quote").toUtf8(), QCryptographicHash::Md5).toHex())
            << c.name;
    }
}

// The adapter boxes hold every adapter in address order; the MAC follows the address.
TEST(LoginDialog, AdapterBoxesPairAddressAndMac)
{
    IpMacMap adapters;
    GetLocalIpMacs(adapters, 1);
    PanelLogin dialog;
    // Fatal on a mismatch, because the loop below reads the boxes by index and would only repeat
    // the failure for each adapter.
    ASSERT_EQ(dialog.AddressBox()->count(), static_cast<int>(adapters.size()));
    EXPECT_FALSE(dialog.AddressBox()->isVisible());
    EXPECT_FALSE(dialog.MacBox()->isVisible());
    int i = 0;
    for (const auto& entry : adapters) {
        EXPECT_EQ(dialog.AddressBox()->itemText(i), QString::fromStdString(entry.first));
        EXPECT_EQ(dialog.MacBox()->itemText(i), QString::fromStdString(entry.second));
        ++i;
    }
    // Runs from the last entry to the first. The box starts at index 0, and selecting the current
    // index again raises no change signal, so with several adapters this order makes the first
    // step a real change.
    for (int index = dialog.AddressBox()->count() - 1; index >= 0; --index) {
        dialog.AddressBox()->setCurrentIndex(index);
        EXPECT_EQ(dialog.MacBox()->currentText(), dialog.MacBox()->itemText(index));
    }
    if (adapters.empty())
        std::printf("no network adapter besides loopback: the request carries no address\n");
}

TEST(LoginDialog, FormAndLinks)
{
    RecordingServices services;
    services.Install();
    PanelLogin dialog;
    EXPECT_EQ(dialog.windowTitle(), "Velk Personal 场外衍生品工作站 V1.0.1");
    EXPECT_EQ(dialog.sizeHint(), QSize(400, 300));
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.LoginButton()->text(), "登录");
    EXPECT_EQ(dialog.RetrieveButton()->text(), "找回密码 >");
    EXPECT_TRUE(dialog.RegisterLink()->text().contains("注册 &gt;"));
    // With external links off, QLabel emits linkActivated instead of opening the address, which
    // lets the dialog start the registration itself.
    EXPECT_FALSE(dialog.RegisterLink()->openExternalLinks());
    emit dialog.RegisterLink()->linkActivated("register");
    dialog.RetrieveButton()->click();
    // The link asks for mode 0 and the retrieve button for mode 2, in the order they were used
    // above.
    EXPECT_EQ(services.registerModes, std::vector<int>({0, 2}));
}

// The relays reach only an open dialog, and never one that is gone.
TEST(LoginDialog, RelaysReachOnlyAnOpenDialog)
{
    ZebOTCRspInfo refused;
    refused.ResultCode = 1;
    CopyToField(refused.Message, sizeof refused.Message, "用户名或密码错误");
    PanelLogin::EmitLoginResult(refused);  // no dialog: dropped
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        PanelLogin dialog;
        // The relay is in place as soon as the dialog is built. The checks after this block show
        // that it is removed together with the dialog.
        EXPECT_TRUE(DispatchTargets::LoginResult().Installed());
        std::vector<int> changes;
        QObject::connect(&dialog, &PanelLogin::SigChangePassWordResult,
                         [&](const ZebOTCRspInfo& r) { changes.push_back(r.ResultCode); });
        PanelLogin::EmitLoginResult(refused);
        ZebOTCRspInfo changed;
        changed.ResultCode = 9;
        PanelLogin::EmitChangePasswordResult(changed);
        // Both results take effect through the event loop, so it has to run until the box and the
        // signal have been seen.
        EXPECT_TRUE(ProcessUntil([&] { return !dialogs.Seen().empty() && !changes.empty(); }));
        // Only the refusal opens a box; the password change result reaches listeners through its
        // signal alone.
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(changes, std::vector<int>({9}));
    }
    EXPECT_FALSE(DispatchTargets::LoginResult().Installed());
    EXPECT_FALSE(DispatchTargets::ChangePasswordResult().Installed());
    // With the dialog gone there is no effect left to check: the call must simply return without
    // touching it.
    PanelLogin::EmitLoginResult(refused);
}

// A hostile server: login replies nobody asked for open no box and log nobody
// in; a real login takes one answer however many copies come.
TEST(LoginDialog, RepliesNobodyAskedForAreDropped)
{
    ScriptedPeer peer;
    ClientFixture client(TestDb::Backend::SQLite, {}, peer.Port());
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    RecordingServices services;
    services.Install();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);  // the one refusal that was asked for
    PanelLogin dialog;

    client.App().ConnectServer(OTCClient::VerificationMode);
    ASSERT_TRUE(peer.Accept());
    uint8_t type = 0, subtype = 0;
    // Takes the client's greeting off the stream, so that the later reads see only what the client
    // sends in answer to the replies.
    ASSERT_TRUE(peer.ReadFrame(&type, &subtype, nullptr));
    ASSERT_EQ(type, 3);

    // Builds a 0/5 frame from the raw record. Code 4 goes with the success text, every other code
    // with the refusal. The kind is stored as RequestKind; the answers to the real login below use
    // 1.
    const auto reply = [](int code, int kind) {
        ZebOTCRspInfo info;
        info.ResultCode = static_cast<uint8_t>(code);
        info.RequestKind = kind;
        info.Account = 10001;
        CopyToField(info.Message, sizeof info.Message, code == 4 ? "登录成功" : "用户名或密码错误");
        return Frame(0, 5, QByteArray(reinterpret_cast<const char*>(&info), sizeof info));
    };
    int mark = Log::Mark();
    QByteArray flood;
    // Of the 300 replies, 100 carry code 4 and 30 have kind 0. In 10 of them, at i = 0, 30, 60 and
    // so on, the two meet, so a success of either kind is among them.
    for (int i = 0; i < 300; ++i)
        flood += reply(i % 3 == 0 ? 4 : 1, i % 10 == 0 ? 0 : 1);
    // A frame the client only logs: once it is logged, every reply before it was handled.
    flood += Frame(13, 7, "end");
    ASSERT_TRUE(peer.Send(flood));
    ASSERT_TRUE(Log::WaitFor(mark, "NOT processed message:13 7"));
    // Handled on the network side does not yet mean shown, so events are processed for another 200
    // ms to let a queued box open before the checks.
    ProcessUntil([] { return false; }, 200);
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_TRUE(dialog.isVisible());
    // A third of the replies reported success, yet the start mode must not move.
    EXPECT_EQ(client.App().StartMode, -1);
    EXPECT_TRUE(services.accounts.empty());
    EXPECT_TRUE(Log::Contains(mark, "Unrequested login reply"));
    EXPECT_TRUE(Log::Contains(mark, "Unrequested password change reply"));
    // Nothing was asked of the server for a login that never happened.
    EXPECT_FALSE(peer.ReadFrame(&type, &subtype, nullptr, 300)) << int(type) << "/" << int(subtype);

    // A new mark, and the subtype 8 in the next marker frame, keep this part's log lines apart
    // from those of the flood.
    mark = Log::Mark();
    TypeAndClick(dialog, "demo", "demo124");
    ASSERT_TRUE(peer.ReadFrame(&type, &subtype, nullptr));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(subtype, 4);
    // Two copies of the refusal and then a success, in one write. The first answer settles the
    // login, so the second copy opens no further box and the late success logs nobody in.
    ASSERT_TRUE(peer.Send(reply(1, 1) + reply(1, 1) + reply(4, 1) + Frame(13, 8, "end")));
    ASSERT_TRUE(Log::WaitFor(mark, "NOT processed message:13 8"));
    ASSERT_TRUE(ProcessUntil([&] { return !dialogs.Seen().empty(); }));
    // Leaves time for a second box to appear before the boxes are counted.
    ProcessUntil([] { return false; }, 200);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "用户名或密码错误");
    EXPECT_EQ(client.App().StartMode, -1);
    EXPECT_TRUE(dialog.isVisible());
}

/*
 * Clicks through the registration and change-password dialogs against a local desk server, and
 * checks the bytes sent, the boxes shown and what is stored on either side. A registration first
 * asks for a code over the verification link, then sends the form over the main link; the answer
 * comes back through the event loop, after which the user is created locally through a replaceable
 * function. Tests therefore wait with PumpUntil, which keeps the event loop running where a
 * blocking wait would hold the answer back. Message boxes are answered by a script that gets its
 * buttons before the click.
 */
#include "ClientTestSupport.h"
#include "foundation/LocalCodec.h"
#include "foundation/Md5.h"
#include "net/ClientFacade.h"
#include "net/DialogChangePassword.h"
#include "net/OTCClient.h"
#include "net/PanelUserRegister.h"
#include "net/ProtocolRecords.h"
#include "support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <cstring>

using namespace ClientTest;
using NetTest::DeskFixture;

namespace {

// The desk server accepts this code for a phone that has asked for one and refuses it otherwise,
// as the wrongCode case shows.
constexpr char kDemoCode[] = "123456";
constexpr char kKnownPhone[] = "13900000001";

// The hash as hex text, which is the form the client sends and the server stores.
QByteArray Hash(const char* password)
{
    return Md5Hex(QByteArray(password))->toLatin1();
}

// A desk server with one phone-registered user, and the application's links
// pointed at it.
struct RegisterEnv
{
    // Without the phone user the desk holds its demo users and counter only.
    explicit RegisterEnv(bool withKnownPhone = true)
        : desk([withKnownPhone](QSqlDatabase& db) {
              if (!withKnownPhone)
                  return;
              // The user gets account 20001, so the next free number for a registration lies above
              // it.
              QSqlQuery q(db);
              q.prepare("INSERT INTO account_user_login (UserID, UserName, password, Disabled, UserKind, Account) "
                        "VALUES (?, ?, ?, '0', 1, 20001)");
              q.addBindValue(kKnownPhone);
              q.addBindValue(kKnownPhone);
              q.addBindValue(QString::fromLatin1(Hash("oldpass1")));
              q.exec();
          })
    {
        // The client stays null here. ok() tests for that before using it, so a failed start shows
        // as a false ok() and not as a crash.
        if (!desk.ok())
            return;
        ClientOptions options;
        options.port = desk.Server().Port();
        options.smsPort = desk.Server().SmsPort();
        client.reset(new ClientEnv(options));
    }
    bool ok() const { return desk.ok() && client && client->ok(); }
    // The main link up in register mode, as the first click leaves it.
    bool Connect()
    {
        client->App().ConnectServer(OTCClient::RegisterMode);
        return client->WaitConnected();
    }
    // Asks for a code as the dialog does and waits for the answer box.
    bool RequestCode(PanelUserRegister& dialog, ScriptedDialogs& script, const QString& phone)
    {
        // Boxes are counted before the click: one can be shown during the click itself, and
        // counting later would miss it.
        const size_t seen = script.Seen().size();
        dialog.PhoneEdit()->setText(phone);
        // The verification link connects in the constructor; wait for it.
        if (!PumpUntil([&] { return client->App().SmsLink() && client->App().SmsLink()->IsConnected(); }))
            return false;
        dialog.CodeButton()->click();
        // True means that a box appeared, whatever it says; a refused code gives true as well.
        return PumpUntil([&] { return script.Seen().size() > seen; });
    }

    HubRecorder hub;
    DeskFixture desk;
    // Declared after the desk and so destroyed before it: the client closes while its server is
    // still there.
    std::unique_ptr<ClientEnv> client;
};

// Replaces the function that creates a registered user in the client's own database and notes what
// it was called with, so nothing is written there. The answer 1 stands for success; any other is
// returned together with a message. Keep one object at a time, since the function is shared by the
// dialogs and the destructor clears it.
struct LocalCreations
{
    LocalCreations(int answer = 1)
    {
        PanelUserRegister::SetLocalUserCreator([this, answer](const QString& user, ZebOTCRspInfo* result,
                                                              int32_t account, int32_t date) {
            users << user;
            accounts.push_back(account);
            dates.push_back(date);
            if (answer != 1)
                CopyToField(result->Message, sizeof result->Message, QStringLiteral("本地账户已存在"));
            return answer;
        });
    }
    // The installed function captures this object, so it must be removed before the object is
    // gone.
    ~LocalCreations() { PanelUserRegister::SetLocalUserCreator(nullptr); }
    QStringList users;
    std::vector<int32_t> accounts;
    std::vector<int32_t> dates;
};

void Fill(PanelUserRegister& dialog, const QString& phone, const QString& code, const QString& password,
          const QString& repeat)
{
    dialog.PhoneEdit()->setText(phone);
    dialog.CodeEdit()->setText(code);
    dialog.PasswordEdit()->setText(password);
    dialog.RepeatEdit()->setText(repeat);
    // isHidden and not isVisible: in a dialog not shown yet, isVisible is false for every child,
    // while isHidden is true only for a box hidden on purpose. The click toggles, so a second Fill
    // on one dialog would clear the agreement and disable the register button again.
    if (!dialog.AgreementBox()->isHidden())
        dialog.AgreementBox()->click();
}

// Shows the dialog, asks for the code, fills the form and presses register.
void RegisterThrough(RegisterEnv& env, PanelUserRegister& dialog, ScriptedDialogs& script, const QString& phone,
                     const QString& password)
{
    dialog.show();
    // A failed ASSERT only leaves this helper, so the calling test goes on with the form not sent.
    ASSERT_TRUE(env.RequestCode(dialog, script, phone));
    Fill(dialog, phone, kDemoCode, password, password);
    dialog.RegisterButton()->click();
}

// One statement on the desk server's data file with one bound value: the
// first value it reads (null when it reads none or fails), or with `changed`
// the number of rows it changed.
QString DeskValue(const QString& file, const QString& sql, const QString& bound, bool changed = false)
{
    const QString name = "register-dialog-check";
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(bound);
            if (q.exec() && changed)
                value = QString::number(q.numRowsAffected());
            else if (q.isActive() && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    // The block above ends first because Qt wants no QSqlDatabase or QSqlQuery object left on a
    // connection when it is removed. The fixed name can then be used again by the next call.
    QSqlDatabase::removeDatabase(name);
    return value;
}

QString StoredPassword(const QString& file, const QString& user)
{
    return DeskValue(file, "SELECT password FROM account_user_login WHERE UserID = ?", user);
}

} // namespace

TEST(RegisterDialog, FormByMode)
{
    struct Case
    {
        int mode;
        const char* title;
        const char* button;
        bool enabled;
        bool agreementShown;
    };
    // Modes 0 and 1 start with the register button disabled until the agreement is ticked; mode 2
    // shows no agreement, so its button is enabled at once.
    const Case cases[] = {
        {0, "使用手机号码注册", "注册并登录", false, true},
        {1, "使用手机号码注册", "确认", false, true},
        {2, "使用手机号找回密码", "确认", true, false},
    };
    for (const Case& c : cases) {
        PanelUserRegister dialog(c.mode);
        dialog.show();
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog.RegisterButton()->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(dialog.RegisterButton()->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.AgreementBox()->isVisible(), c.agreementShown);
        EXPECT_EQ(dialog.AgreementLink()->isVisible(), c.agreementShown);
        EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.RepeatEdit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.PhoneEdit()->placeholderText(), "手机号码");
        EXPECT_EQ(dialog.CountdownTimerId(), -1);
        if (c.agreementShown) {
            dialog.AgreementBox()->click();
            EXPECT_TRUE(dialog.RegisterButton()->isEnabled());
            dialog.AgreementBox()->click();
            EXPECT_FALSE(dialog.RegisterButton()->isEnabled());
        }
        EXPECT_TRUE(DispatchTargets::RegisterResult().Installed());
        EXPECT_TRUE(DispatchTargets::VerificationCodeResult().Installed());
    }
    // Each dialog is gone at the end of its pass and must have taken its handlers with it; one
    // left behind would call into a destroyed dialog.
    EXPECT_FALSE(DispatchTargets::RegisterResult().Installed());
    EXPECT_FALSE(DispatchTargets::VerificationCodeResult().Installed());
}

// The first wait lasts 60 seconds, every later one 120; each starts on a code
// sent to the desk server.
TEST(RegisterDialog, CodeButtonCountdown)
{
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    PanelUserRegister dialog(1);
    // One dialog goes through all three rounds, since the length of the wait depends on the codes
    // it has sent before. The third shows that the wait stays at 120.
    for (int wait : {60, 120, 120}) {
        SCOPED_TRACE(wait);
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        ASSERT_TRUE(dialog.CodeButton()->isEnabled());
        ASSERT_TRUE(env.RequestCode(dialog, script, "13900000009"));
        EXPECT_EQ(script.Seen()[0].text, QString::fromUtf8("验证码发送成功"));
        ASSERT_FALSE(dialog.CodeButton()->isEnabled());
        const int id = dialog.CountdownTimerId();
        ASSERT_NE(id, -1);
        // Timer events are sent by hand, so a round does not take its full time. For a wait of 60
        // the loop sends 59, leaving one second on the label; the event after it ends the
        // countdown.
        for (int tick = 1; tick < wait; ++tick) {
            QTimerEvent event(id);
            QCoreApplication::sendEvent(&dialog, &event);
        }
        EXPECT_EQ(dialog.StatusLabel()->text(), " 请等待1秒");
        EXPECT_FALSE(dialog.CodeButton()->isEnabled());
        QTimerEvent last(id);
        QCoreApplication::sendEvent(&dialog, &last);
        EXPECT_TRUE(dialog.StatusLabel()->text().isEmpty());
        EXPECT_EQ(dialog.CountdownTimerId(), -1);
        env.desk.Server().ClearReceived();
    }
}

// No code sent, no wait: the link refused the request (the button started its
// 60 seconds all the same), or the server could not send the code.
TEST(RegisterDialog, AFailedSendStartsNoWait)
{
    {
        ClientOptions options;
        // With no server on either port the request fails during the click, so box and button are
        // checked without pumping events.
        options.port = ClosedPort();
        options.smsPort = ClosedPort();
        ClientEnv env(options);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        PanelUserRegister dialog(1);
        dialog.PhoneEdit()->setText("13900000009");
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        dialog.CodeButton()->click();
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].text, QString::fromUtf8("验证码发送失败"));
        EXPECT_TRUE(dialog.CodeButton()->isEnabled());
        EXPECT_EQ(dialog.CountdownTimerId(), -1);
        EXPECT_TRUE(dialog.StatusLabel()->text().isEmpty());
    }
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    PanelUserRegister dialog(1);
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    // The desk server refuses a number that is not one.
    ASSERT_TRUE(env.RequestCode(dialog, script, "12345"));
    EXPECT_EQ(script.Seen()[0].text, QString::fromUtf8("验证码发送失败"));
    EXPECT_TRUE(dialog.CodeButton()->isEnabled());
    EXPECT_EQ(dialog.CountdownTimerId(), -1);
    EXPECT_TRUE(dialog.StatusLabel()->text().isEmpty());
    // That failure used up no wait: the next code sent waits its first 60 seconds.
    ASSERT_TRUE(env.RequestCode(dialog, script, "13900000002"));
    EXPECT_EQ(script.Seen()[1].text, QString::fromUtf8("验证码发送成功"));
    const int id = dialog.CountdownTimerId();
    ASSERT_NE(id, -1);
    QTimerEvent tick(id);
    QCoreApplication::sendEvent(&dialog, &tick);
    // 60 less one tick is 59. Had the refused request counted as the first wait, the label would
    // now read 119.
    EXPECT_EQ(dialog.StatusLabel()->text(), " 请等待59秒");
}

TEST(RegisterDialog, VerificationCodeAnswers)
{
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    PanelUserRegister dialog(1);
    struct Case
    {
        const char* phone;
        const char* text;
    };
    const Case cases[] = {{"13900000002", "验证码发送成功"}, {"12345", "验证码发送失败"}};
    for (const Case& c : cases) {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        ASSERT_TRUE(env.RequestCode(dialog, script, c.phone)) << c.phone;
        EXPECT_EQ(script.Seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(script.Seen()[0].title, "提示");
        EXPECT_EQ(script.Seen()[0].text, QString::fromUtf8(c.text));
        // The code went on the verification link only.
        DeskReceived request;
        ASSERT_TRUE(env.desk.Server().WaitForReceived(101, 10, kWaitMs, &request));
        EXPECT_EQ(request.payload.size(), 20);
        // Built from the bare pointer, the QByteArray stops at the first zero byte and so drops
        // the padding: 11 digits leave 9 zero bytes of the 20.
        EXPECT_EQ(QByteArray(request.payload.constData()), QByteArray(c.phone));
        env.desk.Server().ClearReceived();
        // Let the countdown end so the next press is possible.
        for (int i = 0; i < 120 && !dialog.CodeButton()->isEnabled(); ++i) {
            // Up to 120 ticks sent by hand cover either length of wait; after a refused code the
            // button is already enabled and none is sent.
            QTimerEvent tick(dialog.CountdownTimerId());
            QCoreApplication::sendEvent(&dialog, &tick);
        }
    }
}

TEST(RegisterDialog, SendsThe72ByteRequest)
{
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    ASSERT_TRUE(env.Connect());
    LocalCreations local;
    PanelUserRegister dialog(1);
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    Fill(dialog, "13900000003", "654321", "secret-1", "secret-1");
    dialog.RegisterButton()->click();
    DeskReceived sent;
    ASSERT_TRUE(env.desk.Server().WaitForReceived(0, 2, kWaitMs, &sent));
    ASSERT_EQ(sent.payload.size(), 72);
    // Layout of the request: a 4-byte kind at 0, the phone at 4, the code at 20 and the hash at
    // 36. The hash's 32 characters end at byte 67, and the last 4 of the 72 bytes stay zero, as
    // does the space behind each shorter text.
    QByteArray expected(72, '\0');
    const int32_t kind = 1;
    std::memcpy(expected.data(), &kind, 4);
    std::memcpy(expected.data() + 4, "13900000003", 11);
    std::memcpy(expected.data() + 20, "654321", 6);
    std::memcpy(expected.data() + 36, Hash("secret-1").constData(), 32);
    // Compared as hex so that a mismatch can be read in the test output.
    EXPECT_EQ(sent.payload.toHex(), expected.toHex());
    // No code was asked for this phone: the server refuses, with its text.
    ASSERT_TRUE(PumpUntil([&] { return script.Pending() == 0; }));
    EXPECT_EQ(script.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Seen()[0].text, "验证码错误");
    // A refused registration must not leave a local user behind.
    EXPECT_TRUE(local.users.isEmpty());
}

TEST(RegisterDialog, MismatchedPasswordsSendNothing)
{
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    ASSERT_TRUE(env.Connect());
    PanelUserRegister dialog(2);
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    Fill(dialog, kKnownPhone, kDemoCode, "secret-1", "secret-2");
    dialog.RegisterButton()->click();
    // The mismatch is found in the dialog itself, so the box is there as soon as click returns.
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Seen()[0].title, "错误：");
    EXPECT_EQ(script.Seen()[0].text, "两次输入的密码不一致，请重新输入！");
    // Gives a request sent by mistake 200 ms to arrive before concluding that there was none.
    EXPECT_FALSE(env.desk.Server().WaitForReceived(0, 2, 200));
}

// Each answer of the server to a registration or a new password, through the
// dialog: the box it shows, whether it closes and what it created locally.
TEST(RegisterDialog, ReplyCodes)
{
    struct Case
    {
        const char* name;
        int mode;
        const char* phone;
        bool askCode;
        QMessageBox::Icon icon;
        const char* title;
        const char* text;
        bool closes;
        bool createdLocally;
    };
    // The phone decides the result together with the mode: the known one is refused in mode 1 and
    // accepted in mode 2, an unknown one the other way round. Only a successful registration
    // creates a local user; setting a password does not.
    const Case cases[] = {
        {"registered", 1, "13900000004", true, QMessageBox::Information, "提示:", "注册成功，请使用新账户登录.", true,
         true},
        {"userExists", 1, kKnownPhone, true, QMessageBox::Critical, "错误:", "用户已存在", false, false},
        {"passwordSet", 2, kKnownPhone, true, QMessageBox::Information, "提示:", "设置成功，请使用新密码登录.", true,
         false},
        {"retrieveUnknownUser", 2, "13900000005", true, QMessageBox::Critical, "错误:", "用户不存在", false, false},
        {"wrongCode", 1, "13900000006", false, QMessageBox::Critical, "错误:", "验证码错误", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that a user registered or a password set in one cannot
        // change the next.
        RegisterEnv env;
        ASSERT_TRUE(env.ok());
        ASSERT_TRUE(env.Connect());
        LocalCreations local;
        PanelUserRegister dialog(c.mode);
        dialog.show();
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        if (c.askCode) {
            ASSERT_TRUE(env.RequestCode(dialog, script, c.phone));
        }
        // Index of the box to check: 1 when a code was asked for and its box came first, 0
        // otherwise.
        const size_t before = script.Seen().size();
        Fill(dialog, c.phone, kDemoCode, "newpass-9", "newpass-9");
        dialog.RegisterButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() > before; }));
        const Dialogs::Request& box = script.Seen()[before];
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.title, QString::fromUtf8(c.title));
        EXPECT_EQ(box.text, QString::fromUtf8(c.text));
        EXPECT_EQ(!dialog.isVisible(), c.closes);
        EXPECT_EQ(!local.users.isEmpty(), c.createdLocally);
        if (c.createdLocally) {
            EXPECT_EQ(local.users, QStringList{c.phone});
            // 20001 belongs to the known phone, so a new account has to be higher.
            EXPECT_GT(local.accounts[0], 20001);
            EXPECT_EQ(local.dates[0], 0);
        }
        // The server keeps only the hash of a password it set.
        const QString stored = StoredPassword(env.desk.DataFile(), c.phone);
        if (c.closes) {
            EXPECT_EQ(stored, QString::fromLatin1(Hash("newpass-9")));
        }
        // Checked for the refused cases too: there the old hash or no row is found, and neither
        // may equal the typed password.
        EXPECT_NE(stored, "newpass-9");
    }
}

TEST(RegisterDialog, RegisterAndLogInSendsTheNewUsersLogin)
{
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    ASSERT_TRUE(env.Connect());
    TargetRecorder targets;
    LocalCreations local;
    PanelUserRegister dialog(0);
    dialog.show();
    ScriptedDialogs script;
    // Only one button is scripted, for the code's box. In mode 0 a successful registration goes on
    // to the login without a box of its own.
    script.Button(QMessageBox::Ok);
    ASSERT_TRUE(env.RequestCode(dialog, script, "13900000007"));
    Fill(dialog, "13900000007", kDemoCode, "newpass-7", "newpass-7");
    dialog.RegisterButton()->click();
    // The reply reaches the dialog through the event loop.
    DeskReceived login;
    // Asks without waiting and lets PumpUntil repeat the question. A blocking wait on the server
    // would stop the event loop that has to deliver the reply before the login is sent.
    ASSERT_TRUE(PumpUntil([&] { return env.desk.Server().WaitForReceived(0, 4, 0, &login); }));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(script.Seen().size(), 1u);
    ASSERT_EQ(login.payload.size(), static_cast<int>(sizeof(LoginRequest)));
    LoginRequest sent;
    std::memcpy(&sent, login.payload.constData(), sizeof sent);
    EXPECT_EQ(RecordText(sent.UserName), "13900000007");
    EXPECT_EQ(RecordText(sent.PasswordMd5), Hash("newpass-7"));
    EXPECT_TRUE(RecordText(sent.IpAddress).isEmpty());
    EXPECT_TRUE(RecordText(sent.MacAddress).isEmpty());
    EXPECT_TRUE(RecordText(sent.DiskSerial).isEmpty());
    EXPECT_TRUE(RecordText(sent.CpuId).isEmpty());
    // The new user logs in.
    ASSERT_TRUE(targets.WaitFor("login"));
    // 4 is the result of a login that succeeded, as in the password checks further down, where a
    // wrong password gives 1.
    EXPECT_EQ(targets.Of("login")[0].info.ResultCode, 4);
}

// The server closes a link left at the login dialog (its rule for idle
// links), and a new user takes longer than that to fill in the form: one
// click on 注册并登录 connects and registers, with no link yet or with the
// one the server closed.
TEST(RegisterDialog, OneClickRegistersWhateverBecameOfTheLink)
{
    for (const bool closedByTheServer : {false, true}) {
        SCOPED_TRACE(closedByTheServer ? "closed by the server" : "no link yet");
        RegisterEnv env;
        ASSERT_TRUE(env.ok());
        if (closedByTheServer) {
            ASSERT_TRUE(env.Connect());
            // The server holds the link once its greeting has arrived.
            ASSERT_TRUE(env.desk.Server().WaitForReceived(3, 1, kWaitMs));
            env.desk.Server().DropClients();
            // The client has to notice the loss first; a click while it still takes the link to be
            // up would test another path.
            ASSERT_TRUE(PumpUntil([&] { return !env.client->App().IsConnected(); }));
        }
        TargetRecorder targets;
        LocalCreations local;
        PanelUserRegister dialog(0);
        dialog.show();
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        const QString phone = closedByTheServer ? "13900000009" : "13900000008";
        ASSERT_TRUE(env.RequestCode(dialog, script, phone));
        Fill(dialog, phone, kDemoCode, "newpass-8", "newpass-8");
        // The first pass never called Connect, so this click has to open the main link, send the
        // form once it is up and go on to the login.
        dialog.RegisterButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return !local.users.isEmpty(); }));
        EXPECT_EQ(local.users, QStringList{phone});
        ASSERT_TRUE(targets.WaitFor("login"));
        EXPECT_EQ(targets.Of("login")[0].info.ResultCode, 4);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Nick names are unique, and a registration gives none: a phone number that
// another user already holds as his nick name registers and logs in (the
// insert once failed on the unique nick name and read as a server fault), the
// other user keeps his nick name and the new user has none until he sets one.
TEST(RegisterDialog, APhoneAnotherUserHoldsAsNickNameRegistersAndLogsIn)
{
    const QString phone = "13900000009";
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    const QString file = env.desk.DataFile();
    // The 1 is the number of rows changed, which proves that trader2 exists and now holds the
    // phone number.
    ASSERT_EQ(DeskValue(file, "UPDATE account_user_login SET NickName = ? WHERE UserID = 'trader2'", phone, true), "1");
    ASSERT_TRUE(env.Connect());
    TargetRecorder targets;
    LocalCreations local;
    PanelUserRegister dialog(0);
    dialog.show();
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ASSERT_TRUE(env.RequestCode(dialog, script, phone));
    Fill(dialog, phone, kDemoCode, "newpass-9", "newpass-9");
    dialog.RegisterButton()->click();
    ASSERT_TRUE(targets.WaitFor("login"));
    EXPECT_EQ(targets.Of("login")[0].info.ResultCode, 4);
    EXPECT_EQ(script.Seen().size(), 1u) << "no box beside the code's";
    EXPECT_EQ(local.users, QStringList{phone});
    EXPECT_EQ(DeskValue(file, "SELECT NickName FROM account_user_login WHERE UserID = ?", "trader2"), phone);
    // A NULL column gives an empty QString, which equals "" as well. That the row is there at all
    // follows from the stored password checked next.
    EXPECT_EQ(DeskValue(file, "SELECT NickName FROM account_user_login WHERE UserID = ?", phone), "");
    EXPECT_EQ(StoredPassword(file, phone), QString::fromLatin1(Hash("newpass-9")));
}

TEST(RegisterDialog, FailedLocalCreationIsReported)
{
    RegisterEnv env;
    ASSERT_TRUE(env.ok());
    ASSERT_TRUE(env.Connect());
    LocalCreations local(-1);
    PanelUserRegister dialog(1);
    ScriptedDialogs script;
    // Three boxes come in order: the code's answer, the failed local save, and the success of the
    // registration on the server.
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ASSERT_TRUE(env.RequestCode(dialog, script, "13900000008"));
    const int mark = NetTest::Log::Mark();
    Fill(dialog, "13900000008", kDemoCode, "newpass-8", "newpass-8");
    dialog.RegisterButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() >= 3; }));
    EXPECT_EQ(script.Seen()[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.Seen()[1].text.startsWith("保存注册账户到客户端数据库失败。"));
    EXPECT_TRUE(script.Seen()[1].text.contains("用户13900000008已在服务器注册")) << "and who, to be restored at his login";
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Failed to create Community User in Client DB. Error:本地账户已存在"));
    // The server registered the user all the same.
    EXPECT_EQ(script.Seen()[2].text, "注册成功，请使用新账户登录.");
}

// Logged in as demo, a registration from the main window: the demo counter
// holds 20001 (the desk's client book) with no user of that number, so the
// new user gets the next free one; the dialog stores him and leaves the
// login to its caller, and the link stays demo's.
TEST(RegisterDialog, WhileLoggedInTakesAnAccountNoOneHoldsAndKeepsTheLogin)
{
    const QString phone = "13900000011";
    // Without the phone user no login holds 20001, only the counter's book does. The test can thus
    // tell a search of both places from one that looks at the users alone.
    RegisterEnv env(false);
    ASSERT_TRUE(env.ok());
    ASSERT_TRUE(env.Connect());
    TargetRecorder targets;
    env.client->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
    env.client->App().Login();
    ASSERT_TRUE(targets.WaitFor("login"));
    ASSERT_EQ(targets.Of("login")[0].info.ResultCode, 4);
    LocalCreations local;
    PanelUserRegister dialog(0);
    // Mode 0 would log the new user in by itself. This call stops that, and the caller reads the
    // name and password from the dialog instead.
    dialog.LeaveLoginToCaller();
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    RegisterThrough(env, dialog, script, phone, "newpass-11");
    ASSERT_TRUE(PumpUntil([&] { return dialog.isHidden(); }));
    EXPECT_TRUE(dialog.Registered());
    EXPECT_EQ(dialog.RegisteredUser(), phone);
    EXPECT_EQ(dialog.RegisteredPassword(), "newpass-11");
    const QString file = env.desk.DataFile();
    EXPECT_EQ(DeskValue(file, "SELECT Account FROM account_user_login WHERE UserID = ?", phone), "20002");
    // The new number must be free in the counter's book as well, or the user would start with
    // funds that belong to someone else.
    EXPECT_EQ(DeskValue(file, "SELECT COUNT(*) FROM counter_fund WHERE Account = ?", "20002"), "0");
    EXPECT_EQ(local.accounts, std::vector<int32_t>{20002});
    // Gives a login still queued in the event loop the chance to go out before logins are counted.
    QCoreApplication::processEvents();
    int logins = 0;
    for (const DeskReceived& r : env.desk.Server().Received())
        logins += r.type == 0 && r.subtype == 4 ? 1 : 0;
    EXPECT_EQ(logins, 1) << "only demo's own login";
    EXPECT_EQ(targets.Of("login").size(), 1u);
}

// A user the workstation could not store (or may not have stored) is not
// logged in: the session stays the one it was, and the box says why.
TEST(RegisterDialog, ALocalSaveThatFailsLogsNoOneIn)
{
    for (const int answer : {-1, kRegistrationUnknown}) {
        SCOPED_TRACE(answer);
        const QString phone = answer == -1 ? "13900000012" : "13900000013";
        RegisterEnv env;
        ASSERT_TRUE(env.ok() && env.Connect());
        TargetRecorder targets;
        LocalCreations local(answer);
        PanelUserRegister dialog(0);
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        RegisterThrough(env, dialog, script, phone, "newpass-12");
        ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() >= 2; }));
        ASSERT_TRUE(PumpUntil([&] { return dialog.isHidden(); }));
        // The dialog closes although the local save failed, so a hidden dialog is no sign of
        // success; a caller has to ask Registered.
        EXPECT_FALSE(dialog.Registered());
        if (answer == -1) {
            EXPECT_TRUE(script.Seen()[1].text.startsWith("保存注册账户到客户端数据库失败。"));
        }
        EXPECT_FALSE(env.desk.Server().WaitForReceived(0, 4, 300, nullptr));
        EXPECT_TRUE(targets.Of("login").empty());
    }
}

TEST(ChangePasswordDialog, Form)
{
    {
        // The inner block destroys this dialog at its end, so that the removal of its handler can
        // be checked afterwards.
        DialogChangePassword firstLogin("trader2", "trader2pw");
        firstLogin.show();
        EXPECT_EQ(firstLogin.windowTitle(), "修改密码");
        ASSERT_NE(firstLogin.Heading(), nullptr);
        EXPECT_EQ(firstLogin.Heading()->text(), "首次登录请修改密码");
        EXPECT_FALSE(firstLogin.CurrentEdit()->isVisible());
        for (QLineEdit* edit : {firstLogin.CurrentEdit(), firstLogin.NewEdit(), firstLogin.RepeatEdit()}) {
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            // The fields start out holding this one character; the server test below replaces it
            // in all three before pressing OK.
            EXPECT_EQ(edit->text(), "2");
        }
        EXPECT_TRUE(DispatchTargets::ChangePasswordResult().Installed());
    }
    EXPECT_FALSE(DispatchTargets::ChangePasswordResult().Installed());
    // With no password handed over, the dialog has to ask for the current one: its field is
    // visible and the first-login heading is not created.
    DialogChangePassword profile("demo", QString());
    profile.show();
    EXPECT_EQ(profile.Heading(), nullptr);
    EXPECT_TRUE(profile.CurrentEdit()->isVisible());
}

TEST(ChangePasswordDialog, AgainstTheDeskServer)
{
    struct Case
    {
        const char* name;
        const char* user;
        const char* given;      // current password handed to the dialog
        const char* typedCurrent;
        const char* next;
        const char* repeat;
        bool sent;
        QMessageBox::Icon icon;
        const char* text;
        bool closes;
    };
    // The first two cases are caught in the dialog and send nothing. An empty given password means
    // that the typed one counts as current, and demo's two cases try a wrong and a right one.
    const Case cases[] = {
        {"mismatch", "trader2", "trader2pw", "", "fresh-pw", "fresh-px", false, QMessageBox::Critical,
         "两次输入的密码不一致，请重新输入。", false},
        {"unchanged", "trader2", "trader2pw", "", "trader2pw", "trader2pw", false, QMessageBox::Critical,
         "密码未修改，请重新输入。", false},
        {"changed", "trader2", "trader2pw", "", "fresh-pw", "fresh-pw", true, QMessageBox::Information,
         "密码已修改，请使用新密码登录。", true},
        {"wrongCurrent", "demo", "", "not-it", "fresh-pw", "fresh-pw", true, QMessageBox::Critical,
         "密码错误，请重新输入！", false},
        {"askedCurrent", "demo", "", "demo123", "fresh-pw", "fresh-pw", true, QMessageBox::Information,
         "密码已修改，请使用新密码登录。", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server each time: demo and trader2 appear in several cases, and a changed password
        // would spoil the next one.
        RegisterEnv env;
        ASSERT_TRUE(env.ok());
        ASSERT_TRUE(env.Connect());
        DialogChangePassword dialog(c.user, c.given);
        dialog.show();
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        dialog.CurrentEdit()->setText(c.typedCurrent);
        dialog.NewEdit()->setText(c.next);
        dialog.RepeatEdit()->setText(c.repeat);
        dialog.OkButton()->click();
        DeskReceived change;
        EXPECT_EQ(env.desk.Server().WaitForReceived(0, 4, c.sent ? kWaitMs : 200, &change), c.sent);
        ASSERT_TRUE(PumpUntil([&] { return !script.Seen().empty(); }));
        EXPECT_EQ(script.Seen()[0].icon, c.icon);
        EXPECT_EQ(script.Seen()[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(!dialog.isVisible(), c.closes);
        if (c.sent) {
            LoginRequest sent;
            ASSERT_EQ(change.payload.size(), static_cast<int>(sizeof sent));
            std::memcpy(&sent, change.payload.constData(), sizeof sent);
            EXPECT_EQ(RecordText(sent.UserName), QByteArray(c.user));
            EXPECT_EQ(RecordText(sent.PasswordMd5), Hash(c.next));
            EXPECT_EQ(RecordText(sent.IpAddress), "change");
            // A password change travels as the login message 0 4 with its fields put to other use:
            // the new hash as the password, the word change as the address and the current
            // password's hash as the CPU id. *c.given is the first character, zero for an empty
            // string, in which case the typed password is expected.
            EXPECT_EQ(RecordText(sent.CpuId), Hash(*c.given ? c.given : c.typedCurrent));
        }
        if (c.closes) {
            // The new password logs in; the old one no longer does.
            auto link = env.desk.Connect();
            ASSERT_TRUE(link);
            ZebOTCRspInfo reply;
            ASSERT_TRUE(NetTest::Login(*link, c.user, c.next, &reply));
            EXPECT_EQ(reply.ResultCode, 4);
            // The old password must now fail with 1, which shows that it was replaced and not
            // merely joined by the new one.
            ASSERT_TRUE(NetTest::Login(*link, c.user, *c.given ? c.given : c.typedCurrent, &reply));
            EXPECT_EQ(reply.ResultCode, 1);
        }
    }
}

#include "ClientTestSupport.h"

#include "foundation/LocalCodec.h"
#include "foundation/Md5.h"
#include "net/ClientFacade.h"
#include "net/OTCClient.h"
#include "net/ProtocolJson.h"
#include "net/ProtocolRecords.h"
#include "stores/AccountManager.h"
#include "stores/InstrumentIds.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <cstring>

#include <sys/socket.h>

using namespace ClientTest;
using NetTest::DeskFixture;

namespace {

QString InfoText(const ZebOTCRspInfo& info)
{
    return FromLocal8(RecordText(info.Message));
}

struct LoginCase
{
    const char* name;
    const char* user;
    const char* password;
    int code;
    const char* text;
};

const LoginCase kLoginCases[] = {
    {"Accepted", "demo", "demo123", 4, "登录成功"},
    {"MustChangePassword", "trader2", "trader2pw", 7, "请修改初始密码"},
    {"WrongPassword", "demo", "demo124", 1, "用户名或密码错误"},
    {"Disabled", "blocked", "blocked1", 2, "用户已停用"},
};

class LoginReply : public ::testing::TestWithParam<LoginCase>
{
};

} // namespace

// The login road: the facade stores the request, the link connects in login
// mode and sends it, the reply reaches the login relay on the GUI thread, and
// only an accepted login asks for the user's information and black list.
TEST_P(LoginReply, ReachesTheRelayAndOnlyASuccessAsksForTheUser)
{
    const LoginCase& c = GetParam();
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    HubRecorder hub;
    TargetRecorder targets;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    const int mark = NetTest::Log::Mark();

    Login(MakeLoginRequest(c.user, c.password));
    EXPECT_EQ(CurrentUserName(), QString::fromUtf8(c.user));
    ASSERT_TRUE(targets.WaitFor("login")) << c.name;
    const auto login = targets.Of("login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_TRUE(login[0].onGuiThread);
    EXPECT_EQ(login[0].info.ResultCode, c.code);
    EXPECT_EQ(InfoText(login[0].info), QString::fromUtf8(c.text));
    EXPECT_TRUE(targets.Of("changePassword").empty());

    if (c.code == 4) {
        DeskReceived info;
        ASSERT_TRUE(desk.Server().WaitForReceived(15, 6, kWaitMs, &info));
        const QJsonObject query = PayloadObject(info.payload);
        EXPECT_TRUE(query.value("isNotCheckLimit").toBool());
        const QJsonObject inner = query.value("sql").toObject();
        EXPECT_EQ(inner.value("table").toString(), "account_user_login");
        EXPECT_TRUE(inner.value("sql").toString().endsWith("from account_user_login where UserID='demo'"));
        ASSERT_TRUE(desk.Server().WaitForReceived(16, 6, kWaitMs));
        // The replies fill the user's record; the 15/7 of account_user_login
        // is no table download.
        ASSERT_TRUE(NetTest::WaitUntil([] { return CurrentUserInfo().UserName == QStringLiteral("演示用户"); }));
        ASSERT_TRUE(NetTest::WaitUntil([] { return CurrentUserInfo().BlackList == QStringLiteral("停用用户"); }));
        const AccountUserLogin user = CurrentUserInfo();
        EXPECT_EQ(user.UserID, "demo");
        // The demo user's record reads as words, as a desk's own would.
        EXPECT_EQ(user.Role, QStringLiteral("交易员"));
        EXPECT_EQ(user.State, QStringLiteral("正常"));
        EXPECT_EQ(user.TradingPermission, QStringLiteral("是"));
        EXPECT_EQ(user.IsRejected, QStringLiteral("否"));
        EXPECT_EQ(user.Expire, "2099-12-31");
        EXPECT_EQ(user.Remark, "demo");
        EXPECT_EQ(user.DownloadLimit, 1000);
        PumpUntil([] { return false; }, 50);
        EXPECT_TRUE(hub.Named("SigDataDownload5").empty());
        EXPECT_TRUE(hub.Named("SigSaveBlackName").empty());
        EXPECT_FALSE(NetTest::Log::Contains(mark, "Login failed:"));
    } else {
        EXPECT_TRUE(NetTest::Log::WaitFor(mark, QStringLiteral("Login failed:%1").arg(QString::fromUtf8(c.text))));
        // A refused login (a mistyped password) is the user's slip, not a fault: a warning.
        EXPECT_EQ(NetTest::Log::LevelOf(mark, QStringLiteral("Login failed:")), "W");
        PumpUntil([] { return false; }, 100);
        for (const DeskReceived& r : desk.Server().Received())
            EXPECT_FALSE(r.type == 15 || r.type == 16) << "requested " << int(r.type) << "/" << int(r.subtype);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, LoginReply, ::testing::ValuesIn(kLoginCases),
                         [](const ::testing::TestParamInfo<LoginCase>& info) { return info.param.name; });

TEST(Login, PasswordTravelsAsMd5HexAndIsNeverLogged)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    TargetRecorder targets;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    const int mark = NetTest::Log::Mark();

    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login"));
    EXPECT_EQ(targets.Of("login")[0].info.ResultCode, 4);
    DeskReceived sent;
    ASSERT_TRUE(desk.Server().WaitForReceived(0, 4, kWaitMs, &sent));
    ASSERT_EQ(sent.payload.size(), 211);
    const QByteArray hash = Md5Hex(QByteArray("demo123"))->toLatin1();
    EXPECT_EQ(sent.payload.mid(16, 33), hash + '\0');
    EXPECT_FALSE(sent.payload.contains("demo123"));

    const QString log = NetTest::Log::MessagesSince(mark).join('\n');
    EXPECT_FALSE(log.contains("demo123"));
    EXPECT_FALSE(log.contains(QString::fromLatin1(hash)));
    // The stored request is the hashed one.
    LoginRequest stored;
    env.App().GetLoginRequest(stored);
    EXPECT_EQ(RecordText(stored.PasswordMd5), hash);
}

TEST(Login, SecondLoginOnAnOpenLinkSendsAtOnceAndNamesTheLocalAddress)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    TargetRecorder targets;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();

    Login(MakeLoginRequest("demo", "demo124"));
    ASSERT_TRUE(targets.WaitFor("login"));
    EXPECT_EQ(env.App().GetServerAddressText(), "127.0.0.1");
    const int mark = NetTest::Log::Mark();
    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login", 2));
    EXPECT_EQ(targets.Of("login")[1].info.ResultCode, 4);
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Try use ip:127.0.0.1"));
}

TEST(Login, FailedConnectGivesCodeEightToTheLoginRelay)
{
    struct Case
    {
        const char* name;
        std::function<void(ApplicationOTC_Client&)> act;
    };
    const Case cases[] = {
        {"Login", [](ApplicationOTC_Client&) { Login(MakeLoginRequest("demo", "demo123")); }},
        {"Register", [](ApplicationOTC_Client&) { RegisterUser(RegisterRequest()); }},
    };
    for (const Case& c : cases) {
        HubRecorder hub;
        TargetRecorder targets;
        ClientOptions options;
        options.port = ClosedPort();
        ClientEnv env(options);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        c.act(env.App());
        ASSERT_TRUE(targets.WaitFor("login")) << c.name;
        const ZebOTCRspInfo info = targets.Of("login")[0].info;
        EXPECT_EQ(info.ResultCode, 8) << c.name;
        EXPECT_EQ(InfoText(info), QStringLiteral("无法连接服务器，请与系统管理员联系。")) << c.name;
        EXPECT_EQ(info.Account, 0);
        EXPECT_EQ(info.UserKind, 0);
        EXPECT_EQ(info.RequestKind, 0);
        PumpUntil([] { return false; }, 50);
        EXPECT_TRUE(hub.Named("SigConnectError").empty()) << c.name;
    }
}

TEST(Login, PasswordChangeReplyReachesOnlyItsRelay)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    TargetRecorder targets;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();

    // Without a link the change is not sent.
    int mark = NetTest::Log::Mark();
    LoginRequest change = MakeLoginRequest("demo", "newpass1");
    SetRecordText(change.IpAddress, QByteArray("change"));
    SetRecordText(change.CpuId, Md5Hex(QByteArray("demo123"))->toLatin1());
    env.App().ChangePassword(change);
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Server is NOT connected."));
    EXPECT_EQ(CurrentUserName(), "demo");

    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login"));
    mark = NetTest::Log::Mark();
    env.App().ChangePassword(change);
    // The desk server answers a change with request kind 0.
    ASSERT_TRUE(targets.WaitFor("changePassword"));
    EXPECT_EQ(targets.Of("changePassword")[0].info.RequestKind, 0);
    EXPECT_EQ(targets.Of("changePassword")[0].info.ResultCode, 9);
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(targets.Of("login").size(), 1u);
    EXPECT_FALSE(NetTest::Log::Contains(mark, "Login failed:"));
}

// A request that another thread sends the moment the link is up (before the
// link's own connect hook has run) stays counted: its reply is passed on.
TEST(Login, ARequestSentAsSoonAsTheLinkIsUpGetsItsReply)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    TargetRecorder targets;

    class EagerClient : public OTCClient
    {
    public:
        using OTCClient::OTCClient;
        ~EagerClient() override { Shutdown(); }
        LoginRequest change;

    protected:
        void OnConnected() override
        {
            // In the gap between the link taking messages and its hook.
            EXPECT_TRUE(SendLogin(change));
            OTCClient::OnConnected();
        }
    };
    EagerClient client("127.0.0.1", desk.Server().Port());
    client.SetMode(OTCClient::VerificationMode);
    client.change = MakeLoginRequest("demo", "newpass1");
    SetRecordText(client.change.IpAddress, QByteArray("change"));
    SetRecordText(client.change.CpuId, Md5Hex(QByteArray("demo123"))->toLatin1());
    const int mark = NetTest::Log::Mark();
    client.Connect();
    ASSERT_TRUE(targets.WaitFor("changePassword"));
    EXPECT_EQ(targets.Of("changePassword")[0].info.ResultCode, 9);
    EXPECT_EQ(client.PendingPasswordChanges(), 0);
    EXPECT_FALSE(NetTest::Log::Contains(mark, "Unrequested password change reply"));
}

TEST(Login, EnsureConnectedLogsInAgainOnlyAfterTheLinkDropped)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    TargetRecorder targets;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();

    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login"));
    ASSERT_TRUE(desk.Server().WaitForReceived(16, 6, kWaitMs));
    desk.Server().ClearReceived();
    EnsureConnected();
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(desk.Server().Received().empty());

    const int mark = NetTest::Log::Mark();
    desk.Server().DropClients();
    ASSERT_TRUE(targets.WaitFor("disconnect"));
    EXPECT_TRUE(NetTest::Log::WaitFor(mark, "Client_data Disconnected."));
    ASSERT_TRUE(NetTest::WaitUntil([&] { return !env.App().IsConnected(); }));

    EnsureConnected();
    // The stored request goes out again once the link is up.
    DeskReceived again;
    ASSERT_TRUE(desk.Server().WaitForReceived(0, 4, kWaitMs, &again));
    EXPECT_EQ(RecordText(reinterpret_cast<const LoginRequest*>(again.payload.constData())->UserName), "demo");
    ASSERT_TRUE(targets.WaitFor("login", 2));
    EXPECT_EQ(env.App().MainLink()->GetMode(), OTCClient::LoginMode);
}

// The server closes a link that waits at the login dialog too long (its
// rule for idle links): before login that is a warning, the receive end and
// the lost link alike; the next login connects again. After a login a lost
// link stays critical (the test above).
TEST(Login, ALinkClosedBeforeLoginIsAWarning)
{
    DeskServerOptions serverOptions;
    serverOptions.loginTimeoutMs = 200;
    DeskFixture desk(serverOptions);
    ASSERT_TRUE(desk.ok());
    TargetRecorder targets;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    const int mark = NetTest::Log::Mark();

    env.App().ConnectServer(OTCClient::VerificationMode);
    ASSERT_TRUE(env.WaitConnected());
    ASSERT_TRUE(NetTest::Log::WaitFor(mark, "Client_data Disconnected before login."));
    ASSERT_TRUE(NetTest::WaitUntil([&] { return !env.App().IsConnected(); }));
    EXPECT_EQ(NetTest::Log::LevelOf(mark, "The server closed the link before login (2 End of file)"), "W")
        << NetTest::Log::MessagesSince(mark).join('\n').toStdString();
    EXPECT_EQ(NetTest::Log::LevelOf(mark, "Client_data Disconnected before login."), "W");
    EXPECT_EQ(NetTest::Log::LevelOf(mark, "Handle recv error"), "");
    EXPECT_EQ(NetTest::Log::LevelOf(mark, "Client_data Disconnected."), "");

    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login"));
    EXPECT_EQ(targets.Of("login")[0].info.ResultCode, 4);
}

namespace {

// A peer that breaks the link with a reset instead of closing it.
class ResettingPeer : public NetTest::ScriptedPeer
{
public:
    void Reset()
    {
        const linger abort{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        CloseClient();
    }
};

} // namespace

// Only the server's close before login is a warning: a link reset at the
// login dialog is a fault, logged as an error on both ends of the receive.
TEST(Login, ALinkResetBeforeLoginStaysAnError)
{
    ResettingPeer peer;
    ClientOptions options;
    options.port = peer.Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    const int mark = NetTest::Log::Mark();

    env.App().ConnectServer(OTCClient::VerificationMode);
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(env.WaitConnected());
    // The client has greeted: its link is up and reading when the reset comes.
    uint8_t type = 0, subtype = 0;
    QByteArray payload;
    ASSERT_TRUE(peer.ReadFrame(&type, &subtype, &payload));
    peer.Reset();
    ASSERT_TRUE(NetTest::Log::WaitFor(mark, "Client_data Disconnected before login: the link failed."))
        << NetTest::Log::MessagesSince(mark).join('\n').toStdString();
    EXPECT_EQ(NetTest::Log::LevelOf(mark, "Handle recv error: 104"), "E");
    EXPECT_EQ(NetTest::Log::LevelOf(mark, "Client_data Disconnected before login: the link failed."), "E");
}

// A fill goes to the counter only under the user it belongs to. The login
// of the next user is answered while the account store still holds the
// user before (it is reloaded after the dialog): demo's fill, sent on his
// login, is not sent again under the registered user's name, neither at his
// login nor by what his session queues.
TEST(Login, AFillOfTheUserBeforeIsNotSentUnderTheNextLogin)
{
    const char* kNewUser = "13900000031";
    DeskFixture desk([kNewUser](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare("INSERT INTO account_user_login (UserID, UserName, password, Disabled, UserKind, Account) "
                  "VALUES (?, ?, ?, '0', 1, 20002)");
        q.addBindValue(QString::fromLatin1(kNewUser));
        q.addBindValue(QString::fromLatin1(kNewUser));
        q.addBindValue(*Md5Hex(QByteArray("newpass-31")));
        q.exec();
    });
    ASSERT_TRUE(desk.ok());
    HubRecorder hub;
    std::atomic<int> loggedIn{0};
    QObject::connect(&hub.Hub(), &DataSignal::SigLoggedIn, [&loggedIn] { ++loggedIn; });
    TargetRecorder targets;
    ClientOptions options;
    options.port = desk.Server().Port();
    options.fixtures = QStringList{QStringLiteral("two_users.sql")};
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    AccountManager* store = AccountManager::Instance();
    ASSERT_NE(store, nullptr);

    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(PumpUntil([&loggedIn] { return loggedIn == 1; }));
    store->SetUserName(QStringLiteral("demo"));
    store->LoadAccounts();
    const INSTRUMENT pufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    env.App().ReportLocalFill(NetTest::LocalFill(900000001, 10001, pufa, Side_Buy, OF_Open, 6.65, 100));
    DeskReceived sent;
    ASSERT_TRUE(desk.Server().WaitForReceived(10, 10, kWaitMs, &sent)) << "demo's own fill goes under demo";

    desk.Server().ClearReceived();
    Login(MakeLoginRequest(kNewUser, "newpass-31"));
    ASSERT_TRUE(PumpUntil([&loggedIn] { return loggedIn == 2; }));
    ASSERT_TRUE(targets.WaitFor("login", 2));
    EXPECT_EQ(targets.Of("login")[1].info.ResultCode, 4);
    // His session takes up the day's fills of his own accounts.
    store->SetUserName(QString::fromLatin1(kNewUser));
    store->LoadAccounts();
    env.App().QueueDayFillsForCounter();
    // Behind whatever the login sent on the one link.
    env.App().QueryCounterDeals(20002);
    ASSERT_TRUE(desk.Server().WaitForReceived(9, 3, kWaitMs));
    for (const DeskReceived& message : desk.Server().Received())
        EXPECT_FALSE(message.type == 10 && message.subtype == 10)
            << "fill " << reinterpret_cast<const Trade*>(message.payload.constData())->TradeNo
            << " sent under the registered user";
}

/*
 * Runs a client against a local desk server and checks where the outcome of a version check shows
 * up: the hub's signals, the log and the application's start flag. A table of replies, sent as the
 * server's own answer or pushed raw, goes through one parameterised test; the other tests cover
 * the bytes sent, a connect that fails and a reply with no hub recorder in place. The port has to
 * be known before ClientEnv is built, because it comes in through the options. Where signals are
 * checked, the HubRecorder is created before the check starts.
 */
#include "ClientTestSupport.h"

#include "net/OTCClient.h"
#include "net/ProtocolJson.h"

#include <gtest/gtest.h>

using namespace ClientTest;
using NetTest::DeskFixture;

namespace {

// The first two both arrive as SigCheckVersion and differ only in its first argument; Failed
// arrives as SigCheckVersionFailed.
enum class Outcome { UpToDate, UpdateRequired, Failed };

// Fields up to pushed set up the reply, those from outcome on say what must be seen. The rows are
// filled by position, so a new field has to go into every row at the same place.
struct VersionCase
{
    const char* name;
    // The desk server's own answer...
    bool updateRequired;
    const char* downloadUrl;
    const char* serverError;
    // ...or, when set, a reply pushed on a link that sent no check.
    const char* pushed;
    Outcome outcome;
    // Compared with the second argument of SigCheckVersion; rows that expect Failed never reach
    // that comparison.
    const char* url;
    // Not implied by outcome: the Failed rows still allow the start, while RequiredTwo is reported
    // as up to date and yet forbids it.
    bool startAllowed;
    const char* loggedError;  // the error text logged, or null for no failure line
};

// An empty loggedError still demands a failure line, only nullptr demands that there is none.
// StatusAsNumber fails although its status is 1, because a JSON number does not count as the text
// "1"; with no errorMsg in the reply, the reported error is empty.
const VersionCase kCases[] = {
    {"UpToDate", false, "", "", nullptr, Outcome::UpToDate, "", true, nullptr},
    {"UpdateRequired", true, "http://127.0.0.1:1/latest.zip", "", nullptr, Outcome::UpdateRequired,
     "http://127.0.0.1:1/latest.zip", false, nullptr},
    {"ServerError", false, "", "服务器维护中", nullptr, Outcome::Failed, "", true, "服务器维护中"},
    {"NotJson", false, "", "", "status=1", Outcome::Failed, "", true, ""},
    {"StatusAsNumber", false, "", "", R"({"status":1,"isRequiredUpdated":"0"})", Outcome::Failed, "", true, ""},
    {"StatusZeroWithMessage", false, "", "", R"({"status":"0","errorMsg":"bad product"})", Outcome::Failed, "",
     true, "bad product"},
    // Any required value but 0 keeps the user from logging in; only 1 names an update.
    {"RequiredTwo", false, "", "", R"({"status":"1","isRequiredUpdated":"2","downloadurl":"x"})",
     Outcome::UpToDate, "", false, nullptr},
    {"RequiredWithoutUrl", false, "", "", R"({"status":"1","isRequiredUpdated":"1"})", Outcome::UpdateRequired,
     "", false, nullptr},
};

class VersionReply : public ::testing::TestWithParam<VersionCase>
{
};

} // namespace

TEST_P(VersionReply, ReachesTheStartDialogThroughTheHub)
{
    const VersionCase& c = GetParam();
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    desk.Server().SetVersionReply(c.updateRequired, c.downloadUrl, c.serverError);
    HubRecorder hub;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    // Taken before the check, so that lines logged by earlier tests in the same process cannot
    // satisfy the look-ups below.
    const int mark = NetTest::Log::Mark();

    if (c.pushed) {
        // Verification mode: the link greets the server and sends nothing else.
        env.App().ConnectServer(OTCClient::VerificationMode);
        ASSERT_TRUE(env.WaitConnected());
        // The client may see itself connected before the server has registered the session, and
        // the push needs that session.
        ASSERT_TRUE(desk.Server().WaitForSessions(1, kWaitMs));
        const QByteArray reply(c.pushed);
        ASSERT_EQ(desk.Server().Push(0, 1, reply.constData(), reply.size()), 1);
    } else {
        env.App().CheckVersion();
    }

    // Waits for either signal, so that a wrong outcome fails at the precise checks below and not
    // as a time-out.
    ASSERT_TRUE(PumpUntil([&] {
        return !hub.Named("SigCheckVersion").empty() || !hub.Named("SigCheckVersionFailed").empty();
    })) << c.name;
    // The condition is never true, so this pumps events for the full 50 ms; a second signal in
    // that time breaks the counts of one below.
    PumpUntil([] { return false; }, 50);  // nothing else may follow
    const auto version = hub.Named("SigCheckVersion");
    const auto failed = hub.Named("SigCheckVersionFailed");
    if (c.outcome == Outcome::Failed) {
        EXPECT_TRUE(version.empty()) << "a failed check is never reported as up to date";
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].args[0].toString(), QString::fromUtf8(c.loggedError));
        EXPECT_TRUE(failed[0].onGuiThread);
    } else {
        EXPECT_TRUE(failed.empty());
        ASSERT_EQ(version.size(), 1u);
        EXPECT_EQ(version[0].args[0].toBool(), c.outcome == Outcome::UpdateRequired);
        EXPECT_EQ(version[0].args[1].toString(), QString::fromUtf8(c.url));
        EXPECT_TRUE(version[0].onGuiThread);
    }
    EXPECT_EQ(env.App().IsStartupAllowed(), c.startAllowed);

    const bool loggedFailure = NetTest::Log::Contains(mark, "CheckVersion failed. Server error msg is: ");
    // Checked both ways: a failed row must log the line and a successful row must not.
    EXPECT_EQ(loggedFailure, c.loggedError != nullptr);
    if (c.loggedError) {
        EXPECT_TRUE(NetTest::Log::Contains(
            mark, QStringLiteral("CheckVersion failed. Server error msg is: %1").arg(QString::fromUtf8(c.loggedError))));
    }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, VersionReply, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(VersionCheck, GreetsThenSendsTheVersionOnceAndNotAgainWhileConnected)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    HubRecorder hub;
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    const int mark = NetTest::Log::Mark();

    env.App().CheckVersion();
    ASSERT_TRUE(hub.WaitFor("SigCheckVersion"));
    // No wait is needed here: the reply has already come back, so the server must have received
    // the request before it.
    const auto received = desk.Server().Received();
    // Guards the two indexed reads that follow.
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].type, 3);
    EXPECT_EQ(received[0].subtype, 1);
    // The same eight bytes that a default ConnectionGreeting gives in test_wire_records.cpp.
    EXPECT_EQ(received[0].payload, QByteArray::fromHex("01000000ffffffff"));
    EXPECT_EQ(received[1].type, 0);
    EXPECT_EQ(received[1].subtype, 0);
    const QByteArray check = received[1].payload;
    // The JSON text goes out without a closing NUL.
    EXPECT_FALSE(check.endsWith('\0'));
    const QJsonObject request = PayloadObject(check);
    EXPECT_EQ(ReplyText(request, "product"), "VELK_PERSONAL");
    EXPECT_EQ(ReplyText(request, "appVersion"), "1.0.1");
    EXPECT_EQ(ReplyText(request, "commitID"), "606");
    EXPECT_EQ(ReplyText(request, "commitTime"), "20220429120000");
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Start to check version: "));
    EXPECT_TRUE(NetTest::Log::Contains(mark, "OTCClient:server is connected."));

    // Connected already: nothing is sent, the mode stays.
    desk.Server().ClearReceived();
    env.App().CheckVersion();
    env.App().ConnectServer(OTCClient::LoginMode);
    // Silence can only be shown by waiting, so the full 200 ms are spent before the server's list
    // is read.
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(desk.Server().Received().empty());
    // LoginMode was asked for on a link that is already up, and the link keeps the mode it was
    // opened with.
    EXPECT_EQ(env.App().MainLink()->GetMode(), OTCClient::VersionCheckMode);
    EXPECT_EQ(hub.Named("SigCheckVersion").size(), 1u);
}

TEST(VersionCheck, FailedConnectInCheckModeEmitsTheConnectError)
{
    HubRecorder hub;
    TargetRecorder targets;
    ClientOptions options;
    // No DeskFixture is created here, so the connect has nothing to reach and must fail.
    options.port = ClosedPort();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    const int mark = NetTest::Log::Mark();

    env.App().CheckVersion();
    ASSERT_TRUE(hub.WaitFor("SigConnectError"));
    EXPECT_TRUE(hub.Named("SigConnectError")[0].onGuiThread);
    EXPECT_TRUE(NetTest::Log::WaitFor(mark, "Connect to(127.0.0.1:"));
    // The login relay hears nothing of a version-check link.
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(targets.Of("login").empty());
    // A connect that fails is no verdict on the version, so the start stays allowed.
    EXPECT_TRUE(env.App().IsStartupAllowed());
}

// No HubRecorder is created, so the log line is the only sign that the reply was handled. The flag
// is read straight after that line, so it must be set no later than the line is logged.
TEST(VersionCheck, WithoutTheHubTheReplyIsLoggedAndTheFlagStillSet)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    desk.Server().SetVersionReply(true, "http://127.0.0.1:1/latest.zip");
    ClientOptions options;
    options.port = desk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    const int mark = NetTest::Log::Mark();

    env.App().CheckVersion();
    EXPECT_TRUE(NetTest::Log::WaitFor(mark, "The g_panel_signals is nullptr. Please Check it"));
    EXPECT_FALSE(env.App().IsStartupAllowed());
}

/*
 * Pushes server frames to a connected client application and checks where each one ends up: as a
 * hub signal for the windows, as a saved table, as a change to the user record or only as a log
 * line. The fixture brings up a desk server and a link; a test then pushes frames and waits on a
 * recorder, the user record or the log, because the handling crosses threads. Two of the tests
 * flood the client and check that the log stays small while the frames are still accounted for.
 */
#include "ClientTestSupport.h"

#include "foundation/LogFileLimit.h"
#include "foundation/Logger.h"
#include "net/ClientFacade.h"
#include "net/OTCClient.h"
#include "net/ProtocolJson.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>
#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

using namespace ClientTest;

namespace {

// A desk server and an application object whose main link is up in
// verification mode (it greets and sends nothing else).
class JsonDispatch : public DeskClientTest
{
protected:
    void SetUp() override
    {
        DeskClientTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only; without this check
        // the connection would be tried on a half-built environment.
        if (HasFatalFailure())
            return;
        ConnectVerification();
    }
    // The table saver is installed globally, so one left by a test would still be in place for the
    // next. It is cleared after the application object has gone.
    void TearDown() override
    {
        env.reset();
        DispatchTargets::InstallTableSaver(nullptr);
    }

    // The length goes along with the pointer, so a payload containing a NUL byte is sent whole. A
    // failed ASSERT here leaves only this helper: the calling test goes on and fails at its own
    // wait.
    void Push(uint8_t type, uint8_t subtype, const QByteArray& payload, bool fragmented = false)
    {
        if (fragmented)
            ASSERT_EQ(desk.Server().PushFragmented(type, subtype, payload), 1);
        else
            ASSERT_EQ(desk.Server().Push(type, subtype, payload.constData(), payload.size()), 1);
    }

};

struct ReplyCase
{
    const char* name;
    uint8_t type;
    uint8_t subtype;
    bool fragmented;
    const char* json;
    const char* signal;
    // Left empty for SigDataDownload1, which is checked through the JSON object it carries.
    QVariantList args;
};

} // namespace

// Each case pushes one reply and expects one signal with arguments taken from the JSON members;
// the status text becomes an integer, so "1" arrives as 1. Two subtypes can share a signal: 15/3
// and 15/9 both raise SigDataUpdated, 15/5 and 15/11 both raise SigDataInserted.
TEST_F(JsonDispatch, TextRepliesBecomeHubSignalsOnTheGuiThread)
{
    const ReplyCase cases[] = {
        {"DataUpdated", 15, 3, false, R"({"table":"inquiry","status":"1"})", "SigDataUpdated", {"inquiry", 1}},
        {"DataUpdatedRow", 15, 9, false, R"({"table":"chat","status":"0"})", "SigDataUpdated", {"chat", 0}},
        {"DataInserted", 15, 5, false, R"({"table":"problem","status":"1"})", "SigDataInserted", {"problem", 1}},
        {"DataInsertedRow", 15, 11, false, R"({"table":"problem","status":"2"})", "SigDataInserted",
         {"problem", 2}},
        {"ChatMessages", 16, 1, true, R"({"table":"chat","data":"a;$$;b","status":"1"})", "SigReceiveChatMessage",
         {"chat", "a;$$;b", 1}},
        {"ChatSent", 16, 3, false, R"({"table":"chat","receiver":"trader2","status":"1"})", "SigSendChatMessage",
         {"chat", "trader2", 1}},
        {"TalkerSearch", 16, 5, false, R"({"table":"account_user_login","data":"demo,演示","status":"1"})",
         "SigSearchTalkerName", {"account_user_login", QStringLiteral("demo,演示"), 1}},
        {"NickName", 0, 7, false, R"({"table":"account_user_login","data":"taken","status":"0"})",
         "SigSearchNickName", {"account_user_login", "taken", 0}},
        {"BlackListSaved", 16, 7, false, R"({"table":"black_list","data":"x;y","status":"1"})", "SigSaveBlackName",
         {"black_list", "x;y", 1}},
        // Numbers that are not text read as 0.
        {"StatusAsNumber", 15, 3, false, R"({"table":"inquiry","status":1})", "SigDataUpdated", {"inquiry", 0}},
        {"NotJson", 15, 5, false, "table=inquiry", "SigDataInserted", {"", 0}},
        {"TableReplyForAWindow", 15, 1, true,
         R"({"table":"daily_quote","saveParams":{"target":"GUI","isSecuList":true},"data":"x","status":"1"})",
         "SigDataDownload1", {}},
    };
    // Signals still queued from the link's start must not count for the first case.
    PumpUntil([] { return false; }, 50);
    for (const ReplyCase& c : cases) {
        // A new recorder for each case, so that the count below does not include the signals of
        // earlier cases.
        HubRecorder hub;
        Push(c.type, c.subtype, QByteArray(c.json), c.fragmented);
        ASSERT_TRUE(hub.WaitFor(c.signal)) << c.name;
        // The condition is never true, so events are processed for the full 30 ms. A second signal
        // for the same frame would arrive in that time and break the size check.
        PumpUntil([] { return false; }, 30);
        const auto events = hub.Events();
        ASSERT_EQ(events.size(), 1u) << c.name << ": only one signal";
        EXPECT_TRUE(events[0].onGuiThread) << c.name;
        // This signal hands over the whole reply, so the check looks at a nested member that must
        // have survived the parsing.
        if (QString(c.signal) == "SigDataDownload1") {
            const QJsonObject reply = events[0].args[0].toJsonObject();
            EXPECT_EQ(reply.value("saveParams").toObject().value("target").toString(), "GUI") << c.name;
        } else {
            EXPECT_EQ(events[0].args, c.args) << c.name;
        }
    }
}

TEST_F(JsonDispatch, TableRepliesAreSavedOnTheGuiThreadAndReported)
{
    HubRecorder hub;
    // Atomic because the thread that runs the saver is the very thing under test and may differ
    // from the one reading the result.
    std::atomic<int> saves{0};
    std::atomic<bool> savedOnGui{false};
    DispatchTargets::InstallTableSaver([&](const QJsonObject& reply, QStringList& summary) {
        ++saves;
        savedOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
        // These entries return as the signal's arguments behind the success flag, with the two
        // numbers converted from text: true, daily_quote, 1, 2 and an empty text.
        summary << ReplyText(reply, "table") << ReplyText(reply, "status") << "2" << "";
        return true;
    });
    const QByteArray reply =
        R"j({"table":"daily_quote","status":"1","errMsg":"","fields":"a,b","data":"(1,2);$$;(3,4)","maxOpDatetime":"2024-01-02 09:00:00"})j";
    Push(15, 7, reply, true);
    ASSERT_TRUE(hub.WaitFor("SigDataDownload5"));
    EXPECT_EQ(saves.load(), 1);
    EXPECT_TRUE(savedOnGui.load());
    const auto events = hub.Named("SigDataDownload5");
    EXPECT_EQ(events[0].args, (QVariantList{true, "daily_quote", 1, 2, ""}));
    // The reply has no saveParams naming the GUI, so the signal meant for windows must not be
    // raised as well.
    EXPECT_TRUE(hub.Named("SigDataDownload1").empty());

    // Without a saver nothing is written, and the start dialog hears of a failure.
    DispatchTargets::InstallTableSaver(nullptr);
    const int mark = NetTest::Log::Mark();
    // Sent as 15/1 this time, the subtype that raised SigDataDownload1 in the test above. Without
    // a GUI target in the reply it takes the saving path too.
    Push(15, 1, reply, true);
    // The recorder still holds the signal of the first reply, so the wait is for a second one and
    // the check reads index 1.
    ASSERT_TRUE(hub.WaitFor("SigDataDownload5", 2));
    // No saver has filled in a summary here, yet table, status and row count are still reported;
    // the 2 matches the two records in data, separated by ;$$;.
    EXPECT_EQ(hub.Named("SigDataDownload5")[1].args, (QVariantList{false, "daily_quote", 1, 2, ""}));
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Failed to save the 'daily_quote' data (rows:2) to client db."));
}

TEST_F(JsonDispatch, RepliesOnTheUsersOwnRecordGoToTheApplicationNotToWindows)
{
    HubRecorder hub;
    // No login runs in verification mode, so the login request is set by hand.
    env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
    // Black list of the user: kept in the user record, no signal.
    Push(16, 7, R"({"table":"account_user_login","data":"a;b","status":"1"})");
    ASSERT_TRUE(NetTest::WaitUntil([] { return CurrentUserInfo().BlackList == "a;b"; }));

    // A table reply of account_user_login is the user's information.
    Push(15, 7,
         R"({"table":"account_user_login","data":"'demo','演示用户','nick','1','trader','1','2024-01-02 09:00:00','0','admin','0','x','','','','3','2099-12-31','','note'","downloadLimit":"50","status":"1"})",
         true);
    ASSERT_TRUE(NetTest::WaitUntil([] { return CurrentUserInfo().DownloadLimit == 50; }));
    // Both values come out of the record in data, NickName as its third value and VERSION as its
    // fifteenth, while DownloadLimit is a JSON member of its own.
    EXPECT_EQ(CurrentUserInfo().NickName, "nick");
    EXPECT_EQ(CurrentUserInfo().VERSION, "3");

    // The server changed the user's row: ask again.
    Push(15, 3, R"({"table":"account_user_login","status":"1"})");
    ASSERT_TRUE(hub.WaitFor("SigDataUpdated"));
    // The windows hear of the change, and the client also sends 15/6 and 16/6, the same two
    // requests that follow a successful login.
    EXPECT_TRUE(desk.Server().WaitForReceived(15, 6, kWaitMs));
    EXPECT_TRUE(desk.Server().WaitForReceived(16, 6, kWaitMs));
    // Gives a signal raised by mistake 50 ms to arrive before its absence is checked.
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(hub.Named("SigSaveBlackName").empty());
    EXPECT_TRUE(hub.Named("SigDataDownload5").empty());
}

// The text up to the first NUL must equal 1: "10" begins with 1 and still fails, while 1 followed
// by a NUL and more bytes passes.
TEST_F(JsonDispatch, VerificationResultIsTheExactTextOne)
{
    TargetRecorder targets;
    struct Case
    {
        const char* name;
        // A QByteArray rather than a C string, because OneThenNul must keep its 6 bytes; built
        // without a length it would end at the NUL and equal the first case.
        QByteArray payload;
        bool ok;
    };
    const Case cases[] = {
        {"One", "1", true},
        {"OneThenNul", QByteArray("1\0junk", 6), true},
        {"Zero", "0", false},
        {"Ten", "10", false},
        {"Empty", "", false},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        const int mark = NetTest::Log::Mark();
        Push(101, 0, c.payload);
        // The recorder lives through all the cases, so each wait asks for one call more than the
        // last, and back() is then the call of this case.
        ASSERT_TRUE(targets.WaitFor("sms", ++n)) << c.name;
        EXPECT_EQ(targets.Of("sms").back().flag, c.ok) << c.name;
        EXPECT_TRUE(NetTest::Log::Contains(mark, c.ok ? "Success to send verification code"
                                                      : "Failed to send verification code"))
            << c.name;
    }
}

// A server that floods the workstation with frames cannot fill the disk:
// info lines of one kind are limited per second, and the day's file stops
// at its bound with one line counting what was dropped. Lines of other kinds
// are not lost to the flood.
TEST_F(JsonDispatch, AFrameFloodLeavesABoundedLog)
{
    TargetRecorder targets;
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    // Small enough to be overrun by the lines that get through in three seconds; the check of the
    // last line depends on that.
    const int64_t limit = 4096;
    LogFileLimit::Set(limit);
    // Points the shared logger at a file in the temporary directory, which keeps the flood out of
    // the log the other tests read.
    Logger::Instance().Init(QFile::encodeName(base).constData());

    // Three seconds of 100 refusals and one success each 50 ms.
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 100; ++i)
            Push(101, 0, "0");
        Push(101, 0, "1");
        QThread::msleep(50);
    }
    // 60 rounds of 101 frames make 6060 calls. The outcome is only stored here, because returning
    // at this point would leave the small limit and the temporary log file in force for later
    // tests.
    const bool all = targets.WaitFor("sms", rounds * 101);
    Logger::Instance().Flush();
    LogFileLimit::Set(LogFileLimit::kDefault);
    NetTest::Log::Ensure();
    ASSERT_TRUE(all);

    QFile file(base + "_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_LE(file.size(), limit);
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The refusals must fill at least one burst. The successes, one for every hundred refusals,
    // must still appear, which shows that each kind of line has its own allowance.
    EXPECT_TRUE(lines.filter("] Failed to send verification code").size() >= Logger::kBurstLines);
    EXPECT_FALSE(lines.filter("] Success to send verification code").isEmpty());
    // The closing line must be the last in the file, and as the size check above includes it, the
    // limit has to leave room for it.
    EXPECT_TRUE(QRegularExpression(R"(\] Log file limit of 4096 bytes: \d+ lines dropped$)").match(lines.last()).hasMatch())
        << lines.last().toStdString();
}

// No HubRecorder is made here, so there is no hub to raise signals on. The pointer named in the
// log tells which group of signals the reply was meant for. The saveParams member in the shared
// payload is there for the 15/1 case.
TEST_F(JsonDispatch, WithoutTheHubRepliesAreLoggedAndDropped)
{
    struct Case
    {
        const char* name;
        uint8_t type;
        uint8_t subtype;
        bool fragmented;
        const char* line;
    };
    const Case cases[] = {
        {"DataUpdated", 15, 3, false, "The g_data_signals is nullptr. Please Check it"},
        {"DataInserted", 15, 11, false, "The g_data_signals is nullptr. Please Check it"},
        {"ForAWindow", 15, 1, true, "The g_data_signals is nullptr. Please Check it"},
        {"ChatSent", 16, 3, false, "The g_panel_signals is nullptr. Please Check it"},
        {"NickName", 0, 7, false, "The g_panel_signals is nullptr. Please Check it"},
        {"BlackList", 16, 7, false, "The g_panel_signals is nullptr. Please Check it"},
    };
    for (const Case& c : cases) {
        const int mark = NetTest::Log::Mark();
        Push(c.type, c.subtype, R"({"table":"t","status":"1","saveParams":{"target":"GUI"}})", c.fragmented);
        EXPECT_TRUE(NetTest::Log::WaitFor(mark, c.line)) << c.name;
    }
}

// A hostile server floods the link with frames of no known kind: the log
// gets one line of the kind and the count of the rest, not a line per frame.
TEST(DispatchFlood, GarbageFramesAreCountedNotLoggedOneByOne)
{
    // A scripted peer instead of the desk server, so that thousands of raw frames can go out in a
    // single write.
    NetTest::ScriptedPeer peer;
    ClientOptions options;
    options.port = peer.Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    env.App().ConnectServer(OTCClient::VerificationMode);
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(env.WaitConnected());
    TargetRecorder targets;

    const int frames = 5000;
    QByteArray flood;
    // Types run from 17 to 96 and so never meet the 101 of the closing reply. The cast wraps the
    // subtype at 256: i = 37 gives 259, sent as 3.
    for (int i = 0; i < frames; ++i)
        flood += NetTest::Frame(static_cast<uint8_t>(17 + i % 80), static_cast<uint8_t>(i * 7), "garbage");
    // A reply that follows every one of them (watched without reading the log).
    flood += NetTest::Frame(101, 0, "1");
    const int mark = NetTest::Log::Mark();
    ASSERT_TRUE(peer.Send(flood));
    ASSERT_TRUE(targets.WaitFor("sms"));

    int lines = 0;
    int counted = 0;
    const QRegularExpression more(R"(\((\d+) more like this within a second\)$)");
    for (const QString& m : NetTest::Log::MessagesSince(mark)) {
        if (!m.startsWith("NOT processed message:"))
            continue;
        ++lines;
        const auto match = more.match(m);
        // A summary line adds the number it states and nothing for itself, a plain line adds one.
        // Three plain lines and one with "4997 more" would make 5000.
        counted += match.hasMatch() ? match.captured(1).toInt() : 1;
    }
    // Every frame is accounted for, in a few lines a second.
    EXPECT_EQ(counted, frames);
    // The upper bound allows five seconds, each with a full burst and one summary. The lower bound
    // asks for more than one burst, so the lines cannot all be plain ones of a single second.
    EXPECT_LE(lines, 5 * (Logger::kBurstLines + 1));
    EXPECT_GT(lines, Logger::kBurstLines);
}

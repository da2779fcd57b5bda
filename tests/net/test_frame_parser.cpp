/*
 * Sends scripted byte streams to a client over a local link and checks which messages come out,
 * whether the link survives and what is logged. Each fixture is a list of chunks that a scripted
 * peer sends and a recording client receives; the outcome is compared with a table of cases. Two
 * further tests hook the message handler, to see what an exception or a close from inside it does
 * to the frames that follow.
 */
#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace NetTest;

namespace {

struct Expected
{
    uint8_t type;
    uint8_t subtype;
    // Compared with upper-case hex, so the digits A to F must be capitals here: 78797A stands for
    // the text xyz.
    const char* payloadHex; // nullptr: no payload
};

struct ParserCase
{
    const char* name;
    const char* file;
    // In order of arrival. For a case whose link ends, these are the complete frames before the
    // break.
    std::vector<Expected> messages;
    bool linkEnds;
    const char* logged; // nullptr: nothing particular
};

// googletest finds this by argument-dependent lookup and prints the case name in a failure, so it
// must stay in the namespace of ParserCase.
std::ostream& operator<<(std::ostream& os, const ParserCase& c)
{
    return os << c.name;
}

const ParserCase kCases[] = {
    {"twoFramesOneWrite", "two_frames_one_write.hex", {{0, 5, "6162"}, {15, 3, "78797A"}}, false, nullptr},
    {"frameOverThreeReceives", "frame_over_three_receives.hex", {{0, 7, "3132333435"}}, false, nullptr},
    {"headerSplit", "header_split.hex", {{0, 5, "4142"}}, false, nullptr},
    {"emptyFrame", "empty_frame.hex", {{0, 5, nullptr}}, false, nullptr},
    {"heartbeatAndServerText",
     "heartbeat_and_server_text.hex",
     {{255, 1, "7A"}, {254, 3, nullptr}, {0, 5, nullptr}},
     false,
     nullptr},
    {"unknownTypes", "unknown_types.hex", {{13, 1, "78"}, {200, 7, nullptr}, {0, 5, nullptr}}, false, nullptr},
    {"oversizeLength", "oversize_length.hex", {{0, 5, "6162"}}, true, "announces 65533 bytes, over the limit"},
    {"oversizeMax", "oversize_max.hex", {}, true, "announces 65535 bytes, over the limit"},
    {"truncatedHeaderThenClose", "truncated_header_close.hex", {}, true, "Handle recv error: 2 End of file"},
    {"lengthPastEndThenClose", "length_past_end_close.hex", {}, true, "Handle recv error: 2 End of file"},
    {"closeMidFrameAfterGood", "close_mid_frame_after_good.hex", {{0, 5, "61"}}, true,
     "Handle recv error: 2 End of file"},
};

class FrameParser : public ::testing::TestWithParam<ParserCase>
{
};

} // namespace

// Every fixture runs on a real link; afterwards no thread, descriptor or
// connection object is left behind.
TEST_P(FrameParser, Fixture)
{
    const ParserCase& c = GetParam();
    const HexScript script = LoadHexScript(QStringLiteral(VELK_TEST_DATA_DIR "/frames/") + c.file);
    ASSERT_TRUE(script.ok) << c.file;
    // The counts are taken before the peer and the client exist, so the comparison after the inner
    // block covers everything the two create.
    const int fds = OpenDescriptors();
    const int threads = Threads();
    const int live = NetworkConnection::LiveCount();
    const int mark = Log::Mark();
    {
        ScriptedPeer peer;
        RecordingClient client("127.0.0.1", peer.Port());
        ASSERT_TRUE(Link(peer, client));
        for (size_t i = 0; i < script.chunks.size(); ++i) {
            // Read before sending: a receive that came in right after Send would otherwise be
            // counted already, and the wait below would not see the number grow.
            const int receives = client.Receives();
            ASSERT_TRUE(peer.Send(script.chunks[i]));
            // Waiting for a receive between chunks keeps TCP from merging them, so a header split
            // in the fixture reaches the parser in pieces. The last chunk is covered by the waits
            // further down.
            if (i + 1 < script.chunks.size()) {
                ASSERT_TRUE(WaitUntil([&] { return client.Receives() > receives; })) << "chunk " << i;
            }
        }
        if (script.closeAfter)
            peer.CloseClient();
        if (c.linkEnds) {
            ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
            // Where the fixture makes the peer close, no close by the client is left to observe;
            // in the other cases the peer must see one.
            EXPECT_TRUE(script.closeAfter || peer.WaitClosed()) << "the client closed its end";
            EXPECT_EQ(client.Disconnected(), 1);
            // The link is down: nothing more is queued.
            EXPECT_FALSE(client.PushMessageInQueue(0, 4, 1, "x"));
        } else {
            // A marker frame shows that everything before it was handled.
            ASSERT_TRUE(peer.Send(Frame(99, 99, "end")));
        }
        // A surviving link also delivers the marker: twoFramesOneWrite expects 2 + 1 = 3 messages,
        // oversizeMax 0 + 0.
        const size_t expected = c.messages.size() + (c.linkEnds ? 0 : 1);
        ASSERT_TRUE(client.WaitMessages(expected));
        const std::vector<Received> got = client.Messages();
        ASSERT_EQ(got.size(), expected);
        // Runs over the expected messages only, so the marker is counted but not compared.
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(got[i].type, c.messages[i].type) << "message " << i;
            EXPECT_EQ(got[i].subtype, c.messages[i].subtype) << "message " << i;
            EXPECT_EQ(got[i].hasPayload, c.messages[i].payloadHex != nullptr) << "message " << i;
            if (c.messages[i].payloadHex) {
                EXPECT_EQ(got[i].payload.toHex().toUpper(), QByteArray(c.messages[i].payloadHex)) << "message " << i;
            }
        }
        if (c.logged) {
            EXPECT_TRUE(Log::WaitFor(mark, c.logged)) << Log::MessagesSince(mark).join("\n").toStdString();
        }
        // The client object still exists here, which is why one thread above the baseline is
        // allowed; it has to go with the client.
        if (c.linkEnds) {
            EXPECT_TRUE(WaitUntil([&] { return Threads() == threads + 1; })) << "only the I/O thread remains";
        }
    }
    // Only the thread count is polled. Descriptors and connection objects must be back to their
    // baseline by the time it settles.
    EXPECT_TRUE(WaitUntil([&] { return Threads() == threads; })) << Threads() << " threads, " << threads << " before";
    EXPECT_EQ(OpenDescriptors(), fds);
    EXPECT_EQ(NetworkConnection::LiveCount(), live);
}

// googletest builds the test name from this, so a case name must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Frames, FrameParser, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParserCase>& info) { return std::string(info.param.name); });

TEST(FrameParserHooks, AnExceptionInAHandlerIsLoggedAndTheStreamGoesOn)
{
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    client.onMessage = [](RecordingClient&, const MessageHeader& header) {
        if (header.Type == 13)
            throw std::runtime_error("handler broke");
        // An int is not a std::exception, so this frame reaches the handler's other catch path,
        // whose log line gives no reason text.
        if (header.Type == 14)
            throw 42;
    };
    ASSERT_TRUE(Link(peer, client));
    const int mark = Log::Mark();
    ASSERT_TRUE(peer.Send(Frame(13, 1, "x") + Frame(14, 2, "") + Frame(0, 5, "ok")));
    // The frames whose handling threw are not recorded, so the first message to arrive is the good
    // one, and it shows that the parser got past both.
    ASSERT_TRUE(client.WaitMessages(1));
    const auto got = client.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, QByteArray("ok"));
    EXPECT_TRUE(Log::WaitFor(mark, "Error in handling message 13 1 (1 bytes): handler broke"));
    EXPECT_TRUE(Log::WaitFor(mark, "Unknown error in handling message 14 2"));
    EXPECT_TRUE(client.IsConnected());
}

TEST(FrameParserHooks, AHandlerThatClosesTheLinkStopsTheParserAndTheSendThread)
{
    const int threads = Threads();
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    client.onMessage = [](RecordingClient& self, const MessageHeader& header) {
        if (header.Type == 1)
            self.Close();
    };
    ASSERT_TRUE(Link(peer, client));
    ASSERT_TRUE(peer.Send(Frame(0, 5, "a") + Frame(1, 0, "bye") + Frame(0, 5, "never")));
    // The frame that asks for the close is itself recorded, which makes two; the third, already
    // sent in the same write, must stay unhandled.
    ASSERT_TRUE(client.WaitMessages(2));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_EQ(client.Disconnected(), 1);
    EXPECT_EQ(client.Messages().size(), 2u);
    EXPECT_TRUE(WaitUntil([&] { return Threads() == threads + 1; }));
}

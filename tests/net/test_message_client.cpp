/*
 * Drives the message client against loopback peers and checks what it reports and which bytes
 * cross the wire. Connecting is asynchronous, so the tests wait on the recording client's counters
 * or on the log before they assert, and take a log mark just before the step whose lines they want
 * to see. A scripted peer shows raw frames for the order and reconnect cases, and a desk server
 * receives whole messages in the last one. The frames seen here start with type, subtype and a
 * two-byte length, low byte first, followed by the payload.
 */
#include "DeskTestSupport.h"
#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace NetTest;

namespace {

// A loopback port where nobody listens.
uint16_t ClosedPort()
{
    // The port stays 0 in the zeroed address, so bind lets the system pick a free one and
    // getsockname reads it back. The socket never listens and is closed again, so a connect to
    // that port is refused as long as no other process takes it meanwhile.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

} // namespace

TEST(MessageClient, ResolvesTheServerNameOnce)
{
    struct Case
    {
        const char* host;
        const char* address;
    };
    const Case cases[] = {{"127.0.0.1", "127.0.0.1"}, {"localhost", "127.0.0.1"}};
    for (const Case& c : cases) {
        RecordingClient client(c.host, 7001);
        EXPECT_EQ(client.RemoteAddressText(), c.address) << c.host;
        EXPECT_EQ(client.RemotePort(), 7001) << c.host;
        EXPECT_EQ(client.RemoteAddress(), 0x7F000001u) << c.host;
    }
}

TEST(MessageClient, ARefusedConnectIsReportedOnceAndCanBeRetried)
{
    const uint16_t port = ClosedPort();
    RecordingClient client("127.0.0.1", port);
    const int mark = Log::Mark();
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return client.Failed() == 1; }));
    EXPECT_EQ(client.LastFailure(), ECONNREFUSED);
    EXPECT_TRUE(Log::WaitFor(mark, QStringLiteral("Connect to(127.0.0.1:%1) error: %2 ").arg(port).arg(ECONNREFUSED)));
    EXPECT_FALSE(client.IsConnected());

    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return client.Failed() == 2; }));
    EXPECT_EQ(client.Connected(), 0);
}

TEST(MessageClient, ConnectWhileConnectedChangesNothing)
{
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));
    // Marked after the link is up, so the line looked for can only come from the second Connect.
    const int mark = Log::Mark();
    client.Connect();
    EXPECT_TRUE(Log::Contains(mark, QStringLiteral("IsConnected is true [127.0.0.1:%1]").arg(peer.Port())));
    EXPECT_EQ(client.Connected(), 1);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.RemotePort(), peer.Port());
    EXPECT_EQ(client.LocalAddressText(), "127.0.0.1");
    EXPECT_NE(client.LocalPort(), 0);
}

TEST(MessageClient, AnUnresolvableNameStopsTheClientForGood)
{
    const int mark = Log::Mark();
    RecordingClient client("no-such-host.invalid", 7002);
    EXPECT_TRUE(Log::Contains(mark, "domain name is invalid!"));
    EXPECT_EQ(client.RemoteAddressText(), "no-such-host.in") << "the name cut to 15 characters";

    const int first = Log::Mark();
    client.Connect();
    EXPECT_TRUE(Log::Contains(first, "AsynConnect error"));
    EXPECT_TRUE(client.IsStopped());

    // A new mark leaves out the error of the first Connect: once stopped, the client must not log
    // it again.
    const int later = Log::Mark();
    client.Connect();
    client.Connect();
    EXPECT_FALSE(Log::Contains(later, "AsynConnect error"));
    EXPECT_EQ(client.Failed(), 0) << "no connect failure reaches the hook on this path";
    EXPECT_FALSE(client.IsConnected());
}

TEST(MessageClient, FramesPushedWhenConnectedGoOutFirst)
{
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    // Set before Link, because the hook runs while the connection is being made.
    client.onConnected = [](RecordingClient& self) {
        const char greeting[8] = {1, 0, 0, 0, -1, -1, -1, -1};
        self.PushMessageInQueue(3, 1, sizeof greeting, greeting);
    };
    const int mark = Log::Mark();
    ASSERT_TRUE(Link(peer, client));
    // Twelve bytes are the 4-byte header plus the 8-byte greeting; 08 00 is the length 8.
    EXPECT_EQ(peer.Read(12), Hex("03 01 08 00 01 00 00 00 FF FF FF FF"));
    EXPECT_TRUE(Log::WaitFor(mark, QStringLiteral("Connected to [127.0.0.1:%1]").arg(peer.Port())));
}

// After a lost link a new Connect starts a fresh stream: the half frame the
// old link left behind does not leak into it.
TEST(MessageClient, ReconnectStartsAFreshStream)
{
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));
    const int receives = client.Receives();
    // The header announces 0x0010 = 16 payload bytes but only 3 follow, so the frame stays
    // incomplete.
    ASSERT_TRUE(peer.Send(Hex("00 05 10 00 41 41 41")));
    // Wait until the client has read the fragment; closing earlier would not prove that a half
    // frame was pending.
    ASSERT_TRUE(WaitUntil([&] { return client.Receives() > receives; }));
    peer.CloseClient();
    ASSERT_TRUE(WaitUntil([&] { return client.Disconnected() == 1; }));

    ASSERT_TRUE(Link(peer, client));
    EXPECT_EQ(client.Connected(), 2);
    // With the 7 old bytes still buffered, these 9 would make 16 of the 20 the old frame needs,
    // and no message would come out.
    ASSERT_TRUE(peer.Send(Frame(0, 5, "fresh")));
    ASSERT_TRUE(client.WaitMessages(1));
    const auto got = client.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, QByteArray("fresh"));
    // And the send side works on the new link.
    ASSERT_TRUE(client.PushMessageInQueue(0, 4, 2, "hi"));
    EXPECT_EQ(peer.Read(6), Hex("00 04 02 00 68 69"));
}

// A frame the link accepts is sent: also one that another thread pushes the
// moment the link looks up, before its send thread has started.
TEST(MessageClient, AFrameAcceptedAsTheLinkComesUpIsSent)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    class EagerClient : public RecordingClient
    {
    public:
        using RecordingClient::RecordingClient;
        // Shutdown has to run here, while the override and the flag still exist; in the base
        // destructor virtual calls no longer reach this class.
        ~EagerClient() override { Shutdown(); }
        std::atomic<bool> acceptedEarly{false};

    protected:
        void StartSendThread() override
        {
            const char greeting[8] = {1};
            // The push is tried only if the link already looks up, and the flag records whether it
            // was accepted.
            acceptedEarly = IsConnected() && PushMessageInQueue(3, 1, sizeof greeting, greeting);
            RecordingClient::StartSendThread();
        }
    };
    EagerClient client("127.0.0.1", desk.Server().Port());
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
    const QByteArray later = R"({"product":"VELK_PERSONAL"})";
    ASSERT_TRUE(client.PushMessageInQueue(0, 0, later.size(), later.constData()));
    auto received = [&](uint8_t type) {
        for (const DeskReceived& r : desk.Server().Received())
            if (r.type == type)
                return true;
        return false;
    };
    // This frame was queued after the greeting, so its arrival means the greeting's turn has
    // passed.
    ASSERT_TRUE(WaitUntil([&] { return received(0); }));
    // A refused early push carries no promise of delivery, so only an accepted one is checked.
    if (client.acceptedEarly) {
        EXPECT_TRUE(received(3)) << "a frame the link accepted was dropped";
    }
}

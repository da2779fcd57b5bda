/*
 * Checks how a client link frames, queues and sends messages by comparing what a scripted local
 * peer reads with bytes written out by hand. Most tests open the link with Link and then push
 * through PushMessageInQueue; a push is refused while the link is down. Where something must not
 * be sent, a small marker frame is pushed afterwards: it can only be the next thing read if
 * nothing went ahead of it. The heartbeat tests replace the clock, so sixty seconds pass without
 * waiting.
 */
#include "net/ProtocolRecords.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

using namespace NetTest;

TEST(MessageConnection, FramesAreHeaderThenPayloadByteForByte)
{
    struct Case
    {
        const char* name;
        uint8_t type;
        uint8_t subtype;
        int length;
        QByteArray data; // empty with length > 0: a null payload
        QByteArray expected;
    };
    const QByteArray largest(Wire::kMaxPayload, 'L');
    // The header is type, subtype and a 16-bit length with the low byte first: 3 becomes 03 00,
    // and the limit of 65532 (FFFC in hex) becomes FC FF. With its four header bytes the largest
    // frame is exactly 65536 bytes.
    const Case cases[] = {
        {"threeBytes", 0x12, 0x34, 3, "abc", Hex("12 34 03 00 61 62 63")},
        {"empty", 0, 5, 0, "", Hex("00 05 00 00")},
        {"nullPayloadIsZero", 8, 2, 4, "", Hex("08 02 04 00 00 00 00 00")},
        {"largestPayload", 15, 7, Wire::kMaxPayload, largest, Hex("0F 07 FC FF") + largest},
    };
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));
    for (const Case& c : cases) {
        // A null pointer with a length above zero still makes a full frame: length 4 is sent as
        // four zero bytes, not as a shorter payload.
        ASSERT_TRUE(client.PushMessageInQueue(c.type, c.subtype, c.length, c.data.isEmpty() ? nullptr : c.data.constData()))
            << c.name;
        EXPECT_EQ(peer.Read(c.expected.size()), c.expected) << c.name;
    }
}

TEST(MessageConnection, APayloadOverTheLimitIsRefused)
{
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));
    const int mark = Log::Mark();
    const QByteArray tooLong(Wire::kMaxPayload + 1, 'x');
    EXPECT_FALSE(client.PushMessageInQueue(15, 10, tooLong.size(), tooLong.constData()));
    EXPECT_FALSE(client.PushMessageInQueue(15, 10, -1, nullptr));
    EXPECT_TRUE(Log::Contains(mark, "Message 15 10 of 65533 bytes is over the frame limit"));
    EXPECT_EQ(client.SendMessageNow(1, 1, Wire::kMaxPayload + 1, nullptr), -1);
    // Nothing went out: the next frame on the wire is the marker.
    ASSERT_TRUE(client.PushMessageInQueue(99, 1, 0, nullptr));
    // 63 is hex for 99, the marker's type. A refused message that had been sent after all would be
    // read first.
    EXPECT_EQ(peer.Read(4), Hex("63 01 00 00"));
}

TEST(MessageConnection, LoginRequestTravelsAs215Bytes)
{
    LoginRequest request;
    SetRecordText(request.UserName, "demo");
    SetRecordText(request.PasswordMd5, "629ecde99b6124eda55916d7ee4a0ae8");
    SetRecordText(request.IpAddress, "127.0.0.1");
    SetRecordText(request.MacAddress, "02-42-AC-11-00-02");
    SetRecordText(request.CpuId, "GenuineIntel");
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));
    ASSERT_TRUE(client.PushMessageInQueue(0, 4, sizeof request, &request));
    const QByteArray frame = peer.Read(215);
    ASSERT_EQ(frame.size(), 215);
    EXPECT_EQ(frame.left(4), Hex("00 04 D3 00"));
    // Fields sit at fixed offsets, here 0, 16, 49, 65 and 147, and the rest must be zero bytes.
    // The hash puts 32 characters into the 33 bytes from 16 to 48, which leaves a terminator. The
    // record's 211 bytes are D3 in the header, and 4 + 211 gives the 215 read above.
    QByteArray record(211, '\0');
    record.replace(0, 4, "demo");
    record.replace(16, 32, "629ecde99b6124eda55916d7ee4a0ae8");
    record.replace(49, 9, "127.0.0.1");
    record.replace(65, 17, "02-42-AC-11-00-02");
    record.replace(147, 12, "GenuineIntel");
    EXPECT_EQ(frame.mid(4), record);
}

TEST(MessageConnection, PushingWhileDownIsRefusedAndLogged)
{
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    const int mark = Log::Mark();
    // Link was not called, so there is no connection: the frame must be refused and must not stay
    // queued for a later one.
    EXPECT_FALSE(client.PushMessageInQueue(0, 4, 3, "abc"));
    EXPECT_EQ(client.QueuedFrames(), 0);
    EXPECT_TRUE(Log::Contains(mark, QStringLiteral("NOT send for NOT connected:127.0.0.1:%1").arg(peer.Port())));
}

// Thousands of frames of mixed sizes, pushed from two threads, arrive whole and
// in each thread's order: batches never overwrite a buffer still being sent.
TEST(MessageConnection, ManyFramesArriveIntactAndInOrder)
{
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));
    const int perThread = 1500;
    auto payloadOf = [](int thread, int i) {
        // Sizes run from 8 to 21007: i = 3 gives 23757 % 21000 = 2757, so 2765 bytes. The 8 leaves
        // room for the thread and frame numbers copied in below.
        const int size = 8 + (i * 7919) % 21000;
        QByteArray p(size, char('A' + (i % 26)));
        std::memcpy(p.data(), &thread, 4);
        std::memcpy(p.data() + 4, &i, 4);
        return p;
    };
    std::vector<std::thread> pushers;
    for (int t = 0; t < 2; ++t)
        pushers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const QByteArray p = payloadOf(t, i);
                client.PushMessageInQueue(uint8_t(20 + t), 1, p.size(), p.constData());
            }
        });
    int next[2] = {0, 0};
    for (int k = 0; k < 2 * perThread; ++k) {
        uint8_t type = 0, subtype = 0;
        QByteArray payload;
        ASSERT_TRUE(peer.ReadFrame(&type, &subtype, &payload)) << "frame " << k;
        const int t = type - 20;
        ASSERT_TRUE(t == 0 || t == 1) << int(type);
        // Each thread has its own counter, so the two streams may interleave freely, but a lost,
        // repeated, swapped or overwritten frame within one of them fails here.
        ASSERT_EQ(payload, payloadOf(t, next[t])) << "thread " << t << " frame " << next[t];
        ++next[t];
    }
    for (auto& p : pushers)
        p.join();
}

// The heartbeat goes out after more than 60 s since the last one, by the
// injected clock; other traffic does not move that clock.
TEST(MessageConnection, HeartbeatAfterSixtySecondsOfTheClock)
{
    FakeClock clock(1700000000);
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    client.SetHeartbeatClock(clock.Fn());
    ASSERT_TRUE(Link(peer, client));
    const QByteArray heartbeat = Hex("FF FF 00 00");
    const QByteArray marker = Frame(99, 0, "m");

    // At exactly 60 seconds: no heartbeat yet.
    clock.Set(1700000060);
    // Waits for reads of the clock, so that the new time has been looked at before the marker is
    // pushed.
    ASSERT_TRUE(clock.WaitReads(3));
    ASSERT_TRUE(client.PushMessageInQueue(99, 0, 1, "m"));
    EXPECT_EQ(peer.Read(marker.size()), marker);

    // At 61: one heartbeat, exactly once.
    clock.Set(1700000061);
    EXPECT_EQ(peer.Read(4), heartbeat);
    ASSERT_TRUE(clock.WaitReads(3));
    ASSERT_TRUE(client.PushMessageInQueue(99, 0, 1, "m"));
    EXPECT_EQ(peer.Read(marker.size()), marker);

    // Traffic 30 s later does not reset it: the next beat is due after 61 + 60.
    clock.Set(1700000091);
    ASSERT_TRUE(client.PushMessageInQueue(99, 0, 1, "m"));
    EXPECT_EQ(peer.Read(marker.size()), marker);
    clock.Set(1700000121);
    // 121 - 61 is exactly 60, which is not yet more than 60; at 122 the beat is due.
    ASSERT_TRUE(clock.WaitReads(3));
    ASSERT_TRUE(client.PushMessageInQueue(99, 0, 1, "m"));
    EXPECT_EQ(peer.Read(marker.size()), marker) << "no beat at 60 s after the last one";
    clock.Set(1700000122);
    EXPECT_EQ(peer.Read(4), heartbeat);
}

TEST(MessageConnection, ALostLinkStopsTheSendThreadAndRefusesPushes)
{
    // Counted before the client exists, so the two extra threads expected below are the link's
    // own.
    const int threads = Threads();
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));
    EXPECT_TRUE(WaitUntil([&] { return Threads() == threads + 2; })) << "I/O and send threads";
    peer.CloseClient();
    ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
    EXPECT_EQ(client.Disconnected(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Threads() == threads + 1; })) << "the send thread ended";
    EXPECT_FALSE(client.PushMessageInQueue(0, 4, 1, "x"));
}

// A peer that stops reading leaves a send outstanding for good; stopping the
// link must not wait for it, whether the send thread waits to send the next
// batch or to send a heartbeat.
TEST(MessageConnection, StopsWhileThePeerStopsReading)
{
    for (const bool heartbeatDue : {false, true}) {
        FakeClock clock;
        ScriptedPeer peer;
        auto client = std::make_unique<RecordingClient>("127.0.0.1", peer.Port());
        client->SetHeartbeatClock(clock.Fn());
        ASSERT_TRUE(Link(peer, *client));
        const QByteArray block(Wire::kMaxPayload, 'b');
        // One frame at a time until a send stays outstanding with the queue empty.
        bool blocked = false;
        for (int i = 0; i < 2000 && !blocked; ++i) {
            // Taken before the push: read later, the count could already include this send, and a
            // finished send would look stuck.
            const int sent = client->SendsCompleted();
            ASSERT_TRUE(client->PushMessageInQueue(30, 1, block.size(), block.constData()));
            ASSERT_TRUE(WaitUntil([&] { return client->QueuedFrames() == 0; }));
            // A send that does not complete within 300 ms counts as stuck, which ends the loop.
            blocked = !WaitUntil([&] { return client->SendsCompleted() > sent; }, 300);
        }
        ASSERT_TRUE(blocked) << "the socket never filled up";
        if (heartbeatDue) {
            // The send thread now waits inside the heartbeat for the stuck send.
            clock.Set(clock.Get() + 61);
            ASSERT_TRUE(clock.WaitReads(1));
        }
        // The raw pointer lets the deletion run on another thread, so a stop that hangs shows up
        // as a ten second timeout.
        RecordingClient* stopping = client.release();
        auto done = std::async(std::launch::async, [stopping] { delete stopping; });
        const bool stopped = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(stopped) << "the client did not stop; heartbeat due: " << heartbeatDue;
        // A future from std::async waits in its destructor. On failure it is moved to a detached
        // thread, or the test would hang here after reporting.
        if (!stopped)
            std::thread([d = std::move(done)]() mutable { d.wait(); }).detach();
    }
}

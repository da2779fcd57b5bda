#pragma once

#include "app/records/TradingRecords.h"
#include "net/FragmentAssembler.h"
#include "net/MessageClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Helpers of the network tests: real sockets on 127.0.0.1 only.
namespace NetTest {

constexpr int kWaitMs = 10000; // a failure guard, never a speed check

// Polls cond until it holds or timeoutMs passes.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = kWaitMs);

// Log lines through the shared test log (support/TestLog.h).
namespace Log {
void Ensure();
int Mark();
QStringList MessagesSince(int mark);
// True when a message written since mark contains text.
bool Contains(int mark, const QString& text);
// Waits for such a message (lines of the I/O thread may come a moment later).
bool WaitFor(int mark, const QString& text, int timeoutMs = kWaitMs);
// The level letter (T, D, I, W, E, C) of the first line since mark holding text; empty when none.
QString LevelOf(int mark, const QString& text);
} // namespace Log

QByteArray Frame(uint8_t type, uint8_t subtype, const QByteArray& payload);
QByteArray Hex(const char* text);

// A hex fixture: bytes in hex, "#" starts a comment, a line "--" starts the
// next chunk (written separately, after the client read the last), a line
// "close" closes the connection after the last chunk.
struct HexScript
{
    std::vector<QByteArray> chunks;
    bool closeAfter = false;
    bool ok = false;
};
HexScript LoadHexScript(const QString& path);

// Open descriptors and threads of this process.
int OpenDescriptors();
int Threads();

// One end of a TCP connection with blocking reads and writes under time limits.
class RawSocket
{
public:
    RawSocket() = default;
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Send(const QByteArray& bytes);
    // Exactly n bytes, or what came before the time limit or the close.
    QByteArray Read(int n, int timeoutMs = kWaitMs);
    // One whole frame; false on a time limit or a close.
    bool ReadFrame(uint8_t* type, uint8_t* subtype, QByteArray* payload, int timeoutMs = kWaitMs);
    // True once the other end has closed (reads and drops the rest).
    bool WaitClosed(int timeoutMs = kWaitMs);
    void CloseClient();

protected:
    int client = -1;
};

// A scripted server on 127.0.0.1.
class ScriptedPeer : public RawSocket
{
public:
    ScriptedPeer();
    ~ScriptedPeer();
    uint16_t Port() const { return port; }
    bool Accept(int timeoutMs = kWaitMs);

private:
    int listener = -1;
    uint16_t port = 0;
};

// A raw client of a server on 127.0.0.1, for bytes no real client would send.
class RawClient : public RawSocket
{
public:
    // source: the loopback address to connect from (e.g. "127.0.0.2"); null for any.
    bool Connect(uint16_t port, const char* source = nullptr);
};

// A heartbeat clock the test moves by hand; counts how often it is read.
class FakeClock
{
public:
    explicit FakeClock(int64_t start = 1700000000) : now(start) {}
    std::function<int64_t()> Fn()
    {
        return [this] {
            ++calls;
            return now.load();
        };
    }
    void Set(int64_t t) { now = t; }
    int64_t Get() const { return now.load(); }
    // Waits until the clock has been read n more times than when called.
    bool WaitReads(int n, int timeoutMs = kWaitMs);

private:
    std::atomic<int64_t> now;
    std::atomic<int64_t> calls{0};
};

struct Received
{
    uint8_t type = 0;
    uint8_t subtype = 0;
    bool hasPayload = false;
    QByteArray payload;
};

// A MessageClient that records what its hooks see.
class RecordingClient : public MessageClient
{
public:
    RecordingClient(const std::string& host, uint16_t port);
    ~RecordingClient() override;

    std::vector<Received> Messages() const;
    bool WaitMessages(size_t n, int timeoutMs = kWaitMs) const;
    // Every message of that kind so far.
    std::vector<Received> OfKind(uint8_t type, uint8_t subtype) const;
    // Joins the fragments of one message of that kind received so far.
    bool WaitFragmented(uint8_t type, uint8_t subtype, QByteArray* message, int timeoutMs = kWaitMs);

    int Connected() const { return connectedCount.load(); }
    int Failed() const { return failedCount.load(); }
    int Disconnected() const { return disconnectedCount.load(); }
    int Receives() const { return receiveCount.load(); }
    int SendsCompleted() const { return sentCount.load(); }
    int LastFailure() const { return lastFailure.load(); }

    // Hooks the tests may set before connecting.
    std::function<void(RecordingClient&)> onConnected;
    // Runs inside OnMessage before recording; may throw or close the link.
    std::function<void(RecordingClient&, const MessageHeader&)> onMessage;

    using MessageConnection::PushMessageInQueue;

protected:
    void OnMessage(const MessageHeader& header, const char* payload) override;
    void OnConnected() override;
    void OnConnectFailed(const boost::system::error_code& error) override;
    void OnDisconnected() override;
    void OnReceive(const boost::system::error_code& error, std::size_t bytes) override;
    void OnSent(const boost::system::error_code& error, std::size_t bytes) override;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Received> messages;
    size_t joinedUpTo = 0;
    FragmentAssembler joiner;
    std::atomic<int> connectedCount{0};
    std::atomic<int> failedCount{0};
    std::atomic<int> disconnectedCount{0};
    std::atomic<int> receiveCount{0};
    std::atomic<int> sentCount{0};
    std::atomic<int> lastFailure{0};
};

// The ticks of the instrument the client has received, in order.
std::vector<Tick> TicksOf(const RecordingClient& client, INSTRUMENT instrument);

// Connects client to peer and waits until both ends are up.
bool Link(ScriptedPeer& peer, RecordingClient& client);

// A fragment payload: header then data (data length as given unless told).
QByteArray FragmentPayload(int index, int count, int total, int64_t sendTime, const QByteArray& data,
                           int dataLength = INT_MIN);

} // namespace NetTest

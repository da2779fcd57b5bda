/*
 * Gives network tests both ends of a link: raw sockets that send and read exact bytes, and a
 * message client that records what its hooks report. Frames built or read here carry a four-byte
 * header of type, subtype and payload length, low byte first. The client's message hook appends to
 * a list under a mutex and wakes waiters, and tests work on copies of that list. Waits are bounded
 * by a timeout and report its expiry in their result.
 */
#include "NetTestSupport.h"

#include "support/TestLog.h"

#include <QDir>
#include <QFile>

#include <boost/system/error_code.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace NetTest {

namespace {

// Every test of this program may read log lines: open the logger first.
class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Log::Ensure(); }
};
// The variable exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership, so nothing deletes it here.
[[maybe_unused]] ::testing::Environment* const logEnvironment =
    ::testing::AddGlobalTestEnvironment(new LogEnvironment);

} // namespace

// Tests the condition before the deadline, so a timeout of 0 still gives one check, and again
// after it to catch a change during the last sleep. It runs no Qt events: a condition that depends
// on a queued signal to this thread would never come true.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace Log {

void Ensure()
{
    TestLog::Ensure();
}

int Mark()
{
    return TestLog::Mark();
}

QStringList MessagesSince(int mark)
{
    return TestLog::MessagesSince(mark);
}

bool Contains(int mark, const QString& text)
{
    for (const QString& message : MessagesSince(mark))
        if (message.contains(text))
            return true;
    return false;
}

// Take the mark before the action under test, or a line logged in between is missed. Each poll
// searches again from the mark.
bool WaitFor(int mark, const QString& text, int timeoutMs)
{
    return WaitUntil([&] { return Contains(mark, text); }, timeoutMs);
}

// Gives the level of the first matching line; lines that don't parse are passed over, and no match
// gives an empty string.
QString LevelOf(int mark, const QString& text)
{
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(line, &level, &message) && message.contains(text))
            return QString(level);
    }
    return {};
}

} // namespace Log

QByteArray Frame(uint8_t type, uint8_t subtype, const QByteArray& payload)
{
    QByteArray frame;
    frame.append(static_cast<char>(type));
    frame.append(static_cast<char>(subtype));
    // Low byte first: 300 bytes (0x012C) are written as 2C 01. The two bytes can state at most
    // 65535.
    frame.append(static_cast<char>(payload.size() & 0xFF));
    frame.append(static_cast<char>((payload.size() >> 8) & 0xFF));
    return frame + payload;
}

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Reads hex lines into chunks. "#" starts a comment, "--" begins a new chunk, and "close" sets a
// flag wherever it stands without ending the script. The lines "01 02", "--", "03 # end" give two
// chunks, 0102 and 03.
HexScript LoadHexScript(const QString& path)
{
    HexScript script;
    // One chunk exists from the start, so back() is valid for the first line of bytes.
    script.chunks.emplace_back();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return script;
    for (QByteArray line : f.readAll().split('\n')) {
        // The comment is cut and the line trimmed before the keywords are compared, so "-- # next"
        // still splits.
        const int hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line == "--")
            script.chunks.emplace_back();
        else if (line == "close")
            script.closeAfter = true;
        else
            script.chunks.back() += QByteArray::fromHex(line.replace(' ', ""));
    }
    script.ok = true;
    return script;
}

int OpenDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

int Threads()
{
    // Linux keeps one entry per thread here, the calling thread included.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

// RawSocket

RawSocket::~RawSocket()
{
    CloseClient();
}

bool RawSocket::Send(const QByteArray& bytes)
{
    int sent = 0;
    while (client >= 0 && sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed link into an error result instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(client, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<int>(n);
    }
    return client >= 0;
}

// Returns fewer than n bytes on timeout, close or error, so callers compare the size. One deadline
// covers the whole read; bytes that trickle in don't extend it.
QByteArray RawSocket::Read(int n, int timeoutMs)
{
    QByteArray out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (client >= 0 && out.size() < n) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            break;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            break;
        char buffer[65536];
        // Asks for no more than is still missing, which leaves the bytes of a following frame in
        // the socket.
        const ssize_t got = ::recv(client, buffer, std::min<int>(sizeof buffer, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buffer, static_cast<int>(got));
    }
    return out;
}

bool RawSocket::ReadFrame(uint8_t* type, uint8_t* subtype, QByteArray* payload, int timeoutMs)
{
    // Header and body each get the full timeout, so a call can last up to twice timeoutMs. The
    // outputs are written only once the whole frame is there.
    const QByteArray header = Read(4, timeoutMs);
    if (header.size() != 4)
        return false;
    // The casts matter where char is signed: a byte C8 would otherwise count as -56 instead of
    // 200.
    const int length = static_cast<uint8_t>(header[2]) | (static_cast<uint8_t>(header[3]) << 8);
    const QByteArray body = Read(length, timeoutMs);
    if (body.size() != length)
        return false;
    if (type)
        *type = static_cast<uint8_t>(header[0]);
    if (subtype)
        *subtype = static_cast<uint8_t>(header[1]);
    if (payload)
        *payload = body;
    return true;
}

// Reads and drops whatever still arrives until the other side ends the link. A reset counts as
// closed like an orderly end, and so does having no socket at all.
bool RawSocket::WaitClosed(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (client >= 0) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            return false;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return true;
    }
    return true;
}

void RawSocket::CloseClient()
{
    if (client >= 0) {
        ::close(client);
        // The -1 makes a second call harmless; the destructor and each new connection call this
        // too.
        client = -1;
    }
}

// ScriptedPeer

ScriptedPeer::ScriptedPeer()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, so test programs running side by side don't collide; the
    // chosen number is read back below.
    address.sin_port = 0;
    // Once listening, the kernel completes connections by itself, so a client may connect before
    // Accept is called. Link relies on this.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0)
        return;
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
}

ScriptedPeer::~ScriptedPeer()
{
    CloseClient();
    if (listener >= 0)
        ::close(listener);
}

bool ScriptedPeer::Accept(int timeoutMs)
{
    // Drops the previous connection first: the peer holds one at a time.
    CloseClient();
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return client >= 0;
}

// RawClient

bool RawClient::Connect(uint16_t port, const char* source)
{
    CloseClient();
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to a source address makes the server see the connection come from it, for example
    // 127.0.0.2. The port stays 0 for the kernel to choose.
    if (client >= 0 && source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (::inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
            ::bind(client, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            CloseClient();
            return false;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseClient();
        return false;
    }
    return true;
}

// FakeClock

bool FakeClock::WaitReads(int n, int timeoutMs)
{
    // Counts from the moment of the call: after 5 reads, n = 2 waits for the seventh.
    const int64_t target = calls.load() + n;
    return WaitUntil([&] { return calls.load() >= target; }, timeoutMs);
}

// RecordingClient

RecordingClient::RecordingClient(const std::string& host, uint16_t port) : MessageClient(host, port) {}

RecordingClient::~RecordingClient()
{
    // Shut down here, while the mutex, the list and the overridden hooks still exist; in the base
    // destructor, virtual calls would no longer reach this class.
    Shutdown();
}

void RecordingClient::OnMessage(const MessageHeader& header, const char* payload)
{
    // The test's hook runs before the message is recorded and outside the lock. It may therefore
    // call Messages() without deadlock, and whoever sees the message in the list knows its hook
    // has returned.
    if (onMessage)
        onMessage(*this, header);
    Received r;
    r.type = header.Type;
    r.subtype = header.Subtype;
    r.hasPayload = payload != nullptr;
    if (payload)
        r.payload = QByteArray(payload, header.Length);
    // The payload was copied above, so the record doesn't depend on the client's buffer after this
    // call.
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(r);
    changed.notify_all();
}

std::vector<Tick> TicksOf(const RecordingClient& client, INSTRUMENT instrument)
{
    std::vector<Tick> ticks;
    for (const Received& r : client.OfKind(4, 0)) {
        Tick tick;
        // A payload of another size is skipped, as the copy below needs exactly one whole record.
        if (r.payload.size() != static_cast<int>(sizeof tick))
            continue;
        std::memcpy(&tick, r.payload.constData(), sizeof tick);
        if (tick.Instrument == instrument)
            ticks.push_back(tick);
    }
    return ticks;
}

void RecordingClient::OnConnected()
{
    // The count rises before the hook runs, so a wait on the count may end while the hook is still
    // busy.
    ++connectedCount;
    if (onConnected)
        onConnected(*this);
}

void RecordingClient::OnConnectFailed(const boost::system::error_code& error)
{
    // Stored before the count rises, so a test that waits for the count finds the error code
    // already set.
    lastFailure = error.value();
    ++failedCount;
}

void RecordingClient::OnDisconnected()
{
    ++disconnectedCount;
}

void RecordingClient::OnReceive(const boost::system::error_code& error, std::size_t bytes)
{
    ++receiveCount;
    // The override only adds a count; the received data must still go on to the base class.
    MessageClient::OnReceive(error, bytes);
}

void RecordingClient::OnSent(const boost::system::error_code&, std::size_t)
{
    ++sentCount;
}

std::vector<Received> RecordingClient::Messages() const
{
    // Returns a copy made under the lock, so callers can walk it while more messages arrive.
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
}

bool RecordingClient::WaitMessages(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    // n is the total since recording began, of all kinds together, not the number of new messages.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return messages.size() >= n; });
}

std::vector<Received> RecordingClient::OfKind(uint8_t type, uint8_t subtype) const
{
    std::vector<Received> out;
    for (const Received& r : Messages())
        if (r.type == type && r.subtype == subtype)
            out.push_back(r);
    return out;
}

// Joins fragments of one kind into the next complete message. The read position is kept between
// calls, so a second call goes on after the first result. Messages of other kinds are passed for
// good: a later call for another kind won't find those already skipped.
bool RecordingClient::WaitFragmented(uint8_t type, uint8_t subtype, QByteArray* message, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        while (joinedUpTo < messages.size()) {
            // The reference stays valid because the lock is held throughout the scan; OnMessage
            // needs the same lock to grow the list.
            const Received& r = messages[joinedUpTo++];
            if (r.type != type || r.subtype != subtype)
                continue;
            const auto joined = joiner.AddFragment(r.payload.constData(), r.payload.size());
            if (joined) {
                if (message)
                    *message = *joined;
                return true;
            }
        }
        // A timeout alone is not enough to give up: messages that came in with it are scanned
        // first.
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout && joinedUpTo >= messages.size())
            return false;
    }
}

bool Link(ScriptedPeer& peer, RecordingClient& client)
{
    // Taken before connecting, so when a client is linked again its earlier connections don't
    // satisfy the wait.
    const int before = client.Connected();
    client.Connect();
    if (!peer.Accept())
        return false;
    // The hook runs just after the link is marked up.
    return WaitUntil([&] { return client.IsConnected() && client.Connected() > before; });
}

QByteArray FragmentPayload(int index, int count, int total, int64_t sendTime, const QByteArray& data, int dataLength)
{
    FragmentHeader header;
    header.Index = index;
    // INT_MIN stands for the real size. Another value goes into the header unchecked, so a test
    // can build a false one: 3 bytes of data with dataLength 10 give a header that says 10.
    header.DataLength = dataLength == INT_MIN ? data.size() : dataLength;
    header.Count = count;
    header.Total = total;
    header.SendTime = sendTime;
    return QByteArray(reinterpret_cast<const char*>(&header), sizeof header) + data;
}

} // namespace NetTest

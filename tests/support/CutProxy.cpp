/*
 * Relays TCP between database clients and a real server, reading the client's packets so that it
 * can break the link at one chosen statement. One worker thread runs Loop, which polls the sockets
 * and hands ready ones to FromClient or FromServer; a false return from either ends that link and
 * closes its sockets. The links belong to that thread alone, while the armed word and cut are
 * shared with the test's thread under the mutex, and the flags and counts are atomic. Arm has to
 * come before the statement that is to be cut.
 */
#include "support/CutProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace TestDb {

namespace {

// MySQL client protocol: a packet is a 3-byte length, a 1-byte sequence
// number and the payload; a command is a packet of sequence 0 whose first
// payload byte names it.
constexpr char kQuery = 0x03;
constexpr char kPrepare = 0x16;
constexpr char kExecute = 0x17;
constexpr quint32 kClientSsl = 0x800;

// Reads count bytes from a position as a little-endian number: 05 01 00 gives 5 + 256 = 261. The
// caller checks first that the bytes are there.
quint32 Le(const QByteArray& bytes, int at, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value |= quint32(quint8(bytes.at(at + i))) << (8 * i);
    return value;
}

bool SendAll(int fd, const char* data, int size)
{
    // send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a SIGPIPE that would end the test program.
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<int>(sent);
    }
    return true;
}

int ConnectTo(const QString& host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes only a numeric IPv4 address and looks up no names, which is why the
    // constructor turns localhost into 127.0.0.1.
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Owns both sockets, so destroying the link is what closes them.
struct CutProxy::Link
{
    int client = -1;
    int server = -1;
    QByteArray pending;         // client bytes short of a whole packet
    QByteArray prepareReply;    // server bytes while a prepare's id is awaited
    bool awaitingPrepareId = false;
    std::set<quint32> wordStatements;
    bool dropReply = false;     // the cut statement went out: its answer is dropped
    bool stalled = false;       // the client's side is gone; the server's side stays open
    bool tls = false;

    ~Link()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

CutProxy::CutProxy(const QString& serverHost, int port, int listenOn) : host(serverHost), serverPort(port)
{
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    if (::pipe(wake) != 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listenOn));
    socklen_t size = sizeof address;
    // With listenOn 0 the system picks the port, and getsockname writes it back into address for
    // port() to report.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return;
    }
    // Set only once listening has worked, so ok() stays false after an earlier failure. The thread
    // starts last, when everything it reads is in place.
    listener = fd;
    listenPort = ntohs(address.sin_port);
    worker = std::thread([this] { Loop(); });
}

CutProxy::~CutProxy()
{
    stopping = true;
    // The loop waits in poll without a timeout, so a byte in the pipe wakes it. The listener and
    // the pipe are closed only after the join, when nothing polls them any more.
    if (wake[1] >= 0) {
        const char byte = 0;
        (void)!::write(wake[1], &byte, 1);
    }
    if (worker.joinable())
        worker.join();
    if (listener >= 0)
        ::close(listener);
    for (int fd : wake)
        if (fd >= 0)
            ::close(fd);
}

void CutProxy::Arm(const QByteArray& text, Cut cut)
{
    std::lock_guard<std::mutex> lock(mutex);
    word = text.toLower();
    how = cut;
    cutDone = false;
    forwarded = 0;
}

bool CutProxy::Matches(const QByteArray& text) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // contains() is true for an empty word, so the unarmed state is checked apart.
    return !word.isEmpty() && text.toLower().contains(word);
}

void CutProxy::Loop()
{
    std::vector<std::unique_ptr<Link>> links;
    while (!stopping) {
        // Slots 0 and 1 are the wake pipe and the listener; link i has its client at 2 + 2i and
        // its server at 3 + 2i. A stalled link's client of -1 is skipped by poll.
        std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
        for (const auto& link : links) {
            fds.push_back({link->client, POLLIN, 0});
            fds.push_back({link->server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            const int server = client >= 0 ? ConnectTo(host, serverPort) : -1;
            if (server >= 0) {
                auto link = std::make_unique<Link>();
                link->client = client;
                link->server = server;
                links.push_back(std::move(link));
            } else if (client >= 0) {
                ::close(client);
            }
        }
        // Links accepted in this round have no entry in fds yet.
        std::vector<std::unique_ptr<Link>> kept;
        for (size_t i = 0; i < links.size(); ++i) {
            const size_t at = 2 + 2 * i;
            bool alive = true;
            // With one older link fds has 4 entries, so a link just accepted, at index 1, would
            // start at slot 4 and is kept unread until the next round.
            if (at + 1 < fds.size()) {
                if (fds[at].revents)
                    alive = FromClient(*links[i]);
                if (alive && fds[at + 1].revents)
                    alive = FromServer(*links[i]);
            }
            if (alive)
                kept.push_back(std::move(links[i]));
        }
        links.swap(kept);
    }
}

bool CutProxy::FromClient(Link& link)
{
    if (link.stalled) {
        // A silent link's client gives up in the end: its side is let go.
        char ignored[512];
        if (link.client >= 0 && ::recv(link.client, ignored, sizeof ignored, 0) <= 0) {
            ::close(link.client);
            link.client = -1;
        }
        return true;
    }
    char buffer[16384];
    const ssize_t got = ::recv(link.client, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    if (link.tls)
        return SendAll(link.server, buffer, static_cast<int>(got));
    link.pending.append(buffer, static_cast<int>(got));
    // TCP keeps no packet borders, so bytes wait here until a packet is whole: a length of 5 needs
    // 9 bytes with the header.
    while (link.pending.size() >= 4) {
        const int length = static_cast<int>(Le(link.pending, 0, 3));
        if (link.pending.size() < 4 + length)
            break;
        const QByteArray packet = link.pending.left(4 + length);
        link.pending.remove(0, 4 + length);
        const int sequence = quint8(packet.at(3));
        const QByteArray payload = packet.mid(4);

        if (sequence == 1 && payload.size() >= 4 && (Le(payload, 0, 4) & kClientSsl)) {
            // The rest of the stream is encrypted: pass it on as it is.
            sawTls = true;
            link.tls = true;
            if (!SendAll(link.server, packet.constData(), packet.size()))
                return false;
            return link.pending.isEmpty() || SendAll(link.server, link.pending.constData(), link.pending.size());
        }

        bool holdsWord = false;
        if (sequence == 0 && !payload.isEmpty()) {
            const char command = payload.at(0);
            if (command == kQuery)
                holdsWord = Matches(payload.mid(1));
            else if (command == kPrepare && Matches(payload.mid(1)))
                link.awaitingPrepareId = true;
            else if (command == kExecute && payload.size() >= 5)
                holdsWord = link.wordStatements.count(Le(payload, 1, 4)) > 0;
        }
        if (holdsWord) {
            Cut cut;
            {
                std::lock_guard<std::mutex> lock(mutex);
                cut = how;
            }
            // The exchange lets only the first match since Arm be cut; later ones go through and
            // are just counted.
            const bool cutting = !cutDone.exchange(true);
            if (cutting && cut == Cut::CloseBefore)
                return false;
            if (cutting && cut == Cut::Silent) {
                link.stalled = true;
                // Packets already read behind the cut statement are dropped too, so the server
                // sees nothing after it.
                link.pending.clear();
                return true;
            }
            if (cutting && cut == Cut::Stall) {
                ::close(link.client);
                link.client = -1;
                link.stalled = true;
                link.pending.clear();
                return true;
            }
            ++forwarded;
            if (cutting)
                link.dropReply = true;
        }
        if (!SendAll(link.server, packet.constData(), packet.size()))
            return false;
    }
    return true;
}

bool CutProxy::FromServer(Link& link)
{
    char buffer[16384];
    const ssize_t got = ::recv(link.server, buffer, sizeof buffer, 0);
    if (link.stalled)
        return got > 0; // nothing reaches the client; the link ends only when the server ends it
    if (got <= 0 || link.dropReply)
        return false; // the server has answered the cut statement: the client never hears it
    if (link.awaitingPrepareId) {
        // The prepare's answer opens with 0x00 and the new statement's id.
        link.prepareReply.append(buffer, static_cast<int>(got));
        // Four header bytes, the status at 4 and the id at 5 to 8 make 9, and they may arrive in
        // pieces. A later execute carries the same id after its command byte, where FromClient
        // looks it up.
        if (link.prepareReply.size() >= 9) {
            if (link.prepareReply.at(4) == 0)
                link.wordStatements.insert(Le(link.prepareReply, 5, 4));
            link.awaitingPrepareId = false;
            link.prepareReply.clear();
        }
    }
    return SendAll(link.client, buffer, static_cast<int>(got));
}

} // namespace TestDb

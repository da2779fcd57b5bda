#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace TestDb {

// A TCP forwarder on 127.0.0.1 in front of a MariaDB server that cuts one
// statement, to show what a client does when a link breaks around a write.
// The statement is the first text query holding a word (case-insensitive), or
// the execute of a statement whose prepare held it. Everything before and
// after the cut, including the connections a client opens later, passes
// untouched. The stream must be plain: a client that asks for TLS is never
// cut (see SawTls).
class CutProxy
{
public:
    enum class Cut
    {
        DropReply,   // forward the statement, let the server answer, drop the answer
        CloseBefore, // close the link instead of forwarding the statement
        // A network cut that no close reaches on the server's side: the
        // statement is not forwarded, the client's side is closed and the
        // server's side stays open, silent, until the proxy ends, so the
        // server's session keeps its open transaction and locks.
        Stall,
        // A link gone silent: the statement is not forwarded and both sides
        // stay open, so the client waits for an answer that never comes.
        Silent,
    };

    // Listens on a free loopback port, or on listenPort (a proxy standing in
    // again for one that ended: the server back at the address it had).
    CutProxy(const QString& serverHost, int serverPort, int listenPort = 0);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    bool ok() const { return listener >= 0; }
    int port() const { return listenPort; }

    // Arms one cut; a later Arm replaces one that has not happened yet.
    void Arm(const QByteArray& word, Cut how);
    bool CutDone() const { return cutDone; }
    // Statements holding the word that reached the server (text queries and
    // executes), the cut one included when it was forwarded.
    int Forwarded() const { return forwarded; }
    bool SawTls() const { return sawTls; }

private:
    struct Link;
    void Loop();
    void Accept();
    bool FromClient(Link& link);
    bool FromServer(Link& link);
    bool Matches(const QByteArray& text) const;

    QString host;
    int serverPort;
    int listener = -1;
    int listenPort = 0;
    int wake[2] = {-1, -1};

    mutable std::mutex mutex;
    QByteArray word; // lower case; empty when not armed
    Cut how = Cut::DropReply;
    std::atomic<bool> cutDone{false};
    std::atomic<int> forwarded{0};
    std::atomic<bool> sawTls{false};
    std::atomic<bool> stopping{false};
    std::thread worker;
};

} // namespace TestDb

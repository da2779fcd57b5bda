#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace boost { namespace system { class error_code; } }

// One TCP socket with its own I/O context and I/O thread. Every operation on
// the socket runs on the I/O thread (other threads post to it), so the socket
// is never used by two threads at once; completions become virtual calls.
//
// The I/O thread runs from Start until Stop, also while the link is down, so a
// connect queued by another thread is never lost. Errors raised inside the
// I/O thread are caught there and logged; the thread goes on running.
class NetworkConnection
{
public:
    NetworkConnection();
    virtual ~NetworkConnection();
    NetworkConnection(const NetworkConnection&) = delete;
    NetworkConnection& operator=(const NetworkConnection&) = delete;

    // Starts the I/O thread when it is not running.
    void Start();
    // Stops the I/O context and waits for the I/O thread to end.
    void Stop();
    // Closes the socket; a connected link is reported through OnDisconnected.
    // From another thread the close runs on the I/O thread and this waits for it.
    void Close();
    bool IsConnected() const;

    // Reads the endpoints of the connected socket into the address fields.
    void SetDescription();

    // Starts one receive into buffer (I/O thread only); its completion is HandleRecv.
    void RecvData(char* buffer, int maxBytes);
    // Starts one send of the whole buffer, which must stay untouched until the
    // send completes (send-ready is set again). False when not connected.
    bool SendData(const char* buffer, int length);
    // Takes the send-ready flag (true when no send is outstanding) and clears it.
    bool TakeSendReady();
    // Waits at most 1 ms for a send to complete.
    void WaitSendReady();

    std::string LocalAddressText() const;
    std::string RemoteAddressText() const;
    uint16_t LocalPort() const;
    uint16_t RemotePort() const;
    uint32_t LocalAddress() const;
    uint32_t RemoteAddress() const;

    // Connection objects alive in the process.
    static int LiveCount();

protected:
    struct Link;

    // Slot order of the original interface.
    virtual void StartSendThread() = 0;
    virtual void OnSent(const boost::system::error_code& error, std::size_t bytes);
    virtual void OnReceive(const boost::system::error_code& error, std::size_t bytes);
    virtual void OnSendError() = 0;
    virtual void OnRecvError() = 0;
    virtual void OnDisconnected();
    // A failed receive, before the link is closed: logged at error level.
    virtual void LogRecvError(const boost::system::error_code& error);

    Link& GetLink() { return *link; }
    bool InIoThread() const;
    // Runs fn on the I/O thread (queued until the thread runs).
    void Post(std::function<void()> fn);

    // The link is up: a new connection generation, connected and send-ready.
    void MarkConnected();
    void SetSendReady();
    // Closes the socket on the I/O thread; notify reports a connected link.
    void CloseNow(bool notify);
    void SetRemote(const std::string& addressText, uint16_t port);

private:
    void Run();
    void HandleRecv(const boost::system::error_code& error, std::size_t bytes, uint64_t generation);
    void HandleSend(const boost::system::error_code& error, std::size_t bytes, uint64_t generation);

    std::atomic<bool> running{false};
    bool sendReady = true;
    std::mutex connectionMutex;
    std::condition_variable sendDone;
    std::unique_ptr<Link> link;
    std::atomic<int> connected{0};
    // Completions of an earlier connection are ignored.
    std::atomic<uint64_t> generation{0};

    mutable std::mutex addressMutex;
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    uint32_t remoteAddress = 0;
    uint16_t remotePort = 0;
    char localText[16] = {};
    char remoteText[16] = {};

    std::thread ioThread;
};

/*
 * Runs one TCP socket on an I/O context driven by a single thread and turns its completions into
 * virtual calls. Start launches the thread, MarkConnected begins a connection generation, and
 * RecvData and SendData start operations tagged with it; HandleRecv and HandleSend drop a
 * completion whose tag is old and otherwise call the hooks. One send-ready flag admits one send at
 * a time: a sender takes it, and the completion or a failure gives it back. A failed operation
 * closes the socket before its error hook runs.
 */
#include "net/NetworkConnection.h"

#include "foundation/Logger.h"
#include "net/detail/AsioLink.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstring>
#include <future>

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

std::atomic<int> liveConnections{0};

// Dotted IPv4 text and value of an address; other addresses keep only a cut text.
void DescribeAddress(const asio::ip::address& address, uint32_t& value, char (&text)[16])
{
    asio::ip::address_v4 v4;
    if (address.is_v4())
        v4 = address.to_v4();
    else if (address.is_v6() && address.to_v6().is_v4_mapped())
        v4 = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    std::string s;
    if (!v4.is_unspecified() || address.is_v4()) {
        value = v4.to_uint();
        s = v4.to_string();
    } else {
        value = 0;
        s = address.to_string();
    }
    std::memset(text, 0, sizeof text);
    std::strncpy(text, s.c_str(), sizeof text - 1);
}

} // namespace

NetworkConnection::NetworkConnection() : link(new Link)
{
    ++liveConnections;
}

NetworkConnection::~NetworkConnection()
{
    Stop();
    CloseNow(false);
    if (ioThread.joinable())
        ioThread.join();
    --liveConnections;
}

int NetworkConnection::LiveCount()
{
    return liveConnections.load();
}

void NetworkConnection::Start()
{
    if (running.load())
        return;
    SetSendReady();
    if (ioThread.joinable())
        ioThread.join();
    // A stopped context returns from run at once until it is restarted.
    link->io.restart();
    // Without the guard, run would return as soon as no handler is pending, which is the normal
    // state while the link is down.
    link->work.emplace(asio::make_work_guard(link->io));
    running = true;
    ioThread = std::thread([this] { Run(); });
}

void NetworkConnection::Run()
{
    // An exception from a handler leaves run but does not stop the context, so calling run again
    // goes on with the handlers still queued. A normal return ends the thread.
    for (;;) {
        try {
            link->io.run();
            break;
        } catch (const boost::system::system_error& e) {
            LOG_ERROR("Error in NetworkConnection::Run:%d %s\n", e.code().value(), e.code().message().c_str());
        } catch (const std::exception& e) {
            LOG_ERROR("Unknown error in %s\n", "NetworkConnection::Run");
        } catch (...) {
            LOG_ERROR("Unknown error in %s\n", "NetworkConnection::Run");
        }
        if (link->io.stopped())
            break;
    }
}

void NetworkConnection::Stop()
{
    SetSendReady();
    try {
        link->work.reset();
        link->io.stop();
        // A thread cannot join itself; here run returns once the current handler is done.
        if (InIoThread())
            return;
        if (ioThread.joinable())
            ioThread.join();
    } catch (const std::system_error& e) {
        LOG_ERROR("Error in NetworkConnection::Stop:%d %s\n", e.code().value(), e.what());
    } catch (...) {
        LOG_ERROR("StopAsyn unknow error\n");
    }
    running = false;
}

bool NetworkConnection::InIoThread() const
{
    return link->io.get_executor().running_in_this_thread();
}

// Never runs fn inline: even when called on the I/O thread, fn waits until the current handler has
// returned.
void NetworkConnection::Post(std::function<void()> fn)
{
    asio::post(link->io, std::move(fn));
}

void NetworkConnection::Close()
{
    // Waiting on the I/O thread would block the very thread that has to run the close, and with no
    // thread running nothing would ever take it from the queue.
    if (InIoThread() || !running.load()) {
        CloseNow(true);
        return;
    }
    // Shared with the queued handler, which may outlive this call when the loop below gives up on
    // a stopped context.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    Post([this, done] {
        CloseNow(true);
        done->set_value();
    });
    // When the I/O context is stopped meanwhile, the queued close never runs.
    while (finished.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (link->io.stopped()) {
            CloseNow(true);
            return;
        }
    }
}

// A repeated call finds the socket closed and does not report again. The close cancels an
// outstanding receive, which comes back to HandleRecv as an error, so OnRecvError still follows.
void NetworkConnection::CloseNow(bool notify)
{
    SetSendReady();
    try {
        if (link->socket.is_open()) {
            error_code ignored;
            link->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            error_code ec;
            link->socket.close(ec);
            if (ec)
                LOG_ERROR("Error in shutdown_both:%d %s\n", ec.value(), ec.message().c_str());
            // The connected flag is cleared only after the hook, so IsConnected still answers true
            // inside OnDisconnected, although the socket is already closed.
            if (notify && connected.load())
                OnDisconnected();
        }
    } catch (...) {
        LOG_ERROR("Unknow Error in close\n");
    }
    connected = 0;
}

bool NetworkConnection::IsConnected() const
{
    return link && connected.load() != 0;
}

void NetworkConnection::SetDescription()
{
    try {
        error_code ec;
        const auto local = link->socket.local_endpoint(ec);
        if (!ec) {
            const auto remote = link->socket.remote_endpoint(ec);
            if (!ec) {
                // Both endpoints are known before a field changes, so a failed lookup leaves the
                // earlier addresses in place.
                std::lock_guard<std::mutex> lock(addressMutex);
                DescribeAddress(local.address(), localAddress, localText);
                localPort = local.port();
                DescribeAddress(remote.address(), remoteAddress, remoteText);
                remotePort = remote.port();
                return;
            }
        }
        LOG_ERROR("Error in SetDescription:%d %s\n", ec.value(), ec.message().c_str());
    } catch (...) {
        LOG_ERROR("EXCEPTION in SetDescrption of QTcpConnection.\n");
    }
}

void NetworkConnection::SetRemote(const std::string& addressText, uint16_t port)
{
    std::lock_guard<std::mutex> lock(addressMutex);
    std::memset(remoteText, 0, sizeof remoteText);
    std::strncpy(remoteText, addressText.c_str(), sizeof remoteText - 1);
    remotePort = port;
    error_code ec;
    // Text that is not a dotted IPv4 address, such as a host name, leaves the value 0.
    const auto v4 = asio::ip::make_address_v4(remoteText, ec);
    remoteAddress = ec ? 0 : v4.to_uint();
}

std::string NetworkConnection::LocalAddressText() const
{
    std::lock_guard<std::mutex> lock(addressMutex);
    return localText;
}

std::string NetworkConnection::RemoteAddressText() const
{
    std::lock_guard<std::mutex> lock(addressMutex);
    return remoteText;
}

uint16_t NetworkConnection::LocalPort() const
{
    std::lock_guard<std::mutex> lock(addressMutex);
    return localPort;
}

uint16_t NetworkConnection::RemotePort() const
{
    std::lock_guard<std::mutex> lock(addressMutex);
    return remotePort;
}

uint32_t NetworkConnection::LocalAddress() const
{
    std::lock_guard<std::mutex> lock(addressMutex);
    return localAddress;
}

uint32_t NetworkConnection::RemoteAddress() const
{
    std::lock_guard<std::mutex> lock(addressMutex);
    return remoteAddress;
}

void NetworkConnection::MarkConnected()
{
    // Raised before connected is set, so a thread that sees the new link up tags its work with the
    // new generation.
    ++generation;
    connected = 1;
    SetSendReady();
}

void NetworkConnection::SetSendReady()
{
    std::lock_guard<std::mutex> lock(connectionMutex);
    sendReady = true;
    sendDone.notify_all();
}

// Test and clear share one lock, so only one of two competing callers gets true. That caller must
// start a send or set the flag again, or later senders would wait in vain.
bool NetworkConnection::TakeSendReady()
{
    std::lock_guard<std::mutex> lock(connectionMutex);
    const bool was = sendReady;
    sendReady = false;
    return was;
}

// May return with the flag still clear, so callers loop on TakeSendReady; the short wait lets them
// look at their own stop conditions in between.
void NetworkConnection::WaitSendReady()
{
    std::unique_lock<std::mutex> lock(connectionMutex);
    if (!sendReady)
        sendDone.wait_for(lock, std::chrono::milliseconds(1));
}

void NetworkConnection::RecvData(char* buffer, int maxBytes)
{
    try {
        const uint64_t current = generation.load();
        // Completes with what has arrived, from one byte up to maxBytes, so one frame may take
        // several receives.
        link->socket.async_read_some(asio::buffer(buffer, static_cast<std::size_t>(maxBytes)),
                                     [this, current](const error_code& ec, std::size_t n) {
                                         HandleRecv(ec, n, current);
                                     });
    } catch (...) {
        LOG_ERROR("RecvData unknow error.\n");
    }
}

// Expects the caller to have taken the send-ready flag. The bytes are not copied, only the pointer
// travels to the I/O thread. True means the send is queued; its outcome arrives in HandleSend.
bool NetworkConnection::SendData(const char* buffer, int length)
{
    if (!IsConnected() || !buffer || length <= 0 || length > 65536) {
        SetSendReady();
        return false;
    }
    try {
        const uint64_t current = generation.load();
        Post([this, buffer, length, current] {
            if (current != generation.load())
                return; // an earlier connection's batch: never written to this one
            // No write starts on a closed socket, so no completion would give the flag back.
            if (!link->socket.is_open()) {
                SetSendReady();
                return;
            }
            // async_write finishes only when the whole batch is on the socket.
            asio::async_write(link->socket, asio::buffer(buffer, static_cast<std::size_t>(length)),
                              [this, current](const error_code& ec, std::size_t n) { HandleSend(ec, n, current); });
        });
        return true;
    } catch (const boost::system::system_error& e) {
        LOG_ERROR("SendData(%s:%d -> %s:%d) Error :%d %s\n", LocalAddressText().c_str(), LocalPort(),
                  RemoteAddressText().c_str(), RemotePort(), e.code().value(), e.code().message().c_str());
    } catch (...) {
        LOG_ERROR("Unknow error in CQTcpConnection::SendData\n");
    }
    SetSendReady();
    return false;
}

void NetworkConnection::HandleRecv(const error_code& error, std::size_t bytes, uint64_t current)
{
    // Also keeps a late error of an old link from closing the new one.
    if (current != generation.load())
        return;
    if (error) {
        LogRecvError(error);
        CloseNow(true);
        OnRecvError();
        return;
    }
    // No further receive is started here; the override has to call RecvData for the next bytes.
    OnReceive(error, bytes);
}

void NetworkConnection::LogRecvError(const error_code& error)
{
    LOG_ERROR("Handle recv error: %d %s", error.value(), error.message().c_str());
}

void NetworkConnection::HandleSend(const error_code& error, std::size_t bytes, uint64_t current)
{
    // Must come before the flag is set: an old completion would otherwise make the new link's
    // outstanding send look finished and its buffer free for reuse.
    if (current != generation.load())
        return;
    SetSendReady();
    if (error) {
        LOG_ERROR("Handle send error(to %s:%d):%d %s\n", RemoteAddressText().c_str(), RemotePort(), error.value(),
                  error.message().c_str());
        // The outstanding receive fails through this close as well, so OnRecvError can follow
        // OnSendError for the same loss, and the hooks must bear both.
        CloseNow(true);
        OnSendError();
        return;
    }
    OnSent(error, bytes);
}

void NetworkConnection::OnSent(const error_code&, std::size_t) {}

// Default for a class that does not read: it logs the count and starts no new receive.
void NetworkConnection::OnReceive(const error_code&, std::size_t bytes)
{
    LOG_ERROR("%d bytes are read\n", static_cast<int>(bytes));
}

void NetworkConnection::OnDisconnected() {}

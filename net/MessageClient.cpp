/*
 * Drives the connecting side of a link. The constructor resolves the host and stores the address,
 * Connect queues an attempt and starts the I/O thread, and HandleConnect receives the outcome
 * there, bringing the link up or closing the socket. The connecting flag spans one attempt, while
 * stop ends connecting for good; after a failed attempt the caller has to call Connect again.
 */
#include "net/MessageClient.h"

#include "foundation/Logger.h"
#include "net/detail/AsioLink.h"

#include <cstdio>
#include <exception>

namespace asio = boost::asio;
using boost::system::error_code;

MessageClient::MessageClient(const std::string& host, uint16_t port)
{
    std::string addressText;
    error_code ec;
    asio::ip::tcp::resolver resolver(GetLink().io);
    // This lookup is synchronous, so the constructing thread waits for it. A failure comes back in
    // ec instead of as an exception.
    const auto results = resolver.resolve(asio::ip::tcp::v4(), host, std::string(), ec);
    if (!ec && !results.empty()) {
        addressText = results.begin()->endpoint().address().to_string();
    } else {
        LOG_ERROR("domain name is invalid!");
        addressText = host.substr(0, 15);
    }
    SetRemote(addressText, port);
}

MessageClient::~MessageClient()
{
    Shutdown();
}

void MessageClient::Shutdown()
{
    // Set before the base class shuts down, so an AsynConnect begun meanwhile returns at once.
    stop = true;
    MessageConnection::Shutdown();
}

void MessageClient::Connect()
{
    AsynConnect();
    // AsynConnect sets stop when the stored address cannot be parsed; the I/O thread is then not
    // started.
    if (!stop.load())
        Start();
}

void MessageClient::AsynConnect()
{
    if (stop.load())
        return;
    const std::string remote = RemoteAddressText();
    const uint16_t port = RemotePort();
    if (IsConnected()) {
        LOG_INFO("IsConnected is true [%s:%d]", remote.c_str(), port);
        return;
    }
    // The exchange lets just one of several simultaneous callers go on.
    if (connecting.exchange(true)) {
        LOG_INFO("Connect already under way [%s:%d]", remote.c_str(), port);
        return;
    }
    LOG_TRACE("Try connect to [%s:%d]", remote.c_str(), port);
    try {
        asio::ip::address address;
        error_code ec;
        // Text that is neither kind of address ends in the catch below, which sets stop, so later
        // Connect calls do nothing.
        const auto v6 = asio::ip::make_address_v6(remote, ec);
        if (!ec)
            address = v6;
        else
            address = asio::ip::make_address_v4(remote); // throws on a text that is no address
        const asio::ip::tcp::endpoint endpoint(address, port);
        // The handlers capture this, so the client must outlive the attempt.
        Post([this, endpoint] {
            auto& socket = GetLink().socket;
            error_code openError;
            if (!socket.is_open())
                socket.open(endpoint.protocol(), openError);
            if (openError) {
                HandleConnect(openError);
                return;
            }
            socket.async_connect(endpoint, [this](const error_code& error) { HandleConnect(error); });
        });
    } catch (...) {
        LOG_ERROR("AsynConnect error");
        connecting = false;
        stop = true;
        Stop();
    }
}

void MessageClient::HandleConnect(const error_code& error)
{
    // Cleared before the callbacks, so that an attempt requested from OnConnectFailed is not
    // turned away as already under way.
    connecting = false;
    if (!error) {
        SetDescription();
        LOG_INFO("Connected to [%s:%d]", RemoteAddressText().c_str(), RemotePort());
        OnConnecting();
        BeginConnected();
        // An exception from an override is logged and goes no further, so receiving starts even
        // when OnConnected throws.
        try {
            OnConnected();
        } catch (const std::exception& e) {
            LOG_ERROR("Error in OnConnected of %s:%d: %s", RemoteAddressText().c_str(), RemotePort(), e.what());
        } catch (...) {
            LOG_ERROR("Unknown error in OnConnected of %s:%d", RemoteAddressText().c_str(), RemotePort());
        }
        StartReceiving();
        return;
    }
    try {
        OnConnectFailed(error);
    } catch (const std::exception& e) {
        LOG_ERROR("Error in OnConnectFailed of %s:%d: %s", RemoteAddressText().c_str(), RemotePort(), e.what());
    } catch (...) {
        LOG_ERROR("Unknown error in OnConnectFailed of %s:%d", RemoteAddressText().c_str(), RemotePort());
    }
    LOG_ERROR("Connect to(%s:%d) error: %d %s", RemoteAddressText().c_str(), RemotePort(), error.value(),
              error.message().c_str());
    // A socket whose connect failed is not reused: the next attempt opens a fresh one.
    CloseNow(false);
}

void MessageClient::OnRecvError()
{
    StopSending();
}

void MessageClient::OnMessage(const MessageHeader& header, const char* payload)
{
    if (payload && header.Length > 0) {
        std::fwrite(payload, 1, header.Length, stdout);
        std::fflush(stdout);
    }
}

void MessageClient::OnConnecting() {}

void MessageClient::OnConnected() {}

void MessageClient::OnConnectFailed(const error_code&) {}

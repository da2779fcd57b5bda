#pragma once

#include "net/MessageConnection.h"

#include <atomic>
#include <cstdint>
#include <string>

// A message connection as the client of one server: resolves the server name
// once, connects on request (one attempt per Connect, never by itself) and
// reports the outcome through OnConnected / OnConnectFailed. Subclasses
// dispatch received frames by overriding OnMessage.
class MessageClient : public MessageConnection
{
public:
    // Resolves host to its first IPv4 address; a name that does not resolve is
    // logged ("domain name is invalid!") and kept as text, so the first Connect fails.
    MessageClient(const std::string& host, uint16_t port);
    ~MessageClient() override;

    // One asynchronous connect attempt; the I/O thread runs from here on.
    void Connect();
    // Queues the connect on the I/O thread (Connect starts that thread).
    void AsynConnect();

    // Sets the stop flag (no connect ever again), then stops as MessageConnection does.
    void Shutdown();
    bool IsStopped() const { return stop.load(); }

protected:
    void OnRecvError() override;
    // Writes the payload to standard output; real clients override it.
    void OnMessage(const MessageHeader& header, const char* payload) override;
    // On the I/O thread, once the socket connected but before the link takes
    // messages: nothing can be sent on the new connection yet.
    virtual void OnConnecting();
    // On the I/O thread, after the send thread started and before the first
    // receive. Other threads may already send on the link.
    virtual void OnConnected();
    virtual void OnConnectFailed(const boost::system::error_code& error);

private:
    void HandleConnect(const boost::system::error_code& error);

    std::atomic<bool> stop{false};
    // One attempt at a time: a Connect while one is under way does nothing.
    std::atomic<bool> connecting{false};
};

#pragma once

// Internal to the desk server: the server's end of one client link.

#include "net/FragmentAssembler.h"
#include "net/MessageConnection.h"

#include <QJsonObject>
#include <QString>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ChaosBoard;

class DeskServerCore;

class DeskSession : public MessageConnection
{
public:
    // smsLink: a link of the verification-code port, which answers only 101/10.
    DeskSession(DeskServerCore& core, bool smsLink);
    ~DeskSession() override;

    boost::asio::ip::tcp::socket& Socket();
    // After the accept: starts the link's threads and its first receive.
    void Begin(std::function<int64_t()> clock);
    // True the first time only: the link has ended (it no longer counts as served).
    bool EndOnce() { return !ended.exchange(true); }
    // The peer's address, as the per-address cap counts it (set before Begin).
    void SetPeerAddress(std::string address) { peerAddress = std::move(address); }
    const std::string& PeerAddress() const { return peerAddress; }

    // For the handlers of DeskExtensions.h, on this link's I/O thread.
    DeskServerCore& Core() { return core; }
    // The user logged in on this link; empty before a login.
    QString User() const;
    // The workstation that logged in on this link: the id its login carries
    // (the same through any adapter), else, for a workstation that sends
    // none, the digest of its machine (adapter, disk, processor).
    QString Workstation() const;
    // The digest of the machine the login named, id or not.
    QString MachineDigest() const;
    void SendJson(uint8_t type, uint8_t subtype, const QJsonObject& object);
    void SendBytes(uint8_t type, uint8_t subtype, const QByteArray& bytes);
    // A long reply cut into fragments, as the client reassembles them.
    void SendFragmented(uint8_t type, uint8_t subtype, const QByteArray& bytes);

    // Every frame the server sends passes here: the fault rules in force act on it.
    bool PushMessageInQueue(uint8_t type, uint8_t subtype, int length, const void* data) override;

protected:
    void OnMessage(const MessageHeader& header, const char* payload) override;
    void OnRecvError() override;
    void OnSendError() override;
    void OnDisconnected() override;
    void LogRecvError(const boost::system::error_code& error) override;
    void OnReceive(const boost::system::error_code& error, std::size_t bytes) override;

private:
    void HandleGreeting(const char* payload, int length);
    void HandleVersionCheck(const char* payload, int length);
    void HandleLogin(const char* payload, int length);
    void HandleRegister(const char* payload, int length);
    void HandleVerificationRequest(const char* payload, int length);
    void HandleTableQuery(const char* payload, int length);
    void HandleBlackList(const char* payload, int length);
    void HandleFragment(const MessageHeader& header, const char* payload);
    void HandleProblemReport(const QByteArray& request);

    struct ChaosFrame
    {
        uint8_t type = 0;
        uint8_t subtype = 0;
        QByteArray payload;
    };
    // Under chaosMutex.
    bool ChaosFragment(ChaosBoard& board, const ChaosFrame& frame);
    bool ChaosSend(ChaosBoard& board, const ChaosFrame& frame);
    void ReleaseHeld();
    // Closes the link when it stays idle too long (see DeskServerOptions); I/O thread.
    void WatchIdle();

    DeskServerCore& core;
    const bool smsLink;
    std::mutex chaosMutex;
    int framesSent = 0;
    // Fragments of a reply being queued, by send time, until its last one.
    std::map<int64_t, std::vector<ChaosFrame>> fragmentsOut;
    bool holding = false;
    std::vector<ChaosFrame> held;
    std::unique_ptr<boost::asio::steady_timer> holdTimer;
    FragmentAssembler assembler;
    mutable std::mutex userMutex;
    QString user;
    QString workstation;
    QString machineDigest;
    std::atomic<bool> ended{false};
    std::string peerAddress;
    std::unique_ptr<boost::asio::steady_timer> idleTimer;
    // Steady-clock milliseconds of the accept and of the last bytes received.
    int64_t connectedMs = 0;
    std::atomic<int64_t> heardMs{0};
};

#pragma once

#include "net/MessageClient.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>

class QJsonObject;
struct Fund;
struct LoginRequest;
struct Order;
struct Position1;
struct RegisterRequest;
struct Tick;
struct Trade;
struct TradeError;

// The client of the desk's server: greets the server on connecting and, by
// the mode the link was opened for, checks the version or logs in; reports
// failed connects and lost links; and dispatches every server message by type
// and subtype to the stores, the registered receivers (DispatchTargets) and
// the signal hub (DataSignal).
//
// Everything but the send operations runs on the link's I/O thread. The
// handlers keep no state of the link, so the simulated exchange may call the
// record handlers from its own thread too.
class OTCClient : public MessageClient
{
public:
    // Why the link is opened; decides what OnConnected sends and where a
    // failed connect is reported.
    enum Mode { VerificationMode = 0, LoginMode = 1, RegisterMode = 2, VersionCheckMode = 3 };

    OTCClient(const std::string& host, uint16_t port);
    ~OTCClient() override;

    void SetMode(int mode) { linkMode.store(mode); }
    int GetMode() const { return linkMode.load(); }

    // Login and password-change requests sent on this link and not yet
    // answered; a 0/5 reply is passed on only against one of these.
    int PendingLogins() const { return pendingLogins.load(); }
    int PendingPasswordChanges() const { return pendingChanges.load(); }
    // True from a successful login reply on this connection until it ends.
    bool IsLoggedIn() const { return loggedIn.load(); }

    // Send operations, any thread; false when the link refused the message.
    bool Send(uint8_t type, uint8_t subtype, const void* data, int length);
    // The number of fragments queued.
    int SendFragmented(uint8_t type, uint8_t subtype, const char* data, int length);
    bool SendVersionCheck();
    bool SendLogin(const LoginRequest& request);
    bool SendRegister(const RegisterRequest& request);
    bool SendVerificationCodeRequest(const QString& phone);
    // 1 when the subscription was queued, 0 otherwise.
    int Subscribe(int64_t instrument);

    // Handlers of pushed records (order store, account store, tick store, then
    // the registered receivers).
    static void HandleOrder(const Order& order);
    // False when the order store refused the fill as one it holds (same number and source).
    static bool HandleTrade(const Trade& trade);
    static void HandleTick(const Tick& tick);
    static void HandleFund(const Fund& fund);
    static void HandlePosition(const Position1& position);
    // A stored position changed (the local book added a delta, or the server
    // pushed it): tells the positions window and the hedge managers.
    static void HandlePositionChanged(Position1* stored);
    // The account store's accounts were replaced: the hedge managers point
    // their lines at the new ones and the hedge windows show them.
    static void HandleAccountsReplaced();
    static void HandleCounterReply(uint8_t subtype, const char* payload, int length);
    static void HandleOrderError(const TradeError& error);

    // Handlers of JSON replies.
    static void HandleVersionReply(const QJsonObject& json);
    static void HandleTableData(const QJsonObject& json);
    static void HandleDataUpdated(const QJsonObject& json);
    static void HandleDataInserted(const QJsonObject& json);
    static void HandleChatMessages(const QJsonObject& json);
    static void HandleChatSent(const QJsonObject& json);
    static void HandleTalkerSearchReply(const QJsonObject& json);
    static void HandleNickNameReply(const QJsonObject& json);
    static void HandleBlackListReply(const QJsonObject& json);
    static void EmitConnectError();

    // Forgets the trade numbers already handled (a test starting afresh).
    static void ClearHandledTrades();

protected:
    void OnConnecting() override;
    void OnConnected() override;
    void OnConnectFailed(const boost::system::error_code& error) override;
    void OnDisconnected() override;
    // Before login the server's close of the link is its rule (an idle login
    // dialog), not a fault: a warning; a reset or timed-out link is an error.
    void LogRecvError(const boost::system::error_code& error) override;
    void OnMessage(const MessageHeader& header, const char* payload) override;

private:
    void HandleLoginReply(const char* payload, int length);
    void HandleVerificationResult(const char* payload, int length);
    void HandleFragment(const MessageHeader& header, const char* payload);

    // Takes one pending request of the kind; false when none is pending.
    static bool TakePending(std::atomic<int>& count);
    // Fragmented messages of this link: a fragment of a message handled
    // already is a repeat; what is incomplete when the link ends never completes.
    bool HandledAlready(int64_t sendTime);
    void NoteFragment(int64_t sendTime, bool joined);
    void DropIncompleteMessages();
    // A login the lost link will never answer gets the no-connection result.
    void FailPendingRequests();

    std::atomic<int> linkMode{VersionCheckMode};
    std::atomic<int> pendingLogins{0};
    std::atomic<int> pendingChanges{0};
    // A login was accepted on this connection.
    std::atomic<bool> loggedIn{false};
    // The link broke (reset, timed out), rather than the server closing it.
    std::atomic<bool> linkFault{false};

    std::mutex fragmentMutex;
    std::set<int64_t> openMessages;
    std::set<int64_t> handledMessages;
    std::deque<int64_t> handledOrder;
};

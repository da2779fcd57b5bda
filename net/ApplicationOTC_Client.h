#pragma once

#include <functional>

#include "app/Application.h"
#include "app/records/AccountUserLogin.h"
#include "net/ProtocolRecords.h"

#include <QString>

class QTimer;

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

class AccountManager;
class Calendar;
class FeeMarginStore;
class GUIPriceUpdator;
class OTCClient;
class OrderStore;
class PrevDayQuoteStore;
class QJsonObject;
class SecuInfoManager;
class StructureDictionary;
class TickStore;
struct Fund;
struct Position1;
struct Trade;

// The program's application object: the Application base plus the two links
// to the desk's server (main and verification code), the account and order
// stores, the price updater, the pending login request and the logged-in
// user. It runs the initialisation before and after login and offers the
// request senders that the facade (net/ClientFacade.h) forwards to.
//
// Threads: the GUI thread creates, initialises and sends; the main link's I/O
// thread reads the login request while connecting and handles replies that
// request or set the user's information. The login request, the user record
// and the link pointers are guarded for that; the links' own send queues
// serialise what is sent.
class ApplicationOTC_Client : public Application
{
public:
    // The program's object, created on the first call; it becomes Current().
    static ApplicationOTC_Client* Instance();
    // Destroys the object Instance() made (the end of main).
    static void ReleaseInstance();
    // The object the facade and the handlers use: the last one constructed
    // that still lives; null before.
    static ApplicationOTC_Client* Current();

    ApplicationOTC_Client();
    ~ApplicationOTC_Client() override;

    // Settings, the account store (when there is none yet), the order store and
    // the database connection. Always 1.
    int Init();
    // Calendar, market data, previous-day quotes, fees and margins, structure
    // catalogue, then the user's accounts, funds and positions. Always 0.
    int InitAfterLogin();
    // The user's running funds and positions loaded afresh (a second login
    // replaces the lines, never adds to them), the local exchange's day
    // restored on them, and shown in the fund and position views already open;
    // the hedge lines follow the new accounts, and the day's local fills go to
    // the counter again. False when the user's account ids or lines could not
    // be read: nothing after the read is done, the lines held stay, and the
    // login's accounts and lines are owed (LinesOwed) and read again every
    // kLinesRetrySeconds until they are whole (RetryOwedLines).
    bool ReloadAccountLines();
    // The login's owed account reads again; true when nothing is owed any more.
    bool RetryOwedLines();
    bool LinesOwed() const { return linesOwed; }
    static constexpr int kLinesRetrySeconds = 30;
    void InitCalendar();
    void InitMarketData() override;
    void InitStructures() override;
    GUIPriceUpdator* CreatePriceUpdator();
    GUIPriceUpdator* GetPriceUpdator() const { return priceUpdator.load(); }
    void StartTrading();
    // Runs once in every StartTrading, in the order added, after the hedge
    // instrument map is built: the window subsystems create their trading
    // engines here (GUI thread).
    static void AddStartTradingHook(std::function<void()> hook);
    // Runs at every login (InitAfterLogin), in the order added, once the
    // login's market data is in place and before the accounts load: what
    // holds the previous login's ticks or user settings takes the new ones
    // (GUI thread).
    static void AddLoginHook(std::function<void()> hook);

    // Server links.
    void ConnectServer(int mode);
    void Login();
    void RegisterUser(const RegisterRequest& request);
    void CheckVersion();
    void ChangePassword(const LoginRequest& request);
    void ConnectSmsServer();
    // False when the link refused the request (not connected): nothing was sent.
    bool RequestVerificationCode(const QString& phone);
    bool IsConnected() const;
    // The main link's remote address, empty without a main link.
    QString GetServerAddressText() const;
    // Stores the request with this workstation's id in it (a login's, not a
    // password change's; see SetLoginWorkstationId).
    void SetLoginRequest(const LoginRequest& request);
    void GetLoginRequest(LoginRequest& out) const;
    // The registration that waits for the main link to come up (the server
    // closes a link idle at the login); false when none waits.
    bool TakeRegisterRequest(RegisterRequest& out);
    // A copy of the user record, taken under its lock.
    AccountUserLogin GetUserInfo() const;

    // Fixed-record requests on the main link; nothing without one.
    void CancelOrder(int64_t orderId);
    void SupplyOrder(int64_t orderId);
    void QueryCounterAccount(int32_t account);
    void SendFund(const Fund& fund);
    void SendPosition(const Position1& position);
    void QueryCounterFunds(int32_t account, uint8_t kind);
    void QueryCounterPositions(int32_t account, uint8_t kind);
    void QueryCounterOrders(int32_t account);
    void QueryCounterDeals(int32_t account);
    // 10/10: a fill of the local exchange, for the broker counter to book,
    // queued under the user who holds its account until the counter answers
    // it (LocalFillAnswered). It goes only on a main link logged in as that
    // user (the server books only a user's fills); otherwise, or when the
    // link refuses it, it waits for a login of its user; behind that user's
    // fills that wait it waits too, so the counter books them in fill order.
    // `closed` is how much of a close-first (先平) fill closed as the exchange
    // split it: such a fill goes as its closing and its opening part, two
    // records of the fill's number. Fills of accounts the account store does
    // not hold are never sent.
    void ReportLocalFill(const Trade& trade, int32_t closed = -1);
    // At a login: every queued fill of the logged-in user the counter has not
    // answered goes (again: a link that dropped may have lost it; the counter
    // books a fill once); the main link calls it once logged in.
    void SendWaitingLocalFills();
    // The fills the day store keeps for the counter that it has not answered
    // (of any day and user: a fill that waited when the last run ended, or
    // went with a lost link) join the queue; the logged-in user's go now.
    void QueueDayFillsForCounter();
    // 10/12 (booked, now or before) or 10/13 (refused for good): the counter
    // answered a record of a fill; it leaves the queue and, once every part
    // of the fill is answered, the day store marks it answered. Any thread.
    void LocalFillAnswered(const Trade& part, bool booked);
    void RegisterPriceInstrument(int64_t instrument);
    // 1 when queued; 0 otherwise (also without a main link).
    int Subscribe(int64_t instrument);

    // JSON requests and replies.
    void SendJson(uint8_t type, uint8_t subtype, const QJsonObject& object, bool counted);
    void SendJsonFragmented(uint8_t type, uint8_t subtype, const QJsonObject& object);
    void RequestUserInfo();
    void RequestBlackList();
    void SetUserInfoFromReply(const QJsonObject& reply);
    void SetBlackListFromReply(const QJsonObject& reply);
    bool CheckDownloadLimit(QString& message);

    OTCClient* MainLink() const { return mainLink.load(); }
    OTCClient* SmsLink() const { return smsLink.load(); }
    AccountManager* Accounts() const { return accounts; }
    OrderStore* Orders() const { return orders; }

private:
    static std::vector<std::function<void()>>& StartTradingHooks();
    static std::vector<std::function<void()>>& LoginHooks();
    OTCClient* EnsureMainLink();
    OTCClient* EnsureSmsLink();
    bool SendOnMain(uint8_t type, uint8_t subtype, const void* data, int length);
    void SendOrderRequest(uint8_t subtype, int64_t orderId, const char* flags);

    // Created once each, on the GUI thread; read by any thread.
    mutable std::mutex linkMutex;
    std::unique_ptr<OTCClient> mainOwner;
    std::unique_ptr<OTCClient> smsOwner;
    std::atomic<OTCClient*> mainLink{nullptr};
    std::atomic<OTCClient*> smsLink{nullptr};

    OrderStore* orders = nullptr;
    AccountManager* accounts = nullptr;
    std::unique_ptr<OrderStore> ownOrders;
    std::unique_ptr<AccountManager> ownAccounts;
    std::unique_ptr<GUIPriceUpdator> ownUpdator;
    std::atomic<GUIPriceUpdator*> priceUpdator{nullptr};
    bool tradingStarted = false;

    mutable std::mutex requestMutex;
    LoginRequest loginRequest;
    RegisterRequest registerRequest;
    bool registerWaiting = false;

    mutable std::mutex userMutex;
    AccountUserLogin user;

    // Sends the queued fills of the link's user not sent on this link, in
    // order, up to the first the link refuses; under waitingFillsMutex. The
    // number sent.
    size_t SendWaitingUnlocked();
    bool IsUserAccount(int32_t account) const;

    // A record of a fill for the counter until it answers it: under whose
    // user it goes, the day the day store keeps it under, and whether it
    // went on the link of the last login.
    struct QueuedFill;
    // The fills the counter has not answered, by day in fill order, and the
    // records it answered in this run (never queued again).
    std::mutex waitingFillsMutex;
    std::vector<QueuedFill> waitingFills;
    std::set<std::tuple<int32_t, uint64_t, int>> answeredFills;

    // What a new login replaces stays alive: other threads may still hold it.
    std::vector<std::unique_ptr<Calendar>> calendars;
    std::vector<std::unique_ptr<SecuInfoManager>> secuManagers;
    std::vector<std::unique_ptr<TickStore>> tickStores;
    std::shared_ptr<PrevDayQuoteStore> prevDayStore;  // shared with its readers
    std::unique_ptr<FeeMarginStore> feeMargins;
    std::unique_ptr<StructureDictionary> structures;

    // The login's reads failed: owed, said, tried again; lines of another
    // user held are let go first.
    void NoteLinesOwed();
    bool linesOwed = false;
    std::unique_ptr<QTimer> linesRetry;
    // The user whose accounts and lines the store holds (read whole, or let go).
    QString linesUser;
};

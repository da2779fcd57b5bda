/*
 * Turns the messages of a server link into calls on the stores, hedge managers, panels and GUI
 * signals, and sends the requests going the other way. OnMessage picks a handler by type and
 * subtype; market and account records go through the stores to the managers and panels, while JSON
 * replies mostly leave as DataSignal emissions. The connection callbacks frame this: OnConnecting
 * forgets unanswered logins, OnConnected greets the server and sends what the current mode calls
 * for, and OnDisconnected drops half-received messages and answers a waiting login. Login replies
 * are matched against counts of sent requests, so an unrequested one is dropped.
 */
#include "net/OTCClient.h"

#include "app/records/AccountInstrumentHedge.h"
#include "app/records/TradingRecords.h"
#include "app/records/ZebOTCRspInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "net/DayCloseFetch.h"
#include "net/DispatchTargets.h"
#include "net/FragmentAssembler.h"
#include "net/ProtocolJson.h"
#include "net/ProtocolRecords.h"
#include "stores/AccountManager.h"
#include "stores/GUIPriceUpdator.h"
#include "stores/MarkSaving.h"
#include "stores/DeskDay.h"
#include "stores/OrderStore.h"
#include "stores/SimulatedDay.h"
#include "stores/TickStore.h"

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

const char* const kPanelHubMissing = "The g_panel_signals is nullptr. Please Check it";
const char* const kDataHubMissing = "The g_data_signals is nullptr. Please Check it";

// Fills already passed on, by FillKey; both links and the simulated exchange share it.
std::mutex handledMutex;
// Grows by one key per new fill until ClearHandledTrades empties it; both places that touch it
// hold handledMutex.
std::unordered_set<uint64_t> handledTrades;

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

// A fixed record out of a payload that may be shorter or unaligned; false
// (and the message dropped) when it is too short.
template <class T>
bool ReadRecord(const char* payload, int length, T& out)
{
    // Only a payload shorter than the record is refused. A longer one passes, and its tail is
    // ignored.
    if (!payload || length < static_cast<int>(sizeof(T)))
        return false;
    // The bytes are copied as they came, so T must be trivially copyable and laid out exactly as
    // the server sends it.
    std::memcpy(&out, payload, sizeof(T));
    return true;
}

QString TradeText(const Trade& trade)
{
    return QString::asprintf("%lld (%d %d) %d %.2f", static_cast<long long>(trade.Instrument), trade.Account,
                             trade.StrategyId, trade.MatchedQuantity, trade.MatchedPrice);
}

// One panel call per changed line, in the order the manager listed them; an empty list calls
// nothing.
void UpdateHedgePanels(const std::vector<AccountInstrumentHedge*>& entries, Hook<AccountInstrumentHedge*>& panel)
{
    for (AccountInstrumentHedge* entry : entries)
        panel.Call(entry);
}

// The three replies of the chat and profile windows share one shape.
void EmitTextReply(const QJsonObject& json, const QString& secondKey,
                   void (*emitter)(DataSignal*, QString, QString, int))
{
    // The caller chooses the key of the second text and the signal that carries it. The emitters
    // take the hub as their first argument, so it is looked up once here, and without one the
    // reply is logged and dropped.
    DataSignal* hub = GetDataSignal();
    if (!hub) {
        LOG_ERROR(kPanelHubMissing);
        return;
    }
    emitter(hub, ReplyText(json, QStringLiteral("table")), ReplyText(json, secondKey),
            ReplyInt(json, QStringLiteral("status")));
}

} // namespace

OTCClient::OTCClient(const std::string& host, uint16_t port) : MessageClient(host, port) {}

OTCClient::~OTCClient()
{
    // No hook may run on a half-destroyed client.
    Shutdown();
}

bool OTCClient::Send(uint8_t type, uint8_t subtype, const void* data, int length)
{
    // PushMessageInQueue takes the length before the data, the reverse of this method's own order.
    return PushMessageInQueue(type, subtype, length, data);
}

int OTCClient::SendFragmented(uint8_t type, uint8_t subtype, const char* data, int length)
{
    return FragmentAssembler::SendFragments(*this, type, subtype, data, length);
}

// The answer comes back as type 0, subtype 1, and HandleVersionReply settles from it whether the
// start may go on.
bool OTCClient::SendVersionCheck()
{
    QJsonObject request;
    request.insert(QStringLiteral("product"), QStringLiteral("VELK_PERSONAL"));
    request.insert(QStringLiteral("appVersion"), QStringLiteral("1.0.1"));
    request.insert(QStringLiteral("commitID"), QStringLiteral("606"));
    request.insert(QStringLiteral("commitTime"), QStringLiteral("20220429120000"));
    const QByteArray text = RequestPayload(request);
    LOG_INFO("Start to check version: %s", text.constData());
    return Send(0, 0, text.constData(), text.size());
}

// Login and password change travel as the same message and differ only in the address field, so
// each kind is counted apart. HandleLoginReply later takes its answer off the matching count.
bool OTCClient::SendLogin(const LoginRequest& request)
{
    // The change form of the request carries "change" where the address goes.
    std::atomic<int>& pending = RecordText(request.IpAddress) == "change" ? pendingChanges : pendingLogins;
    // Counted before sending, because the reply may be handled on another thread before Send
    // returns, and HandleLoginReply drops a reply that finds a count of zero.
    ++pending;
    if (Send(0, 4, &request, sizeof request))
        return true;
    // Nothing went out, so the count is taken back. A plain decrement could leave -1 if a
    // disconnect had set the count to zero in between; TakePending stops at zero.
    TakePending(pending);
    return false;
}

// Takes one off the count if it is above zero and tells whether it did. A failed exchange reloads
// the current value into now, so the loop tests a fresh number: with a count of 1 and two threads,
// one gets true, the other sees 0 and gets false.
bool OTCClient::TakePending(std::atomic<int>& count)
{
    int now = count.load();
    while (now > 0)
        if (count.compare_exchange_weak(now, now - 1))
            return true;
    return false;
}

// Not counted as a login is: the answer, type 0 subtype 3, goes straight to the RegisterResult
// target.
bool OTCClient::SendRegister(const RegisterRequest& request)
{
    return Send(0, 2, &request, sizeof request);
}

// The phone number travels as UTF-8. The answer is a message of type 101, read by
// HandleVerificationResult.
bool OTCClient::SendVerificationCodeRequest(const QString& phone)
{
    VerificationCodeRequest request;
    SetRecordText(request.Phone, phone.toUtf8());
    return Send(101, 10, &request, sizeof request);
}

// The payload is the bare eight-byte instrument with no record around it. The result is 1 when
// Send took the request and 0 when it did not.
int OTCClient::Subscribe(int64_t instrument)
{
    return Send(4, 1, &instrument, sizeof instrument) ? 1 : 0;
}

void OTCClient::OnConnecting()
{
    // Requests of an earlier connection are never answered on this one. Forgotten
    // before the link takes messages: a request another thread sends as soon as
    // the link is up must stay counted.
    pendingLogins = 0;
    pendingChanges = 0;
    loggedIn = false;
}

void OTCClient::OnConnected()
{
    LOG_INFO("OTCClient:server is connected.");
    loggedIn = false;
    // A fault noted on an earlier link must not change how OnDisconnected reports the loss of this
    // one.
    linkFault = false;
    // What an earlier connection left half received is never completed on this one.
    DropIncompleteMessages();
    {
        std::lock_guard<std::mutex> lock(fragmentMutex);
        // Without this, a message whose send time was already handled on the earlier connection
        // would be dropped by HandleFragment when it comes again on this one.
        handledMessages.clear();
        handledOrder.clear();
    }
    // The greeting is queued ahead of the request of the mode. In a mode other than the three
    // below it is all that this method sends.
    const ConnectionGreeting greeting;
    Send(3, 1, &greeting, sizeof greeting);
    const int mode = GetMode();
    if (mode == VersionCheckMode) {
        SendVersionCheck();
    } else if (mode == LoginMode) {
        ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
        if (!app) {
            LOG_ERROR("No application object: the login request is not sent.");
            return;
        }
        LoginRequest request;
        app->GetLoginRequest(request);
        SendLogin(request);
    } else if (mode == RegisterMode) {
        ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
        RegisterRequest request;
        // Without an application object, or when it has no request to hand over, the link simply
        // stays up with nothing more sent.
        if (app && app->TakeRegisterRequest(request))
            SendRegister(request);
    }
}

void OTCClient::OnConnectFailed(const boost::system::error_code&)
{
    const int mode = GetMode();
    // Login and register windows get the failure as a made-up login result, so they need no
    // separate path for a server that cannot be reached. FailPendingRequests uses the same code
    // and text for a link lost while a login waits. Other modes get the connect error signal
    // instead.
    if (mode == LoginMode || mode == RegisterMode) {
        ZebOTCRspInfo info;
        info.ResultCode = 8;
        CopyToField(info.Message, sizeof info.Message, QStringLiteral("无法连接服务器，请与系统管理员联系。"));
        DispatchTargets::LoginResult().Call(info);
        return;
    }
    EmitConnectError();
}

void OTCClient::LogRecvError(const boost::system::error_code& error)
{
    // Only the server's own close of a link still at the login is its rule;
    // a reset or a timed-out link is a fault, before login as after it.
    if (loggedIn.load() || error != boost::asio::error::eof) {
        // Kept until OnDisconnected, which picks its log level by it.
        linkFault = true;
        MessageClient::LogRecvError(error);
        return;
    }
    LOG_WARN("The server closed the link before login (%d %s); the next login connects again.", error.value(),
             error.message().c_str());
}

void OTCClient::OnDisconnected()
{
    // Both flags are read and cleared in one step, so a loss is reported by the state of its own
    // link and leaves nothing behind for the next one.
    const bool fault = linkFault.exchange(false);
    if (loggedIn.exchange(false))
        LOG_CRITICAL("Client_data Disconnected.");
    else if (fault)
        LOG_ERROR("Client_data Disconnected before login: the link failed.");
    else
        LOG_WARN("Client_data Disconnected before login.");
    DropIncompleteMessages();
    // A login still waiting gets its answer before the main window is told of the loss.
    FailPendingRequests();
    DispatchTargets::MainWindowDisconnect().Call();
    // The start dialog waits on the main link.
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    DataSignal* hub = GetDataSignal();
    if (hub && app && app->MainLink() == this)
        DataSignal::EmitLinkLost(hub);
}

void OTCClient::EmitConnectError()
{
    DataSignal* hub = GetDataSignal();
    if (!hub) {
        LOG_ERROR(kPanelHubMissing);
        return;
    }
    DataSignal::EmitConnectError(hub);
}

// Decodes the payload by type and subtype and calls the handler directly, on the thread that
// delivered the message. A record too short for its type is dropped without reaching a handler.
void OTCClient::OnMessage(const MessageHeader& header, const char* payload)
{
    // A null payload counts as empty whatever length the header states, so no reader below runs
    // past it.
    const int length = payload ? header.Length : 0;
    const uint8_t subtype = header.Subtype;
    // Parsed on demand, so the binary records never go through the JSON parser.
    auto json = [&] { return PayloadObject(payload, length); };

    switch (header.Type) {
    case 0:
        // A reply carries the subtype of its request plus one: version check 0 and 1, registration
        // 2 and 3, login 4 and 5.
        if (subtype == 1)
            HandleVersionReply(json());
        else if (subtype == 3) {
            ZebOTCRspInfo info;
            if (ReadRecord(payload, length, info))
                DispatchTargets::RegisterResult().Call(info);
        } else if (subtype == 5)
            HandleLoginReply(payload, length);
        else if (subtype == 7)
            HandleNickNameReply(json());
        return;
    // Accepted and ignored, so that these types do not fill the log through the default branch.
    case 3:
    case 100:
        return;
    case 4: {
        Tick tick;
        if (ReadRecord(payload, length, tick))
            HandleTick(tick);
        return;
    }
    case 6: {
        Order order;
        if (ReadRecord(payload, length, order))
            HandleOrder(order);
        return;
    }
    case 7: {
        Trade trade;
        if (ReadRecord(payload, length, trade)) {
            // A pushed fill is the counter's, numbered by it, whatever its spare byte holds.
            trade.Source = FS_Counter;
            // The result is not looked at: a fill the store refuses is still logged as received.
            HandleTrade(trade);
            LOG_INFO("Received trade:%s", Utf8(TradeText(trade)).constData());
        }
        return;
    }
    case 8:
        if (subtype == 0) {
            Fund fund;
            if (!ReadRecord(payload, length, fund))
                return;
            // Logged before HandleFund tests the account, so the log also shows pushes for
            // accounts that are not loaded.
            LOG_INFO("Received fund:%s", QString::asprintf("%d %d %.1f %.1f %.1f %.1f", fund.Account,
                                                           fund.AccountType, fund.Balance, fund.Available,
                                                           fund.Frozen, fund.Margin)
                                             .toUtf8()
                                             .constData());
            HandleFund(fund);
        } else if (subtype == 1) {
            Position1 position;
            if (!ReadRecord(payload, length, position))
                return;
            LOG_INFO("Received position:%s",
                     QString::asprintf("%d %lld %d %d %d %d", position.Account,
                                       static_cast<long long>(position.Instrument), position.Total,
                                       position.Available, position.Frozen, position.Unfilled)
                         .toUtf8()
                         .constData());
            HandlePosition(position);
        }
        return;
    case 9:
        HandleCounterReply(subtype, payload, length);
        return;
    case 10:
        if (subtype == 11) {
            Trade trade;
            if (ReadRecord(payload, length, trade)) {
                // A local fill keeps the Source it came with, while a fill of type 7 has it
                // overwritten.
                HandleTrade(trade);
                LOG_INFO("Received local trade:%s", Utf8(TradeText(trade)).constData());
            }
        } else if (subtype == 12 || subtype == 13) {
            // The counter's answer to a local fill this workstation sent.
            Trade fill;
            ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
            // Only the main link's answers count, as HandleLoginReply sends the waiting local
            // fills on that link alone. Subtype 12 is passed on as true, 13 as false.
            if (ReadRecord(payload, length, fill) && app && app->MainLink() == this)
                app->LocalFillAnswered(fill, subtype == 12);
        }
        return;
    case 11:
        if (subtype == 0) {
            TradeError error;
            if (ReadRecord(payload, length, error))
                HandleOrderError(error);
        }
        return;
    case 15:
        // The replies come in pairs six subtypes apart that are treated alike: 1 and 7 bring rows
        // in fragments, 3 and 9 confirm an update, 5 and 11 an insert.
        if (subtype == 1 || subtype == 7)
            HandleFragment(header, payload);
        else if (subtype == 3 || subtype == 9)
            HandleDataUpdated(json());
        else if (subtype == 5 || subtype == 11)
            HandleDataInserted(json());
        return;
    case 16:
        if (subtype == 1)
            HandleFragment(header, payload);
        else if (subtype == 3)
            HandleChatSent(json());
        else if (subtype == 5)
            HandleTalkerSearchReply(json());
        else if (subtype == 7)
            HandleBlackListReply(json());
        return;
    // The subtype plays no part here: whatever comes with this type is read as the answer to a
    // verification code request.
    case 101:
        HandleVerificationResult(payload, length);
        return;
    default:
        LOG_ERROR("NOT processed message:%d %d\n", header.Type, header.Subtype);
        return;
    }
}

// Passes the fragments to the shared assembler until one completes the message, then parses the
// whole text once and routes it by type. The send time in the fragment header identifies the
// message throughout.
void OTCClient::HandleFragment(const MessageHeader& header, const char* payload)
{
    const int length = payload ? header.Length : 0;
    FragmentHeader fragment;
    // False for a payload too short to hold a fragment header. It still goes to the assembler, but
    // there is no send time to look up or note.
    const bool known = ReadRecord(payload, length, fragment);
    // Tested before the assembler sees the fragment, since a repeated one could start collecting a
    // finished message anew.
    if (known && HandledAlready(fragment.SendTime)) {
        LOG_WARN("Fragment %d of message %lld (%d/%d) from %s:%d dropped: that message was handled already",
                 fragment.Index, static_cast<long long>(fragment.SendTime), header.Type, header.Subtype,
                 RemoteAddressText().c_str(), RemotePort());
        return;
    }
    const auto joined = FragmentAssembler::Instance().AddFragment(payload, length);
    // Noted before the test for an empty result: a message that joins to nothing is complete too,
    // and its repeats must be dropped.
    if (known)
        NoteFragment(fragment.SendTime, joined.has_value());
    // No value means that more fragments are due; an empty text leaves nothing to parse.
    if (!joined || joined->isEmpty())
        return;
    const QJsonObject json = PayloadObject(*joined);
    if (header.Type == 15)
        HandleTableData(json);
    else
        HandleChatMessages(json);
}

bool OTCClient::HandledAlready(int64_t sendTime)
{
    std::lock_guard<std::mutex> lock(fragmentMutex);
    return handledMessages.count(sendTime) > 0;
}

// Keeps two records: the send times begun but not complete, which DropIncompleteMessages needs,
// and those complete, which HandledAlready needs. A message moves from the first to the second
// when its last fragment joins.
void OTCClient::NoteFragment(int64_t sendTime, bool joined)
{
    // Bounded like the assembler's own store: the oldest go first.
    constexpr size_t kRemembered = 1024;
    std::lock_guard<std::mutex> lock(fragmentMutex);
    if (!joined) {
        openMessages.insert(sendTime);
        // The set is ordered, so its first element is the smallest send time, which is the oldest
        // message.
        while (openMessages.size() > kRemembered)
            openMessages.erase(openMessages.begin());
        return;
    }
    openMessages.erase(sendTime);
    handledMessages.insert(sendTime);
    handledOrder.push_back(sendTime);
    // The set answers lookups and the queue remembers the order of completion, so both must lose
    // the same entry. The 1025th completed message pushes out the first, whose fragments would
    // from then on be accepted again.
    while (handledOrder.size() > kRemembered) {
        handledMessages.erase(handledOrder.front());
        handledOrder.pop_front();
    }
}

void OTCClient::DropIncompleteMessages()
{
    std::set<int64_t> open;
    {
        std::lock_guard<std::mutex> lock(fragmentMutex);
        // Swapped out under the lock, so the erasing and logging below run without holding it and
        // a second call finds nothing left to drop.
        open.swap(openMessages);
    }
    if (open.empty())
        return;
    // The assembler is shared, so only the send times noted here are erased and the rest of its
    // contents stay.
    for (int64_t sendTime : open)
        FragmentAssembler::Instance().Erase(sendTime);
    LOG_WARN("%d incomplete messages of the link to %s:%d dropped", static_cast<int>(open.size()),
             RemoteAddressText().c_str(), RemotePort());
}

void OTCClient::FailPendingRequests()
{
    ZebOTCRspInfo info;
    info.ResultCode = 8;
    CopyToField(info.Message, sizeof info.Message, QStringLiteral("无法连接服务器，请与系统管理员联系。"));
    // The whole count is taken at once: three unanswered logins give one result call, not three
    // message boxes.
    if (pendingLogins.exchange(0) > 0) {
        LOG_ERROR("Login unanswered: the link to %s:%d was lost", RemoteAddressText().c_str(), RemotePort());
        DispatchTargets::LoginResult().Call(info);
    }
    // Waiting password changes are forgotten without a result call; an answer that still turns up
    // finds a count of zero and is dropped.
    pendingChanges = 0;
}

void OTCClient::HandleLoginReply(const char* payload, int length)
{
    ZebOTCRspInfo info;
    if (!ReadRecord(payload, length, info))
        return;
    // Only an answer to a request of this link counts, once: anything else
    // would open a dialog box per reply or log in without a login.
    const bool change = info.RequestKind == 0;
    // A RequestKind of 0 answers a password change and any other value a login, so a reply can
    // never use up the count of the other kind.
    if (!TakePending(change ? pendingChanges : pendingLogins)) {
        LOG_WARN("Unrequested %s reply (result %d) from %s:%d dropped", change ? "password change" : "login",
                 info.ResultCode, RemoteAddressText().c_str(), RemotePort());
        return;
    }
    // A password change ends here: it neither marks the link as logged in nor starts the requests
    // that follow a login.
    if (change) {
        DispatchTargets::ChangePasswordResult().Call(info);
        return;
    }
    // Logged in before anyone hears of it: what the login lets through may be sent at once.
    if (info.ResultCode == 4)
        loggedIn = true;
    DispatchTargets::LoginResult().Call(info);
    // 4 is the one code treated as success. The result target has been told by now either way, so
    // a refusal needs only the log line.
    if (info.ResultCode != 4) {
        LOG_WARN("Login failed:%s", Utf8(FromLocal8(RecordText(info.Message))).constData());
        return;
    }
    RequestUserInfo();
    RequestBlackList();
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    // Done on the main link only, whose answers to local fills are the ones OnMessage accepts.
    if (app && app->MainLink() == this)
        app->SendWaitingLocalFills();
    if (DataSignal* hub = GetDataSignal())
        DataSignal::EmitLoggedIn(hub);
}

void OTCClient::HandleVerificationResult(const char* payload, int length)
{
    const QByteArray text = payload ? RecordText(payload, static_cast<size_t>(length)) : QByteArray();
    // The reply is plain text, not a record: exactly "1" means success. An empty or missing
    // payload counts as failure, so the waiting window gets an answer in each case.
    const bool ok = text == "1";
    if (ok)
        LOG_INFO("Success to send verification code");
    else
        LOG_INFO("Failed to send verification code");
    DispatchTargets::VerificationCodeResult().Call(ok);
}

void OTCClient::HandleVersionReply(const QJsonObject& json)
{
    const int status = ReplyInt(json, QStringLiteral("status"));
    int required = 0;
    QString url;
    QString errorMsg;
    if (status == 1) {
        required = ReplyInt(json, QStringLiteral("isRequiredUpdated"));
        // Only 0 allows the start; another value withholds it. The download address is read just
        // for 1, the value reported as a required update.
        SetStartupAllowed(required == 0 ? 1 : 0);
        if (required == 1)
            url = ReplyText(json, QStringLiteral("downloadurl"));
    } else {
        // The start permission is left as it stood, since a failed check says nothing about the
        // version.
        errorMsg = ReplyText(json, QStringLiteral("errorMsg"));
        LOG_ERROR("CheckVersion failed. Server error msg is: %s", Utf8(errorMsg).constData());
    }
    // The permission is already set at this point, so it holds even when there is no hub to
    // signal.
    DataSignal* hub = GetDataSignal();
    if (!hub) {
        LOG_ERROR(kPanelHubMissing);
        return;
    }
    // A failed check lets the start go on, but is never reported as "up to date".
    if (status == 1)
        DataSignal::EmitCheckVersion(hub, required == 1, url);
    else
        DataSignal::EmitCheckVersionFailed(hub, errorMsg);
}

// Sends a joined table reply one of three ways: the user's own record updates the user info, rows
// meant for the GUI go out as JSON unsaved, and the rest is saved to the database.
void OTCClient::HandleTableData(const QJsonObject& json)
{
    if (ReplyText(json, QStringLiteral("table")) == QLatin1String("account_user_login")) {
        SetUserInfoFromReply(json);
        return;
    }
    if (json.contains(QStringLiteral("saveParams"))
        && json.value(QStringLiteral("saveParams")).toObject().value(QStringLiteral("target")).toString()
               == QLatin1String("GUI")) {
        DataSignal* hub = GetDataSignal();
        if (!hub) {
            LOG_ERROR(kDataHubMissing);
            return;
        }
        DataSignal::EmitDataDownload(hub, json);
        return;
    }
    // The rows go into the shared database connection, which belongs to the
    // GUI thread: the save runs there, and the hub signals from there.
    auto save = [json] {
        // The lambda holds its own copy of the reply, because it normally runs after this handler
        // has returned.
        QStringList summary;
        const bool ok = DispatchTargets::SaveTableData(json, summary);
        // Padded to four entries, so the indexing below holds however few SaveTableData filled in.
        // A padded entry reads as empty text or, through toInt, as 0.
        while (summary.size() < 4)
            summary << QString();
        // The day's closes the desk asked for by itself are not a window's download.
        if (DayCloseFetch::Instance().TakeReply(json.value(QStringLiteral("saveParams")).toObject(), ok, summary[0],
                                                summary[2].toInt()))
            return;
        // Looked up again rather than captured, since the hub may have gone by the time the queued
        // save runs.
        DataSignal* hub = GetDataSignal();
        if (!hub) {
            LOG_ERROR(kDataHubMissing);
            return;
        }
        DataSignal::EmitDataDownload(hub, ok, summary[0], summary[1].trimmed().toInt(), summary[2].toInt(),
                                     summary[3]);
    };
    QObject* gui = GetDataSignal();
    // The application object serves as the target when there is no hub, which still brings the
    // save to the GUI thread.
    if (!gui)
        gui = QCoreApplication::instance();
    // With neither object there is no event loop to queue on, so the save runs at once on the
    // calling thread.
    if (gui)
        QMetaObject::invokeMethod(gui, save, Qt::QueuedConnection);
    else
        save();
}

void OTCClient::HandleDataUpdated(const QJsonObject& json)
{
    DataSignal* hub = GetDataSignal();
    if (!hub) {
        LOG_ERROR(kDataHubMissing);
        return;
    }
    const QString table = ReplyText(json, QStringLiteral("table"));
    const int status = ReplyInt(json, QStringLiteral("status"));
    // The copies kept of the user's record and black list may be out of date after this update, so
    // both are requested again before the windows hear of it.
    if (table == QLatin1String("account_user_login")) {
        RequestUserInfo();
        RequestBlackList();
    }
    DataSignal::EmitDataUpdated(hub, table, status);
}

void OTCClient::HandleDataInserted(const QJsonObject& json)
{
    DataSignal* hub = GetDataSignal();
    if (!hub) {
        LOG_ERROR(kDataHubMissing);
        return;
    }
    DataSignal::EmitDataInserted(hub, ReplyText(json, QStringLiteral("table")),
                                 ReplyInt(json, QStringLiteral("status")));
}

void OTCClient::HandleChatMessages(const QJsonObject& json)
{
    EmitTextReply(json, QStringLiteral("data"), &DataSignal::EmitReceiveChatMessage);
}

void OTCClient::HandleChatSent(const QJsonObject& json)
{
    // The reply to a sent message names its receiver where the other chat replies carry data.
    EmitTextReply(json, QStringLiteral("receiver"), &DataSignal::EmitSendChatMessage);
}

void OTCClient::HandleTalkerSearchReply(const QJsonObject& json)
{
    EmitTextReply(json, QStringLiteral("data"), &DataSignal::EmitSearchTalkerName);
}

void OTCClient::HandleNickNameReply(const QJsonObject& json)
{
    EmitTextReply(json, QStringLiteral("data"), &DataSignal::EmitSearchNickName);
}

void OTCClient::HandleBlackListReply(const QJsonObject& json)
{
    // The user's own list needs no window.
    if (ReplyText(json, QStringLiteral("table")) == QLatin1String("account_user_login")) {
        SetBlackListFromReply(json);
        return;
    }
    EmitTextReply(json, QStringLiteral("data"), &DataSignal::EmitSaveBlackName);
}

// Takes an order through the store, the orders panel, the algorithm trader and the two hedge
// managers, in that order. Without a store the later steps still run.
void OTCClient::HandleOrder(const Order& order)
{
    if (OrderStore* store = OrderStore::Instance()) {
        Order* stored = store->UpdateOrder(order);
        // An order the store does not take stops here, so neither the trader nor the hedge
        // managers act on something the panel does not show.
        if (!stored)
            return;
        DispatchTargets::OrdersPanel().Call(stored);
    }
    // Comes before the flag test below, so an order kept from hedging still reaches its algorithm.
    if (AlgoTarget* trader = DispatchTargets::GetAlgoTrader())
        trader->OnOrder(order);
    // The second flag keeps an order away from the hedge managers.
    if (order.SkipHedgeFlag == '1')
        return;
    if (HedgeTarget* desk = DispatchTargets::GetHedgeManager(DispatchTargets::DeskHedge)) {
        AccountInstrumentHedge* entry = nullptr;
        desk->OnOrder(order, entry);
        // The entry stays null when the manager changed no line, and then there is nothing to
        // repaint.
        if (entry)
            DispatchTargets::DeskHedgePanel().Call(entry);
    }
    if (HedgeTarget* risk = DispatchTargets::GetHedgeManager(DispatchTargets::RiskHedge)) {
        AccountInstrumentHedge* entry = nullptr;
        risk->OnOrder(order, entry);
        if (entry)
            DispatchTargets::RiskMonitorPanel().Call(entry);
    }
}

// Returns false only when the store refuses the fill. A fill passed on before, or a missing store,
// gives true, although nothing more is done with it.
bool OTCClient::HandleTrade(const Trade& trade)
{
    OrderStore* store = OrderStore::Instance();
    if (!store)
        return true;
    // The store comes before the set of handled keys: a refused fill must not leave its key there,
    // or a later delivery of it would be taken for a repeat.
    Trade* stored = store->AddTrade(trade);
    if (!stored)
        return false;
    {
        std::lock_guard<std::mutex> lock(handledMutex);
        // The insert reports false for a key already present, so a fill that arrives over both
        // links moves the hedge figures once. The lock ends with this block, before managers and
        // panels are called.
        if (!handledTrades.insert(FillKey(trade)).second)
            return true;
    }
    if (HedgeTarget* desk = DispatchTargets::GetHedgeManager(DispatchTargets::DeskHedge)) {
        AccountInstrumentHedge* entry = nullptr;
        desk->OnTrade(trade, entry);
        if (entry)
            DispatchTargets::DeskHedgePanel().Call(entry);
    }
    if (HedgeTarget* risk = DispatchTargets::GetHedgeManager(DispatchTargets::RiskHedge)) {
        AccountInstrumentHedge* entry = nullptr;
        risk->OnTrade(trade, entry);
        if (entry)
            DispatchTargets::RiskMonitorPanel().Call(entry);
    }
    if (AlgoTarget* trader = DispatchTargets::GetAlgoTrader())
        trader->OnTrade(trade);
    // The panel gets the store's record, as the fill passed in may be a local variable of the
    // caller that is gone after the call.
    DispatchTargets::DealsPanel().Call(stored);
    return true;
}

// From here on a fill with an earlier key is passed to the managers, the trader and the panel
// again.
void OTCClient::ClearHandledTrades()
{
    std::lock_guard<std::mutex> lock(handledMutex);
    handledTrades.clear();
}

namespace {

// Ticks of the link waiting on the application's thread for a new day's take-up.
std::atomic<int> ticksHandedOver{0};

} // namespace

void OTCClient::HandleTick(const Tick& tick)
{
    // Nothing is marked or decided on a new day before the day is taken up:
    // off the application's thread a tick of a day not taken up yet runs
    // there after the take-up, and so do the ticks behind it, in order.
    DeskDay& desk = DeskDay::Instance();
    QCoreApplication* app = QCoreApplication::instance();
    // A tick already on the application's thread is handled in place. The counter keeps the order:
    // if tick 1 is still queued when tick 2 comes, tick 2 must queue behind it, even if NewDayDue
    // has turned false by then.
    if (app && QThread::currentThread() != app->thread() && (ticksHandedOver.load() > 0 || desk.NewDayDue())) {
        // Raised before the call is queued, so a tick following at once already sees that one is
        // waiting.
        ++ticksHandedOver;
        desk.Check();
        QMetaObject::invokeMethod(
            app,
            [tick] {
                // This runs on the application's thread, where the test above fails, so the tick
                // goes straight on and is not queued a second time.
                HandleTick(tick);
                // Lowered only when the tick is done; any earlier, a newer tick on the link's
                // thread could overtake it.
                --ticksHandedOver;
            },
            Qt::QueuedConnection);
        return;
    }
    desk.Check();
    // The store takes the price before the funds, the hedge lines and the price updater are moved
    // by it.
    if (TickStore* store = TickStore::Instance())
        store->Update(tick);
    // The open futures of the local accounts marked at the last price: 动态权益
    // and 可用 move with it before the hedge lines read the funds.
    // A tick that is no trade's price marks nothing; the fund view hears of
    // the lines a storm of ticks moved once a turn of the application.
    // A day owed for want of the database is not taken up: its prices mark
    // nothing until it is (the lines still stand on the earlier day).
    AccountManager* accounts = AccountManager::Instance();
    if (accounts && MarksPositions(tick) && !SimulatedDayOwed()) {
        std::vector<Fund*> marked;
        // Fills the list with the funds to be shown; when it returns false, neither the marks nor
        // the panel are touched.
        if (accounts->MarkPrice(tick.Instrument, tick.Last, marked)) {
            NoteMarksMoved();
            ShowMarkedFunds(marked, [](Fund* fund) { DispatchTargets::FundsPanel().Call(fund); });
        }
    }
    // Inside this block desk means the hedge manager and hides the DeskDay of the same name used
    // above.
    if (HedgeTarget* desk = DispatchTargets::GetHedgeManager(DispatchTargets::DeskHedge)) {
        std::vector<AccountInstrumentHedge*> changed;
        desk->OnTick(tick, 0, changed);
        UpdateHedgePanels(changed, DispatchTargets::DeskHedgePanel());
    }
    if (HedgeTarget* risk = DispatchTargets::GetHedgeManager(DispatchTargets::RiskHedge)) {
        std::vector<AccountInstrumentHedge*> changed;
        risk->OnTick(tick, 0, changed);
        UpdateHedgePanels(changed, DispatchTargets::RiskMonitorPanel());
    }
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        updator->OnTick(tick);
}

void OTCClient::HandleFund(const Fund& fund)
{
    AccountManager* accounts = AccountManager::Instance();
    // The store holds the logged-in user's accounts only: a push of another
    // account (one of the user before, late on the link) is not his.
    if (!accounts || !accounts->IsAccountLoaded(fund.Account))
        return;
    // Pushed funds go into the local accounts; HandleCounterReply fills a separate set with the
    // counter's figures. The panel is called only when the store returns a record.
    if (Fund* stored = accounts->LocalAccounts().SetFund(fund))
        DispatchTargets::FundsPanel().Call(stored);
}

void OTCClient::HandlePosition(const Position1& position)
{
    AccountManager* accounts = AccountManager::Instance();
    // The same test as for funds: a late push for an account that is not loaded is ignored.
    if (!accounts || !accounts->IsAccountLoaded(position.Account))
        return;
    if (Position1* stored = accounts->LocalAccounts().SetPosition(position))
        HandlePositionChanged(stored);
}

// The managers are told only which account and instrument changed, not the figures, so the new
// position must be in the store before this is called.
void OTCClient::HandlePositionChanged(Position1* stored)
{
    DispatchTargets::PositionsPanel().Call(stored);
    // The account and instrument of a stored record never change.
    const int32_t account = stored->Account;
    const INSTRUMENT instrument = stored->Instrument;
    if (HedgeTarget* desk = DispatchTargets::GetHedgeManager(DispatchTargets::DeskHedge)) {
        std::vector<AccountInstrumentHedge*> changed;
        desk->OnPosition(account, instrument, changed);
        UpdateHedgePanels(changed, DispatchTargets::DeskHedgePanel());
    }
    if (HedgeTarget* risk = DispatchTargets::GetHedgeManager(DispatchTargets::RiskHedge)) {
        std::vector<AccountInstrumentHedge*> changed;
        risk->OnPosition(account, instrument, changed);
        UpdateHedgePanels(changed, DispatchTargets::RiskMonitorPanel());
    }
}

// Used when the accounts change as a whole: no account or instrument is named, and each manager
// reports for itself which lines moved.
void OTCClient::HandleAccountsReplaced()
{
    if (HedgeTarget* desk = DispatchTargets::GetHedgeManager(DispatchTargets::DeskHedge)) {
        std::vector<AccountInstrumentHedge*> changed;
        desk->OnAccountsReplaced(changed);
        UpdateHedgePanels(changed, DispatchTargets::DeskHedgePanel());
    }
    if (HedgeTarget* risk = DispatchTargets::GetHedgeManager(DispatchTargets::RiskHedge)) {
        std::vector<AccountInstrumentHedge*> changed;
        risk->OnAccountsReplaced(changed);
        UpdateHedgePanels(changed, DispatchTargets::RiskMonitorPanel());
    }
}

// Files the counter's figures beside the local ones: subtype 4 brings a fund, 5 a position, and
// others are ignored. No panel or hedge manager is called from here.
void OTCClient::HandleCounterReply(uint8_t subtype, const char* payload, int length)
{
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts)
        return;
    if (subtype == 4) {
        Fund fund;
        if (ReadRecord(payload, length, fund) && accounts->IsAccountLoaded(fund.Account))
            accounts->CounterAccounts().AddFund(fund);
    } else if (subtype == 5) {
        Position1 position;
        if (ReadRecord(payload, length, position) && accounts->IsAccountLoaded(position.Account))
            accounts->CounterAccounts().AddPosition(position);
    }
}

void OTCClient::HandleOrderError(const TradeError& error)
{
    // An algorithm's child shows why it was refused.
    if (AlgoTarget* trader = DispatchTargets::GetAlgoTrader())
        trader->OnOrderError(error);
    OrderStore* store = OrderStore::Instance();
    if (!store)
        return;
    // A null result only skips the panel; the reason is still recorded for the day below.
    if (TradeError* stored = store->SetOrderError(error))
        DispatchTargets::OrderErrorsPanel().Call(stored);
    // The reason stays with the day's order through a restart.
    RecordDayOrderError(error);
}

/*
 * Serves one client link. Begin starts the link and its idle watch; after that each frame arrives
 * in OnMessage, which records it and passes it to a handler by type and subtype, while fragments
 * are joined first and recorded as one message. Handlers read the request, ask the core or its
 * database and queue a reply on the same link. A successful login stores the user's identity,
 * which later decides whether user information, the black list and problem reports are granted. A
 * receive or send error ends the session through the core, which destroys it on another thread.
 */
#include "DeskSession.h"

#include "DeskExtensions.h"
#include "DeskQuery.h"
#include "DeskServerCore.h"
#include "app/records/ZebOTCRspInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "net/ProtocolJson.h"
#include "net/ProtocolRecords.h"
#include "net/detail/AsioLink.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

// The log calls take constData() of this temporary, which is valid only until the end of the full
// statement.
QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

// A steady clock, so a change of the system time neither closes a link early nor keeps it open.
// The idle limits use it even when the heartbeats were given another clock.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

DeskSession::DeskSession(DeskServerCore& owner, bool sms) : core(owner), smsLink(sms), assembler(owner.Fragments())
{
    // A client that stops reading must not make the server hold its replies.
    SetSendQueueLimit(owner.Options().maxSendQueueBytes);
}

DeskSession::~DeskSession()
{
    // Shut down while the members that the handlers use still exist. The core's Stop may have done
    // it already.
    Shutdown();
}

boost::asio::ip::tcp::socket& DeskSession::Socket()
{
    return GetLink().socket;
}

void DeskSession::Begin(std::function<int64_t()> clock)
{
    // Set before Start; an empty function leaves the connection's own clock in place.
    if (clock)
        SetHeartbeatClock(std::move(clock));
    Start();
    Post([this] {
        SetDescription();
        LOG_INFO("Desk server: client %s:%d connected", RemoteAddressText().c_str(), RemotePort());
        BeginConnected();
        StartReceiving();
        // WatchIdle measures its deadlines from these two times, so both are set before its first
        // run.
        connectedMs = SteadyMs();
        heardMs = connectedMs;
        WatchIdle();
        // Reported last, so whoever waits for sessions is woken when the link is already set up.
        core.SessionUp();
    });
}

void DeskSession::OnReceive(const boost::system::error_code& error, std::size_t bytes)
{
    // Any bytes count, heartbeats too: the framing drops those before OnMessage.
    heardMs = SteadyMs();
    MessageConnection::OnReceive(error, bytes);
}

// Closes the link when a limit has passed, otherwise sets a timer for the nearest deadline and
// looks again. A link connected at 1000 with a login limit of 30000 is due at 31000: at 30400 the
// timer is set to 600 ms, and the check after it closes the link if there is still no user.
void DeskSession::WatchIdle()
{
    const DeskServerOptions& options = core.Options();
    // The verification-code link never logs in; the client keeps it open
    // between requests and its heartbeats show it is alive.
    const bool loginDue = !smsLink && options.loginTimeoutMs > 0;
    const bool silenceDue = options.silenceTimeoutMs > 0;
    // With both limits switched off no timer is ever made.
    if (!loginDue && !silenceDue)
        return;
    const int64_t now = SteadyMs();
    QString reason;
    int64_t next = INT64_MAX;
    // After a login this limit drops out and only the silence limit is left.
    if (loginDue && User().isEmpty()) {
        const int64_t deadline = connectedMs + options.loginTimeoutMs;
        if (now >= deadline)
            reason = QStringLiteral("not logged in within %1 ms").arg(options.loginTimeoutMs);
        next = std::min(next, deadline);
    }
    if (silenceDue) {
        const int64_t deadline = heardMs.load() + options.silenceTimeoutMs;
        // When both limits have passed, this reason replaces the login one in the log.
        if (now >= deadline)
            reason = QStringLiteral("nothing received for %1 ms").arg(options.silenceTimeoutMs);
        next = std::min(next, deadline);
    }
    if (!reason.isEmpty()) {
        LOG_WARN("Desk server: client %s:%d closed: %s", RemoteAddressText().c_str(), RemotePort(),
                 Utf8(reason).constData());
        Close();
        return;
    }
    // Reached by a logged-in link with no silence limit: nothing is left to watch, so the timer is
    // not set again.
    if (next == INT64_MAX)
        return;
    if (!idleTimer)
        idleTimer.reset(new boost::asio::steady_timer(GetLink().io));
    // At most a second late, so a silence is seen soon after its deadline.
    idleTimer->expires_after(std::chrono::milliseconds(std::clamp<int64_t>(next - now, 1, 1000)));
    idleTimer->async_wait([this](const boost::system::error_code& error) {
        // A cancelled wait or a closed link ends the watch here.
        if (!error && IsConnected())
            WatchIdle();
    });
}

void DeskSession::OnRecvError()
{
    // Either direction failing ends the whole link. The core accepts a second call, so it does not
    // matter if the other direction fails too.
    StopSending();
    core.SessionDown(this);
}

void DeskSession::OnSendError()
{
    StopSending();
    core.SessionDown(this);
}

void DeskSession::LogRecvError(const boost::system::error_code& error)
{
    // A client that leaves between two messages has simply closed its end;
    // one that leaves within a frame has broken it.
    if (error == boost::asio::error::eof && PartialFrameBytes() == 0) {
        LOG_INFO("Desk server: client %s:%d closed the link", RemoteAddressText().c_str(), RemotePort());
        return;
    }
    // The server closed the link itself (an idle link): said where it decided so.
    if (error == boost::asio::error::operation_aborted)
        return;
    MessageConnection::LogRecvError(error);
}

void DeskSession::OnDisconnected()
{
    LOG_INFO("Desk server: client %s:%d disconnected", RemoteAddressText().c_str(), RemotePort());
}

QString DeskSession::User() const
{
    // Returned as a copy made under the lock, because a later login on this link replaces the
    // text.
    std::lock_guard<std::mutex> lock(userMutex);
    return user;
}

QString DeskSession::Workstation() const
{
    std::lock_guard<std::mutex> lock(userMutex);
    return workstation;
}

QString DeskSession::MachineDigest() const
{
    std::lock_guard<std::mutex> lock(userMutex);
    return machineDigest;
}

void DeskSession::SendJson(uint8_t type, uint8_t subtype, const QJsonObject& object)
{
    // Sent as a single frame, which suits the short replies; the table query sends its rows in
    // fragments instead.
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    PushMessageInQueue(type, subtype, bytes.size(), bytes.constData());
}

void DeskSession::SendBytes(uint8_t type, uint8_t subtype, const QByteArray& bytes)
{
    PushMessageInQueue(type, subtype, bytes.size(), bytes.constData());
}

void DeskSession::SendFragmented(uint8_t type, uint8_t subtype, const QByteArray& bytes)
{
    FragmentAssembler::SendFragments(*this, type, subtype, bytes.constData(), bytes.size());
}

void DeskSession::OnMessage(const MessageHeader& header, const char* payload)
{
    // Without a payload the length counts as 0, whatever the header says, so the handlers' size
    // checks hold.
    const int length = payload ? header.Length : 0;
    // Type and subtype in one number: 15/6 becomes 15 * 256 + 6 = 3846. The extension tables use
    // the same keys.
    const int kind = header.Type * 256 + header.Subtype;
    const bool fragment = kind == 15 * 256 + 8 || kind == 15 * 256 + 10 || kind == 16 * 256 + 2 ||
                          Extensions().fragmented.count(kind) > 0;
    // Single fragments are not recorded here; HandleFragment records the joined message, so a
    // request shows up once in Received.
    if (!fragment)
        core.Record(header.Type, header.Subtype, payload, length);
    // This link answers code requests and lets the greeting pass in silence. Nothing else is
    // dispatched, so a login cannot happen on it.
    if (smsLink) {
        if (kind == 101 * 256 + 10)
            HandleVerificationRequest(payload, length);
        else if (kind != 3 * 256 + 1)
            LOG_WARN("Desk server: message %d/%d on the verification-code link not handled", header.Type,
                     header.Subtype);
        return;
    }
    switch (kind) {
    case 3 * 256 + 1:
        HandleGreeting(payload, length);
        return;
    case 0 * 256 + 0:
        HandleVersionCheck(payload, length);
        return;
    case 0 * 256 + 2:
        HandleRegister(payload, length);
        return;
    case 0 * 256 + 4:
        HandleLogin(payload, length);
        return;
    case 15 * 256 + 6:
        HandleTableQuery(payload, length);
        return;
    case 16 * 256 + 6:
        HandleBlackList(payload, length);
        return;
    case 15 * 256 + 8:
    case 15 * 256 + 10:
    case 16 * 256 + 2:
        HandleFragment(header, payload);
        return;
    default:
        // Reached by fragmented kinds that only the extensions define. They are tested before the
        // plain handlers, so a kind listed in both tables is treated as fragmented.
        if (fragment) {
            HandleFragment(header, payload);
            return;
        }
        if (const auto found = Extensions().plain.find(kind); found != Extensions().plain.end()) {
            found->second(*this, QByteArray(payload ? payload : "", length));
            return;
        }
        LOG_WARN("Desk server: message %d/%d (%d bytes) from %s:%d not handled", header.Type, header.Subtype, length,
                 RemoteAddressText().c_str(), RemotePort());
    }
}

void DeskSession::HandleGreeting(const char* payload, int length)
{
    // Only a payload shorter than the record is dropped; extra bytes after it are ignored. The
    // record is copied out because the payload need not be aligned for it.
    if (length < static_cast<int>(sizeof(ConnectionGreeting))) {
        LOG_WARN("Desk server: greeting of %d bytes from %s:%d dropped", length, RemoteAddressText().c_str(),
                 RemotePort());
        return;
    }
    ConnectionGreeting greeting;
    std::memcpy(&greeting, payload, sizeof greeting);
    LOG_INFO("Desk server: greeting %d %d from %s:%d", greeting.Flag, greeting.Value, RemoteAddressText().c_str(),
             RemotePort());
}

void DeskSession::HandleVersionCheck(const char* payload, int length)
{
    const QJsonObject request = PayloadObject(payload, length);
    LOG_INFO("Desk server: version check of %s %s", Utf8(ReplyText(request, "product")).constData(),
             Utf8(ReplyText(request, "appVersion")).constData());
    // Read anew for each check, so SetVersionReply takes effect from the next check on links
    // already open.
    const DeskServerCore::VersionReply version = core.Version();
    QJsonObject reply;
    // An error text takes precedence: the reply then has status 0 and says nothing about updates.
    if (!version.error.isEmpty()) {
        reply.insert("status", "0");
        reply.insert("errorMsg", version.error);
    } else {
        reply.insert("status", "1");
        reply.insert("isRequiredUpdated", version.updateRequired ? "1" : "0");
        if (version.updateRequired)
            reply.insert("downloadurl", version.downloadUrl);
    }
    SendJson(0, 1, reply);
}

void DeskSession::HandleLogin(const char* payload, int length)
{
    // A request too short for the record gets no reply, only a log line.
    if (length < static_cast<int>(sizeof(LoginRequest))) {
        LOG_WARN("Desk server: login request of %d bytes from %s:%d dropped", length, RemoteAddressText().c_str(),
                 RemotePort());
        return;
    }
    LoginRequest request;
    std::memcpy(&request, payload, sizeof request);
    const QString name = QString::fromUtf8(RecordText(request.UserName));
    ZebOTCRspInfo reply;
    // The word "change" in the address field turns the login record into a password change. That
    // branch does not set the user, so a link that has only changed a password is still not logged
    // in.
    if (RecordText(request.IpAddress) == "change") {
        // The change form: the new hash where the password goes, the current
        // one in the processor field.
        const DeskLogin change =
            core.Database().ChangePassword(name, RecordText(request.CpuId), RecordText(request.PasswordMd5));
        reply.ResultCode = change.code;
        reply.RequestKind = 0;
        CopyToField(reply.Message, sizeof reply.Message, change.message);
        LOG_INFO("Desk server: password change of %s: result %d", Utf8(name).constData(), change.code);
    } else {
        const DeskLogin login = core.Database().Login(name, RecordText(request.PasswordMd5));
        reply.ResultCode = login.code;
        reply.UserKind = login.userKind;
        reply.Account = login.account;
        reply.RequestKind = 1;
        CopyToField(reply.Message, sizeof reply.Message, login.message);
        LOG_INFO("Desk server: login of %s from %s:%d: result %d", Utf8(name).constData(), RemoteAddressText().c_str(),
                 RemotePort(), login.code);
        // Only result codes 4 and 7 tie the user to this link. Any other code leaves the link's
        // identity as it was, and the login deadline of a link without a user goes on running.
        if (login.code == 4 || login.code == 7) {
            // An earlier workstation is known by its machine only, kept as a
            // digest (the identifiers need not be stored); it names the fills
            // such a workstation had booked before it sent an id of its own.
            QCryptographicHash machine(QCryptographicHash::Sha1);
            for (const QByteArray& field :
                 {RecordText(request.MacAddress), RecordText(request.DiskSerial), RecordText(request.CpuId)}) {
                machine.addData(field);
                // The separator keeps field borders apart: "ab" and "c" give "ab|c|", while "a"
                // and "bc" give "a|bc|", so their digests differ.
                machine.addData("|", 1);
            }
            const QString digest = QString::fromLatin1(machine.result().toHex());
            const QByteArray id = LoginWorkstationId(request);
            // The three values change under one lock, and only after the digest and id have been
            // worked out.
            std::lock_guard<std::mutex> lock(userMutex);
            user = name;
            // The id sent by the workstation is preferred; the digest stands in when there is
            // none, so the field is filled after every successful login.
            workstation = id.isEmpty() ? digest : QString::fromLatin1(id);
            machineDigest = digest;
        }
    }
    // Queued after the identity is stored, so a client that asks for its user information as soon
    // as this reply arrives is already known.
    PushMessageInQueue(0, 5, sizeof reply, &reply);
}

void DeskSession::HandleRegister(const char* payload, int length)
{
    if (length < static_cast<int>(sizeof(RegisterRequest))) {
        LOG_WARN("Desk server: registration of %d bytes from %s:%d dropped", length, RemoteAddressText().c_str(),
                 RemotePort());
        return;
    }
    RegisterRequest request;
    std::memcpy(&request, payload, sizeof request);
    const QString phone = QString::fromUtf8(RecordText(request.Phone));
    const QString code = QString::fromUtf8(RecordText(request.SmsCode));
    DeskLogin result;
    // The code is checked before the database is touched: a wrong code gives result 1 and
    // registers nothing.
    if (!core.CheckCode(phone, code)) {
        result.code = 1;
        result.message = QStringLiteral("验证码错误");
    } else {
        result = core.Database().Register(request.Kind, phone, RecordText(request.PasswordMd5));
    }
    ZebOTCRspInfo reply;
    reply.ResultCode = result.code;
    reply.UserKind = result.userKind;
    reply.Account = result.account;
    reply.RequestKind = request.Kind;
    CopyToField(reply.Message, sizeof reply.Message, result.message);
    LOG_INFO("Desk server: registration kind %d of %s: result %d", request.Kind, Utf8(phone).constData(), result.code);
    PushMessageInQueue(0, 3, sizeof reply, &reply);
}

void DeskSession::HandleVerificationRequest(const char* payload, int length)
{
    // Without a payload the phone is empty, which IssueCode refuses, so the client still gets an
    // answer.
    const QString phone = payload ? QString::fromUtf8(RecordText(payload, static_cast<size_t>(length))) : QString();
    const bool ok = core.IssueCode(phone);
    LOG_INFO("Desk server: verification code for %s: %s", Utf8(phone).constData(), ok ? "sent" : "refused");
    const char* answer = ok ? "1" : "0";
    // Two bytes go out: the digit and the zero that ends the string.
    PushMessageInQueue(101, 10, 2, answer);
}

void DeskSession::HandleTableQuery(const char* payload, int length)
{
    const QJsonObject request = PayloadObject(payload, length);
    const QJsonObject inner = request.value("sql").toObject();
    const QString table = inner.value("table").toString();
    const QString sql = inner.value("sql").toString();
    DeskQuery query = DeskQuery::Parse(table, sql);
    // The server's cap wins when it is lower: a client asking for 50000 rows with maxSyncRows at
    // 10000 gets at most 10000. A cap of 0 or less is taken as 1.
    if (query.kind == DeskQuery::SyncTable)
        query.limit = qMin(query.limit, qMax(1, core.Options().maxSyncRows));
    // User information is given only to the user logged in on this link. Changing the kind to
    // Refused, rather than returning, keeps to the common path below, so the client gets a 15/7
    // reply here too.
    if (query.kind == DeskQuery::UserInfo && (User().isEmpty() || User() != query.userId)) {
        query.kind = DeskQuery::Refused;
        query.error = QStringLiteral("not logged in as this user");
    }
    // The logged query is cut to 200 characters, since its length is up to the client.
    if (query.kind == DeskQuery::Refused)
        LOG_WARN("Desk server: query on %s refused (%s): %s", Utf8(table).constData(), Utf8(query.error).constData(),
                 Utf8(sql.left(200)).constData());
    const DeskRows rows = core.Database().Select(query);

    QJsonObject reply;
    reply.insert("table", table);
    reply.insert("status", rows.ok ? "1" : "0");
    reply.insert("errMsg", rows.error);
    reply.insert("fields", rows.ok ? rows.fields.join(',') : QString());
    // The separator stands only between rows: "a" and "b" become "a;$$;b", and a single row has
    // none.
    reply.insert("data", rows.rows.join(QStringLiteral(";$$;")));
    reply.insert("maxOpDatetime", rows.maxOpDatetime);
    if (query.kind == DeskQuery::UserInfo)
        reply.insert("downloadLimit", rows.downloadLimit);
    // Handed back as asked: the workstation tells its own requests' replies by it.
    if (request.contains("saveParams"))
        reply.insert("saveParams", request.value("saveParams"));
    const QByteArray bytes = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    LOG_INFO("Desk server: %d rows of %s to %s:%d (%d bytes)", static_cast<int>(rows.rows.size()),
             Utf8(table).constData(), RemoteAddressText().c_str(), RemotePort(), bytes.size());
    // Sent in fragments because one reply can carry thousands of rows.
    FragmentAssembler::SendFragments(*this, 15, 7, bytes.constData(), bytes.size());
}

void DeskSession::HandleBlackList(const char* payload, int length)
{
    const QJsonObject request = PayloadObject(payload, length);
    const QString table = request.value("table").toString();
    const QString name = request.value("user").toString();
    // A "data" key marks a request to save rather than read. OnMessage sends every 16/6 here, so
    // an extension for that kind is reached only through this call.
    if (request.contains("data")) {
        const auto save = Extensions().plain.find(16 * 256 + 6);
        if (save != Extensions().plain.end())
            save->second(*this, QByteArray(payload ? payload : "", length));
        else
            LOG_WARN("Desk server: saving a black list is not simulated");
        return;
    }
    QString text;
    // The conditions are tested in order, so the database is read only when a user asks for their
    // own list. Every other case gets status 0 with empty data.
    const bool ok = table == QLatin1String("account_user_login") && !name.isEmpty() && name == User() &&
                    core.Database().BlackList(name, &text);
    QJsonObject reply;
    reply.insert("table", table);
    reply.insert("data", ok ? text : QString());
    reply.insert("status", ok ? "1" : "0");
    SendJson(16, 7, reply);
}

void DeskSession::HandleFragment(const MessageHeader& header, const char* payload)
{
    // Nothing is returned until a message is complete. The type and subtype used below are those
    // of the fragment that completed it.
    const auto joined = assembler.AddFragment(payload, payload ? header.Length : 0);
    if (!joined)
        return;
    core.Record(header.Type, header.Subtype, joined->constData(), joined->size());
    // Problem reports are handled here before the extensions are searched. Other kinds, such as
    // 16/2, need an extension; without one the request is recorded and logged but gets no reply.
    if (header.Type == 15 && header.Subtype == 10) {
        HandleProblemReport(*joined);
        return;
    }
    const auto found = Extensions().fragmented.find(header.Type * 256 + header.Subtype);
    if (found != Extensions().fragmented.end()) {
        found->second(*this, *joined);
        return;
    }
    LOG_WARN("Desk server: %d/%d request of %d bytes not simulated", header.Type, header.Subtype,
             static_cast<int>(joined->size()));
}

// A problem report is stored only for the user logged in on this link; the
// 15/11 reply names the table with status 1 (stored) or 0 (refused).
void DeskSession::HandleProblemReport(const QByteArray& request)
{
    // The report's fields lie in an object under "sql". If that is missing, the table name is
    // empty and the first check below refuses the report.
    const QJsonObject report = PayloadObject(request).value(QStringLiteral("sql")).toObject();
    const QString table = report.value(QStringLiteral("table")).toString();
    const QString user = report.value(QStringLiteral("User")).toString();
    QString refusal;
    if (table != QLatin1String("log_user_bug"))
        refusal = QStringLiteral("unknown table");
    else if (User().isEmpty() || user != User())
        refusal = QStringLiteral("not logged in as this user");
    else if (report.value(QStringLiteral("Title")).toString().isEmpty())
        refusal = QStringLiteral("no title");
    // The database is called only when nothing was refused. With no refusal and ok false, the row
    // could not be stored: the log says "not stored" and the client gets status 0, as for a
    // refusal.
    const bool ok = refusal.isEmpty() && core.Database().AddBugReport(report);
    if (!refusal.isEmpty())
        LOG_WARN("Desk server: problem report from %s:%d refused (%s)", RemoteAddressText().c_str(), RemotePort(),
                 Utf8(refusal).constData());
    else
        LOG_INFO("Desk server: problem report of %s from %s:%d %s", Utf8(user).constData(),
                 RemoteAddressText().c_str(), RemotePort(), ok ? "stored" : "not stored");
    QJsonObject reply;
    reply.insert(QStringLiteral("table"), table);
    reply.insert(QStringLiteral("status"), ok ? QStringLiteral("1") : QStringLiteral("0"));
    SendJson(15, 11, reply);
}

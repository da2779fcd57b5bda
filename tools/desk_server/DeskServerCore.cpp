/*
 * Runs the two loopback listeners and keeps the state that all client sessions share. One thread
 * runs the accept context: it accepts a connection, checks the client caps, moves the socket into
 * a DeskSession and later destroys that session when it has ended. Sessions call back from their
 * own I/O threads to record messages, issue and check codes and report their end, so each group of
 * shared data has its own mutex. Start opens the database before the ports; Stop ends the accept
 * thread first, then the sessions, and closes the database last.
 */
#include "DeskServerCore.h"

#include "DeskSession.h"
#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"

#include <boost/asio/post.hpp>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>

#include <unistd.h>

namespace asio = boost::asio;
using boost::system::error_code;

DeskServerCore::DeskServerCore(DeskServerOptions opts)
    : options(std::move(opts)), fragmentBudget(std::make_shared<FragmentBudget>(options.maxPendingFragmentBytes))
{
    version.updateRequired = options.updateRequired;
    version.downloadUrl = options.downloadUrl;
    version.error = options.versionError;
}

DeskServerCore::~DeskServerCore()
{
    Stop();
}

bool DeskServerCore::Start(QString* error)
{
    // A second Start on a running server changes nothing and reports success.
    if (started)
        return true;
    QString reason;
    // Success is judged below by an empty reason, so any step that fails must leave a text in it.
    if (options.databaseFile.isEmpty()) {
        reason = QStringLiteral("no database file given");
    } else if (database.Open(options.databaseFile, &reason, options.demoMarketDays)) {
        if (!Listen(acceptor, options.port, &port, &reason) || !Listen(smsAcceptor, options.smsPort, &smsPort, &reason)) {
            // The server runs with both ports or with neither: when the second listen fails, the
            // first acceptor and the database are closed again.
            error_code ignored;
            acceptor.close(ignored);
            smsAcceptor.close(ignored);
            database.Close();
        }
    }
    if (!reason.isEmpty()) {
        LOG_ERROR("Desk server: %s", reason.toUtf8().constData());
        if (error)
            *error = reason;
        return false;
    }
    started = true;
    // Both accepts are pending before the thread starts; io.run() would return at once if it found
    // no work.
    AcceptNext(acceptor, false);
    AcceptNext(smsAcceptor, true);
    thread = std::thread([this] {
        for (;;) {
            try {
                // An exception thrown by a handler leaves run(), and the loop enters it again so
                // that accepting goes on. A normal return, as after io.stop(), ends the thread.
                io.run();
                return;
            } catch (const std::exception& e) {
                LOG_ERROR("Desk server: error in the accept thread: %s", e.what());
            } catch (...) {
                LOG_ERROR("Desk server: unknown error in the accept thread");
            }
        }
    });
    LOG_INFO("Desk server: listening on 127.0.0.1:%d, verification codes on 127.0.0.1:%d", port, smsPort);
    return true;
}

bool DeskServerCore::Listen(asio::ip::tcp::acceptor& on, uint16_t wanted, uint16_t* bound, QString* reason)
{
    error_code ec;
    // Port 0 lets the system choose a free port, which is why the bound port is read back from the
    // acceptor at the end.
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), wanted);
    on.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec still holds the first error when
    // it is reported.
    if (!ec)
        on.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        on.bind(endpoint, ec);
    if (!ec)
        on.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        *reason = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(wanted).arg(QString::fromStdString(ec.message()));
        return false;
    }
    *bound = on.local_endpoint().port();
    return true;
}

void DeskServerCore::Stop()
{
    if (!started)
        return;
    started = false;
    // Posted because the accept thread may be using the acceptors now. The stop that follows can
    // keep this handler from running, so the closes are repeated after the join.
    asio::post(io, [this] {
        error_code ignored;
        acceptor.close(ignored);
        smsAcceptor.close(ignored);
        retry.cancel();
    });
    io.stop();
    if (thread.joinable())
        thread.join();
    // With the thread joined nothing else uses the acceptors, and closing one that is already
    // closed does no harm.
    error_code ignored;
    acceptor.close(ignored);
    smsAcceptor.close(ignored);
    std::vector<std::shared_ptr<DeskSession>> closing;
    {
        // The list is taken out under the lock but the sessions are shut down without it: a
        // session ending on its I/O thread needs sessionMutex in SessionDown.
        std::lock_guard<std::mutex> lock(sessionMutex);
        closing.swap(sessions);
        sessionsChanged.notify_all();
    }
    for (auto& session : closing)
        session->Shutdown();
    closing.clear();
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        // Reset only now, because sessions that end during the shutdown still count themselves
        // down.
        served = 0;
        servedFrom.clear();
    }
    database.Close();
    LOG_INFO("Desk server: stopped");
}

void DeskServerCore::AcceptNext(asio::ip::tcp::acceptor& from, bool smsLink)
{
    // Accepted on the server's own context first: a connection that cannot
    // be served is closed here, and the accept goes on in any case.
    auto socket = std::make_shared<asio::ip::tcp::socket>(io);
    from.async_accept(*socket, [this, socket, &from, smsLink](const error_code& ec) {
        // Closing the acceptor ends the chain here; in every other case another accept is started,
        // at once or after the 100 ms wait.
        if (ec == asio::error::operation_aborted || !from.is_open())
            return;
        if (ec) {
            // Out of descriptors and the like: try again a little later.
            LOG_ERROR("Desk server: accept failed: %d %s", ec.value(), ec.message().c_str());
            // A timer per wait: the two acceptors may be retrying at once.
            auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(100));
            timer->async_wait([this, timer, &from, smsLink](const error_code& waited) {
                if (!waited)
                    AcceptNext(from, smsLink);
            });
            return;
        }
        Adopt(*socket, smsLink);
        AcceptNext(from, smsLink);
    });
}

void DeskServerCore::Adopt(asio::ip::tcp::socket& socket, bool smsLink)
{
    error_code ignored;
    const auto peer = socket.remote_endpoint(ignored);
    const std::string address = peer.address().to_string();
    const std::string who = address + ":" + std::to_string(peer.port());
    int serving = 0;
    int fromThere = 0;
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        // Adopt runs only on the accept thread, for both ports, so no other connection can be
        // counted between this check and the increment below. A session ending meanwhile can only
        // lower the numbers.
        serving = served;
        const auto found = servedFrom.find(address);
        fromThere = found == servedFrom.end() ? 0 : found->second;
    }
    // With maxClients at 128, the 128th link is still served and the 129th is closed.
    if (serving >= options.maxClients) {
        LOG_WARN("Desk server: connection from %s refused: %d clients are served already", who.c_str(), serving);
        socket.close(ignored);
        return;
    }
    if (fromThere >= options.maxClientsPerAddress) {
        LOG_WARN("Desk server: connection from %s refused: %d clients of that address are served already",
                 who.c_str(), fromThere);
        socket.close(ignored);
        return;
    }
    std::shared_ptr<DeskSession> session;
    bool counted = false;
    try {
        session = std::make_shared<DeskSession>(*this, smsLink);
        session->SetPeerAddress(address);
        // The descriptor is detached from the server's context so that the session's own socket
        // can take it over. Until assign succeeds nothing owns it, hence the plain close on
        // failure.
        const int handle = socket.release();
        error_code assigned;
        session->Socket().assign(asio::ip::tcp::v4(), handle, assigned);
        if (assigned) {
            ::close(handle);
            LOG_ERROR("Desk server: connection from %s closed: %s", who.c_str(), assigned.message().c_str());
            return;
        }
        std::function<int64_t()> clock;
        {
            std::lock_guard<std::mutex> lock(sessionMutex);
            // Copied under the lock, since SetHeartbeatClock may replace it from another thread.
            clock = heartbeatClock;
        }
        // Counted before Begin: the session may end (and be uncounted) at once.
        {
            std::lock_guard<std::mutex> lock(sessionMutex);
            ++served;
            ++servedFrom[address];
            sessions.push_back(session);
            counted = true;
        }
        session->Begin(clock);
    } catch (const std::exception& e) {
        // Out of descriptors or threads for the session's own I/O.
        LOG_ERROR("Desk server: connection from %s closed: no session for it: %s", who.c_str(), e.what());
        socket.close(ignored);
        // Undoes the count and the list entry made above. A session that was not yet counted is
        // simply released with the local pointer.
        if (counted)
            SessionDown(session.get());
    }
}

DeskServerCore::VersionReply DeskServerCore::Version() const
{
    std::lock_guard<std::mutex> lock(versionMutex);
    return version;
}

void DeskServerCore::SetVersion(const VersionReply& reply)
{
    std::lock_guard<std::mutex> lock(versionMutex);
    version = reply;
}

void DeskServerCore::SessionUp()
{
    std::lock_guard<std::mutex> lock(sessionMutex);
    sessionsChanged.notify_all();
}

void DeskServerCore::SessionDown(DeskSession* session)
{
    // A receive error and a send error can both lead here for one link; EndOnce keeps the counters
    // from being lowered twice. An address with two links goes from 2 to 1 and is then erased, so
    // the map holds only addresses being served.
    if (session->EndOnce()) {
        std::lock_guard<std::mutex> lock(sessionMutex);
        --served;
        const auto found = servedFrom.find(session->PeerAddress());
        if (found != servedFrom.end() && --found->second <= 0)
            servedFrom.erase(found);
    }
    // A session cannot end its own threads: the accept thread destroys it.
    asio::post(io, [this, session] {
        std::shared_ptr<DeskSession> gone;
        {
            std::lock_guard<std::mutex> lock(sessionMutex);
            // The raw pointer is only compared, not followed: on a second call for the same
            // session, or after Stop has taken the list, it may no longer be valid and the search
            // finds nothing.
            auto it = std::find_if(sessions.begin(), sessions.end(),
                                   [session](const std::shared_ptr<DeskSession>& s) { return s.get() == session; });
            if (it == sessions.end())
                return;
            gone = *it;
            sessions.erase(it);
            sessionsChanged.notify_all();
        }
        // Destroyed after the lock is released, because the destructor shuts the session down and
        // its threads may be waiting for sessionMutex.
        gone.reset();
    });
    // Wakes WaitForSessions now, without waiting for the accept thread to remove the session.
    std::lock_guard<std::mutex> lock(sessionMutex);
    sessionsChanged.notify_all();
}

std::vector<std::shared_ptr<DeskSession>> DeskServerCore::Sessions() const
{
    // The copy lets callers send or close without holding sessionMutex, and keeps each session
    // alive while they do.
    std::lock_guard<std::mutex> lock(sessionMutex);
    return sessions;
}

void DeskServerCore::Record(uint8_t type, uint8_t subtype, const char* payload, int length)
{
    DeskReceived entry;
    entry.type = type;
    entry.subtype = subtype;
    if (payload && length > 0) {
        // A negative limit counts as 0; the message is then recorded with an empty payload.
        const int64_t kept = std::min<int64_t>(length, std::max<int64_t>(options.maxRecordedBytes, 0));
        entry.payload = QByteArray(payload, static_cast<int>(kept));
    }
    std::lock_guard<std::mutex> lock(receivedMutex);
    receivedBytes += entry.payload.size();
    received.push_back(std::move(entry));
    // Drops from the oldest end. With a limit of 10 and payloads of 6 and then 5, the total of 11
    // removes the first and leaves 5. The newest entry stays in any case, having been cut to the
    // limit above.
    while (receivedBytes > options.maxRecordedBytes && received.size() > 1) {
        receivedBytes -= received.front().payload.size();
        received.pop_front();
    }
    receivedChanged.notify_all();
}

bool DeskServerCore::IssueCode(const QString& phone)
{
    // Mainland mobile numbers: eleven digits starting with 1.
    static const QRegularExpression mobile(QStringLiteral("^1[0-9]{10}$"));
    if (!mobile.match(phone).hasMatch())
        return false;
    std::lock_guard<std::mutex> lock(codeMutex);
    issuedCodes[phone] = options.verificationCode;
    return true;
}

void DeskServerCore::NotePushedTick(const Tick& tick)
{
    // A price that is not finite or not positive is skipped, so the last usable price stays in
    // force.
    if (!std::isfinite(tick.Last) || tick.Last <= 0.0)
        return;
    std::lock_guard<std::mutex> lock(pricesMutex);
    pushedPrices[tick.Instrument] = tick.Last;
}

bool DeskServerCore::LastPushedPrice(int64_t instrument, double* price) const
{
    std::lock_guard<std::mutex> lock(pricesMutex);
    const auto found = pushedPrices.find(instrument);
    if (found == pushedPrices.end())
        return false;
    *price = found->second;
    return true;
}

bool DeskServerCore::CheckCode(const QString& phone, const QString& code) const
{
    std::lock_guard<std::mutex> lock(codeMutex);
    const auto it = issuedCodes.find(phone);
    // An empty code is refused on its own account, whatever was issued to the phone.
    return it != issuedCodes.end() && !code.isEmpty() && it->second == code;
}

std::shared_ptr<ChaosBoard> DeskServerCore::Chaos() const
{
    // The returned pointer keeps the board alive for a session that is using it while SetChaos
    // puts another in place.
    std::lock_guard<std::mutex> lock(chaosMutex);
    return chaos;
}

void DeskServerCore::SetChaos(std::vector<ChaosRule> rules)
{
    // The texts are collected before the rules are moved into the board below.
    QStringList texts;
    for (const ChaosRule& rule : rules)
        texts << rule.Text();
    LOG_WARN("Desk server: chaos rules %s", texts.isEmpty() ? "none" : texts.join(',').toUtf8().constData());
    std::lock_guard<std::mutex> lock(chaosMutex);
    chaos = rules.empty() ? nullptr : std::make_shared<ChaosBoard>(std::move(rules));
}

#include "DeskServerCore.h"

#include "DeskSession.h"
#include "foundation/Logger.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
constexpr size_t kReceivedKept = 10000;
}

DeskServerCore::DeskServerCore(DeskServerOptions opts) : options(std::move(opts))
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
    if (started)
        return true;
    QString reason;
    if (options.databaseFile.isEmpty()) {
        reason = QStringLiteral("no database file given");
    } else if (database.Open(options.databaseFile, &reason)) {
        error_code ec;
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), options.port);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec)
            acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor.bind(endpoint, ec);
        if (!ec)
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            reason = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                         .arg(options.port)
                         .arg(QString::fromStdString(ec.message()));
            error_code ignored;
            acceptor.close(ignored);
            database.Close();
        } else {
            port = acceptor.local_endpoint().port();
        }
    }
    if (!reason.isEmpty()) {
        LOG_ERROR("Desk server: %s", reason.toUtf8().constData());
        if (error)
            *error = reason;
        return false;
    }
    started = true;
    AcceptNext();
    thread = std::thread([this] {
        for (;;) {
            try {
                io.run();
                return;
            } catch (const std::exception& e) {
                LOG_ERROR("Desk server: error in the accept thread: %s", e.what());
            } catch (...) {
                LOG_ERROR("Desk server: unknown error in the accept thread");
            }
        }
    });
    LOG_INFO("Desk server: listening on 127.0.0.1:%d", port);
    return true;
}

void DeskServerCore::Stop()
{
    if (!started)
        return;
    started = false;
    asio::post(io, [this] {
        error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
    });
    io.stop();
    if (thread.joinable())
        thread.join();
    error_code ignored;
    acceptor.close(ignored);
    std::vector<std::shared_ptr<DeskSession>> closing;
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        closing.swap(sessions);
        sessionsChanged.notify_all();
    }
    for (auto& session : closing)
        session->Shutdown();
    closing.clear();
    database.Close();
    LOG_INFO("Desk server: stopped");
}

void DeskServerCore::AcceptNext()
{
    auto session = std::make_shared<DeskSession>(*this);
    acceptor.async_accept(session->Socket(), [this, session](const error_code& ec) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors and the like: try again a little later.
            LOG_ERROR("Desk server: accept failed: %d %s", ec.value(), ec.message().c_str());
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this](const error_code& waited) {
                if (!waited)
                    AcceptNext();
            });
            return;
        }
        std::function<int64_t()> clock;
        {
            std::lock_guard<std::mutex> lock(sessionMutex);
            sessions.push_back(session);
            clock = heartbeatClock;
        }
        session->Begin(clock);
        AcceptNext();
    });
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
    // A session cannot end its own threads: the accept thread destroys it.
    asio::post(io, [this, session] {
        std::shared_ptr<DeskSession> gone;
        {
            std::lock_guard<std::mutex> lock(sessionMutex);
            auto it = std::find_if(sessions.begin(), sessions.end(),
                                   [session](const std::shared_ptr<DeskSession>& s) { return s.get() == session; });
            if (it == sessions.end())
                return;
            gone = *it;
            sessions.erase(it);
            sessionsChanged.notify_all();
        }
        gone.reset();
    });
    std::lock_guard<std::mutex> lock(sessionMutex);
    sessionsChanged.notify_all();
}

std::vector<std::shared_ptr<DeskSession>> DeskServerCore::Sessions() const
{
    std::lock_guard<std::mutex> lock(sessionMutex);
    return sessions;
}

void DeskServerCore::Record(uint8_t type, uint8_t subtype, const char* payload, int length)
{
    DeskReceived entry;
    entry.type = type;
    entry.subtype = subtype;
    if (payload && length > 0)
        entry.payload = QByteArray(payload, length);
    std::lock_guard<std::mutex> lock(receivedMutex);
    received.push_back(std::move(entry));
    while (received.size() > kReceivedKept)
        received.pop_front();
    receivedChanged.notify_all();
}

/*
 * Forwards the simulator's public interface to a DeskServerCore, which owns the links, the
 * database and the threads. The push calls work on a copy of the session list, queue one message
 * per connected client and return how many took it, so they do not wait for clients to read.
 * Waiting and reading back go through the core's own mutexes and condition variables. The only
 * state kept here is the size and result of the last tick batch, which decides how the next one is
 * logged.
 */
#include "DeskServer.h"

#include "DeskServerCore.h"
#include "DeskSession.h"
#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"

#include <chrono>

DeskServer::DeskServer(DeskServerOptions options) : core(new DeskServerCore(std::move(options))) {}

DeskServer::~DeskServer() = default;

bool DeskServer::Start(QString* error)
{
    return core->Start(error);
}

void DeskServer::Stop()
{
    core->Stop();
}

uint16_t DeskServer::Port() const
{
    return core->port;
}

uint16_t DeskServer::SmsPort() const
{
    return core->smsPort;
}

std::string DeskServer::ListenAddress() const
{
    return "127.0.0.1";
}

void DeskServer::SetVersionReply(bool updateRequired, const QString& downloadUrl, const QString& versionError)
{
    DeskServerCore::VersionReply reply;
    reply.updateRequired = updateRequired;
    reply.downloadUrl = downloadUrl;
    reply.error = versionError;
    core->SetVersion(reply);
}

void DeskServer::SetHeartbeatClock(std::function<int64_t()> clock)
{
    // Adopt copies the clock under this same mutex. A link that has already begun keeps the clock
    // it was given.
    std::lock_guard<std::mutex> lock(core->sessionMutex);
    core->heartbeatClock = std::move(clock);
}

bool DeskServer::SetChaos(const QString& text, QString* error)
{
    // Parsed into a local list, so the core's rules are replaced only once the whole text has been
    // understood.
    std::vector<ChaosRule> rules;
    if (!ParseChaosRules(text, &rules, error))
        return false;
    core->SetChaos(std::move(rules));
    return true;
}

int DeskServer::SessionCount() const
{
    int count = 0;
    // Sessions() hands out a copy of the shared pointers, so a session that ends meanwhile stays
    // alive until the loop is done.
    for (const auto& session : core->Sessions())
        if (session->IsConnected())
            ++count;
    return count;
}

bool DeskServer::WaitForSessions(int count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (SessionCount() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The count was taken before this lock, so a notification in between can be missed.
        // Waiting 20 ms at most bounds that delay; the timeout can be overrun by about as much.
        std::unique_lock<std::mutex> lock(core->sessionMutex);
        core->sessionsChanged.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

int DeskServer::Push(uint8_t type, uint8_t subtype, const void* data, int length)
{
    int sent = 0;
    for (const auto& session : core->Sessions())
        if (session->IsConnected() && session->PushMessageInQueue(type, subtype, length, data))
            ++sent;
    return sent;
}

int DeskServer::PushFragmented(uint8_t type, uint8_t subtype, const QByteArray& data)
{
    int sent = 0;
    for (const auto& session : core->Sessions())
        if (session->IsConnected() &&
            FragmentAssembler::SendFragments(*session, type, subtype, data.constData(), data.size()) > 0)
            ++sent;
    return sent;
}

int DeskServer::PushTick(const Tick& tick)
{
    // Noted before sending and whether or not a client is connected, so the counter has a price
    // even when the result is 0.
    core->NotePushedTick(tick);
    return Push(4, 0, &tick, sizeof tick);
}

int DeskServer::PushTicks(const std::vector<Tick>& ticks)
{
    int sent = 0;
    // Adds up clients per tick: 3 ticks with 2 clients taking each give 6.
    for (const Tick& tick : ticks)
        sent += PushTick(tick);
    if (ticks.empty())
        return sent;
    const int count = static_cast<int>(ticks.size());
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(tickLogMutex);
        // Both figures start at -1, which no batch can produce, so the first batch is logged at
        // info level.
        changed = count != loggedTicks || sent != loggedSent;
        loggedTicks = count;
        loggedSent = sent;
    }
    if (changed)
        LOG_INFO("Desk server: %d ticks, %d sent", count, sent);
    else
        LOG_DEBUG("Desk server: %d ticks, %d sent", count, sent);
    return sent;
}

int DeskServer::PushOrder(const Order& order)
{
    return Push(6, 0, &order, sizeof order);
}

int DeskServer::PushTrade(const Trade& trade)
{
    return Push(7, 0, &trade, sizeof trade);
}

int DeskServer::PushFund(const Fund& fund)
{
    return Push(8, 0, &fund, sizeof fund);
}

int DeskServer::PushPosition(const Position1& position)
{
    return Push(8, 1, &position, sizeof position);
}

void DeskServer::DropClients()
{
    for (const auto& session : core->Sessions())
        session->Close();
}

std::vector<DeskReceived> DeskServer::Received() const
{
    std::lock_guard<std::mutex> lock(core->receivedMutex);
    return std::vector<DeskReceived>(core->received.begin(), core->received.end());
}

bool DeskServer::WaitForReceived(uint8_t type, uint8_t subtype, int timeoutMs, DeskReceived* found) const
{
    std::unique_lock<std::mutex> lock(core->receivedMutex);
    // The predicate is tested before any waiting, so a message already recorded is found at once.
    // With several matches the oldest is copied out.
    const bool ok = core->receivedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const DeskReceived& r : core->received)
            if (r.type == type && r.subtype == subtype) {
                if (found)
                    *found = r;
                return true;
            }
        return false;
    });
    return ok;
}

void DeskServer::ClearReceived()
{
    std::lock_guard<std::mutex> lock(core->receivedMutex);
    core->received.clear();
    // Record trims the queue by this total, so it has to be reset together with the queue.
    core->receivedBytes = 0;
}

int64_t DeskServer::PendingFragmentBytes() const
{
    return core->Fragments()->Used();
}

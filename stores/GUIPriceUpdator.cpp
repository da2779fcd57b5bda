/*
 * Keeps, for each instrument, the set of windows that want its ticks, and passes an incoming tick
 * to those whose active flag is set. Both ways of registering go through AddListener, which
 * announces an instrument to the server when it creates the entry. Registration, removal and
 * delivery share one mutex, so a removal waits for a delivery under way.
 */
#include "stores/GUIPriceUpdator.h"

#include "foundation/Logger.h"

#include <new>
#include <utility>

GUIPriceUpdator::GUIPriceUpdator(TickServerRequests serverRequests)
    : requests(std::move(serverRequests))
{
    LOG_INFO("GUIPriceUpdator is created.");
}

bool GUIPriceUpdator::AddListener(INSTRUMENT id, ToUpdate* listener)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = listeners.find(id);
    if (it == listeners.end()) {
        try {
            it = listeners.emplace(id, std::set<ToUpdate*>()).first;
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Runs with the mutex held, and std::mutex is not recursive, so this function must not
        // call back into the updater.
        if (requests.registerInstrument)
            requests.registerInstrument(id);
    }
    it->second.insert(listener);
    return true;
}

bool GUIPriceUpdator::RegisterAndRequest(INSTRUMENT id, ToUpdate* listener)
{
    if (!AddListener(id, listener))
        return false;
    // Sent on each call, even for a listener already in the set, and after AddListener has
    // released the mutex.
    if (requests.subscribeTick)
        requests.subscribeTick(id);
    return true;
}

bool GUIPriceUpdator::Register(INSTRUMENT id, ToUpdate* listener)
{
    return AddListener(id, listener);
}

bool GUIPriceUpdator::UnregisterAll(ToUpdate* listener)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = listeners.begin(); it != listeners.end();) {
        it->second.erase(listener);
        // The entry goes with its last listener, so a later registration of the instrument is
        // announced to the server again.
        if (it->second.empty())
            it = listeners.erase(it);
        else
            ++it;
    }
    return false;
}

void GUIPriceUpdator::OnTick(const Tick& tick)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (tick.Status == MS_NotInitialised) {
        LOG_CRITICAL("Recv Invalid price: %lld", static_cast<long long>(tick.Instrument));
        return;
    }
    const auto it = listeners.find(tick.Instrument);
    if (it == listeners.end())
        return;
    for (ToUpdate* listener : it->second)
        if (listener->active.load())
            listener->UpdatePrice(tick);
}

size_t GUIPriceUpdator::ListenerCount(INSTRUMENT id)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = listeners.find(id);
    return it == listeners.end() ? 0 : it->second.size();
}

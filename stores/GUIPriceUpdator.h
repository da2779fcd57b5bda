#pragma once

#include "app/records/TradingRecords.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

// A window that shows live prices. The updater calls UpdatePrice on the thread
// that delivered the tick, under the updater's lock: an implementation only
// re-emits the tick as a queued signal and never calls back into the updater.
class ToUpdate
{
public:
    virtual void UpdatePrice(const Tick& tick) = 0;

    // Set by the owner when it wants ticks; cleared to pause delivery.
    std::atomic<bool> active{false};

protected:
    ToUpdate() = default;
    ~ToUpdate() = default;  // never deleted through the interface
};

// What the updater asks of the server link: the one-time registration of an
// instrument's prices (message 4/3) and the tick subscription (4/1). The
// application fills them with its facade functions; empty ones do nothing.
struct TickServerRequests
{
    std::function<void(INSTRUMENT)> registerInstrument;
    std::function<void(INSTRUMENT)> subscribeTick;
};

// Fans received ticks out to the windows that listen for their instruments.
class GUIPriceUpdator
{
public:
    explicit GUIPriceUpdator(TickServerRequests requests = {});
    GUIPriceUpdator(const GUIPriceUpdator&) = delete;
    GUIPriceUpdator& operator=(const GUIPriceUpdator&) = delete;

    // Adds the listener and subscribes the instrument's ticks at the server.
    bool RegisterAndRequest(INSTRUMENT id, ToUpdate* listener);
    // Adds the listener; the first listener of an instrument registers it at
    // the server.
    bool Register(INSTRUMENT id, ToUpdate* listener);
    // Removes the listener everywhere; always false. Once it returns, no
    // delivery to the listener is in progress and the owner may destroy it.
    bool UnregisterAll(ToUpdate* listener);
    // Delivers one tick to the active listeners of its instrument.
    void OnTick(const Tick& tick);

    // Listeners of an instrument now (0 when it is not in the updater).
    size_t ListenerCount(INSTRUMENT id);

private:
    bool AddListener(INSTRUMENT id, ToUpdate* listener);

    TickServerRequests requests;
    std::unordered_map<INSTRUMENT, std::set<ToUpdate*>> listeners;
    std::mutex mutex;
};

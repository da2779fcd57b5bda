/*
 * Keeps one record per instrument in a deque and finds it through a hash map of pointers into that
 * deque. Init lays down blank records, Update overwrites them in place, and readers copy them out,
 * all under one mutex. Records are not removed, which is what keeps the handed-out addresses
 * valid.
 */
#include "stores/TickStore.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
// Atomic so that threads can fetch the pointer while it is being set. It does not own the store:
// SetInstance deletes nothing.
std::atomic<TickStore*> theStore{nullptr};
}

TickStore* TickStore::Instance()
{
    return theStore.load();
}

void TickStore::SetInstance(TickStore* store)
{
    theStore.store(store);
}

void TickStore::Init(const std::vector<INSTRUMENT>& ids)
{
    std::lock_guard<std::mutex> guard(lock);
    for (INSTRUMENT id : ids) {
        // Skipping known ids also means a second Init leaves ticks already received as they are.
        if (byInstrument.count(id))
            continue;
        records.emplace_back();
        Tick* tick = &records.back();
        // The fill has to precede the two assignments, which it would otherwise wipe out.
        std::memset(static_cast<void*>(tick), 0xFF, sizeof(Tick));
        tick->Instrument = id;
        tick->Status = MS_NotInitialised;
        byInstrument.emplace(id, tick);
    }
}

Tick* TickStore::Find(INSTRUMENT id)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = byInstrument.find(id);
    return it == byInstrument.end() ? nullptr : it->second;
}

bool TickStore::Get(INSTRUMENT id, Tick& out) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = byInstrument.find(id);
    if (it == byInstrument.end())
        return false;
    std::memcpy(static_cast<void*>(&out), it->second, sizeof(Tick));
    return true;
}

// Takes the same lock as Update, so the copy cannot mix the bytes of two ticks.
void TickStore::Read(const Tick* stored, Tick& out) const
{
    std::lock_guard<std::mutex> guard(lock);
    std::memcpy(static_cast<void*>(&out), stored, sizeof(Tick));
}

bool TickStore::ReadStored(const Tick* stored, Tick& out)
{
    if (!stored)
        return false;
    if (TickStore* store = Instance())
        store->Read(stored, out);
    else
        std::memcpy(static_cast<void*>(&out), stored, sizeof(Tick));
    return true;
}

bool TickStore::Update(const Tick& tick)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = byInstrument.find(tick.Instrument);
    if (it != byInstrument.end()) {
        // Copying into the existing record, rather than replacing it, keeps pointers from Find
        // current.
        std::memcpy(static_cast<void*>(it->second), &tick, sizeof(Tick));
        return true;
    }
    // A deque's push_back leaves existing elements where they are; a vector could move them and
    // break the pointers in the map.
    records.push_back(tick);
    byInstrument.emplace(tick.Instrument, &records.back());
    return false;
}

// Appends addresses in the map's unspecified order. The status is tested only now, and the
// contents may change once the lock is released.
void TickStore::CollectValid(std::vector<Tick*>& out)
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& item : byInstrument)
        if (item.second->Status != MS_NotInitialised)
            out.push_back(item.second);
}

// All copies are made under one hold of the lock, so they show the store at a single moment.
void TickStore::CollectValidCopies(std::vector<Tick>& out) const
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& item : byInstrument)
        if (item.second->Status != MS_NotInitialised)
            out.push_back(*item.second);
}

size_t TickStore::Size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return byInstrument.size();
}

#pragma once

#include "app/records/TradingRecords.h"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

// The latest tick of every instrument, overwritten by every tick received.
//
// Threads: the network thread updates while the GUI thread, the hedge
// managers and the pricing workers read. The map and every stored record are
// guarded by the store's lock; a record's address stays valid for the life of
// the store, but its contents are read only through Get, Read or the copying
// collectors, never straight through the address while ticks arrive.
class TickStore
{
public:
    TickStore() = default;
    TickStore(const TickStore&) = delete;
    TickStore& operator=(const TickStore&) = delete;

    // The process-wide store (null until the market data is initialised).
    static TickStore* Instance();
    static void SetInstance(TickStore* store);

    // One record per id, every byte 0xFF (NaN prices, -1 quantities), with the
    // instrument set and market status 255. An id given twice keeps its first.
    void Init(const std::vector<INSTRUMENT>& ids);
    // The stored record's address, or null.
    Tick* Find(INSTRUMENT id);
    // A copy of the stored record taken under the lock; false when absent.
    bool Get(INSTRUMENT id, Tick& out) const;
    // A copy of a record that Find or CollectValid handed out.
    void Read(const Tick* stored, Tick& out) const;
    // The same through the process-wide store's lock (a plain copy when there
    // is none, as in tools that keep their own ticks); false for null.
    static bool ReadStored(const Tick* stored, Tick& out);
    // Copies the whole tick over the stored one: true when the instrument was
    // stored, false when a new record was made for it.
    bool Update(const Tick& tick);
    // Every stored tick whose market status is not 255.
    void CollectValid(std::vector<Tick*>& out);
    void CollectValidCopies(std::vector<Tick>& out) const;
    size_t Size() const;

private:
    // A plain mutex: the copies it guards are short, and a readers-first lock
    // could keep the network thread's updates waiting behind busy readers.
    mutable std::mutex lock;
    std::unordered_map<INSTRUMENT, Tick*> byInstrument;
    std::deque<Tick> records;  // stable addresses
};

/*
 * Holds the hedge candidates of each underlying and hands out plain pointers to them. Build fills
 * the map once from the stored correlations; after that Update changes a link in place or appends
 * one, and reports a changed default to the listener. One mutex guards the links, the built flag
 * and the listener, but not a link's fields once a look-up has returned its pointer. Ticks are
 * read apart from the map, through the link and the current tick store.
 */
#include "stores/HedgeInstrumentMap.h"

#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

bool ReadHedgeLinkTick(const HedgeLink& link, Tick& out)
{
    const TickStore* store = TickStore::Instance();
    if (link.HedgeTick && (link.TickSource == store || !store))
        return TickStore::ReadStored(link.HedgeTick, out);
    // A record of a store a new login replaced is never written again.
    return store && store->Get(link.Hedge, out);
}

HedgeInstrumentMap& HedgeInstrumentMap::Instance()
{
    static HedgeInstrumentMap map;
    return map;
}

void HedgeInstrumentMap::Build()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (built)
            return;
        // Set before the records are read, so a second Build returns at once, even while the first
        // is still loading. The lock ends with this block because Add takes the same mutex.
        built = true;
    }
    std::vector<CorrelationRecord> records;
    LoadCorrelationRecords(records);
    Add(records);
}

void HedgeInstrumentMap::Add(const std::vector<CorrelationRecord>& records)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const CorrelationRecord& record : records)
        AddLocked(record);
}

void HedgeInstrumentMap::AddLocked(const CorrelationRecord& record)
{
    TickStore* ticks = TickStore::Instance();
    auto link = std::make_unique<HedgeLink>();
    link->Date = record.Date;
    link->Underlying = record.Origin;
    link->Hedge = record.Target;
    link->IsDefault = record.IsDefault;
    link->Multiplier = GetContractMultiplier(record.Target);
    // A null here is no dead end: ReadHedgeLinkTick then asks the current store by instrument.
    link->HedgeTick = ticks ? ticks->Find(record.Target) : nullptr;
    link->TickSource = ticks;
    links[record.Origin].push_back(std::move(link));
}

void HedgeInstrumentMap::Update(const CorrelationRecord& record)
{
    const HedgeLink* before = nullptr;
    const HedgeLink* after = nullptr;
    DefaultListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!built || record.Origin == 0 || record.Target == 0)
            return;
        // Must come before the list is taken, since links[] creates an empty one for a new
        // underlying. FindDefaultLocked counts an empty list as no link.
        before = FindDefaultLocked(record.Origin);
        std::vector<std::unique_ptr<HedgeLink>>& list = links[record.Origin];
        HedgeLink* same = nullptr;
        for (const auto& link : list)
            if (link->Hedge == record.Target && !same)
                same = link.get();
        // An older date than the link's is not the pair's newest row: it
        // takes nothing from the pair's link nor the default from the others.
        if (same && record.Date < same->Date)
            return;
        if (record.IsDefault)
            for (const auto& link : list)
                if (link.get() != same)
                    link->IsDefault = 0;
        if (same) {
            // The hedge instrument is unchanged, so its multiplier and tick record stay as they
            // are.
            same->Date = record.Date;
            same->IsDefault = record.IsDefault;
        } else {
            AddLocked(record);
        }
        // With links A (default) and B, a default row for B gives before A and after B. A later
        // row that clears B's flag gives A again, as the first link.
        after = FindDefaultLocked(record.Origin);
        listener = defaultListener;
    }
    // Compares addresses, so a new date alone is not reported. The listener is a copy called
    // without the lock, which lets it look links up.
    if (before != after && listener)
        listener(record.Origin, before, after);
}

void HedgeInstrumentMap::SetDefaultListener(DefaultListener listener)
{
    std::lock_guard<std::mutex> lock(mutex);
    defaultListener = std::move(listener);
}

void HedgeInstrumentMap::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    links.clear();
    built = false;
}

const HedgeLink* HedgeInstrumentMap::Find(INSTRUMENT underlying, INSTRUMENT hedge) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = links.find(underlying);
    if (found == links.end())
        return nullptr;
    for (const auto& link : found->second)
        if (link->Hedge == hedge)
            return link.get();
    return nullptr;
}

const HedgeLink* HedgeInstrumentMap::FindDefault(INSTRUMENT underlying) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return FindDefaultLocked(underlying);
}

const HedgeLink* HedgeInstrumentMap::FindDefaultLocked(INSTRUMENT underlying) const
{
    const auto found = links.find(underlying);
    if (found == links.end() || found->second.empty())
        return nullptr;
    for (const auto& link : found->second)
        if (link->IsDefault)
            return link.get();
    return found->second.front().get();
}

void HedgeInstrumentMap::List(INSTRUMENT underlying, std::vector<const HedgeLink*>& out) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = links.find(underlying);
    if (found == links.end())
        return;
    // Appends without clearing, so the caller passes an empty vector to get this underlying's
    // links alone.
    for (const auto& link : found->second)
        out.push_back(link.get());
}

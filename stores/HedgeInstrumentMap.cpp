#include "stores/HedgeInstrumentMap.h"

#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

HedgeInstrumentMap& HedgeInstrumentMap::Instance()
{
    static HedgeInstrumentMap map;
    return map;
}

void HedgeInstrumentMap::Build()
{
    if (built)
        return;
    built = true;
    std::vector<CorrelationRecord> records;
    LoadCorrelationRecords(records);
    Add(records);
}

void HedgeInstrumentMap::Add(const std::vector<CorrelationRecord>& records)
{
    TickStore* ticks = TickStore::Instance();
    for (const CorrelationRecord& record : records) {
        auto link = std::make_unique<HedgeLink>();
        link->Date = record.Date;
        link->Underlying = record.Origin;
        link->Hedge = record.Target;
        link->Correlation = record.Correlation;
        link->Beta = record.Beta;
        link->IsDefault = record.IsDefault;
        link->Multiplier = GetContractMultiplier(record.Target);
        link->HedgeTick = ticks ? ticks->Find(record.Target) : nullptr;
        links[record.Origin].push_back(std::move(link));
    }
}

void HedgeInstrumentMap::UseTicks(TickStore* ticks)
{
    for (auto& underlying : links)
        for (auto& link : underlying.second)
            link->HedgeTick = ticks ? ticks->Find(link->Hedge) : nullptr;
}

void HedgeInstrumentMap::Clear()
{
    links.clear();
    built = false;
}

const HedgeLink* HedgeInstrumentMap::Find(INSTRUMENT underlying, INSTRUMENT hedge) const
{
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
    const auto found = links.find(underlying);
    if (found == links.end())
        return;
    for (const auto& link : found->second)
        out.push_back(link.get());
}

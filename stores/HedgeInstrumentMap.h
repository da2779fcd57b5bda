#pragma once

#include "stores/CorrelationRecords.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct Tick;
class TickStore;

// One candidate hedge of one underlying: the correlation record's pair, date
// and default flag, the hedge instrument's contract multiplier and its tick in
// the tick store. The record's correlation and beta stay in the table: no
// figure of the desk reads them.
struct HedgeLink
{
    int32_t Date = 0;
    INSTRUMENT Underlying = 0;
    INSTRUMENT Hedge = 0;
    uint8_t IsDefault = 0;
    double Multiplier = 1.0;  // 1 without a class record, -1 when the hedge is no security
    // The tick store's record of the hedge instrument, null when it holds none.
    // Read it through ReadHedgeLinkTick: the network thread overwrites it, and
    // a new login replaces the store it belongs to.
    Tick* HedgeTick = nullptr;
    const TickStore* TickSource = nullptr;  // the store HedgeTick lives in
};

// The hedge instrument's latest tick from the store the process uses now:
// the link's record while that store is the one it was made in, else the
// store's tick of the instrument (a store made by a later login, or a record
// the store did not hold when the link was made). False without one.
bool ReadHedgeLinkTick(const HedgeLink& link, Tick& out);

// The candidate hedge instruments of each underlying, from the newest
// correlation of every pair, in the order of the records.
//
// Built once on the GUI thread when trading starts (after the security
// information and the tick store exist); a saved correlation updates its link
// on the GUI thread (Update), while any thread looks links up. Links are
// never removed while the process runs, so their addresses stay valid.
class HedgeInstrumentMap
{
public:
    HedgeInstrumentMap() = default;
    HedgeInstrumentMap(const HedgeInstrumentMap&) = delete;
    HedgeInstrumentMap& operator=(const HedgeInstrumentMap&) = delete;

    // The process-wide map, made on first use.
    static HedgeInstrumentMap& Instance();

    // Reads the correlation records once: trading's start and the valuation
    // monitor both need the links, whichever comes first; a later call does
    // nothing, so no link is listed twice.
    void Build();
    // Appends one link per correlation record; earlier links stay.
    void Add(const std::vector<CorrelationRecord>& records);
    // Drops every link and lets Build read again: tests start each case
    // afresh, when nothing holds a link any more.
    void Clear();
    // A correlation saved while the process runs takes effect at once: the
    // pair's link takes its values, or a new link is added; a default one
    // leaves the underlying's other links without the default. A row older
    // than the pair's link changes nothing. Nothing before the first Build
    // (which reads it from the database).
    void Update(const CorrelationRecord& record);

    // Told, after an Update and outside the map's lock, when the link
    // FindDefault gives for the underlying changed (before is null when the
    // underlying had no link). One listener; null removes it.
    using DefaultListener =
        std::function<void(INSTRUMENT underlying, const HedgeLink* before, const HedgeLink* after)>;
    void SetDefaultListener(DefaultListener listener);

    // The first link of the underlying to that hedge instrument, or null.
    const HedgeLink* Find(INSTRUMENT underlying, INSTRUMENT hedge) const;
    // The first link marked default, else the first link; null without links.
    const HedgeLink* FindDefault(INSTRUMENT underlying) const;
    // Every link of the underlying, in record order.
    void List(INSTRUMENT underlying, std::vector<const HedgeLink*>& out) const;

private:
    void AddLocked(const CorrelationRecord& record);
    const HedgeLink* FindDefaultLocked(INSTRUMENT underlying) const;

    // Links live apart from the arrays, so their addresses never move.
    std::unordered_map<INSTRUMENT, std::vector<std::unique_ptr<HedgeLink>>> links;
    bool built = false;
    DefaultListener defaultListener;
    mutable std::mutex mutex;
};

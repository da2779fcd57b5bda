#pragma once

#include "app/records/TradingRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

// What each running line of an account store was last stored as, so that a
// save writes only the lines that moved. Two workstations may hold the same
// accounts on one database: a save that rewrote every line it holds would put
// its stale copy over what the other stored meanwhile.
//
// A line's stored form is split in two: what it holds (quantities, cost,
// margin, balance, today's part) and what only its mark moves (market value,
// floating P&L, equity, available). Both are kept as the day tables round
// them, so a move below a cent writes nothing.

struct StoredLineKey
{
    int32_t account = 0;
    INSTRUMENT instrument = 0;  // 0 for a fund line
    uint8_t slot = 0;           // the position slot, or the fund line's kind
    bool fund = false;

    bool operator<(const StoredLineKey& other) const
    {
        return std::tie(account, fund, instrument, slot)
               < std::tie(other.account, other.fund, other.instrument, other.slot);
    }
};

struct StoredLineForm
{
    std::vector<double> holds;
    std::vector<double> marks;
};

enum class LineChange
{
    None,   // stored as it stands
    Marks,  // only what the mark moves
    Whole,  // what it holds changed, or it was never stored by this store
};

// Any thread.
class StoredLines
{
public:
    LineChange Compare(const StoredLineKey& key, const StoredLineForm& form) const;
    void Note(const StoredLineKey& key, const StoredLineForm& form);
    // An account's lines (0: every account) reloaded from the tables: what
    // this store wrote of them says nothing any more.
    void Forget(int32_t account);

private:
    mutable std::mutex mutex;
    std::map<StoredLineKey, StoredLineForm> forms;
};

// Those of the account store of that serial (AccountManager::Serial): a new
// store (a new login) starts with none stored.
std::shared_ptr<StoredLines> StoredLinesOf(uint64_t store);

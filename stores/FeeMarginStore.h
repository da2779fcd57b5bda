#pragma once

#include "stores/InstrumentIds.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Margin rates and fees per (account, instrument), read once after login from
// info_margin and info_fee. Filled on the GUI thread and only read afterwards.
class FeeMarginStore
{
public:
    struct MarginEntry
    {
        int32_t Account;
        INSTRUMENT Instrument;
        double Rate;  // Margin1
    };
    struct FeeEntry
    {
        int32_t Account;
        INSTRUMENT Instrument;
        double Fee1;
        double Fee2;
        double Fee3;
    };

    // Empty; becomes the process-wide store.
    FeeMarginStore();
    ~FeeMarginStore();
    FeeMarginStore(const FeeMarginStore&) = delete;
    FeeMarginStore& operator=(const FeeMarginStore&) = delete;

    // The process-wide store; null before one is made.
    static FeeMarginStore* Instance();

    // Margins, then fees; the result of the fees.
    bool Load();
    // Each true when some row was read. A row's code that no security has
    // files it under instrument 0. Of the rows of one key the one in force
    // today stands (MarginRowRulesOver), for margins and fees alike.
    bool LoadMargins();
    bool LoadFees();

    const MarginEntry* FindMargin(int32_t account, INSTRUMENT instrument) const;
    const FeeEntry* FindFee(int32_t account, INSTRUMENT instrument) const;
    std::size_t MarginCount() const { return margins.size(); }
    std::size_t FeeCount() const { return fees.size(); }

private:
    struct Key
    {
        int32_t account;
        INSTRUMENT instrument;
        bool operator==(const Key& other) const
        {
            return account == other.account && instrument == other.instrument;
        }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const;
    };

    std::unordered_map<Key, MarginEntry, KeyHash> margins;
    std::unordered_map<Key, FeeEntry, KeyHash> fees;
};

// The margin rate of an instrument for an account: the account's own rate,
// else the rate entered for account 0, else 1.0 (also without a store).
double GetMarginRate(INSTRUMENT instrument, int32_t account);

#pragma once

#include "stores/InstrumentIds.h"

#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// Margin rates and fees per (account, instrument), read after login from
// info_margin and info_fee, the rows in force on the day. A store that was
// read takes each new trading day of the desk (DeskDay) up by reading again,
// so that a row dated for that day is in force from it. Filled on the GUI
// thread; read from any thread: a reading publishes new tables whole, and the
// tables it replaces are freed once no reader holds an entry of them.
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

    // Margins and fees together, published only when both are read whole;
    // true when some fee row was read. day: the trading day whose rows are in
    // force (0: today by the clock). A first read that fails publishes
    // nothing, leaves the store unread and owing its rates: it is read again
    // every kRetrySeconds, at RetryOwed and at the desk's next day.
    bool Load(int32_t day = 0);
    // The owed first read again; true when nothing is owed any more.
    bool RetryOwed();
    // True while the first read has not gone through.
    bool Owed() const { return owed.load(); }
    static constexpr int kRetrySeconds = 30;
    // Each true when some row was read; a read that fails publishes nothing. A row's code that no security has
    // files it under instrument 0. Of the rows of one key the one in force
    // on the day stands (MarginRowRulesOver), for margins and fees alike.
    bool LoadMargins(int32_t day = 0);
    bool LoadFees(int32_t day = 0);
    // The desk's new trading day: a store read for an earlier day, or one
    // owing its first read, reads again for this one; a store never read
    // (filled otherwise) is left.
    // False when a read failed: the earlier day's rates stand, and the day is
    // read again at the next take-up.
    bool TakeUpDay(int32_t day);
    // The day the store was last read for (0: never read).
    int32_t Day() const { return loadedDay.load(); }

    // The entry holds the tables it is of: valid while the pointer lives,
    // whatever replaces them meanwhile. Null when there is none.
    std::shared_ptr<const MarginEntry> FindMargin(int32_t account, INSTRUMENT instrument) const;
    std::shared_ptr<const FeeEntry> FindFee(int32_t account, INSTRUMENT instrument) const;
    std::size_t MarginCount() const { return Current()->margins.size(); }
    std::size_t FeeCount() const { return Current()->fees.size(); }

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

    struct Tables
    {
        std::unordered_map<Key, MarginEntry, KeyHash> margins;
        std::unordered_map<Key, FeeEntry, KeyHash> fees;
    };
    bool ReadBoth(int32_t day);
    void NoteUnread();
    // Publishes the tables; the earlier ones live on while a reader holds them.
    void Publish(std::unique_ptr<Tables> next);
    std::shared_ptr<const Tables> Current() const;

    std::shared_ptr<const Tables> tables;  // read and written through std::atomic_load/store
    std::atomic<int32_t> loadedDay{0};
    std::atomic<bool> owed{false};
    QMetaObject::Connection dayTakeUp;
    QTimer retry;
};

// The margin rate of an instrument for an account: the account's own rate,
// else the rate entered for account 0, else 1.0 (also without a store).
double GetMarginRate(INSTRUMENT instrument, int32_t account);

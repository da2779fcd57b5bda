#pragma once

#include "app/records/TradingRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The selection of an order query. An empty set places no restriction.
struct OrderFilter
{
    std::unordered_set<int32_t> Accounts;
    std::unordered_set<int16_t> StrategyIds;
    std::unordered_set<int32_t> GroupIds;  // algorithm or combination group
    std::unordered_set<INSTRUMENT> Instruments;
    int32_t MaxStatus = 255;
};

// One order with its fills and its latest rejection.
struct OrderEntry
{
    Order order;
    std::vector<std::unique_ptr<Trade>> trades;  // arrival order
    std::unique_ptr<TradeError> error;           // absent until the first rejection
};

// A consistent copy of one entry, taken under the store's lock.
struct OrderEntryCopy
{
    Order order;
    std::vector<Trade> trades;
    bool hasError = false;
    TradeError error;
};

// Every order, fill and rejection seen in this run. Nothing is ever removed,
// so every address handed out stays valid until the process ends.
//
// Threads: the network thread, the GUI thread and the order-submitting
// threads all write here; every operation holds the store's one lock. A
// stored Order or TradeError is overwritten in place by later updates, so a
// reader on another thread takes a copy (CopyOrder, CopyEntry,
// QueryOrderCopies) instead of reading through the address. Stored Trades are
// never changed after they are filed and may be read through their address.
class OrderStore
{
public:
    // Becomes the process-wide store.
    OrderStore();
    ~OrderStore();
    OrderStore(const OrderStore&) = delete;
    OrderStore& operator=(const OrderStore&) = delete;

    // The process-wide store; null before one is made.
    static OrderStore* Instance();

    // Creates the entry on first sight, then copies the whole record in; the
    // hedge line that sent the order stays when the new record names none.
    Order* UpdateOrder(const Order& order);
    const Order* FindOrder(ORDER_ID id);
    OrderEntry* FindEntry(ORDER_ID id);
    OrderEntry* GetOrCreateEntry(ORDER_ID id);
    // Files a fill under its order; null (and nothing changes) when a fill with
    // that number from the same source (FillKey) is stored already: a
    // counter's fill may carry a number a local fill has too.
    Trade* AddTrade(const Trade& trade);
    // Files a rejection under the order id in its last field, replacing an
    // earlier one.
    TradeError* SetOrderError(const TradeError& error);
    // Every fill except cancellation reports, in the order they were filed
    // (the fills list shows them so, after a restart too).
    void GetTrades(std::vector<const Trade*>& out);
    // The orders whose status (signed) is at most the bound and that match the
    // filter, sorted by group id, then order id.
    void QueryOrders(std::vector<const Order*>& out, const OrderFilter& filter);

    bool CopyOrder(ORDER_ID id, Order& out);
    bool CopyEntry(ORDER_ID id, OrderEntryCopy& out);
    void QueryOrderCopies(std::vector<Order>& out, const OrderFilter& filter);

private:
    OrderEntry* EntryLocked(ORDER_ID id, bool create);
    template <class Visit>
    void SelectLocked(const OrderFilter& filter, Visit visit);

    std::unordered_map<ORDER_ID, std::unique_ptr<OrderEntry>> orders;
    std::unordered_map<uint64_t, Trade*> tradesByKey;  // by FillKey
    std::vector<const Trade*> arrival;                 // every fill, as filed
    std::mutex mutex;
};

/*
 * Keeps orders, fills and rejections in memory, keyed by order id, behind one mutex. Writers find
 * or create an entry through EntryLocked and fill it in place; the two order queries share
 * SelectLocked and sort after the lock is released. A fill is owned by its order's entry, while
 * the duplicate index and the arrival list hold plain pointers to the same object. The constructor
 * publishes the store for Instance.
 */
#include "stores/OrderStore.h"

#include "foundation/Logger.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <tuple>

namespace {
std::atomic<OrderStore*> theStore{nullptr};

template <class Set, class Value>
bool InSet(const Set& set, const Value& value)
{
    return set.empty() || set.count(value) != 0;
}
} // namespace

bool Order::MatchesFilter(const OrderFilter& filter) const
{
    return InSet(filter.Accounts, Account) && InSet(filter.StrategyIds, StrategyId)
        && InSet(filter.GroupIds, GroupId) && InSet(filter.Instruments, Instrument);
}

OrderStore::OrderStore()
{
    theStore.store(this);
}

OrderStore::~OrderStore()
{
    // A local copy is needed because a failed exchange writes the current pointer into it. If
    // store B was built after A, destroying A finds B there and leaves it in place.
    OrderStore* self = this;
    theStore.compare_exchange_strong(self, nullptr);
}

OrderStore* OrderStore::Instance()
{
    return theStore.load();
}

// The caller must already hold the mutex, which is not recursive, so nothing here may lock it
// again. Returns null when the id is absent and create is false, or when memory runs out.
OrderEntry* OrderStore::EntryLocked(ORDER_ID id, bool create)
{
    const auto it = orders.find(id);
    if (it != orders.end())
        return it->second.get();
    if (!create)
        return nullptr;
    try {
        auto entry = std::make_unique<OrderEntry>();
        entry->order.OrderId = id;
        // Taken before the move empties the unique_ptr. Entries live on the heap, so a rehash of
        // the map does not change this address.
        OrderEntry* raw = entry.get();
        orders.emplace(id, std::move(entry));
        return raw;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Order* OrderStore::UpdateOrder(const Order& order)
{
    std::lock_guard<std::mutex> lock(mutex);
    OrderEntry* entry = EntryLocked(order.OrderId, true);
    if (!entry) {
        LOG_CRITICAL("CANT store order:%lld", static_cast<long long>(order.OrderId));
        return nullptr;
    }
    // A counter's report does not carry the hedge line that sent the order.
    const INSTRUMENT hedgeUnderlying = entry->order.HedgeUnderlying;
    const uint8_t hedgeSentBy = entry->order.HedgeSentBy;
    std::memcpy(static_cast<void*>(&entry->order), &order, sizeof(Order));
    // The copy above overwrote both hedge fields, so they are put back as a pair. With 7 and 2
    // stored, a record naming 0 ends with 7 and 2; one naming 9 keeps its own pair.
    if (entry->order.HedgeUnderlying == 0) {
        entry->order.HedgeUnderlying = hedgeUnderlying;
        entry->order.HedgeSentBy = hedgeSentBy;
    }
    return &entry->order;
}

const Order* OrderStore::FindOrder(ORDER_ID id)
{
    std::lock_guard<std::mutex> lock(mutex);
    OrderEntry* entry = EntryLocked(id, false);
    return entry ? &entry->order : nullptr;
}

OrderEntry* OrderStore::FindEntry(ORDER_ID id)
{
    std::lock_guard<std::mutex> lock(mutex);
    return EntryLocked(id, false);
}

OrderEntry* OrderStore::GetOrCreateEntry(ORDER_ID id)
{
    std::lock_guard<std::mutex> lock(mutex);
    return EntryLocked(id, true);
}

Trade* OrderStore::AddTrade(const Trade& trade)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Checked before the entry is looked up, so a duplicate creates no empty order.
    if (tradesByKey.count(FillKey(trade))) {
        LOG_WARN("Return:%d exists in store now.", trade.TradeNo);
        return nullptr;
    }
    // A fill may come before its order: the entry then holds only the id until UpdateOrder copies
    // the record in.
    OrderEntry* entry = EntryLocked(trade.OrderId, true);
    if (!entry)
        return nullptr;
    try {
        auto copy = std::make_unique<Trade>(trade);
        Trade* raw = copy.get();
        // Room is made before the entry takes the fill, so the push_back into arrival further down
        // cannot throw.
        arrival.reserve(arrival.size() + 1);
        entry->trades.push_back(std::move(copy));
        tradesByKey.emplace(FillKey(trade), raw);
        arrival.push_back(raw);
        return raw;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TradeError* OrderStore::SetOrderError(const TradeError& error)
{
    std::lock_guard<std::mutex> lock(mutex);
    OrderEntry* entry = EntryLocked(error.OrderId, true);
    if (!entry)
        return nullptr;
    try {
        // Allocated once per order; a later rejection overwrites the same object, so an address
        // returned earlier shows the new one.
        if (!entry->error)
            entry->error = std::make_unique<TradeError>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::memcpy(static_cast<void*>(entry->error.get()), &error, sizeof(TradeError));
    return entry->error.get();
}

void OrderStore::GetTrades(std::vector<const Trade*>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const Trade* trade : arrival)
        if (trade->CancelFlag != '1')
            out.push_back(trade);
}

template <class Visit>
void OrderStore::SelectLocked(const OrderFilter& filter, Visit visit)
{
    for (const auto& item : orders) {
        const Order& order = item.second->order;
        // Signed: status 255 (无效) reads as -1 and passes every bound from -1 up.
        if (static_cast<int8_t>(order.Status) <= filter.MaxStatus && order.MatchesFilter(filter))
            visit(order);
    }
}

void OrderStore::QueryOrders(std::vector<const Order*>& out, const OrderFilter& filter)
{
    // The sort keys are taken under the lock: the orders themselves may be
    // overwritten by another thread as soon as it is released.
    struct Keyed
    {
        int32_t group;
        ORDER_ID id;
        const Order* order;
    };
    std::vector<Keyed> picked;
    {
        std::lock_guard<std::mutex> lock(mutex);
        SelectLocked(filter, [&](const Order& order) {
            picked.push_back({order.GroupId, order.OrderId, &order});
        });
    }
    // Group first, then id: (2,5), (1,9), (1,3) become (1,3), (1,9), (2,5).
    std::sort(picked.begin(), picked.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.group, a.id) < std::tie(b.group, b.id);
    });
    // Results are appended; what the caller already had in out stays in front.
    out.reserve(out.size() + picked.size());
    for (const Keyed& k : picked)
        out.push_back(k.order);
}

bool OrderStore::CopyOrder(ORDER_ID id, Order& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    OrderEntry* entry = EntryLocked(id, false);
    if (!entry)
        return false;
    out = entry->order;
    return true;
}

bool OrderStore::CopyEntry(ORDER_ID id, OrderEntryCopy& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    OrderEntry* entry = EntryLocked(id, false);
    if (!entry)
        return false;
    out.order = entry->order;
    out.trades.clear();
    for (const auto& trade : entry->trades)
        out.trades.push_back(*trade);
    out.hasError = entry->error != nullptr;
    // Reset when there is no rejection, so a reused out does not keep the error of another order.
    out.error = out.hasError ? *entry->error : TradeError();
    return true;
}

void OrderStore::QueryOrderCopies(std::vector<Order>& out, const OrderFilter& filter)
{
    // Whole orders are copied under the lock, so the sort reads no stored record after its
    // release.
    std::vector<Order> picked;
    {
        std::lock_guard<std::mutex> lock(mutex);
        SelectLocked(filter, [&](const Order& order) { picked.push_back(order); });
    }
    std::sort(picked.begin(), picked.end(), [](const Order& a, const Order& b) {
        return std::tie(a.GroupId, a.OrderId) < std::tie(b.GroupId, b.OrderId);
    });
    out.insert(out.end(), picked.begin(), picked.end());
}

/*
 * Cuts parent orders into child orders and sends them. TWAP children wait in a schedule sorted by
 * due time, which a cursor walks on the worker thread; iceberg and stacker children go out as soon
 * as they are added. A parent is registered by InsertAlgo and set going by StartAlgo, and the
 * order and trade callbacks then move its totals and state until it finishes or stops. One mutex
 * guards the entries, children, schedule and held list. It is released before an order is
 * submitted or the notifier runs, because a submission can call back into OnOrder on the same
 * thread.
 */
#include "trading/algo/Algo_Trader.h"

#include "foundation/Logger.h"
#include "trading/algo/AlgoClock.h"
#include "net/ClientFacade.h"
#include "stores/FillHours.h"
#include "stores/OrderNumbering.h"
#include "stores/SecurityTexts.h"
#include "stores/StatusNames.h"
#include "stores/TradeAmounts.h"

#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Atomic so that Instance can read it without the mutex, which only keeps two simultaneous Ensure
// calls from each building an engine.
std::atomic<Algo_Trader*> g_engine{nullptr};
std::mutex g_engineMutex;

// Done when its whole quantity is filled: traded in full, or every child
// sent and filled. Children sent and still working leave it running.
bool WholeFilled(const AlgoEntry& entry)
{
    const int32_t total = entry.Parent->Template.Quantity;
    if (entry.TradedQuantity >= total)
        return true;
    // Without this test an iceberg of 1000 whose first child of 300 has filled would count as
    // done, since its only child so far is finished.
    if (entry.SentQuantity < total)
        return false;
    return std::all_of(entry.Children.begin(), entry.Children.end(),
                       [](const AlgoChild* child) { return child->State == ChildState_Finished; });
}

// A child that may still be sent or still trade: not yet sent (and not
// skipped), or sent and working on the book.
bool ChildLive(const AlgoChild& child)
{
    if (child.State < ChildState_Sent)
        return !child.Skipped;
    // A refused or cancelled child keeps the state Sent, so the order status has to tell whether
    // it can still trade.
    return child.State == ChildState_Sent && IsWorkingStatus(child.ChildOrder.Status);
}

} // namespace

AlgoEntry::AlgoEntry()
    : AveragePrice(std::numeric_limits<double>::quiet_NaN())
{
}

Algo_Trader::Algo_Trader(AlgoTraderHooks h, bool startThread)
    : hooks(std::move(h))
{
    if (!hooks.now)
        hooks.now = [] { return AlgoClock::Now(); };
    if (!hooks.nowOnToday)
        hooks.nowOnToday = [] { return AlgoClock::NowOnToday(); };
    if (!hooks.submitNow)
        hooks.submitNow = [](Order& order) { SubmitOrder(order); };
    if (!hooks.submitScheduled)
        hooks.submitScheduled = [](Order& order) { order.Submit(); };
    if (!hooks.bookRefusal)
        hooks.bookRefusal = [] { return OrderRefusalWhileOwed(); };
    if (hooks.sleepMs < 0)
        hooks.sleepMs = 0;
    // Set before any pass has run, because StartAlgo compares due times with this cached value to
    // decide which children are already late.
    now = NowSecond();
    // A placeholder position: cursorSet is still false, so the first pass or the first StartAlgo
    // chooses the real one.
    cursor = schedule.end();
    LOG_INFO("AlgoTrading is created.");
    if (startThread) {
        StartThread();
        LOG_INFO("TWAP thread is started.");
    }
}

Algo_Trader::~Algo_Trader()
{
    // The worker uses the members below, so it must be joined before they are destroyed;
    // destroying a joinable std::thread would also end the process.
    StopThread();
}

Algo_Trader* Algo_Trader::Ensure()
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    Algo_Trader* engine = g_engine.load();
    if (!engine) {
        // Lives until the process ends, like the dispatch pointer to it.
        engine = new Algo_Trader();
        g_engine.store(engine);
        DispatchTargets::SetAlgoTrader(engine);
    }
    return engine;
}

Algo_Trader* Algo_Trader::Instance()
{
    return g_engine.load();
}

int64_t Algo_Trader::NowSecond() const
{
    // ToTime also produces the keys of the schedule, so the two values can be compared directly.
    return hooks.nowOnToday().ToTime();
}

int64_t Algo_Trader::CurrentSecond()
{
    // Gives the time cached by the last pass, not a fresh clock reading, so it can trail the clock
    // by about one sleep.
    std::lock_guard<std::mutex> lock(mutex);
    return now;
}

void Algo_Trader::StartThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& item : schedule)
            if (item.second->State == ChildState_Initialised)
                item.second->State = ChildState_Pending;
    }
    // Assigning to a std::thread that is still joinable terminates the process, so an earlier
    // worker is stopped and joined first. This also makes the call usable as a restart.
    StopThread();
    running = true;
    worker = std::thread([this] { Run(); });
}

void Algo_Trader::StopThread()
{
    {
        // The flag changes under the mutex the worker sleeps with. Otherwise the wake-up could
        // fall between its check of the flag and its wait, and the join would last a full sleep.
        std::lock_guard<std::mutex> lock(sleepMutex);
        running = false;
    }
    wake.notify_all();
    // The test lets this be called repeatedly or before any start. The worker itself must not get
    // here, for instance through the notifier, as a thread cannot join itself.
    if (worker.joinable())
        worker.join();
}

void Algo_Trader::SetNotifier(std::function<void(int32_t, int64_t)> fn)
{
    std::lock_guard<std::mutex> lock(notifierMutex);
    notifier = std::move(fn);
}

void Algo_Trader::Notify(int32_t algoId, int64_t orderId)
{
    // The callback is copied under its own lock and called outside it, so it may call back into
    // the engine or replace itself. A callback just replaced can therefore still run once.
    std::function<void(int32_t, int64_t)> fn;
    {
        std::lock_guard<std::mutex> lock(notifierMutex);
        fn = notifier;
    }
    if (fn)
        fn(algoId, orderId);
}

// On success the engine owns the parent until it is destroyed. On null, or when the GroupId is
// already registered, nullptr comes back and the parent stays with the caller.
AlgoEntry* Algo_Trader::InsertAlgo(AlgoOrder* parent)
{
    if (!parent)
        return nullptr;
    auto entry = std::make_unique<AlgoEntry>();
    entry->Parent = parent;
    const int32_t id = parent->Template.GroupId;
    std::lock_guard<std::mutex> lock(mutex);
    if (algos.count(id)) {
        LOG_ERROR("CAN'T insert Algo Combo:%d", id);
        return nullptr;
    }
    parent->State = AlgoState_Initialised;
    AlgoEntry* raw = entry.get();
    algos.emplace(id, std::move(entry));
    ownedParents.emplace_back(parent);
    return raw;
}

// For a buy of 1000 with size 100, base price 10.0 and step 0.1 the cuts are 100 at 10.0, 200 at
// 10.1, 400 at 10.2 and the remaining 300 at 10.3. A total or size of zero or less gives no cuts.
std::vector<AlgoCut> StackerCuts(const AlgoOrder& order)
{
    std::vector<AlgoCut> cuts;
    int32_t remaining = order.Template.Quantity;
    int32_t nextSize = order.Size;
    for (int i = 0; i < 100 && remaining > 0 && nextSize > 0; ++i) {
        AlgoCut cut;
        cut.Quantity = std::min(remaining, nextSize);
        cut.Price = order.Template.Price;
        if (order.Template.Direction == Side_Buy)
            cut.Price += i * order.Step;
        else if (order.Template.Direction == Side_Sell)
            cut.Price -= i * order.Step;
        cuts.push_back(cut);
        remaining -= cut.Quantity;
        nextSize = 2 * cut.Quantity;
    }
    return cuts;
}

// With a total of 1000 and a size of 300, the child after 900 sent is 100. Callers must make sure
// something is left, since the result is zero or negative once the total has gone.
int32_t IcebergChildQuantity(const AlgoOrder& order, int32_t sent)
{
    return std::min(order.Size, order.Template.Quantity - sent);
}

// The quantity and price arguments count only for a stacker. TWAP and iceberg children take their
// size from the parent and their price from its template, so StartAlgo and OnOrder pass -1 for
// both.
void Algo_Trader::AddChild(AlgoEntry* entry, const PackedDateTime& due, int32_t quantity, double price)
{
    if (!entry)
        return;
    auto owned = std::make_unique<AlgoChild>();
    AlgoChild* child = owned.get();
    bool submitNow = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const AlgoOrder& parent = *entry->Parent;
        child->ChildOrder = parent.Template;
        child->ChildOrder.OrderId = NextAlgoOrderId();
        child->DueTime = due;
        child->State = ChildState_Initialised;
        child->Entry = entry;
        // The child is listed twice for lookup, in creation order and by order id, while
        // ownedChildren holds it. Owned children are not removed, so these raw pointers stay good
        // as long as the engine lives.
        entry->Children.push_back(child);
        entry->ChildMap[child->ChildOrder.OrderId] = child;
        ownedChildren.push_back(std::move(owned));
        switch (parent.Type) {
        case Algo_TWAP:
            child->ChildOrder.Quantity = parent.Size;
            // A multimap lets several children share one due time, and inserting into it leaves
            // the thread's cursor valid.
            schedule.emplace(due.ToTime(), child);
            break;
        case Algo_Iceberg:
            child->ChildOrder.Quantity = IcebergChildQuantity(parent, entry->SentQuantity);
            submitNow = true;
            break;
        default:
            child->ChildOrder.Quantity = quantity;
            child->ChildOrder.Price = price;
            submitNow = true;
            break;
        }
    }
    // Called after the lock is released: the submission locks the same non-recursive mutex and may
    // re-enter OnOrder.
    if (submitNow)
        SubmitChildNow(child);
}

bool Algo_Trader::HeldWhileTheBookRefuses(AlgoChild* child)
{
    const QString why = hooks.bookRefusal ? hooks.bookRefusal() : QString();
    if (why.isEmpty())
        return false;
    int32_t algoId;
    int64_t orderId;
    bool first;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A child released by SendHeldChild keeps its Waiting text until it is sent, so if it is
        // held again the log line is not repeated.
        first = child->Waiting.isEmpty();
        child->Waiting = why;
        if (child->State < ChildState_Pending)
            child->State = ChildState_Pending;
        if (std::find(held.begin(), held.end(), child) == held.end())
            held.push_back(child);
        algoId = child->ChildOrder.GroupId;
        orderId = child->ChildOrder.OrderId;
    }
    if (first)
        LOG_INFO("Algo %d child %lld held unsent: %s", algoId, static_cast<long long>(orderId),
                 why.toUtf8().constData());
    Notify(algoId, orderId);
    return true;
}

bool Algo_Trader::SendHeldChild()
{
    {
        // Looked at first so that the book is not asked on every pass when nothing is held; the
        // lock is then dropped before the hook is called.
        std::lock_guard<std::mutex> lock(mutex);
        if (held.empty())
            return false;
    }
    if (hooks.bookRefusal && !hooks.bookRefusal().isEmpty())
        return false;
    AlgoChild* child = nullptr;
    bool scheduled = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Takes at most one sendable child per call, oldest first, and drops those whose algorithm
        // no longer runs. RunPass reports true after a send, so the loop returns at once for the
        // next one.
        while (!held.empty() && !child) {
            AlgoChild* next = held.front();
            held.erase(held.begin());
            // A stopped algorithm sends nothing more: the child stays unsent.
            if (next->Entry->Parent->State == AlgoState_Running && next->State < ChildState_Sent) {
                child = next;
                scheduled = next->Entry->Parent->Type == Algo_TWAP;
            } else {
                next->Waiting.clear();
            }
        }
    }
    if (!child)
        return false;
    // A held child leaves by the hook of its own type, but on the thread that runs the pass, even
    // if it is an iceberg or stacker child first tried elsewhere.
    if (scheduled)
        SubmitScheduled(child);
    else
        SubmitChildNow(child);
    return true;
}

void Algo_Trader::SubmitChildNow(AlgoChild* child)
{
    if (HeldWhileTheBookRefuses(child))
        return;
    Order order;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stamped at the moment of sending, so a child that was held carries its real send time.
        // The copy is what gets submitted, as the lock cannot be kept across the hook.
        child->ChildOrder.OrderTime = hooks.nowOnToday();
        order = child->ChildOrder;
    }
    // The submission returns into OnOrder on this thread, which takes the lock.
    hooks.submitNow(order);
    int32_t algoId;
    int64_t orderId;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The hook takes the order by reference and may change it, so time and price are read back
        // from the copy.
        child->SendTime = order.OrderTime;
        child->ActualPrice = order.Price;
        child->Waiting.clear();
        // A fill reported during the submission already finished the child.
        if (child->State < ChildState_Sent)
            child->State = ChildState_Sent;
        algoId = child->ChildOrder.GroupId;
        orderId = child->ChildOrder.OrderId;
    }
    Notify(algoId, orderId);
}

// False means not started: with a message for an unknown id, without one if it already runs or has
// ended. True may also come with a message, since a TWAP whose start or end has passed is still
// started; if both have, the text about the end replaces the other.
bool Algo_Trader::StartAlgo(int32_t algoId, QString& message)
{
    AlgoEntry* entry = nullptr;
    AlgoOrder parent;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = algos.find(algoId);
        if (it == algos.end()) {
            message = QString::fromUtf8("未找到Algo订单：%1").arg(algoId);
            return false;
        }
        entry = it->second.get();
        if (entry->Parent->State == AlgoState_Running || IsAlgoEnded(entry->Parent->State))
            return false;
        // Must be set before children are added: they can be sent and filled inside AddChild, and
        // OnOrder continues an iceberg only while its parent is running.
        entry->Parent->State = AlgoState_Running;
        parent = *entry->Parent;
    }

    switch (parent.Type) {
    case Algo_TWAP: {
        const PackedDateTime current = hooks.now();
        auto earlier = [](const PackedDateTime& a, const PackedDateTime& b) {
            return a.GetDate() != b.GetDate() ? a.GetDate() < b.GetDate() : a.GetMsOfDay() < b.GetMsOfDay();
        };
        if (earlier(parent.Start, current))
            message = QString::fromUtf8("TWAP订单'%1'开始时间已小于当前时间").arg(algoId);
        if (earlier(parent.End, current))
            message = QString::fromUtf8("TWAP订单'%1'结束时间已小于当前时间").arg(algoId);
        const QTime start = parent.Start.ToQTime();
        for (int32_t i = 0; i < parent.Count; ++i) {
            // With a start of 09:30:00 and an interval of 60000, child 3 is due 180000 ms later,
            // at 09:33:00. The product is taken in 64 bits because 5000 intervals of 600000 ms
            // already exceed an int32_t, and the remainder keeps the cast to int in range.
            const QTime due = start.addMSecs(static_cast<int>((static_cast<int64_t>(i) * parent.Interval) % 86400000));
            AddChild(entry, MakeTodayDateTime(due), -1, -1.0);
        }
        break;
    }
    case Algo_Iceberg:
        AddChild(entry, hooks.now(), -1, -1.0);
        break;
    case Algo_Stacker:
        for (const AlgoCut& cut : StackerCuts(parent))
            AddChild(entry, hooks.now(), cut.Quantity, cut.Price);
        break;
    default:
        break;
    }

    std::lock_guard<std::mutex> lock(mutex);
    // The first child due after the cached time: with now at 36000 and keys 35940, 36000 and 36060
    // it is the one at 36060. The cursor has to be moved here, because one that had reached the
    // end, or stood on a later child, would pass over the children just inserted.
    const auto upper = schedule.upper_bound(now);
    // Children of this TWAP already due stay unsent ...
    if (parent.Type == Algo_TWAP)
        for (AlgoChild* child : entry->Children)
            if (child->DueTime.ToTime() <= now)
                child->Skipped = true;
    // ... but the thread keeps its place when it has not yet reached a due
    // child of another algorithm.
    if (!(cursorSet && cursor != schedule.end() && cursor->first <= now))
        cursor = upper;
    cursorSet = true;
    return true;
}

// Only the state changes here. Children already sent are not cancelled, while scheduled and held
// ones are dropped when RunPass or SendHeldChild reaches them and finds the parent not running.
void Algo_Trader::StopAlgo(int32_t algoId)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = algos.find(algoId);
    if (it != algos.end())
        it->second->Parent->State = AlgoState_Stopped;
}

// The lock covers the lookup only. Entries are not erased, so the pointer stays valid while the
// engine lives, but its fields go on changing; Snapshot gives values that belong together.
AlgoEntry* Algo_Trader::FindAlgo(int32_t algoId)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = algos.find(algoId);
    return it == algos.end() ? nullptr : it->second.get();
}

AlgoChild* Algo_Trader::FindChild(int32_t algoId, int64_t orderId)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = algos.find(algoId);
    if (it == algos.end())
        return nullptr;
    auto child = it->second->ChildMap.find(orderId);
    return child == it->second->ChildMap.end() ? nullptr : child->second;
}

// Appends in order of algorithm id and does not clear what the vector already holds.
void Algo_Trader::CollectAlgos(std::vector<AlgoEntry*>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& item : algos)
        out.push_back(item.second.get());
}

bool Algo_Trader::ModifyChild(int32_t algoId, int64_t orderId, double price, int32_t quantity)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = algos.find(algoId);
    if (it == algos.end())
        return false;
    auto child = it->second->ChildMap.find(orderId);
    if (child == it->second->ChildMap.end())
        return false;
    // Changes the engine's own copy, which is read again just before sending. A scheduled or held
    // child goes out with the new values; for one already sent nothing is passed on to the book.
    child->second->ChildOrder.Price = price;
    child->second->ChildOrder.Quantity = quantity;
    return true;
}

namespace {

// The caller must hold the engine's mutex, since live children are read one by one.
void CopyEntry(const AlgoEntry& entry, AlgoSnapshot& out)
{
    out.Parent = *entry.Parent;
    out.SentQuantity = entry.SentQuantity;
    out.TradedQuantity = entry.TradedQuantity;
    out.TradedAmount = entry.TradedAmount;
    out.AveragePrice = entry.AveragePrice;
    out.Children.clear();
    out.Children.reserve(entry.Children.size());
    for (const AlgoChild* child : entry.Children) {
        out.Children.push_back(*child);
        // A copy is used without the lock, so it must not lead back to the live entry.
        out.Children.back().Entry = nullptr;
    }
}

} // namespace

bool Algo_Trader::Snapshot(int32_t algoId, AlgoSnapshot& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = algos.find(algoId);
    if (it == algos.end())
        return false;
    CopyEntry(*it->second, out);
    return true;
}

bool Algo_Trader::SnapshotChild(int32_t algoId, int64_t orderId, AlgoChild& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = algos.find(algoId);
    if (it == algos.end())
        return false;
    auto child = it->second->ChildMap.find(orderId);
    if (child == it->second->ChildMap.end())
        return false;
    out = *child->second;
    out.Entry = nullptr;
    return true;
}

std::vector<AlgoSnapshot> Algo_Trader::SnapshotAll()
{
    // One lock spans the whole copy, so the algorithms are consistent with each other; they come
    // in order of id.
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<AlgoSnapshot> all(algos.size());
    size_t i = 0;
    for (auto& item : algos)
        CopyEntry(*item.second, all[i++]);
    return all;
}

void Algo_Trader::OnOrder(const Order& order)
{
    // Decided under the lock and acted on after it, because AddChild takes the same mutex. It also
    // holds back the stop further down: the next child does not exist yet, so no child would look
    // live.
    bool nextIceberg = false;
    AlgoEntry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = algos.find(order.GroupId);
        if (it == algos.end())
            return;
        entry = it->second.get();
        AlgoOrder& parent = *entry->Parent;
        // Sent quantity grows only on a report, so a refused child adds nothing. It is counted
        // before the child lookup and thus also for an order of the group that has no child here.
        if (order.Status == OS_Reported)
            entry->SentQuantity += order.Quantity;
        auto found = entry->ChildMap.find(order.OrderId);
        if (found == entry->ChildMap.end())
            return;
        AlgoChild* child = found->second;
        child->ChildOrder.Status = order.Status;
        if (order.Status == OS_Reported) {
            child->SendTime = order.OrderTime;
            child->ActualPrice = order.Price;
            child->State = ChildState_Sent;
        } else if (order.Status == OS_Filled) {
            child->State = ChildState_Finished;
            // With a total of 1000 and a size of 300, the fills at 300, 600 and 900 sent each ask
            // for another child. The fill at 1000 does not, and WholeFilled then ends the
            // algorithm.
            nextIceberg = parent.Type == Algo_Iceberg && parent.State == AlgoState_Running
                          && entry->SentQuantity < parent.Template.Quantity;
            if (parent.State == AlgoState_Running && WholeFilled(*entry))
                parent.State = AlgoState_Finished;
        } else if (order.Status == OS_Invalid) {
            child->State = ChildState_Sent;  // a refusal may come back before the send returns
            awaitingReason[order.OrderId] = child;
        }
        child->ChildOrder.Unfilled = order.Unfilled;
        // Its last child refused, cancelled or filled, with nothing left to
        // send or working, an algorithm short of its total cannot fill any
        // more: it stops rather than read running.
        if (parent.State == AlgoState_Running && !nextIceberg && !IsWorkingStatus(order.Status)
            && std::none_of(entry->Children.begin(), entry->Children.end(),
                            [](const AlgoChild* c) { return ChildLive(*c); }))
            parent.State = AlgoState_Stopped;
    }
    if (nextIceberg)
        AddChild(entry, hooks.now(), -1, -1.0);
    Notify(order.GroupId, order.OrderId);
}

void Algo_Trader::OnTrade(const Trade& trade)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = algos.find(trade.GroupId);
        if (it == algos.end())
            return;
        AlgoEntry& entry = *it->second;
        // The algorithm's totals are updated even if no child has this order id; only the child's
        // own fill count needs a match.
        entry.TradedQuantity += trade.MatchedQuantity;
        auto child = entry.ChildMap.find(trade.OrderId);
        if (child != entry.ChildMap.end())
            child->second->Filled += trade.MatchedQuantity;
        entry.TradedAmount += TradeAmount(trade.Instrument, trade.MatchedPrice, trade.MatchedQuantity);
        // Derived from the running totals each time, not from the previous average.
        entry.AveragePrice =
            AveragePriceOfAmount(entry.Parent->Template.Instrument, entry.TradedAmount, entry.TradedQuantity);
        // The last trade and the last filled status may arrive in either order, so both callbacks
        // make this test.
        if (entry.Parent->State == AlgoState_Running && WholeFilled(entry))
            entry.Parent->State = AlgoState_Finished;
    }
    Notify(trade.GroupId, trade.OrderId);
}

void Algo_Trader::OnOrderError(const TradeError& error)
{
    int32_t algoId = -1;
    {
        // The refused order came just before its reason: the child it named
        // (another day's child may carry the same number).
        std::lock_guard<std::mutex> lock(mutex);
        auto refused = awaitingReason.find(error.OrderId);
        if (refused == awaitingReason.end())
            return;
        refused->second->Refusal = FieldText(error.ErrorText).trimmed();
        algoId = refused->second->ChildOrder.GroupId;
        // Each refusal takes one reason; a later error with the same order number no longer
        // reaches this child.
        awaitingReason.erase(refused);
    }
    Notify(algoId, error.OrderId);
}

// Handles at most one child per call, held ones before scheduled ones.
bool Algo_Trader::RunPass()
{
    const int64_t second = NowSecond();
    if (SendHeldChild())
        return true;
    AlgoChild* child = nullptr;
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        now = second;
        if (!cursorSet) {
            cursor = schedule.begin();
            cursorSet = true;
        }
        // The schedule is sorted by due time, so if the child at the cursor is not due, none
        // behind it is.
        if (cursor == schedule.end() || cursor->first > now)
            return false;
        child = cursor->second;
        // Advanced whatever happens to the child, so the cursor does not try it twice. If the book
        // refuses orders now, the held list brings it back.
        ++cursor;
        if (child->State >= ChildState_Sent)
            LOG_INFO("Child:%lld status = %d", static_cast<long long>(child->ChildOrder.OrderId), child->State);
        else if (child->Entry->Parent->State == AlgoState_Running && !child->Skipped)
            send = true;
    }
    if (send)
        SubmitScheduled(child);
    return true;
}

void Algo_Trader::SubmitScheduled(AlgoChild* child)
{
    // Due while the book takes no order: sent once it takes them, late.
    if (HeldWhileTheBookRefuses(child))
        return;
    Order order;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The order is copied only now, so changes made by ModifyChild up to this point are
        // included.
        child->ChildOrder.OrderTime = hooks.nowOnToday();
        order = child->ChildOrder;
    }
    hooks.submitScheduled(order);
    int32_t algoId;
    int64_t orderId;
    {
        std::lock_guard<std::mutex> lock(mutex);
        child->SendTime = order.OrderTime;
        child->ActualPrice = order.Price;
        child->Waiting.clear();
        // OnOrder may have run during the submission and already marked the child finished, which
        // must not be set back.
        if (child->State < ChildState_Sent)
            child->State = ChildState_Sent;
        algoId = child->ChildOrder.GroupId;
        orderId = child->ChildOrder.OrderId;
    }
    Notify(algoId, orderId);
}

void Algo_Trader::Run()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A restarted thread walks the schedule from the beginning. Children already sent are
        // passed over by their state, while unsent ones that fell due meanwhile are still sent if
        // their algorithm runs and they are not marked skipped.
        cursor = schedule.begin();
        cursorSet = true;
    }
    while (running) {
        if (RunPass())
            continue;
        std::unique_lock<std::mutex> lock(sleepMutex);
        // The predicate ends the wait early on a stop. Otherwise a child can leave up to about one
        // sleep after its due time.
        wake.wait_for(lock, std::chrono::milliseconds(hooks.sleepMs), [this] { return !running; });
    }
    LOG_INFO("TWAP is stopped.");
}

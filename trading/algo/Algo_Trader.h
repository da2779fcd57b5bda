#pragma once

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Algorithmic orders: TWAP children sent by the engine's own thread when due,
// iceberg children one after another as each fills, stacker children all at
// once at stepped prices. Everything lives in memory until the process ends.

enum AlgoType : int32_t { Algo_TWAP = 1, Algo_Iceberg = 2, Algo_Stacker = 3 };
enum AlgoState : int32_t {
    AlgoState_None = -1,
    AlgoState_Initialised = 0,
    AlgoState_Running = 1,
    AlgoState_Finished = 2,
    AlgoState_Stopped = 3
};
enum AlgoChildState : int32_t {
    ChildState_None = -1,
    ChildState_Initialised = 0,
    ChildState_Pending = 1,
    ChildState_Sent = 2,
    ChildState_Finished = 3,
    ChildState_Stopped = 4
};

struct AlgoOrder
{
    Order Template;  // GroupId = algorithm id, Quantity = total, Price = base price
    int32_t Type = Algo_TWAP;
    PackedDateTime Start;
    PackedDateTime End;
    int32_t Size = 0;
    int32_t Count = 0;
    int32_t Remainder = 0;
    int32_t Interval = 0;  // ms between TWAP children
    int32_t State = AlgoState_None;
    double Step = 0.0;
};

// How an algorithm cuts its total into children, in one place: the engine
// sends them so, and the panel checks them so before it adds the algorithm.
struct AlgoCut
{
    int32_t Quantity = 0;
    double Price = 0.0;
};
// A stacker's children, all sent at its start: sizes doubling from its size
// until the total is reached, each priced a step further from the base (up
// for a buy, down for a sell); at most 100.
std::vector<AlgoCut> StackerCuts(const AlgoOrder& order);
// An iceberg's next child once `sent` has gone: its size, or the rest.
int32_t IcebergChildQuantity(const AlgoOrder& order, int32_t sent);

struct AlgoEntry;

struct AlgoChild
{
    Order ChildOrder;
    PackedDateTime DueTime;
    PackedDateTime SendTime;
    double ActualPrice = -1.0;
    int32_t State = ChildState_None;
    AlgoEntry* Entry = nullptr;
    // Due at or before the moment its TWAP started: never sent, whatever
    // another algorithm's start does to the thread's position.
    bool Skipped = false;
    // What of it has traded, from its fills.
    int32_t Filled = 0;
    // The book's reason when it refused the child (status 13).
    QString Refusal;
    // Why it is held unsent: the book takes no order for a while (the
    // desk's start owed). Sent once the book takes orders again; empty when
    // not held.
    QString Waiting;
};

struct AlgoEntry
{
    AlgoOrder* Parent = nullptr;
    std::vector<AlgoChild*> Children;
    std::unordered_map<int64_t, AlgoChild*> ChildMap;
    int32_t SentQuantity = 0;
    int32_t TradedQuantity = 0;
    double TradedAmount = 0.0;
    double AveragePrice;  // NaN until the first trade

    AlgoEntry();
};

// A copy of one algorithm and its children, taken under the engine's lock, for display.
struct AlgoSnapshot
{
    AlgoOrder Parent;
    int32_t SentQuantity = 0;
    int32_t TradedQuantity = 0;
    double TradedAmount = 0.0;
    double AveragePrice = 0.0;
    std::vector<AlgoChild> Children;  // Entry pointers cleared
};

// What the engine reaches outside itself. Empty members take the desk's own:
// the clock, the local order book and no notifier.
struct AlgoTraderHooks
{
    std::function<PackedDateTime()> now;         // wall clock
    std::function<PackedDateTime()> nowOnToday;  // time of day on the trading date
    std::function<void(Order&)> submitNow;       // iceberg and stacker children
    std::function<void(Order&)> submitScheduled; // TWAP children, from the engine's thread
    std::function<QString()> bookRefusal;        // why the book takes no order for now; empty when it does
    int sleepMs = 1000;
};

class Algo_Trader : public AlgoTarget
{
public:
    // Builds the engine; startThread false leaves the schedule to RunPass (tests).
    explicit Algo_Trader(AlgoTraderHooks hooks = AlgoTraderHooks(), bool startThread = true);
    Algo_Trader(const Algo_Trader&) = delete;
    Algo_Trader& operator=(const Algo_Trader&) = delete;
    virtual ~Algo_Trader();

    // The process-wide engine, made on first call and published to the order
    // and trade dispatch; lives until the process ends.
    static Algo_Trader* Ensure();
    // Null until Ensure ran.
    static Algo_Trader* Instance();

    void StartThread();
    void StopThread();

    // The notifier receives (algorithm id, order id) after every change; it is
    // called on whichever thread made the change, never under the lock.
    void SetNotifier(std::function<void(int32_t, int64_t)> notifier);

    AlgoEntry* InsertAlgo(AlgoOrder* parent);
    void AddChild(AlgoEntry* entry, const PackedDateTime& due, int32_t quantity, double price);
    bool StartAlgo(int32_t algoId, QString& message);
    void StopAlgo(int32_t algoId);
    AlgoEntry* FindAlgo(int32_t algoId);
    AlgoChild* FindChild(int32_t algoId, int64_t orderId);
    void CollectAlgos(std::vector<AlgoEntry*>& out);

    // New price and quantity of a child, taken by the thread when it sends a
    // TWAP child that is still due; false when there is no such child.
    bool ModifyChild(int32_t algoId, int64_t orderId, double price, int32_t quantity);

    bool Snapshot(int32_t algoId, AlgoSnapshot& out);
    bool SnapshotChild(int32_t algoId, int64_t orderId, AlgoChild& out);
    std::vector<AlgoSnapshot> SnapshotAll();

    void OnOrder(const Order& order) override;
    void OnTrade(const Trade& trade) override;
    void OnOrderError(const TradeError& error) override;

    // One pass of the thread's loop: true when a due child was examined (the
    // loop goes on at once), false when it would sleep.
    bool RunPass();
    void Run();

    int64_t CurrentSecond();

private:
    using Schedule = std::multimap<int64_t, AlgoChild*>;

    void SubmitChildNow(AlgoChild* child);
    void SubmitScheduled(AlgoChild* child);
    // While the book takes no order for now the child is held, not sent to
    // be refused: true when it was.
    bool HeldWhileTheBookRefuses(AlgoChild* child);
    // The first child held while the book refused, sent once it takes
    // orders; false when none went.
    bool SendHeldChild();
    void Notify(int32_t algoId, int64_t orderId);
    int64_t NowSecond() const;

    AlgoTraderHooks hooks;
    std::atomic<bool> running{false};
    int64_t now = 0;
    std::thread worker;
    Schedule schedule;
    Schedule::iterator cursor;
    bool cursorSet = false;
    std::map<int32_t, std::unique_ptr<AlgoEntry>> algos;
    std::vector<std::unique_ptr<AlgoChild>> ownedChildren;
    // Children held while the book took no order, oldest first.
    std::vector<AlgoChild*> held;
    // Children refused by the book whose reason is still to come.
    std::unordered_map<int64_t, AlgoChild*> awaitingReason;
    std::vector<std::unique_ptr<AlgoOrder>> ownedParents;
    std::mutex mutex;
    std::mutex sleepMutex;
    std::condition_variable wake;
    std::mutex notifierMutex;
    std::function<void(int32_t, int64_t)> notifier;
};

#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/TradeOTC.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class Calculator_PDE;
class GridPool;

// One trade held by a book evaluation: the trade, its last position risk and
// its solved calculator.
struct TradeEval_OTC : public Trade_OTC
{
    explicit TradeEval_OTC(const Trade_OTC& trade) : Trade_OTC(trade) { risk.value = std::nan(""); }

    PositionRisk risk;        // last valuation; value NaN (not valued) until one succeeds
    // Today's close is applied: the remaining life runs from the close (yearsLeft is a
    // day shorter than daysLeft says) and a knock-in at the close is in knockedIn.
    bool closeApplied = false;
    bool knockedOutToday = false;  // today's close knocked it out: its Greeks are 0
    // The close applied (closeApplied), NaN before: a close stored again at
    // another figure is told by it.
    double appliedClose = std::numeric_limits<double>::quiet_NaN();
    // Knocked out at today's close or a stored close before (decided).
    bool KnockedOut() const { return knockedOutToday || decided.knockOutDate != 0; }
    // What that knock-out pays (in the grid's units), its value whatever the spot.
    double knockOutPayment = std::numeric_limits<double>::quiet_NaN();
    // What today's observation paid without a knock-out (a phoenix's coupon), in the
    // grid's units: part of the value read past that observation.
    double observationPaid = 0;
    std::string source;       // the manager's name (market-data source)
    Calculator_PDE* calculator = nullptr;  // owned by the manager's calculator map
    bool evaluated = false;   // a calculator was built or attached
    // Its term runs past the desk calendar: its open days cannot be counted, so it is
    // held and counted among the book's trades but never valued (no days left, no
    // close to wait for, risk NaN).
    bool termPastCalendar = false;
    // Held and counted but never valued: its term runs past the calendar, or
    // its terms are ones the pricing refuses (termsFault).
    bool HeldUnvalued() const { return termPastCalendar || !termsFault.empty(); }
};

// Keeps the OTC trades of a desk or book ready for fast revaluation: one record
// per trade number and one solved finite-difference calculator per trade whose
// structure has one. Calculators are built on a worker thread that deals the
// trades round robin to one chunk thread per processor; afterwards a tick
// revalues a trade by a few grid reads.
//
// Threads and the manager's lock (Mutex()): the lock guards both maps, every
// record's calculator pointer, evaluated flag, risk and parameter maps, and the
// calculators' lifetime. AddTrade, EvaluateTrade, SetCalculator, the look-ups
// and Clear may run on any thread, also while an evaluation runs. A calculator
// pointer read from a record or FindCalculator stays valid only while the lock
// is held (a later build of the same trade frees the one it replaces). Chunk
// threads solve on copies of the parameter maps taken under the lock. Only one
// evaluation runs at a time.
class PDE_Manager
{
public:
    using CompletionCallback = void (*)(void* userData);
    using CalculatorMap = std::unordered_map<std::string, Calculator_PDE*>;

    PDE_Manager(const std::string& name, int valuationDate, int mode);
    // Stops a running evaluation (chunk threads finish their current trade),
    // joins its threads and frees every record and calculator.
    virtual ~PDE_Manager();
    PDE_Manager(const PDE_Manager&) = delete;
    PDE_Manager& operator=(const PDE_Manager&) = delete;

    const std::string& Name() const { return name; }
    int ValuationDate() const { return valuationDate.load(); }
    int Mode() const { return mode; }
    bool IsRunning() const { return running.load(); }
    bool ResultsReady() const { return resultsReady.load(); }
    std::mutex& Mutex() const { return mapMutex; }

    // Null (logged) for a trade without book, one that ended before the
    // valuation date and a repeated trade number; else the new record. A term past
    // the desk calendar is told once and held unvalued (termPastCalendar).
    TradeEval_OTC* AddTrade(const Trade_OTC& trade);

    // Builds calculators for the stored trades not yet evaluated, on a worker
    // thread. An evaluation still running is waited for first. Refused (logged)
    // from inside the completion callback.
    void StartEvaluation();
    // Blocks until the evaluation in progress, if any, has ended.
    void WaitForEvaluation();

    // Queues the trades for building on the evaluation workers (chunk threads
    // on the book's grid storage) and returns at once: the caller never waits
    // for a solve. Trades that have a calculator by then are skipped. Unlike
    // StartEvaluation this is no evaluation: IsRunning stays false.
    void QueueSolve(std::vector<std::string> tradeNos);
    // Blocks until every queued trade has been tried.
    void WaitForQueuedSolves();

    // Builds the trade's calculator now, on the calling thread, when its
    // structure is evaluated by finite differences. A successful build
    // replaces (and frees) the stored calculator and is attached at once; a
    // failed one leaves the trade without a calculator, not evaluated.
    void EvaluateTrade(std::string tradeNo);

    // Stores a calculator (the manager then owns it) and attaches it to the
    // trade's record when that one already had one; a replaced calculator is
    // freed. False for null.
    bool SetCalculator(const std::string& tradeNo, Calculator_PDE* calculator);
    Calculator_PDE* FindCalculator(const std::string& tradeNo) const;
    // Price and Greeks of the trade's stored calculator at (spot, remaining
    // years), read under the lock; false when the trade has no calculator. A
    // knocked-out trade has its payment and no Greeks, calculator or not.
    bool ReadResults(const std::string& tradeNo, PricingResult& out, double spot, double remainingYears,
                     bool knockedIn) const;
    // One unit of a held trade at `spot` over its remaining life, as the books read it:
    // its stored calculator, else one solved now (not kept), else the closed form; the
    // observed state applied (a knock-out at its payment without Greeks, a knock-in on
    // the knocked-in grids, a knock-in barrier as its European option). False when it
    // cannot be priced.
    bool ReadTrade(TradeEval_OTC& record, double spot, PricingResult& result);
    // Takes the trade out (a close-out or a deleted booking): it is no longer
    // found, counted or evaluated, and its calculator is freed. Its record
    // stays readable by whoever still holds it until Clear. False when not held.
    bool RemoveTrade(const std::string& tradeNo);

    // The argument is emptied.
    TradeEval_OTC* FindTrade(std::string&& tradeNo) const;
    size_t TradeCount() const;
    size_t CalculatorCount() const;

    // Applies today's close to the trades it is known for and not applied yet
    // (remaining life from the close, today's knock-in and knock-out); the
    // number of trades it was applied to now. Also done for each trade added.
    // Never called with LockRecordReaders' lock held (a hedge manager's Lock()).
    int ApplyTodaysClose();
    // Trades valued from today's close, of all trades.
    size_t CloseAppliedCount() const;
    // Whether a trade was valued from a close of the valuation date other
    // than the one stored now (the close was mended after it was applied).
    bool AppliedCloseChanged() const { return StoredClosesDiffer(false); }
    // The same, or a trade not valued from the close yet has one stored.
    bool StoredClosesUntaken() const { return StoredClosesDiffer(true); }

    // Stops and waits for a running evaluation, then frees every record and
    // calculator.
    void Clear();

    // The completion callback of mode 0 (the owner's notifier); modes 1 and 2
    // have their own. Set it before StartEvaluation.
    void SetCompletionCallback(CompletionCallback callback);
    // Chunks per evaluation; 0 (default) means one per processor.
    void SetChunkCount(int count) { chunkCount = count; }
    // Trades of each chunk thread the last evaluation started, in chunk order.
    std::vector<size_t> LastChunkSizes() const;

    static void OnAllFinish_Evaluator(void* manager);
    static void OnAllFinish_Clear(void* manager);

protected:
    // A new valuation date for the trades added from now on: only on a manager
    // holding none (after Clear), as a manager made that day would be.
    void SetValuationDate(int date) { valuationDate.store(date); }
    // Ends a running evaluation and the queued solves early and joins them;
    // derived destructors call it before their own members go.
    void StopEvaluation();
    // After each queued batch, on its thread, with no lock held: the trades
    // that got a calculator and those whose build failed.
    virtual void OnQueuedSolved(const std::vector<std::string>& solved, const std::vector<std::string>& failed);
    // Queued trades a stop (Clear, destruction) dropped before they were built, with
    // no lock held; they are no longer queued, and may be queued again.
    virtual void OnQueuedDropped(const std::vector<std::string>& tradeNos);
    // After an evaluation that ran to its end, on its worker thread, once it is
    // no longer running and with no lock held.
    virtual void OnEvaluationOver();
    // True while a stop (Clear, destruction) is ending the queued solves.
    bool QueuedSolvesStopping() const { return queueStopping.load(); }
    // The lock of those who read a record's life and knock-in without Mutex()
    // (taken before it), held while today's close is applied; none here.
    virtual std::unique_lock<std::mutex> LockRecordReaders() { return {}; }
    // The caller holds Mutex().
    bool HasCalculatorLocked(const std::string& tradeNo) const { return calculators.count(tradeNo) != 0; }
    // What a build reads of a record, copied under the lock.
    struct BuildInputs
    {
        ParamValues values;
        ParamSeries series;
        bool knockedIn = false;
        double yearsLeft = std::numeric_limits<double>::quiet_NaN();  // the life reads are made at
    };
    static BuildInputs CopyInputs(const TradeEval_OTC& record);
    // A solved calculator of the structure (parameter 2) on the book's grid
    // storage; null when the structure has none or the solve fails.
    static Calculator_PDE* BuildCalculator(const BuildInputs& inputs, const std::shared_ptr<GridPool>& pool);

private:
    // A term past the desk calendar: held and counted, never valued.
    TradeEval_OTC* HoldUnvalued(const Trade_OTC& trade);
    bool StoredClosesDiffer(bool untaken) const;
    void EvaluateAll(CompletionCallback callback, void* userData, std::vector<TradeEval_OTC*> trades);
    // Deals the trades to one chunk thread per processor with work and joins them.
    void SolveChunks(const std::vector<TradeEval_OTC*>& pending, const std::atomic<bool>& stop, bool record);
    void EvaluateChunk(std::vector<TradeEval_OTC*> chunk, std::shared_ptr<GridPool> pool,
                       const std::atomic<bool>* stop);
    void RunQueuedSolves();
    void StopQueuedSolves();
    void AttachCalculators();
    // The grid storage of chunk (worker) index, made on first use.
    std::shared_ptr<GridPool> PoolOf(size_t index);
    // Under the lock: stores, frees a replaced calculator and re-points a
    // record that pointed at it.
    void StoreCalculatorLocked(const std::string& tradeNo, Calculator_PDE* calculator);
    void JoinWorker();
    void RecordChunkSizes(const std::vector<std::vector<TradeEval_OTC*>>& chunks);
    int ChunkCount() const;

    const std::string name;
    std::atomic<int> valuationDate;
    std::unordered_map<std::string, TradeEval_OTC*> trades;
    // Records taken out by RemoveTrade: a worker or a hedge line may still
    // read them; freed with the rest by Clear.
    std::vector<TradeEval_OTC*> retired;
    CalculatorMap calculators;
    std::atomic<bool> resultsReady{false};
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    const int mode;
    std::thread worker;
    mutable std::mutex mapMutex;
    mutable std::mutex countMutex;

    std::mutex startMutex;  // one StartEvaluation / join at a time
    std::atomic<CompletionCallback> modeZeroCallback{nullptr};
    std::atomic<int> chunkCount{0};
    std::vector<size_t> lastChunkSizes;
    // One grid storage per worker: its calculators take their grids from it and give
    // them back when they are freed, for the next evaluation to reuse.
    std::mutex poolMutex;
    std::vector<std::shared_ptr<GridPool>> pools;

    // Queued solves: one solver thread at a time, started by QueueSolve when
    // none is busy; it takes batches until the queue is empty.
    std::mutex queueMutex;
    std::condition_variable queueIdle;
    std::vector<std::string> queued;
    bool queueBusy = false;
    std::atomic<bool> queueStopping{false};
    std::thread solver;
};

// Volatility (7), dividend (10) and rate (4) of the record from the source's
// curves for its underlying at its days to end; a value the curves lack leaves
// its parameter as it is. spot NaN reads the at-the-money volatility.
void LoadMarketParams(TradeEval_OTC& record, const std::string& source, int date, double spot);

// The three curve values of LoadMarketParams, NaN where missing.
struct MarketParamValues
{
    double volatility;
    double dividend;
    double rate;
};
MarketParamValues FetchMarketParams(const TradeEval_OTC& record, const std::string& source, int date,
                                    double spot);
void ApplyMarketParams(TradeEval_OTC& record, const MarketParamValues& values);

// A trade knocked out at a close (today's or an earlier stored one) moves no more:
// whatever the spot read, it is worth the knock-out's payment and has no Greeks.
// False (result untouched) for a trade not knocked out.
bool DropGreeksOfKnockedOut(const TradeEval_OTC& record, PricingResult& result);
// A read of the column past today's observation (a calculator's read at `years`) gives
// its value without what the observation paid: today's payment is added to it.
void AddTodaysObservationPayment(const TradeEval_OTC& record, const Calculator_PDE& calculator, double years,
                                 bool knockedIn, PricingResult& result);
// A trade's figures from its calculator at `spot` and `years`, as the book reads them:
// today's observation payment added and a knock-out at the close kept (the caller
// holds the manager's lock, or owns both).
void ReadTradeResults(const TradeEval_OTC& record, const Calculator_PDE& calculator, double spot, double years,
                      bool knockedIn, PricingResult& result);

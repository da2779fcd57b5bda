#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/evaluation/RoundRobin.h"
#include "pricing/evaluation/TodaysFixing.h"

#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/MachineIds.h"
#include "foundation/StructureTypes.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/StructureDictionary.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/GridPool.h"
#include "stores/Calendar.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

// The least life a closed form is read at: its last close is in, nothing is left.
const double kLeastYears = 1e-6;

// Grid storage of each worker, kept for the run: every manager's evaluations and
// queued solves, and every reload, reuse the memory (its pages resident) of the
// books before. The blocks behind it are the process's, under one bound for all
// workers: space a book of one maturity gives back serves a book of another.
std::shared_ptr<GridPool> WorkerPool(size_t index)
{
    static std::mutex mutex;
    static auto* pools = new std::vector<std::shared_ptr<GridPool>>;  // for the run
    std::lock_guard<std::mutex> lock(mutex);
    if (pools->size() <= index)
        pools->resize(index + 1);
    if (!(*pools)[index])
        (*pools)[index] = std::make_shared<GridPool>();
    return (*pools)[index];
}

// Today's close applied to a record (under the manager's lock): the life runs
// from the close, a knock-in at the close is kept, a knock-out noted. True when the
// close knocked in a trade that was not knocked in before: the caller has it stored.
bool ApplyFixing(TradeEval_OTC& record, const TodaysFixing::Fixing& fixing)
{
    if (!fixing.applied || record.closeApplied)
        return false;
    record.closeApplied = true;
    record.appliedClose = fixing.close;
    record.yearsLeft = TradeYears(record, std::max(0, record.daysLeft - 1));
    // Knocked out at an earlier close: nothing is observed any more.
    if (record.decided.knockOutDate != 0)
        return false;
    const bool newKnockIn = fixing.knocksIn && !record.knockedIn;
    if (fixing.knocksIn)
        record.knockedIn = true;
    if (fixing.knocksOut) {
        record.knockedOutToday = true;
        record.knockOutPayment = fixing.payment;
    }
    record.observationPaid = fixing.paid;
    LOG_INFO("Trade:%s valued from today's close %g%s%s", record.tradeNo.c_str(), fixing.close,
             fixing.knocksIn ? ", knocked in" : "", fixing.knocksOut ? ", knocked out" : "");
    return newKnockIn;
}

// Posts once a run for each trade (by number and reason) held unvalued, why (its
// term runs past the desk calendar, or 组合定价 refuses its terms), in the system
// messages every risk window's user reads.
void TellNotValued(const Trade_OTC& trade, const QString& why)
{
    static std::mutex mutex;
    static auto* told = new std::set<std::pair<std::string, std::string>>;  // for the run
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!told->emplace(trade.tradeNo, why.toStdString()).second)
            return;
    }
    const QString text = QStringLiteral("成交%1：%2，未估值").arg(QString::fromStdString(trade.tradeNo), why);
    LOG_ERROR("Trade:%s not valued: %s", trade.tradeNo.c_str(), why.toUtf8().constData());
    SysInfo info(SIS_Risk, 7, ToLocal8(text).constData());
    info.Level = SIL_Error;
    SysInfo::PostForDesk(info);
}

// The manager whose worker this thread is: the completion callback runs there,
// and what it calls must not join (or look at) the worker's thread object.
thread_local const PDE_Manager* t_worker = nullptr;

} // namespace

PDE_Manager::PDE_Manager(const std::string& name, int valuationDate, int mode)
    : name(name), valuationDate(valuationDate), mode(mode)
{
}

PDE_Manager::~PDE_Manager()
{
    StopEvaluation();
    LOG_INFO("%s PDE_Manager finished.", name.c_str());
    Clear();
}

TradeEval_OTC* PDE_Manager::AddTrade(const Trade_OTC& trade)
{
    if (trade.book == 0) {
        LOG_INFO("NO book assigned to %s", trade.tradeNo.c_str());
        return nullptr;
    }
    // Past the desk calendar its open days cannot be counted: it is not valued on a
    // guessed year, and the desk is told. It stays in the book, counted among the
    // trades not valued, as any other the book could not value.
    if (CalendarEndBefore(trade.endDate) != 0) {
        TellNotValued(trade, TermPastCalendarText(trade.endDate));
        return HoldUnvalued(trade);
    }
    // Terms 组合定价 refuses to price are not valued here either, and said so.
    if (!trade.termsFault.empty()) {
        TellNotValued(trade, QString::fromStdString(trade.termsFault));
        return HoldUnvalued(trade);
    }
    const Calendar* calendar = GetCalendar();
    const int valuationDate = ValuationDate();
    // Counted with today's close still ahead: the close, once known, is applied below
    // (ApplyFixing), the one rule of a day done.
    // A trade that ended before the valuation date has no day left to value (the
    // count from the next trading day gives yesterday's end 0: it has ended all the same).
    const bool ended = trade.endDate < valuationDate;
    int days = !ended ? TodaysFixing::DaysLeft(trade.startDate, trade.endDate, valuationDate, false)
                      : std::min(-1, calendar ? calendar->CountBetween(valuationDate, trade.endDate, 1) : -1);
    if (days < 0) {
        LOG_ERROR("Trade:%s %d with %d day to end", trade.tradeNo.c_str(), trade.endDate, days);
        return nullptr;
    }
    // The life runs from the start's close, its initial price: on (or before) its
    // first day that close observes nothing.
    const bool firstDay = calendar && valuationDate <= trade.startDate;

    // Read before the lock: the daily quotes may be read from the database.
    const TodaysFixing::Fixing fixing =
        firstDay ? TodaysFixing::Fixing()
                 : TodaysFixing::Observe(trade, days, TodaysFixing::KnownClose(trade.underlying, valuationDate));

    TradeEval_OTC* record;
    bool newKnockIn;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        if (trades.count(trade.tradeNo)) {
            LOG_CRITICAL("Try add Repeated TradeNO:%s. FAILED", trade.tradeNo.c_str());
            return nullptr;
        }
        record = new TradeEval_OTC(trade);
        record->daysLeft = days;
        record->yearsLeft = TradeYears(trade, days);
        record->source = name;
        record->closeApplied = firstDay;
        if (record->decided.knockOutDate != 0)
            record->knockOutPayment = TodaysFixing::DecidedPaymentWorth(trade, days);
        newKnockIn = ApplyFixing(*record, fixing);
        trades.emplace(record->tradeNo, record);
    }
    // Outside the lock: the store may be written.
    if (newKnockIn)
        TodaysFixing::KeepKnockIn(trade.tradeNo, valuationDate, fixing.close);
    return record;
}

TradeEval_OTC* PDE_Manager::HoldUnvalued(const Trade_OTC& trade)
{
    std::lock_guard<std::mutex> lock(mapMutex);
    if (trades.count(trade.tradeNo)) {
        LOG_CRITICAL("Try add Repeated TradeNO:%s. FAILED", trade.tradeNo.c_str());
        return nullptr;
    }
    auto* record = new TradeEval_OTC(trade);
    record->termPastCalendar = trade.termsFault.empty();
    // No open day to count and no build (StartEvaluation skips it); no close waits
    // for it either, so the day's close is not held back by it.
    record->daysLeft = -1;
    record->yearsLeft = std::nan("");
    record->closeApplied = true;
    record->source = name;
    trades.emplace(record->tradeNo, record);
    return record;
}

int PDE_Manager::ApplyTodaysClose()
{
    const int valuationDate = ValuationDate();
    // Called on every revaluation: during the session it costs one look at the clock.
    if (!TodaysFixing::SessionOver(valuationDate))
        return 0;
    std::vector<std::int64_t> waiting;  // the underlyings of trades still without today's close
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        for (const auto& entry : trades)
            if (!entry.second->closeApplied)
                waiting.push_back(entry.second->underlying);
    }
    std::sort(waiting.begin(), waiting.end());
    waiting.erase(std::unique(waiting.begin(), waiting.end()), waiting.end());
    const std::vector<double> known = TodaysFixing::KnownCloses(waiting, valuationDate);
    std::unordered_map<std::int64_t, double> closes;
    for (size_t i = 0; i < waiting.size(); ++i)
        if (!std::isnan(known[i]))
            closes.emplace(waiting[i], known[i]);
    if (closes.empty())
        return 0;
    struct Pending
    {
        Trade_OTC trade;
        int daysLeft;
        double close;
    };
    std::vector<Pending> pending;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        for (const auto& entry : trades) {
            const TradeEval_OTC& record = *entry.second;
            const auto close = closes.find(record.underlying);
            if (!record.closeApplied && close != closes.end())
                pending.push_back({record, record.daysLeft, close->second});
        }
    }
    std::vector<std::pair<std::string, TodaysFixing::Fixing>> fixings;
    for (const Pending& p : pending)
        fixings.emplace_back(p.trade.tradeNo, TodaysFixing::Observe(p.trade, p.daysLeft, p.close));
    int applied = 0;
    std::vector<std::pair<std::string, double>> knockIns;
    {
        // Whoever reads the records' life without the manager's lock is kept out meanwhile.
        const std::unique_lock<std::mutex> readers = LockRecordReaders();
        std::lock_guard<std::mutex> lock(mapMutex);
        for (const auto& fixing : fixings) {
            const auto it = trades.find(fixing.first);
            if (it == trades.end() || it->second->closeApplied)
                continue;
            if (ApplyFixing(*it->second, fixing.second))
                knockIns.emplace_back(fixing.first, fixing.second.close);
            applied += it->second->closeApplied ? 1 : 0;
        }
    }
    // Stored outside the locks: it writes to the database.
    for (const auto& knockIn : knockIns)
        TodaysFixing::KeepKnockIn(knockIn.first, valuationDate, knockIn.second);
    return applied;
}

size_t PDE_Manager::CloseAppliedCount() const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    size_t count = 0;
    for (const auto& entry : trades)
        count += entry.second->closeApplied ? 1 : 0;
    return count;
}

bool PDE_Manager::StoredClosesDiffer(bool untaken) const
{
    // By underlying: the close applied (NaN: a trade of it waits for one).
    std::unordered_map<std::int64_t, double> applied;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        for (const auto& entry : trades) {
            const TradeEval_OTC& record = *entry.second;
            if (record.closeApplied && std::isfinite(record.appliedClose))
                applied[record.underlying] = record.appliedClose;
            else if (!record.closeApplied && untaken)
                applied.emplace(record.underlying, std::nan(""));
        }
    }
    if (applied.empty())
        return false;
    std::vector<std::int64_t> underlyings;
    for (const auto& entry : applied)
        underlyings.push_back(entry.first);
    const std::vector<double> stored = TodaysFixing::KnownCloses(underlyings, ValuationDate());
    for (size_t i = 0; i < underlyings.size(); ++i)
        if (std::isfinite(stored[i]) && stored[i] != applied[underlyings[i]])
            return true;
    return false;
}

void PDE_Manager::StartEvaluation()
{
    // Checked before the lock: the owner may hold it while joining this worker.
    if (t_worker == this) {
        LOG_ERROR("%s: an evaluation cannot be started from its own completion callback.", name.c_str());
        return;
    }
    std::lock_guard<std::mutex> start(startMutex);
    // The previous evaluation ends first: it clears its running flag when it
    // finishes, and it may still be solving trades that are not evaluated yet.
    JoinWorker();

    std::vector<TradeEval_OTC*> pending;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        for (const auto& entry : trades) {
            TradeEval_OTC* record = entry.second;
            if (record->daysLeft >= 0 && !record->evaluated)
                pending.push_back(record);
        }
    }
    stopping = false;
    running = true;
    CompletionCallback callback = nullptr;
    switch (mode) {
    case 0:
        callback = modeZeroCallback;
        break;
    case 1:
        callback = &PDE_Manager::OnAllFinish_Evaluator;
        break;
    case 2:
        callback = &PDE_Manager::OnAllFinish_Clear;
        break;
    default:
        break;
    }
    worker = std::thread(&PDE_Manager::EvaluateAll, this, callback, static_cast<void*>(this), std::move(pending));
}

void PDE_Manager::WaitForEvaluation()
{
    if (t_worker == this)
        return;  // the completion callback: the evaluation is over but for it
    std::lock_guard<std::mutex> start(startMutex);
    JoinWorker();
}

void PDE_Manager::StopEvaluation()
{
    stopping = true;
    WaitForEvaluation();
    StopQueuedSolves();
}

void PDE_Manager::JoinWorker()
{
    if (t_worker != this && worker.joinable())
        worker.join();
}

void PDE_Manager::RecordChunkSizes(const std::vector<std::vector<TradeEval_OTC*>>& chunks)
{
    std::vector<size_t> sizes;
    for (const auto& chunk : chunks)
        if (!chunk.empty())
            sizes.push_back(chunk.size());
    std::lock_guard<std::mutex> lock(countMutex);
    lastChunkSizes = std::move(sizes);
}

std::vector<size_t> PDE_Manager::LastChunkSizes() const
{
    std::lock_guard<std::mutex> lock(countMutex);
    return lastChunkSizes;
}

int PDE_Manager::ChunkCount() const
{
    const int configured = chunkCount.load();
    return configured > 0 ? configured : GetProcessorCount();
}

void PDE_Manager::EvaluateAll(CompletionCallback callback, void* userData, std::vector<TradeEval_OTC*> pending)
{
    t_worker = this;
    SolveChunks(pending, stopping, true);
    AttachCalculators();
    if (callback && !stopping)
        callback(userData);
    running = false;
    if (!stopping)
        OnEvaluationOver();
}

void PDE_Manager::SolveChunks(const std::vector<TradeEval_OTC*>& pending, const std::atomic<bool>& stop, bool record)
{
    const int n = ChunkCount();
    std::vector<std::vector<TradeEval_OTC*>> chunks = DealRoundRobin(pending, n);
    if (record)
        RecordChunkSizes(chunks);
    // The chunk threads are held and joined here, so none outlives the manager.
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        if (chunks[i].empty())
            continue;
        threads.emplace_back(&PDE_Manager::EvaluateChunk, this, std::move(chunks[i]), PoolOf(i), &stop);
    }
    for (std::thread& t : threads)
        t.join();
}

std::shared_ptr<GridPool> PDE_Manager::PoolOf(size_t index)
{
    std::lock_guard<std::mutex> lock(poolMutex);
    if (pools.size() <= index)
        pools.resize(index + 1);
    if (!pools[index])
        pools[index] = WorkerPool(index);
    return pools[index];
}

void PDE_Manager::EvaluateChunk(std::vector<TradeEval_OTC*> chunk, std::shared_ptr<GridPool> pool,
                                const std::atomic<bool>* stop)
{
    for (TradeEval_OTC* record : chunk) {
        if (*stop)
            break;
        BuildInputs inputs;
        {
            std::lock_guard<std::mutex> lock(mapMutex);
            inputs = CopyInputs(*record);
        }
        Calculator_PDE* calculator = BuildCalculator(inputs, pool);
        if (calculator) {
            std::lock_guard<std::mutex> lock(mapMutex);
            // A record taken out (or replaced by an edit) since it was dealt keeps no grid:
            // under its number the grid would value the new terms on the old.
            const auto it = trades.find(record->tradeNo);
            if (it != trades.end() && it->second == record)
                StoreCalculatorLocked(record->tradeNo, calculator);
            else
                delete calculator;
        }
    }
}

void PDE_Manager::QueueSolve(std::vector<std::string> tradeNos)
{
    if (tradeNos.empty())
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    queued.insert(queued.end(), std::make_move_iterator(tradeNos.begin()), std::make_move_iterator(tradeNos.end()));
    if (queueBusy)
        return;  // the busy solver takes them with its next batch
    // A previous solver has left its loop already: joining it is immediate.
    if (solver.joinable())
        solver.join();
    queueBusy = true;
    solver = std::thread(&PDE_Manager::RunQueuedSolves, this);
}

void PDE_Manager::RunQueuedSolves()
{
    for (;;) {
        std::vector<std::string> batch;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (queued.empty()) {
                queueBusy = false;
                queueIdle.notify_all();
                return;
            }
            batch.swap(queued);
        }
        // Every queued number is reported: built before its turn (solved), without a
        // record (failed), by its build below, or dropped untried by a stop.
        std::sort(batch.begin(), batch.end());
        batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
        if (queueStopping) {
            OnQueuedDropped(batch);
            continue;
        }
        std::vector<TradeEval_OTC*> pending;
        std::vector<std::string> solved, failed, dropped;
        {
            std::lock_guard<std::mutex> lock(mapMutex);
            for (std::string& tradeNo : batch) {
                const auto it = trades.find(tradeNo);
                if (it == trades.end() || it->second->HeldUnvalued())
                    failed.push_back(std::move(tradeNo));
                else if (calculators.count(tradeNo))
                    solved.push_back(std::move(tradeNo));
                else
                    pending.push_back(it->second);
            }
        }
        SolveChunks(pending, queueStopping, false);
        const bool stopped = queueStopping;
        // Records live until StopQueuedSolves has joined this thread.
        {
            std::lock_guard<std::mutex> lock(mapMutex);
            for (TradeEval_OTC* record : pending) {
                const auto it = calculators.find(record->tradeNo);
                if (it == calculators.end()) {
                    // A stop may have ended the chunks before this one's turn.
                    (stopped ? dropped : failed).push_back(record->tradeNo);
                    continue;
                }
                record->calculator = it->second;
                record->evaluated = true;
                solved.push_back(record->tradeNo);
            }
        }
        OnQueuedSolved(solved, failed);
        if (!dropped.empty())
            OnQueuedDropped(dropped);
    }
}

void PDE_Manager::WaitForQueuedSolves()
{
    std::unique_lock<std::mutex> lock(queueMutex);
    queueIdle.wait(lock, [this] { return !queueBusy; });
    if (solver.joinable())
        solver.join();
}

void PDE_Manager::StopQueuedSolves()
{
    queueStopping = true;
    std::vector<std::string> dropped;
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        queueIdle.wait(lock, [this] { return !queueBusy; });
        if (solver.joinable())
            solver.join();
        dropped.swap(queued);
        queueStopping = false;
    }
    if (!dropped.empty())
        OnQueuedDropped(dropped);
}

void PDE_Manager::OnQueuedSolved(const std::vector<std::string>&, const std::vector<std::string>&) {}

void PDE_Manager::OnQueuedDropped(const std::vector<std::string>&) {}

void PDE_Manager::OnEvaluationOver() {}

PDE_Manager::BuildInputs PDE_Manager::CopyInputs(const TradeEval_OTC& record)
{
    return BuildInputs{record.values, record.series, record.knockedIn, record.yearsLeft};
}

Calculator_PDE* PDE_Manager::BuildCalculator(const BuildInputs& inputs, const std::shared_ptr<GridPool>& pool)
{
    const double type = get_param(inputs.values, ParamId::Structure);
    if (std::isnan(type))
        return nullptr;
    // As price_with_pde with keep and no read, on the book's storage: a stored
    // calculator keeps only the grids its reads use (value, vega and rho).
    std::unique_ptr<Calculator_PDE> calculator(
        create_pde_calculator(static_cast<int>(type), inputs.values, inputs.series));
    if (!calculator)
        return nullptr;
    calculator->UseBookStorage(pool);
    calculator->SetReadLife(inputs.yearsLeft);
    if (!calculator->Solve())
        return nullptr;
    calculator->create_Greeks(false);
    return calculator.release();
}

void PDE_Manager::StoreCalculatorLocked(const std::string& tradeNo, Calculator_PDE* calculator)
{
    Calculator_PDE*& slot = calculators[tradeNo];
    Calculator_PDE* old = slot;
    slot = calculator;
    if (old && old != calculator) {
        const auto it = trades.find(tradeNo);
        if (it != trades.end() && it->second->calculator == old)
            it->second->calculator = calculator;
        delete old;
    }
}

void PDE_Manager::AttachCalculators()
{
    std::lock_guard<std::mutex> lock(mapMutex);
    for (const auto& entry : trades) {
        const auto it = calculators.find(entry.first);
        if (it == calculators.end())
            continue;
        TradeEval_OTC* record = entry.second;
        if (record->calculator != it->second)
            record->calculator = it->second;
        if (!record->evaluated)
            record->evaluated = true;
    }
}

void PDE_Manager::EvaluateTrade(std::string tradeNo)
{
    TradeEval_OTC* record;
    BuildInputs inputs;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        const auto it = trades.find(tradeNo);
        if (it == trades.end() || it->second->HeldUnvalued())
            return;
        record = it->second;
        inputs = CopyInputs(*record);
    }
    const double type = get_param(inputs.values, ParamId::Structure);
    const StructureDictionary* dictionary = GetStructureDictionary();
    const StructureType* structure =
        dictionary && !std::isnan(type) ? dictionary->FindType(static_cast<int>(type)) : nullptr;
    if (!structure || !structure->EvaluateByPde)
        return;

    Calculator_PDE* calculator = BuildCalculator(inputs, PoolOf(0));
    std::lock_guard<std::mutex> lock(mapMutex);
    // The record may have been cleared while the calculator was solved.
    const auto it = trades.find(tradeNo);
    if (it == trades.end() || it->second != record) {
        delete calculator;
        return;
    }
    if (calculator) {
        StoreCalculatorLocked(tradeNo, calculator);
        record->calculator = calculator;
        record->evaluated = true;
        return;
    }
    // A failed build leaves no calculator: a stale one would value the trade
    // on terms it no longer has.
    const auto stored = calculators.find(tradeNo);
    if (stored != calculators.end()) {
        delete stored->second;
        calculators.erase(stored);
    }
    record->calculator = nullptr;
    record->evaluated = false;
}

bool PDE_Manager::SetCalculator(const std::string& tradeNo, Calculator_PDE* calculator)
{
    if (!calculator)
        return false;
    std::lock_guard<std::mutex> lock(mapMutex);
    StoreCalculatorLocked(tradeNo, calculator);
    return true;
}

Calculator_PDE* PDE_Manager::FindCalculator(const std::string& tradeNo) const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    const auto it = calculators.find(tradeNo);
    return it == calculators.end() ? nullptr : it->second;
}

bool PDE_Manager::ReadResults(const std::string& tradeNo, PricingResult& out, double spot, double remainingYears,
                              bool knockedIn) const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    const auto it = calculators.find(tradeNo);
    const auto record = trades.find(tradeNo);
    if (it == calculators.end()) {
        // Nothing left to read for a knocked-out trade: its payment.
        if (record == trades.end() || !record->second->KnockedOut() || !std::isfinite(record->second->knockOutPayment))
            return false;
        out = PricingResult();
        return DropGreeksOfKnockedOut(*record->second, out);
    }
    if (record != trades.end())
        ReadTradeResults(*record->second, *it->second, spot, remainingYears, knockedIn, out);
    else
        it->second->ReadResults(out, spot, remainingYears, knockedIn);
    return true;
}

bool PDE_Manager::ReadTrade(TradeEval_OTC& record, double spot, PricingResult& result)
{
    bool read = false;
    BuildInputs inputs;
    double years;
    bool knockedIn;
    // Its open days unknown, it has no life to read at.
    if (record.HeldUnvalued())
        return false;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        knockedIn = record.knockedIn;
        years = record.yearsLeft;
        if (record.calculator) {
            ReadTradeResults(record, *record.calculator, spot, years, knockedIn, result);
            read = true;
        } else if (record.KnockedOut() && std::isfinite(record.knockOutPayment)) {
            // Nothing left to price: the knock-out's payment, without Greeks.
            read = DropGreeksOfKnockedOut(record, result);
        } else {
            inputs = CopyInputs(record);
        }
    }
    if (read)
        return true;
    // Solved now as the book solves it (its storage, the read life and what lies
    // past today's observation) and read by the book's read; the calculator is
    // not kept. A structure without one is priced in closed form.
    thread_local const std::shared_ptr<GridPool> storage = std::make_shared<GridPool>();
    std::unique_ptr<Calculator_PDE> calculator(BuildCalculator(inputs, storage));
    if (calculator) {
        std::lock_guard<std::mutex> lock(mapMutex);
        ReadTradeResults(record, *calculator, spot, years, knockedIn, result);
        return true;
    }
    // Valued at the spot and the remaining life; the overrides go into a copy so
    // that the trade keeps its terms. No life left (its last close is in) is read
    // as the least: a life of 0 is no override and would price the whole term.
    if (price_product(inputs.values, inputs.series, result, spot, years > 0 ? years : kLeastYears, knockedIn) !=
        PricingOk)
        return false;
    std::lock_guard<std::mutex> lock(mapMutex);
    DropGreeksOfKnockedOut(record, result);
    return true;
}

bool PDE_Manager::RemoveTrade(const std::string& tradeNo)
{
    std::lock_guard<std::mutex> lock(mapMutex);
    const auto it = trades.find(tradeNo);
    if (it == trades.end())
        return false;
    TradeEval_OTC* record = it->second;
    trades.erase(it);
    record->calculator = nullptr;
    retired.push_back(record);
    const auto stored = calculators.find(tradeNo);
    if (stored != calculators.end()) {
        delete stored->second;
        calculators.erase(stored);
    }
    return true;
}

TradeEval_OTC* PDE_Manager::FindTrade(std::string&& tradeNo) const
{
    const std::string key = std::move(tradeNo);
    tradeNo.clear();
    std::lock_guard<std::mutex> lock(mapMutex);
    const auto it = trades.find(key);
    return it == trades.end() ? nullptr : it->second;
}

size_t PDE_Manager::TradeCount() const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    return trades.size();
}

size_t PDE_Manager::CalculatorCount() const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    return calculators.size();
}

void PDE_Manager::Clear()
{
    // Chunk threads read the records: no record goes while they run (from the
    // completion callback they have ended already).
    if (t_worker != this)
        StopEvaluation();
    else
        StopQueuedSolves();
    std::unordered_map<std::string, TradeEval_OTC*> oldTrades;
    std::vector<TradeEval_OTC*> oldRetired;
    CalculatorMap oldCalculators;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        oldTrades.swap(trades);
        oldRetired.swap(retired);
        oldCalculators.swap(calculators);
    }
    for (auto& entry : oldTrades)
        delete entry.second;
    for (TradeEval_OTC* record : oldRetired)
        delete record;
    for (auto& entry : oldCalculators)
        delete entry.second;
}

void PDE_Manager::SetCompletionCallback(CompletionCallback callback)
{
    modeZeroCallback = callback;
}

void PDE_Manager::OnAllFinish_Evaluator(void* manager)
{
    static_cast<PDE_Manager*>(manager)->resultsReady = true;
    // The evaluator's ordinary completion: information, not a fault.
    LOG_INFO("OnAllFinish_Evaluator");
}

void PDE_Manager::OnAllFinish_Clear(void*)
{
    LOG_ERROR("OnAllFinish_Clear");
}

bool DropGreeksOfKnockedOut(const TradeEval_OTC& record, PricingResult& result)
{
    if (!record.KnockedOut())
        return false;
    // A payment that cannot be told keeps the read's value: never a made-up figure.
    if (std::isfinite(record.knockOutPayment))
        result.price = record.knockOutPayment;
    result.delta = result.gamma = result.vega = result.theta = result.rho = 0;
    result.charm = result.vanna = result.speed = 0;
    return true;
}

void AddTodaysObservationPayment(const TradeEval_OTC& record, const Calculator_PDE& calculator, double years,
                                 bool knockedIn, PricingResult& result)
{
    if (record.closeApplied && record.observationPaid != 0 && calculator.ReadsPastObservation(years, knockedIn))
        result.price += record.observationPaid;
}

void ReadTradeResults(const TradeEval_OTC& record, const Calculator_PDE& calculator, double spot, double years,
                      bool knockedIn, PricingResult& result)
{
    calculator.ReadResults(result, spot, years, knockedIn);
    AddTodaysObservationPayment(record, calculator, years, knockedIn, result);
    DropGreeksOfKnockedOut(record, result);
}

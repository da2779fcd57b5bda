#include "desk_risk/TodaysCloseWatch.h"

#include "desk_risk/HedgeManager_OTC.h"
#include "net/DispatchTargets.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/SimulatedDay.h"
#include "stores/TickStore.h"

#include <mutex>
#include <set>
#include <vector>

namespace DeskRisk {

namespace {

// The underlyings of the manager's lines holding a trade not valued from today's
// close (waiting) or, after, one that is.
std::set<INSTRUMENT> Underlyings(HedgeManager_OTC& manager, bool waiting)
{
    std::vector<AccountInstrumentHedge*> lines;
    manager.ListLines(lines);
    std::set<INSTRUMENT> found;
    std::lock_guard<std::mutex> guard(manager.Lock());
    std::lock_guard<std::mutex> records(manager.Mutex());
    for (const AccountInstrumentHedge* line : lines)
        for (const Trade_OTC* trade : line->Trades)
            if (static_cast<const TradeEval_OTC*>(trade)->closeApplied != waiting)
                found.insert(line->Underlying);
    return found;
}

} // namespace

int TakeTodaysClose(HedgeManager_OTC& manager)
{
    if (!manager.Monitoring())
        return 0;
    const std::set<INSTRUMENT> waiting = Underlyings(manager, true);
    if (waiting.empty())
        return 0;
    const int applied = manager.ApplyTodaysClose();
    if (applied == 0)
        return 0;
    std::set<int64_t> revalued;
    for (INSTRUMENT underlying : Underlyings(manager, false))
        if (waiting.count(underlying))
            revalued.insert(underlying);
    RevalueAtStoredTicks(manager, revalued);
    return applied;
}

void RevalueAtStoredTicks(HedgeManager_OTC& manager, const std::set<int64_t>& underlyings)
{
    // Twice: a trade taken again has no grid until its solve is done, and after
    // the close no tick follows to value it then.
    RevalueAtStoredTicksOnce(manager, underlyings);
    manager.WaitForQueuedSolves();
    RevalueAtStoredTicksOnce(manager, underlyings);
}

void RevalueAtStoredTicksOnce(HedgeManager_OTC& manager, const std::set<int64_t>& underlyings)
{
    const HedgeTarget* self = &manager;
    const bool desk = DispatchTargets::GetHedgeManager(DispatchTargets::DeskHedge) == self;
    const bool clients = DispatchTargets::GetHedgeManager(DispatchTargets::RiskHedge) == self;
    const TickStore* ticks = TickStore::Instance();
    for (INSTRUMENT underlying : underlyings) {
        Tick tick;
        if (!ticks || !ticks->Get(underlying, tick))
            continue;
        std::vector<AccountInstrumentHedge*> changed;
        // The stored tick is no tick the feed sent: it revalues, nothing is decided.
        manager.OnClose(tick, changed);
        for (AccountInstrumentHedge* line : changed) {
            if (desk)
                DispatchTargets::DeskHedgePanel().Call(line);
            if (clients)
                DispatchTargets::RiskMonitorPanel().Call(line);
        }
    }
}

QString UnreadLinesText()
{
    return QStringLiteral("读取失败：场外交易未能读取，稍后重试");
}

QString FixingState(std::initializer_list<const HedgeManager_OTC*> managers)
{
    // The lines stand on what the login loaded, not on the day: nothing they
    // show is the day's until the start is made.
    if (SimulatedStartOwed())
        return QStringLiteral("启动时的交易日接续尚未完成：估值待接续完成后更新");
    std::set<const HedgeManager_OTC*> counted;
    size_t applied = 0;
    size_t total = 0;
    std::int32_t date = 0;
    for (const HedgeManager_OTC* manager : managers) {
        if (!manager || !counted.insert(manager).second)
            continue;
        // No empty list passes for a user without trades.
        if (manager->LinesUnread())
            return UnreadLinesText();
        // Before the close no figure is of today's close: a trade booked today
        // stands on its start, valued as the session's figures are.
        if (TodaysFixing::SessionOver(manager->ValuationDate()))
            applied += manager->CloseAppliedCount();
        total += manager->TradeCount();
        date = manager->ValuationDate();
    }
    return TodaysFixing::StateTextOn(date, TodaysFixing::SessionOver(date) ? applied : 0, total);
}

} // namespace DeskRisk

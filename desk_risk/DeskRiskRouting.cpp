#include "desk_risk/DeskRiskRouting.h"

#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "net/DispatchTargets.h"

#include <map>
#include <mutex>

namespace DeskRisk {

namespace {

std::mutex askMutex;
std::map<const HedgeManager_OTC*, RiskWindow> askers;

// Watch and unwatch take installMutex, then forwardMutex; a forward holds the
// dispatch hook's lock, then forwardMutex. The hook itself is installed and
// cleared without forwardMutex held, so the two orders never cross.
std::mutex installMutex;
std::mutex forwardMutex;
std::map<RiskWindow, LineForward> watchers;

void ForwardToWatchers(AccountInstrumentHedge* line)
{
    HedgeManager_OTC* manager = HedgeManager(0);
    AccountInstrumentHedge copy;
    if (!line || !manager || !manager->CopyIfHeld(line, copy))
        return;
    std::lock_guard<std::mutex> lock(forwardMutex);
    for (const auto& watcher : watchers)
        watcher.second(copy);
}

} // namespace

void StartEvaluationFor(HedgeManager_OTC& manager, RiskWindow window)
{
    // The running one ends first and takes its own asker with it.
    manager.WaitForEvaluation();
    {
        std::lock_guard<std::mutex> lock(askMutex);
        askers[&manager] = window;
    }
    manager.StartEvaluation();
}

RiskWindow TakeEvaluationAsker(const HedgeManager_OTC* manager)
{
    std::lock_guard<std::mutex> lock(askMutex);
    auto found = askers.find(manager);
    if (found == askers.end())
        return RW_None;
    const RiskWindow window = found->second;
    askers.erase(found);
    return window;
}

void WatchDeskLines(RiskWindow window, LineForward forward)
{
    std::lock_guard<std::mutex> install(installMutex);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(forwardMutex);
        first = watchers.empty();
        watchers[window] = std::move(forward);
    }
    if (first)
        DispatchTargets::DeskHedgePanel().Install(&ForwardToWatchers);
}

void UnwatchDeskLines(RiskWindow window)
{
    std::lock_guard<std::mutex> install(installMutex);
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(forwardMutex);
        if (watchers.erase(window) == 0)
            return;
        last = watchers.empty();
    }
    if (last)
        DispatchTargets::DeskHedgePanel().Clear();
}

} // namespace DeskRisk

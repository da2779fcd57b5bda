/*
 * Has both hedge managers follow their trade sets, then calls back the windows registered in one
 * static map. The callbacks run only if a manager returned a non-empty notice, and after both have
 * followed, so no window is told between the two.
 */
#include "desk_risk/BookedTrades.h"

#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"

#include <map>

namespace DeskRisk {

namespace {

std::map<RiskWindow, std::function<void()>>& Watchers()
{
    static std::map<RiskWindow, std::function<void()>> watchers;
    return watchers;
}

} // namespace

QStringList FollowBookedTrades(bool force)
{
    QStringList notices;
    HedgeManager_OTC* first = HedgeManager(0);
    HedgeManager_OTC* second = HedgeManager(1);
    // Both modes may share one manager; dropping the duplicate keeps it from following, and
    // posting its notice, twice.
    if (second == first)
        second = nullptr;
    for (HedgeManager_OTC* manager : {first, second})
        if (manager) {
            const QString notice = manager->FollowTradeSet(force);
            if (!notice.isEmpty())
                notices << notice;
        }
    if (!notices.isEmpty()) {
        // A copy: a window told may stop watching meanwhile.
        const auto watchers = Watchers();
        for (const auto& watcher : watchers)
            watcher.second();
    }
    return notices;
}

void WatchBookedTrades(RiskWindow window, std::function<void()> changed)
{
    // Registering a window again replaces its earlier callback.
    Watchers()[window] = std::move(changed);
}

void UnwatchBookedTrades(RiskWindow window)
{
    Watchers().erase(window);
}

} // namespace DeskRisk

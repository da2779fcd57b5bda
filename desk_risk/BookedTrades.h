#pragma once

#include "desk_risk/DeskRiskRouting.h"

#include <QStringList>

#include <functional>

// The trades booked, closed out, terminated or deleted while the hedge
// windows (105, 107) run reach both hedge managers at the windows' next
// revaluation, and every window watching shows them. No widget here; GUI
// thread only.
namespace DeskRisk {

// How often an open hedge window looks for them.
constexpr int kBookedTradesWatchMs = 5000;

// Both managers follow their side's trades (HedgeManager_OTC::FollowTradeSet;
// force reads them whatever changed); the windows watching are told when
// either changed. The notices posted, none when nothing changed.
QStringList FollowBookedTrades(bool force);

// A window shows the managers' trades again when they changed.
void WatchBookedTrades(RiskWindow window, std::function<void()> changed);
void UnwatchBookedTrades(RiskWindow window);

} // namespace DeskRisk

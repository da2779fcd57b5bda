#pragma once

#include <functional>

class HedgeManager_OTC;
struct AccountInstrumentHedge;

// Which window hears what of the hedge managers: the end of an evaluation of
// all trades goes to the window that asked for it, and the desk's own lines
// go to every window that watches them. No widget here.
namespace DeskRisk {

// The windows that start evaluations or watch the desk's own lines.
enum RiskWindow : int {
    RW_None = 0,
    RW_DeskHedge = 105,
    RW_RiskMonitor = 107,
};

// Starts the evaluation of all trades of the manager for a window: its end is
// told to that window alone. An evaluation still running is waited for first,
// so its end is told to whoever asked for it. GUI thread.
void StartEvaluationFor(HedgeManager_OTC& manager, RiskWindow window);
// The window that asked for the evaluation of the manager that just ended
// (RW_None when nobody did); the ask is used up. Any thread.
RiskWindow TakeEvaluationAsker(const HedgeManager_OTC* manager);

// Hands every changed line of the desk's own manager to the watching windows.
// The line the connection names may have been freed by a reload meanwhile:
// one copy is taken under the manager's lock while it still holds the line,
// and only that copy reaches the windows (none when it no longer does). A
// forward runs on the connection's thread and only queues the copy. The first
// watcher installs the dispatch hook, the last one leaving clears it; once
// UnwatchDeskLines has returned, that window's forward is no longer running.
using LineForward = std::function<void(const AccountInstrumentHedge& copy)>;
void WatchDeskLines(RiskWindow window, LineForward forward);
void UnwatchDeskLines(RiskWindow window);

} // namespace DeskRisk

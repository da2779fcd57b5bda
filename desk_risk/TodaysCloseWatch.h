#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <set>

class HedgeManager_OTC;

// Today's close in the hedge windows (105, 107): the hedge managers value
// their trades on ticks, which the close never sends. No widget here.
namespace DeskRisk {

// Takes today's close into the manager once it is known (GUI thread: the daily
// quotes are read on the shared connection). Only while the manager monitors:
// its lines are revalued from the close at once, at their underlyings' latest
// ticks as the link delivered them (the changed lines reach the windows as a
// tick's do; no line decides on them, HedgeManager_OTC::OnClose). While it does not monitor
// its rows stand at the figures they were last valued at, intraday ones
// included, and nothing is taken. The number of trades it was applied to.
int TakeTodaysClose(HedgeManager_OTC& manager);

// Values the manager's lines of these underlyings again at their stored ticks
// (no tick the feed sent: nothing is decided) and hands the changed lines to
// the windows as a tick's are.
void RevalueAtStoredTicks(HedgeManager_OTC& manager, const std::set<int64_t>& underlyings);
// The same once, waiting for no solve: also from the manager's solver and
// evaluation threads, when a grid a line waited for is built.
void RevalueAtStoredTicksOnce(HedgeManager_OTC& manager, const std::set<int64_t>& underlyings);

// The statement beside a window's figures: of the session, or from today's
// close, over the trades of these managers (null ones and repeats counted once).
QString FixingState(std::initializer_list<const HedgeManager_OTC*> managers);
// What the state says instead while a manager's lines are unread.
QString UnreadLinesText();

} // namespace DeskRisk

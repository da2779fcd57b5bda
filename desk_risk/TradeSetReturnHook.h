#pragma once

#include <functional>

// A hook into a hedge manager's following of the booked trades
// (HedgeManager_OTC::FollowTradeSet): it runs after the trades taken again
// left their lines and before they come back, so that a test can have a tick
// arrive then. Empty, the default: nothing runs. GUI thread.
void SetTradeSetReturnHook(std::function<void()> hook);

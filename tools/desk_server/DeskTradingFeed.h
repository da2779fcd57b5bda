#pragma once

// The demo market of the desk server: a fixed quote per demo instrument, the
// instruments clients have subscribed, and ticks moved step by step around
// the quote for the program's --tick-feed.

#include <cstdint>
#include <vector>

struct Tick;

// The tick of a demo instrument at a step (0: the quote itself); false for an
// instrument without a demo quote.
bool DemoTick(int64_t instrument, int step, Tick& out);
// Instruments subscribed (4/1) on any link of this process, in order of
// first subscription.
std::vector<int64_t> SubscribedTickInstruments();

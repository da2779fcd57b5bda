#pragma once

// The demo market of the desk server: the instruments clients have
// subscribed, and ticks moved step by step around each instrument's first
// price of the day for the program's --tick-feed.

#include <cstdint>
#include <vector>

struct Tick;

// The tick of a demo instrument at a step of the day (0: its first price),
// opening at its latest close (DemoPreviousClose). Its high and low are the
// extremes of the open and every last price up to the step, so they only
// widen as the step grows. False for an instrument without a demo quote.
bool DemoTick(int64_t instrument, int step, Tick& out);
// The feed's current step: a subscription is answered with the tick of that
// step, never an earlier one of a narrower day.
void SetDemoFeedStep(int step);
// 0 until a feed steps: the demo market's price now is its tick at this step.
int DemoFeedStep();
// Instruments subscribed (4/1) on any link of this process, in order of
// first subscription.
std::vector<int64_t> SubscribedTickInstruments();

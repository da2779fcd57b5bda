#pragma once

// The demo market of the desk server: the instruments clients have
// subscribed, and ticks moved step by step around each instrument's first
// price of the day for the program's --tick-feed.

#include <cstdint>
#include <vector>

class QDateTime;
struct Tick;

// Whether the demo market trades at `now`: an open day of the demo calendar,
// in the hours of its instruments (the Shanghai, Shenzhen and CFFEX index
// sessions, 9:30-11:30 and 13:00-15:00). By default the feed ticks only then,
// so its last tick of the day is the close it stores.
bool DemoMarketOpen(const QDateTime& now);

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

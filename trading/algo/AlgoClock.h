#pragma once

#include "foundation/PackedDateTime.h"

#include <QTime>

// The time of day the algo window and engine go by: the desk's clock
// (PackedDateTime), unless a test has started it at a time of its own, from
// which it runs on at that clock's pace. A window opened at 23:50 wraps its
// default times past midnight; a test starts the clock at a time that does not.
namespace AlgoClock {

QTime TimeOfDay();
// The time of day on the wall clock's date.
PackedDateTime Now();
// The time of day on the trading date (GetToday()).
PackedDateTime NowOnToday();

// An invalid time goes back to the wall clock.
void StartAtForTests(const QTime& time);

} // namespace AlgoClock

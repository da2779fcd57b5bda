#pragma once

#include "foundation/PackedDateTime.h"

class QDateTime;
class QTime;

// The clock's time of day, and with it the date of GetToday(): what a window
// shows or stamps as "now", so that a set day and a moved clock reach it.
QTime ClockTime();
QDateTime ClockDateTime();

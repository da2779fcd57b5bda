#pragma once

#include "stores/InstrumentIds.h"

#include <QString>

#include <cstdint>

struct PackedDateTime;

// When the simulated book may fill: as an exchange, only while the
// instrument's market is open (an open day of the desk's calendar, inside its
// sessions, TradingHours), and only while the desk's day is taken up here (no
// day or start owed, SimulatedDay): a fill made on lines not taken up would
// be stored or settled as the wrong day's.

// Why an order of the instrument may not fill at `at` (the book's clock:
// today's date, the clock's time of day); empty when it may. In the desk
// user's words, for the window that asked for the fill. Any thread.
QString FillRefusal(INSTRUMENT instrument, const PackedDateTime& at);

// Why no fill may be booked now because the desk's day or its start is owed
// (the part of FillRefusal that does not depend on the hours); empty when
// none is. `act` names what waits ("撮合", "补充成交"). Any thread.
QString OwedDayRefusal(const QString& act);

// Why the book takes no new order of the instrument at `at` (the book's
// clock): its date is closed (a weekend, a holiday) and none of its sessions
// is open then (a night session running on past midnight is), as an
// exchange's counter refuses it. Outside the sessions of an open day an
// order is taken and waits for the market. Empty when it takes it. Any thread.
QString ClosedDateRefusal(INSTRUMENT instrument, const PackedDateTime& at);

// Why the book takes no order now: the start is owed, and lines a start
// could not read are no ground to tie funds up on (the start made again
// reads them as stored, without the order's hold), or a turn of the day is
// putting its copy of the lines in place. Empty when it takes
// orders. A new order and a replacement are refused alike; an algorithm or a
// hedge line waits for it to be empty instead of sending. Any thread.
QString OrderRefusalWhileOwed();

// The market's hours as the book reads them (TradingHours::Open when none
// is set). Cases that are not about the hours fill at any time of the
// machine's clock; a case about them sets none. Tests only.
using MarketOpenTest = bool (*)(INSTRUMENT instrument, int32_t yyyymmdd, int32_t msOfDay);
void SetFillHoursForTests(MarketOpenTest open);

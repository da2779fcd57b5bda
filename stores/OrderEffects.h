#pragma once

#include "app/records/TradingRecords.h"

#include <QString>

// The fund and position changes of accepting an order and of filling it are
// Order::CalcSubmitEffect and Trade::CalcFillEffect (declared with the
// records). The caller zeroes the deltas; both rules add to them, so a manual
// deal runs both on one pair.
//
// Every rule keeps a fund line's Available equal to DynamicEquity - Frozen -
// Margin when it was so before. A futures fill moves margin between Available
// and Margin, and a close books its P&L against what its contracts were
// opened at (the line's cost in the account store, FillLineCost below).

// Sets the slot of a futures or options position by the side the order
// takes: long for a buy to open and a sell to close, short otherwise
// (exercise included); hedging slots when the hedge flag is 2.
void PositionSlotOfOrder(uint8_t direction, uint8_t offset, uint8_t hedgeFlag, Position1& delta);

// Cash securities: funds (class 4) and stocks (class 8).
bool IsCashSecurityClass(uint8_t securityClass);
// A fill that adds to a cash security's holding: what it adds sells only
// from the next day.
bool AddsHoldingSellableLater(uint8_t securityClass, uint8_t direction, uint8_t offset);

struct SecuInfo;
struct LineCostDelta;

// What a fill of the order does to the cost its futures or options line
// carries (the account store's LineCost): an opening adds its quantity, its
// open value (price x quantity x multiplier) and the margin it takes (none
// for a long option), all of it today's part; a close takes off the share of
// the line's open value and margin that it closes, part by part at each
// part's average (CloseTakesTodayFirst says which part goes first). Read
// before the fill is added. False (out unchanged) for other classes.
bool FillLineCost(const Trade& trade, const Order& order, LineCostDelta& out);

// A counter sells no more of a Shanghai or Shenzhen stock or fund (ETF) than
// the account can sell now, its position's available quantity (shares bought
// today are not among it). True for such a sell; futures, options and repos
// are not held to it.
bool IsSellHeldToAvailable(const SecuInfo& security, const Order& order);

// The exchanges that keep today's contracts of a line apart from the earlier
// ones (上期所, 能源中心): a 平今 closes only today's, a 平 (平昨) only the
// earlier ones.
bool SeparatesTodaysPart(const SecuInfo& security);
// Whether a close of that offset takes the line's contracts opened today
// before the earlier ones: 平今 does; 先平 never; a plain close on the
// financial futures exchange does, elsewhere it takes the oldest first.
bool CloseTakesTodayFirst(const SecuInfo& security, uint8_t offset);
// The contracts opened today on the line the order would close; 0 without one.
int32_t TodaysPartOf(const Order& order);

// A close-first (先平) order of a future or option closes what the account
// holds on the other side and opens the rest, as one order.
bool ClosesFirst(const SecuInfo& security, const Order& order);

// What working orders of a line's other side still hold of the line: closes
// (平, 平昨) and closes of today's part (平今), and the closing parts still to
// fill of close-first (先平) orders, which take the earlier contracts first.
struct WorkingCloses
{
    int32_t earlier = 0;
    int32_t today = 0;
    int32_t closeFirst = 0;
};

// What an order of a future or option may close with its offset, as its
// exchange checks a close: its line's available quantity (what working
// closes froze is out of it already); where the exchange keeps today's part
// apart (SeparatesTodaysPart), a 平今 no more than the line's contracts opened
// today and a 平 (平昨) no more than the earlier ones, each less what working
// orders hold of that part; a 先平 the whole available quantity. line: the
// line the order would close; todays: its contracts opened today. -1 for an
// order that closes nothing (an opening, another class).
int32_t ClosableOf(const SecuInfo& security, const Order& order, const Position1& line, int32_t todays,
                   const WorkingCloses& working);
// The offset's name where the exchange keeps today's part apart (平今, 平昨),
// else 平: what a refusal or a hedge notice says may not be closed.
QString CloseKindText(const SecuInfo& security, uint8_t offset);
// The available quantity of the line that the closing part of the order
// would close, read from the local account store; 0 without one.
int32_t AvailableToClose(const Order& order);

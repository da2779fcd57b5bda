#pragma once

#include "app/records/TradingRecords.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

// How one account's lines turn to a new trading day, decided from what the
// turn read and nothing else (no database, no clock): the same rule for a
// start, the take-up at the desk's announcement, an owed take-up and the
// try again of an owed start.
//
// - Lines stamped for the new day (another workstation or this desk took it
//   up) stand as stored.
// - Lines of an earlier day settle at the ended day's prices. A fill of the
//   new day stored with them (a night session's, or one made on the new date
//   before the take-up ran: a day owed, a holiday's, another workstation's)
//   is in them: it is taken off first and applied again after, so that the
//   ended day settles as it stood at its end. A stock line's alike: its
//   shares of earlier days sell, the new day's go on again held back (T+1).
//   A close kept by an earlier version without what it took cannot be taken
//   off: the lines then settle as they stand, that fill in them (what is left
//   of them is the ended day's; only the close's P&L is booked from its cost).
// - Only lines that carry no stamp but records of the new day (an earlier
//   version kept none) stand as that day's.
// Whatever the road, this run's fills that no save stored are applied: an
// earlier day's with the ended day's lines (settled with them, its shares
// sellable, what it booked no figure of the new day), the new day's after
// the settlement. Lines stored for the day that lack a stored buy of it get
// it again.

// A fill as the turn sees it.
struct TurnFill
{
    int32_t day = 0;        // the trading day it is kept under
    int32_t made = 0;       // the date it was made (0: not known)
    int32_t ms = 0;         // and its time of day
    bool takesOff = true;   // it can be taken off the lines it was stored with
};

// What the turn read of one account.
struct AccountTurnRead
{
    int32_t today = 0;
    bool keepsDays = true;           // the day tables (stamps, fills) could be made
    int32_t stampDay = 0;            // the day the stored lines were kept for (0: none)
    bool dayRecords = false;         // orders or fills of the new day are kept for it
    std::vector<TurnFill> stored;    // its stored fills of the new day or a later one
    std::vector<TurnFill> unstored;  // this run's fills of it that no save stored
};

enum class TurnRoad
{
    AsStored,      // stamped for the new day: put in place as stored
    TakenAsToday,  // no stamp, records of the new day: put in place as stored, stamped
    Settle,        // settled at the ended day's prices
};

struct AccountTurn
{
    TurnRoad road = TurnRoad::Settle;
    // Indexes into the read's stored fills: taken off before the settlement
    // (the latest first), applied again after it (the earliest first).
    std::vector<size_t> takeOff;
    // Indexes into the read's unstored fills: an earlier day's, applied with
    // the ended day's lines; the new day's, applied after the settlement.
    std::vector<size_t> earlier;
    std::vector<size_t> later;
};

AccountTurn PlanAccountTurn(const AccountTurnRead& read);

// The money of the turn: one account's lines of the new day computed from
// what the turn read of it, by the road above, with the arithmetic of a fill
// (ApplyFillAgainTo, TakeFillOffFrom) and of the day's settlement
// (SettleLines, AccountManager::StartNewDay). No database and no clock: the
// fee and margin rates and the securities are those the desk holds.

// A fill as the turn applies it or takes it off.
struct TurnTrade
{
    Trade trade;
    int32_t closed = -1;  // the part that closed as the book split it (-1: not split)
    bool tookKept = false;  // took is known (a row of an earlier version kept none)
    LineCostDelta took;     // what its closing part took off its line as it met it
};

// What the turn read of one account, whole.
struct AccountLinesRead
{
    int32_t account = 0;
    AccountTurnRead turn;             // the road's view of what follows
    std::vector<TurnTrade> stored;    // the stored fills of the new day or a later one, as turn.stored
    std::vector<TurnTrade> unstored;  // this run's fills no save stored, as turn.unstored
    AccountManager::StoredAccountLines lines;  // the stored fund and position lines
    std::vector<LineCostDelta> costs;          // their costs, margins and marks
    double startOfDay = std::nan("");          // the 静态权益 saved with them (NaN: none)
    std::map<uint8_t, FundDayFigures> dayFigures;  // the day's figures saved with them, by kind
    std::vector<TodaysPart> parts;             // today's parts saved with them
    int32_t settledDay = 0;                    // the settled day stamped with them
    // The prices of today the desk's feed marked the account's lines at (no
    // row keeps them): a late settlement leaves those lines at them.
    std::map<INSTRUMENT, double> marksOfToday;
};

// What the late settlement did (see TurnAccountLines).
struct LateSettled
{
    bool owed = false;     // the account holds futures contracts of earlier days
    bool missing = false;  // a line of them has no price yet: settled in part
    bool moved = false;    // a line of them moved to its price
    std::set<std::pair<INSTRUMENT, uint8_t>> booked;  // the lines that booked (instrument, slot)
};

// What the turn did beside the lines, for its caller to keep and tell once
// the lines are in place.
struct AccountTurnDone
{
    AccountTurn plan;
    bool reloaded = false;      // the lines are the stored ones (written whole by the next save)
    int32_t settledDay = -1;    // the account's settled day from now on (-1: as it was)
    bool withParts = false;     // stored for the day with today's parts
    bool linesRepaired = false;  // stored buys the stored lines lacked went on again: the lines are to be stored
    std::vector<UnsettledLine> unsettled;  // futures lines the ended day had no price for
    LateSettled late;  // the ended day's price met lines stored for the new day unsettled
};

// Turns the account on `lines`, a store holding what the desk holds of it
// (a copy: the desk's own store changes only once the result is stored).
// prices: the ended day's settlement prices (null: nothing settles). start:
// a start's own turn, whose lines are as the login loaded them, nothing of
// this run's book frozen on them yet.
// Lines stored for the new day that their day's take-up left unsettled (the
// ended day's price came after it) settle late here, from the stored lines
// and today's parts: their contracts of earlier days move to the price, the
// 持仓盈亏 booked entering the day's 期初权益; today's stay at their own
// price; a line still without a price waits; a line a price of today marked
// keeps that mark. The account's settled day moves only once none waits.
AccountTurnDone TurnAccountLines(AccountManager& lines, const AccountLinesRead& read, const SettlementPrices* prices,
                                 bool start);
// The account's lines put in place as stored for the day (another
// workstation took it up): their day's figures and parts, what this run's
// working orders froze frozen again. atStart: the lines are as the login
// loaded them.
AccountTurnDone TakeAccountAsStored(AccountManager& lines, const AccountLinesRead& read, bool atStart);


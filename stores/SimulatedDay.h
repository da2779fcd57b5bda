#pragma once

#include "app/records/TradingRecords.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class DatabaseManager;
enum class WriteOutcome;
struct LineCostDelta;
struct Order;
struct Trade;
struct TradeError;

// The simulated exchange's day: its orders with their states and the day's
// fills, kept in the database beside the running funds and positions
// (tables sim_day_order and sim_day_trade, by trading day), so that a start
// on the same day takes the day up where the last run left it.

// Keeps the order's latest state in the day's store. Any thread: the write
// runs on the thread that owns the database connection, and what it writes
// is the order store's state of the order at that time (a late copy of an
// earlier state never overwrites a later one).
void RecordDayOrder(const Order& order);
// Keeps a fill taken into the order store; forCounter marks a fill this
// exchange made, which the broker counter books as well (a later record of
// the fill never takes the mark away), closed the part of a close-first fill
// that closed as the exchange split it (-1: a fill that was not split). Any
// thread, as above. told: the counter was told of it already (made without a
// database), so the save that stores it tells it nothing again. took: what
// the fill's closing part took off its line as it met it (its contracts,
// their open value and margin, today's part of them), kept with the fill so
// that a night session's close can be taken off the lines of the day that
// ended; null when not known (a later record keeps what an earlier one gave).
void RecordDayTrade(const Trade& trade, bool forCounter = false, int32_t closed = -1, bool told = false,
                    const LineCostDelta* took = nullptr);

// A fill the counter books, with the part of it that closed (-1: not split);
// as the day store keeps it: the day it is kept under and the user who holds
// its account (empty: kept by an earlier version).
struct CounterFill
{
    Trade trade;
    int32_t closed = -1;
    int32_t day = 0;
    QString user{};
};

// Keeps an order's rejection (its reason, 状态信息) with the day. Any thread, as above.
void RecordDayOrderError(const TradeError& error);

// At a start, after the running funds and positions are loaded:
// - the day tables are made, or given the columns they lack, in the
//   database's dialect, before any fill writes to them; a table that cannot
//   be made is said to the user, and the running lines are then saved
//   without the day's records (which could never be stored) for the run;
// - rows of earlier days are dropped (a later day starts clean), but for the
//   fills the counter has not answered;
// - today's fills go into the order store (and those of a later trading day,
//   a night session's), each once by its number and source, in the order of
//   their times, and today's orders with their states and the reasons of
//   those refused; the working ones are on the book again, tying up what
//   their unfilled part ties up; lines kept for an earlier day settle without
//   the night's fills, as at a take-up (below);
// - each futures or options fund holds 可用 = 权益 - 占用保证金 - 冻结, the
//   margin being the one saved with the running lines and the frozen amount
//   that of the working orders.
// An order the order store holds already (a second login of this run) is not
// filed again; its freeze is taken again for the reloaded fund only.
// Everything it acts on is read first (the day's records, each account's
// stamp, costs, day figures and parts, the settlement prices): a read that
// fails changes nothing held or stored, says once what it could not read,
// and leaves the start owed (SimulatedStartOwed), made again by
// TakeUpOwedTradingDay. The number of orders filed. GUI thread.
int RestoreSimulatedDay();

// The trading day of the simulated exchange is the desk's day (DeskDay); the
// day turns at midnight. An order or fill of a night session belongs to the
// trading day of that session (TradingHours::TradingDayOf): its records are
// kept under it, the order works until that day ends, and the ended day's
// lines settle without the night's fills, which are taken off the stored lines
// first and applied again after as the new day's: a close is put back on the
// line it closed, as it met it, and its 平仓盈亏 and released margin are then
// booked in the new day from the settlement price. The start
// (RestoreSimulatedDay) subscribes the exchange to DeskDay::NewTradingDay:
// when the desk announces a later day than the one this run took up, the
// running desk takes the new day up as a start would; a closed date the desk
// announces (DeskDay::DateMovedOn) is taken up alike, so that the ended day is
// settled when the date moves on, as a start that morning settles it, and not
// at the next open day. Everything it acts on
// is read first (the stamps, the stored lines with their costs and day, the
// settlement prices, the new day's rates): a read that fails leaves the day
// owed and the lines, orders and stamps as they were, says once what it
// could not read, and is tried again. Then the working orders of the earlier
// day expire (said, what they tied up given back), the lines are put in place
// as stored and settled at the previous trading day's settlement prices by
// the start's own settlement (this run's copy may lack what another
// workstation stored), the day's figures start at 0, shares bought earlier
// sell, and the lines are stored in the transaction that claims the new day
// for them. What today's working orders froze is frozen again. This run's
// fills that no save stored (a save that failed, a fill made while the day
// was owed) are applied again: an earlier day's before the settlement, the
// new day's after it. Accounts whose stored lines another workstation took
// up for the day already, or claimed before this store, or which hold a fill
// of the new day stored before the take-up, are put in place as stored, as a
// start puts them (with today's parts), instead of being settled here; this
// run's fills the stored lines lack are applied to them still, an earlier
// day's settled at its prices.
// Without an open database the day is not taken up: it stays owed, and
// TakeUpOwedTradingDay (a timer of its own while it is owed, a save once the
// database is back, or a later start) takes it up then.
// GUI thread. True when it took a day up.
bool TakeUpNewTradingDay(int32_t day);
bool TakeUpOwedTradingDay();
// Whether a day the desk announced waits for its take-up here (no open
// database then): until it is taken up no price marks the running lines and
// the hedge managers stay on the earlier day. Any thread.
bool SimulatedDayOwed();
// Whether the start's take-up of its day waits (a read of it failed): the
// lines are as the login loaded them, not taken up, and nothing stores them
// until a try of the start runs through. Any thread.
bool SimulatedStartOwed();
// A turn of the day is between its copy of the lines and putting it in place
// (any thread): the book then takes no order, cancel or fill.
bool SimulatedTurnRunning();
// Called on the application's thread once an owed day is taken up (its
// previous closes read again first), with the date taken up (a closed date
// too), so that what waited takes it up then.
// One hook; the hedge managers' relay sets it.
void SetOwedDayTakenUpHook(std::function<void(int32_t day)> hook);
// A day the take-up left unsettled for want of a settlement price ("缺少…的
// 结算价，未做结算") is settled when the price is stored: at the desk's
// ClosesStored, and at a later start (for the lines kept for today). The
// contracts of earlier days move to the price, the 持仓盈亏 booked entering
// the day's 期初权益 as the take-up would have; today's contracts stay at
// their own price. An account is settled for a day once: its settled day is
// claimed with its lines, and one another workstation on the database settled
// first is read as that one stored it. GUI thread. The number of accounts
// settled here.
int SettleLateLines();
// A late settlement whose store failed: nothing of it stands on the desk, and
// the next save makes it again before it stores the lines.
bool LateSettlementOwed();
// Stores the lines with the settlements' claims still pending: the accounts
// another workstation stored a claimed settlement of first, or settled since
// this desk stamped them, are read as it stored them (and shown), and the
// rest are claimed again; a store that fails leaves the claims pending for
// the next save. GUI thread.
void StorePendingClaims();
// The trading day this run took up (0 before a start did).
int32_t SimulatedRunningDay();

// While one lives on the application's thread, the records made there wait
// instead of being written at once, so that a fill writes its records with
// the running funds and positions in one transaction (SimulatedExchange's
// save). What no group wrote is written when the last one ends.
class GroupedDayWrites
{
public:
    GroupedDayWrites();
    ~GroupedDayWrites();
    GroupedDayWrites(const GroupedDayWrites&) = delete;
    GroupedDayWrites& operator=(const GroupedDayWrites&) = delete;
};

// Writes what waits in the caller's open transaction on db; false at the
// first statement that fails. only: the accounts whose lines the group
// writes (null: every account's), whose records alone it writes; the
// others' wait for a group with their lines. What it wrote is kept until
// EndDayRecordsGroup: when the group was not stored it waits for the next
// group (never for a write of its own), which writes it with the later
// records of the same orders and fills. A group that is stored hands back
// the fills marked for the counter that it stored, in the order they were
// numbered: the counter is told of a fill only once it is stored.
bool WriteWaitingDayRecords(DatabaseManager& db, const std::set<int32_t>* only = nullptr);
// What waits goes to the calling thread's group before its transaction
// begins: a group that fails before it writes them (its begin, its claims)
// keeps them for the next group, and they are never written alone.
void HoldWaitingDayRecordsForGroup();
// The group's end by its commit's outcome. Unknown (the link lost at the
// commit): its records wait and are written again, while its fills count
// as stored for every turn (the lines in place hold them; the stored ones
// may), so that none is applied twice.
std::vector<CounterFill> EndDayRecordsGroup(WriteOutcome outcome);

// Appends the fills marked for the counter that it has not answered yet, of
// any day and user, by day in the order they were numbered: a fill stays
// (the take-up of a later day keeps it) until the counter answers it.
// GUI thread.
void LoadDayFillsForCounter(std::vector<CounterFill>& out);
// The counter answered the fill kept under `day` (booked it, now or before,
// or refused it for good): it is not sent again, and goes with its day. Any
// thread: written on the connection's thread.
void RecordCounterAnswered(int32_t day, const Trade& fill);
// The day a fill's record is kept under: its trading day (a night session's
// is the next open day's). Its counter answer goes there.
int32_t DayOfFillRecord(const Trade& fill);

// Whether the database keeps a fill of `day` (or of a later trading day, a
// night session's) marked for the counter (one the counter was told of, or
// will be at the next login). GUI thread.
bool HoldsDayFillsForCounter(int32_t day);

// Forgets what waits to be written, as a new start of the program would
// (a test's records never reach the next test's database). For tests only.
void DropWaitingDayRecordsForTests();

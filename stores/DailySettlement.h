#pragma once

#include "stores/AccountManager.h"
#include "stores/StoreRead.h"

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

class DatabaseManager;

// The day a futures counter closes (逐日盯市): at a start on a new trading day,
// or when the desk announces it to a running desk (DeskDay), every open
// futures line is settled at the previous trading day's settlement price by
// the rule of LineSettlement.h (the counter's rule too), its margin taken
// again at it; a short option's margin is taken again; long options keep
// their premium rules.
//
// The day the running lines of an account were last taken up for is kept
// beside them (table sim_running_day, made with the other day tables at the
// start), written in the same transaction as the lines, so that a second
// start on the same day never settles again.

// The day kept for the account's running lines; 0 when none is.
int32_t RunningDayOf(DatabaseManager& db, int32_t account);
// The same with the settled day kept beside it, told whole or failed.
struct RunningDayStamp
{
    int32_t day = 0;
    int32_t settledDay = 0;
};
StoreRead<RunningDayStamp> ReadRunningDay(DatabaseManager& db, int32_t account);
// The trading day whose close the account's futures lines were last settled
// at, kept with the running day (0 when none is).
int32_t KeptSettledDayOf(DatabaseManager& db, int32_t account);

// The same as this run knows it (0: not known): a day whose settlement left a
// line of the account without a price leaves it where it was. It goes with
// the running day's stamp. Any thread.
int32_t SettledDayOf(int32_t account);
void NoteSettledDay(int32_t account, int32_t day);

// The accounts whose running lines belong to `day` from their next save on:
// written with the lines by the next group that stores them.
void StampRunningDay(const std::vector<int32_t>& accounts, int32_t day);
// A claim of the accounts' running lines, made in the transaction that stores
// them, so that of two workstations storing one settlement the second finds
// it stored (and rolls back) instead of booking it again or writing its own
// copy over the first's. A take-up claims `day` for the lines: the stamp moves
// to it only from an earlier day, the settled day going with it. A late
// settlement (late) claims the settlement of `day`'s lines at the closes of
// `settledDay`: the settled day moves to it only from an earlier one.
enum class DayClaim
{
    Claimed,
    TakenElsewhere,
    Failed,
};
// A late settlement claims as well each line it books (table sim_late_line,
// a row per account, line and running day that only the first workstation
// inserts), so that a line settled late is booked once also while another
// line of the account still waits for its price (partly: the settled day
// stays where it was then).
struct PendingClaim
{
    int32_t day = 0;
    int32_t settledDay = 0;  // of a late settlement
    bool late = false;
    bool partly = false;
    std::set<std::pair<INSTRUMENT, uint8_t>> lines;  // instrument, slot
};
// Claims wait until a store of the lines holds them: one that fails (a lock
// waited for too long, a lost link) leaves them waiting, and the next save
// claims them again instead of writing the lines as they stand. A take-up's
// claim supersedes what waits for the account (the take-up read the lines
// from the tables); a late settlement's waits under a take-up's claim of the
// same day; the lines of two late claims of one settlement add up. Any thread.
void KeepClaimPending(int32_t account, const PendingClaim& claim);
void KeepClaimPending(const std::vector<int32_t>& accounts, int32_t day, int32_t settledDay, bool late);
std::map<int32_t, PendingClaim> PendingClaims();
// The account's lines were read as stored: nothing of this desk's is claimed.
void DropPendingClaim(int32_t account);
// Claims them in the caller's open transaction. A stamp of an account still
// waiting is superseded.
DayClaim ClaimPendingDays(DatabaseManager& db, const std::map<int32_t, PendingClaim>& claims);
// The claims were stored: they wait no more, unless a later claim of the
// account came meanwhile.
void EndPendingClaims(const std::map<int32_t, PendingClaim>& stored);
// Whether the stored stamp shows the claim made already by another workstation.
bool ClaimStoredElsewhere(DatabaseManager& db, int32_t account, const PendingClaim& claim);
// Writes what waits in the caller's open transaction, before the lines. A
// stamp never moves the stored day or settled day back; where the stored
// settled day is later than this desk's (another workstation settled the
// account since this desk read it) the account's lines here are behind the
// stored ones: TakenElsewhere, and the group is to store nothing until the
// account is read as stored (TakeStampsBehind). Failed when a statement fails.
DayClaim WriteRunningDayStamps(DatabaseManager& db);
// The accounts the last group found behind, each with its stamp's day; asked once.
std::map<int32_t, int32_t> TakeStampsBehind();
// The group ended: what was written is kept only when it was stored.
void EndRunningDayStamps(bool stored);
// What a turn of the day keeps of the accounts beside their lines (their
// settled days, the claims and the stamps that wait), taken before it and put
// back when its store failed: the desk then holds what it held before.
struct DayKeeping
{
    std::map<int32_t, int32_t> settledDays;
    std::map<int32_t, PendingClaim> claims;
    std::map<int32_t, int32_t> stamps;
};
DayKeeping KeepingOf(const std::vector<int32_t>& accounts);
// The accounts with a claim or a stamp waiting for a save.
std::set<int32_t> AccountsWaitingToStore();
void PutKeepingBack(const std::vector<int32_t>& accounts, const DayKeeping& kept);
// Forgets what waits, as a new start of the program would. For tests only.
void DropRunningDayStampsForTests();

// Today's part of each running line, kept by trading day beside the lines
// (table sim_day_line) and written with them: of a futures or options line
// the contracts opened today with their cost and margin, of a stock line the
// shares bought today (sellable from the next day). Each line's earlier row
// of the day goes; only lines with a part get one.
bool WriteTodaysParts(DatabaseManager& db, const std::vector<Position1>& positions,
                      const std::vector<LineCost>& costs);

struct TodaysPart
{
    INSTRUMENT instrument = 0;
    uint8_t slot = 0;
    int32_t quantity = 0;
    double cost = 0.0;
    double margin = 0.0;
};
// Of a futures or options line the contracts opened today with their cost
// and margin; of a stock line the shares held, neither sellable nor held by
// a working sell: bought today.
TodaysPart TodaysPartOf(const Position1& position, const LineCost& cost);
// The parts saved today for the account's lines.
std::vector<TodaysPart> SavedTodaysParts(DatabaseManager& db, int32_t account, int32_t today);
StoreRead<std::vector<TodaysPart>> ReadTodaysParts(DatabaseManager& db, int32_t account, int32_t today);

// The desk calendar's trading day before `today`; 0 where it cannot tell
// (no calendar, or today outside it): the prices' day is then read with them.
int32_t CalendarDayBefore(int32_t today);

// The settlement prices of the trading day before `today`: the calendar's
// previous trading day, or without one the last day daily_quote holds
// before today.
class SettlementPrices
{
public:
    SettlementPrices(DatabaseManager& db, int32_t today);
    // The prices of `day` as read elsewhere (whole).
    SettlementPrices(int32_t day, std::unordered_map<INSTRUMENT, double> prices);
    int32_t Day() const { return day; }
    // Whether the prices were read (a failed statement: not whole).
    bool Whole() const { return whole; }
    // The instrument's settlement price; false when the day has none.
    bool Find(INSTRUMENT instrument, double& price) const;

private:
    int32_t day = 0;
    bool whole = false;
    std::unordered_map<INSTRUMENT, double> prices;
};

// A futures line the settlement found no price for: it keeps its cost and
// its last mark.
struct UnsettledLine
{
    int32_t account = 0;
    INSTRUMENT instrument = 0;
    uint8_t slot = 0;
    double mark = 0.0;  // 0: never marked
};

// Settles a part of a futures line at the day's price by the rule of
// LineSettlement.h: `quantity` contracts costing `cost` and taking `margin`
// (the whole line, or its contracts of earlier days) move to the price, the
// line's cost and margin by what the part's moved, its mark to the price.
// booked gets the part's 持仓盈亏. False, the line unchanged and nothing
// booked, without a usable price.
bool SettleLinePart(LineCostDelta& line, int32_t quantity, double cost, double margin, double price,
                    double& booked);

// Settles the saved lines of one account in place (see above). settled gets
// the 持仓盈亏 booked, by fund kind; unsettled the futures lines without a
// price.
void SettleLines(const SettlementPrices& prices, std::vector<LineCostDelta>& lines,
                 std::map<uint8_t, double>& settled, std::vector<UnsettledLine>& unsettled);

// Says what the settlement could not do: a line per missing price, logged and
// posted as a system message.
void SayUnsettled(const std::vector<UnsettledLine>& unsettled, int32_t day);

#pragma once

// What the files of the simulated day share: the day's journal
// (DayJournal.cpp), the turn of the day (SimulatedDay.cpp), the late
// settlement (LateSettlement.cpp) and the counter's queue (CounterQueue.cpp).
// Callers elsewhere use SimulatedDay.h.

#include "app/records/TradingRecords.h"
#include "stores/AccountManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/StoreRead.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class DatabaseManager;
class SettlementPrices;

namespace DayParts {

// A fill to keep, and whether the counter books it too (a fill this
// exchange made, not a ready-made one).
struct DayTrade
{
    Trade trade;
    bool forCounter = false;
    int32_t closed = -1;  // the closing part of a close-first fill
    QString user;         // whose fill the counter books: the holder of its account
    bool told = false;    // the counter heard of it already (made without a database)
    bool tookKept = false;  // took is known
    LineCostDelta took;     // what its closing part took off its line
};

// ForCounter of a fill the counter books: waiting for its answer (sent or
// not), or answered (booked, or refused for good). Only an answered fill of an
// earlier day is dropped with its day.
constexpr int kForCounterWaiting = 1;
constexpr int kForCounterAnswered = 2;

// A record belongs to the trading day it was made in, whenever it is
// written: one written after midnight (a save that failed before it) is not
// the new day's, and one of a night session is the next trading day's, by
// the hours' one rule.
int32_t DayOfRecord(INSTRUMENT instrument, const PackedDateTime& made);

// Says a working order that ended with its trading day, with what it released.
void SayExpiredOrder(const Order& order, int32_t day, double releasedFunds, int32_t releasedQuantity);

// The database a connection is on: its host and name.
QString DatabaseIdentity(DatabaseManager& db);

// The database when its connection is open, or opens again (a server away
// at a reopen left it closed).
DatabaseManager* OpenDatabase();

template <class Record>
QByteArray Bytes(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

template <class Record>
bool FromBytes(const QByteArray& bytes, Record& out)
{
    if (bytes.size() != static_cast<int>(sizeof out))
        return false;
    std::memcpy(static_cast<void*>(&out), bytes.constData(), sizeof out);
    return true;
}

bool Exec(DatabaseManager& db, const QString& sql, const QVariantList& values);

// A database of an earlier version has no day tables (only a new database
// gets the whole schema), or tables without the columns added since: made
// as the schema makes them, in its dialect. Runs at the start, never inside
// a group (a table statement commits the open transaction on MariaDB). The
// tables or columns that could not be made, each with the reason.
QStringList AddDayTables(DatabaseManager& db);

// Said on the thread that owns the windows.
void TellDayTablesFailed(const QStringList& failed);

// The records of orders that ended with an earlier day: not today's.
void ForgetWaitingOrders(const std::vector<ExpiredOrder>& expired);

// Writes what waits, on the connection's own thread.
void Flush();

// The accounts holding a local fund or position line.
std::set<int32_t> LocalLineAccounts(AccountManager& accounts);

struct TakenUp;

// The fills of this run no stored group holds: those a failed save kept for
// the next group, and those still waiting to be written.
std::vector<DayTrade> UnstoredFills();
// Fills of a save whose commit met a lost link are taken as stored (skipped
// by UnstoredFills) until known: the rows of those the counter books are
// read, and one whose row is missing was not stored, so it waits as an
// unstored fill. Read among a turn's reads, before UnstoredFills; false when
// the read failed (the turn then waits, as for any read).
bool SettleUnknownOutcomes(DatabaseManager& db);

// A fill as the day tables keep it: with the split the book made of it and
// what its close took off its line (tookKept false: a row of an earlier
// version, which kept none).
struct KeptFill
{
    Trade trade;
    int32_t closed = -1;
    bool tookKept = false;
    LineCostDelta took;
};

// The kept fills a statement reads (its values bound), in its order. Day
// tables that could not be made may lack the columns added since: of those
// the fills alone are read.
StoreRead<std::vector<KeptFill>> ReadKeptFills(DatabaseManager& db, const QString& where, const QVariantList& values);

// Stores the lines with the claims pending. Another workstation may have
// stored a claimed settlement since this desk read the lines: the accounts it
// stored are read as stored, the rest claimed again. A store that fails keeps
// the claims for the next save. The accounts read as stored.
std::set<int32_t> StoreClaims(DatabaseManager& db, AccountManager& accounts, size_t rounds, TakenUp* takenUp);
// After a store found a pending claim stored by another workstation first, or
// an account it stamped settled there since: those accounts read as stored.
std::set<int32_t> ReadTakenElsewhere(DatabaseManager& db, AccountManager& accounts, TakenUp* takenUp);
// The copy's lines stored with the claims and stamps of its accounts `ids`
// (SaveTurnedLines). Those of accounts outside it (a former user's) wait for
// a save of their own: one found stored elsewhere must not fail the turn's
// store at every try. whileTakenElsewhere runs when the store met another
// workstation's claim, before they are put back.
TakenUpDayStore SaveCopyAlone(AccountManager& copy, const std::vector<int32_t>& ids,
                              const std::function<void()>& whileTakenElsewhere = {});
// Held while a turn's copy of the lines exists: the book takes no order,
// cancel or fill until it is put in place or dropped (TurnGate.h).
std::shared_ptr<void> HoldTurn();
// A turn computed on its copy, before it stores it or puts it in place (a
// seam for tests).
void TurnCopied();

// The late settlement of the running day's accounts `due` (settled short of
// the prices' day): each read and turned by the turn's one function
// (TurnAccountLines) from its stored lines and today's parts, stored with its
// claims in one transaction, put in place only once stored. An account
// another workstation settled first is read as stored. owed: a read or the
// store failed (nothing changed), or the claims kept moving under each store.
struct LateTurnDone
{
    bool owed = false;
    bool changed = false;  // the desk holds other lines now
    int settledHere = 0;   // accounts settled in full here
};
LateTurnDone TurnLateLines(DatabaseManager& db, AccountManager& accounts, const SettlementPrices& prices,
                           const std::set<int32_t>& due, int32_t today);
// A late settlement whose prices were not read or whose store failed: the
// next save makes it again, and so does the owed day's timer.
extern std::atomic<bool> lateSettlementOwed;
// Tries an owed day, then an owed late settlement, again a while later.
void RetryOwedDayLater();

// False once the start found a day table it could not make: the day's
// records can never be stored then, and a group that wrote them would fail
// every save of the running lines.
extern std::atomic<bool> dayTablesUsable;

// The trading day this run took up (0 before a start did), and the database
// it was taken up on.
extern std::atomic<int32_t> runningDay;
extern QString runningDatabase;

// The counter answered a fill: its record is marked so on the connection's thread.
void QueueCounterAnswer(int32_t day, const Trade& fill);
// Forgets what waits to be written and the day tables' state. Tests.
void DropJournalForTests();

} // namespace DayParts

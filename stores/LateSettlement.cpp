// The late settlement: a settlement price stored after the day was taken up
// settles the lines of earlier days then, each account and line once.
#include "stores/SimulatedDay.h"
#include "stores/SimulatedDayParts.h"

#include "app/DatabaseManager.h"
#include "foundation/Logger.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/DayTurn.h"
#include "stores/SimulatedExchange.h"

#include <algorithm>
#include <memory>
#include <map>
#include <set>
#include <vector>

using namespace DayParts;

namespace {

// What one round of a late settlement did: the accounts it settled in full
// here, and those another workstation had settled first (read as stored).
struct LateRound
{
    bool stored = false;  // something was settled and saved
    int settledHere = 0;
    std::set<int32_t> readAsStored;
    // Another workstation stored first: the round's accounts still behind
    // are settled again from what is read now.
    std::vector<int32_t> again;
};

// The round's settlement, computed on a copy of the desk's accounts: all of
// them, so that the store writes what waits of each with its lines, as a save
// would.
struct LateTurn
{
    std::unique_ptr<AccountManager> lines;
    std::vector<int32_t> accounts;    // copied into lines
    std::vector<int32_t> settledAll;  // settled in full
    std::map<int32_t, PendingClaim> claims;
};

// Stores the copy with its claims (of each account settled in full its
// settled day and the lines it booked, of one settled only in part the lines
// it booked) in one transaction, and puts it in place only once stored. An
// account another workstation settled first is read as stored; a store that
// fails leaves the desk and what it keeps as they were, the late settlement
// owed to the next save.
LateRound StoreLateTurn(DatabaseManager& db, AccountManager& accounts, const LateTurn& turn, int32_t settledDay)
{
    LateRound done;
    const DayKeeping kept = KeepingOf(turn.accounts);
    for (int32_t account : turn.settledAll)
        NoteSettledDay(account, settledDay);
    if (dayTablesUsable.load())
        for (const auto& claim : turn.claims)
            KeepClaimPending(claim.first, claim.second);
    // Accounts read as stored while only the round's claims are pending: a
    // former user's is never read onto the desk.
    const TakenUpDayStore stored = SaveCopyAlone(*turn.lines, turn.accounts, [&] {
        done.readAsStored = ReadTakenElsewhere(db, accounts, nullptr);
    });
    if (stored != TakenUpDayStore::Stored) {
        std::vector<int32_t> rest;
        for (int32_t account : turn.accounts)
            if (!done.readAsStored.count(account))
                rest.push_back(account);
        PutKeepingBack(rest, kept);
        if (stored == TakenUpDayStore::TakenElsewhere && !done.readAsStored.empty()) {
            for (int32_t account : turn.accounts)
                if (SettledDayOf(account) < settledDay)
                    done.again.push_back(account);
            return done;
        }
        // Failed, or taken elsewhere with nothing to read (the stamps moved
        // again under the claims): the next save makes it again.
        lateSettlementOwed.store(true);
        LOG_WARN("The settlement at the prices of %d, stored after the day was taken up, was not stored: the "
                 "lines stay as they were, the next save settles them again",
                 settledDay);
        RetryOwedDayLater();
        return done;
    }
    for (int32_t account : turn.accounts)
        accounts.TakeAccountFrom(*turn.lines, account, false);
    done.stored = true;
    done.settledHere = static_cast<int>(turn.settledAll.size());
    for (int32_t account : turn.settledAll)
        LOG_INFO("Account %d settled at the settlement prices of %d, stored after the day was taken up", account,
                 settledDay);
    return done;
}

// One round of the late settlement of the running day's accounts (only: those
// of them, or all when null).
LateRound SettleLateRound(DatabaseManager& db, AccountManager& accounts, const SettlementPrices& prices,
                          const std::set<int32_t>& ids, const std::set<int32_t>* only, int32_t today)
{
    // Settled on a copy of all the desk's accounts, so that the store
    // writes what waits of each with its lines.
    LateTurn turn;
    const std::shared_ptr<void> running = HoldTurn();
    turn.lines = AccountManager::ScratchOf(accounts);
    for (int32_t account : ids) {
        accounts.CopyAccountInto(account, *turn.lines);
        turn.accounts.push_back(account);
    }
    bool moved = false;
    for (int32_t account : ids) {
        if ((only && !only->count(account)) || SettledDayOf(account) >= prices.Day())
            continue;
        const LateSettled settled = SettleAccountLate(*turn.lines, account, prices);
        moved = moved || settled.moved;
        if (!settled.owed)
            continue;
        PendingClaim claim;
        claim.day = today;
        claim.settledDay = prices.Day();
        claim.late = true;
        claim.lines = settled.booked;
        if (settled.missing) {
            // Booked only once each; the account waits for the rest.
            claim.partly = true;
            if (!claim.lines.empty())
                turn.claims.emplace(account, claim);
        } else {
            turn.settledAll.push_back(account);
            turn.claims.emplace(account, claim);
        }
    }
    if (!moved && turn.claims.empty())
        return LateRound();
    return StoreLateTurn(db, accounts, turn, prices.Day());
}

} // namespace

namespace DayParts {

std::atomic<bool> lateSettlementOwed{false};

int SettleLateLinesOf(const std::set<int32_t>* only)
{
    const int32_t today = runningDay.load();
    DatabaseManager* db = OpenDatabase();
    AccountManager* accounts = AccountManager::Instance();
    if (today == 0 || !db || !accounts || DatabaseIdentity(*db) != runningDatabase)
        return 0;
    // A turn storing meanwhile (a box's event loop within its store): its
    // copy would put back what this one stored. Made again at the next save.
    if (SimulatedTurnRunning()) {
        lateSettlementOwed.store(true);
        return 0;
    }
    const SettlementPrices prices(*db, today);
    // Prices not read: the settlement is owed, tried again as an owed day is.
    if (!prices.Whole()) {
        if (!lateSettlementOwed.exchange(true))
            LOG_WARN("The settlement prices before %d could not be read: the late settlement is owed, tried again",
                     today);
        RetryOwedDayLater();
        return 0;
    }
    // Made again below; a store that fails marks it owed again.
    if (!only)
        lateSettlementOwed.store(false);
    if (prices.Day() == 0)
        return 0;
    const std::set<int32_t> ids = LocalLineAccounts(*accounts);
    int settledHere = 0;
    bool any = false;
    std::set<int32_t> again;
    const std::set<int32_t>* round = only;
    for (size_t pass = 0; pass <= ids.size(); ++pass) {
        const LateRound done = SettleLateRound(*db, *accounts, prices, ids, round, today);
        settledHere += done.settledHere;
        any = any || done.stored || !done.readAsStored.empty();
        again = std::set<int32_t>(done.again.begin(), done.again.end());
        if (again.empty())
            break;
        round = &again;
    }
    // Still behind after every pass (claims moving under each store): the
    // next save makes it again.
    if (!again.empty())
        lateSettlementOwed.store(true);
    if (any)
        ShowLocalLines();
    return settledHere;
}

} // namespace DayParts

int SettleLateLines()
{
    return SettleLateLinesOf(nullptr);
}

bool LateSettlementOwed()
{
    return lateSettlementOwed.load();
}

void StorePendingClaims()
{
    DatabaseManager* db = OpenDatabase();
    AccountManager* accounts = AccountManager::Instance();
    if (!db || !accounts)
        return;
    if (!StoreClaims(*db, *accounts, LocalLineAccounts(*accounts).size(), nullptr).empty())
        ShowLocalLines();
}

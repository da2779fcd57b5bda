// The late settlement: a settlement price stored after the day was taken up
// settles the lines of earlier days then, each account and line once.
#include "stores/SimulatedDay.h"
#include "stores/SimulatedDayParts.h"

#include "app/DatabaseManager.h"
#include "foundation/Logger.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/LineSettlement.h"
#include "stores/SimulatedExchange.h"
#include "stores/TradeAmounts.h"

#include <algorithm>
#include <cmath>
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

// The round's settlement, computed on a copy of the accounts it settles.
struct LateTurn
{
    std::unique_ptr<AccountManager> lines;
    std::vector<int32_t> accounts;    // copied into lines: those with earlier contracts to settle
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
    TakenUpDayStore stored = TakenUpDayStore::Failed;
    if (!dayTablesUsable.load()) {
        stored = SaveTurnedLines(*turn.lines);
    } else {
        for (const auto& claim : turn.claims)
            KeepClaimPending(claim.first, claim.second);
        // Claims and stamps of accounts outside the round wait for a save of
        // their own: the copy holds none of their lines.
        std::vector<int32_t> others;
        for (int32_t account : AccountsWaitingToStore())
            if (std::find(turn.accounts.begin(), turn.accounts.end(), account) == turn.accounts.end())
                others.push_back(account);
        const DayKeeping aside = KeepingOf(others);
        DayKeeping cleared = aside;
        cleared.claims.clear();
        cleared.stamps.clear();
        PutKeepingBack(others, cleared);
        stored = SaveTurnedLines(*turn.lines);
        if (stored == TakenUpDayStore::TakenElsewhere)
            done.readAsStored = ReadTakenElsewhere(db, accounts, nullptr);
        PutKeepingBack(others, aside);
    }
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
    const std::shared_ptr<void> running = HoldTurn();
    LateTurn turn;
    turn.lines = AccountManager::ScratchOf(accounts);
    for (int32_t account : ids) {
        if ((only && !only->count(account)) || SettledDayOf(account) >= prices.Day())
            continue;
        std::vector<LineCostDelta> settledLines;
        std::map<uint8_t, double> settled;
        PendingClaim claim;
        claim.day = today;
        claim.settledDay = prices.Day();
        claim.late = true;
        bool owed = false;
        bool missing = false;
        for (LineCostDelta line : accounts.CopyLineCosts(account)) {
            // Only the contracts of earlier days: today's were opened at their own price.
            const int32_t earlier = line.quantity - line.todayQuantity;
            if (!line.marked || earlier <= 0)
                continue;
            owed = true;
            double price = 0.0;
            LineToSettle settling;
            settling.isLong = IsLongSlot(line.slot);
            settling.quantity = earlier;
            settling.multiplier = line.multiplier;
            settling.cost = line.cost - line.todayCost;
            double booked = 0.0;
            if (!prices.Find(line.instrument, price) || !SettleFuturesLine(settling, price, booked)) {
                missing = true;
                continue;
            }
            // A line the take-up settled stands at the price already: it books nothing.
            settled[line.fundKind] += booked;
            if (std::abs(booked) >= 0.005)
                claim.lines.emplace(line.instrument, line.slot);
            line.cost = settling.cost + line.todayCost;
            const double margin = CalcMargin(account, line.instrument, earlier, price);
            if (margin >= 0.0)
                line.margin = margin + line.todayMargin;
            line.price = price;  // where a line no price of today reached stands
            settledLines.push_back(line);
        }
        if (!owed)
            continue;
        if (missing && claim.lines.empty() && settledLines.empty())
            continue;  // nothing of it settles yet
        accounts.CopyAccountInto(account, *turn.lines);
        turn.accounts.push_back(account);
        if (!settledLines.empty())
            turn.lines->SettleLate(account, settledLines, settled);
        if (missing) {
            // Booked only once each; the account waits for the rest.
            claim.partly = true;
            if (!claim.lines.empty())
                turn.claims.emplace(account, claim);
            continue;
        }
        turn.settledAll.push_back(account);
        turn.claims.emplace(account, claim);
    }
    if (turn.accounts.empty())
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
    const SettlementPrices prices(*db, today);
    // Prices not read leave an owed settlement owed.
    if (!prices.Whole())
        return 0;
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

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

#include <cmath>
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
};

// Stores a late settlement with its claims: of each account settled in full
// its settled day and the lines it booked, of one settled only in part the
// lines it booked.
LateRound StoreLateSettlement(DatabaseManager& db, AccountManager& accounts, size_t rounds,
                              const std::map<int32_t, PendingClaim>& claims, const std::vector<int32_t>& settled)
{
    LateRound done;
    done.stored = true;
    if (!dayTablesUsable.load()) {
        SaveLocalFundsAndPositions();
        done.settledHere = static_cast<int>(settled.size());
        return done;
    }
    for (const auto& claim : claims)
        KeepClaimPending(claim.first, claim.second);
    done.readAsStored = StoreClaims(db, accounts, rounds, nullptr);
    for (int32_t account : settled)
        done.settledHere += done.readAsStored.count(account) ? 0 : 1;
    return done;
}

// One round of the late settlement of the running day's accounts (only: those
// of them, or all when null).
LateRound SettleLateRound(DatabaseManager& db, AccountManager& accounts, const SettlementPrices& prices,
                          const std::set<int32_t>& ids, const std::set<int32_t>* only, int32_t today)
{
    std::vector<int32_t> settledAll;
    std::map<int32_t, PendingClaim> claims;
    bool moved = false;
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
        if (!settledLines.empty()) {
            accounts.SettleLate(account, settledLines, settled);
            moved = true;
        }
        if (missing) {
            // Booked only once each; the account waits for the rest.
            claim.partly = true;
            if (!claim.lines.empty())
                claims.emplace(account, claim);
            continue;
        }
        NoteSettledDay(account, prices.Day());
        settledAll.push_back(account);
        claims.emplace(account, claim);
        double total = 0.0;
        for (const auto& kind : settled)
            total += kind.second;
        LOG_INFO("Account %d settled at the settlement prices of %d, stored after the day was taken up: %.2f booked",
                 account, prices.Day(), total);
    }
    if (claims.empty() && !moved)
        return LateRound();
    return StoreLateSettlement(db, accounts, ids.size(), claims, settledAll);
}

} // namespace

namespace DayParts {

int SettleLateLinesOf(const std::set<int32_t>* only)
{
    const int32_t today = runningDay.load();
    DatabaseManager* db = OpenDatabase();
    AccountManager* accounts = AccountManager::Instance();
    if (today == 0 || !db || !accounts || DatabaseIdentity(*db) != runningDatabase)
        return 0;
    const SettlementPrices prices(*db, today);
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
        any = any || done.stored;
        again.clear();
        for (int32_t account : done.readAsStored)
            if (SettledDayOf(account) < prices.Day())
                again.insert(account);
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

void StorePendingClaims()
{
    DatabaseManager* db = OpenDatabase();
    AccountManager* accounts = AccountManager::Instance();
    if (!db || !accounts)
        return;
    if (!StoreClaims(*db, *accounts, LocalLineAccounts(*accounts).size(), nullptr).empty())
        ShowLocalLines();
}

// The late settlement: a settlement price stored after the day was taken up
// settles the lines of earlier days then, each account and line once, by the
// turn's one function (TurnLateLines).
#include "stores/SimulatedDay.h"
#include "stores/SimulatedDayParts.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/Logger.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/SimulatedExchange.h"

#include <set>

using namespace DayParts;

namespace DayParts {

std::atomic<bool> lateSettlementOwed{false};

} // namespace DayParts

namespace {

// Whether an account may wait for the prices of the trading day before
// `today` (by the calendar; without one the prices' day is read with them).
bool AnyAccountShortOf(const std::set<int32_t>& ids, int32_t today)
{
    const int32_t day = CalendarDayBefore(today);
    if (day == 0)
        return !ids.empty();
    for (int32_t account : ids)
        if (SettledDayOf(account) < day)
            return true;
    return false;
}

} // namespace

int SettleLateLines()
{
    const int32_t today = runningDay.load();
    DatabaseManager* db = OpenDatabase();
    AccountManager* accounts = AccountManager::Instance();
    // Without the day tables no stamp says which lines are the day's.
    if (today == 0 || !db || !accounts || DatabaseIdentity(*db) != runningDatabase || !dayTablesUsable.load())
        return 0;
    // A turn storing meanwhile (a box's event loop within its store): its
    // copy would put back what this one stored. Made again at the next save.
    if (SimulatedTurnRunning()) {
        lateSettlementOwed.store(true);
        return 0;
    }
    const std::set<int32_t> ids = LocalLineAccounts(*accounts);
    // Every account settled at the prices already: nothing to read or hold.
    if (!AnyAccountShortOf(ids, today)) {
        lateSettlementOwed.store(false);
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
    lateSettlementOwed.store(false);
    std::set<int32_t> due;
    for (int32_t account : ids)
        if (SettledDayOf(account) < prices.Day())
            due.insert(account);
    if (prices.Day() == 0 || due.empty())
        return 0;
    const LateTurnDone done = TurnLateLines(*db, *accounts, prices, due, today);
    if (done.owed) {
        lateSettlementOwed.store(true);
        LOG_WARN("The settlement at the prices of %d, stored after the day was taken up, was not stored: the "
                 "lines stay as they were, the next save settles them again",
                 prices.Day());
        RetryOwedDayLater();
    }
    if (done.changed)
        ShowLocalLines();
    return done.settledHere;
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

#include "desk_risk/DeskRiskDay.h"

#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "net/DispatchTargets.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/DeskDay.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SimulatedDay.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace DeskRisk {

namespace {

std::vector<HedgeManager_OTC*> Managers()
{
    std::vector<HedgeManager_OTC*> found;
    for (int mode = 0; mode < 2; ++mode) {
        HedgeManager_OTC* manager = HedgeManager(mode);
        if (manager && (found.empty() || found.front() != manager))
            found.push_back(manager);
    }
    return found;
}

std::set<int64_t> LineUnderlyings(HedgeManager_OTC& manager)
{
    std::vector<AccountInstrumentHedge*> lines;
    manager.ListLines(lines);
    std::set<int64_t> underlyings;
    std::lock_guard<std::mutex> guard(manager.Lock());
    for (const AccountInstrumentHedge* line : lines)
        underlyings.insert(line->Underlying);
    return underlyings;
}

std::vector<int64_t> Sorted(const std::set<int64_t>& ids)
{
    return std::vector<int64_t>(ids.begin(), ids.end());
}

// Lines being monitored are valued again at their underlyings' stored ticks
// and reach the windows as a tick's do.
void RevalueMonitoredLines(HedgeManager_OTC& manager)
{
    if (manager.Monitoring())
        RevalueAtStoredTicks(manager, LineUnderlyings(manager));
}

} // namespace

DeskRiskDay::DeskRiskDay()
{
    owedRetry = new QTimer(this);
    owedRetry->setTimerType(Qt::CoarseTimer);
    owedRetry->setInterval(HedgeManager_OTC::kRetrySeconds * 1000);
    connect(owedRetry, &QTimer::timeout, this, [] { RetryOwedTakeUps(); });
    // The relay lives on the application's thread, where the take-ups run.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

DeskRiskDay& DeskRiskDay::Instance()
{
    static DeskRiskDay* instance = new DeskRiskDay;
    return *instance;
}

void RetryOwedTakeUpsLater()
{
    DeskRiskDay& relay = DeskRiskDay::Instance();
    QMetaObject::invokeMethod(
        &relay,
        [&relay] {
            if (!relay.OwedRetryTimer()->isActive())
                relay.OwedRetryTimer()->start();
        },
        Qt::AutoConnection);
}

void FollowDeskDay()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    DeskDay& desk = DeskDay::Instance();
    DeskRiskDay& relay = DeskRiskDay::Instance();
    // Queued, in the order announced: the parts below the managers (funds,
    // positions, previous closes) take the day up first, on the same turn.
    // A day the simulated exchange owes (no database) is taken up here when
    // the exchange takes it up: nothing is valued or decided on it before.
    QObject::connect(
        &desk, &DeskDay::NewTradingDay, &relay,
        [](int32_t day, int32_t) {
            if (!SimulatedDayOwed())
                TakeUpNewDay(day);
        },
        Qt::QueuedConnection);
    // A closed date is taken up as a start that morning takes it: the days
    // left count from it, the ended day's close is an earlier day's, and the
    // lines' day figures start again (the same queue, after the settlement).
    QObject::connect(
        &desk, &DeskDay::DateMovedOn, &relay,
        [](int32_t date, int32_t) {
            if (!SimulatedDayOwed())
                TakeUpNewDay(date);
        },
        Qt::QueuedConnection);
    SetOwedDayTakenUpHook([](int32_t day) { TakeUpNewDay(day); });
    // The store's own retry read the previous closes a day was taken up
    // without: taken again on them, after what the store's caller does.
    PrevDayQuoteStore::SetOwedReadHook([&relay](int32_t day) {
        QMetaObject::invokeMethod(
            &relay, [day] { TakeUpPreviousClosesOf(day); }, Qt::QueuedConnection);
    });
    QObject::connect(
        &desk, &DeskDay::SessionEnded, &relay, [](int32_t day) { TakeUpClosesOf(day); }, Qt::QueuedConnection);
    QObject::connect(
        &desk, &DeskDay::ClosesStored, &relay, [](int32_t day) { TakeUpClosesOf(day); }, Qt::QueuedConnection);
}

void TakeUpNewDay(int32_t day)
{
    StartMissingDataDay();
    // The previous closes owed since a read failed (the database away at
    // midnight) are read first: the day is taken up on them, not on an
    // earlier day's held meanwhile. A manager on the day already takes its
    // trades again on them, as the store's own retry would have it do.
    const bool closesRead = PrevDayQuoteStore::Owed() && PrevDayQuoteStore::ReadOwed();
    for (HedgeManager_OTC* manager : Managers()) {
        if (manager->TakeUpDay(day)) {
            RevalueMonitoredLines(*manager);
        } else if (closesRead && manager->ValuationDate() == day && !manager->TakeUpOwed()) {
            manager->TakeUpStoredCloses();
            RevalueMonitoredLines(*manager);
        }
    }
    emit DeskRiskDay::Instance().DayTakenUp(day);
}

void TakeUpClosesOf(int32_t day)
{
    TodaysFixing::ForgetReadCloses(day);
    // The previous prices' day the store holds: only its prices stored give
    // a line waiting for one anything new.
    const std::shared_ptr<const PrevDayQuoteStore> previous = PrevDayQuoteStore::Hold();
    const int32_t previousDay = previous ? previous->Day() : 0;
    for (HedgeManager_OTC* manager : Managers()) {
        const int32_t own = manager->ValuationDate();
        if (day > own)
            continue;
        // An earlier day's close decides what the trades are today; the day's
        // own close is taken, while the lines are monitored, as a start now
        // would take it (the finite-difference reads made from the close).
        // A line left without a previous price (a settlement stored late)
        // takes it as a start now would, whatever the underlyings' closes.
        const bool again =
            day < own ? EarlierClosesChanged(manager->EarlierClosesTaken(), day, Sorted(LineUnderlyings(*manager)))
                            || (day == previousDay && manager->AwaitsPreviousPrices())
                      : manager->Monitoring() && manager->StoredClosesUntaken();
        if (!again)
            continue;
        manager->TakeUpStoredCloses();
        RevalueMonitoredLines(*manager);
    }
    emit DeskRiskDay::Instance().ClosesTaken(day);
}

void TakeUpPreviousClosesOf(int32_t day)
{
    bool taken = false;
    for (HedgeManager_OTC* manager : Managers()) {
        // A manager on another day, or owed its take-up, reads the store when it takes its day up.
        if (manager->ValuationDate() != day || manager->TakeUpOwed())
            continue;
        manager->TakeUpStoredCloses();
        RevalueMonitoredLines(*manager);
        taken = true;
    }
    if (taken)
        emit DeskRiskDay::Instance().DayTakenUp(day);
}

bool EarlierClosesChanged(EarlierCloses& taken, int32_t day, const std::vector<int64_t>& underlyings)
{
    std::vector<double> closes = TodaysFixing::KnownCloses(underlyings, day);
    const auto seen = taken.find(day);
    const bool first = seen == taken.end() || seen->second.size() != closes.size();
    std::vector<double>& last = taken[day];
    bool changed = first;
    for (size_t i = 0; i < closes.size(); ++i) {
        // A close read as missing keeps the one taken (0: none taken yet).
        if (!std::isfinite(closes[i])) {
            closes[i] = first ? 0 : last[i];
            continue;
        }
        if (!first && closes[i] != last[i])
            changed = true;
    }
    last = std::move(closes);
    return changed;
}

void RetryOwedTakeUps()
{
    bool owed = false;
    for (HedgeManager_OTC* manager : Managers()) {
        if (!manager->TakeUpOwed())
            continue;
        if (!manager->RetryTakeUp()) {
            owed = owed || manager->TakeUpOwed();
            continue;
        }
        RevalueMonitoredLines(*manager);
        emit DeskRiskDay::Instance().DayTakenUp(manager->ValuationDate());
    }
    if (!owed)
        DeskRiskDay::Instance().OwedRetryTimer()->stop();
}

} // namespace DeskRisk

#include "desk_risk/HedgeManager_OTC.h"

#include "app/Facade.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeLineOwners.h"
#include "foundation/Logger.h"
#include "stores/DeskDay.h"

#include <QMetaObject>

#include <atomic>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

// The hedge manager's side of the desk's day: a manager left running takes up
// each new trading day, and closes stored under it, as a start would.

bool HedgeManager_OTC::DayTakenUp() const
{
    // Without the desk's day running nobody announces a day: the manager's is the one.
    if (!DeskDay::Instance().Started())
        return true;
    const int32_t today = GetToday();
    return today <= ValuationDate() || !DeskDay::IsOpenDay(today);
}

void HedgeManager_OTC::AskForTheDay()
{
    // One asking at a time, whatever the ticks meanwhile.
    static std::atomic<bool> asked{false};
    if (asked.exchange(true))
        return;
    DeskDay* desk = &DeskDay::Instance();
    QMetaObject::invokeMethod(
        desk,
        [desk] {
            asked.store(false);
            desk->Check();
            DeskRisk::RetryOwedTakeUps();
        },
        Qt::QueuedConnection);
}

bool HedgeManager_OTC::TakeUpDay(int32_t day)
{
    if (day <= 0 || day == ValuationDate())
        return false;
    LOG_INFO("HedgeManager_OTC %d takes up the trading day %d (was %d).", hedgeMode, day, ValuationDate());
    return TakeUpAgain(day);
}

void HedgeManager_OTC::TakeUpStoredCloses()
{
    LOG_INFO("HedgeManager_OTC %d takes its trades again on the stored closes of %d.", hedgeMode, ValuationDate());
    TakeUpAgain(ValuationDate());
}

bool HedgeManager_OTC::AwaitsPreviousPrices() const
{
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto& line : lines)
        if (AwaitsPreviousPrice(*line))
            return true;
    return false;
}

bool HedgeManager_OTC::ReloadFromDatabase()
{
    TradesRead read;
    if (!ReadTrades(ValuationDate(), read)) {
        LOG_ERROR("HedgeManager_OTC %d: the reload could not read the trades; the lines are kept.", hedgeMode);
        return false;
    }
    WaitForEvaluation();
    Reset();
    LoadRead(read);
    return true;
}

bool HedgeManager_OTC::TakeUpAgain(int32_t day, bool dropOnFailure)
{
    // No line decides while its trades are taken again; monitoring resumes after.
    const bool wasMonitoring = monitoring.exchange(false);
    const bool newDay = day != ValuationDate();
    const bool fromDatabase = followsDatabase.load();
    // Read whole before anything held is dropped: a failed read keeps the
    // lines, their day and monitoring as they were.
    TradesRead read;
    if (fromDatabase && !ReadTrades(day, read)) {
        if (dropOnFailure) {
            WaitForEvaluation();
            Reset();
            SetValuationDate(day);
            {
                std::lock_guard<std::mutex> guard(mutex);
                addedTrades.clear();
                tradesRead = false;
            }
            linesUnread.store(true);
        }
        NoteUnread(day, dropOnFailure);
        monitoring.store(wasMonitoring);
        return false;
    }
    std::vector<Trade_OTC> again;
    if (!fromDatabase) {
        std::lock_guard<std::mutex> guard(mutex);
        std::lock_guard<std::mutex> records(Mutex());
        std::unordered_map<std::string, const TradeEval_OTC*> held;
        for (const auto& line : lines)
            for (const Trade_OTC* trade : line->Trades)
                held.emplace(trade->tradeNo, static_cast<const TradeEval_OTC*>(trade));
        for (const auto& entry : addedTrades) {
            Trade_OTC trade = entry.second;
            const auto found = held.find(entry.first);
            if (newDay && found != held.end()) {
                // No stored closes decide for these trades: what the closes did
                // to them goes with them to the next day.
                const TradeEval_OTC& record = *found->second;
                if (record.knockedIn && !trade.knockedIn) {
                    trade.knockedIn = true;
                    if (trade.values.count(ParamId::KnockedIn))
                        set_param(trade.values, ParamId::KnockedIn, 1);
                    trade.decided.knockInDate = ValuationDate();
                    trade.decided.knockInClose = record.appliedClose;
                }
                if (record.knockedOutToday && trade.decided.knockOutDate == 0) {
                    trade.decided.knockOutDate = ValuationDate();
                    trade.decided.knockOutClose = record.appliedClose;
                    trade.decided.knockOutPayment = record.knockOutPayment;
                }
            }
            again.push_back(std::move(trade));
        }
    }
    WaitForEvaluation();
    Reset();
    SetValuationDate(day);
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (newDay) {
            dayFloor = day;
            // A new day starts at no hedge.
            for (auto& kept : keptSettings) {
                kept.second.HedgeCount = 0;
                kept.second.LastHedgeTime = PackedDateTime();
            }
        }
        addedTrades.clear();
    }
    if (fromDatabase) {
        LoadRead(read);
    } else {
        BeginLoad();
        for (const Trade_OTC& trade : again)
            AddTrade(trade);
        FinishLoad();
    }
    if (newDay) {
        // Each line's settings are the new day's too: a start later that day
        // takes them up (and says which had automatic hedging on), not only
        // those a review or an edit kept since.
        std::vector<std::pair<HedgeLineKey, KeptHedgeLine>> kept;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (const auto& line : lines)
                kept.emplace_back(KeyOfLine(*line), KeepLine(*line));
        }
        HedgeLineDays::Keep(kept);
    }
    monitoring.store(wasMonitoring);
    return true;
}

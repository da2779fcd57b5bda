// The counter's queue: the fills the broker counter books, kept with their
// day until it answers them.
#include "stores/SimulatedDay.h"
#include "stores/SimulatedDayParts.h"

#include "app/DatabaseManager.h"
#include "app/OwnQuery.h"
#include "foundation/Logger.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <vector>

using namespace DayParts;

// Appends the fills still waiting for the counter's answer, of whatever day, oldest day first.
// Without a database or usable day tables it appends nothing.
void LoadDayFillsForCounter(std::vector<CounterFill>& out)
{
    DatabaseManager* db = OpenDatabase();
    if (!db || !dayTablesUsable.load())
        return;
    // The select sees only what is already written, so this has to come before it.
    Flush();
    QSqlQuery query(db->Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(*db, query,
                     QStringLiteral("select Record, Closed, TradeDate, UserName from sim_day_trade where "
                                    "ForCounter=? order by TradeDate, Source, TradeNo"),
                     {kForCounterWaiting}))
        return;
    while (query.next()) {
        CounterFill fill;
        // Bytes that do not convert to a Trade cost only that row; the remaining fills still load.
        if (!FromBytes(query.value(0).toByteArray(), fill.trade)) {
            LOG_ERROR("A stored fill of the day has %d bytes: left out", query.value(0).toByteArray().size());
            continue;
        }
        // NULL becomes -1, which keeps it apart from a stored 0.
        fill.closed = query.value(1).isNull() ? -1 : query.value(1).toInt();
        fill.day = query.value(2).toInt();
        fill.user = query.value(3).toString();
        out.push_back(fill);
    }
}

// For day 20240110 a waiting fill of 20240109 counts, but one of 20240109 with another nonzero
// ForCounter does not. False also covers a missing database or table and a failed query.
bool HoldsDayFillsForCounter(int32_t day)
{
    DatabaseManager* db = OpenDatabase();
    if (!db || !db->Connection().tables().contains(QStringLiteral("sim_day_trade")))
        return false;
    QSqlQuery query(db->Connection());
    query.setForwardOnly(true);
    // One the counter has not answered may be of an earlier day.
    return RunPrepared(*db, query,
                       QStringLiteral("select 1 from sim_day_trade where (TradeDate>=? and ForCounter<>0) or "
                                      "ForCounter=? limit 1"),
                       {day, kForCounterWaiting})
           && query.next();
}

void RecordCounterAnswered(int32_t day, const Trade& fill)
{
    QueueCounterAnswer(day, fill);
}

// The day comes from the fill's instrument and trade time, not from the current date.
int32_t DayOfFillRecord(const Trade& fill)
{
    return DayOfRecord(fill.Instrument, fill.TradeTime);
}

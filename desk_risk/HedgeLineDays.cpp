/*
 * Stores hedge lines as JSON rows, one per trading day, account and underlying, and reads them
 * back at a start. Keep puts states into a map shared under a mutex and requests a flush; Flush
 * empties the map and writes the rows, and what could not be written goes back to wait. LoadToday
 * flushes first, then reads the rows, carries older ones to today and switches automatic hedging
 * off in what it returns. Flush and LoadToday use the database connection directly, so they belong
 * on its thread, while Keep touches only the map.
 */
#include "desk_risk/HedgeLineDays.h"

#include "app/AppThreadFlush.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/SecuInfoManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace HedgeLineDays {

namespace {

// Declared ahead because Pending takes its address.
void Flush();

// States waiting to be written, at most one per line. The mutex guards the map only and is not
// held during database work, so a thread calling Keep does not wait for a write.
struct Pending
{
    std::mutex mutex;
    std::map<HedgeLineKey, KeptHedgeLine> lines;
    AppThreadFlush flush{&Flush};
};

// Never destroyed: a queued flush may run while statics are torn down.
Pending& Waiting()
{
    static Pending* const pending = new Pending;
    return *pending;
}

// Set by the first LoadToday that gets as far as reading the table; it decides whether that call
// reports the switches left on.
std::atomic<bool> firstLoadDone{false};

// A connection a lost link left closed is opened again once the server answers.
DatabaseManager* OpenDatabase()
{
    DatabaseManager* db = GetDatabase();
    return db && db->EnsureOpen() ? db : nullptr;
}

// Lines not written wait for the next flush, behind a later state of the
// same line kept meanwhile.
void WaitAgain(const std::map<HedgeLineKey, KeptHedgeLine>& lines)
{
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    // insert leaves an existing key alone, so a newer state put in by Keep while the write was
    // failing is not overwritten by this older one.
    for (const auto& line : lines)
        pending.lines.insert(line);
}

// A desk database made before the table existed gets it at first use.
void EnsureTable(DatabaseManager& db)
{
    // Set only after the statement succeeds, so a failure is tried again at the next use.
    static std::atomic<bool> ensured{false};
    if (ensured.load())
        return;
    QSqlQuery query(db.Connection());
    if (query.exec(QStringLiteral("create table if not exists hedge_line_day (TradeDate INT NOT NULL, Account INT "
                                  "NOT NULL, Underlying BIGINT NOT NULL, Settings TEXT NOT NULL, PRIMARY KEY "
                                  "(TradeDate, Account, Underlying))")))
        ensured.store(true);
}

// Replaces the row with the same day, account and underlying, so writing a line several times a
// day leaves one row holding its last state. False when the statement fails.
bool WriteRow(DatabaseManager& db, int32_t today, const HedgeLineKey& key, const KeptHedgeLine& kept)
{
    QSqlQuery query(db.Connection());
    return RunPrepared(db, query,
                QStringLiteral("replace into hedge_line_day (TradeDate, Account, Underlying, Settings) values "
                               "(?,?,?,?)"),
                {today, key.first, static_cast<qlonglong>(key.second), ToText(kept)});
}

void Flush()
{
    std::map<HedgeLineKey, KeptHedgeLine> lines;
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        // Taking the whole map in one swap keeps the lock short; states kept from here on go into
        // the emptied map and wait for another flush.
        lines.swap(pending.lines);
    }
    if (lines.empty())
        return;
    DatabaseManager* db = OpenDatabase();
    if (!db) {
        // Without a database at all nothing is kept.
        if (GetDatabase())
            WaitAgain(lines);
        return;
    }
    EnsureTable(*db);
    // The day is read at the time of writing, once for the batch: a state is filed under the day
    // it is written, not the day Keep was called.
    const int32_t today = GetToday();
    std::map<HedgeLineKey, KeptHedgeLine> failed;
    for (const auto& line : lines)
        if (!WriteRow(*db, today, line.first, line.second))
            failed.insert(line);
    // No new flush is requested here, so failed lines go out with the next Keep or LoadToday
    // instead of being retried in a loop.
    WaitAgain(failed);
}

// The connection belongs to the application's thread: another thread's
// lines are written there.
void Schedule()
{
    Waiting().flush.Request();
}

// A JSON number holds no NaN: an unset price is null.
QJsonValue Number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

// Undoes Number: null reads as NaN, while a key absent from the text gives the fallback. The two
// must stay apart, since NaN is a stored value and absence means the text never had the field.
double NumberOf(const QJsonValue& value, double fallback)
{
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble(fallback);
}

// Instruments are 64-bit ids: kept as text, every digit exact.
QJsonValue Id(int64_t id)
{
    return QString::number(static_cast<qlonglong>(id));
}

int64_t IdOf(const QJsonValue& value)
{
    return value.toString().toLongLong();
}

} // namespace

// The keys written here are the ones FromText looks up, so a key renamed on one side only would
// make that field fall back to its default without any error.
QString ToText(const KeptHedgeLine& kept)
{
    const HedgeLineSettings& s = kept.Settings;
    QJsonObject o;
    o.insert(QStringLiteral("hedgeKind"), s.HedgeKind);
    o.insert(QStringLiteral("strategy"), s.Strategy);
    o.insert(QStringLiteral("autoHedge"), s.AutoHedge);
    o.insert(QStringLiteral("offset"), s.OffsetChoice);
    o.insert(QStringLiteral("volQuantile"), Number(s.VolQuantile));
    o.insert(QStringLiteral("upperBound"), Number(s.UpperBound));
    o.insert(QStringLiteral("lowerBound"), Number(s.LowerBound));
    o.insert(QStringLiteral("moveRatio"), s.MoveRatio);
    o.insert(QStringLiteral("upperRatio"), s.UpperRatio);
    o.insert(QStringLiteral("lowerRatio"), s.LowerRatio);
    o.insert(QStringLiteral("deltaCap"), Number(s.DeltaCap));
    o.insert(QStringLiteral("flatPrice"), Number(s.FlatPrice));
    o.insert(QStringLiteral("priceLevel"), s.PriceLevel);
    o.insert(QStringLiteral("flatQuantity"), s.FlatQuantity);
    o.insert(QStringLiteral("chosenHedge"), Id(s.ChosenHedgeInstrument));
    o.insert(QStringLiteral("maxHedges"), s.MaxHedges);
    o.insert(QStringLiteral("maxWorking"), s.MaxWorking);
    o.insert(QStringLiteral("interval"), s.MinInterval);
    o.insert(QStringLiteral("hedge"), Id(kept.HedgeInstrument));
    o.insert(QStringLiteral("hedgeCount"), kept.HedgeCount);
    // Date 0 stands for no hedge yet; FromText then leaves LastHedgeTime empty.
    o.insert(QStringLiteral("lastDate"), kept.LastHedgeTime.IsEmpty() ? 0 : kept.LastHedgeTime.GetDate());
    o.insert(QStringLiteral("lastMs"), kept.LastHedgeTime.IsEmpty() ? 0 : kept.LastHedgeTime.GetMsOfDay());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Fails only when the text is not a JSON object, and then leaves out untouched. A field that is
// missing or of the wrong type does not fail the line: settings keep the defaults of a new
// HedgeLineSettings, ids and the hedge count become 0.
bool FromText(const QString& text, KeptHedgeLine& out)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject o = document.object();
    KeptHedgeLine kept;
    HedgeLineSettings& s = kept.Settings;
    s.HedgeKind = o.value(QStringLiteral("hedgeKind")).toInt(s.HedgeKind);
    s.Strategy = static_cast<int16_t>(o.value(QStringLiteral("strategy")).toInt(s.Strategy));
    s.AutoHedge = static_cast<uint8_t>(o.value(QStringLiteral("autoHedge")).toInt(s.AutoHedge));
    s.OffsetChoice = static_cast<uint8_t>(o.value(QStringLiteral("offset")).toInt(s.OffsetChoice));
    s.VolQuantile = NumberOf(o.value(QStringLiteral("volQuantile")), s.VolQuantile);
    s.UpperBound = NumberOf(o.value(QStringLiteral("upperBound")), s.UpperBound);
    s.LowerBound = NumberOf(o.value(QStringLiteral("lowerBound")), s.LowerBound);
    s.MoveRatio = o.value(QStringLiteral("moveRatio")).toInt(s.MoveRatio);
    s.UpperRatio = o.value(QStringLiteral("upperRatio")).toInt(s.UpperRatio);
    s.LowerRatio = o.value(QStringLiteral("lowerRatio")).toInt(s.LowerRatio);
    s.DeltaCap = NumberOf(o.value(QStringLiteral("deltaCap")), s.DeltaCap);
    s.FlatPrice = NumberOf(o.value(QStringLiteral("flatPrice")), s.FlatPrice);
    s.PriceLevel = static_cast<uint8_t>(o.value(QStringLiteral("priceLevel")).toInt(s.PriceLevel));
    s.FlatQuantity = o.value(QStringLiteral("flatQuantity")).toInt(s.FlatQuantity);
    s.ChosenHedgeInstrument = IdOf(o.value(QStringLiteral("chosenHedge")));
    s.MaxHedges = o.value(QStringLiteral("maxHedges")).toInt(s.MaxHedges);
    s.MaxWorking = o.value(QStringLiteral("maxWorking")).toInt(s.MaxWorking);
    s.MinInterval = o.value(QStringLiteral("interval")).toInt(s.MinInterval);
    kept.HedgeInstrument = IdOf(o.value(QStringLiteral("hedge")));
    kept.HedgeCount = o.value(QStringLiteral("hedgeCount")).toInt(0);
    const int date = o.value(QStringLiteral("lastDate")).toInt(0);
    if (date > 0)
        kept.LastHedgeTime.Set(date, o.value(QStringLiteral("lastMs")).toInt(0));
    out = kept;
    return true;
}

void Keep(const std::vector<std::pair<HedgeLineKey, KeptHedgeLine>>& lines)
{
    if (lines.empty())
        return;
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        // Assignment, unlike the insert in WaitAgain, because the state arriving here is the
        // newest one.
        for (const auto& line : lines)
            pending.lines[line.first] = line.second;
    }
    Schedule();
}

std::map<HedgeLineKey, KeptHedgeLine> LoadToday(QStringList* wasOn)
{
    std::map<HedgeLineKey, KeptHedgeLine> out;
    DatabaseManager* db = OpenDatabase();
    if (!db)
        return out;
    EnsureTable(*db);
    // A state still waiting would be missed by the select below, and the caller would get the
    // line's older row.
    Flush();  // nothing of this run waits behind the load
    const int32_t today = GetToday();
    // Each line's latest kept day: the user's settings hold across days as
    // across a restart the same day; the hedges counted belong to their day.
    std::map<HedgeLineKey, int32_t> dayOf;
    {
        QSqlQuery query(db->Connection());
        query.setForwardOnly(true);
        if (!RunPrepared(*db, query,
                         QStringLiteral("select TradeDate, Account, Underlying, Settings from hedge_line_day where "
                                        "TradeDate<=? order by TradeDate, Account, Underlying"),
                         {today}))
            return out;
        while (query.next()) {
            KeptHedgeLine kept;
            if (!FromText(query.value(3).toString(), kept)) {
                // An earlier readable row of the same line stays in the result. If today's row is
                // the bad one, that earlier state is carried to today and replaces it.
                LOG_ERROR("A kept hedge line of account %d has unreadable settings: left out",
                          query.value(1).toInt());
                continue;
            }
            const HedgeLineKey key{query.value(1).toInt(), query.value(2).toLongLong()};
            const int32_t day = query.value(0).toInt();
            if (day < today) {
                kept.HedgeCount = 0;
                kept.LastHedgeTime.Clear();
            }
            // Rows come in ascending day order, so the last assignment for a key is its latest
            // day: rows of days 1 and 3 leave the state of day 3, and dayOf says 3.
            out[key] = kept;
            dayOf[key] = day;
        }
    }
    // Carried to today before the earlier days go: a failed write leaves them.
    bool carried = true;
    // The write stands before "&& carried" so that one failure does not keep the remaining lines
    // from being written.
    for (const auto& line : out)
        if (dayOf[line.first] < today)
            carried = WriteRow(*db, today, line.first, line.second) && carried;
    // Deleting after a failed write would lose the only row of the line that failed. When the rows
    // stay, the next load reads them again and retries.
    if (carried) {
        QSqlQuery query(db->Connection());
        RunPrepared(*db, query, QStringLiteral("delete from hedge_line_day where TradeDate<?"), {today});
    }
    // Reached only after the select has succeeded; the early returns above leave the flag alone,
    // so a start without a database still reports the switches on a later call.
    const bool first = !firstLoadDone.exchange(true);
    for (auto& line : out) {
        if (!line.second.Settings.AutoHedge)
            continue;
        line.second.Settings.AutoHedge = 0;
        // On later loads only the returned copy is switched off. The row keeps the switch as this
        // run stored it, so the next start can still report it.
        if (!first)
            continue;
        // Switched off in the table too: the next start says only what was on then.
        WriteRow(*db, today, line.first, line.second);
        if (wasOn)
            wasOn->append(LineName(line.first.first, line.first.second));
    }
    return out;
}

QString LineName(int32_t account, int64_t underlying)
{
    return QStringLiteral("账户%1 %2").arg(account).arg(QString::fromLatin1(GetSecuCode2(underlying)));
}

// The map is emptied under its lock, but rows already written stay in the table, so a test can
// load them as a new start would.
void ResetForTests()
{
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.lines.clear();
    }
    firstLoadDone.store(false);
}

} // namespace HedgeLineDays

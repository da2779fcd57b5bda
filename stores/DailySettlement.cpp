/*
 * Keeps for each account the day its lines stand for and the day whose closes settled them, and
 * books lines at settlement prices. Three mutex-guarded singletons hold what a save has yet to
 * store. Stamps go from StampRunningDay through WriteRunningDayStamps to EndRunningDayStamps,
 * which forgets them or puts them back. Claims go from KeepClaimPending through ClaimPendingDays
 * to EndPendingClaims and let one workstation win a day or a late settlement through conditions in
 * the database. Apart from these, SettlementPrices loads one day's prices, SettleLines moves cost
 * and margin to them, and SayUnsettled reports the lines left out.
 */
#include "stores/DailySettlement.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/LineSettlement.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradeAmounts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Stamps waiting for a group, and those the running group wrote.
struct Stamps
{
    // Guards the three maps below. It is held only while they are copied or changed, not during a
    // database statement, so a slow server does not block StampRunningDay.
    std::mutex mutex;
    std::map<int32_t, int32_t> waiting;  // account -> day
    // Stays filled until EndRunningDayStamps, so a second WriteRunningDayStamps before that writes
    // these stamps again together with the new ones.
    std::map<int32_t, int32_t> written;
    std::map<int32_t, int32_t> behind;  // of the last group: account -> its stamp's day
};

// Allocated once and not deleted, so code that still runs while static objects are destroyed at
// exit finds the mutex and maps intact.
Stamps& TheStamps()
{
    static Stamps* const stamps = new Stamps;
    return *stamps;
}

// What this run knows of settled days, in memory only. The SettledDay column may hold a later day
// stored by another workstation, and WriteStamp compares the two.
struct SettledDays
{
    std::mutex mutex;
    std::map<int32_t, int32_t> days;
};

SettledDays& TheSettledDays()
{
    static SettledDays* const days = new SettledDays;
    return *days;
}

} // namespace

// A failed read and an account without a row give the same default day here. Where the difference
// matters, use ReadRunningDay and look at its whole flag.
int32_t RunningDayOf(DatabaseManager& db, int32_t account)
{
    return ReadRunningDay(db, account).rows.day;
}

StoreRead<RunningDayStamp> ReadRunningDay(DatabaseManager& db, int32_t account)
{
    StoreRead<RunningDayStamp> read;
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query, QStringLiteral("select TradeDate, SettledDay from sim_running_day where Account=?"),
                     {account}))
        return read;
    // Set before the row is looked at: whole without a row means the account has no stamp, while a
    // failed query returns above with whole not set.
    read.whole = true;
    if (query.next()) {
        read.rows.day = query.value(0).toInt();
        read.rows.settledDay = query.value(1).toInt();
    }
    return read;
}

// Reads the stored column, where SettledDayOf answers from memory. 0 stands both for a failed
// query and for an account without a row.
int32_t KeptSettledDayOf(DatabaseManager& db, int32_t account)
{
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query, QStringLiteral("select SettledDay from sim_running_day where Account=?"), {account})
        || !query.next())
        return 0;
    return query.value(0).toInt();
}

// 0 when no day was noted in this run. It compares below any yyyymmdd day, so writing a stamp with
// it cannot move a stored settled day back.
int32_t SettledDayOf(int32_t account)
{
    SettledDays& settled = TheSettledDays();
    std::lock_guard<std::mutex> lock(settled.mutex);
    const auto found = settled.days.find(account);
    return found == settled.days.end() ? 0 : found->second;
}

// Replaces the noted day even with an earlier one and writes nothing to the database. The value
// gets there with the account's next stamp or take-up claim; a late claim carries its own settled
// day.
void NoteSettledDay(int32_t account, int32_t day)
{
    SettledDays& settled = TheSettledDays();
    std::lock_guard<std::mutex> lock(settled.mutex);
    settled.days[account] = day;
}

TodaysPart TodaysPartOf(const Position1& position, const LineCost& cost)
{
    TodaysPart part;
    part.instrument = position.Instrument;
    part.slot = position.Slot;
    if (position.Slot == PS_Stock) {
        // For stock, today's part is what is neither available nor frozen: a total of 1000 with
        // 600 available and 100 frozen gives 300. A negative count is taken as 0, as it would
        // otherwise enlarge the part. Cost and margin are not filled for this slot.
        part.quantity = position.Total - std::max(position.Available, 0) - std::max(position.Frozen, 0);
    } else {
        part.quantity = cost.todayQuantity;
        part.cost = cost.todayCost;
        part.margin = cost.todayMargin;
    }
    return part;
}

// The two lists run in parallel: costs[i] belongs to positions[i], and entries beyond the shorter
// list are ignored. A failing statement ends the loop with earlier lines already rewritten, so
// undoing those is up to the caller's transaction.
bool WriteTodaysParts(DatabaseManager& db, const std::vector<Position1>& positions,
                      const std::vector<LineCost>& costs)
{
    // A database that never had a start of this version has no table yet:
    // nothing of the day's parts is kept there, and the restart counts the
    // day's fills instead.
    if (positions.empty() || !db.Connection().tables().contains(QStringLiteral("sim_day_line")))
        return true;
    // Read once, so that the delete and the insert of a line use the same date even when midnight
    // passes during the loop.
    const int32_t today = GetToday();
    QSqlQuery* query = db.GetQuery();
    if (!query)
        return false;
    // Line by line: the lines a save leaves alone keep their rows.
    for (size_t i = 0; i < positions.size() && i < costs.size(); ++i) {
        const Position1& position = positions[i];
        if (!RunPrepared(db, *query,
                         QStringLiteral("delete from sim_day_line where TradeDate=? and Account=? and "
                                        "Instrument=? and Slot=?"),
                         {today, position.Account, static_cast<qlonglong>(position.Instrument),
                          static_cast<int>(position.Slot)}))
            return false;
        const TodaysPart part = TodaysPartOf(position, costs[i]);
        // The old row is gone by now, so a line with nothing left of today ends up without a row
        // instead of keeping its former quantity.
        if (part.quantity <= 0)
            continue;
        if (!RunPrepared(db, *query,
                         QStringLiteral("insert into sim_day_line (TradeDate, Account, Instrument, Slot, Quantity, "
                                        "Cost, Margin) values (?,?,?,?,?,?,?)"),
                         {today, position.Account, static_cast<qlonglong>(position.Instrument),
                          static_cast<int>(position.Slot), part.quantity, part.cost, part.margin}))
            return false;
    }
    return true;
}

// Gives up the whole flag: an empty list may be a day without parts or a failed read.
// ReadTodaysParts tells them apart.
std::vector<TodaysPart> SavedTodaysParts(DatabaseManager& db, int32_t account, int32_t today)
{
    return ReadTodaysParts(db, account, today).rows;
}

StoreRead<std::vector<TodaysPart>> ReadTodaysParts(DatabaseManager& db, int32_t account, int32_t today)
{
    StoreRead<std::vector<TodaysPart>> read;
    std::vector<TodaysPart>& parts = read.rows;
    // The callback appends straight into the result through the reference, so check whole before
    // taking the list as complete.
    read.whole = ReadPreparedRows(db,
                                  QStringLiteral("select Instrument, Slot, Quantity, Cost, Margin from sim_day_line "
                                                 "where TradeDate=? and Account=?"),
                                  {today, account}, [&](const QSqlQuery& query) {
                                      TodaysPart part;
                                      part.instrument = query.value(0).toLongLong();
                                      part.slot = static_cast<uint8_t>(query.value(1).toInt());
                                      part.quantity = query.value(2).toInt();
                                      part.cost = query.value(3).toDouble();
                                      part.margin = query.value(4).toDouble();
                                      parts.push_back(part);
                                  });
    return read;
}

// Only notes the day in memory. A newer stamp replaces the account's waiting one, even when its
// day is earlier; WriteStamp is what keeps the stored day from going back.
void StampRunningDay(const std::vector<int32_t>& accounts, int32_t day)
{
    Stamps& stamps = TheStamps();
    std::lock_guard<std::mutex> lock(stamps.mutex);
    for (int32_t account : accounts)
        stamps.waiting[account] = day;
}

namespace {

// Writes one stamp, never moving the stored day or settled day back: another
// workstation may have stored a later one (a late settlement) since this desk
// read the account. behind: the stored settled day is later than this desk's.
bool WriteStamp(DatabaseManager& db, int32_t account, int32_t day, bool& behind)
{
    // Taken at the time of writing, not when the stamp was made, so a NoteSettledDay in between is
    // stored with it.
    const int32_t settled = SettledDayOf(account);
    QSqlQuery* query = db.GetQuery();
    // A locking read on the server: the row as last committed, held until the group ends.
    const QString select = db.IsServerDatabase()
                               ? QStringLiteral("select TradeDate, SettledDay from sim_running_day where Account=? "
                                                "for update")
                               : QStringLiteral("select TradeDate, SettledDay from sim_running_day where Account=?");
    if (!query || !RunPrepared(db, *query, select, {account}))
        return false;
    if (!query->next()) {
        query->finish();
        return RunPrepared(db, *query,
                           QStringLiteral("insert into sim_running_day (Account, TradeDate, SettledDay) values "
                                          "(?,?,?)"),
                           {account, day, settled});
    }
    const int32_t storedDay = query->value(0).toInt();
    const int32_t storedSettled = query->value(1).toInt();
    query->finish();
    // Set before the early return below, so the caller learns of the later settlement even when
    // this stamp has nothing to write.
    behind = storedSettled > settled;
    // Nothing would move forward in either column. Otherwise each column takes the later value by
    // itself: a stored day 12 settled at 11, met by a stamp of day 13 settled at 10, becomes day
    // 13 settled at 11.
    if (storedDay >= day && storedSettled >= settled)
        return true;
    if (storedDay > day)
        LOG_INFO("The lines of account %d stand for %d on another workstation: its day is kept", account, storedDay);
    // Each column only forward, also under a write that came in between.
    return RunPrepared(db, *query,
                       QStringLiteral("update sim_running_day set "
                                      "TradeDate=case when TradeDate<? then ? else TradeDate end, "
                                      "SettledDay=case when SettledDay<? then ? else SettledDay end where Account=?"),
                       {day, day, settled, settled, account});
}

} // namespace

// Must be followed by EndRunningDayStamps, which decides what becomes of the written stamps.
// Failed stops at the first stamp that could not be written; TakenElsewhere comes only after all
// were written, and TakeStampsBehind then names the accounts concerned.
DayClaim WriteRunningDayStamps(DatabaseManager& db)
{
    // A copy to work from without the lock. A stamp made while the statements run goes to waiting
    // and is left for the next group.
    std::map<int32_t, int32_t> stamps;
    {
        Stamps& all = TheStamps();
        std::lock_guard<std::mutex> lock(all.mutex);
        for (const auto& item : all.waiting)
            all.written[item.first] = item.second;
        // These entries now live in written, where they replaced any older stamp of the same
        // account. The old behind list goes too, so that it describes only the group now starting.
        all.waiting.clear();
        all.behind.clear();
        stamps = all.written;
    }
    std::map<int32_t, int32_t> behind;
    for (const auto& item : stamps) {
        // Fresh for each account, because WriteStamp leaves the flag untouched when it inserts a
        // first row.
        bool late = false;
        if (!WriteStamp(db, item.first, item.second, late))
            return DayClaim::Failed;
        if (late) {
            LOG_INFO("Account %d was settled at the closes of %d by another workstation since this desk read it",
                     item.first, KeptSettledDayOf(db, item.first));
            // Keeps the day of this desk's stamp, not the later settled day found in the database.
            behind.emplace(item.first, item.second);
        }
    }
    if (behind.empty())
        return DayClaim::Claimed;
    Stamps& all = TheStamps();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.behind = behind;
    return DayClaim::TakenElsewhere;
}

// Hands the list over and leaves it empty, so a second call returns nothing until another group
// finds stamps behind.
std::map<int32_t, int32_t> TakeStampsBehind()
{
    Stamps& all = TheStamps();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::map<int32_t, int32_t> behind;
    behind.swap(all.behind);
    return behind;
}

namespace {

// At most one pending claim per account. No function here holds this mutex together with that of
// the stamps or the settled days, so there is no lock order to keep; taking two at once would
// introduce one.
struct Claims
{
    std::mutex mutex;
    std::map<int32_t, PendingClaim> pending;
};

Claims& TheClaims()
{
    static Claims* const claims = new Claims;
    return *claims;
}

// Compares the lines as well, so a claim that gained lines while a save was running no longer
// equals the copy that save stored.
bool SameClaim(const PendingClaim& a, const PendingClaim& b)
{
    return a.day == b.day && a.settledDay == b.settledDay && a.late == b.late && a.partly == b.partly
           && a.lines == b.lines;
}

// Whether a workstation claimed the line's late settlement of the day already.
bool LateLineClaimed(DatabaseManager& db, QSqlQuery& query, int32_t account, int32_t day,
                     const std::pair<INSTRUMENT, uint8_t>& line, bool& claimed)
{
    // A false return means the query failed and says nothing about the line; claimed is set only
    // when the query ran.
    if (!RunPrepared(db, query,
                     QStringLiteral("select SettledDay from sim_late_line where TradeDate=? and Account=? and "
                                    "Instrument=? and Slot=?"),
                     {day, account, static_cast<qlonglong>(line.first), static_cast<int>(line.second)}))
        return false;
    claimed = query.next();
    query.finish();
    return true;
}

// Claims each line the late settlement booked: the first workstation's row
// stands, a second finds it.
DayClaim ClaimLateLines(DatabaseManager& db, int32_t account, const PendingClaim& claim)
{
    // Stops at the first line that is taken or fails, with rows for the lines before it already
    // inserted. Any answer but Claimed therefore needs the group rolled back, or those lines would
    // look settled without their amounts stored.
    for (const auto& line : claim.lines) {
        QSqlQuery* query = db.GetQuery();
        bool claimed = false;
        if (!query || !LateLineClaimed(db, *query, account, claim.day, line, claimed))
            return DayClaim::Failed;
        if (claimed) {
            LOG_INFO("The late settlement of %s in account %d for %d was stored by another workstation",
                     GetSecuCode(line.first), account, claim.day);
            return DayClaim::TakenElsewhere;
        }
        // A second workstation inserting at once fails here and claims again at its next save.
        if (!RunPrepared(db, *query,
                         QStringLiteral("insert into sim_late_line (TradeDate, Account, Instrument, Slot, SettledDay) "
                                        "values (?,?,?,?,?)"),
                         {claim.day, account, static_cast<qlonglong>(line.first), static_cast<int>(line.second),
                          claim.settledDay}))
            return DayClaim::Failed;
    }
    return DayClaim::Claimed;
}

// A late settlement in part leaves the stamp alone; one that settled the
// account elsewhere in full, or a later day taken up, already moved it.
DayClaim CheckStampForPart(DatabaseManager& db, int32_t account, const PendingClaim& claim)
{
    QSqlQuery* query = db.GetQuery();
    if (!query
        || !RunPrepared(db, *query, QStringLiteral("select TradeDate, SettledDay from sim_running_day where Account=?"),
                        {account}))
        return DayClaim::Failed;
    // The same trading day alone is no sign of a move, as a late settlement belongs to a day
    // already taken up. For a claim of day 12 settled at 11, a row (12, 10) is still open, while
    // (13, 10) and (12, 11) are not. An account without a row counts as open.
    const bool moved =
        query->next() && (query->value(0).toInt() > claim.day || query->value(1).toInt() >= claim.settledDay);
    query->finish();
    if (moved) {
        LOG_INFO("The late settlement of account %d for %d was stored by another workstation", account, claim.day);
        return DayClaim::TakenElsewhere;
    }
    return DayClaim::Claimed;
}

// Claims the account's stamp with a conditional update that only the first
// workstation's goes through; an account without a row gets one.
DayClaim ClaimStamp(DatabaseManager& db, int32_t account, const PendingClaim& claim)
{
    // A settlement in part must not raise SettledDay, since other lines are still unsettled. It
    // only checks the stamp and then claims its own lines.
    if (claim.late && claim.partly) {
        const DayClaim stamp = CheckStampForPart(db, account, claim);
        return stamp == DayClaim::Claimed ? ClaimLateLines(db, account, claim) : stamp;
    }
    // A take-up writes the settled day this run noted; a late settlement writes the one it was
    // made with.
    const int32_t settled = claim.late ? claim.settledDay : SettledDayOf(account);
    const QString update = claim.late ? QStringLiteral("update sim_running_day set TradeDate=?, SettledDay=? where "
                                                       "Account=? and TradeDate<=? and SettledDay<?")
                                      : QStringLiteral("update sim_running_day set TradeDate=?, SettledDay=? where "
                                                       "Account=? and TradeDate<?");
    // The order follows the placeholders. A late claim of day 12 settled at 11 turns a row (12,
    // 10) into (12, 11); a second workstation's same update then fails on 11 < 11 and changes no
    // row. For a take-up of day 12, the condition 12 < 12 stops the second one likewise.
    const QVariantList values = claim.late ? QVariantList{claim.day, settled, account, claim.day, settled}
                                           : QVariantList{claim.day, settled, account, claim.day};
    QSqlQuery* query = db.GetQuery();
    if (!query || !RunPrepared(db, *query, update, values))
        return DayClaim::Failed;
    // No affected row has two possible causes: the stored row is already too far on, or the
    // account has none. The select below separates them.
    if (query->numRowsAffected() == 1)
        return claim.late ? ClaimLateLines(db, account, claim) : DayClaim::Claimed;
    if (!RunPrepared(db, *query, QStringLiteral("select TradeDate, SettledDay from sim_running_day where Account=?"),
                     {account}))
        return DayClaim::Failed;
    if (query->next()) {
        if (claim.late)
            LOG_INFO("The late settlement of account %d for %d was stored by another workstation (its lines "
                     "stand for %d, settled at the closes of %d)",
                     account, claim.day, query->value(0).toInt(), query->value(1).toInt());
        else
            LOG_INFO("The day of %d was taken up for account %d by another workstation (its lines stand for %d)",
                     claim.day, account, query->value(0).toInt());
        query->finish();
        return DayClaim::TakenElsewhere;
    }
    query->finish();
    // An account that never had a stamp.
    if (!RunPrepared(db, *query,
                     QStringLiteral("insert into sim_running_day (Account, TradeDate, SettledDay) values (?,?,?)"),
                     {account, claim.day, settled}))
        return DayClaim::Failed;
    return claim.late ? ClaimLateLines(db, account, claim) : DayClaim::Claimed;
}

} // namespace

// A newer claim replaces the pending one, except for a late claim that meets a claim of the same
// day.
void KeepClaimPending(int32_t account, const PendingClaim& claim)
{
    Claims& claims = TheClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    const auto found = claims.pending.find(account);
    if (claim.late && found != claims.pending.end() && found->second.day == claim.day) {
        // The take-up's condition (an earlier day) holds the late settlement
        // of the same day with it: its settled day is written from this run's.
        if (!found->second.late)
            return;
        // The lines an earlier part booked are still to be claimed.
        if (found->second.settledDay == claim.settledDay) {
            // The newer claim gives the flags and the lines of both are joined: a part that booked
            // line A followed by one that booked line B leaves one claim for A and B.
            PendingClaim both = claim;
            both.lines.insert(found->second.lines.begin(), found->second.lines.end());
            found->second = both;
            return;
        }
    }
    // Reached also by a late claim of the same day with a different settled day; the older claim
    // and its lines are then dropped.
    claims.pending[account] = claim;
}

// These claims name no lines, so they concern the account's stamp alone. The lock is taken anew
// for each account, and another thread may see only some of them set.
void KeepClaimPending(const std::vector<int32_t>& accounts, int32_t day, int32_t settledDay, bool late)
{
    PendingClaim claim;
    claim.day = day;
    claim.settledDay = settledDay;
    claim.late = late;
    for (int32_t account : accounts)
        KeepClaimPending(account, claim);
}

// Copies the settled day, waiting stamp and pending claim of each account for PutKeepingBack. An
// account without an entry is left out, which later means "erase". Stamps already in written are
// not covered, and the maps are read one after another, not at one moment.
DayKeeping KeepingOf(const std::vector<int32_t>& accounts)
{
    DayKeeping kept;
    const std::map<int32_t, PendingClaim> claims = PendingClaims();
    {
        SettledDays& settled = TheSettledDays();
        std::lock_guard<std::mutex> lock(settled.mutex);
        for (int32_t account : accounts) {
            const auto found = settled.days.find(account);
            if (found != settled.days.end())
                kept.settledDays[account] = found->second;
        }
    }
    {
        Stamps& stamps = TheStamps();
        std::lock_guard<std::mutex> lock(stamps.mutex);
        for (int32_t account : accounts) {
            const auto found = stamps.waiting.find(account);
            if (found != stamps.waiting.end())
                kept.stamps[account] = found->second;
        }
    }
    for (int32_t account : accounts) {
        const auto found = claims.find(account);
        if (found != claims.end())
            kept.claims[account] = found->second;
    }
    return kept;
}

// Joins accounts with a pending claim and those with a waiting stamp. Stamps of a group still
// running are in written and not counted.
std::set<int32_t> AccountsWaitingToStore()
{
    std::set<int32_t> waiting;
    for (const auto& claim : PendingClaims())
        waiting.insert(claim.first);
    Stamps& stamps = TheStamps();
    std::lock_guard<std::mutex> lock(stamps.mutex);
    for (const auto& stamp : stamps.waiting)
        waiting.insert(stamp.first);
    return waiting;
}

// Undoes what was noted since KeepingOf. Pass the same accounts as there: one that KeepingOf was
// not asked about has no entry in kept and would lose its settled day, stamp and claim.
void PutKeepingBack(const std::vector<int32_t>& accounts, const DayKeeping& kept)
{
    {
        SettledDays& settled = TheSettledDays();
        std::lock_guard<std::mutex> lock(settled.mutex);
        for (int32_t account : accounts) {
            const auto found = kept.settledDays.find(account);
            if (found != kept.settledDays.end())
                settled.days[account] = found->second;
            else
                settled.days.erase(account);
        }
    }
    {
        Stamps& stamps = TheStamps();
        std::lock_guard<std::mutex> lock(stamps.mutex);
        for (int32_t account : accounts) {
            const auto found = kept.stamps.find(account);
            if (found != kept.stamps.end())
                stamps.waiting[account] = found->second;
            else
                stamps.waiting.erase(account);
        }
    }
    Claims& claims = TheClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    for (int32_t account : accounts) {
        const auto found = kept.claims.find(account);
        if (found != kept.claims.end())
            claims.pending[account] = found->second;
        else
            claims.pending.erase(account);
    }
}

// Returns a copy, so the claims can be written without the lock while new ones arrive. Give the
// same copy to EndPendingClaims afterwards.
std::map<int32_t, PendingClaim> PendingClaims()
{
    Claims& claims = TheClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    return claims.pending;
}

// Removes whatever claim is pending now, without the comparison EndPendingClaims makes.
void DropPendingClaim(int32_t account)
{
    Claims& claims = TheClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    claims.pending.erase(account);
}

// Has to run before WriteRunningDayStamps in a group. A stamp written first would already set the
// row to the claimed day, and the claim's own condition on an earlier day would then find it taken
// elsewhere. For that reason the accounts' stamps are removed here from both maps, so that
// EndRunningDayStamps cannot bring them back either.
DayClaim ClaimPendingDays(DatabaseManager& db, const std::map<int32_t, PendingClaim>& claims)
{
    {
        Stamps& stamps = TheStamps();
        std::lock_guard<std::mutex> lock(stamps.mutex);
        for (const auto& claim : claims) {
            stamps.waiting.erase(claim.first);
            stamps.written.erase(claim.first);
        }
    }
    // Ends at the first account not claimed, with earlier ones already changed in the database.
    // The pending claims themselves stay, so they can be tried again once the group is rolled
    // back.
    for (const auto& claim : claims) {
        const DayClaim claimed = ClaimStamp(db, claim.first, claim.second);
        if (claimed != DayClaim::Claimed)
            return claimed;
    }
    return DayClaim::Claimed;
}

// For use once the group is stored. A claim replaced or extended in the meantime differs from the
// stored copy and stays pending for the next save.
void EndPendingClaims(const std::map<int32_t, PendingClaim>& stored)
{
    Claims& claims = TheClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    for (const auto& claim : stored) {
        const auto found = claims.pending.find(claim.first);
        if (found != claims.pending.end() && SameClaim(found->second, claim.second))
            claims.pending.erase(found);
    }
}

// The rows do not say who wrote them, so a claim this desk stored itself also answers true. For a
// take-up, the stored day has to reach the claimed one.
bool ClaimStoredElsewhere(DatabaseManager& db, int32_t account, const PendingClaim& claim)
{
    if (!claim.late)
        return RunningDayOf(db, account) >= claim.day;
    // Either the settled day was reached or a later day was taken up; the claimed day itself
    // proves nothing for a late settlement. Failing both, one claimed line is enough, and a line
    // whose lookup fails counts as not claimed.
    if (KeptSettledDayOf(db, account) >= claim.settledDay || RunningDayOf(db, account) > claim.day)
        return true;
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    for (const auto& line : claim.lines) {
        bool claimed = false;
        if (LateLineClaimed(db, query, account, claim.day, line, claimed) && claimed)
            return true;
    }
    return false;
}

void EndRunningDayStamps(bool stored)
{
    Stamps& stamps = TheStamps();
    std::lock_guard<std::mutex> lock(stamps.mutex);
    // Stamps made during the group are in waiting, so clearing written does not lose them.
    if (stored) {
        stamps.written.clear();
        return;
    }
    // Not stored: they wait for the next group, under a later stamp of the
    // same account when one came meanwhile.
    for (const auto& item : stamps.written)
        stamps.waiting.emplace(item.first, item.second);
    stamps.written.clear();
}

// Empties only the state in memory; the rows in the database stay.
void DropRunningDayStampsForTests()
{
    {
        Claims& claims = TheClaims();
        std::lock_guard<std::mutex> lock(claims.mutex);
        claims.pending.clear();
    }
    {
        Stamps& stamps = TheStamps();
        std::lock_guard<std::mutex> lock(stamps.mutex);
        stamps.waiting.clear();
        stamps.written.clear();
        stamps.behind.clear();
    }
    SettledDays& settled = TheSettledDays();
    std::lock_guard<std::mutex> lock(settled.mutex);
    settled.days.clear();
}

// 0 when there is no calendar or it is empty. SettlementPrices then looks for the day in the
// quotes instead.
int32_t CalendarDayBefore(int32_t today)
{
    const Calendar* calendar = GetCalendar();
    return calendar && calendar->Count() > 0 ? calendar->PrevTradingDay(today) : 0;
}

// Finds the day before today, then loads that day's prices. Where whole stays false, a query
// failed and the prices may be missing or incomplete, so a price not found proves nothing.
SettlementPrices::SettlementPrices(DatabaseManager& db, int32_t today)
{
    day = CalendarDayBefore(today);
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (day == 0) {
        // Dates are yyyymmdd texts: they order as the days do.
        if (!RunPrepared(db, query, QStringLiteral("select max(Date) from daily_quote where Date<?"),
                         {QString::number(today)}))
            return;
        // An aggregate without matching rows still returns one row holding NULL, which converts to
        // 0 and leaves the day unknown.
        if (query.next())
            day = query.value(0).toString().toInt();
        query.finish();
    }
    if (day == 0) {
        // No quote before today is a complete answer, not a failed one.
        whole = true;
        return;
    }
    if (!RunPrepared(db, query, QStringLiteral("select SecuCode, Settle, Close from daily_quote where Date=?"),
                     {QString::number(day)}))
        return;
    whole = true;
    while (query.next()) {
        const INSTRUMENT instrument = GetInstrumentId(ToLocal8(query.value(0).toString()).constData());
        if (instrument == 0)
            continue;
        const QVariant settle = query.value(1);
        const QVariant close = query.value(2);
        double price = 0.0;
        if (SettlementPriceOfQuote(settle.isNull() ? std::nan("") : settle.toDouble(),
                                   close.isNull() ? std::nan("") : close.toDouble(), price))
            prices.emplace(instrument, price);
    }
    // Rows that failed after the first ones are no whole answer.
    if (query.lastError().isValid())
        whole = false;
}

// Takes prices already at hand and counts them as complete. In the initializers the name in
// brackets is the parameter, not the member.
SettlementPrices::SettlementPrices(int32_t day, std::unordered_map<INSTRUMENT, double> prices)
    : day(day), whole(true), prices(std::move(prices))
{
}

// Leaves price untouched when the instrument has none, so the return value has to be checked.
bool SettlementPrices::Find(INSTRUMENT instrument, double& price) const
{
    const auto found = prices.find(instrument);
    if (found == prices.end())
        return false;
    price = found->second;
    return true;
}

// Changes the lines in place and adds to settled and unsettled without clearing them, so the
// results of several calls add up. Lines without a quantity are skipped; unmarked ones only have
// their margin renewed and book nothing.
void SettleLines(const SettlementPrices& prices, std::vector<LineCostDelta>& lines,
                 std::map<uint8_t, double>& settled, std::vector<UnsettledLine>& unsettled)
{
    for (LineCostDelta& line : lines) {
        if (line.quantity <= 0)
            continue;
        double price = 0.0;
        const bool found = prices.Find(line.instrument, price);
        if (!line.marked) {
            // An option: its premium was paid or received in full; a short
            // takes its margin again (a long holds none).
            if (line.margin > 0.0 || !IsLongSlot(line.slot)) {
                // Without a settlement price the margin is taken at the line's last price. A
                // negative result means no margin is known, and the old one stays.
                const double margin = CalcMargin(line.account, line.instrument, line.quantity,
                                                 found ? price : line.price);
                if (margin >= 0.0)
                    line.margin = margin;
            }
            continue;
        }
        const double mark = line.price;
        double floating = 0.0;
        // Settles the line as a whole: with its full quantity, cost and margin passed in, the
        // differences added back amount to replacing the totals.
        if (!found || !SettleLinePart(line, line.quantity, line.cost, line.margin, price, floating)) {
            unsettled.push_back({line.account, line.instrument, line.slot, mark});
            continue;
        }
        // The amount booked is summed by fund kind; a kind met for the first time starts at 0.
        settled[line.fundKind] += floating;
    }
}

// Settles a quantity that may be only part of the line; cost and margin are that part's share of
// the totals. When it returns false, the line is unchanged.
bool SettleLinePart(LineCostDelta& line, int32_t quantity, double cost, double margin, double price,
                    double& booked)
{
    LineToSettle settling;
    settling.isLong = IsLongSlot(line.slot);
    settling.quantity = quantity;
    settling.multiplier = line.multiplier;
    settling.cost = cost;
    if (!SettleFuturesLine(settling, price, booked))
        return false;
    // Only the part's share is exchanged: with a line cost of 1000, a part that goes from 400 to
    // 450 gives 1050. The margin below works the same way.
    line.cost += settling.cost - cost;
    // A margin not known (no rate) leaves the line's as it was.
    const double taken = CalcMargin(line.account, line.instrument, quantity, price);
    if (taken >= 0.0)
        line.margin += taken - margin;
    // The price applies to the whole line, even when only part of its quantity was settled.
    line.price = price;
    return true;
}

// Writes a log entry and posts a desk message for each line. A day of 0 is worded as the previous
// trading day, as the date is then not known.
void SayUnsettled(const std::vector<UnsettledLine>& unsettled, int32_t day)
{
    for (const UnsettledLine& line : unsettled) {
        const QString code = FromLocal8(GetSecuCode(line.instrument));
        const QString mark = line.mark > 0.0 ? QStringLiteral("，按最后价%1计持仓盈亏").arg(line.mark, 0, 'f', 2)
                                             : QStringLiteral("，且无最后价");
        // Each arg call fills the lowest marker still open, so the order of the calls matters. The
        // mark text was completed above and brings no marker of its own.
        const QString text = QStringLiteral("账户%1 %2 缺少%3的结算价，未做结算%4")
                                 .arg(line.account)
                                 .arg(code)
                                 .arg(day > 0 ? QString::number(day) : QStringLiteral("上一交易日"))
                                 .arg(mark);
        LOG_WARN("No settlement price of %s for %d (account %d): the line keeps its cost and its last mark %.4f",
                 GetSecuCode(line.instrument), day, line.account, line.mark);
        SysInfo info(SIS_Risk, 5 /* 系统 */, ToLocal8(text).constData());
        info.Level = SIL_Warning;
        SysInfo::PostForDesk(info);
    }
}

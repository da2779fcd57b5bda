#include "net/DayCloseFetch.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/ServerTableSync.h"
#include "app/records/SysInfo.h"
#include "foundation/DateNumbers.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "net/ClientFacade.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/DeskDay.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"

#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <set>

namespace {

const QString kTable = QStringLiteral("daily_quote");

// A code as the desk knows it: its instrument when the security is known,
// else its text, so that "IF2701.CFE" and its instrument count as one.
QString KeyOf(const QString& code)
{
    const INSTRUMENT id = GetInstrumentId(ToLocal8(code).constData());
    return id != 0 ? QString::number(id) : code.trimmed();
}

// The keys of the codes that have a close or a settlement price of the day.
std::set<QString> CodesWithClose(int32_t day)
{
    std::set<QString> keys;
    DatabaseManager* db = GetDatabase();
    if (!db)
        return keys;
    QSqlQuery query(db->Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(*db, query,
                     QStringLiteral("select SecuCode from daily_quote where Date=? and "
                                    "(Close is not null or Settle is not null)"),
                     {QString::number(day)}))
        return keys;
    while (query.next())
        keys.insert(KeyOf(query.value(0).toString()));
    return keys;
}

// What the desk holds of a day's closes, to tell a reply that changed them:
// empty when it could not be read.
QString DaysRows(int32_t day)
{
    QString rows;
    DatabaseManager* db = GetDatabase();
    if (!db || day <= 0)
        return rows;
    ReadPreparedRows(*db,
                     QStringLiteral("select count(*), max(OpDatetime), sum(Close), sum(Settle) from daily_quote "
                                    "where Date=?"),
                     {QString::number(day)}, [&rows](const QSqlQuery& query) {
                         for (int i = 0; i < 4; ++i)
                             rows += query.value(i).toString() + QLatin1Char('|');
                     });
    return rows;
}

// The trading day before the desk's: the calendar's, else the desk's day's
// open day before it.
int32_t DayBeforeTheDesks()
{
    const int32_t date = DeskDay::Instance().Date() > 0 ? DeskDay::Instance().Date() : GetToday();
    const int32_t before = CalendarDayBefore(date);
    if (before > 0)
        return before;
    const QDate yesterday = IntToDate(date).addDays(-1);
    return yesterday.isValid() ? DeskDay::OpenDayAtOrBefore(DateToInt(yesterday)) : 0;
}

QString Joined(const QStringList& codes)
{
    return codes.join(QStringLiteral("、"));
}

} // namespace

DayCloseFetch& DayCloseFetch::Instance()
{
    static DayCloseFetch* instance = new DayCloseFetch;
    return *instance;
}

DayCloseFetch::DayCloseFetch()
{
    retry = new QTimer(this);
    retry->setSingleShot(true);
    retry->setInterval(kRetryMs);
    // No reply within the period counts as a try too: the link may have been down.
    connect(retry, &QTimer::timeout, this, [this] {
        if (!waiting.empty())
            Fetch();
    });
}

const char* const DayCloseFetch::kTarget = "DayCloseFetch";

int DayCloseFetch::Pause(bool firstLook) const
{
    if (firstLook)
        return kSoonMs;
    return tries < kMaxTries ? kRetryMs : kSlowRetryMs;
}

void DayCloseFetch::AskForTheEndedDay()
{
    DeskDay& desk = DeskDay::Instance();
    const int32_t day = desk.Day();
    if (day <= 0)
        return;
    const QDate before = IntToDate(day).addDays(-1);
    const int32_t ended = desk.SessionOver()
                              ? day
                              : DeskDay::OpenDayAtOrBefore(before.year() * 10000 + before.month() * 100 + before.day());
    if (ended <= 0 || ended > day || waiting.count(ended))
        return;
    const std::set<QString> have = CodesWithClose(ended);
    const std::optional<QStringList> wanted = Needed(ended);
    QStringList missing;
    for (const QString& code : wanted ? *wanted : QStringList())
        if (!have.count(KeyOf(code)))
            missing << code;
    // Needs that could not be read: the day is asked for and looked at again.
    if (wanted && missing.isEmpty())
        return;
    if (wanted)
        LOG_INFO("Closes of %d missing at the start for %s: asked for", ended,
                 missing.join(QLatin1Char(',')).toUtf8().constData());
    else
        LOG_WARN("What the desk holds or values could not be read at the start: the closes of %d are asked for",
                 ended);
    waiting[ended] = missing;
    // A later date: the server had the night, and a look without them is no first one.
    if (GetToday() > ended)
        looked[ended] = true;
    tries = 0;
    Fetch();
}

void DayCloseFetch::Start()
{
    if (started)
        return;
    started = true;
    DeskDay& desk = DeskDay::Instance();
    connect(&desk, &DeskDay::SessionEnded, this, &DayCloseFetch::OnSessionEnded);
    connect(&desk, &DeskDay::NewTradingDay, this, &DayCloseFetch::OnNewTradingDay);
}

void DayCloseFetch::Stop()
{
    retry->stop();
    waiting.clear();
    said.clear();
    looked.clear();
    dayBefore = 0;
    dayBeforeRows.clear();
    awaiting = false;
    startUnread = false;
    needsUnread = false;
    tries = 0;
    request = 0;
}

void DayCloseFetch::SetNeeds(NeedsSource source)
{
    needs = std::move(source);
}

std::optional<QStringList> DayCloseFetch::Needed(int32_t day) const
{
    return needs ? needs(day) : HeldOrValuedCodes(day);
}

std::optional<QStringList> DayCloseFetch::HeldOrValuedCodes(int32_t day)
{
    std::set<INSTRUMENT> ids;
    QStringList codes;
    if (AccountManager* accounts = AccountManager::Instance()) {
        // Copies taken under the store's lock: a fill may move a line meanwhile.
        std::vector<Position1> positions;
        accounts->LocalAccounts().CopyPositions(positions);
        for (const Position1& position : positions)
            if (position.Total != 0 && position.Instrument > 0)
                ids.insert(position.Instrument);
    }
    // The booked trades still running on the day: their underlyings, and the
    // instruments that hedge them.
    if (DatabaseManager* db = GetDatabase()) {
        QSqlQuery query(db->Connection());
        query.setForwardOnly(true);
        // Unread trades are not trades without underlyings.
        if (!RunPrepared(*db, query,
                         QStringLiteral("select UndrlygAssetContract, ExpirationDate from transaction_info"), {}))
            return std::nullopt;
        while (query.next()) {
            const QString code = query.value(0).toString().trimmed();
            const int32_t expiry = query.value(1).toString().remove(QLatin1Char('-')).left(8).toInt();
            if (code.isEmpty() || (expiry > 0 && expiry < day))
                continue;
            const INSTRUMENT id = GetInstrumentId(ToLocal8(code).constData());
            if (id == 0) {
                if (!codes.contains(code))
                    codes << code;
                continue;
            }
            ids.insert(id);
            if (const HedgeLink* link = HedgeInstrumentMap::Instance().FindDefault(id))
                if (link->Hedge > 0)
                    ids.insert(link->Hedge);
        }
    }
    for (INSTRUMENT id : ids) {
        const QString code = FromLocal8(GetSecuCode(id));
        if (!code.isEmpty() && !codes.contains(code))
            codes << code;
    }
    return codes;
}

void DayCloseFetch::OnSessionEnded(int32_t day)
{
    if (day <= 0)
        return;
    waiting.emplace(day, QStringList());
    tries = 0;
    Fetch();
}

void DayCloseFetch::OnNewTradingDay(int32_t, int32_t)
{
    // A day whose closes did not all come is asked for again, its tries anew.
    if (waiting.empty())
        return;
    tries = 0;
    Fetch();
}

void DayCloseFetch::Fetch()
{
    if (waiting.empty())
        return;
    ++tries;
    const std::optional<SyncPoint> start = SyncStartPoint(kTable, GetTodayDate());
    if (!start) {
        // Never from the beginning: asked once the last synchronisation can be read.
        if (!startUnread)
            LOG_WARN("The last synchronisation of %s could not be read: the closes of %d are asked for later",
                     kTable.toUtf8().constData(), waiting.begin()->first);
        startUnread = true;
        retry->start(tries <= kMaxTries ? kRetryMs : kSlowRetryMs);
        return;
    }
    startUnread = false;
    awaiting = true;
    dayBefore = DayBeforeTheDesks();
    dayBeforeRows = waiting.count(dayBefore) ? QString() : DaysRows(dayBefore);
    LOG_INFO("Start to load %s > '%s' from server for the closes of %d (try %d)", kTable.toUtf8().constData(),
             start->time.toUtf8().constData(), waiting.begin()->first, tries);
    // Not the user's download: the desk asks by itself, under its own mark.
    QJsonObject asked = SyncRequest(kTable, *start, kSyncRowLimit);
    QJsonObject mark;
    mark.insert(QStringLiteral("target"), QLatin1String(kTarget));
    mark.insert(QStringLiteral("request"), ++request);
    asked.insert(QStringLiteral("saveParams"), mark);
    SendJson(15, 6, asked, false);
    if (tries == kMaxTries + 1)
        LOG_WARN("Closes of %d still missing after %d tries; asked each %d minutes from now on",
                 waiting.begin()->first, kMaxTries, kSlowRetryMs / 60000);
    retry->start(tries <= kMaxTries ? kRetryMs : kSlowRetryMs);
}

bool DayCloseFetch::TakeReply(const QJsonObject& saveParams, bool saved, const QString& table, int rows)
{
    if (table != kTable || saveParams.value(QStringLiteral("target")).toString() != QLatin1String(kTarget))
        return false;
    // An earlier request's reply (its retry went out before it came): stored, the last one decides.
    if (!awaiting || saveParams.value(QStringLiteral("request")).toInt() != request)
        return true;
    awaiting = false;
    retry->stop();
    LOG_INFO("[%s] to load %s[%d] for the day's closes", saved ? "Success" : "Fail", kTable.toUtf8().constData(), rows);
    // A full batch may have more behind it: the rest at once.
    if (saved && rows >= kSyncRowLimit) {
        --tries;
        Look(true, false);
        if (!waiting.empty())
            Fetch();
        return true;
    }
    const bool firstLook = Look(saved && rows > 0, true);
    if (!waiting.empty())
        retry->start(Pause(firstLook));
    return true;
}

bool DayCloseFetch::Look(bool stored, bool complete)
{
    bool first = false;
    // A reply brings every row changed since the last synchronisation: a
    // price of the day before the desk's stored after that day was complete
    // here (one the server had late, or mended) is announced as that day's,
    // as a close that came late is.
    if (stored && !dayBeforeRows.isEmpty() && !waiting.count(dayBefore)) {
        const QString now = DaysRows(dayBefore);
        if (!now.isEmpty() && now != dayBeforeRows) {
            LOG_INFO("Closes of %d changed on the server since: announced again", dayBefore);
            DeskDay::Instance().AnnounceClosesStored(dayBefore);
        }
        dayBeforeRows = now;
    }
    for (auto it = waiting.begin(); it != waiting.end();) {
        const int32_t day = it->first;
        const std::set<QString> have = CodesWithClose(day);
        const std::optional<QStringList> wanted = Needed(day);
        // A close missing at the last look that another workstation stored
        // since (its download moved the shared mark past it, so no reply of
        // ours brings it) is announced as one of ours would be.
        bool cameElsewhere = false;
        for (const QString& code : it->second)
            cameElsewhere = cameElsewhere || have.count(KeyOf(code)) > 0;
        if ((stored || cameElsewhere) && !have.empty())
            DeskDay::Instance().AnnounceClosesStored(day);
        if (!wanted) {
            // Not a day with nothing missing: it waits, its codes as last seen
            // less those that came (announced once), and is looked at again.
            QStringList still;
            for (const QString& code : it->second)
                if (!have.count(KeyOf(code)))
                    still << code;
            it->second = still;
            if (!needsUnread)
                LOG_WARN("What the desk holds or values could not be read: the closes of %d are looked at again "
                         "at the next ask",
                         day);
            needsUnread = true;
            ++it;
            continue;
        }
        needsUnread = false;
        QStringList missing;
        for (const QString& code : *wanted)
            if (!have.count(KeyOf(code)))
                missing << code;
        it->second = missing;
        if (missing.isEmpty()) {
            if (said.count(day))
                LOG_INFO("Closes of %d: every instrument held or valued has one now", day);
            said.erase(day);
            looked.erase(day);
            it = waiting.erase(it);
            continue;
        }
        if (complete && !looked.count(day)) {
            // Asked at our session's end, the server may not have stored them yet.
            looked[day] = true;
            first = true;
            ++it;
            continue;
        }
        if (complete && !said.count(day)) {
            said[day] = true;
            const QString text = QStringLiteral("%1的收盘价/结算价尚未取到：%2，将定时从服务器重新获取")
                                     .arg(day)
                                     .arg(Joined(missing));
            LOG_WARN("Closes of %d not yet on the server for %s; asked for again", day,
                     missing.join(QLatin1Char(',')).toUtf8().constData());
            SysInfo info(SIS_Risk, 5 /* 系统 */, ToLocal8(text).constData());
            info.Level = SIL_Warning;
            SysInfo::PostForDesk(info);
        }
        ++it;
    }
    return first;
}

void DayCloseFetch::ResetForTests()
{
    Stop();
    needs = nullptr;
}

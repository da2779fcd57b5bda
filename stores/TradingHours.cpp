/*
 * Decides when an instrument trades and which trading day a moment belongs to. Hours come from a
 * table per product type, filled from texts, and otherwise from fixed hours per exchange. Sessions
 * are minute ranges within one calendar day, so a night running past midnight is stored as two.
 * The day functions find the session containing the moment, then ask the open-day test which
 * trading day that session serves. Functions taking an instrument look up its sessions and pass
 * them to the variants that work on sessions.
 */
#include "stores/TradingHours.h"

#include "foundation/DateNumbers.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/DeskDay.h"
#include "stores/SecuInfoManager.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <map>
#include <mutex>

namespace TradingHours {

namespace {

constexpr int32_t kMinutesOfDay = 24 * 60;
// A session starting later belongs to the night, not to the day's close.
constexpr int32_t kNightFrom = 18 * 60;
// A session ending by then is the small hours of the night before.
constexpr int32_t kSmallHoursTo = 6 * 60;
// No calendar closes longer than this between two open days.
constexpr int kLongestClose = 40;

// Guards productHours. Readers copy the sessions out while holding it, so no reference into the
// map outlives the lock.
std::mutex productMutex;
std::map<uint8_t, Sessions> productHours;

int32_t Minutes(int hour, int minute)
{
    return hour * 60 + minute;
}

// "9:30", "09:30", "24:00": minutes of the day, -1 when unreadable.
int32_t ReadTime(const QString& text)
{
    // Accepts an ASCII or a full-width colon; the minutes need two digits.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})[:：](\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    // 24:00 is allowed, as 1440, so that a session can end with the day; 24:01 is not.
    if (hour > 24 || minute > 59 || (hour == 24 && minute != 0))
        return -1;
    return Minutes(hour, minute);
}

// The trading day the night starting on the evening of `date` belongs to, or
// 0 when there is none that night: the date must be open and the days up to
// the next open one weekend days only (a closed weekday is a holiday).
int32_t NightDayOf(const QDate& date, OpenDayTest isOpenDay)
{
    // A night counts only after an open day. Friday 20240105 leads over a closed weekend to Monday
    // 20240108; were that Monday closed too, the answer would be 0.
    if (!date.isValid() || !isOpenDay(DateToInt(date)))
        return 0;
    QDate next = date.addDays(1);
    // The bound ends the search even if the test never reports an open day.
    for (int i = 0; i < kLongestClose; ++i, next = next.addDays(1)) {
        if (isOpenDay(DateToInt(next)))
            return DateToInt(next);
        if (next.dayOfWeek() <= 5)
            return 0;
    }
    return 0;
}

} // namespace

Sessions StockExchangeHours()
{
    return {{Minutes(9, 30), Minutes(11, 30)}, {Minutes(13, 0), Minutes(15, 0)}};
}

bool Parse(const QString& text, Sessions& out)
{
    out.clear();
    static const QRegularExpression aroundDash(QStringLiteral("\\s*([-－~～至])\\s*"));
    static const QRegularExpression separators(QStringLiteral("[,;，；、\\s]+"));
    QString joined = text;
    // Blanks around a dash go first, because blanks also separate sessions: "9:30 - 11:30" would
    // otherwise split into three parts.
    joined.replace(aroundDash, QStringLiteral("\\1"));
    const QStringList parts = joined.split(separators, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const int dash = part.indexOf(QRegularExpression(QStringLiteral("[-－~～至]")));
        // A dash at position 0 means the start is missing, so the part is refused like one without
        // a dash.
        const int32_t from = dash > 0 ? ReadTime(part.left(dash)) : -1;
        const int32_t to = dash > 0 ? ReadTime(part.mid(dash + 1)) : -1;
        // One bad part discards the whole text, so a caller never gets half the hours.
        if (from < 0 || to < 0 || from == to || from >= kMinutesOfDay) {
            out.clear();
            return false;
        }
        // "9:00-10:15" becomes 540 to 615. "21:00-02:30" has its end before its start and becomes
        // 1260 to 1440 and 0 to 150.
        if (to > from) {
            out.push_back({from, to});
        } else {
            // Past midnight: to the end of the day, and from its start.
            out.push_back({from, kMinutesOfDay});
            out.push_back({0, to});
        }
    }
    return !out.empty();
}

// A blank or unreadable text leaves the hours set earlier for the type in place; a readable one
// replaces them.
void SetProductHours(uint8_t type, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    // Parsed into a local before the lock is taken, so the map only receives complete hours.
    Sessions sessions;
    if (!Parse(text, sessions)) {
        LOG_WARN("Trading hours of product type %d not readable (%s): the exchange's hours hold",
                 static_cast<int>(type), text.toUtf8().constData());
        return;
    }
    std::lock_guard<std::mutex> guard(productMutex);
    productHours[type] = sessions;
}

void ClearProductHours()
{
    std::lock_guard<std::mutex> guard(productMutex);
    productHours.clear();
}

Sessions ExchangeHours(INSTRUMENT instrument)
{
    switch (MarketOfId(instrument)) {
    case MARKET_CFFEX: {
        // The bond futures (T, TF, TS, TL) trade to 15:15.
        const SecuInfoManager* manager = GetSecuInfoManager();
        const SecuInfo* info = manager ? manager->Find(instrument) : nullptr;
        if (info && info->Code[0] == 'T')
            return {{Minutes(9, 30), Minutes(11, 30)}, {Minutes(13, 0), Minutes(15, 15)}};
        return StockExchangeHours();
    }
    case MARKET_SHFE:
    case MARKET_DCE:
    case MARKET_CZCE:
    case MARKET_INE:
        return {{Minutes(9, 0), Minutes(10, 15)}, {Minutes(10, 30), Minutes(11, 30)}, {Minutes(13, 30), Minutes(15, 0)}};
    default:
        return StockExchangeHours();
    }
}

// Hours recorded for the product type win over the exchange's. fromRecords, when given, is set on
// both paths.
Sessions Of(INSTRUMENT instrument, bool* fromRecords)
{
    if (fromRecords)
        *fromRecords = false;
    const SecuInfoManager* manager = GetSecuInfoManager();
    const SecuInfo* info = manager ? manager->Find(instrument) : nullptr;
    if (info) {
        const uint8_t type = SecuTypeOf(*info);
        std::lock_guard<std::mutex> guard(productMutex);
        auto found = productHours.find(type);
        if (found != productHours.end()) {
            if (fromRecords)
                *fromRecords = true;
            return found->second;
        }
    }
    return ExchangeHours(instrument);
}

bool OpenIn(const Sessions& sessions, int32_t msOfDay)
{
    // Whole minutes, with the end excluded: 11:29:59.999 is minute 689 and inside a session ending
    // 11:30, while 11:30:00.000 is minute 690 and outside.
    const int32_t minute = msOfDay / 60000;
    for (const Session& session : sessions)
        if (minute >= session.From && minute < session.To)
            return true;
    return false;
}

int32_t SessionDayIn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay)
{
    return SessionDayIn(sessions, yyyymmdd, msOfDay, DeskDay::IsOpenDay);
}

// Answers the trading day of the session running at this moment, or 0 when none is. The first
// session containing the minute decides, and later ones are not consulted.
int32_t SessionDayIn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay, OpenDayTest isOpenDay)
{
    const int32_t minute = msOfDay / 60000;
    for (const Session& session : sessions) {
        if (minute < session.From || minute >= session.To)
            continue;
        const QDate date = IntToDate(yyyymmdd);
        if (session.From >= kNightFrom)
            return NightDayOf(date, isOpenDay);
        // The small hours belong to the night that began the evening before: 01:00 on Saturday
        // 20240106 is looked up from Friday 20240105 and gives Monday 20240108, if both weekdays
        // are open.
        if (session.To <= kSmallHoursTo)
            return date.isValid() ? NightDayOf(date.addDays(-1), isOpenDay) : 0;
        return isOpenDay(yyyymmdd) ? yyyymmdd : 0;
    }
    return 0;
}

bool OpenOn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay)
{
    return SessionDayIn(sessions, yyyymmdd, msOfDay) != 0;
}

int32_t TradingDayOf(INSTRUMENT instrument, int32_t yyyymmdd, int32_t msOfDay)
{
    return TradingDayIn(Of(instrument), yyyymmdd, msOfDay, DeskDay::IsOpenDay);
}

// Moves the date only forward: 21:30 on Friday 20240105 in a night session gives 20240108. Outside
// sessions the day is 0, so the calendar date itself comes back.
int32_t TradingDayIn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay, OpenDayTest isOpenDay)
{
    const int32_t day = SessionDayIn(sessions, yyyymmdd, msOfDay, isOpenDay);
    return day > yyyymmdd ? day : yyyymmdd;
}

bool Open(INSTRUMENT instrument, int32_t yyyymmdd, int32_t msOfDay)
{
    return OpenOn(Of(instrument), yyyymmdd, msOfDay);
}

// Tells a day without trading from a mere pause. The running-session test comes first, since a
// Friday night may still trade on a closed Saturday. After that, a closed date counts, and so does
// a time within the hours whose session is not held. Lunch on an open day gives false.
bool ClosedDay(INSTRUMENT instrument, int32_t yyyymmdd, int32_t msOfDay)
{
    const Sessions sessions = Of(instrument);
    if (OpenOn(sessions, yyyymmdd, msOfDay))
        return false;
    return !DeskDay::IsOpenDay(yyyymmdd) || OpenIn(sessions, msOfDay);
}

bool AfterCloseIn(const Sessions& sessions, int32_t msOfDay)
{
    if (OpenIn(sessions, msOfDay))
        return false;
    int32_t close = -1;
    // Evening sessions are left out so that the afternoon end is the close. With 13:30 to 15:00,
    // 21:00 to 24:00 and 0:00 to 2:30 the close is 900: 20:00 is after it, 22:00 was already
    // answered as open, and 03:00 is before it.
    for (const Session& session : sessions)
        if (session.From < kNightFrom && session.To > close)
            close = session.To;
    // With evening sessions only, close stays -1 and the answer is false.
    return close >= 0 && msOfDay / 60000 >= close;
}

bool AfterClose(INSTRUMENT instrument, int32_t msOfDay)
{
    return AfterCloseIn(Of(instrument), msOfDay);
}

} // namespace TradingHours

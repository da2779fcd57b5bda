#include "DeskDemoCalendar.h"

#include "foundation/DateNumbers.h"
#include "foundation/PackedDateTime.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

const char* const kNewYear = "元旦";
const char* const kSpringFestival = "春节";
const char* const kQingming = "清明节";
const char* const kLabourDay = "劳动节";
const char* const kDragonBoat = "端午节";
const char* const kMidAutumn = "中秋节";
const char* const kNationalDay = "国庆节";

// A holiday as the exchanges published it: its first day and its length in
// calendar days; its weekdays are closed (make-up weekend working days do not
// open an exchange).
struct Period
{
    int year;
    int month;
    int day;
    int days;
    const char* name;
};

const Period kPublished[] = {
    {2023, 1, 1, 2, kNewYear},       {2023, 1, 21, 7, kSpringFestival}, {2023, 4, 5, 1, kQingming},
    {2023, 4, 29, 5, kLabourDay},    {2023, 6, 22, 3, kDragonBoat},     {2023, 9, 29, 1, kMidAutumn},
    {2023, 9, 30, 7, kNationalDay},
    // The exchanges closed on the eve too.
    {2024, 1, 1, 1, kNewYear},       {2024, 2, 9, 10, kSpringFestival}, {2024, 4, 4, 3, kQingming},
    {2024, 5, 1, 5, kLabourDay},     {2024, 6, 8, 3, kDragonBoat},      {2024, 9, 15, 3, kMidAutumn},
    {2024, 10, 1, 7, kNationalDay},
    {2025, 1, 1, 1, kNewYear},       {2025, 1, 28, 8, kSpringFestival}, {2025, 4, 4, 3, kQingming},
    {2025, 5, 1, 5, kLabourDay},     {2025, 5, 31, 3, kDragonBoat},     {2025, 10, 1, 5, kNationalDay},
    {2025, 10, 6, 1, kMidAutumn},    {2025, 10, 7, 2, kNationalDay},
    {2026, 1, 1, 3, kNewYear},       {2026, 2, 15, 9, kSpringFestival}, {2026, 4, 4, 3, kQingming},
    {2026, 5, 1, 5, kLabourDay},     {2026, 6, 19, 3, kDragonBoat},     {2026, 9, 25, 3, kMidAutumn},
    {2026, 10, 1, 7, kNationalDay},
};

// The Gregorian dates of the lunar holidays: the first day of the first
// month, the fifth of the fifth and the fifteenth of the eighth.
struct LunarYear
{
    int year;
    int newYear[2];
    int dragonBoat[2];
    int midAutumn[2];
};

const LunarYear kLunar[] = {
    {2023, {1, 22}, {6, 22}, {9, 29}}, {2024, {2, 10}, {6, 10}, {9, 17}}, {2025, {1, 29}, {5, 31}, {10, 6}},
    {2026, {2, 17}, {6, 19}, {9, 25}}, {2027, {2, 6}, {6, 9}, {9, 15}},   {2028, {1, 26}, {5, 28}, {10, 3}},
    {2029, {2, 13}, {6, 16}, {9, 22}}, {2030, {2, 3}, {6, 5}, {9, 12}},   {2031, {1, 23}, {6, 24}, {10, 1}},
    {2032, {2, 11}, {6, 12}, {9, 19}}, {2033, {1, 31}, {6, 1}, {9, 8}},   {2034, {2, 19}, {6, 20}, {9, 27}},
    {2035, {2, 8}, {6, 10}, {9, 16}},
};

bool Weekday(const QDate& day)
{
    return day.dayOfWeek() <= 5;
}

// Qingming, the solar term at 15 degrees of the sun's longitude: 4 or 5
// April by the century's formula (C = 4.81 for 2001 to 2099).
QDate QingmingDay(int year)
{
    const int y = year % 100;
    const int day = static_cast<int>(std::floor(y * 0.2422 + 4.81)) - y / 4;
    return QDate(year, 4, day);
}

std::vector<DemoHoliday> Published(int year)
{
    std::vector<DemoHoliday> closes;
    for (const Period& p : kPublished) {
        if (p.year != year)
            continue;
        const QDate first(p.year, p.month, p.day);
        for (int i = 0; i < p.days; ++i)
            if (Weekday(first.addDays(i)) && first.addDays(i).year() == year)
                closes.push_back({first.addDays(i), p.name});
    }
    return closes;
}

std::vector<DemoHoliday> Closes(int year)
{
    std::vector<DemoHoliday> closes = DemoHolidaysPublished(year) ? Published(year) : DemoStatutoryCloses(year);
    std::sort(closes.begin(), closes.end(), [](const DemoHoliday& a, const DemoHoliday& b) { return a.day < b.day; });
    return closes;
}

} // namespace

bool DemoHolidaysPublished(int year)
{
    return std::any_of(std::begin(kPublished), std::end(kPublished), [year](const Period& p) { return p.year == year; });
}

std::vector<DemoHoliday> DemoStatutoryCloses(int year)
{
    // Each holiday's days as the exchanges have closed them in the published
    // years, with the make-up weekend days ignored (they open no exchange).
    std::map<QDate, const char*> closed;
    auto close = [&closed](const QDate& day, const char* name) {
        if (Weekday(day))
            closed.emplace(day, name);
    };
    auto closeSpan = [&close](const QDate& first, int days, const char* name) {
        for (int i = 0; i < days; ++i)
            close(first.addDays(i), name);
    };
    // A one-day holiday: on a weekend the next free weekday; on a Tuesday or
    // a Thursday the day that joins it to its weekend as well.
    std::vector<std::pair<QDate, const char*>> oneDay;
    auto closeOneDay = [&oneDay](const QDate& day, const char* name) { oneDay.push_back({day, name}); };
    for (int y = year - 1; y <= year + 1; ++y) {
        const bool from2025 = y >= 2025;  // Labour Day two statutory days since
        closeOneDay(QDate(y, 1, 1), kNewYear);
        closeOneDay(QingmingDay(y), kQingming);
        if (from2025) {
            // Five days with a weekend: three weekdays from 1 May.
            QDate day(y, 5, 1);
            for (int closedDays = 0; closedDays < 3; day = day.addDays(1))
                if (Weekday(day)) {
                    close(day, kLabourDay);
                    ++closedDays;
                }
        } else
            closeOneDay(QDate(y, 5, 1), kLabourDay);
        const QDate nationalDay(y, 10, 1);
        bool joined = false;
        for (const LunarYear& l : kLunar) {
            if (l.year != y)
                continue;
            // The Spring Festival week from its eve.
            closeSpan(QDate(y, l.newYear[0], l.newYear[1]).addDays(-1), 8, kSpringFestival);
            closeOneDay(QDate(y, l.dragonBoat[0], l.dragonBoat[1]), kDragonBoat);
            // Mid-Autumn next to or inside the National Day week makes one
            // holiday of eight days, so neither loses a day to the other.
            const QDate midAutumn(y, l.midAutumn[0], l.midAutumn[1]);
            joined = midAutumn >= QDate(y, 9, 29) && midAutumn <= QDate(y, 10, 8);
            if (!joined) {
                closeOneDay(midAutumn, kMidAutumn);
                continue;
            }
            const QDate first = std::min(midAutumn, nationalDay);
            for (int i = 0; i < 8; ++i) {
                const QDate d = first.addDays(i);
                close(d, d < nationalDay || d == midAutumn ? kMidAutumn : kNationalDay);
            }
        }
        if (!joined)
            closeSpan(nationalDay, 7, kNationalDay);
    }
    std::sort(oneDay.begin(), oneDay.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& h : oneDay) {
        QDate day = h.first;
        if (!Weekday(day)) {
            while (!Weekday(day) || closed.count(day))
                day = day.addDays(1);
        }
        closed.emplace(day, h.second);
        if (h.first == day && day.dayOfWeek() == 2)
            closed.emplace(day.addDays(-1), h.second);
        if (h.first == day && day.dayOfWeek() == 4)
            closed.emplace(day.addDays(1), h.second);
    }
    std::vector<DemoHoliday> closes;
    for (const auto& c : closed)
        if (c.first.year() == year)
            closes.push_back({c.first, c.second});
    return closes;
}

const std::vector<DemoHoliday>& DemoHolidays(int year)
{
    static std::mutex mutex;
    static std::map<int, std::vector<DemoHoliday>> years;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = years.find(year);
    if (found == years.end())
        found = years.emplace(year, Closes(year)).first;
    return found->second;
}

const char* DemoHolidayOf(const QDate& day)
{
    if (!day.isValid())
        return nullptr;
    for (const DemoHoliday& h : DemoHolidays(day.year()))
        if (h.day == day)
            return h.name;
    return nullptr;
}

QDate DemoCalendarFirstDay()
{
    // The last open day of 2022: a workstation reads a calendar from its first
    // open day on, so 2023 opens with its 元旦 (Monday 2 January) closed.
    return QDate(2022, 12, 30);
}

QDate DemoCalendarLastDay(const QDate& today)
{
    return QDate(today.year() + 3, 12, 31);
}

bool AddDemoCalendar(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QSqlQuery stored(db);
    if (!stored.exec(QStringLiteral("select date, TradeDayOrNot, Remark from trade_calendar where calendarname = "
                                    "'CAL_CNY'")))
        return fail(stored.lastError().text());
    std::map<QString, std::pair<QString, QString>> have;
    while (stored.next())
        // A day stored with no 备注 (NULL) is written again: a desk's table
        // holds 备注 NOT NULL, and MariaDB refuses the row.
        have[stored.value(0).toString()] = {stored.value(1).toString(),
                                            stored.value(2).isNull() ? QStringLiteral("<null>")
                                                                     : stored.value(2).toString()};
    if (!db.transaction())
        return fail(db.lastError().text());
    QSqlQuery write(db);
    if (!write.prepare(QStringLiteral("insert or replace into trade_calendar values ('CAL_CNY', ?, ?, ?, ?)"))) {
        db.rollback();
        return fail(write.lastError().text());
    }
    const QString open = QString::fromUtf8("是");
    const QString closed = QString::fromUtf8("否");
    for (QDate d = DemoCalendarFirstDay(); d <= DemoCalendarLastDay(today); d = d.addDays(1)) {
        if (!Weekday(d))
            continue;
        const char* holiday = DemoHolidayOf(d);
        const std::pair<QString, QString> row = {holiday ? closed : open,
                                                 holiday ? QString::fromUtf8(holiday) : QStringLiteral("")};
        const QString date = d.toString(QStringLiteral("yyyyMMdd"));
        const auto found = have.find(date);
        if (found != have.end() && found->second == row)
            continue;
        write.addBindValue(date);
        write.addBindValue(row.first);
        write.addBindValue(row.second);
        write.addBindValue(now);
        if (!write.exec()) {
            const QString reason = write.lastError().text();
            db.rollback();
            return fail(reason);
        }
    }
    if (!db.commit())
        return fail(db.lastError().text());
    ReadServedCalendar(db);
    return true;
}

namespace {

bool BuiltInOpen(const QDate& day)
{
    return Weekday(day) && !DemoHolidayOf(day);
}

std::mutex servedMutex;
// The open days of the file's CAL_CNY rows, ascending; null: none read.
std::shared_ptr<const std::vector<int32_t>> served;

} // namespace

bool DemoCalendarOpenDay(const QDate& day)
{
    if (!day.isValid())
        return false;
    std::shared_ptr<const std::vector<int32_t>> days;
    {
        std::lock_guard<std::mutex> lock(servedMutex);
        days = served;
    }
    const int32_t date = DateToInt(day);
    if (days) {
        if (!days->empty() && date >= days->front() && date <= days->back())
            return std::binary_search(days->begin(), days->end(), date);
        return Weekday(day);
    }
    // The rows a server on the clock's day writes span its first to its last open day.
    QDate first = DemoCalendarFirstDay();
    while (!BuiltInOpen(first))
        first = first.addDays(1);
    QDate last = DemoCalendarLastDay(GetTodayDate());
    while (!BuiltInOpen(last))
        last = last.addDays(-1);
    if (day >= first && day <= last)
        return BuiltInOpen(day);
    return Weekday(day);
}

void ReadServedCalendar(QSqlDatabase& db)
{
    QSqlQuery rows(db);
    if (!rows.prepare(QStringLiteral("select date from trade_calendar where calendarname = 'CAL_CNY' and "
                                     "TradeDayOrNot = ?"))) {
        ForgetServedCalendar();
        return;
    }
    rows.addBindValue(QString::fromUtf8("是"));
    if (!rows.exec()) {
        ForgetServedCalendar();
        return;
    }
    auto days = std::make_shared<std::vector<int32_t>>();
    while (rows.next()) {
        const QDate day = QDate::fromString(rows.value(0).toString(), QStringLiteral("yyyyMMdd"));
        if (day.isValid())
            days->push_back(DateToInt(day));
    }
    std::sort(days->begin(), days->end());
    days->erase(std::unique(days->begin(), days->end()), days->end());
    std::lock_guard<std::mutex> lock(servedMutex);
    served = std::move(days);
}

void ForgetServedCalendar()
{
    std::lock_guard<std::mutex> lock(servedMutex);
    served.reset();
}

QString DemoCalendarClosesSql(const QDate& today)
{
    QString sql = QStringLiteral("insert or ignore into trade_calendar_list values ('CAL_CNY', '中国', '上海', 'SSE', "
                                 "'2023-12-01 09:00:00');\n");
    for (int year = DemoCalendarFirstDay().year(); year <= DemoCalendarLastDay(today).year(); ++year)
        for (const DemoHoliday& h : DemoHolidays(year))
            if (h.day >= DemoCalendarFirstDay())
                sql += QStringLiteral("insert or replace into trade_calendar values ('CAL_CNY', '%1', '否', '%2', "
                                      "'2023-12-01 09:00:00');\n")
                           .arg(h.day.toString(QStringLiteral("yyyyMMdd")), QString::fromUtf8(h.name));
    return sql;
}

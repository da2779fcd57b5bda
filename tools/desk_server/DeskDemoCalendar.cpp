#include "DeskDemoCalendar.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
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
    // Since 2025 the Spring Festival takes its eve and Labour Day two days.
    const bool from2025 = year >= 2025;
    std::vector<DemoHoliday> statutory;
    auto add = [&statutory](const QDate& first, int days, const char* name) {
        for (int i = 0; i < days; ++i)
            statutory.push_back({first.addDays(i), name});
    };
    add(QDate(year, 1, 1), 1, kNewYear);
    for (const LunarYear& l : kLunar) {
        if (l.year != year)
            continue;
        const QDate newYear(year, l.newYear[0], l.newYear[1]);
        if (from2025)
            add(newYear.addDays(-1), 4, kSpringFestival);
        else
            add(newYear, 3, kSpringFestival);
        add(QDate(year, l.dragonBoat[0], l.dragonBoat[1]), 1, kDragonBoat);
        add(QDate(year, l.midAutumn[0], l.midAutumn[1]), 1, kMidAutumn);
    }
    add(QingmingDay(year), 1, kQingming);
    add(QDate(year, 5, 1), from2025 ? 2 : 1, kLabourDay);
    add(QDate(year, 10, 1), 3, kNationalDay);
    std::sort(statutory.begin(), statutory.end(),
              [](const DemoHoliday& a, const DemoHoliday& b) { return a.day < b.day; });

    // A statutory day on a weekend is given on the next weekday that is no
    // holiday already.
    std::map<QDate, const char*> closed;
    for (const DemoHoliday& h : statutory)
        if (Weekday(h.day))
            closed.emplace(h.day, h.name);
    auto taken = [&](const QDate& d) {
        return closed.count(d) != 0 ||
               std::any_of(statutory.begin(), statutory.end(), [&d](const DemoHoliday& h) { return h.day == d; });
    };
    for (const DemoHoliday& h : statutory) {
        if (Weekday(h.day))
            continue;
        QDate d = h.day.addDays(1);
        while (!Weekday(d) || taken(d))
            d = d.addDays(1);
        closed.emplace(d, h.name);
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
    return QDate(2023, 1, 1);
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
        have[stored.value(0).toString()] = {stored.value(1).toString(), stored.value(2).toString()};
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
                                                 holiday ? QString::fromUtf8(holiday) : QString()};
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
    return true;
}

QString DemoCalendarClosesSql(const QDate& today)
{
    QString sql = QStringLiteral("insert or ignore into trade_calendar_list values ('CAL_CNY', '中国', '上海', 'SSE', "
                                 "'2023-12-01 09:00:00');\n");
    for (int year = DemoCalendarFirstDay().year(); year <= DemoCalendarLastDay(today).year(); ++year)
        for (const DemoHoliday& h : DemoHolidays(year))
            sql += QStringLiteral("insert or replace into trade_calendar values ('CAL_CNY', '%1', '否', '%2', "
                                  "'2023-12-01 09:00:00');\n")
                       .arg(h.day.toString(QStringLiteral("yyyyMMdd")), QString::fromUtf8(h.name));
    return sql;
}

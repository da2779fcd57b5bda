/*
 * Fills a Calendar from the trade_calendar table or from a typed CSV file, and turns its day
 * counts into year fractions. Both loaders gather the days in a local vector, drop values that
 * fail IsDate and hand the result to Publish as their last step on the days, so a failed load
 * leaves the old days in place. They differ in their start: the database load continues from the
 * present days, the CSV load from none. A successful load is also entered in OpenDiskInfoLog.
 */
#include "stores/Calendar.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "foundation/TypedCsv.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "stores/TradeCalendarTable.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// A day must look like yyyymmdd; anything else would break the search.
bool IsDate(int32_t day)
{
    // This is a range test, not a calendar check: 20240231 passes, while 0 and a six-digit 202401
    // do not.
    return day >= 10000101 && day <= 99991231;
}
} // namespace

bool Calendar::LoadFromDatabase(const QString& calendarName)
{
    const QByteArray name = calendarName.toUtf8();
    if (calendarName.isEmpty()) {
        LOG_CRITICAL("CANT load Calendar without a name.");
        return false;
    }
    // Both values go in through the quoting clause builder.
    const QString filter = BuildWhereClause({calendarName, QStringLiteral("是")},
                                            {QStringLiteral("CalendarName"), QStringLiteral("TradeDayOrNot")});
    TradeCalendarTable table;
    QString errorCode;
    QString errorText;
    if (!table.LoadSql(QStringLiteral("select * from ") + QStringLiteral("trade_calendar") + QLatin1Char(' ') +
                           filter + QLatin1Char(';'),
                       &errorCode, &errorText)) {
        if (SayFailedRead(QStringLiteral("CANT load Calendar %1").arg(calendarName)))
            LOG_CRITICAL("CANT load Calendar %s from database: %s %s", name.constData(),
                         errorCode.toUtf8().constData(), errorText.toUtf8().constData());
        return false;
    }
    // The published array is const and may be in use by readers, so the new days are appended to a
    // copy. A query that matches no row therefore publishes the same days again and still
    // succeeds.
    Days_ loaded = *Snapshot();
    for (const TradeCalendarRow& row : table) {
        bool ok = false;
        const int32_t day = row.Date.trimmed().toInt(&ok);
        if (ok && IsDate(day))
            loaded.push_back(day);
    }
    Publish(std::move(loaded));

    // Counts the rows read, including those skipped above or merged as repeats by Publish, so it
    // can exceed what the load added.
    const int count = static_cast<int>(table.size());
    LOG_INFO("Calendar: %d items loaded from database.", count);
    OpenDiskInfo info;
    info.Kind = ODI_TradeCalendar;
    info.RowCount = count;
    info.Source = "Database";
    info.Location = DatabaseLocation();
    info.Table = "trade_calendar";
    info.Filter = name;
    OpenDiskInfoLog::Add(info);
    return true;
}

bool Calendar::LoadCsv(const QString& path)
{
    const QByteArray localPath = QFile::encodeName(path);
    TypedCsvReader reader;
    const bool read = !path.isEmpty() && reader.Load(localPath.constData(), nullptr, true);
    // The date must be the first field of the record, an int32.
    const bool dated = read && !reader.columns.empty() &&
                       reader.columns[0].type == TypedCsvColumn::Int32 && reader.columns[0].offset == 0;
    if (!dated || reader.rows.empty()) {
        LOG_CRITICAL("CANT load Calendar from %s.", path.toUtf8().constData());
        return false;
    }

    Days_ loaded;
    loaded.reserve(reader.rows.size());
    for (const char* record : reader.rows) {
        int32_t day = 0;
        // The check for an int32 first column at offset 0 is what allows reading the day from the
        // start of the record.
        std::memcpy(&day, record, sizeof(day));
        if (IsDate(day))
            loaded.push_back(day);
    }
    // With no usable day left, publishing would wipe the calendar; returning here keeps the old
    // one.
    if (loaded.empty()) {
        LOG_CRITICAL("CANT load Calendar from %s.", path.toUtf8().constData());
        return false;
    }
    Publish(std::move(loaded));

    const int count = static_cast<int>(reader.rows.size());
    LOG_INFO("Calendar: %d items loaded from %s.", count, path.toUtf8().constData());
    OpenDiskInfo info;
    info.Kind = ODI_TradeCalendar;
    info.RowCount = count;
    info.Source = "CSV";
    info.Table = localPath;
    OpenDiskInfoLog::Add(info);
    return true;
}

double TradingYearsBetween(int32_t a, int32_t b, double daysPerYear)
{
    const Calendar* calendar = GetCalendar();
    // CountBetween is -1 both without days and for b one trading day before a.
    const int32_t d = calendar ? calendar->CountBetween(a, b, 0) : -1;
    if (d == -1)
        return std::numeric_limits<double>::quiet_NaN();
    // Other negative differences pass through: -2 with 250 days a year gives -0.008.
    return d / daysPerYear;
}

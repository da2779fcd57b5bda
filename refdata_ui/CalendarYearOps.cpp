/*
 * Maintains the days of trading calendars in trade_calendar, where each row flags one date of one
 * calendar as trading or non-trading. GenerateDefaultTradeDays lays down a year's weekdays as
 * trading days; WriteSolarHolidays, AddHoliday and ImportHolidayFile then turn single days into
 * non-trading ones. Generating again does not undo them, because days already stored are skipped
 * as duplicates. The writers use one transaction per call, except WriteSolarHolidays, which opens
 * none and runs its statements one by one. The two loaders return an empty table when the read
 * fails, and their optional flag tells that apart from a year without rows.
 */
#include "refdata_ui/CalendarYearOps.h"

#include "app/CalendarSql.h"
#include "app/RowTable.h"
#include "app/SqlHelpers.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "foundation/TypedCsv.h"
#include "refdata_ui/RefDataDb.h"
#include "stores/CheckedCsv.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include <cstdint>

using namespace RefUi;

namespace {
const QString kTable = QStringLiteral("trade_calendar");
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

QString DayWhere(const QString& calendar, const QString& date)
{
    return BuildWhereClause({calendar, date}, {QStringLiteral("CalendarName"), QStringLiteral("Date")});
}
} // namespace

bool ParseCalendarYear(const QString& text, int& year)
{
    // Static, so the pattern is compiled once and not on every call.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(text).hasMatch())
        return false;
    year = text.toInt();
    // "0999" passes the pattern but is the number 999, which would not give an eight-digit date.
    // In that case year has already been overwritten although the result is false.
    return year >= 1000 && QDate(year, 1, 1).isValid();
}

// Begins with " and", so it can only follow a where clause that already has a condition. The year
// must have four digits: 2024 gives the bounds 20240101 and 20241231, both included, and text of
// equal length compares in date order.
QString YearRange(const QString& yearText)
{
    return QStringLiteral(" and (date>=") + SqlLiteral(yearText + QStringLiteral("0101")) +
           QStringLiteral(" and date<=") + SqlLiteral(yearText + QStringLiteral("1231")) + QLatin1Char(')');
}

TradeCalendarTable LoadYearTradingDays(const QString& calendar, const QString& yearText, bool* whole)
{
    TradeCalendarTable rows;
    const bool read = rows.Load(kTable, BuildWhereClause({calendar, kYes}, {QStringLiteral("calendarname"),
                                                                            QStringLiteral("TradeDayOrNot")}) +
                                            YearRange(yearText));
    if (whole)
        *whole = read;
    // Rows read before a failure are thrown away, so that part of a year cannot pass for the
    // whole.
    return read ? rows : TradeCalendarTable();
}

TradeCalendarTable LoadHolidays(const QString& calendar, const QString& yearText, bool* whole)
{
    QString where =
        BuildWhereClause({calendar, kNo}, {QStringLiteral("calendarname"), QStringLiteral("TradeDayOrNot")});
    // An empty year text means the holidays of all years.
    if (!yearText.isEmpty())
        where += YearRange(yearText);
    TradeCalendarTable rows;
    const bool read = rows.LoadSql(SelectAllStatement(kTable, where));
    if (whole)
        *whole = read;
    return read ? rows : TradeCalendarTable();
}

// Takes the count as given and does not check it against the year: 242 trading days in the leap
// year 2024 leave 366 - 242 = 124 non-trading days.
YearSummary SummariseYear(int year, int tradingDays)
{
    YearSummary s;
    s.naturalDays = QDate::isLeapYear(year) ? 366 : 365;
    s.tradingDays = tradingDays;
    s.nonTradingDays = s.naturalDays - tradingDays;
    return s;
}

CalendarWrite GenerateDefaultTradeDays(const QString& calendar, int year, QString* errCode)
{
    TradeCalendarRow row;
    row.CalendarName = calendar;
    row.TradeDayOrNot = kYes;
    QString code;
    const bool ok = InTransaction([&] {
        // Walked by calendar date, so no daylight-saving hour can skip or repeat a day.
        for (QDate d(year, 1, 1); d.isValid() && d.year() == year; d = d.addDays(1)) {
            // Qt numbers the days from Monday = 1 to Sunday = 7, so this skips the weekend.
            if (d.dayOfWeek() > 5)
                continue;
            row.Date = d.toString(QStringLiteral("yyyyMMdd"));
            // Cleared for each day, so the code of an earlier duplicate is not taken for this
            // day's result.
            code.clear();
            // A day already stored is left as it is, holidays included, which makes it possible to
            // run this again on a partly filled year. Any other error ends the run.
            if (row.Insert(&code) != 0 && !IsDuplicateKeyError(code))
                return false;
        }
        return true;
    }, errCode);
    if (errCode)
        *errCode = code;
    if (ok)
        return CalendarWrite::Ok;
    // 1452 is MySQL's code for a row whose foreign key has no parent, here a calendar name missing
    // from the calendar list.
    return code == QLatin1String("1452") ? CalendarWrite::UnknownCalendar : CalendarWrite::Failed;
}

int WriteSolarHolidays(const QString& calendar, int year)
{
    // Each number is month * 100 + day, so 405 in 2024 becomes 20240000 + 405 = 20240405. Holidays
    // set by the lunar calendar, such as Spring Festival, are not in the table.
    const std::pair<int, const char*> days[] = {{101, "元旦"},   {405, "清明"},   {501, "劳动节"},
                                                {502, "劳动节"}, {503, "劳动节"}, {1001, "国庆节"},
                                                {1002, "国庆节"}, {1003, "国庆节"}, {1004, "国庆节"},
                                                {1005, "国庆节"}, {1006, "国庆节"}, {1007, "国庆节"}};
    int written = 0;
    TradeCalendarRow row;
    row.CalendarName = calendar;
    row.TradeDayOrNot = kNo;
    for (const auto& day : days) {
        row.Date = QString::number(year * 10000 + day.first);
        row.Remark = QString::fromUtf8(day.second);
        // "replace" overwrites the whole row of a day already stored, trading flag and remark
        // included. The values carry no column names and must stay in the table's column order.
        const QString sql = QStringLiteral("replace into trade_calendar values (") + SqlLiteral(row.CalendarName) +
                            QStringLiteral(", ") + SqlLiteral(row.Date) + QStringLiteral(", ") +
                            SqlLiteral(row.TradeDayOrNot) + QStringLiteral(", ") + SqlLiteral(row.Remark) +
                            QStringLiteral(", ") + SqlLiteral(row.OpDatetime) + QLatin1Char(')');
        // A failed statement does not stop the loop; a result below 12 tells the caller that some
        // days were not written.
        if (RunRefSql(sql))
            ++written;
    }
    return written;
}

namespace {
// Insert, or turn the existing day into a non-trading day with the remark.
bool WriteHoliday(const TradeCalendarRow& row, QString* errCode)
{
    QString code;
    if (row.Insert(&code) == 0)
        return true;
    if (errCode)
        *errCode = code;
    // Only a duplicate goes on to the update; for any other error the insert's code is what the
    // caller sees.
    if (!IsDuplicateKeyError(code))
        return false;
    // Name and date are written back unchanged; the flag and the remark are what changes.
    return UpdateTradeCalendar(row.CalendarName, row.Date, kNo, row.Remark,
                               BuildWhereClause({row.CalendarName, row.Date},
                                                {QStringLiteral("calendarname"), QStringLiteral("date")}),
                               errCode) == 0;
}
} // namespace

bool AddHoliday(const QString& calendar, const QString& date, const QString& remark, QString* errCode)
{
    TradeCalendarRow row;
    row.CalendarName = calendar;
    row.Date = date;
    row.TradeDayOrNot = kNo;
    row.Remark = remark;
    return InTransaction([&] { return WriteHoliday(row, errCode); }, errCode);
}

bool UpdateHolidayRemark(const TradeCalendarRow& row, const QString& remark, QString* errCode)
{
    return InTransaction([&] {
        // The update sets all of these columns, so the row passed in must hold the day's current
        // flag or the flag changes along with the remark.
        return UpdateTradeCalendar(row.CalendarName, row.Date, row.TradeDayOrNot, remark,
                                   DayWhere(row.CalendarName, row.Date), errCode) == 0;
    }, errCode);
}

bool DeleteHoliday(const QString& calendar, const QString& date, QString* errCode)
{
    return InTransaction([&] { return DeleteFromTableWhere(kTable, DayWhere(calendar, date), errCode); }, errCode);
}

bool DeleteCalendarYear(const QString& calendar, int year, QString* errCode)
{
    // An empty name would drop the calendar condition, and the delete would not be tied to one
    // calendar any more.
    if (calendar.isEmpty())
        return false;
    const QString where =
        BuildWhereClause({calendar}, {QStringLiteral("CalendarName")}) + YearRange(QString::number(year));
    return InTransaction([&] { return DeleteFromTableWhere(kTable, where, errCode); }, errCode);
}

// Writes the trading or the non-trading days from start to end, both included, and returns the
// number of lines written. 0 means no such days, -1 that the file could not be started, and
// kCalendarUnread that the days could not be read.
int ExportCalendarDays(const QString& calendar, const QString& start, const QString& end, bool tradingDays,
                       const QString& path)
{
    TradeCalendarTable rows;
    if (!rows.Load(kTable,
                   BuildWhereClause({calendar, tradingDays ? kYes : kNo},
                                    {QStringLiteral("calendarname"), QStringLiteral("TradeDayOrNot")}) +
                       QStringLiteral(" and (date>=") + SqlLiteral(start) + QStringLiteral(" and date<=") +
                       SqlLiteral(end) + QLatin1Char(')')))
        return kCalendarUnread;
    // Returns before the file is opened, since opening truncates it: a file already at the path
    // survives an empty result.
    if (rows.empty())
        return 0;
    TypedCsvWriter writer(QFile::encodeName(path).constData(), std::ios::trunc);
    if (!writer.IsOpen() || !writer.WriteHeader("iTradeDay"))
        return -1;
    int written = 0;
    for (const TradeCalendarRow& row : rows) {
        // The writer takes the address of a raw record, which here is a single 32-bit integer for
        // the one column of the header.
        const int32_t day = row.Date.toInt();
        if (writer.WriteRecord(&day))
            ++written;
    }
    return written;
}

HolidayImport ImportHolidayFile(const QString& path)
{
    HolidayImport result;
    TypedCsvReader reader;
    const QByteArray file = QFile::encodeName(path);
    // The field reads below rely on this layout: 32 bytes of calendar name, then 16 of date and 16
    // of remark, at offsets 0, 32 and 48.
    const CheckedCsvLoad load =
        LoadTypedCsvChecked(reader, file.constData(), "5CalendarName,4Date,4Remark", true, "holiday file");
    // A file without a single record is reported like one that could not be loaded.
    if (!load.loaded || load.rowsRead == 0)
        return result;
    result.readable = true;
    result.records = load.rowsRead;
    // Lines the reader refused (too long, too few fields) count as failed.
    result.failed = static_cast<int>(load.issues.size());
    const bool ok = InTransaction([&] {
        for (const char* record : reader.rows) {
            TradeCalendarRow row;
            row.CalendarName = FromLocal8(FieldBytes(record, 0, 32));
            row.Date = QString::fromLatin1(FieldBytes(record, 32, 16));
            row.TradeDayOrNot = kNo;
            row.Remark = FromLocal8(FieldBytes(record, 48, 16));
            // Checked before any SQL, because an empty name or date would drop its condition from
            // the where clause of the update below.
            if (row.CalendarName.isEmpty() || row.Date.isEmpty()) {
                ++result.failed;
                continue;
            }
            QString code;
            if (row.Insert(&code) == 0) {
                ++result.succeeded;
                continue;
            }
            if (!IsDuplicateKeyError(code)) {
                // Refused for another reason (an unknown calendar): counted, the import goes on.
                ++result.failed;
                continue;
            }
            // The day exists, so it is turned into a holiday with the file's remark. Unlike a
            // refused insert, a failure here ends the whole import.
            if (UpdateTradeCalendar(row.CalendarName, row.Date, kNo, row.Remark,
                                    BuildWhereClause({row.CalendarName, row.Date},
                                                     {QStringLiteral("calendarname"), QStringLiteral("date")})) != 0)
                return false;
            ++result.succeeded;
        }
        return true;
    });
    // The counters keep the values they had when the import stopped, so check aborted before
    // reading succeeded as rows stored.
    result.aborted = !ok;
    return result;
}

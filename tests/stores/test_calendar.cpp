/*
 * Checks the trading-day calendar: loading it, stepping and counting over its days, and measuring
 * trading years. One fixture fills a Calendar from SQLite, MariaDB or a CSV file and expects the
 * same eight days and the same answers from each. TradingYearsBetween takes no calendar argument,
 * so a test must call InstallCalendar first and uninstall before the next test. The plain tests
 * cover the empty calendar, failed loads and the table class that reads the calendar rows.
 */
#include "StoreTestSupport.h"

#include "app/Facade.h"
#include "stores/Calendar.h"
#include "foundation/SqlText.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/TradeCalendarTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using StoreTest::LogCapture;
using TestDb::Backend;

namespace {
// CAL_CNY of the fixtures: the turn of 2020/2021, without 1 January (a
// holiday) and the weekends 2-3 and 9-10 January.
const std::vector<int32_t> kCnyDays = {20201230, 20201231, 20210104, 20210105,
                                       20210106, 20210107, 20210108, 20210111};

enum class Source { SQLite, MariaDB, Csv };

// These names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
const char* SourceName(Source s)
{
    switch (s) {
    case Source::SQLite: return "SQLite";
    case Source::MariaDB: return "MariaDB";
    default: return "Csv";
    }
}

class CalendarSources : public ::testing::TestWithParam<Source>
{
protected:
    // InstallCalendar keeps a pointer to the calendar, and the tests install a local one. Clearing
    // it here, which GoogleTest does even after an ASSERT has ended the test early, keeps the next
    // test from reaching a destroyed object.
    void TearDown() override { InstallCalendar(nullptr); }

    // Loads CAL_CNY from the source into `calendar`.
    void LoadCny(Calendar& calendar)
    {
        if (GetParam() == Source::Csv) {
            // A failed ASSERT leaves only this helper, so callers wrap it in
            // ASSERT_NO_FATAL_FAILURE to stop as well.
            ASSERT_TRUE(calendar.LoadCsv(StoreTest::DataPath("calendar_cny.csv")));
            return;
        }
        const Backend backend = GetParam() == Source::SQLite ? Backend::SQLite : Backend::MariaDB;
        // The database object ends with this method, so the checks that follow work on the days
        // the calendar holds in memory.
        StoreTest::InstalledDb db(backend, {"calendar_fixture.sql"});
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        ASSERT_TRUE(calendar.LoadFromDatabase("CAL_CNY"));
    }

    // A skip inside a helper returns from the helper alone. Each test therefore asks IsSkipped()
    // right after this call and returns itself; otherwise it would go on to load from a server
    // that is not there.
    void SkipWithoutServer()
    {
        if (GetParam() == Source::MariaDB)
            VELK_NEED_BACKEND(Backend::MariaDB);
    }
};
} // namespace

TEST_P(CalendarSources, LoadsTheTradingDaysAscending)
{
    SkipWithoutServer();
    if (IsSkipped())
        return;
    // The log is shared by the whole process, so it is emptied first to make sure the entry found
    // below comes from this load.
    OpenDiskInfoLog::ResetForTests();
    Calendar calendar(0);
    ASSERT_NO_FATAL_FAILURE(LoadCny(calendar));
    EXPECT_EQ(calendar.Days(), kCnyDays);

    const OpenDiskInfo* info = OpenDiskInfoLog::Find(ODI_TradeCalendar);
    ASSERT_NE(info, nullptr);
    if (GetParam() == Source::Csv) {
        EXPECT_EQ(info->Source, "CSV");
        EXPECT_TRUE(info->Table.endsWith("calendar_cny.csv"));
        EXPECT_EQ(info->RowCount, 9);  // records read, one of them a repeated day
    } else {
        EXPECT_EQ(info->Source, "Database");
        EXPECT_EQ(info->Table, "trade_calendar");
        EXPECT_EQ(info->Filter, "CAL_CNY");
        EXPECT_EQ(info->RowCount, 8);
        // The server and database, or the SQLite file's own path (it read
        // ":/…/test.db", the empty host before the colon).
        EXPECT_FALSE(info->Location.isEmpty());
        EXPECT_FALSE(info->Location.startsWith(':'));
    }
}

namespace {
// An offset of 0 means there is no such day. The exceeds flag separates the two ways to get it: a
// base date outside the calendar is logged, while a step that runs off either end is not.
struct DayCase
{
    const char* name;
    int32_t date;
    int n;
    int32_t offset;       // Offset(date, n)
    bool exceeds;         // Offset logs "BASE day exceeds calendar."
};

// From a non-trading day, 0 and 1 both lead to the next trading day and -1 to the one before:
// 20210101 gives 20210104, 20210104 and 20201231. So from Saturday 20210109 one step reaches
// 20210111, the last day, and two steps give 0. From the first day, 7 steps reach the last of the
// eight days and 8 find nothing.
const DayCase kOffsets[] = {
    {"ForwardOverNewYear", 20201231, 1, 20210104, false},
    {"BackOverNewYear", 20210104, -1, 20201231, false},
    {"HolidayForward", 20210101, 1, 20210104, false},
    {"HolidayBack", 20210101, -1, 20201231, false},
    {"HolidayZeroIsNext", 20210101, 0, 20210104, false},
    {"WeekendForward", 20210109, 1, 20210111, false},
    {"WeekendBack", 20210109, -1, 20210108, false},
    {"WeekendZero", 20210109, 0, 20210111, false},
    {"TradingDayZero", 20210105, 0, 20210105, false},
    {"TwoAhead", 20210104, 2, 20210106, false},
    {"FirstToLast", 20201230, 7, 20210111, false},
    {"LastToFirst", 20210111, -7, 20201230, false},
    {"PastLastDay", 20210111, 1, 0, false},
    {"BeforeFirstDay", 20201230, -1, 0, false},
    {"FarPastLast", 20201230, 8, 0, false},
    {"WeekendPastLast", 20210109, 2, 0, false},
    {"DateBeforeCalendar", 20201229, 1, 0, true},
    {"DateAfterCalendar", 20210112, -1, 0, true},
    {"DateFarAfterCalendar", 20991231, -100, 0, true},
};
} // namespace

TEST_P(CalendarSources, OffsetHoldsAtTheEndsAndOnNonTradingDays)
{
    SkipWithoutServer();
    if (IsSkipped())
        return;
    Calendar calendar(0);
    ASSERT_NO_FATAL_FAILURE(LoadCny(calendar));
    for (const DayCase& c : kOffsets) {
        // A new capture for each row keeps a message logged by an earlier row from counting for
        // this one.
        LogCapture log;
        EXPECT_EQ(calendar.Offset(c.date, c.n), c.offset) << c.name << ": Offset(" << c.date << ", " << c.n << ")";
        EXPECT_EQ(log.Contains("BASE day exceeds calendar."), c.exceeds) << c.name;
    }
    EXPECT_EQ(calendar.PrevTradingDay(20210105), 20210104);
    EXPECT_EQ(calendar.PrevTradingDay(20210104), 20201231);
    EXPECT_EQ(calendar.NextOrSameTradingDay(20210109), 20210111);
    EXPECT_EQ(calendar.NextOrSameTradingDay(20210108), 20210108);
    EXPECT_EQ(calendar.PrevOrSameTradingDay(20210109), 20210108);
    EXPECT_EQ(calendar.PrevOrSameTradingDay(20210101), 20201231);
    LogCapture log;
    // A later trading day does exist, but a base date before the first day is refused. DayIndex is
    // more lenient: for the same date its mode 2 answers index 0.
    EXPECT_EQ(calendar.NextOrSameTradingDay(20201229), 0);
    EXPECT_TRUE(log.Contains("BASE day exceeds calendar."));
}

TEST_P(CalendarSources, IndexesAndCounts)
{
    SkipWithoutServer();
    if (IsSkipped())
        return;
    Calendar calendar(0);
    ASSERT_NO_FATAL_FAILURE(LoadCny(calendar));
    const int32_t n = static_cast<int32_t>(kCnyDays.size());

    // The second argument of DayIndex picks the match: 0 exact, 1 at or before, 2 at or after.
    // Sunday 20210110 lies between index 6 (20210108) and index 7 (20210111). Past the last day,
    // mode 2 gives n, one beyond the valid indexes, which DayAt answers with 0.
    const struct { int32_t date; int32_t exact, atOrBefore, atOrAfter; } indexes[] = {
        {20201229, -1, -1, 0},    {20201230, 0, 0, 0},   {20210101, -1, 1, 2},
        {20210105, 3, 3, 3},      {20210110, -1, 6, 7},  {20210111, 7, 7, 7},
        {20210112, -1, n - 1, n},
    };
    for (const auto& c : indexes) {
        EXPECT_EQ(calendar.DayIndex(c.date, 0), c.exact) << c.date;
        EXPECT_EQ(calendar.DayIndex(c.date, 1), c.atOrBefore) << c.date;
        EXPECT_EQ(calendar.DayIndex(c.date, 2), c.atOrAfter) << c.date;
        EXPECT_EQ(calendar.IsTradingDay(c.date), c.exact >= 0) << c.date;
    }
    EXPECT_EQ(calendar.DayAt(0), 20201230);
    EXPECT_EQ(calendar.DayAt(static_cast<int16_t>(n - 1)), 20210111);
    EXPECT_EQ(calendar.DayAt(static_cast<int16_t>(n)), 0);
    EXPECT_EQ(calendar.DayAt(-1), 0);

    // Each count is the at-or-after index of b minus that of a, plus extra. From 20201231 to
    // 20210104 that is 2 - 1 = 1, and from 20210101 it is 2 - 2 = 0 before extra is added. Dates
    // outside the calendar fall on 0 or n, so the widest range gives 8 - 0.
    const struct { int32_t a, b; int extra; int32_t count; } counts[] = {
        {20201230, 20210111, 1, n},   // both ends counted: every day
        {20201231, 20210104, 0, 1},   // over the holiday
        {20201231, 20210104, 1, 2},
        {20210101, 20210104, 1, 1},   // a holiday counts as the next day
        {20210109, 20210110, 0, 0},   // inside one weekend
        {20201201, 20211231, 0, n},   // both outside the calendar
        {20210111, 20201230, 0, -7},
        {20210104, 20210104, 255, 255},
    };
    for (const auto& c : counts)
        EXPECT_EQ(calendar.CountBetween(c.a, c.b, static_cast<uint8_t>(c.extra)), c.count)
            << c.a << " to " << c.b << " + " << c.extra;
}

TEST_P(CalendarSources, TradingYearsOnTheApplicationCalendar)
{
    SkipWithoutServer();
    if (IsSkipped())
        return;
    Calendar calendar(0);
    ASSERT_NO_FATAL_FAILURE(LoadCny(calendar));
    EXPECT_TRUE(std::isnan(TradingYearsBetween(20201230, 20210111, 252)));  // no calendar installed
    InstallCalendar(&calendar);

    // The years are the CountBetween difference without extra, divided by the third argument:
    // 20210105 back to 20201230 is 0 - 3 = -3 days, so -3/252.
    const struct { int32_t a, b; double years; } cases[] = {
        {20201230, 20210111, 7.0 / 252},
        {20201231, 20210104, 1.0 / 252},  // across the year end
        {20210104, 20210104, 0.0},
        {20210101, 20210104, 0.0},        // holiday and next trading day are one position
        {20210105, 20201230, -3.0 / 252},
        {20201201, 20220101, 8.0 / 252},  // beyond both ends
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TradingYearsBetween(c.a, c.b, 252), c.years) << c.a << " to " << c.b;
    // b the trading day just before a: the one difference that reads as no answer.
    EXPECT_TRUE(std::isnan(TradingYearsBetween(20210104, 20201231, 252)));
    // Here the difference is 6 - 7 = -1, the value CountBetween also gives for an empty calendar.
    // Two or more days back give an ordinary negative result.
    EXPECT_TRUE(std::isnan(TradingYearsBetween(20210111, 20210108, 252)));
}

INSTANTIATE_TEST_SUITE_P(Sources, CalendarSources,
                         ::testing::Values(Source::SQLite, Source::MariaDB, Source::Csv),
                         [](const auto& info) { return std::string(SourceName(info.param)); });

TEST(Calendar, EmptyCalendarAnswersEmptyValuesAndStaysUsable)
{
    Calendar calendar(0);
    InstallCalendar(&calendar);
    {
        LogCapture log;
        EXPECT_FALSE(calendar.IsTradingDay(20210104));
        EXPECT_EQ(calendar.DayIndex(20210104, 0), -1);
        // Without any days even the at-or-after search gives -1, not index 0, so a caller cannot
        // take the result for a position.
        EXPECT_EQ(calendar.DayIndex(20210104, 2), -1);
        EXPECT_EQ(calendar.DayAt(0), 0);
        EXPECT_EQ(calendar.Offset(20210104, 1), 0);
        EXPECT_EQ(calendar.PrevTradingDay(20210104), 0);
        EXPECT_EQ(calendar.CountBetween(20210104, 20210105, 1), -1);
        EXPECT_TRUE(std::isnan(TradingYearsBetween(20210104, 20210105, 252)));
        EXPECT_EQ(calendar.Count(), 0);
        EXPECT_GE(log.Count("trd_calendar is NOT initialized."), 4);
    }
    // The calendar is filled while it is already installed. TradingYearsBetween sees the new days
    // without a second InstallCalendar call.
    ASSERT_TRUE(calendar.LoadCsv(StoreTest::DataPath("calendar_cny.csv")));
    EXPECT_EQ(calendar.Offset(20210104, 1), 20210105);
    EXPECT_DOUBLE_EQ(TradingYearsBetween(20210104, 20210105, 252), 1.0 / 252);
    // A plain TEST has no fixture to do this, and the local calendar is about to go out of scope.
    InstallCalendar(nullptr);
}

TEST(Calendar, CsvLoadReplacesTheDaysOrKeepsThemOnFailure)
{
    Calendar calendar(0);
    // Good days are loaded first so that each failure below has something it could wrongly clear.
    ASSERT_TRUE(calendar.LoadCsv(StoreTest::DataPath("calendar_cny.csv")));
    const struct { const char* name; QString path; } failures[] = {
        {"no records", StoreTest::DataPath("calendar_no_records.csv")},
        {"date not the first column", StoreTest::DataPath("calendar_date_not_first.csv")},
        {"missing file", StoreTest::DataPath("no_such_calendar.csv")},
        {"no path", QString()},
    };
    for (const auto& f : failures) {
        LogCapture log;
        EXPECT_FALSE(calendar.LoadCsv(f.path)) << f.name;
        EXPECT_TRUE(log.Contains("CANT load Calendar from")) << f.name;
        EXPECT_EQ(calendar.Days(), kCnyDays) << f.name;
    }
    // A later good file replaces the days; further columns are carried along.
    ASSERT_TRUE(calendar.LoadCsv(StoreTest::DataPath("calendar_with_remark.csv")));
    EXPECT_EQ(calendar.Days(), (std::vector<int32_t>{20220104, 20220105}));
}

TEST(Calendar, DatabaseLoadTakesOnlyTheNamedCalendarsTradingDays)
{
    StoreTest::InstalledDb db(Backend::SQLite, {"calendar_fixture.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();

    Calendar hkd(1);
    ASSERT_TRUE(hkd.LoadFromDatabase("CAL_HKD"));
    EXPECT_EQ(hkd.Days(), (std::vector<int32_t>{20210102, 20210104}));

    // The name is one quoted literal, its quote doubled once.
    Calendar quoted(2);
    ASSERT_TRUE(quoted.LoadFromDatabase("CAL_O'NEIL"));
    EXPECT_EQ(quoted.Days(), (std::vector<int32_t>{20210301, 20210302}));

    Calendar injected(3);
    // A name that matches no rows is still a successful load, unlike a CSV file without records.
    // The quotes stay part of the name, so the condition after them does not widen the filter.
    EXPECT_TRUE(injected.LoadFromDatabase("x' or '1'='1"));
    EXPECT_EQ(injected.Count(), 0);

    // A second load appends to the days already held.
    ASSERT_TRUE(hkd.LoadFromDatabase("CAL_CNY"));
    EXPECT_EQ(hkd.Count(), 9);  // 20210104 is in both and counted once
    EXPECT_EQ(hkd.DayAt(0), 20201230);
    // The appended days are merged in date order, not put at the end: 20201230 and 20201231 now
    // come before 20210102, which moves from index 0 to 2.
    EXPECT_EQ(hkd.DayIndex(20210102, 0), 2);
}

TEST(Calendar, DatabaseFailuresAreReportedAndKeepTheDays)
{
    Calendar calendar(0);
    EXPECT_FALSE(calendar.LoadFromDatabase("CAL_CNY"));  // no database installed

    StoreTest::InstalledDb db(Backend::SQLite, {"calendar_fixture.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_TRUE(calendar.LoadFromDatabase("CAL_CNY"));
    // The database stays installed, so this is a failing query rather than a missing database. The
    // eight days loaded above must survive it.
    ASSERT_TRUE(db.Exec("DROP TABLE trade_calendar"));
    LogCapture log;
    EXPECT_FALSE(calendar.LoadFromDatabase("CAL_CNY"));
    EXPECT_TRUE(log.Contains("CANT load Calendar CAL_CNY from database"));
    EXPECT_EQ(calendar.Days(), kCnyDays);
}

TEST(TradeCalendarTable, ReadsRowsOfAFilterAndAppends)
{
    StoreTest::InstalledDb db(Backend::SQLite, {"calendar_fixture.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    TradeCalendarTable table;
    // Values and column names are paired by position. This filter picks the calendar's non-trading
    // rows, which Calendar leaves out when it loads.
    ASSERT_TRUE(table.Load("trade_calendar", BuildWhereClause({"CAL_CNY", "否"}, {"calendarname", "TradeDayOrNot"})));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].CalendarName, "CAL_CNY");
    EXPECT_EQ(table[0].Date, "20210101");
    EXPECT_EQ(table[0].TradeDayOrNot, QString::fromUtf8("否"));
    EXPECT_EQ(table[0].Remark, QString::fromUtf8("元旦"));
    EXPECT_EQ(table[0].OpDatetime, "2021-01-01 00:00:00");

    // The first row stays at index 0 and the two CAL_HKD rows follow it, so index 2 is the later
    // of them.
    ASSERT_TRUE(table.LoadSql("select * from trade_calendar where calendarname = 'CAL_HKD' order by date;"));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[2].Date, "20210104");

    QString code;
    // No table has this name, so the statement fails and the optional second argument receives an
    // error code.
    EXPECT_FALSE(table.LoadSql("select * from trade_calender;", &code));
    EXPECT_FALSE(code.isEmpty());
    // Table names come from the code; anything else runs nothing.
    EXPECT_FALSE(table.Load("trade_calendar; delete from trade_calendar", QString()));
    EXPECT_EQ(table.size(), 3u);
    TradeCalendarTable all;
    // An empty filter reads the whole table: nine CAL_CNY rows and two for each of the other two
    // calendars. The full 13 also show that the refused call above deleted nothing.
    ASSERT_TRUE(all.Load("trade_calendar", QString()));
    EXPECT_EQ(all.size(), 13u);
}

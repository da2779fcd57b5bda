/*
 * Checks date arithmetic on tenors, lists of dates and observation schedules against expected
 * yyyyMMdd text. Tests that need trading days build a WeekdayCalendar, which installs itself for
 * the process until it goes out of scope, so it has to stand before the call under test. Schedule
 * cases with wrong input also queue a button for the critical box first, then compare what the box
 * showed.
 */
#include "StoreTestSupport.h"

#include "app/Facade.h"
#include "stores/Calendar.h"
#include "stores/TenorSchedule.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

// Weekdays of 2023-12-01 .. 2024-12-31 without the holidays given.
class WeekdayCalendar
{
public:
    // Writes the days to a CSV in its own temporary directory, loads that and installs a pointer
    // to its own member, so the object must outlive the calls that use the calendar. A failed load
    // is installed too, hence the ok() check in the tests.
    explicit WeekdayCalendar(std::initializer_list<int> holidays) : calendar(0)
    {
        QByteArray text = "iTradeDay\n";
        for (QDate d(2023, 12, 1); d <= QDate(2024, 12, 31); d = d.addDays(1)) {
            const int day = d.toString("yyyyMMdd").toInt();
            if (d.dayOfWeek() <= 5 && std::find(holidays.begin(), holidays.end(), day) == holidays.end())
                text += QByteArray::number(day) + '\n';
        }
        const QString path = StoreTest::WriteFile(dir, "weekdays.csv", text);
        loaded = calendar.LoadCsv(path);
        InstallCalendar(&calendar);
    }
    // The body runs before the members are destroyed, so the installed pointer is withdrawn while
    // the calendar still exists.
    ~WeekdayCalendar() { InstallCalendar(nullptr); }
    bool ok() const { return loaded; }

private:
    QTemporaryDir dir;
    Calendar calendar;
    bool loaded = false;
};

TEST(DateAfterTenor, MovesByTheUnitOfTheTenor)
{
    // The last character is the unit and the text before it the count: "10" is one of the unknown
    // unit "0", hence 16 March. A zero date gives "-", an impossible one empty text.
    const struct { int date; const char* tenor; bool back; const char* expected; } cases[] = {
        {20240131, "1M", false, "20240229"},  // clamped to the month's last day
        {20240315, "1Y", true, "20230315"},
        {20240229, "1y", false, "20250228"},  // 29 February in a common year
        {20240315, "2W", false, "20240329"},
        {20240315, "3d", true, "20240312"},
        {20240315, "5", true, "20240320"},    // one character: days forward, always
        {20240315, "10", false, "20240316"},  // unknown unit "0": one day
        {20240315, "", true, "20240315"},
        {0, "1M", false, "-"},
        {20241345, "1M", false, ""},          // no such date
        {20240315, "xM", false, "20240315"},  // no count: 0 months
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateAfterTenor(c.date, QString::fromUtf8(c.tenor), c.back), QString::fromUtf8(c.expected))
            << c.date << " " << c.tenor << " back=" << c.back;
}

TEST(DatesToYearFractions, CalendarDaysOrTradingYears)
{
    std::vector<double> days;
    // The empty field between the two underscores adds no value. 1 to 31 January is 30 days,
    // divided by 365 although 2024 is a leap year.
    DatesToYearFractions("20240101__20240131_20231202", "20240101", days, 0, 252);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_DOUBLE_EQ(days[0], 0.0);
    EXPECT_DOUBLE_EQ(days[1], 30 / 365.0);
    EXPECT_DOUBLE_EQ(days[2], -30 / 365.0);  // kept in calendar-day mode

    WeekdayCalendar calendar({});
    ASSERT_TRUE(calendar.ok());
    std::vector<double> years{42};  // appended after what is there
    // The trading days after 2 January are 3, 4, 5 and 8, so 8 January is 4 / 252; 9 to 12 and 15
    // January bring the count to 9.
    DatesToYearFractions("20240108_20231229_20240115", "20240102", years, 1, 252);
    ASSERT_EQ(years.size(), 3u);
    EXPECT_DOUBLE_EQ(years[0], 42);
    EXPECT_DOUBLE_EQ(years[1], 4 / 252.0);
    EXPECT_DOUBLE_EQ(years[2], 9 / 252.0);  // the date before the start is dropped
}

struct ScheduleCase
{
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    QDate start, end;
    // Number of the first sample kept, counted from one: 3 drops two samples, while 0 and 1 drop
    // none.
    int lockCount;
    const char* frequency;
    const char* expected;
    const char* message;  // critical box text, or null
};

class ObservationSchedule : public ::testing::TestWithParam<ScheduleCase>
{};

TEST_P(ObservationSchedule, SamplesLocksAndMovesOntoTradingDays)
{
    const ScheduleCase& c = GetParam();
    // 15 January is a holiday; the calendar ends with 2024.
    WeekdayCalendar calendar({20240115});
    ASSERT_TRUE(calendar.ok());
    ScriptedDialogs dialogs;
    if (c.message)
        dialogs.Button(QMessageBox::Ok);

    EXPECT_EQ(BuildObservationSchedule(c.start, c.end, c.lockCount, QString::fromUtf8(c.frequency)),
              QString::fromUtf8(c.expected));
    if (c.message) {
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("观察日参数错误"));
        EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8(c.message));
    } else {
        EXPECT_TRUE(dialogs.Seen().empty());
    }
}

const QDate kJan1(2024, 1, 1);
const QDate kFeb1(2024, 2, 1);

// Samples step from the unmoved date: 01-15 moves to 01-16, yet the next is 01-22. A sample close
// to the end gives way to the end date, and the gap grows with the frequency: fortnightly drops
// 02-26, though 3 days on is 02-29, still before 03-01. The end date itself is not moved:
// 2024-06-30 is a Sunday and stays. It does not count towards the lock either, so a lock of 4
// fails with three weekly samples before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObservationSchedule,
    ::testing::Values(
        // 01-29 + 3 days is not before 02-01; the holiday 01-15 moves to 01-16.
        ScheduleCase{"weekly", kJan1, kFeb1, 1, "周", "20240108_20240116_20240122_20240201", nullptr},
        ScheduleCase{"weekly_code", kJan1, kFeb1, 0, "1W", "20240108_20240116_20240122_20240201", nullptr},
        ScheduleCase{"lock_three", kJan1, kFeb1, 3, "周", "20240122_20240201", nullptr},
        ScheduleCase{"lock_above_samples", kJan1, kFeb1, 4, "周", "",
                     "锁定观察数量大于以观察频率取样的日期数量!"},
        ScheduleCase{"negative_lock", kJan1, kFeb1, -1, "周", "", "锁定观察数量大于以观察频率取样的日期数量!"},
        ScheduleCase{"other_frequency", kJan1, kFeb1, 0, "季", "20240201", nullptr},
        ScheduleCase{"fortnightly", kJan1, QDate(2024, 3, 1), 0, "双周",
                     "20240116_20240129_20240212_20240301", nullptr},
        // From the previous sample: the day stays at 29 after February; 06-29 + 15 is past the end.
        ScheduleCase{"monthly_short_month", QDate(2024, 1, 31), QDate(2024, 6, 30), 1, "月",
                     "20240229_20240329_20240429_20240529_20240630", nullptr},
        ScheduleCase{"monthly_code", QDate(2024, 3, 1), QDate(2024, 6, 1), 0, "1M",
                     "20240401_20240501_20240601", nullptr},
        // 2025 lies past the calendar: the samples stay as sampled instead of becoming 0.
        ScheduleCase{"beyond_calendar", QDate(2024, 11, 1), QDate(2025, 3, 1), 0, "月",
                     "20241202_20250101_20250201_20250301", nullptr},
        ScheduleCase{"no_start", QDate(), kFeb1, 0, "周", "", "无起始日"},
        ScheduleCase{"no_end", kJan1, QDate(), 0, "周", "", "无到期日"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "StoreTestSupport.h"

#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/ScheduleOnCalendar.h"

#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cmath>

namespace {
// Weekdays of January to March 2024 without the Spring Festival closure (9 to
// 16 February), as the calendar window exports them.
class CalendarOf2024Q1 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QByteArray csv = "iTradeDay\n";
        for (QDate d(2024, 1, 2); d <= QDate(2024, 3, 29); d = d.addDays(1))
            if (d.dayOfWeek() <= 5 && !(d >= QDate(2024, 2, 9) && d <= QDate(2024, 2, 16)))
                csv += d.toString("yyyyMMdd").toLatin1() + '\n';
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(calendar.LoadCsv(StoreTest::WriteFile(dir, "cal.csv", csv)));
        InstallCalendar(&calendar);
    }
    void TearDown() override
    {
        InstallCalendar(nullptr);
        SetToday(0);
    }

    QTemporaryDir dir;
    Calendar calendar{0};
};
} // namespace

TEST_F(CalendarOf2024Q1, LatestTradingDateIsTodayOrTheTradingDayBefore)
{
    const std::pair<int32_t, QDate> cases[] = {
        {20240301, QDate(2024, 3, 1)},   // a trading day
        {20240210, QDate(2024, 2, 8)},   // a Saturday in the closure
        {20240102, QDate(2024, 1, 2)},   // the first day
        {20240101, QDate()},             // before the calendar
        {20250102, QDate()},             // after it
    };
    for (const auto& c : cases) {
        SetToday(c.first);
        EXPECT_EQ(GetLatestTradingDate(), c.second) << c.first;
    }
    InstallCalendar(nullptr);
    SetToday(20240301);
    EXPECT_FALSE(GetLatestTradingDate().isValid());
}

TEST_F(CalendarOf2024Q1, ObservationDatesMoveToTradingDaysOfTheApplicationCalendar)
{
    ScriptedDialogs noDialogs;
    // 02-15 falls in the closure and moves to Monday 02-19.
    EXPECT_EQ(BuildObservationSchedule(QDate(2024, 2, 1), QDate(2024, 2, 20), 1, QString::fromUtf8("周")),
              "20240208_20240219_20240220");
    // 04-29 lies beyond the calendar's days: it keeps its date.
    EXPECT_EQ(BuildObservationSchedule(QDate(2024, 1, 31), QDate(2024, 5, 20), 0, QString::fromUtf8("月")),
              "20240229_20240329_20240429_20240520");
    InstallCalendar(nullptr);
    EXPECT_EQ(BuildObservationSchedule(QDate(2024, 2, 1), QDate(2024, 2, 20), 1, QString::fromUtf8("周")),
              "20240208_20240215_20240220");
}

TEST_F(CalendarOf2024Q1, YearFractionsInCalendarAndTradingDays)
{
    // Start Friday 01-05 (index 3); 01-08 is index 4, 01-04 index 2, 01-03 index 1.
    const QString dates = "20240108_20240104_20240103_20240105";
    std::vector<double> calendarDays;
    DatesToYearFractions(dates, "20240105", calendarDays, 0, 252);
    ASSERT_EQ(calendarDays.size(), 4u);
    EXPECT_DOUBLE_EQ(calendarDays[0], 3 / 365.0);
    EXPECT_DOUBLE_EQ(calendarDays[1], -1 / 365.0);
    EXPECT_DOUBLE_EQ(calendarDays[2], -2 / 365.0);
    EXPECT_DOUBLE_EQ(calendarDays[3], 0.0);

    std::vector<double> tradingDays;
    DatesToYearFractions(dates, "20240105", tradingDays, 1, 252);
    // One trading day back counts as NaN and stays; two back is dropped.
    ASSERT_EQ(tradingDays.size(), 3u);
    EXPECT_DOUBLE_EQ(tradingDays[0], 1 / 252.0);
    EXPECT_TRUE(std::isnan(tradingDays[1]));
    EXPECT_DOUBLE_EQ(tradingDays[2], 0.0);

    InstallCalendar(nullptr);
    std::vector<double> noCalendar;
    DatesToYearFractions("20240108", "20240105", noCalendar, 1, 252);
    ASSERT_EQ(noCalendar.size(), 1u);
    EXPECT_TRUE(std::isnan(noCalendar[0]));
}

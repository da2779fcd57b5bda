/*
 * Checks tenor texts such as 3M in both directions, date shifts, date and number validation, year
 * fractions, observation schedules and the display form of code lists. Most tests walk a table of
 * inputs and expected results. The functions that need a trading calendar receive one as a
 * callable, so the tests pass small calendars of their own with known gaps. Message boxes are
 * caught by a ScriptedDialogs object that lives for one case: its answer is set before the call
 * and the recorded request is examined afterwards.
 */
#include "foundation/TenorSchedule.h"

#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QList>

#include <cmath>
#include <map>

TEST(Tenors, DaysToTenorUsesTheLargestUnitThatDivides)
{
    // The units are trading days: 252 to a year, 22 to a month, 5 to a week. They are tried from
    // the largest down, so 110 is 5M although it is also 22 weeks, and 7, which none of them
    // divides, stays 7D. The sign is kept: -22 gives -1M.
    const std::pair<int, const char*> cases[] = {
        {252, "1Y"}, {504, "2Y"}, {44, "2M"}, {110, "5M"} /* 22 before 5 */, {10, "2W"},
        {7, "7D"},   {1, "1D"},   {0, "-"},   {-22, "-1M"}, {1260, "5Y"} /* also 5 x 252 */,
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysToTenor(c.first), QString::fromLatin1(c.second)) << c.first;
}

TEST(Tenors, TenorToDaysReadsEitherCaseAndPlainNumbers)
{
    // 3M is 3 x 22 = 66. A text without a unit counts as days, and whatever cannot be read gives
    // 0, the same result as empty text.
    const std::pair<const char*, int> cases[] = {
        {"3M", 66}, {"1y", 252}, {"2W", 10}, {"2w", 10}, {"7d", 7}, {"1Y", 252},
        {"5", 5},   {"10", 10},  {"", 0},    {"X", 0},   {"2X", 0}, {"M", 0}, {"xM", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TenorToDays(QString::fromLatin1(c.first)), c.second) << '"' << c.first << '"';
    // The two directions agree on every tenor DaysToTenor writes.
    for (int days : {1, 5, 7, 10, 22, 44, 66, 110, 252, 504})
        EXPECT_EQ(TenorToDays(DaysToTenor(days)), days) << days;
}

TEST(Tenors, IsTenorTextWantsUpperCaseUnits)
{
    // This check is stricter than TenorToDays: it refuses lower case, a missing unit, a sign, a
    // fraction and a trailing blank, so a text can fail here and still convert there.
    const std::pair<const char*, bool> cases[] = {
        {"3M", true}, {"10D", true}, {"1Y", true}, {"2W", true}, {"3m", false},
        {"M", false}, {"3", false},  {"-3M", false}, {"3M ", false}, {"1.5Y", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTenorText(QString::fromLatin1(c.first)), c.second) << '"' << c.first << '"';
}

TEST(Tenors, DateAfterTenorMovesByCalendarUnits)
{
    struct Case
    {
        const char* label;
        int32_t date;
        const char* tenor;
        bool backwards;
        const char* result;
    };
    // Units here are calendar units, not the 252, 22 and 5 trading days used above: 2w moves 14
    // days. The last character is taken as the unit when there is more than one, so "10" moves one
    // day, whereas TenorToDays reads it as ten. Date 0 gives "-", but an impossible date such as
    // 20240230 gives empty text.
    const Case cases[] = {
        {"month end cut to leap February", 20240131, "1M", false, "20240229"},
        {"year back", 20240315, "1Y", true, "20230315"},
        {"one-character tenor ignores backwards", 20240315, "5", true, "20240320"},
        {"one-character tenor across a month end", 20240330, "5", false, "20240404"},
        {"unknown unit: the digits before it are days", 20240315, "10", false, "20240316"},
        {"no date", 0, "1M", false, "-"},
        {"empty tenor gives the date", 20240315, "", false, "20240315"},
        {"days back over a year end", 20240102, "3D", true, "20231230"},
        {"weeks are calendar weeks", 20240101, "2w", false, "20240115"},
        {"leap day plus a year", 20240229, "1y", false, "20250228"},
        {"months back to a shorter month", 20240331, "1M", true, "20240229"},
        {"invalid date", 20240230, "1M", false, ""},
        {"unreadable count moves nothing", 20240315, "xM", false, "20240315"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateAfterTenor(c.date, QString::fromLatin1(c.tenor), c.backwards),
                  QString::fromLatin1(c.result))
            << c.label;
}

TEST(DateTexts, ValidDatesAndNonNegativeNumbers)
{
    // 2000 is a leap year and 1900 is not, by the century rule. The form must be exactly eight
    // digits, and year 0 does not exist.
    const std::pair<const char*, bool> dates[] = {
        {"20240229", true},  {"20230229", false}, {"20000229", true}, {"19000229", false},
        {"20240431", false}, {"20241231", true},  {"00010101", true}, {"00000101", false},
        {"20241301", false}, {"2024-01-01", false}, {"2024011", false}, {"", false},
    };
    for (const auto& c : dates)
        EXPECT_EQ(IsValidDateText(QString::fromLatin1(c.first)), c.second) << c.first;

    // Accepted are digits without a needless leading zero, optionally followed by a point and at
    // least one more digit.
    const std::pair<const char*, bool> numbers[] = {
        {"0", true},   {"12", true},  {"0.5", true},  {"12.25", true}, {"01", false},
        {"-1", false}, {"+1", false}, {".5", false},  {"1.", false},   {"", false}, {"1e3", false},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(IsNonNegativeNumber(QString::fromLatin1(c.first)), c.second) << '"' << c.first << '"';
}

TEST(YearFractions, CalendarDaysKeepNegativesTradingYearsDropThem)
{
    // Trading years of a stand-in calendar: (to - from) in days / daysPerYear.
    const TradingYearsFn byDays = [](int32_t from, int32_t to, double perYear) {
        // One date has no answer, to show what becomes of a NaN that the calendar function
        // returns.
        if (to == 20240105)
            return std::nan("");
        const QDate a = QDate::fromString(QString::number(from), "yyyyMMdd");
        const QDate b = QDate::fromString(QString::number(to), "yyyyMMdd");
        return a.daysTo(b) / perYear;
    };

    std::vector<double> out = {9.0};  // values are appended
    // Mode 0 counts calendar days over 365 and uses neither the 252 nor byDays. The empty part
    // between the two underscores is skipped, and the order of the list is kept: -1, 366 (2024 is
    // a leap year) and 5 days.
    DatesToYearFractions("20231231__20250101_20240106", "20240101", out, 0, 252, byDays);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 9.0);
    EXPECT_DOUBLE_EQ(out[1], -1 / 365.0);
    EXPECT_DOUBLE_EQ(out[2], 366 / 365.0);
    EXPECT_DOUBLE_EQ(out[3], 5 / 365.0);

    out.clear();
    // Mode 1 asks byDays with 10 days to the year: 20231231 gives -0.1, and 20240111 gives 10 / 10
    // = 1.
    DatesToYearFractions("20231231_20240105_20240111", "20240101", out, 1, 10, byDays);
    ASSERT_EQ(out.size(), 2u);  // the negative one is dropped, NaN stays
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_DOUBLE_EQ(out[1], 1.0);

    // An unreadable date is no date 0: it gives NaN in both modes.
    out.clear();
    DatesToYearFractions("2024013x_20240201", "20240101", out, 0, 252, byDays);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_DOUBLE_EQ(out[1], 31 / 365.0);
    out.clear();
    // An empty base date spoils the result just as an unreadable list entry does.
    DatesToYearFractions("20240111", "", out, 2, 10, byDays);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(std::isnan(out[0]));
}

namespace {
// Weekends are no trading days; dates outside 2024 are unknown to the calendar.
int32_t NextWeekday2024(int32_t date)
{
    QDate d = QDate::fromString(QString::number(date), "yyyyMMdd");
    // 0 is the answer for an unknown date; the schedule then has to keep the sample where it was.
    if (d.year() != 2024)
        return 0;
    // Qt numbers Saturday 6 and Sunday 7, so at most two steps are needed.
    while (d.dayOfWeek() > 5)
        d = d.addDays(1);
    return d.year() * 10000 + d.month() * 100 + d.day();
}

const char* kTitle = "观察日参数错误";
} // namespace

TEST(ObservationSchedule, SamplesByFrequencyAfterTheLockedOnes)
{
    struct Case
    {
        const char* label;
        QDate start, end;
        int lockCount;
        const char* frequency;
        const char* schedule;
    };
    const QDate jan1(2024, 1, 1), feb1(2024, 2, 1);
    // Samples lie one period apart from the start, and the end date closes the list. A sample
    // close to the end is dropped: 01-29 gives way to 02-01. A lock count of n starts the list at
    // the nth sample, so 0 and 1 give the same result. Stepping goes on from the unmoved date:
    // 06-01 is shown as 06-03, yet the next sample is 07-01 and not 07-03.
    const Case cases[] = {
        // 01-29 + 3 days is not before 02-01
        {"weekly", jan1, feb1, 1, "周", "20240108_20240115_20240122_20240201"},
        {"weekly code", jan1, feb1, 0, "1W", "20240108_20240115_20240122_20240201"},
        {"third sample locked", jan1, feb1, 3, "周", "20240122_20240201"},
        {"second sample locked", jan1, feb1, 2, "周", "20240115_20240122_20240201"},
        {"unknown frequency", jan1, feb1, 0, "季", "20240201"},
        // 02-26 + 7 days is not before 03-01
        {"fortnightly", jan1, QDate(2024, 3, 1), 1, "双周", "20240115_20240129_20240212_20240301"},
        {"fortnightly code", jan1, QDate(2024, 3, 1), 3, "2W", "20240212_20240301"},
        // From 31 January: 29 February, then the 29th of each later month
        {"monthly from a month end", QDate(2024, 1, 31), QDate(2024, 5, 31), 1, "月",
         "20240229_20240329_20240429_20240531"},
        // 2024-06-01 is a Saturday: moved to Monday 06-03; the end date is never moved
        {"moved to a trading day", QDate(2024, 5, 1), QDate(2024, 7, 20), 0, "1M",
         "20240603_20240701_20240720"},
        // 2025 is beyond the stand-in calendar: that sample keeps its date
        {"beyond the calendar", QDate(2024, 11, 30), QDate(2025, 3, 1), 0, "月",
         "20241230_20250130_20250301"},
        {"end before start", feb1, jan1, 0, "周", "20240101"},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        EXPECT_EQ(BuildObservationSchedule(c.start, c.end, c.lockCount, QString::fromUtf8(c.frequency),
                                           NextWeekday2024),
                  QString::fromLatin1(c.schedule))
            << c.label;
        // A valid schedule must not open a message box, not even for an unknown frequency.
        EXPECT_TRUE(dialogs.Seen().empty()) << c.label;
    }
}

TEST(ObservationSchedule, BadParametersAreToldAndGiveNothing)
{
    struct Case
    {
        const char* label;
        QDate start, end;
        int lockCount;
        const char* message;
    };
    const QDate jan1(2024, 1, 1), feb1(2024, 2, 1);
    // These dates give three weekly samples before the end date. A lock count of 3 therefore
    // passes in the test above and 4 is refused: the end date does not count as a sample.
    const Case cases[] = {
        {"no start", QDate(), feb1, 1, "无起始日"},
        {"no end", jan1, QDate(), 1, "无到期日"},
        {"neither: start first", QDate(), QDate(), 1, "无起始日"},
        {"more locked than samples", jan1, feb1, 4, "锁定观察数量大于以观察频率取样的日期数量!"},
        {"negative lock count", jan1, feb1, -1, "锁定观察数量大于以观察频率取样的日期数量!"},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        // The answer has to be scripted before the call that opens the box.
        dialogs.Button(QMessageBox::Ok);
        EXPECT_EQ(BuildObservationSchedule(c.start, c.end, c.lockCount, QString::fromUtf8("周"),
                                           NextWeekday2024),
                  QString())
            << c.label;
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(dialogs.Seen().size(), 1u) << c.label;
        const Dialogs::Request& box = dialogs.Seen().front();
        EXPECT_EQ(box.icon, QMessageBox::Critical) << c.label;
        EXPECT_EQ(box.parent, nullptr) << c.label;
        EXPECT_EQ(box.title, QString::fromUtf8(kTitle)) << c.label;
        EXPECT_EQ(box.text, QString::fromUtf8(c.message)) << c.label;
        EXPECT_EQ(box.buttons, QMessageBox::Ok) << c.label;
    }
}

TEST(CodeDisplay, ALineFeedBeforeEveryTenthCode)
{
    QList<QByteArray> codes;
    for (int i = 1; i <= 12; ++i)
        codes << QByteArray::number(600000 + i) + ".SH";
    // The line feed stands before the 1st and the 11th code, and the last code keeps its semicolon
    // too. An empty list gives no line feed at all.
    EXPECT_EQ(JoinCodesForDisplay(codes),
              "\n600001.SH;600002.SH;600003.SH;600004.SH;600005.SH;600006.SH;600007.SH;600008.SH;"
              "600009.SH;600010.SH;\n600011.SH;600012.SH;");
    EXPECT_EQ(JoinCodesForDisplay({}), "");
    EXPECT_EQ(JoinCodesForDisplay({"IF2406.CF"}), "\nIF2406.CF;");
}

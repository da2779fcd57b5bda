/*
 * Checks a packed date and time value, from its byte layout and bit fields to its text forms, and
 * the process-wide clock that supplies now and today. Most cases start from one sample moment and
 * compare the parts read back from it. The clock cases set an override of today, move the clock,
 * or both, then read through several functions to see which setting wins. Because those settings
 * outlive a test, the fixture resets them after each case.
 */
#include "foundation/DeskClock.h"
#include "foundation/PackedDateTime.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstring>

namespace {

// The override is process-wide: every case leaves it as it found it (0).
class PackedDateTimeTest : public ::testing::Test
{
protected:
    // GoogleTest runs this even when an assertion ended the test early, so a failure cannot leak a
    // moved clock into the next case.
    void TearDown() override
    {
        SetToday(0);
        MoveClockTo(0, 0);
    }
};

// 2024-03-15 at 09:30:05.123. The time is given as milliseconds of the day: 9 * 3600000 + 30 *
// 60000 + 5 * 1000 + 123 = 34205123.
PackedDateTime Sample()
{
    PackedDateTime v;
    v.Set(20240315, 34205123);
    return v;
}

} // namespace

TEST_F(PackedDateTimeTest, WireLayoutIsLittleEndianWithFixedBitField)
{
    const PackedDateTime v = Sample();
    unsigned char bytes[12];
    // Copying the raw bytes pins the offsets: year at 0, the packed field at 4 and the
    // milliseconds at 8. Moving a member would break data exchanged in this layout even if the
    // accessors still agreed with each other.
    std::memcpy(bytes, &v, sizeof bytes);
    // year 2024 = 0x07E8
    EXPECT_EQ(bytes[0], 0xE8);
    EXPECT_EQ(bytes[1], 0x07);
    // month 3 | day 15 << 5 | hour 9 << 10 | minute 30 << 15 | second 5 << 21
    const uint32_t packed = 3u | (15u << 5) | (9u << 10) | (30u << 15) | (5u << 21);
    uint32_t stored = 0;
    std::memcpy(&stored, bytes + 4, 4);
    EXPECT_EQ(stored, packed);
    // Built from single bytes, low byte first, so the check does not depend on the byte order of
    // the machine.
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), 123);
}

TEST_F(PackedDateTimeTest, SetRoundTripsDateAndMsOfDay)
{
    const PackedDateTime v = Sample();
    EXPECT_EQ(v.Year, 2024);
    EXPECT_EQ(v.Month(), 3u);
    EXPECT_EQ(v.Day(), 15u);
    EXPECT_EQ(v.Hour(), 9u);
    EXPECT_EQ(v.Minute(), 30u);
    EXPECT_EQ(v.Second(), 5u);
    EXPECT_EQ(v.Millisecond, 123);
    EXPECT_EQ(v.GetMsOfDay(), 34205123);
    EXPECT_EQ(v.GetDate(), 20240315);
    EXPECT_EQ(v.ToStringMs(), "20240315 09:30:05.123");
    EXPECT_EQ(v.TimeString(), "09:30:05");
    EXPECT_EQ(v.TimeStringMs(), "09:30:05.123");
    EXPECT_EQ(v.ToQTime(), QTime(9, 30, 5, 123));
}

TEST_F(PackedDateTimeTest, SettersMaskToFieldWidthAndKeepUnusedBits)
{
    PackedDateTime v;
    v.Packed = 0xF8000000u;  // the five unused high bits
    // 40 is 101000 in binary; the five bits of the day keep 01000, which is 8. A value out of
    // range wraps and does not spill into the hour.
    v.SetDay(40);
    EXPECT_EQ(v.Day(), 8u);
    // 70 is 1000110 in binary; the six bits of the minute keep 000110, which is 6.
    v.SetMinute(70);
    EXPECT_EQ(v.Minute(), 6u);
    v.SetMonth(12);
    v.SetHour(23);
    v.SetSecond(59);
    // Read after all five setters have run, so one that rewrote the whole word would be caught
    // here; the day is read again below for the same reason.
    EXPECT_EQ(v.Packed & 0xF8000000u, 0xF8000000u);
    EXPECT_EQ(v.Month(), 12u);
    EXPECT_EQ(v.Hour(), 23u);
    EXPECT_EQ(v.Second(), 59u);
    EXPECT_EQ(v.Day(), 8u);
}

TEST_F(PackedDateTimeTest, TextFormsOfEmptyAndFormatChoice)
{
    // A default-constructed value counts as empty, and its text forms give a dash instead of a
    // date made of zeros.
    const PackedDateTime empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.ToString("yyyy-MM-dd hh:mm:ss"), "-");
    EXPECT_EQ(empty.ToStringMs(), "-");
    EXPECT_EQ(empty.TimeString(), "-");
    EXPECT_EQ(empty.TimeStringMs(), "-");

    // One format string, matched exactly, selects the dashed date. The other strings tried, and
    // null, fall back to the compact form with the time.
    struct Case { const char* format; const char* expected; };
    const Case cases[] = {
        {"yyyy-MM-dd hh:mm:ss", "2024-03-15 09:30:05"},
        {"yyyyMMdd", "20240315 09:30:05"},
        {"YYYY-MM-DD HH:MM:SS", "20240315 09:30:05"},  // compared exactly, case included
        {"yyyy-MM-dd hh:mm:ss ", "20240315 09:30:05"},
        {"", "20240315 09:30:05"},
        {nullptr, "20240315 09:30:05"},
    };
    const PackedDateTime v = Sample();
    for (const Case& c : cases)
        EXPECT_EQ(v.ToString(c.format), c.expected) << (c.format ? c.format : "(null)");
}

TEST_F(PackedDateTimeTest, ClearEmptiesEveryByte)
{
    PackedDateTime v = Sample();
    // Sets the unused high bits too, which the field setters would leave in place, so Clear has to
    // zero the whole word.
    v.Packed |= 0xF8000000u;
    v.Clear();
    const PackedDateTime zero;
    // Compares the full object, so bytes outside the named fields count as well.
    EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0);
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(PackedDateTimeTest, FromText)
{
    // The date and the time are judged separately: one that is too short or null leaves its own
    // part of the start value as it was, while the other part is still taken.
    struct Case
    {
        const char* name;
        const char* date;
        const char* time;
        // Used together with an accepted time text: 14:05:09 is 50709000 ms, and 250 more gives
        // 50709250. A fraction in the text itself is ignored, and when the time is too short this
        // value is dropped too, so 999 leaves 34205123.
        int ms;
        int expectedDate;
        int expectedMsOfDay;
    };
    // Start value: 2024-03-15 09:30:05.123
    const Case cases[] = {
        {"date and time", "20230102", "14:05:09", 250, 20230102, 50709250},
        {"short time keeps the time", "20230102", "9:30:05", 999, 20230102, 34205123},
        {"no time keeps the time", "20230102", "", 0, 20230102, 34205123},
        {"characters past the eighth are ignored", "20230102xyz", "14:05:09.777", 1, 20230102, 50709001},
        {"non-digits read as 0 like atoi", "2023ab02", "xx:05:09", 0, 20230002, 309000},
        {"short date keeps the date", "202301", "14:05:09", 0, 20240315, 50709000},
        {"null date keeps the date", nullptr, "14:05:09", 0, 20240315, 50709000},
    };
    for (const Case& c : cases) {
        // A fresh start value for each case, since a part that FromText keeps would otherwise come
        // from the case before.
        PackedDateTime v = Sample();
        v.FromText(c.date, c.time, c.ms);
        EXPECT_EQ(v.GetDate(), c.expectedDate) << c.name;
        EXPECT_EQ(v.GetMsOfDay(), c.expectedMsOfDay) << c.name;
    }
}

TEST_F(PackedDateTimeTest, TodayOverride)
{
    // Taken before and after the clock is read; if midnight passes in between, either date is a
    // correct answer.
    const QDate before = QDate::currentDate();
    SetToday(20200102);
    EXPECT_EQ(GetToday(), 20200102);
    EXPECT_EQ(GetTodayDate(), QDate(2020, 1, 2));

    // Must be read before Now: the comparison of the two times below relies on this one being the
    // earlier.
    const PackedDateTime onToday = PackedDateTime::NowOnToday();
    const PackedDateTime now = PackedDateTime::Now();
    const QDate after = QDate::currentDate();
    EXPECT_EQ(onToday.GetDate(), 20200102);
    // Now keeps the clock's date (read twice in case midnight passed).
    const int nowDate = now.GetDate();
    EXPECT_TRUE(nowDate == before.toString("yyyyMMdd").toInt() || nowDate == after.toString("yyyyMMdd").toInt())
        << nowDate;
    // Same clock time of day, within the moment between the two reads.
    EXPECT_LE(onToday.GetMsOfDay(), now.GetMsOfDay());

    const PackedDateTime made = MakeTodayDateTime(QTime(14, 59, 58, 7));
    EXPECT_EQ(made.GetDate(), 20200102);
    EXPECT_EQ(made.TimeStringMs(), "14:59:58.007");

    SetToday(0);
    const int clockToday = GetToday();
    EXPECT_TRUE(clockToday == before.toString("yyyyMMdd").toInt()
                || clockToday == QDate::currentDate().toString("yyyyMMdd").toInt());
    // A negative day is not taken as an override either.
    SetToday(-5);
    EXPECT_NE(GetToday(), -5);
}

// A test moves the one clock: Now, NowOnToday and GetToday read the moved clock,
// which runs on from there; an override of today still wins for GetToday; a date of 0
// gives the machine's clock back.
TEST_F(PackedDateTimeTest, MovedClock)
{
    // The times are 14:59:59, the very start of a day, and 23:30, the first being 50400000 +
    // 3540000 + 59000 = 53999000 ms. Each lies more than five seconds before midnight, so the date
    // cannot change during the checks.
    const struct
    {
        int date;
        int msOfDay;
    } cases[] = {{20240306, 14 * 3600000 + 59 * 60000 + 59000}, {20240307, 0}, {20251231, 23 * 3600000 + 30 * 60000}};
    for (const auto& c : cases) {
        MoveClockTo(c.date, c.msOfDay);
        const PackedDateTime now = PackedDateTime::Now();
        EXPECT_EQ(now.GetDate(), c.date);
        EXPECT_GE(now.GetMsOfDay(), c.msOfDay);
        // The moved clock keeps running, so an exact match cannot be asked for; five seconds
        // leaves room for a slow machine.
        EXPECT_LT(now.GetMsOfDay(), c.msOfDay + 5000);
        EXPECT_EQ(GetToday(), c.date);
        EXPECT_EQ(PackedDateTime::NowOnToday().GetDate(), c.date);
        // Set on top of the moved clock: the override replaces the date, and the time of day still
        // comes from the moved clock.
        SetToday(20200102);
        EXPECT_EQ(GetToday(), 20200102);
        EXPECT_EQ(PackedDateTime::NowOnToday().GetDate(), 20200102);
        EXPECT_GE(PackedDateTime::NowOnToday().GetMsOfDay(), c.msOfDay);
        // What windows show as "now": the set day with the moved clock's time.
        const QTime start = QTime::fromMSecsSinceStartOfDay(c.msOfDay);
        const QDateTime shown = ClockDateTime();
        EXPECT_EQ(shown.date(), QDate(2020, 1, 2));
        EXPECT_GE(shown.time(), start);
        EXPECT_LT(start.msecsTo(shown.time()), 5000);
        EXPECT_GE(ClockTime(), start);
        EXPECT_LT(start.msecsTo(ClockTime()), 5000);
        // Drops the override and leaves the clock moved. Without this the next round would read
        // 20200102 from GetToday where it expects its own date.
        SetToday(0);
        EXPECT_EQ(ClockDateTime().date(), IntToDate(c.date));
    }
    MoveClockTo(0, 0);
    EXPECT_EQ(GetToday(), QDate::currentDate().toString("yyyyMMdd").toInt());
}

TEST_F(PackedDateTimeTest, DatesAndEpochSeconds)
{
    EXPECT_EQ(IntToDate(20240229), QDate(2024, 2, 29));
    // A day that does not exist gives an invalid QDate and is not carried over to 1 March.
    EXPECT_FALSE(IntToDate(20230229).isValid());
    EXPECT_FALSE(IntToDate(0).isValid());

    // The expected seconds are built in local time as well, so the test holds in whatever time
    // zone the machine uses.
    const QDateTime midnight(QDate(2024, 3, 15), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(DateToTime(20240315), midnight.toSecsSinceEpoch());

    const PackedDateTime v = Sample();
    const QDateTime local(QDate(2024, 3, 15), QTime(9, 30, 5), Qt::LocalTime);
    // The sample's 123 ms are absent from the expected value: ToTime gives whole seconds.
    EXPECT_EQ(v.ToTime(), local.toSecsSinceEpoch());
}

TEST_F(PackedDateTimeTest, LeapYears)
{
    struct Case { unsigned year; bool leap; };
    // Century years are the edge: 1900 and 2100 divide by 100 but not by 400 and are common years,
    // while 2000 and 2400 are leap years.
    const Case cases[] = {{2000, true}, {1900, false}, {2024, true}, {2023, false}, {2100, false}, {2400, true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

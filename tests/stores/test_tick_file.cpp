/*
 * Loads tick CSV fixtures into a time-ordered map and checks the order, the converted fields, the
 * rejected rows and the return value. The return value counts the rows read, kept or not, and -1
 * stands for a file that gave no rows. Rejected rows go to the optional issue list and to the log,
 * while rows of unknown codes are dropped. Tests that load ticks first create the securities that
 * the codes are looked up in. One test also writes a tick out as a row and loads it again.
 */
#include "stores/TickFile.h"

#include "TradingTestSupport.h"
#include "foundation/TypedCsv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cfloat>
#include <cmath>
#include <iterator>
#include <string>

using namespace TradingTest;

namespace {

// Returns a temporary whose c_str() lasts until the end of the full expression, which is long
// enough for a load call that takes it directly.
std::string Fixture(const char* name)
{
    return std::string(VELK_TEST_DATA_DIR) + "/ticks/" + name;
}

// The pointers are borrowed from the timeline, which keeps ownership; they are good only while it
// lives and keeps the entries.
std::vector<const Tick*> InOrder(const TickTimeline& ticks)
{
    std::vector<const Tick*> out;
    for (const auto& entry : ticks)
        out.push_back(entry.second.get());
    return out;
}

} // namespace

TEST(TickFile, EqualTimesKeepFileOrderAndUnknownCodesAreCountedButDropped)
{
    Securities securities;
    TickTimeline ticks;
    // Five rows are read and four ticks kept: the count includes the row whose code is unknown.
    EXPECT_EQ(LoadTickCsv(Fixture("same_time.csv").c_str(), ticks), 5);

    const auto order = InOrder(ticks);
    ASSERT_EQ(order.size(), 4u);  // 999999.SH names no security
    EXPECT_EQ(order[0]->Instrument, kFutures);  // 09:30:00.000
    EXPECT_EQ(order[1]->Instrument, kSzStock);  // 09:30:01.499
    EXPECT_EQ(order[2]->Instrument, kStock);    // 09:30:01.500, first in the file
    EXPECT_EQ(order[2]->Last, 10.05);
    EXPECT_EQ(order[3]->Instrument, kStock);    // bare code: Shanghai
    EXPECT_EQ(order[3]->Last, 10.07);
}

TEST(TickFile, LoadedTickCarriesOnlyTheFileColumns)
{
    Securities securities;
    TickTimeline ticks;
    ASSERT_EQ(LoadTickCsv(Fixture("same_time.csv").c_str(), ticks), 5);
    // The vector is a temporary, but the tick it points to belongs to the timeline, so the
    // reference stays good.
    const Tick& t = *InOrder(ticks)[0];
    EXPECT_EQ(t.Status, MS_Normal);
    EXPECT_EQ(t.Source, DS_CSV);
    EXPECT_EQ(t.PreClose, 5000.0);
    EXPECT_EQ(t.PreSettle, 5010.2);
    EXPECT_EQ(t.Last, 5020.4);
    EXPECT_EQ(t.Volume, 7);
    EXPECT_EQ(t.AskPrice[0], 5020.6);
    EXPECT_EQ(t.AskVolume[0], 2);
    EXPECT_EQ(t.BidPrice[0], 5020.2);
    EXPECT_EQ(t.BidVolume[0], 3);
    EXPECT_EQ(t.UpdateTime.GetDate(), 20210601);
    // 09:30 is 34,200 seconds, or 34,200,000 ms after midnight.
    EXPECT_EQ(t.UpdateTime.GetMsOfDay(), (9 * 3600 + 30 * 60) * 1000);
    // Everything else zero, not NaN: the file has no such columns.
    EXPECT_EQ(t.High, 0.0);
    EXPECT_EQ(t.Low, 0.0);
    EXPECT_EQ(t.Open, 0.0);
    EXPECT_EQ(t.OpenInterest, 0);
    // The file holds one book level, so indexes 1 to 4 have no source.
    EXPECT_EQ(t.AskPrice[1], 0.0);
    EXPECT_EQ(t.BidVolume[4], 0);
}

TEST(TickFile, MalformedRowsAreReportedAndSkipped)
{
    Securities securities;
    TickTimeline ticks;
    std::vector<CsvRowIssue> issues;
    // Taken before the load, so that the log checks below look only at messages written since.
    const int mark = TestLog::Mark();
    EXPECT_EQ(LoadTickCsv(Fixture("malformed.csv").c_str(), ticks, &issues), 13);

    const auto order = InOrder(ticks);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0]->Last, 10.05);
    EXPECT_EQ(order[1]->Last, 10.09);  // fields past the last column are ignored

    std::vector<int> lines;
    for (const CsvRowIssue& issue : issues)
        lines.push_back(issue.line);
    EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    const struct { int line; const char* says; } reasons[] = {
        {4, "missing field 8"}, {5, "'abc' is not a number"}, {6, "not yyyymmdd"}, {7, "not yyyymmdd"},
        {8, "not hh:mm:ss"}, {9, "millisecond 1500"}, {10, "not an int32"}, {11, "not an int32"},
        {12, "longer than 31"}, {13, "'' is not a number"}, {14, "missing field 2"},
    };
    for (const auto& r : reasons) {
        const auto it = std::find_if(issues.begin(), issues.end(), [&](const CsvRowIssue& i) { return i.line == r.line; });
        // Has to stop the test on a miss, as the next check dereferences the iterator. Only part
        // of the reason is compared, so the wording around it is free.
        ASSERT_NE(it, issues.end()) << r.line;
        EXPECT_NE(it->reason.find(r.says), std::string::npos) << "line " << r.line << ": " << it->reason;
    }
    EXPECT_TRUE(Logged(mark, "malformed.csv line 5 skipped"));
    EXPECT_TRUE(Logged(mark, "malformed.csv line 9 skipped"));
}

TEST(TickFile, WindowsLineEndsReadLikeUnixOnes)
{
    Securities securities;
    TickTimeline ticks;
    std::vector<CsvRowIssue> issues;
    EXPECT_EQ(LoadTickCsv(Fixture("crlf.csv").c_str(), ticks, &issues), 2);
    // A carriage return left on a line would sit in its last field; no issue and two ticks show
    // that it does no harm.
    EXPECT_TRUE(issues.empty());
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(InOrder(ticks)[1]->BidVolume[0], 500);
}

TEST(TickFile, FilesWithoutRowsGiveMinusOneAndLeaveTheMapAlone)
{
    Securities securities;
    TickTimeline ticks;
    ASSERT_EQ(LoadTickCsv(Fixture("crlf.csv").c_str(), ticks), 2);
    // The map already holds two ticks, so these checks also show that a load without rows neither
    // clears nor changes it.
    for (const char* name : {"empty.csv", "header_only.csv", "no_such_file.csv"}) {
        EXPECT_EQ(LoadTickCsv(Fixture(name).c_str(), ticks), -1) << name;
        EXPECT_EQ(ticks.size(), 2u) << name;
    }
    EXPECT_EQ(LoadTickCsv(nullptr, ticks), -1);

    // A line of other columns is read, reported, and gives no tick.
    std::vector<CsvRowIssue> issues;
    // Gives 1 and not -1: the row was read, even though it made no tick. Callers cannot take a
    // positive result as proof of new ticks.
    EXPECT_EQ(LoadTickCsv(Fixture("wrong_columns.csv").c_str(), ticks, &issues), 1);
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_EQ(issues.size(), 1u);
}

TEST(TickFile, RowsWrittenFromTicksReadBack)
{
    Securities securities;
    Tick tick;
    tick.Instrument = kFutures;
    // 14:59:58.007 is 53,998 seconds and 7 ms. The row splits it into the text 14:59:58 and a
    // separate millisecond field, and loading joins them again.
    tick.UpdateTime.Set(20210601, (14 * 3600 + 59 * 60 + 58) * 1000 + 7);
    tick.PreClose = 5000;
    tick.PreSettle = DBL_MAX;  // "no price" of some feeds
    tick.Last = 5020.4;
    tick.AskPrice[0] = 5020.6;
    tick.BidPrice[0] = std::nan("");
    tick.Volume = 11;
    tick.AskVolume[0] = 4;
    tick.BidVolume[0] = 5;

    TickCsvRow row;
    // Clears the row before ToCsvRow fills it, so that bytes it leaves alone are zero and not
    // stack contents.
    std::memset(&row, 0, sizeof row);
    tick.ToCsvRow(row);
    EXPECT_STREQ(row.Date, "20210601");
    EXPECT_STREQ(row.InnerCode, "IF2106.CFE");
    EXPECT_STREQ(row.Time, "14:59:58");
    EXPECT_EQ(row.Millisecond, 7);
    EXPECT_EQ(row.PreSettlePrice, -1.0);
    EXPECT_TRUE(std::isnan(row.BidPrice1));
    EXPECT_EQ(row.LastPrice, 5020.4);

    QTemporaryDir dir;
    const std::string path = dir.filePath("export.csv").toStdString();
    {
        // The inner block destroys the writer before the load below opens the same path.
        TypedCsvWriter writer(path.c_str(), std::ios::trunc);
        // The row is passed as raw bytes, so the compiler does not tie it to kTickCsvHeader; the
        // two have to describe the same columns.
        ASSERT_TRUE(writer.Write({reinterpret_cast<char*>(&row)}, kTickCsvHeader));
    }
    TickTimeline ticks;
    ASSERT_EQ(LoadTickCsv(path.c_str(), ticks), 1);
    const Tick& back = *ticks.begin()->second;
    EXPECT_EQ(back.Instrument, kFutures);
    EXPECT_EQ(back.UpdateTime.GetMsOfDay(), tick.UpdateTime.GetMsOfDay());
    // The trip is not lossless: DBL_MAX was written as -1 and comes back as -1. NaN, in contrast,
    // survives as NaN.
    EXPECT_EQ(back.PreSettle, -1.0);
    EXPECT_TRUE(std::isnan(back.BidPrice[0]));
    EXPECT_EQ(back.AskVolume[0], 4);
}

// The result is the length without the terminating NUL. Fifteen characters and the NUL fill the
// buffer exactly; sixteen do not fit and give -1.
TEST(TickFile, FormatShortNeverWritesPastSixteenBytes)
{
    char buffer[16];
    EXPECT_EQ(FormatShort(buffer, "%d%02d%02d", 2021, 6, 1), 8);
    EXPECT_STREQ(buffer, "20210601");
    EXPECT_EQ(FormatShort(buffer, "%s", "123456789012345"), 15);
    EXPECT_EQ(FormatShort(buffer, "%s", "1234567890123456"), -1);
}

TEST(TickFile, UnreadableLinesAreReportedAndTheRowsAfterThemStillRead)
{
    Securities securities;
    TickTimeline ticks;
    std::vector<CsvRowIssue> issues;
    const int mark = TestLog::Mark();
    // Nine rows are six issues plus three ticks, so an overlong line counts as one row and gives
    // one issue, not one per piece.
    EXPECT_EQ(LoadTickCsv(Fixture("unreadable_lines.csv").c_str(), ticks, &issues), 9);

    const auto order = InOrder(ticks);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->Last, 10.05);
    EXPECT_TRUE(std::isnan(order[1]->Last));  // "nan": the price the tick does not have
    EXPECT_EQ(order[1]->AskPrice[0], 10.09);
    EXPECT_EQ(order[2]->Last, 10.10);  // after the overlong line

    // "nan" is accepted as a price, infinities are not. 4294967396 is 2^32 + 100 and would pass as
    // 100 if cut to 32 bits; 1e400 is beyond the range of a double.
    const struct { int line; const char* says; } expected[] = {
        {3, "longer than 1023 characters"}, {4, "NUL byte"}, {5, "'inf' is not a number"},
        {6, "'-inf' is not a number"}, {7, "'4294967396' is not an int32"}, {8, "'1e400' is not a number"},
    };
    // Asserted before the loop, which indexes both lists with the same i and so also fixes the
    // order of the issues.
    ASSERT_EQ(issues.size(), std::size(expected));
    for (size_t i = 0; i < issues.size(); ++i) {
        EXPECT_EQ(issues[i].line, expected[i].line);
        EXPECT_NE(issues[i].reason.find(expected[i].says), std::string::npos)
            << "line " << issues[i].line << ": " << issues[i].reason;
        EXPECT_TRUE(Logged(mark, QString("unreadable_lines.csv line %1 skipped").arg(expected[i].line)))
            << expected[i].line;
    }
}

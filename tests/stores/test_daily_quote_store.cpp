/*
 * Exercises daily quotes at three levels: a date-ordered series searched by day, a store that
 * answers date ranges for a security or product text, and a CSV reader that appends rows to the
 * caller's vector. The series tests build records in memory, the store tests run on a fixture
 * database per backend, and the CSV tests read data files. Security codes are looked up in a
 * globally installed manager, so a Securities object has to be alive around a range or CSV call. A
 * range call returns a count and hands back a pointer to the first record; several tests preload
 * that pointer with a local marker's address, which tells "left alone" from "set to null".
 */
#include "StoreTestSupport.h"

#include "app/Facade.h"
#include "stores/DailyQuoteStore.h"
#include "stores/SecuInfoManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

using StoreTest::LogCapture;
using TestDb::Backend;

namespace {

constexpr INSTRUMENT kPufa = 180000000000600000LL;      // 600000.SH
constexpr INSTRUMENT kPingan = 280000000000000001LL;    // 000001.SZ
constexpr INSTRUMENT kEtf50 = 140000000000510050LL;     // 510050.SH
constexpr INSTRUMENT kIf2106 = 310805210600000000LL;
constexpr INSTRUMENT kIf2107 = 310805210700000000LL;

// Fills four fields and leaves the others as SecuInfo's construction leaves them. The copy into
// Code has no bound, so a code has to fit there with its terminating NUL.
SecuInfo Security(INSTRUMENT id, const char* code, uint8_t cls, uint8_t market)
{
    SecuInfo s;
    s.Id = id;
    std::strcpy(s.Code, code);
    s.SecurityClass = cls;
    s.Market = market;
    return s;
}

// The securities of the fixtures, installed for the life of the object; the
// two IF contracts in this order.
class Securities
{
public:
    Securities()
    {
        manager.AddSecuInfo(Security(kPufa, "600000", SECU_STOCK, MARKET_SSE));
        manager.AddSecuInfo(Security(kPingan, "000001", SECU_STOCK, MARKET_SZSE));
        manager.AddSecuInfo(Security(kEtf50, "510050", SECU_FUND, MARKET_SSE));
        manager.AddSecuInfo(Security(kIf2106, "IF2106", SECU_FUTURES, MARKET_CFFEX));
        manager.AddSecuInfo(Security(kIf2107, "IF2107", SECU_FUTURES, MARKET_CFFEX));
        // The global pointer refers to a member of this object, so the object must stay where it
        // is while installed; a copy would also uninstall the manager when it is destroyed.
        InstallSecuInfoManager(&manager);
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the manager still exists.
    ~Securities() { InstallSecuInfoManager(nullptr); }

private:
    SecuInfoManager manager;
};

// A series over records dated from `first`, one a day (days past 28 roll on
// without regard to the calendar: only the order matters here).
struct SeriesOfDays
{
    // Each record's Volume is its index, and its day is first + i * step: count 3 from 20210104
    // with step 2 gives 04, 06 and 08.
    SeriesOfDays(int count, int32_t first, int step = 1)
    {
        for (int i = 0; i < count; ++i) {
            DailyQuote q;
            q.TradeDay = first + i * step;
            q.Volume = i;
            records.push_back(q);
            // The series is handed the address of the element just stored, so that element must
            // not move when later ones are added.
            series.Append(&records.back());
        }
    }
    // A deque keeps references to its elements valid across push_back; a vector could reallocate
    // and leave the addresses given to the series dangling.
    std::deque<DailyQuote> records;
    DailyQuoteSeries series;
};

} // namespace

// Search answers a pair: the index of the last record on or before the day, and of the first on or
// after it. A day with a record gives the same index twice, and 05, between 04 and 06, gives (0,
// 1). Off the ends the missing side is -1 or the count: (-1, 0) before the first, (2, 3) after the
// last of three. An empty series answers (-1, 0).
TEST(DailyQuoteSeries, SearchAnswersTheCalendarPairs)
{
    SeriesOfDays s(3, 20210104, 2);  // 04, 06, 08
    EXPECT_EQ(s.series.Search(20210104), std::make_pair(0, 0));
    EXPECT_EQ(s.series.Search(20210105), std::make_pair(0, 1));
    EXPECT_EQ(s.series.Search(20210108), std::make_pair(2, 2));
    EXPECT_EQ(s.series.Search(20210101), std::make_pair(-1, 0));
    EXPECT_EQ(s.series.Search(20210109), std::make_pair(2, 3));
    EXPECT_EQ(DailyQuoteSeries().Search(20210101), std::make_pair(-1, 0));
}

namespace {
// One call of Range and its expected answer. Both ends of the range are inclusive.
struct RangeCase
{
    const char* name;
    int count;         // records dated 20200001 + i
    int32_t first;
    int32_t last;
    int32_t expected;
    // Can be set although expected is 0: a range whose last day lies before its first still moves
    // the pointer to the record of the first day.
    int firstIndex;    // index of the first answered record, -1 for none
};

// Each situation but the empty one is run on a series of 150 and one of 50 records, with the same
// rule expected of both. In the first row 20200051 is index 50 and 20200150 is index 149, so the
// count is 149 - 50 + 1 = 100. In LongSeriesLastBeforeFirst, 20200080 is index 79 and the count is
// 0.
const RangeCase kRangeCases[] = {
    {"LongSeriesCountsTheLastDay", 150, 20200051, 20200150, 100, 50},
    {"ShortSeriesCountsTheLastDay", 50, 20200011, 20200050, 40, 10},
    {"LongSeriesInside", 150, 20200001, 20200010, 10, 0},
    {"ShortSeriesInside", 50, 20200001, 20200010, 10, 0},
    {"LongSeriesAllEarlier", 150, 20210101, 20210131, 0, -1},
    {"ShortSeriesAllEarlier", 50, 20210101, 20210131, 0, -1},
    {"LongSeriesBeforeTheFirst", 150, 20190101, 20200002, 2, 0},
    {"ShortSeriesBeforeTheFirst", 50, 20190101, 20200002, 2, 0},
    {"LongSeriesLastBeforeFirst", 150, 20200080, 20200010, 0, 79},
    {"ShortSeriesLastBeforeFirst", 50, 20200040, 20200010, 0, 39},
    {"Empty", 0, 20200001, 20200010, 0, -1},
};

class SeriesRange : public ::testing::TestWithParam<RangeCase>
{
};
} // namespace

TEST_P(SeriesRange, CountsTheRecordsOfTheRange)
{
    const RangeCase& c = GetParam();
    SeriesOfDays s(c.count, 20200001);
    // Its address is a value Range cannot produce by itself, so finding it in out afterwards
    // proves that out was not written.
    const DailyQuoteRef marker = nullptr;
    const DailyQuoteRef* out = &marker;
    EXPECT_EQ(s.series.Range(c.first, c.last, out), c.expected);
    if (c.firstIndex < 0) {
        EXPECT_EQ(out, &marker);
    } else {
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(out, &marker);
        // Checked even when the expected count is 0, where the loop below does not run and this is
        // the only look at the position answered.
        EXPECT_EQ((*out)->TradeDay, 20200001 + c.firstIndex);
        for (int k = 0; k < c.expected; ++k)
            EXPECT_EQ(out[k]->TradeDay, 20200001 + c.firstIndex + k);
    }
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SeriesRange, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

namespace {
// GoogleTest builds a new fixture object for each test, so each starts with a store that has
// loaded nothing and a newly created database.
class DailyQuoteStoreDb : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<StoreTest::InstalledDb>(GetParam(), QStringList{"daily_quote_fixture.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }

    // Members are destroyed in reverse order: the store goes first, then the database, and the
    // securities last, so neither global is withdrawn while the store still exists.
    Securities securities;
    std::unique_ptr<StoreTest::InstalledDb> db;
    DailyQuoteStore store;
};
} // namespace

TEST_P(DailyQuoteStoreDb, SecurityRangeComesFromTheDatabaseInDateOrder)
{
    const DailyQuoteRef* out = nullptr;
    // Four calendar days but three records: 20210107 has none for this security and is passed
    // over, not filled in.
    ASSERT_EQ(store.GetRange("600000", 20210105, 20210108, out), 3);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0]->TradeDay, 20210105);
    EXPECT_EQ(out[1]->TradeDay, 20210106);
    EXPECT_EQ(out[2]->TradeDay, 20210108);
    EXPECT_EQ(out[0]->Instrument, kPufa);
    EXPECT_DOUBLE_EQ(out[2]->Close, 10.6);
    EXPECT_DOUBLE_EQ(out[2]->PreClose, 10.4);
    EXPECT_EQ(out[2]->Volume, 5000);
    EXPECT_DOUBLE_EQ(out[2]->Amount, 53000);

    // An earlier answer stays valid after later ones.
    const DailyQuoteRef* again = nullptr;
    // The code with its market suffix names the same security as the bare code. This range ends
    // the day before the first one began, so it asks for a record not answered yet.
    ASSERT_EQ(store.GetRange("600000.SH", 20210101, 20210104, again), 1);
    EXPECT_EQ(again[0]->TradeDay, 20210104);
    EXPECT_EQ(out[2]->TradeDay, 20210108);
}

// Tells three empty outcomes apart. A known security without quotes gives 0 and leaves out alone;
// a text that names nothing installed gives -1 and leaves it alone too; a product text gives 0 and
// sets out to null.
TEST_P(DailyQuoteStoreDb, RangesWithoutQuotesOrOfUnknownTexts)
{
    const DailyQuoteRef marker = nullptr;
    const DailyQuoteRef* out = &marker;
    EXPECT_EQ(store.GetRange("600000", 20220101, 20221231, out), 0);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(store.GetRange("510050", 20210101, 20211231, out), 0);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(store.GetRange("NOSUCH", 20210101, 20211231, out), -1);
    EXPECT_EQ(store.GetRange("IF2199", 20210101, 20211231, out), -1);
    EXPECT_EQ(out, &marker);

    // The product ranges below are answered from the series built here.
    store.LoadClassSeries();
    EXPECT_EQ(store.GetRange("IF", 20210108, 20210104, out), 0);
    EXPECT_EQ(out, nullptr);
    // Set back to the marker, since out is already null from the call before and the next check
    // would otherwise pass without a write.
    out = &marker;
    EXPECT_EQ(store.GetRange("IH", 20210101, 20211231, out), 0);
    EXPECT_EQ(out, nullptr);
}

// The product series holds one record a day, that of the contract with the largest volume; on a
// tie the contract added to the security manager first wins, which is why Securities fixes their
// order.
TEST_P(DailyQuoteStoreDb, ProductSeriesTakesTheMostTradedContractOfEachDay)
{
    EXPECT_TRUE(store.LoadClassSeries());
    const DailyQuoteSeries* series = store.FindTypeSeries(10);
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->Count(), 4);
    struct Day
    {
        int32_t day;
        INSTRUMENT contract;
        int64_t volume;
    } expected[] = {{20210104, kIf2106, 100},
                    {20210105, kIf2107, 120},
                    {20210106, kIf2106, 90},  // equal volumes: the contract loaded first
                    {20210107, kIf2107, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(series->At(i)->TradeDay, expected[i].day) << i;
        EXPECT_EQ(series->At(i)->Instrument, expected[i].contract) << i;
        EXPECT_EQ(series->At(i)->Volume, expected[i].volume) << i;
    }
    // A type without quotes still has a series, an empty one, so a null answer is not how "no
    // records" is told.
    ASSERT_NE(store.FindTypeSeries(9), nullptr);
    EXPECT_EQ(store.FindTypeSeries(9)->Count(), 0);

    const DailyQuoteRef* out = nullptr;
    // The product text is served from the same series: the two days are entries 1 and 2 of the
    // table above, so the contract changes within one answer.
    ASSERT_EQ(store.GetRange("IF", 20210105, 20210106, out), 2);
    EXPECT_EQ(out[0]->Instrument, kIf2107);
    EXPECT_DOUBLE_EQ(out[1]->Close, 5006);

    // A second build keeps the first series.
    db->Exec("delete from daily_quote");
    // The table is empty by now, so a series built anew would count 0; the same pointer with 4
    // records shows that nothing was rebuilt, and pointers handed out earlier stay good.
    store.BuildTypeSeries(10);
    EXPECT_EQ(store.FindTypeSeries(10), series);
    EXPECT_EQ(series->Count(), 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, DailyQuoteStoreDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

TEST(DailyQuoteStore, InstanceIsOneStoreForTheProcess)
{
    // Needed beside the comparison below, which two null pointers would pass as well.
    EXPECT_NE(DailyQuoteStore::Instance(), nullptr);
    EXPECT_EQ(DailyQuoteStore::Instance(), DailyQuoteStore::Instance());
}

// The security is installed, so its text is known and the answer is 0, not the -1 of an unknown
// text; the missing database alone does not make the call fail.
TEST(DailyQuoteStore, WithoutDatabaseASecurityHasNoQuotes)
{
    Securities securities;
    InstallDatabase(nullptr);
    DailyQuoteStore store;
    const DailyQuoteRef marker = nullptr;
    const DailyQuoteRef* out = &marker;
    EXPECT_EQ(store.GetRange("600000", 20210101, 20211231, out), 0);
    EXPECT_EQ(out, &marker);
}

TEST(DailyQuoteCsv, TenRowsWithTwoUnknownCodes)
{
    Securities securities;
    // Created before the read so that it catches the messages the read logs.
    LogCapture log;
    std::vector<DailyQuote> quotes(1);  // appended after what the caller holds
    // The return value counts the rows dropped, not those read: of ten rows two are dropped and
    // eight appended, which with the caller's own element makes nine.
    EXPECT_EQ(DailyQuote_CSV(StoreTest::DataPath("daily_quotes_ten_rows.csv"), quotes), 2);
    ASSERT_EQ(quotes.size(), 9u);
    EXPECT_TRUE(log.Contains("Invalid SecuCode:999999 in DailyQuote_CSV"));
    EXPECT_TRUE(log.Contains("Invalid SecuCode:NOPE in DailyQuote_CSV"));
    EXPECT_EQ(log.Count("Invalid SecuCode:"), 2);

    // Index 0 is the element the caller already held, so the file's first row is at 1.
    const DailyQuote& first = quotes[1];
    EXPECT_EQ(first.TradeDay, 20210104);
    EXPECT_EQ(first.Instrument, kPufa);
    EXPECT_DOUBLE_EQ(first.PreClose, 9.95);
    EXPECT_DOUBLE_EQ(first.Open, 10.0);
    EXPECT_DOUBLE_EQ(first.High, 10.2);
    EXPECT_DOUBLE_EQ(first.Low, 9.9);
    EXPECT_DOUBLE_EQ(first.Close, 10.1);
    EXPECT_EQ(first.Volume, 1000);
    EXPECT_DOUBLE_EQ(first.Amount, 10100.5);
    EXPECT_EQ(first.Deal, 10);
    const DailyQuote& etf = quotes[3];
    EXPECT_EQ(etf.Instrument, kEtf50);
    EXPECT_DOUBLE_EQ(etf.IOPV, 3.521);
    const DailyQuote& future = quotes[4];
    EXPECT_EQ(future.Instrument, kIf2106);
    EXPECT_DOUBLE_EQ(future.PreSettle, 5000);
    EXPECT_DOUBLE_EQ(future.Settle, 5004);
    EXPECT_EQ(future.OpenInterest, 2001);
    EXPECT_EQ(quotes[5].Instrument, kIf2106);  // found under code and market as well
    EXPECT_EQ(quotes[6].Instrument, kPingan);
}

TEST(DailyQuoteCsv, HeaderLineIsReadAsARowAndDropped)
{
    Securities securities;
    LogCapture log;
    std::vector<DailyQuote> quotes;
    // The header takes the path of any row with an unknown code: it is logged and counts as the
    // one drop.
    EXPECT_EQ(DailyQuote_CSV(StoreTest::DataPath("daily_quotes_with_header.csv"), quotes), 1);
    EXPECT_EQ(quotes.size(), 2u);
    EXPECT_TRUE(log.Contains("Invalid SecuCode:4SecuCode in DailyQuote_CSV"));
}

TEST(DailyQuoteCsv, MalformedLinesAreReportedAndSkipped)
{
    Securities securities;
    LogCapture log;
    std::vector<DailyQuote> quotes;
    // The eight drops are the five malformed lines, two rows with an empty code and one with an
    // unknown code, each checked in the log below.
    EXPECT_EQ(DailyQuote_CSV(StoreTest::DataPath("daily_quotes_malformed.csv"), quotes), 8);
    ASSERT_EQ(quotes.size(), 3u);
    EXPECT_EQ(quotes[0].TradeDay, 20210104);
    EXPECT_EQ(quotes[1].TradeDay, 20210111);  // blanks around fields, extra fields ignored
    EXPECT_DOUBLE_EQ(quotes[1].PreClose, 10.6);
    EXPECT_DOUBLE_EQ(quotes[1].Amount, 9000);
    EXPECT_EQ(quotes[2].TradeDay, 20210112);  // CR LF line end
    EXPECT_EQ(quotes[2].OpenInterest, 0);
    for (const DailyQuote& q : quotes)
        EXPECT_EQ(q.Instrument, kPufa);

    for (int line : {3, 4, 5, 9, 10})
        EXPECT_TRUE(log.Contains(QString("Malformed line %1 in DailyQuote_CSV:").arg(line))) << line;
    EXPECT_EQ(log.Count("Invalid SecuCode: in DailyQuote_CSV"), 2);  // the empty line and ",,,,,,"
    EXPECT_TRUE(log.Contains("Invalid SecuCode:600000600000600 in DailyQuote_CSV"));
}

TEST(DailyQuoteCsv, ValuesOutOfRangeOrNotFiniteAndUnreadableLinesAreDroppedNeverClamped)
{
    Securities securities;
    LogCapture log;
    std::vector<DailyQuote> quotes;
    // Deal, Volume and OpenInterest beyond their types, nan and inf prices, an
    // amount beyond a double, a NUL byte, an overlong comment and data line.
    EXPECT_EQ(DailyQuote_CSV(StoreTest::DataPath("quote_files/unreadable_lines.csv"), quotes), 10);
    ASSERT_EQ(quotes.size(), 2u);
    EXPECT_EQ(quotes[0].TradeDay, 20210104);
    EXPECT_EQ(quotes[1].TradeDay, 20210118);  // read on after the overlong lines
    EXPECT_EQ(quotes[1].Deal, 30);
    for (int line : {2, 3, 4, 8, 9, 10, 11})
        EXPECT_TRUE(log.Contains(QString("unreadable_lines.csv line %1 skipped").arg(line))) << line;
    for (int line : {5, 6, 7})
        EXPECT_TRUE(log.Contains(QString("Malformed line %1 in DailyQuote_CSV:").arg(line))) << line;
}

// A file that cannot be opened gives -1, which a caller can tell from the 0 of a file read without
// drops; the vector gets nothing.
TEST(DailyQuoteCsv, MissingFileIsAFailureNotZeroDrops)
{
    Securities securities;
    LogCapture log;
    std::vector<DailyQuote> quotes;
    EXPECT_EQ(DailyQuote_CSV(StoreTest::DataPath("no_such_file.csv"), quotes), -1);
    EXPECT_TRUE(quotes.empty());
    EXPECT_TRUE(log.Contains("CANT load daily quotes from"));
}

/*
 * Turns orders, trades, deal-file rows, transactions rows and daily quotes into one another and
 * checks which fields each conversion sets, leaves alone or refuses. The file tests work in two
 * stages: a loader fills a TypedCsvReader with raw records and returns a CheckedCsvLoad naming the
 * lines kept and refused, then a kept record is cast to its row struct, after its size has been
 * asserted. Tests that map security codes to instruments hold a Securities object for their whole
 * length. Many targets get a value beforehand, so that a field the conversion skips shows by its
 * old value.
 */
#include "stores/CheckedCsv.h"
#include "stores/DailyQuote.h"
#include "stores/RecordConversions.h"

#include "FreshStart.h"
#include "TradingTestSupport.h"
#include "app/DailyQuotes.h"
#include "foundation/TypedCsv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace TradingTest;

namespace {

// Returned by value: a caller's c_str() points into a temporary that lives until the end of the
// load call and must not be kept longer.
std::string Fixture(const char* name)
{
    return std::string(VELK_TEST_DATA_DIR) + "/deals/" + name;
}

// The values differ from what a new Order holds, for example '1' in both flags where the default
// is '0', so a field dropped on the way is noticed. OrderId is above 2147483647 and would change
// if it passed through a signed 32-bit integer.
Order SampleOrder()
{
    Order o;
    o.OrderId = 4200000007;
    o.Status = OS_Reported;
    o.GroupId = 20000005;
    // The second argument is milliseconds of the day: 34200123 is 09:30:00.123.
    o.OrderTime.Set(20210601, 34200123);
    o.Account = 10001;
    o.StrategyId = -7;
    o.Instrument = kFutures;
    o.Direction = Side_Sell;
    o.Offset = OF_CloseToday;
    o.Price = 5020.4;
    o.Quantity = 3;
    o.Unfilled = 2;
    o.SourceOrderId = 99;
    o.BookLevel = 11;
    o.HedgeFlag = HF_Hedge;
    o.CancelFlag = '1';
    o.SkipHedgeFlag = '1';
    return o;
}

} // namespace

TEST(RecordConversions, OrderToTradeAndBack)
{
    const Order order = SampleOrder();
    Trade trade;
    trade.TradeNo = 77;
    order.ToTrade(trade);
    EXPECT_EQ(trade.OrderId, order.OrderId);
    EXPECT_EQ(trade.Account, 10001);
    EXPECT_EQ(trade.StrategyId, -7);
    EXPECT_EQ(trade.GroupId, 20000005);
    EXPECT_EQ(trade.Instrument, kFutures);
    EXPECT_EQ(trade.Direction, Side_Sell);
    EXPECT_EQ(trade.Offset, OF_CloseToday);
    EXPECT_EQ(trade.HedgeFlag, HF_Hedge);
    EXPECT_EQ(trade.CancelFlag, '1');
    // The order's 5020.4 and 3 do not become a match. A new Trade holds 0 in both fields, so it is
    // ToTrade that writes the -1.
    EXPECT_EQ(trade.MatchedPrice, -1.0);
    EXPECT_EQ(trade.MatchedQuantity, -1);
    EXPECT_EQ(trade.TradeNo, 77);  // not a field of the order: kept

    Order back;
    trade.ToOrder(back);
    EXPECT_EQ(back.OrderId, order.OrderId);
    EXPECT_EQ(back.Account, order.Account);
    EXPECT_EQ(back.Instrument, order.Instrument);
    EXPECT_EQ(back.Direction, order.Direction);
    EXPECT_EQ(back.Offset, order.Offset);
    EXPECT_EQ(back.HedgeFlag, order.HedgeFlag);
    EXPECT_EQ(back.CancelFlag, '1');
    // The way back is lossy: the terms come out as -1, not as 5020.4 and 3, so an order cannot be
    // rebuilt from its trade alone.
    EXPECT_EQ(back.Price, -1.0);
    EXPECT_EQ(back.Quantity, -1);
    EXPECT_EQ(back.Status, OS_NotReported);  // not a field of the trade: default kept
}

TEST(RecordConversions, AssignCopiesAllAndCopyParamsOnlyTheTerms)
{
    const Order source = SampleOrder();
    Order copy;
    source.Assign(copy);
    // Compares every byte, padding included, so a copy made field by field could fail here even
    // with all fields equal.
    EXPECT_EQ(std::memcmp(&copy, &source, sizeof(Order)), 0);

    Order target;
    // These six fields get values unlike the source's, so that each would show if CopyParamsFrom
    // overwrote it.
    target.OrderId = 1;
    target.Status = OS_Filled;
    target.OrderTime.Set(20200101, 0);
    target.Unfilled = 5;
    target.SourceOrderId = 3;
    target.BookLevel = 9;
    target.CopyParamsFrom(source);
    EXPECT_EQ(target.Instrument, source.Instrument);
    EXPECT_EQ(target.GroupId, source.GroupId);
    EXPECT_EQ(target.Account, source.Account);
    EXPECT_EQ(target.StrategyId, source.StrategyId);
    EXPECT_EQ(target.Direction, source.Direction);
    EXPECT_EQ(target.Offset, source.Offset);
    EXPECT_EQ(target.Price, source.Price);
    EXPECT_EQ(target.Quantity, source.Quantity);
    EXPECT_EQ(target.HedgeFlag, source.HedgeFlag);
    EXPECT_EQ(target.OrderId, 1);
    EXPECT_EQ(target.Status, OS_Filled);
    EXPECT_EQ(target.OrderTime.GetDate(), 20200101);
    EXPECT_EQ(target.Unfilled, 5);
    EXPECT_EQ(target.SourceOrderId, 3);
    EXPECT_EQ(target.BookLevel, 9);
    // The source holds '1' in both flags; the target's '0' shows that flags are not among the
    // terms copied.
    EXPECT_EQ(target.CancelFlag, '0');
    EXPECT_EQ(target.SkipHedgeFlag, '0');
}

TEST(RecordConversions, LongDealFileRowsBecomeTrades)
{
    Securities securities;
    TypedCsvReader reader;
    // The last argument chooses the layout: false for DealCsvRow, true for DealCsvRowShort. The
    // cast further down has to agree with it.
    const CheckedCsvLoad load = LoadDealCsv(reader, Fixture("deals_long.csv").c_str(), false);
    ASSERT_TRUE(load.loaded);
    EXPECT_EQ(load.rowsRead, 6);
    // Stops the test before the casts, which would read a record of another size with its fields
    // in the wrong places.
    ASSERT_EQ(reader.recordSize, static_cast<int>(sizeof(DealCsvRow)));
    ASSERT_EQ(reader.rows.size(), 3u);
    ASSERT_EQ(load.issues.size(), 3u);
    EXPECT_EQ(load.issues[0].line, 5);  // cut short
    EXPECT_EQ(load.issues[1].line, 6);  // "ten" as a price
    EXPECT_EQ(load.issues[2].line, 7);  // "BUY" in a one-character column

    Trade t[3];
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(reinterpret_cast<const DealCsvRow*>(reader.rows[i])->ToTrade(t[i]));

    EXPECT_EQ(t[0].TradingDay, 20210601);
    EXPECT_EQ(t[0].TradeNo, 11);
    EXPECT_EQ(t[0].StrategyId, 3);
    EXPECT_EQ(t[0].Account, 10001);
    EXPECT_EQ(t[0].GroupId, 20000005);
    EXPECT_EQ(t[0].OrderId, 7);
    EXPECT_EQ(t[0].Instrument, kStock);
    EXPECT_EQ(t[0].MatchedPrice, 10.25);
    EXPECT_EQ(t[0].MatchedQuantity, 300);
    EXPECT_EQ(t[0].Direction, Side_Buy);
    EXPECT_EQ(t[0].Offset, OF_Open);
    EXPECT_STREQ(t[0].CounterTradeId, "C-0001");
    EXPECT_EQ(t[0].CancelFlag, '0');
    EXPECT_EQ(t[0].HedgeFlag, 1);
    EXPECT_TRUE(t[0].TradeTime.IsEmpty());  // ReturnTime is not used

    EXPECT_EQ(t[1].Direction, Side_Sell);  // 'S'
    EXPECT_EQ(t[1].Offset, OF_Close);      // 'C'
    EXPECT_EQ(t[1].StrategyId, -2);
    EXPECT_EQ(t[1].HedgeFlag, 2);  // low byte of 258
    EXPECT_EQ(t[1].Instrument, kFutures);

    EXPECT_EQ(t[2].Direction, Side_Sell);  // lower-case 'b' is not a buy
    EXPECT_EQ(t[2].Offset, OF_Open);
    EXPECT_EQ(t[2].CancelFlag, '1');
    EXPECT_EQ(t[2].Instrument, kStock);  // code with market suffix
}

TEST(RecordConversions, ShortDealRowsAreNumberedByTheRun)
{
    Securities securities;
    TypedCsvReader reader;
    const CheckedCsvLoad load = LoadDealCsv(reader, Fixture("deals_short.csv").c_str(), true);
    ASSERT_TRUE(load.loaded);
    ASSERT_EQ(reader.recordSize, static_cast<int>(sizeof(DealCsvRowShort)));
    ASSERT_EQ(reader.rows.size(), 2u);
    ASSERT_EQ(load.issues.size(), 1u);
    EXPECT_EQ(load.issues[0].line, 4);  // empty quantity

    // Has to stand before the first ToTrade, which takes the next local fill number; the exact
    // numbers expected below need a count that starts afresh.
    FreshStart start;  // the first start of the day in its own directory
    Trade a, b;
    // The conversion hands out the number, not the load, so the order of these two calls decides
    // that a gets 900000001 and b 900000002.
    EXPECT_TRUE(reinterpret_cast<const DealCsvRowShort*>(reader.rows[0])->ToTrade(a));
    EXPECT_TRUE(reinterpret_cast<const DealCsvRowShort*>(reader.rows[1])->ToTrade(b));
    // Local fill numbers: in their own band, where no server fill is numbered.
    EXPECT_EQ(a.TradeNo, 900000001);
    EXPECT_EQ(b.TradeNo, 900000002);
    EXPECT_EQ(a.TradeTime.GetDate(), 20210601);
    // The short row's ReturnTime is in seconds and is multiplied by 1000: 34200 becomes 34200000
    // ms.
    EXPECT_EQ(a.TradeTime.GetMsOfDay(), 34200 * 1000);  // 09:30:00
    EXPECT_EQ(a.StrategyId, 0);
    EXPECT_EQ(a.Account, 10001);
    EXPECT_EQ(a.Instrument, kStock);
    EXPECT_EQ(a.Direction, Side_Buy);
    EXPECT_EQ(a.Offset, OF_Open);
    EXPECT_EQ(b.Direction, Side_Sell);  // first character 'S'
    EXPECT_EQ(b.Offset, OF_Close);
    EXPECT_EQ(b.MatchedQuantity, 2);
}

namespace {
// Keeps the order in which the loader reported the issues, so one comparison checks the lines,
// their order and that there are no others.
std::vector<int> IssueLines(const CheckedCsvLoad& load)
{
    std::vector<int> lines;
    for (const CsvRowIssue& issue : load.issues)
        lines.push_back(issue.line);
    return lines;
}

// Gives the first reason reported for the line, or an empty string when the line was not refused;
// a search for the expected words then simply fails.
std::string ReasonAt(const CheckedCsvLoad& load, int line)
{
    for (const CsvRowIssue& issue : load.issues)
        if (issue.line == line)
            return issue.reason;
    return {};
}
} // namespace

TEST(RecordConversions, DealLinesThatDoNotFitATradeAreRefusedNeverCut)
{
    Securities securities;
    {
        TypedCsvReader reader;
        // Taken before the load, so that the messages it writes come after the mark.
        const int mark = TestLog::Mark();
        const CheckedCsvLoad load = LoadDealCsv(reader, Fixture("deals_long_refused.csv").c_str(), false);
        ASSERT_TRUE(load.loaded);
        EXPECT_EQ(load.rowsRead, 9);
        EXPECT_EQ(load.Refused(), 7);
        EXPECT_EQ(IssueLines(load), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
        // 70000 is beyond an int16, whose top is 32767. 4294967396 is 2^32 + 100 and would wrap to
        // a believable 100. The C library's strtod accepts both "nan" and "inf", so a plain parse
        // would let them through.
        const struct { int line; const char* says; } reasons[] = {
            {3, "StrategyID 70000"}, {4, "MatchedQuantity 4294967396"}, {5, "'nan' is not a number"},
            {6, "'inf' is not a number"}, {7, "NUL byte"}, {8, "longer than 1023"}, {9, "is not an int64"},
        };
        for (const auto& r : reasons) {
            EXPECT_NE(ReasonAt(load, r.line).find(r.says), std::string::npos) << r.line << ": " << ReasonAt(load, r.line);
            EXPECT_TRUE(Logged(mark, QString("deals_long_refused.csv line %1 skipped").arg(r.line))) << r.line;
        }
        EXPECT_EQ(load.rowLines, (std::vector<int>{2, 10}));
        ASSERT_EQ(reader.rows.size(), 2u);
        Trade edge;
        ASSERT_TRUE(reinterpret_cast<const DealCsvRow*>(reader.rows[1])->ToTrade(edge));
        // The limits themselves are accepted: -32768 is the lowest int16 and INT32_MIN the lowest
        // int32, so the range check must be inclusive.
        EXPECT_EQ(edge.StrategyId, -32768);
        EXPECT_EQ(edge.MatchedQuantity, INT32_MIN);
    }
    {
        TypedCsvReader reader;
        const CheckedCsvLoad load = LoadDealCsv(reader, Fixture("deals_short_refused.csv").c_str(), true);
        ASSERT_TRUE(load.loaded);
        EXPECT_EQ(load.rowsRead, 7);
        EXPECT_EQ(IssueLines(load), (std::vector<int>{3, 4, 5, 6, 7}));
        // A time must lie within its day: 86400 is already the next midnight and -1 is before the
        // day begins. 3000000 would also give 3000000000 ms, above the int32 limit of 2147483647.
        EXPECT_NE(ReasonAt(load, 3).find("ReturnTime 3000000"), std::string::npos) << ReasonAt(load, 3);
        EXPECT_NE(ReasonAt(load, 4).find("ReturnTime 86400"), std::string::npos);
        EXPECT_NE(ReasonAt(load, 5).find("ReturnTime -1"), std::string::npos);
        EXPECT_NE(ReasonAt(load, 6).find("MatchedQuantity 4294967396"), std::string::npos);
        EXPECT_NE(ReasonAt(load, 7).find("'-inf' is not a number"), std::string::npos);
        EXPECT_EQ(load.rowLines, (std::vector<int>{2, 8}));
    }

    // A row made some other way is not converted either: nothing wraps.
    DealCsvRow wide{};
    // Again 2^32 + 100. The 5 put in the target below must survive, which shows that a refused
    // conversion does not write the quantity.
    wide.MatchedQuantity = 4294967396LL;
    Trade kept;
    kept.MatchedQuantity = 5;
    EXPECT_FALSE(wide.ToTrade(kept));
    EXPECT_EQ(kept.MatchedQuantity, 5);
    DealCsvRowShort late{};
    // Date and quantity are in range here, which leaves the time as the reason for the refusal.
    late.TradingDay = 20210601;
    late.ReturnTime = 3000000;  // x 1000 is beyond an int32
    late.MatchedQuantity = 1;
    EXPECT_FALSE(late.ToTrade(kept));
    EXPECT_TRUE(kept.TradeTime.IsEmpty());
}

TEST(RecordConversions, TransactionsRowsBothWays)
{
    Securities securities;
    Trade trade;
    // 9 h 30 min is 34200 s, so this is 34200500 ms, written out below as "09:30:00.500".
    trade.TradeTime.Set(20210601, (9 * 3600 + 30 * 60) * 1000 + 500);
    trade.Account = 10001;
    trade.Instrument = kStock;
    trade.Direction = Side_Buy;
    trade.Offset = OF_Open;
    trade.HedgeFlag = HF_Speculation;
    trade.MatchedQuantity = 300;
    trade.MatchedPrice = 10.123456789;
    trade.OrderId = 4200000007;
    std::strcpy(trade.CounterTradeId, "T-77");
    trade.GroupId = -1;
    trade.StrategyId = 5;

    TransactionsRow row;
    trade.ToTransactionsRow(row);
    EXPECT_EQ(row.TradeDate, "20210601");
    EXPECT_EQ(row.FundAccountCode, "10001");
    EXPECT_EQ(row.SecuCode, "600000.SH");
    // These three columns hold the Chinese words for buy, open and speculation. ToTrade reads the
    // same words back, so both directions have to change together.
    EXPECT_EQ(row.Action, QString::fromUtf8("买"));
    EXPECT_EQ(row.Property, QString::fromUtf8("开"));
    EXPECT_EQ(row.Hedge, QString::fromUtf8("投机"));
    EXPECT_EQ(row.DealVolume, 300);
    EXPECT_EQ(row.DealPrice, "10.123456789");  // every digit: six once made it 10.1235
    EXPECT_EQ(row.OrderNo, "4200000007");
    EXPECT_EQ(row.TransNo, "T-77");
    EXPECT_EQ(row.TransTime, "09:30:00.500");
    // A dash stands in the reserved columns, which take nothing from the trade.
    EXPECT_EQ(row.Reserved1, "-");
    EXPECT_EQ(row.GroupNo, "-1");
    EXPECT_EQ(row.StrategyNo, "5");
    EXPECT_EQ(row.Reserved2, "-");
    EXPECT_EQ(row.Reserved3, "-");

    Trade back;
    // Set so that the 0 expected below proves a write: this conversion clears the fill number,
    // while the one from an Order keeps it.
    back.TradeNo = 99;
    row.ToTrade(back);
    EXPECT_EQ(back.TradingDay, 20210601);
    EXPECT_EQ(back.TradeTime.GetDate(), 20210601);
    EXPECT_EQ(back.TradeTime.GetMsOfDay(), trade.TradeTime.GetMsOfDay());
    EXPECT_EQ(back.TradeNo, 0);
    EXPECT_EQ(back.Account, 10001);
    EXPECT_EQ(back.Instrument, kStock);
    EXPECT_EQ(back.Direction, Side_Buy);
    EXPECT_EQ(back.Offset, OF_Open);
    EXPECT_EQ(back.HedgeFlag, HF_Speculation);
    EXPECT_EQ(back.MatchedQuantity, 300);
    EXPECT_EQ(back.MatchedPrice, 10.123456789);
    EXPECT_EQ(back.OrderId, 4200000007LL);  // beyond 32 bits, kept whole
    EXPECT_STREQ(back.CounterTradeId, "T-77");
    EXPECT_EQ(back.CancelFlag, '0');

    // back still holds 09:30:00.500 from the first pass, so the 0 below shows that an unreadable
    // time overwrites the old one. The new words mean sell, close and hedge.
    row.TransTime = "09:30";
    row.Action = QString::fromUtf8("卖");
    row.Property = QString::fromUtf8("平");
    row.Hedge = QString::fromUtf8("套保");
    // Longer than CounterTradeId can hold: 31 of the 40 characters are kept, followed by the
    // terminating NUL.
    row.TransNo = QString(40, QLatin1Char('9'));
    row.ToTrade(back);
    EXPECT_EQ(back.TradeTime.GetMsOfDay(), 0);  // no seconds: midnight
    EXPECT_EQ(back.Direction, Side_Sell);
    EXPECT_EQ(back.Offset, OF_Close);
    EXPECT_EQ(back.HedgeFlag, HF_Hedge);
    EXPECT_EQ(std::strlen(back.CounterTradeId), 31u);
}

TEST(RecordConversions, DailyQuotesBothWays)
{
    Securities securities;
    DailyQuoteRow row;
    row.Date = "2021-06-01";
    row.SecuCode = "600000.SH";
    row.Open = 10.1;
    row.High = 10.5;
    row.Low = 9.9;
    row.Close = 10.2;
    row.PreClose = 10;
    row.Settle = 10.15;
    row.PreSettle = 9.95;
    row.IOPV = 3.3;
    row.Volume = 123456;
    row.Amount = 1259000.5;
    row.Deal = 880;
    // 2^32 + 7 does not fit the quote's open interest, which is expected to come out as 7.
    row.Interest = (1LL << 32) + 7;

    DailyQuote quote;
    // The row carries 3.3 and 880 for these two; the quote must keep 1.5 and 4.
    quote.IOPV = 1.5;
    quote.Deal = 4;
    ToDailyQuote(row, quote);
    EXPECT_EQ(quote.TradeDay, 20210601);
    EXPECT_EQ(quote.Instrument, kStock);
    EXPECT_EQ(quote.Close, 10.2);
    EXPECT_EQ(quote.Settle, 10.15);
    EXPECT_EQ(quote.PreSettle, 9.95);
    EXPECT_EQ(quote.Volume, 123456);
    EXPECT_EQ(quote.Amount, 1259000.5);
    EXPECT_EQ(quote.OpenInterest, 7);  // low 32 bits
    EXPECT_EQ(quote.IOPV, 1.5);        // not set
    EXPECT_EQ(quote.Deal, 4);

    DailyQuoteRow shown;
    shown.IOPV = 2.5;
    shown.Deal = 9;
    ToDisplayRow(quote, shown);
    // The date was read with dashes and is shown without them, so the display row is not a copy of
    // the row that came in.
    EXPECT_EQ(shown.Date, "20210601");
    EXPECT_EQ(shown.SecuCode, "600000.SH");
    // The quote holds no name; it is found through the instrument.
    EXPECT_EQ(shown.SecuName, QString::fromUtf8("浦发银行"));
    EXPECT_EQ(shown.High, 10.5);
    EXPECT_EQ(shown.Interest, 7);
    EXPECT_EQ(shown.IOPV, 2.5);
    EXPECT_EQ(shown.Deal, 9);

    // An instrument that is not known gives the same marker as code and as name. In the other
    // direction an unknown code gives instrument 0, replacing the 42.
    quote.Instrument = 42;
    ToDisplayRow(quote, shown);
    EXPECT_EQ(shown.SecuCode, "INV_SECU");
    EXPECT_EQ(shown.SecuName, "INV_SECU");
    row.SecuCode = "NOPE";
    ToDailyQuote(row, quote);
    EXPECT_EQ(quote.Instrument, 0);
}

namespace {
// The daily-quote file layout, for checking such files through the checked reader.
struct DailyQuoteCsvRow
{
    // Field order and types must follow the header string below, because records are read by
    // casting raw bytes. With 8-byte alignment the first two fields take 20 bytes and 4 of padding
    // follow, bringing the struct to 112 bytes; recordSize has to include that padding.
    int32_t TradeDay;
    char SecuCode[16];
    double PreClose, Open, High, Low, Close, PreSettle, Settle, IOPV;
    int64_t Volume;
    double Amount;
    int32_t Deal;
    int32_t OpenInterest;
};
// The first character of each column gives its type: i is an int32_t, l an int64_t, d a double and
// 4 a char[16].
const char kDailyQuoteCsvHeader[] =
    "iTradeDay,4SecuCode,dPreClose,dOpen,dHigh,dLow,dClose,dPreSettle,dSettle,dIOPV,lVolume,dAmount,iDeal,iOpenInterest";
} // namespace

TEST(RecordConversions, DailyQuoteFileRowsAreCheckedLikeTicks)
{
    TypedCsvReader reader;
    const CheckedCsvLoad load = LoadTypedCsvChecked(reader, Fixture("daily_quotes.csv").c_str(), kDailyQuoteCsvHeader, false, "daily quote file");
    ASSERT_TRUE(load.loaded);
    ASSERT_EQ(reader.recordSize, static_cast<int>(sizeof(DailyQuoteCsvRow)));
    EXPECT_EQ(load.rowsRead, 5);
    ASSERT_EQ(reader.rows.size(), 2u);
    std::vector<int> lines;
    for (const CsvRowIssue& issue : load.issues)
        lines.push_back(issue.line);
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5}));  // empty volume, cut short, 1.5e3 as an int64
    EXPECT_EQ(load.rowLines, (std::vector<int>{2, 6}));
    const auto* last = reinterpret_cast<const DailyQuoteCsvRow*>(reader.rows[1]);
    EXPECT_EQ(last->TradeDay, 20210607);
    EXPECT_EQ(last->Volume, 99999);
    EXPECT_EQ(last->Close, 10.9);
}

TEST(RecordConversions, TextFormsArePerThread)
{
    Order order;
    order.Instrument = 600000;
    order.Price = 10.256;
    order.Direction = Side_Sell;
    // The price is rounded to two decimals, 10.256 to 10.26, and the final 1 is the direction as a
    // number.
    EXPECT_STREQ(order.ToText(), "600000 10.26 1");

    Trade trade;
    trade.Instrument = 600000;
    trade.Account = 10001;
    trade.StrategyId = -1;
    trade.MatchedQuantity = 300;
    trade.MatchedPrice = 10.25;
    // Keeps the bare pointer on purpose: comparing it again after the other thread has run shows
    // whether the two share a buffer.
    const char* mine = trade.ToText();
    EXPECT_STREQ(mine, "600000 (10001 -1) 300 10.25");

    std::string other;
    std::thread([&] {
        Trade t;
        t.Instrument = 1;
        // Copied into a string inside the thread, since per-thread storage ends with its thread.
        other = t.ToText();
    }).join();
    EXPECT_STREQ(mine, "600000 (10001 -1) 300 10.25");  // another thread's call left it alone
    EXPECT_EQ(other, "1 (0 -1) 0 0.00");
}

TEST(RecordConversions, PositionSlotsAndHedgeFlags)
{
    // Long takes the odd slots and short the even ones, and hedge flag 2 adds 2: short with flag 2
    // is 2 + 2 = 4. Flags 0 and 1 share a slot.
    const struct { bool longSide; int8_t hedge; uint8_t slot; } cases[] = {
        {true, 0, 1}, {true, 1, 1}, {true, 2, 3}, {false, 0, 2}, {false, 1, 2}, {false, 2, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionSlotOf(c.longSide, c.hedge), c.slot) << c.longSide << " " << int(c.hedge);
    // Not an exact inverse: flag 0 goes to slot 1 or 2 and comes back as 1. Slots 0 and 5, which
    // no case above yields, give 0 and 2.
    const uint8_t flags[] = {0, 1, 1, 2, 2, 2};
    for (uint8_t slot = 0; slot < 6; ++slot)
        EXPECT_EQ(HedgeFlagOfSlot(slot), flags[slot]) << int(slot);
}

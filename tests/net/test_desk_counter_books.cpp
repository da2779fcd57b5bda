#include "DeskTestSupport.h"

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"
#include "net/ProtocolRecords.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskTradingFeed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

using namespace NetTest;

namespace {

// The demo counter keeps its futures books as a futures counter does. The
// figures are worked by hand: IF's multiplier is 300 and its margin 12 % of a
// contract's value (the demo desk's rate, db/demo_desk_risk.sql), so one
// contract at 3,400 takes 3,400 x 300 x 0.12 = 122,400. Start of day: 10002
// 3,000,000.00, 20001 2,000,000.00.

struct Step
{
    enum Kind { Fill, Mark } kind;
    uint8_t direction;
    uint8_t offset;
    double price;  // the fill's, or the tick's last price
    int32_t quantity;
    int32_t tradeNo;  // parts of one close-first fill share theirs
};

Step Fill(uint8_t direction, uint8_t offset, double price, int32_t quantity, int32_t tradeNo)
{
    return {Step::Fill, direction, offset, price, quantity, tradeNo};
}

Step MarkAt(double price)
{
    return {Step::Mark, 0, 0, price, 0, 0};
}

struct Expected
{
    double balance;  // start + 平仓盈亏
    double margin;
    double available;
    double dynamicEquity;
    double todayPL;
};

struct BooksCase
{
    const char* name;
    int32_t account;
    std::vector<Step> steps;
    Expected fund;
};

void PrintTo(const BooksCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<BooksCase>& Cases()
{
    static const std::vector<BooksCase> cases = {
        // Buy 1 at 3,400 (122,400 taken), sell it at 3,600: 200 x 300 =
        // 60,000 of profit, the margin given back; nothing held.
        {"RoundTripAtTwoPrices",
         10002,
         {Fill(Side_Buy, OF_Open, 3400, 1, 1), Fill(Side_Sell, OF_Close, 3600, 1, 2)},
         {3060000, 0, 3060000, 3060000, 60000}},
        // 1 long at 3,400 marked at 3,450: 50 x 300 = 15,000 of 持仓盈亏;
        // 3,015,000 - 122,400 = 2,892,600 free.
        {"OpenLongMarkedAtTheLastPushedPrice",
         10002,
         {Fill(Side_Buy, OF_Open, 3400, 1, 1), MarkAt(3450)},
         {3000000, 122400, 2892600, 3015000, 15000}},
        // 2 short at 3,500 take 2 x 3,500 x 300 x 0.12 = 252,000; marked at
        // 3,480 then 3,530 they lose 30 x 600 = 18,000: 1,982,000, and
        // 1,982,000 - 252,000 = 1,730,000 free.
        {"OpenShortFollowsTheLatestMark",
         20001,
         {Fill(Side_Sell, OF_Open, 3500, 2, 1), MarkAt(3480), MarkAt(3530)},
         {2000000, 252000, 1730000, 1982000, -18000}},
        // Bought 1 at 3,400 and 1 at 3,500 (average 3,450; 122,400 +
        // 126,000 = 248,400 taken), 1 sold at 3,600: 150 x 300 = 45,000 at
        // the average, half the margin given back (124,200 stays); the other
        // at 3,450 marked at 3,460: 3,000.
        {"ACloseTakesTheLinesAverage",
         10002,
         {Fill(Side_Buy, OF_Open, 3400, 1, 1), Fill(Side_Buy, OF_Open, 3500, 1, 2),
          Fill(Side_Sell, OF_Close, 3600, 1, 3), MarkAt(3460)},
         {3045000, 124200, 2923800, 3048000, 48000}},
        // 2 short at 3,400 (244,800 taken); a buy 先平 of 3 at 3,450 closes
        // them, losing 50 x 600 = 30,000 and giving back 244,800, and opens
        // 1 long at 3,450 (124,200 taken), marked at 3,460: 3,000.
        // 3,000,000 - 30,000 + 3,000 = 2,973,000; 2,973,000 - 124,200 =
        // 2,848,800 free. Sent as the exchange split it: two parts, one number.
        {"CloseFirstFillAsItsParts",
         10002,
         {Fill(Side_Sell, OF_Open, 3400, 2, 1), Fill(Side_Buy, OF_Close, 3450, 2, 2),
          Fill(Side_Buy, OF_Open, 3450, 1, 2), MarkAt(3460)},
         {2970000, 124200, 2848800, 2973000, -27000}},
        // The same sent whole: the counter splits it by what it holds.
        {"CloseFirstFillWhole",
         10002,
         {Fill(Side_Sell, OF_Open, 3400, 2, 1), Fill(Side_Buy, OF_CloseOldFirst, 3450, 3, 2), MarkAt(3460)},
         {2970000, 124200, 2848800, 2973000, -27000}},
    };
    return cases;
}

class CounterBooks : public ::testing::TestWithParam<BooksCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        client = desk.ConnectAs("demo", "demo123");
        ASSERT_NE(client, nullptr);
        const DemoQuote* future = DemoIndexFuture("000300.SH");
        ASSERT_NE(future, nullptr);
        instrument = future->instrument;
    }

    void Send(const Step& step, int32_t account)
    {
        if (step.kind == Step::Mark) {
            Tick tick;
            ASSERT_TRUE(DemoTick(instrument, 0, tick));
            tick.Last = step.price;
            desk.Server().PushTick(tick);
            return;
        }
        Trade t;
        t.TradeNo = 800000 + step.tradeNo;
        t.OrderId = t.TradeNo;
        t.Source = FS_Local;
        t.Account = account;
        t.Instrument = instrument;
        t.Direction = step.direction;
        t.Offset = step.offset;
        t.MatchedPrice = step.price;
        t.MatchedQuantity = step.quantity;
        t.TradeTime = PackedDateTime::NowOnToday();
        ASSERT_TRUE(client->PushMessageInQueue(10, 10, sizeof t, &t));
    }

    // The counter's futures fund of the account: the query follows the fills
    // on the one link, so it is answered with them booked.
    bool QueryFutures(int32_t account, Fund* fund)
    {
        CounterQuery query;
        query.Account = account;
        query.Kind = AT_Futures;
        const size_t before = client->OfKind(9, 4).size();
        if (!client->PushMessageInQueue(9, 0, sizeof query, &query) ||
            !WaitUntil([&] { return client->OfKind(9, 4).size() > before; }))
            return false;
        const QByteArray payload = client->OfKind(9, 4)[before].payload;
        if (payload.size() != static_cast<int>(sizeof *fund))
            return false;
        std::memcpy(fund, payload.constData(), sizeof *fund);
        return true;
    }

    DeskFixture desk;
    std::unique_ptr<RecordingClient> client;
    INSTRUMENT instrument = 0;
};

TEST_P(CounterBooks, FuturesFundFollowsTheFillsAndTheMark)
{
    const BooksCase& c = GetParam();
    for (const Step& step : c.steps)
        Send(step, c.account);
    Fund fund;
    ASSERT_TRUE(QueryFutures(c.account, &fund));
    EXPECT_EQ(fund.Account, c.account);
    EXPECT_EQ(int(fund.AccountType), int(AT_Futures));
    const double tolerance = 1e-6;
    EXPECT_NEAR(fund.Balance, c.fund.balance, tolerance) << "静态权益 + 平仓盈亏";
    EXPECT_NEAR(fund.Margin, c.fund.margin, tolerance) << "占用保证金";
    EXPECT_NEAR(fund.Available, c.fund.available, tolerance) << "可用资金";
    EXPECT_NEAR(fund.DynamicEquity, c.fund.dynamicEquity, tolerance) << "动态权益";
    EXPECT_NEAR(fund.TodayPL, c.fund.todayPL, tolerance) << "今日盈亏";
    EXPECT_NEAR(fund.Frozen, 0.0, tolerance);
    EXPECT_NEAR(fund.InitialEquity, c.account == 20001 ? 2000000 : 3000000, tolerance) << "start of day";
}

INSTANTIATE_TEST_SUITE_P(HandWorked, CounterBooks, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BooksCase>& info) { return info.param.name; });

// With no tick sent of the contract, the counter marks it at its demo
// market's price now (what a subscription would be sent): 1 long bought at
// 3,400 gains (last - 3,400) x 300.
TEST(CounterBooksMark, WithoutATickSentTheDemoMarketsPriceMarks)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.ConnectAs("demo", "demo123");
    ASSERT_NE(client, nullptr);
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    Tick now;
    ASSERT_TRUE(DemoTick(future->instrument, DemoFeedStep(), now));
    Trade t;
    t.TradeNo = 800101;
    t.Source = FS_Local;
    t.Account = 10002;
    t.Instrument = future->instrument;
    t.Direction = Side_Buy;
    t.Offset = OF_Open;
    t.MatchedPrice = 3400;
    t.MatchedQuantity = 1;
    t.TradeTime = PackedDateTime::NowOnToday();
    ASSERT_TRUE(client->PushMessageInQueue(10, 10, sizeof t, &t));
    CounterQuery query;
    query.Account = 10002;
    query.Kind = AT_Futures;
    ASSERT_TRUE(client->PushMessageInQueue(9, 0, sizeof query, &query));
    ASSERT_TRUE(WaitUntil([&] { return !client->OfKind(9, 4).empty(); }));
    Fund fund;
    ASSERT_EQ(client->OfKind(9, 4)[0].payload.size(), static_cast<int>(sizeof fund));
    std::memcpy(&fund, client->OfKind(9, 4)[0].payload.constData(), sizeof fund);
    EXPECT_NEAR(fund.DynamicEquity, 3000000 + (now.Last - 3400) * 300, 1e-6) << "demo last " << now.Last;
    EXPECT_NEAR(fund.Margin, 122400, 1e-6);
}

} // namespace

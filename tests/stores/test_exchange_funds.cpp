// The simulated exchange checks funds as a counter does, and a close-first
// (先平) order closes before it opens. Figures worked by hand: IF2106 has
// multiplier 300 and a margin rate of 12 % for account 10001
// (margin_rates.sql), so one contract at 3,500 takes 126,000.
#include "MarginBookFixture.h"

#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "stores/AccountManager.h"
#include "stores/FeeMarginStore.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/OrderStore.h"
#include "stores/SimulatedExchange.h"
#include "stores/TradeAmounts.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace TradingTest;

namespace {

using marginbook::kAccount;
using marginbook::kLotMargin;
using marginbook::kPrice;

Order IfOrder(uint8_t direction, uint8_t offset, int32_t quantity)
{
    return marginbook::MakeOrder(kFutures, direction, offset, kPrice, quantity);
}

class ExchangeFunds : public marginbook::MarginBookTest
{
protected:
    // `quantity` IF2106 held in the slot, opened at 3,500: the margin is taken.
    void Hold(uint8_t slot, int32_t quantity) { MarginBookTest::Hold(kFutures, slot, quantity); }
    Position1 PositionOf(uint8_t slot) { return MarginBookTest::PositionOf(kFutures, slot); }
    // An IF order at a price of its own, accepted and filled.
    Order FillAt(uint8_t direction, uint8_t offset, double price, int32_t quantity)
    {
        Order order = IfOrder(direction, offset, quantity);
        order.Price = price;
        MockSubmitOrder(order);
        EXPECT_EQ(order.Status, OS_Reported) << ReasonOf(order.OrderId).toStdString();
        if (order.Status == OS_Reported)
            MockOrderSuccess(order);
        return order;
    }
    // 可用资金 = 权益 - 占用保证金 - 冻结资金, the frozen funds those of the
    // working orders, and never below 0.
    void ExpectFunds(double margin, double frozen, const char* when)
    {
        ExpectFuturesAddUp(margin, frozen, when);
        EXPECT_GE(FundOf(AT_Futures).Available, 0.0) << when;
    }
};

} // namespace

// 300,000 available: an opening of 3 needs 378,000 and is refused with its
// reason; one of 2 takes 252,000. Filled, the margin is held; a cancel of a
// working opening gives its freeze back. The funds add up after each step.
TEST_F(ExchangeFunds, AnOpeningBeyondTheAvailableFundsIsRefused)
{
    AddFund(AT_Futures, 300000.0);
    const int mark = TestLog::Mark();
    Order three = IfOrder(Side_Buy, OF_Open, 3);
    MockSubmitOrder(three);
    EXPECT_EQ(three.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(three.OrderId), QString::fromUtf8("可用资金不足：需要保证金378000.00，可用300000.00"));
    EXPECT_TRUE(Logged(mark, QStringLiteral("refused: 378000.00 needed, 300000.00 available")));
    EXPECT_EQ(PositionOf(PS_LongSpeculation).Unfilled, 0);
    ExpectFunds(0.0, 0.0, "after the refusal");
    EXPECT_DOUBLE_EQ(FundOf(AT_Futures).Available, 300000.0);

    Order two = IfOrder(Side_Sell, OF_Open, 2);
    MockSubmitOrder(two);
    EXPECT_EQ(two.Status, OS_Reported);
    EXPECT_TRUE(ReasonOf(two.OrderId).isEmpty());
    ExpectFunds(0.0, 252000.0, "after the order of 2");
    EXPECT_DOUBLE_EQ(FundOf(AT_Futures).Available, 48000.0);

    // The 48,000 left carry no further contract.
    Order one = IfOrder(Side_Buy, OF_Open, 1);
    MockSubmitOrder(one);
    EXPECT_EQ(one.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(one.OrderId), QString::fromUtf8("可用资金不足：需要保证金126000.00，可用48000.00"));

    MockOrderSuccess(two);
    ExpectFunds(252000.0, 0.0, "after the fill");
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Total, 2);

    // Closing 1 of them needs no margin, even with 48,000 available; its
    // cancel leaves everything as it was.
    Order close = IfOrder(Side_Buy, OF_Close, 1);
    MockSubmitOrder(close);
    EXPECT_EQ(close.Status, OS_Reported);
    ExpectFunds(252000.0, 0.0, "after the closing order");
    EXPECT_TRUE(MockCancelOrder(close.OrderId));
    ExpectFunds(252000.0, 0.0, "after the cancel");
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Available, 2);
}

// With nothing available no contract opens, but a closing order still goes,
// and its fill gives back the margin of what it closed.
TEST_F(ExchangeFunds, AClosingOrderNeedsNoFunds)
{
    AddFund(AT_Futures, 378000.0);
    Hold(PS_LongSpeculation, 3);
    ASSERT_DOUBLE_EQ(FundOf(AT_Futures).Available, 0.0);
    Order open = IfOrder(Side_Buy, OF_Open, 1);
    MockSubmitOrder(open);
    EXPECT_EQ(open.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(open.OrderId), QString::fromUtf8("可用资金不足：需要保证金126000.00，可用0.00"));
    Order close = IfOrder(Side_Sell, OF_Close, 3);
    MockSubmitOrder(close);
    EXPECT_EQ(close.Status, OS_Reported);
    EXPECT_TRUE(ReasonOf(close.OrderId).isEmpty());
    MockOrderSuccess(close);
    ExpectFunds(0.0, 0.0, "after the close");
    EXPECT_DOUBLE_EQ(FundOf(AT_Futures).Available, 378000.0);
}

// A buy of 600000.SH whose amount exceeds the stock fund's cash is refused;
// one within it freezes its amount.
TEST_F(ExchangeFunds, AStockBuyBeyondTheCashIsRefused)
{
    AddFund(AT_Stock, 10000.0);
    Order order;
    order.Account = kAccount;
    order.Instrument = kStock;
    order.Direction = Side_Buy;
    order.Offset = OF_None;
    order.Price = 10.5;
    order.Quantity = 1000;  // 10,500
    MockSubmitOrder(order);
    EXPECT_EQ(order.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(order.OrderId), QString::fromUtf8("可用资金不足：需要资金10500.00，可用10000.00"));
    EXPECT_DOUBLE_EQ(FundOf(AT_Stock).Available, 10000.0);

    order.OrderId = -1;
    order.Quantity = 900;  // 9,450
    MockSubmitOrder(order);
    EXPECT_EQ(order.Status, OS_Reported);
    EXPECT_DOUBLE_EQ(FundOf(AT_Stock).Available, 550.0);
    EXPECT_DOUBLE_EQ(FundOf(AT_Stock).Frozen, 9450.0);
}

// Two threads open 2 contracts each on 300,000: only one passes, the funds
// are frozen once.
TEST_F(ExchangeFunds, TwoOpeningsAtOnceNeverShareTheFunds)
{
    AddFund(AT_Futures, 300000.0);
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> accepted{0};
        std::vector<Order> sent(2, IfOrder(Side_Buy, OF_Open, 2));
        std::vector<std::thread> threads;
        for (Order& order : sent)
            threads.emplace_back([&order, &accepted] {
                MockSubmitOrder(order);
                if (order.Status == OS_Reported)
                    ++accepted;
            });
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(accepted.load(), 1) << "round " << round;
        ExpectFunds(0.0, 252000.0, "one of two openings");
        for (const Order& order : sent) {
            if (order.Status == OS_Reported) {
                ASSERT_TRUE(MockCancelOrder(order.OrderId));
            }
        }
        ExpectFunds(0.0, 0.0, "cancelled");
    }
}

// 先平: a buy of 3 against 7 short closes 3 of them; nothing opens, no margin
// is frozen, and the fill releases 3 x 126,000. A buy of 5 against 3 short
// closes the 3 and opens 2: only the 2 freeze margin (252,000); filled, the
// account holds 2 long and no short, with the margin of 2.
struct CloseFirstCase
{
    const char* name;
    int32_t shortHeld;
    int32_t bought;
    double frozen;             // at acceptance
    int32_t shortAfter, longAfter;
    double marginAfter;        // after the fill
};

class CloseFirst : public ExchangeFunds, public ::testing::WithParamInterface<CloseFirstCase>
{
};

TEST_P(CloseFirst, ABuyClosesTheShortBeforeItOpens)
{
    const CloseFirstCase& c = GetParam();
    AddFund(AT_Futures, 3000000.0);
    Hold(PS_ShortSpeculation, c.shortHeld);
    const double heldMargin = c.shortHeld * kLotMargin;
    ExpectFunds(heldMargin, 0.0, "held");

    Order buy = IfOrder(Side_Buy, OF_CloseOldFirst, c.bought);
    MockSubmitOrder(buy);
    ASSERT_EQ(buy.Status, OS_Reported) << "one order";
    EXPECT_EQ(buy.Quantity, c.bought);
    ExpectFunds(heldMargin, c.frozen, "accepted");
    const int32_t closes = std::min(c.shortHeld, c.bought);
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Available, c.shortHeld - closes);
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Frozen, closes);
    EXPECT_EQ(PositionOf(PS_LongSpeculation).Unfilled, c.bought - closes);

    MockOrderSuccess(buy);
    ExpectFunds(c.marginAfter, 0.0, "filled");
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Total, c.shortAfter);
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Frozen, 0);
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Unfilled, 0);
    EXPECT_EQ(PositionOf(PS_LongSpeculation).Total, c.longAfter);
    EXPECT_EQ(PositionOf(PS_LongSpeculation).Unfilled, 0);
    EXPECT_DOUBLE_EQ(FundOf(AT_Futures).Balance, 3000000.0);
}

INSTANTIATE_TEST_SUITE_P(ExchangeFunds, CloseFirst,
                         ::testing::Values(CloseFirstCase{"closes_3_of_7", 7, 3, 0.0, 4, 0, 4 * kLotMargin},
                                           CloseFirstCase{"closes_3_opens_2", 3, 5, 2 * kLotMargin, 0, 2,
                                                          2 * kLotMargin}),
                         [](const ::testing::TestParamInfo<CloseFirstCase>& info) { return info.param.name; });

// A close-first order cancelled gives back both parts: the short it meant to
// close is available again and the opening part's freeze is released. Its
// opening part is held to the funds: with 200,000 available a buy of 5
// against 3 short (2 to open, 252,000) is refused, one of 4 (126,000) goes.
TEST_F(ExchangeFunds, ACloseFirstOrderIsHeldToTheFundsOfItsOpeningPart)
{
    AddFund(AT_Futures, 3 * kLotMargin + 200000.0);
    Hold(PS_ShortSpeculation, 3);
    Order five = IfOrder(Side_Buy, OF_CloseOldFirst, 5);
    MockSubmitOrder(five);
    EXPECT_EQ(five.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(five.OrderId), QString::fromUtf8("可用资金不足：需要保证金252000.00，可用200000.00"));
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Available, 3) << "nothing held back by the refusal";

    Order four = IfOrder(Side_Buy, OF_CloseOldFirst, 4);
    MockSubmitOrder(four);
    ASSERT_EQ(four.Status, OS_Reported);
    ExpectFunds(3 * kLotMargin, kLotMargin, "accepted");
    EXPECT_TRUE(MockCancelOrder(four.OrderId));
    ExpectFunds(3 * kLotMargin, 0.0, "cancelled");
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Available, 3);
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Frozen, 0);
    EXPECT_EQ(PositionOf(PS_ShortSpeculation).Unfilled, 0);
    EXPECT_EQ(PositionOf(PS_LongSpeculation).Unfilled, 0);
}

// A futures counter's books of a round trip, on 1,000,000 of equity at 12 %
// (x 300): a close gives back the margin its contracts took when they opened
// and books (close - open) x quantity x 300 as 平仓盈亏. Before any tick the
// last fill's price is the mark of what stays open.
// - long 1 at 3,400 (122,400 taken), sold to close at 3,600: nothing held,
//   no margin, 权益 = 可用 = 1,000,000 + 200 x 300 = 1,060,000;
// - short 1 at 3,400, bought back at 3,600: 1,000,000 - 60,000 = 940,000;
// - long 1 at 3,400 and 1 at 3,600 (252,000 taken), 1 sold at 3,600: the
//   average lot gives back 126,000 and opened at 3,500 (30,000 gained); the
//   other, marked at 3,600, gains 30,000 more: 权益 1,060,000, margin
//   126,000, 可用 934,000.
struct RoundTripCase
{
    const char* name;
    uint8_t openSide;
    std::vector<double> opens;  // one contract at each price
    double close;               // one contract closed at this price
    double margin, balance, dynamic, available;
};

class RoundTrip : public ExchangeFunds, public ::testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(RoundTrip, ACloseGivesBackTheMarginItsContractsTookAndBooksItsProfit)
{
    const RoundTripCase& c = GetParam();
    AddFund(AT_Futures, 1000000.0);
    for (double price : c.opens)
        FillAt(c.openSide, OF_Open, price, 1);
    const uint8_t held = c.openSide == Side_Buy ? PS_LongSpeculation : PS_ShortSpeculation;
    FillAt(c.openSide == Side_Buy ? Side_Sell : Side_Buy, OF_Close, c.close, 1);

    const Fund fund = FundOf(AT_Futures);
    EXPECT_EQ(PositionOf(held).Total, static_cast<int32_t>(c.opens.size()) - 1);
    EXPECT_NEAR(fund.Margin, c.margin, 0.005);
    EXPECT_NEAR(fund.Frozen, 0.0, 0.005);
    EXPECT_NEAR(fund.Balance, c.balance, 0.005);
    EXPECT_NEAR(fund.DynamicEquity, c.dynamic, 0.005);
    EXPECT_NEAR(fund.Available, c.available, 0.005);
    EXPECT_NEAR(fund.TodayPL, c.dynamic - 1000000.0, 0.005);
    EXPECT_NEAR(fund.InitialEquity, 1000000.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    ExchangeFunds, RoundTrip,
    ::testing::Values(RoundTripCase{"long_closed_higher", Side_Buy, {3400.0}, 3600.0, 0.0, 1060000.0, 1060000.0,
                                    1060000.0},
                      RoundTripCase{"short_closed_higher", Side_Sell, {3400.0}, 3600.0, 0.0, 940000.0, 940000.0,
                                    940000.0},
                      RoundTripCase{"one_of_two_lots_closed_at_the_average", Side_Buy, {3400.0, 3600.0}, 3600.0,
                                    126000.0, 1030000.0, 1060000.0, 934000.0}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// 动态权益 moves with the ticks of what is open: 1 IF opened at 3,400 on
// 1,000,000, marked at 3,500, gains 100 x 300 = 30,000 long and loses as
// much short; 可用 = 动态权益 - 122,400.
TEST_F(ExchangeFunds, DynamicEquityMovesWithTheMarksOfWhatIsOpen)
{
    const struct { uint8_t side; double mark; double dynamic; } cases[] = {
        {Side_Buy, 3500.0, 1030000.0},
        {Side_Sell, 3500.0, 970000.0},
        {Side_Buy, 3400.0, 1000000.0},
    };
    for (const auto& c : cases) {
        AccountManager store(QString(), false);
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Futures;
        fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 1000000.0;
        ASSERT_TRUE(store.LocalAccounts().AddFund(fund));
        FillAt(c.side, OF_Open, 3400.0, 1);
        std::vector<Fund*> changed;
        EXPECT_EQ(store.MarkPrice(kFutures, c.mark, changed), c.mark != 3400.0) << c.mark;
        const Fund marked = store.LocalAccounts().Read(*store.LocalAccounts().FindFund(kAccount, AT_Futures));
        EXPECT_NEAR(marked.DynamicEquity, c.dynamic, 0.005) << int(c.side) << " at " << c.mark;
        EXPECT_NEAR(marked.Available, c.dynamic - 122400.0, 0.005) << int(c.side) << " at " << c.mark;
        EXPECT_NEAR(marked.TodayPL, c.dynamic - 1000000.0, 0.005) << int(c.side) << " at " << c.mark;
        EXPECT_NEAR(marked.Balance, 1000000.0, 0.005) << "nothing closed";
        EXPECT_EQ(changed.size(), c.mark != 3400.0 ? 1u : 0u);
    }
}

// A mark that takes 可用 below 0 leaves it there: 200,000 of equity, 1 IF
// long at 3,400 (122,400 taken), marked at 3,100 loses 90,000: 动态权益
// 110,000, 可用 -12,400. Nothing is closed by force; no contract opens until
// 可用 is back, but the close goes, and books the loss: 权益 = 可用 = 110,000.
TEST_F(ExchangeFunds, AMarkBelowZeroStopsOpeningsButNotTheClose)
{
    AddFund(AT_Futures, 200000.0);
    FillAt(Side_Buy, OF_Open, 3400.0, 1);
    std::vector<Fund*> changed;
    ASSERT_TRUE(accounts.MarkPrice(kFutures, 3100.0, changed));
    EXPECT_NEAR(FundOf(AT_Futures).DynamicEquity, 110000.0, 0.005);
    EXPECT_NEAR(FundOf(AT_Futures).Available, -12400.0, 0.005);
    EXPECT_EQ(PositionOf(PS_LongSpeculation).Total, 1) << "no forced close";

    Order open = IfOrder(Side_Buy, OF_Open, 1);
    open.Price = 3100.0;
    MockSubmitOrder(open);
    EXPECT_EQ(open.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(open.OrderId), QString::fromUtf8("可用资金不足：需要保证金111600.00，可用-12400.00"));

    FillAt(Side_Sell, OF_Close, 3100.0, 1);
    const Fund fund = FundOf(AT_Futures);
    EXPECT_NEAR(fund.Margin, 0.0, 0.005);
    EXPECT_NEAR(fund.Balance, 110000.0, 0.005);
    EXPECT_NEAR(fund.DynamicEquity, 110000.0, 0.005);
    EXPECT_NEAR(fund.Available, 110000.0, 0.005);
}

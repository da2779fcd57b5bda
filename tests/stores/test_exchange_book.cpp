// The simulated exchange's book as a counter and an exchange keep it: a close
// is held to what the account may close, an order never trades with the
// account's own, and a working order leaves the book once, by a fill or by a
// cancel. Figures worked by hand: IF2106 has multiplier 300 and a margin rate
// of 12 % for account 10001 (margin_rates.sql), so one contract at 3,500
// takes 126,000.
#include "MarginBookFixture.h"

#include "foundation/LocalCodec.h"
#include "stores/AccountManager.h"
#include "stores/FeeMarginStore.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/OrderStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/TickStore.h"
#include "stores/TradeAmounts.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace TradingTest;

namespace {

using marginbook::kAccount;
using marginbook::kLotMargin;
using marginbook::kPrice;
using marginbook::MakeOrder;
constexpr double kEquity = 3000000.0;

class ExchangeBook : public marginbook::MarginBookTest
{
protected:
    void SetUp() override
    {
        MarginBookTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const uint8_t kind : {AT_Futures, AT_EtfOption})
            ASSERT_NO_FATAL_FAILURE(AddFund(kind, kEquity));
    }

    uint8_t StatusOf(ORDER_ID id)
    {
        Order order;
        return orders.CopyOrder(id, order) ? order.Status : static_cast<uint8_t>(OS_None);
    }
};

QString CloseShort(int closable, int ordered)
{
    return QString::fromUtf8("可平数量不足：可平%1，委托%2").arg(closable).arg(ordered);
}

const QString kSelfTrade = QString::fromUtf8("与本账户在途反向委托自成交");

// A close (平, 平今) is held to the available quantity of the line on the
// other side: what is held less what working closes froze. The closing line
// is read before and after; a refused close changes nothing.
struct CloseCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t fundLine;
    uint8_t heldSlot;    // the line the close would close
    int32_t held;        // held there
    int32_t working;     // of it frozen by a working close first
    uint8_t otherSlot;   // a line of the other side, held too
    int32_t otherHeld;
    uint8_t direction, offset;
    double price;
    int32_t quantity;
    int32_t closable;    // what the reason names; the close goes when quantity <= closable
};

class CloseHeld : public ExchangeBook, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseHeld, ACloseBeyondWhatMayBeClosedIsRefused)
{
    const CloseCase& c = GetParam();
    if (c.held > 0)
        Hold(c.instrument, c.heldSlot, c.held);
    if (c.otherHeld > 0)
        Hold(c.instrument, c.otherSlot, c.otherHeld);
    if (c.working > 0) {
        Order first = MakeOrder(c.instrument, c.direction, OF_Close, c.price, c.working);
        MockSubmitOrder(first);
        ASSERT_EQ(first.Status, OS_Reported);
    }
    const Position1 before = PositionOf(c.instrument, c.heldSlot);
    const Fund fundBefore = FundOf(c.fundLine);

    Order close = MakeOrder(c.instrument, c.direction, c.offset, c.price, c.quantity);
    const int mark = TestLog::Mark();
    MockSubmitOrder(close);
    const Position1 after = PositionOf(c.instrument, c.heldSlot);
    if (c.quantity <= c.closable) {
        EXPECT_EQ(close.Status, OS_Reported);
        EXPECT_TRUE(ReasonOf(close.OrderId).isEmpty());
        EXPECT_EQ(after.Available, before.Available - c.quantity);
        EXPECT_EQ(after.Frozen, before.Frozen + c.quantity);
        return;
    }
    EXPECT_EQ(close.Status, OS_Invalid);
    EXPECT_EQ(StatusOf(close.OrderId), OS_Invalid) << "废单 in the order list";
    EXPECT_EQ(ReasonOf(close.OrderId), CloseShort(c.closable, c.quantity));
    EXPECT_TRUE(Logged(mark, QStringLiteral("refused: %1 may be closed").arg(c.closable)));
    // Nothing tied up: the line's quantities and the funds stay as they were.
    EXPECT_EQ(after.Total, before.Total);
    EXPECT_EQ(after.Available, before.Available);
    EXPECT_EQ(after.Frozen, before.Frozen);
    EXPECT_EQ(after.Unfilled, before.Unfilled);
    const Fund fundAfter = FundOf(c.fundLine);
    EXPECT_DOUBLE_EQ(fundAfter.Frozen, fundBefore.Frozen);
    EXPECT_DOUBLE_EQ(fundAfter.Available, fundBefore.Available);
    EXPECT_DOUBLE_EQ(fundAfter.Margin, fundBefore.Margin);
}

// IO options have multiplier 100: a buy to close 2 at 50 would freeze 10,000
// of premium, which the futures line carries; 10003000 (multiplier 10,000) at
// 0.05 freezes 500 a contract on the ETF option line.
INSTANTIATE_TEST_SUITE_P(
    ExchangeBook, CloseHeld,
    ::testing::Values(
        // A sell 平 5 with no long held (the short slot does not count).
        CloseCase{"if_sell_close_without_long", kFutures, AT_Futures, PS_LongSpeculation, 0, 0,
                  PS_ShortSpeculation, 4, Side_Sell, OF_Close, kPrice, 5, 0},
        // A buy 平今 of 5 with nothing short, 5 long held.
        CloseCase{"if_buy_close_today_without_short", kFutures, AT_Futures, PS_ShortSpeculation, 0, 0,
                  PS_LongSpeculation, 5, Side_Buy, OF_CloseToday, kPrice, 5, 0},
        CloseCase{"if_buy_close_3_of_2_short", kFutures, AT_Futures, PS_ShortSpeculation, 2, 0,
                  PS_LongSpeculation, 0, Side_Buy, OF_Close, kPrice, 3, 2},
        // 3 long, 2 of them frozen by a working sell 平: 1 left to close.
        CloseCase{"if_sell_close_today_behind_a_working_close", kFutures, AT_Futures, PS_LongSpeculation, 3, 2,
                  PS_ShortSpeculation, 0, Side_Sell, OF_CloseToday, kPrice, 2, 1},
        CloseCase{"if_sell_close_all_long", kFutures, AT_Futures, PS_LongSpeculation, 3, 0,
                  PS_ShortSpeculation, 0, Side_Sell, OF_Close, kPrice, 3, 3},
        CloseCase{"sh_option_sell_close_2_of_1_long", kShOption, AT_EtfOption, PS_LongSpeculation, 1, 0,
                  PS_ShortSpeculation, 0, Side_Sell, OF_Close, 0.05, 2, 1},
        CloseCase{"sh_option_buy_close_today_without_short", kShOption, AT_EtfOption, PS_ShortSpeculation, 0, 0,
                  PS_LongSpeculation, 3, Side_Buy, OF_CloseToday, 0.05, 1, 0},
        CloseCase{"sh_option_buy_close_all_short", kShOption, AT_EtfOption, PS_ShortSpeculation, 2, 0,
                  PS_LongSpeculation, 0, Side_Buy, OF_Close, 0.05, 2, 2},
        CloseCase{"io_option_buy_close_2_of_1_short", kCfOption, AT_Futures, PS_ShortSpeculation, 1, 0,
                  PS_LongSpeculation, 0, Side_Buy, OF_Close, 50.0, 2, 1}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// Two threads hold 2 each of 3 long at once, straight on the account store
// (the book's own lock would serialise two submits): the check and the
// freeze are one step, so exactly one passes and the other is told 1 is left.
TEST_F(ExchangeBook, TwoClosesAtOnceNeverShareTheClosableQuantity)
{
    Hold(kFutures, PS_LongSpeculation, 3);
    Fund noFunds;
    noFunds.Account = kAccount;
    noFunds.AccountType = AT_Futures;
    Position1 close;
    close.Account = kAccount;
    close.Instrument = kFutures;
    close.Slot = PS_LongSpeculation;
    close.Available = -2;
    close.Frozen = 2;
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> ready{0};
        AccountManager::HoldResult results[2];
        AccountManager::OrderHold holds[2];
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                // Both start together: neither runs ahead of the other's check.
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                results[t] = accounts.AddOrderHold(noFunds, {close}, 0, 2, holds[t]);
            });
        for (std::thread& t : threads)
            t.join();
        int added = 0;
        for (int t = 0; t < 2; ++t) {
            if (results[t] == AccountManager::HoldResult::Added) {
                ++added;
                continue;
            }
            EXPECT_EQ(results[t], AccountManager::HoldResult::QuantityShort) << "round " << round;
            EXPECT_EQ(holds[t].held, 1) << "round " << round;
        }
        ASSERT_EQ(added, 1) << "round " << round;
        ASSERT_EQ(PositionOf(kFutures, PS_LongSpeculation).Available, 1) << "round " << round;
        EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Frozen, 2) << "round " << round;
        Position1 release = close;
        release.Available = 2;
        release.Frozen = -2;
        ASSERT_NE(accounts.AddPositionDelta(release), nullptr);
        ASSERT_EQ(PositionOf(kFutures, PS_LongSpeculation).Available, 3);
    }
}

// Beside a working B 开 6 at 3,510 of IF2106 (3 long held), an order of the
// other side at or below 3,510 would trade with it and is refused with nothing
// tied up; above it, on the same side, in another account, or once the buy
// has left the book, it goes.
struct SelfTradeCase
{
    const char* name;
    int32_t account;
    uint8_t direction, offset;
    double price;
    bool refused;
};

class SelfTrade : public ExchangeBook, public ::testing::WithParamInterface<SelfTradeCase>
{
};

TEST_P(SelfTrade, AnOrderCrossingTheAccountsOwnWorkingOrderIsRefused)
{
    const SelfTradeCase& c = GetParam();
    Fund other;
    other.Account = 10002;
    other.AccountType = AT_Futures;
    other.InitialEquity = other.Balance = other.Available = other.DynamicEquity = kEquity;
    ASSERT_TRUE(accounts.LocalAccounts().AddFund(other));
    Hold(kFutures, PS_LongSpeculation, 3);
    Order working = MakeOrder(kFutures, Side_Buy, OF_Open, 3510.0, 6);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);
    const double workingFrozen = 6 * 300 * 3510.0 * 0.12;  // 758,160
    ExpectFuturesAddUp(3 * kLotMargin, workingFrozen, "the buy working");

    Order order = MakeOrder(kFutures, c.direction, c.offset, c.price, c.offset == OF_Open ? 1 : 3);
    order.Account = c.account;
    const int mark = TestLog::Mark();
    MockSubmitOrder(order);
    if (!c.refused) {
        EXPECT_EQ(order.Status, OS_Reported);
        EXPECT_TRUE(ReasonOf(order.OrderId).isEmpty());
        return;
    }
    EXPECT_EQ(order.Status, OS_Invalid);
    EXPECT_EQ(ReasonOf(order.OrderId), kSelfTrade + QStringLiteral("：委托%1").arg(working.OrderId));
    EXPECT_TRUE(Logged(mark, QStringLiteral("crosses the account's working order %1").arg(working.OrderId)));
    ExpectFuturesAddUp(3 * kLotMargin, workingFrozen, "after the refusal");
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Available, 3);
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Frozen, 0);
    EXPECT_EQ(PositionOf(kFutures, PS_ShortSpeculation).Unfilled, 0);
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Unfilled, 6) << "only the working buy's";

    // Once the buy is off the book the same order goes.
    ASSERT_TRUE(MockCancelOrder(working.OrderId));
    order.OrderId = -1;
    MockSubmitOrder(order);
    EXPECT_EQ(order.Status, OS_Reported);
}

INSTANTIATE_TEST_SUITE_P(
    ExchangeBook, SelfTrade,
    ::testing::Values(SelfTradeCase{"sell_close_below", kAccount, Side_Sell, OF_Close, 3495.0, true},
                      SelfTradeCase{"sell_open_at_its_price", kAccount, Side_Sell, OF_Open, 3510.0, true},
                      SelfTradeCase{"sell_close_today_below", kAccount, Side_Sell, OF_CloseToday, 3400.0, true},
                      SelfTradeCase{"sell_open_above", kAccount, Side_Sell, OF_Open, 3510.2, false},
                      SelfTradeCase{"buy_on_the_same_side", kAccount, Side_Buy, OF_Open, 3600.0, false},
                      SelfTradeCase{"sell_in_another_account", 10002, Side_Sell, OF_Open, 3495.0, false}),
    [](const ::testing::TestParamInfo<SelfTradeCase>& info) { return info.param.name; });

// A filled order is off the book too: a sell below its price then goes.
TEST_F(ExchangeBook, AFilledOrderNoLongerBlocksTheOtherSide)
{
    Order buy = MakeOrder(kFutures, Side_Buy, OF_Open, 3510.0, 1);
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    ASSERT_EQ(StatusOf(buy.OrderId), OS_Filled);
    Order sell = MakeOrder(kFutures, Side_Sell, OF_Close, 3495.0, 1);
    MockSubmitOrder(sell);
    EXPECT_EQ(sell.Status, OS_Reported);
}

// 全部撮合 on the GUI thread with a copy of the order taken before the link
// thread's cancel: whichever takes the order off the book first applies, the
// other does nothing. A buy of 1 at 3,500 freezes 126,000; filled it holds
// 126,000 of margin, cancelled nothing; 冻结 and 挂单 end at 0 either way.
TEST_F(ExchangeBook, AFillAfterTheCancelDoesNothing)
{
    Order buy = MakeOrder(kFutures, Side_Buy, OF_Open, kPrice, 1);
    MockSubmitOrder(buy);
    Order ticked;
    ASSERT_TRUE(orders.CopyOrder(buy.OrderId, ticked));
    ASSERT_TRUE(MockCancelOrder(buy.OrderId));
    const int mark = TestLog::Mark();
    MockOrderSuccess(ticked);
    EXPECT_TRUE(Logged(mark, QStringLiteral("is not working on this book")));
    EXPECT_EQ(StatusOf(buy.OrderId), OS_Cancelled);
    std::vector<const Trade*> fills;
    orders.GetTrades(fills);
    EXPECT_TRUE(fills.empty());
    ExpectFuturesAddUp(0.0, 0.0, "cancelled, then the fill");
    EXPECT_DOUBLE_EQ(FundOf(AT_Futures).Available, kEquity);
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Total, 0);
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Unfilled, 0);

    // And the other way round: the fill first, the cancel finds nothing.
    Order second = MakeOrder(kFutures, Side_Buy, OF_Open, kPrice, 1);
    MockSubmitOrder(second);
    MockOrderSuccess(second);
    EXPECT_FALSE(MockCancelOrder(second.OrderId));
    EXPECT_EQ(StatusOf(second.OrderId), OS_Filled);
    ExpectFuturesAddUp(kLotMargin, 0.0, "filled, then the cancel");
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Total, 1);
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Unfilled, 0);
}

TEST_F(ExchangeBook, ACancelAndAFillOnTwoThreadsApplyOnce)
{
    int filled = 0;
    for (int round = 0; round < 200; ++round) {
        Order buy = MakeOrder(kFutures, Side_Buy, OF_Open, kPrice, 1);
        MockSubmitOrder(buy);
        ASSERT_EQ(buy.Status, OS_Reported) << "round " << round;
        Order ticked;
        ASSERT_TRUE(orders.CopyOrder(buy.OrderId, ticked));
        std::atomic<bool> go{false};
        std::atomic<bool> cancelled{false};
        std::thread link([&] {
            while (!go.load())
                std::this_thread::yield();
            cancelled = MockCancelOrder(buy.OrderId);
        });
        go = true;
        MockOrderSuccess(ticked);
        link.join();

        const uint8_t status = StatusOf(buy.OrderId);
        OrderEntryCopy entry;
        ASSERT_TRUE(orders.CopyEntry(buy.OrderId, entry));
        if (cancelled) {
            EXPECT_EQ(status, OS_Cancelled) << "round " << round;
            EXPECT_TRUE(entry.trades.empty()) << "round " << round;
        } else {
            ++filled;
            EXPECT_EQ(status, OS_Filled) << "round " << round;
            ASSERT_EQ(entry.trades.size(), 1u) << "round " << round;
            EXPECT_EQ(entry.trades[0].MatchedQuantity, 1) << "round " << round;
        }
        const std::string when = "round " + std::to_string(round);
        ExpectFuturesAddUp(filled * kLotMargin, 0.0, when);
        ASSERT_EQ(PositionOf(kFutures, PS_LongSpeculation).Total, filled) << when;
        ASSERT_EQ(PositionOf(kFutures, PS_LongSpeculation).Unfilled, 0) << when;
        if (HasFailure())
            return;
        // 3,000,000 carries 23 lots: close what the fills opened now and then.
        if (filled == 20) {
            Order close = MakeOrder(kFutures, Side_Sell, OF_Close, kPrice, filled);
            MockSubmitOrder(close);
            ASSERT_EQ(close.Status, OS_Reported);
            MockOrderSuccess(close);
            filled = 0;
        }
    }
}

// A close-first (先平) buy of 5 against 3 short, 2 of it filled (closing 2)
// before a restart: put back, its rest of 3 closes the 1 short left and opens
// 2, which freeze 252,000. Filled, the 1 short closes (its 126,000 released)
// and 2 long open (252,000 of margin): the trade is of the 3 unfilled.
// Cancelled, the short is available again and the 252,000 free.
struct RestCase
{
    const char* name;
    bool fill;
    int32_t shortTotal, shortAvailable, longTotal;
    double margin;
};

class CloseFirstRest : public ExchangeBook, public ::testing::WithParamInterface<RestCase>
{
};

TEST_P(CloseFirstRest, ThePartLeftOfACloseFirstOrderClosesAndOpensAsSplit)
{
    const RestCase& c = GetParam();
    Hold(kFutures, PS_ShortSpeculation, 1);
    Order order = MakeOrder(kFutures, Side_Buy, OF_CloseOldFirst, kPrice, 5);
    order.OrderId = 4242;
    order.Status = OS_PartFilled;
    order.Unfilled = 3;
    orders.UpdateOrder(order);
    const SecuInfo* security = GetSecuInfoManager()->Find(kFutures);
    ASSERT_NE(security, nullptr);
    Fund fundDelta;
    std::vector<Position1> positionDeltas;
    TieUpWorkingRest(order, *security, true, fundDelta, positionDeltas);
    accounts.AddFundDelta(fundDelta);
    for (const Position1& delta : positionDeltas)
        accounts.AddPositionDelta(delta);
    ExpectFuturesAddUp(kLotMargin, 2 * kLotMargin, "put back");
    EXPECT_EQ(PositionOf(kFutures, PS_ShortSpeculation).Frozen, 1);
    EXPECT_EQ(PositionOf(kFutures, PS_LongSpeculation).Unfilled, 2);

    if (c.fill) {
        MockOrderSuccess(order);
        OrderEntryCopy entry;
        ASSERT_TRUE(orders.CopyEntry(order.OrderId, entry));
        ASSERT_EQ(entry.trades.size(), 1u);
        EXPECT_EQ(entry.trades[0].MatchedQuantity, 3);
        EXPECT_EQ(entry.order.Status, OS_Filled);
    } else {
        ASSERT_TRUE(MockCancelOrder(order.OrderId));
    }
    ExpectFuturesAddUp(c.margin, 0.0, c.name);
    EXPECT_DOUBLE_EQ(FundOf(AT_Futures).Available, kEquity - c.margin);
    const Position1 shortLine = PositionOf(kFutures, PS_ShortSpeculation);
    EXPECT_EQ(shortLine.Total, c.shortTotal);
    EXPECT_EQ(shortLine.Available, c.shortAvailable);
    EXPECT_EQ(shortLine.Frozen, 0);
    EXPECT_EQ(shortLine.Unfilled, 0);
    const Position1 longLine = PositionOf(kFutures, PS_LongSpeculation);
    EXPECT_EQ(longLine.Total, c.longTotal);
    EXPECT_EQ(longLine.Unfilled, 0);
}

INSTANTIATE_TEST_SUITE_P(ExchangeBook, CloseFirstRest,
                         ::testing::Values(RestCase{"rest_filled", true, 0, 0, 2, 2 * kLotMargin},
                                           RestCase{"rest_cancelled", false, 1, 1, 0, kLotMargin}),
                         [](const ::testing::TestParamInfo<RestCase>& info) { return info.param.name; });

// CU2107 of 上期所 (multiplier 1, margin rate 1) keeps today's contracts apart:
// 2 long held from earlier days, 1 bought today at 70,000. A working sell 先平
// of 2 takes the 2 earlier ones first, so a sell 平 (平昨) finds none left,
// while today's one may still go by 平今; a 平今 beyond it is refused. Each
// refusal ties nothing up.
TEST_F(ExchangeBook, AWorkingCloseFirstOrderHoldsThePartItWillTake)
{
    Hold(kBareFutures, PS_LongSpeculation, 2);
    Order today = MakeOrder(kBareFutures, Side_Buy, OF_Open, 70000.0, 1);
    MockSubmitOrder(today);
    ASSERT_EQ(today.Status, OS_Reported);
    MockOrderSuccess(today);
    Order first = MakeOrder(kBareFutures, Side_Sell, OF_CloseOldFirst, 70000.0, 2);
    MockSubmitOrder(first);
    ASSERT_EQ(first.Status, OS_Reported);

    struct Case
    {
        uint8_t offset;
        int32_t quantity;
        const char* refused;  // nullptr: taken
    };
    const Case cases[] = {{OF_Close, 1, "可平昨数量不足：可平昨0，委托1"},
                          {OF_CloseToday, 2, "可平今数量不足：可平今1，委托2"},
                          {OF_CloseToday, 1, nullptr}};
    for (const Case& c : cases) {
        const Position1 before = PositionOf(kBareFutures, PS_LongSpeculation);
        const Fund fundBefore = FundOf(AT_Futures);
        Order close = MakeOrder(kBareFutures, Side_Sell, c.offset, 70000.0, c.quantity);
        MockSubmitOrder(close);
        const Position1 after = PositionOf(kBareFutures, PS_LongSpeculation);
        if (!c.refused) {
            EXPECT_EQ(close.Status, OS_Reported);
            EXPECT_EQ(after.Available, before.Available - c.quantity);
            continue;
        }
        EXPECT_EQ(close.Status, OS_Invalid) << c.refused;
        EXPECT_EQ(ReasonOf(close.OrderId), QString::fromUtf8(c.refused));
        EXPECT_EQ(after.Available, before.Available) << c.refused;
        EXPECT_EQ(after.Frozen, before.Frozen) << c.refused;
        EXPECT_DOUBLE_EQ(FundOf(AT_Futures).Frozen, fundBefore.Frozen) << c.refused;
    }
}

// As an exchange does, the book refuses a price outside the day's limits, a
// futures price off its product's step and a stock or fund buy of no whole
// lot, with its reason and nothing tied up. 600000 (main board, 10 %) closed
// at 6.66: 7.33 and 5.99; 510050 at 2.500: 2.750; IF2106 settled at 3,500
// (10 %): 3,850.0. 000001 stands at its limit of 6.99 (涨停). CU2107 has no
// tick, no close, no limit and no known step. IF steps by 0.2 (3,500.1 is
// 17,500.5 steps), RB2110 (rebar, no close) by 1 yuan; a stock keeps its own
// cent (6.67 is no multiple of IF's 0.2 and still goes).
struct LimitCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t fundLine;
    uint8_t direction, offset;
    double price;
    int32_t quantity;
    const char* refused;  // nullptr: taken
};

class ExchangeLimits : public ExchangeBook, public ::testing::WithParamInterface<LimitCase>
{
protected:
    void SetUp() override
    {
        ExchangeBook::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(AddFund(AT_Stock, kEquity));
        ASSERT_NO_FATAL_FAILURE(securities.AddRebar());
        TickStore::SetInstance(&ticks);
        FeedLimitTicks(ticks);
    }
    void TearDown() override
    {
        TickStore::SetInstance(nullptr);
        ExchangeBook::TearDown();
    }
    TickStore ticks;
};

TEST_P(ExchangeLimits, AnOrderTheExchangeWouldNotTakeIsRefusedWithNothingTiedUp)
{
    const LimitCase& c = GetParam();
    const Fund before = FundOf(c.fundLine);
    Order order = MakeOrder(c.instrument, c.direction, c.offset, c.price, c.quantity);
    MockSubmitOrder(order);
    const Fund after = FundOf(c.fundLine);
    if (!c.refused) {
        EXPECT_EQ(order.Status, OS_Reported);
        EXPECT_TRUE(ReasonOf(order.OrderId).isEmpty());
        EXPECT_GT(after.Frozen, before.Frozen) << "a buy or an opening freezes what it takes";
        return;
    }
    EXPECT_EQ(order.Status, OS_Invalid);
    EXPECT_EQ(StatusOf(order.OrderId), OS_Invalid) << "废单 in the order list";
    EXPECT_EQ(ReasonOf(order.OrderId), QString::fromUtf8(c.refused));
    EXPECT_DOUBLE_EQ(after.Frozen, before.Frozen);
    EXPECT_DOUBLE_EQ(after.Available, before.Available);
    EXPECT_DOUBLE_EQ(after.Margin, before.Margin);
    const uint8_t slot = c.fundLine == AT_Futures ? (c.direction == Side_Buy ? PS_LongSpeculation : PS_ShortSpeculation)
                                                  : PS_Stock;
    EXPECT_EQ(PositionOf(c.instrument, slot).Unfilled, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ExchangeBook, ExchangeLimits,
    ::testing::Values(
        LimitCase{"stock_far_above_the_limit", kStock, AT_Stock, Side_Buy, OF_None, 3522.0, 1,
                  "买入数量1不是100股的整数倍"},
        LimitCase{"stock_lot_far_above_the_limit", kStock, AT_Stock, Side_Buy, OF_None, 3522.0, 100,
                  "委托价格3522.00高于涨停价7.33"},
        LimitCase{"stock_a_step_above", kStock, AT_Stock, Side_Buy, OF_None, 7.34, 100, "委托价格7.34高于涨停价7.33"},
        LimitCase{"stock_at_the_limit", kStock, AT_Stock, Side_Buy, OF_None, 7.33, 100, nullptr},
        LimitCase{"stock_below_the_limit", kStock, AT_Stock, Side_Buy, OF_None, 5.98, 100, "委托价格5.98低于跌停价5.99"},
        LimitCase{"etf_odd_lot", kEtf, AT_Stock, Side_Buy, OF_None, 2.5, 150, "买入数量150不是100股的整数倍"},
        LimitCase{"etf_above_the_limit", kEtf, AT_Stock, Side_Buy, OF_None, 2.751, 100, "委托价格2.751高于涨停价2.750"},
        LimitCase{"futures_above_the_settlement_limit", kFutures, AT_Futures, Side_Buy, OF_Open, 3850.2, 1,
                  "委托价格3850.2高于涨停价3850.0"},
        LimitCase{"futures_at_the_limit", kFutures, AT_Futures, Side_Buy, OF_Open, 3850.0, 1, nullptr},
        LimitCase{"stock_standing_at_its_limit", kSzStock, AT_Stock, Side_Buy, OF_None, 7.0, 100,
                  "委托价格7.00高于涨停价6.99"},
        LimitCase{"no_close_no_limit", kBareFutures, AT_Futures, Side_Buy, OF_Open, 99999.0, 1, nullptr},
        // 科创板: a buy of at least 200, then any share.
        LimitCase{"star_buy_of_a_plain_lot", kStarStock, AT_Stock, Side_Buy, OF_None, 50.0, 100,
                  "买入数量100不足最低200股"},
        LimitCase{"star_buy_of_200", kStarStock, AT_Stock, Side_Buy, OF_None, 50.0, 200, nullptr},
        LimitCase{"star_buy_of_201", kStarStock, AT_Stock, Side_Buy, OF_None, 50.0, 201, nullptr},
        // Futures prices on the product's step.
        LimitCase{"futures_buy_off_its_tick", kFutures, AT_Futures, Side_Buy, OF_Open, 3500.1, 1,
                  "委托价格3500.1不满足最小价差[0.2]要求!"},
        LimitCase{"futures_sell_off_its_tick", kFutures, AT_Futures, Side_Sell, OF_Open, 3499.9, 1,
                  "委托价格3499.9不满足最小价差[0.2]要求!"},
        LimitCase{"futures_a_cent_off_its_tick", kFutures, AT_Futures, Side_Sell, OF_Open, 3499.99, 1,
                  "委托价格3499.99不满足最小价差[0.2]要求!"},
        LimitCase{"futures_on_its_tick", kFutures, AT_Futures, Side_Buy, OF_Open, 3500.2, 1, nullptr},
        LimitCase{"futures_sell_on_its_tick", kFutures, AT_Futures, Side_Sell, OF_Open, 3499.8, 1, nullptr},
        LimitCase{"commodity_off_its_tick", kRebar, AT_Futures, Side_Buy, OF_Open, 3500.5, 1,
                  "委托价格3500.5不满足最小价差[1]要求!"},
        LimitCase{"commodity_on_its_tick", kRebar, AT_Futures, Side_Buy, OF_Open, 3501.0, 1, nullptr},
        // Without its class record a future's step is not known: any price goes.
        LimitCase{"futures_of_no_known_step", kBareFutures, AT_Futures, Side_Buy, OF_Open, 69999.99, 1, nullptr},
        LimitCase{"stock_off_the_futures_step", kStock, AT_Stock, Side_Buy, OF_None, 6.67, 100, nullptr}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// A 科创板 sell under 200 is taken only when it sells the whole rest: of 1,000
// held, 150 is refused and 1,000 taken; of 150 held, 150 is taken.
TEST_F(ExchangeBook, AStarMarketSellUnder200OnlyAsTheWholeRest)
{
    ASSERT_NO_FATAL_FAILURE(AddFund(AT_Stock, kEquity));
    const struct
    {
        int32_t held, sold;
        const char* refused;
    } cases[] = {{150, 150, nullptr}, {1000, 150, "卖出数量150不足200股且不是可卖余额1000股"}, {1000, 201, nullptr}};
    int32_t holding = 0;
    for (const auto& c : cases) {
        if (holding == 0) {
            ASSERT_NO_FATAL_FAILURE(Hold(kStarStock, PS_Stock, c.held));
        } else if (c.held != holding) {
            Position1 more;
            more.Account = kAccount;
            more.Instrument = kStarStock;
            more.Slot = PS_Stock;
            more.Total = more.Available = c.held - holding;
            ASSERT_NE(accounts.AddPositionDelta(more), nullptr);
        }
        holding = c.held;
        Order order = MakeOrder(kStarStock, Side_Sell, OF_None, 50.0, c.sold);
        MockSubmitOrder(order);
        EXPECT_EQ(order.Status, c.refused ? OS_Invalid : OS_Reported) << c.held << " held, " << c.sold << " sold";
        EXPECT_EQ(ReasonOf(order.OrderId), c.refused ? QString::fromUtf8(c.refused) : QString());
        if (!c.refused) {
            ASSERT_TRUE(MockCancelOrder(order.OrderId));
        }
    }
}

} // namespace

/*
 * Puts orders through the quantity, price and amount checks, the exchange rules, splitting and
 * submission, and compares the boxes shown and the orders sent with what each case expects. A Desk
 * stands behind every order and collects what is sent in desk.submitted, so an empty list means
 * the order was stopped. Answers to boxes are queued in ScriptedDialogs before the call that shows
 * them, and the boxes seen are read back afterwards. The bounds sit in tables with one row per
 * case, while the price step, splitting and plain Submit have tests of their own further down.
 */
#include "DeskFixture.h"

#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"
#include "trading/OrderChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace DeskTest;
using namespace TradingTest;

namespace {

// Short names keep a table row readable: Y and N answer a question that lets the order go on or
// stops it, OK closes a box that only tells of a refusal.
constexpr auto Y = QMessageBox::Yes;
constexpr auto N = QMessageBox::No;
constexpr auto OK = QMessageBox::Ok;

// AndSubmit runs the whole chain; the others call one check alone, so that boxes of the other
// checks don't mix in. The special instrument's 1,000,000 would raise two size questions in a full
// run, so Amount alone shows that 3.0 x 1,000,000 = 3,000,000 brings no question about the amount.
enum Check { AndSubmit, Quantity, Price, Amount };

// A row gives as many answers as texts, because each box takes one answer. Adding a box to a row
// means extending both lists, in the order the boxes appear.
struct CheckCase
{
    const char* name;
    Check check;
    INSTRUMENT instrument;
    // 0 in the stock rows. Futures limits depend on it: opening 4 contracts of kFutures asks,
    // closing 5 does not.
    uint8_t offset;
    double price;
    int32_t quantity;
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<const char*> texts;  // the boxes shown, by the start of their text
    bool passes;                     // result of the check, or "was submitted"
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the type.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class OrderChecks : public ::testing::TestWithParam<CheckCase>
{
protected:
    // gtest builds a new fixture for each row, so an order sent by one row can't be counted as a
    // pass in the next.
    Desk desk;
};

TEST_P(OrderChecks, AsksAndRefusesAsTheLimitsSay)
{
    const CheckCase& c = GetParam();
    ScriptedDialogs dialogs;
    // Queued before the check runs, since the boxes are answered while the call is still in
    // progress.
    for (auto answer : c.answers)
        dialogs.Button(answer);
    // Each row is a buy, which brings the lot rules into play: 15,001 shares of a stock are
    // refused as an odd lot before their size is questioned.
    Order order = MakeOrder(c.instrument, Side_Buy, c.offset, c.price, c.quantity);

    bool result = false;
    switch (c.check) {
    case AndSubmit:
        order.CheckAndSubmit();
        // The full run is judged by its effect, whether an order arrived at the desk, not by a
        // returned value.
        result = !desk.submitted.empty();
        break;
    case Quantity:
        result = order.CheckQuantity();
        break;
    case Price:
        result = order.CheckPrice();
        break;
    case Amount:
        result = order.CheckAmount();
        break;
    }

    EXPECT_EQ(result, c.passes) << c.name;
    // Has to be an ASSERT: the loop below indexes Seen() by the expected texts and would run past
    // its end if fewer boxes had been shown.
    ASSERT_EQ(dialogs.Seen().size(), c.texts.size()) << c.name;
    // Only the start of a text is compared, so a row can give as little as "Too BIG" and leave out
    // the figures.
    for (size_t i = 0; i < c.texts.size(); ++i)
        EXPECT_TRUE(dialogs.Seen()[i].text.startsWith(QString::fromUtf8(c.texts[i])))
            << c.name << ": box " << i << " shows " << dialogs.Seen()[i].text.toStdString();
    // An answer left over means that a question the row expected was never asked.
    EXPECT_EQ(dialogs.Pending(), 0) << c.name;
}

// Has size bounds of its own: silent at 999,999 and asked twice from 1,000,000, where the option
// rows ask once at 15,001 and twice at 30,001.
const INSTRUMENT kSpecial = OrderLimits::kSpecialInstrument;

// Most bounds have a row on either side. quantity_zero_first has a zero price too, yet expects one
// box, which fixes that quantity is checked before price. For the amount, 600 x 2,000 = 1,200,000
// asks, while 1,000 x 1,000 is exactly 1,000,000 and stays silent. The name of a row becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OrderChecks,
    ::testing::Values(
        CheckCase{"quantity_zero_first", AndSubmit, kStock, 0, 0.0, 0, {OK}, {"委托数量不能小于或等于0!"}, false},
        CheckCase{"price_zero", AndSubmit, kStock, 0, 0.0, 100, {OK}, {"委托价格不能小于或等于0!"}, false},
        CheckCase{"plain_stock_order", AndSubmit, kStock, 0, 10.0, 100, {}, {}, true},
        CheckCase{"size_15000_silent", AndSubmit, kStock, 0, 10.0, 15000, {}, {}, true},
        // The size bands at their bounds, on an option: a stock buy of 15,001
        // shares is no whole lot, refused before any question of its size.
        CheckCase{"size_15001_asks_once", AndSubmit, kShOption, OF_Open, 0.1, 15001, {Y},
                  {"Order size:1.50万 exceed 15000"}, true},
        CheckCase{"size_15001_refused", AndSubmit, kShOption, OF_Open, 0.1, 15001, {N}, {"Order size:"}, false},
        CheckCase{"stock_15001_odd_lot_refused_first", AndSubmit, kStock, 0, 10.0, 15001, {OK},
                  {"买入数量15001不是100股的整数倍"}, false},
        CheckCase{"size_30000_asks_once", Quantity, kStock, 0, 1.0, 30000, {Y}, {"Order size:3.00万"}, true},
        CheckCase{"size_30001_asks_twice", AndSubmit, kShOption, OF_Open, 0.1, 30001, {Y, Y},
                  {"Too BIG order size:3.00万", "TOO BIG ORDER SIZE:3.00万"}, true},
        CheckCase{"size_30001_second_no", AndSubmit, kShOption, OF_Open, 0.1, 30001, {Y, N}, {"Too BIG", "TOO BIG"},
                  false},
        CheckCase{"special_999999_silent", Quantity, kSpecial, 0, 1.0, 999999, {}, {}, true},
        CheckCase{"special_1000000_twice", Quantity, kSpecial, 0, 1.0, 1000000, {Y, Y},
                  {"Too BIG order size:1000000", "TOO BIG ORDER SIZE:1000000"}, true},
        CheckCase{"special_amount_never_asks", Amount, kSpecial, 0, 3.0, 1000000, {}, {}, true},
        CheckCase{"repo_skips_size_and_amount", AndSubmit, kRepo, 0, 100.0, 50000, {}, {}, true},
        CheckCase{"repo_price_off_step", Price, kRepo, 0, 100.003, 10, {OK}, {"委托价格100.003不满足最小价差[0.005]"},
                  false},
        CheckCase{"cffex_close_5_silent", Quantity, kFutures, OF_Close, 3000.0, 5, {}, {}, true},
        CheckCase{"cffex_open_3_silent", Quantity, kFutures, OF_Open, 3000.0, 3, {}, {}, true},
        CheckCase{"cffex_open_4_asks_3", Quantity, kFutures, OF_Open, 3000.0, 4, {Y},
                  {"Future order exceed 3, Continue?"}, true},
        CheckCase{"cffex_close_6_asks_5", Quantity, kFutures, OF_Close, 3000.0, 6, {N},
                  {"Future order exceed 5, Continue?"}, false},
        CheckCase{"cffex_10_refused", Quantity, kFutures, OF_Close, 3000.0, 10, {OK},
                  {"Exceed future order max size: 10"}, false},
        CheckCase{"other_open_10_silent", Quantity, kBareFutures, OF_Open, 3000.0, 10, {}, {}, true},
        CheckCase{"other_open_11_asks_10", Quantity, kBareFutures, OF_Open, 3000.0, 11, {Y},
                  {"Future order exceed 10, Continue?"}, true},
        CheckCase{"other_close_20_silent", Quantity, kBareFutures, OF_Close, 3000.0, 20, {}, {}, true},
        CheckCase{"other_21_asks_20", Quantity, kBareFutures, OF_Close, 3000.0, 21, {Y},
                  {"Future order exceed 20, Continue?"}, true},
        CheckCase{"other_30_refused", Quantity, kBareFutures, OF_Close, 3000.0, 30, {OK},
                  {"Exceed future order max size: 30"}, false},
        CheckCase{"option_40000_twice_no_futures_limit", Quantity, kShOption, OF_Open, 0.1, 40000, {Y, Y},
                  {"Too BIG", "TOO BIG"}, true},
        CheckCase{"digits_10_005", Price, kStock, 0, 10.005, 100, {OK}, {"委托价格10.005000不满足小数位数[2]要求!"},
                  false},
        // A futures price goes on its product's step: IF by 0.2.
        CheckCase{"futures_price_on_its_tick", Price, kFutures, OF_Open, 3000.2, 1, {}, {}, true},
        CheckCase{"futures_price_off_its_tick", Price, kFutures, OF_Open, 3000.1, 1, {OK},
                  {"委托价格3000.1不满足最小价差[0.2]要求!"}, false},
        CheckCase{"futures_off_tick_not_submitted", AndSubmit, kFutures, OF_Open, 3000.1, 1, {OK},
                  {"委托价格3000.1不满足最小价差[0.2]要求!"}, false},
        // 科创板: a buy of at least 200, then any share.
        CheckCase{"star_buy_of_a_plain_lot", Quantity, kStarStock, 0, 50.0, 100, {OK}, {"买入数量100不足最低200股"},
                  false},
        CheckCase{"star_buy_of_201", Quantity, kStarStock, 0, 50.0, 201, {}, {}, true},
        CheckCase{"amount_1200000_asks", Amount, kStock, 0, 600.0, 2000, {Y}, {"Too BIG AMOUNT > 1000000:壹佰贰拾万"},
                  true},
        CheckCase{"amount_refused_stops_submit", AndSubmit, kStock, 0, 600.0, 2000, {N}, {"Too BIG AMOUNT"}, false},
        CheckCase{"amount_exactly_1000000_silent", Amount, kStock, 0, 1000.0, 1000, {}, {}, true},
        CheckCase{"unknown_code_told", AndSubmit, 0, 0, 10.0, 100, {OK}, {"无效的证券代码，未下单"}, false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// What an exchange takes, checked before the order reaches the book: a price
// within the day's limits and a buy of whole lots. 600000 (main board, 10 %)
// closed at 6.66 yesterday: 6.66 x 1.1 = 7.326 and 6.66 x 0.9 = 5.994 give
// 7.33 and 5.99. 510050 closed at 2.500: 2.750 and 2.250. IF2106 settled at
// 3,500 (10 %): 3,850.0 and 3,150.0. A stock at its limit (涨停) gives it
// itself: 000001 standing at 6.99. A refused order shows its box and is not
// submitted; one that passes is.
struct ExchangeCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t direction, offset;
    double price;
    int32_t quantity;
    const char* refused;  // the box's text; nullptr when the order goes
};

void PrintTo(const ExchangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExchangeRules : public ::testing::TestWithParam<ExchangeCase>
{
protected:
    void SetUp() override
    {
        // The store comes first because the next line dereferences desk.ticks, and the ticks must
        // be in before an order is checked, as the day's limits are worked out from them.
        // OrderChecks feeds none, which is why its stock rows can use prices such as 10.0 or
        // 600.0, far above the 7.33 that holds here.
        desk.UseTickStore();
        FeedLimitTicks(*desk.ticks);
    }
    Desk desk;
};

TEST_P(ExchangeRules, ARefusedOrderIsShownAndNotSubmitted)
{
    const ExchangeCase& c = GetParam();
    ScriptedDialogs dialogs;
    // Only a refusal shows a box, so a row that passes queues nothing.
    if (c.refused)
        dialogs.Button(OK);
    Order order = MakeOrder(c.instrument, c.direction, c.offset, c.price, c.quantity);
    order.CheckAndSubmit();
    // Covers both directions: a refused order must not arrive, and an accepted one must.
    EXPECT_EQ(desk.submitted.empty(), c.refused != nullptr);
    if (!c.refused) {
        EXPECT_TRUE(dialogs.Seen().empty());
        // The checks below read the first box and c.refused, neither of which exists for an order
        // that went through.
        return;
    }
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "错误");
    // The whole text is compared here, so the decimals of the prices count too: 7.33 for the
    // stock, 2.750 for the fund, 3850.0 for the future.
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8(c.refused));
}

// Each limit is itself allowed: 7.33 goes and 7.34 does not, 5.99 goes and 5.98 does not. The
// whole-lot rule binds buys only, so 50 shares can be sold where 1 can't be bought. An instrument
// with no close to reckon from has no limit, and even 99999.0 goes.
INSTANTIATE_TEST_SUITE_P(
    Table, ExchangeRules,
    ::testing::Values(
        ExchangeCase{"stock_far_above_the_limit", kStock, Side_Buy, 0, 3522.0, 100, "委托价格3522.00高于涨停价7.33"},
        ExchangeCase{"stock_at_the_upper_limit", kStock, Side_Buy, 0, 7.33, 100, nullptr},
        ExchangeCase{"stock_a_step_above", kStock, Side_Buy, 0, 7.34, 100, "委托价格7.34高于涨停价7.33"},
        ExchangeCase{"stock_at_the_lower_limit", kStock, Side_Sell, 0, 5.99, 100, nullptr},
        ExchangeCase{"stock_a_step_below", kStock, Side_Sell, 0, 5.98, 100, "委托价格5.98低于跌停价5.99"},
        ExchangeCase{"stock_odd_lot_buy", kStock, Side_Buy, 0, 6.66, 1, "买入数量1不是100股的整数倍"},
        ExchangeCase{"stock_odd_rest_sold", kStock, Side_Sell, 0, 6.66, 50, nullptr},
        ExchangeCase{"etf_odd_lot_buy", kEtf, Side_Buy, 0, 2.5, 150, "买入数量150不是100股的整数倍"},
        ExchangeCase{"etf_above_the_limit", kEtf, Side_Buy, 0, 2.751, 100, "委托价格2.751高于涨停价2.750"},
        ExchangeCase{"futures_above_the_settlement_limit", kFutures, Side_Buy, OF_Open, 3850.2, 1,
                     "委托价格3850.2高于涨停价3850.0"},
        ExchangeCase{"futures_at_the_lower_limit", kFutures, Side_Sell, OF_Open, 3150.0, 1, nullptr},
        ExchangeCase{"stock_standing_at_its_limit", kSzStock, Side_Buy, 0, 7.0, 100, "委托价格7.00高于涨停价6.99"},
        ExchangeCase{"no_close_no_limit", kBareFutures, Side_Buy, OF_Open, 99999.0, 1, nullptr}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// A class of its own: the price steps of the built-in classes are all one
// unit of the last decimal.
struct StepCase
{
    const char* name;
    int16_t decimals;
    double step;
    double price;
    bool passes;
};

TEST(PriceStep, WholeStepsPassOthersAreShown)
{
    // 10.02 / 0.05 = 200.4 is no whole number of steps, 10.05 / 0.05 = 201 is, and 0.03 is less
    // than one step. With 2 decimals the smallest unit is 0.01, so a step of 0.001 is not applied.
    // 300000 / 0.0001 = 3,000,000,000 steps is more than a signed 32-bit integer holds
    // (2,147,483,647), so the count must be kept in a wider type.
    const StepCase cases[] = {
        {"step_0_05_rejects_10_02", 2, 0.05, 10.02, false},
        {"step_0_05_takes_10_05", 2, 0.05, 10.05, true},
        {"below_one_step", 2, 0.05, 0.03, false},
        {"step_finer_than_decimals_skipped", 2, 0.001, 10.01, true},
        {"large_price_no_wrap", 4, 0.0001, 300000.0, true},
    };
    for (const StepCase& c : cases) {
        // Declared before the security, which keeps a pointer to it, so it lives at least as long.
        SecuClass cls;
        cls.Decimals = c.decimals;
        cls.PriceStep = c.step;
        SecuInfo security;
        security.Id = kStock;
        std::strcpy(security.Code, "600000");
        security.Class = &cls;
        ScriptedDialogs dialogs;
        if (!c.passes)
            dialogs.Button(OK);
        EXPECT_EQ(CheckPriceTick(security, c.price), c.passes) << c.name;
        // Shows that the refusal really brought up its box; for a passing row nothing was queued
        // and this holds trivially.
        EXPECT_EQ(dialogs.Pending(), 0) << c.name;
    }
}

TEST(PriceDigits, NegativeDecimalsRefusedWithoutBox)
{
    SecuClass cls;
    cls.Decimals = -1;
    SecuInfo security;
    security.Class = &cls;
    ScriptedDialogs dialogs;
    // Taken before the call, so that the search below starts from here and a line logged by an
    // earlier test can't satisfy it.
    const int mark = TestLog::Mark();
    EXPECT_FALSE(CheckPriceDigits(security, 10.0));
    EXPECT_TRUE(Logged(mark, QStringLiteral("which is < 0")));
}

struct SplitCase
{
    const char* name;
    INSTRUMENT instrument;
    int32_t quantity;
    std::vector<int32_t> children;
    // Ends as the size of the last child, not as the total: 12 futures go as 5, 5 and 2 and leave
    // 2, while 10 go as 5 and 5 and leave 5. With no child it is 0.
    int32_t left;  // the order's quantity afterwards
};

TEST(SplitAndSubmit, ChildrenBoundedByClass)
{
    // A child is at most 5 futures, 20 options or 990,000 shares. Stocks are first rounded to the
    // nearest lot of 100, a half lot going down: 149 gives 100, 151 gives 200, 50 gives 0. So
    // 1,234,550 becomes 1,234,500, sent as 990,000 and 244,500.
    const SplitCase cases[] = {
        {"futures_12", kFutures, 12, {5, 5, 2}, 2},
        {"futures_10_no_rest", kFutures, 10, {5, 5}, 5},
        {"option_45", kShOption, 45, {20, 20, 5}, 5},
        {"stock_rounded_then_split", kStock, 1234550, {990000, 244500}, 244500},
        {"stock_149_whole", kStock, 149, {100}, 100},
        {"stock_151_rounds_up", kStock, 151, {200}, 200},
        {"stock_50_sends_nothing", kStock, 50, {}, 0},
    };
    for (const SplitCase& c : cases) {
        // A new desk for each case, so that submitted holds this case's children alone.
        Desk desk;
        Order order = MakeOrder(c.instrument, Side_Buy, OF_Open, 10.0, c.quantity);
        // A recognisable value that each child must carry over, which ties it to the order it was
        // split from.
        order.GroupId = 77;
        const int mark = TestLog::Mark();
        order.SplitAndSubmit();
        std::vector<int32_t> sizes;
        std::vector<ORDER_ID> ids;
        for (const Order& child : desk.submitted) {
            sizes.push_back(child.Quantity);
            ids.push_back(child.OrderId);
            EXPECT_EQ(child.GroupId, 77) << c.name;
        }
        EXPECT_EQ(sizes, c.children) << c.name;
        EXPECT_EQ(order.Quantity, c.left) << c.name;
        // Starts at 1 to compare each id with the one before; with no child or a single one there
        // is nothing to compare.
        for (size_t i = 1; i < ids.size(); ++i)
            EXPECT_NE(ids[i], ids[i - 1]) << c.name << ": every child gets its own id";
        // An order rounded down to nothing must leave a line in the log, or it would vanish
        // without a trace.
        if (c.children.empty()) {
            EXPECT_TRUE(Logged(mark, QStringLiteral("not submitted"))) << c.name;
        }
    }
}

// With no order size on record for the instrument there is nothing to split by, so no child is
// sent and the log names the id.
TEST(SplitAndSubmit, UnknownInstrumentLogged)
{
    Desk desk;
    Order order = MakeOrder(180000000000699999LL, Side_Buy, OF_Open, 10.0, 100);
    const int mark = TestLog::Mark();
    order.SplitAndSubmit();
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_TRUE(Logged(mark, QStringLiteral("Can't find order size for 180000000000699999")));
}

// Submit is called directly, without the checks, so it is Submit itself that turns away an id such
// as 12345.
TEST(Submit, SyntheticIdsNeverReachTheBook)
{
    Desk desk;
    Order synthetic = MakeOrder(12345, Side_Buy, OF_Open, 10.0, 100);
    synthetic.Submit();
    EXPECT_TRUE(desk.submitted.empty());
    Order real = MakeOrder(kStock, Side_Buy, OF_Open, 10.0, 100);
    real.Submit();
    // Exactly one order after both calls, so the synthetic one did not arrive late either.
    ASSERT_EQ(desk.submitted.size(), 1u);
    // Submit writes the new id and status into the order it is called on, so the caller can follow
    // it afterwards.
    EXPECT_NE(real.OrderId, -1);
    EXPECT_EQ(real.Status, OS_Reported);
}

} // namespace

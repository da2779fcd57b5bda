#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeReview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

// The review rules of a line on plain records, without a manager: what works
// is reviewed first, the limits hold back only a new order, and the
// triggers pick the percentage.
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kTen = 10 * 3600 * 1000;  // 10:00:00.000

PackedDateTime At(int64_t msOfDay)
{
    PackedDateTime t;
    t.Set(20240306, static_cast<int32_t>(msOfDay));
    return t;
}

// A line on a notional of 1,000,000 with the band +-10 %, at exposure
// ratio% of it.
AccountInstrumentHedge LineAt(double ratio)
{
    AccountInstrumentHedge line;
    line.Notional = 1000000;
    line.Exposure = ratio * 10000;
    line.UpperBound = 0.1;
    line.LowerBound = -0.1;
    line.MinInterval = 0;
    line.TargetVol = 0.2;
    line.VolQuantile = 100;
    line.MoveRatio = 7;
    line.UpperRatio = 60;
    line.LowerRatio = 40;
    return line;
}

// What works: a band's sell (order 1) and a flat's sell (order 2), or a buy
// of the band (order 3), none of them at a final status.
HedgeOrderLedger::Working Sells()
{
    HedgeOrderLedger::Working w;
    w.Orders = w.Decisions = 2;
    w.Ids = w.Cancellable = {1, 2};
    w.BandSent = {1};
    w.Sells = 200;
    return w;
}
HedgeOrderLedger::Working ABuy()
{
    HedgeOrderLedger::Working w;
    w.Orders = w.Decisions = 1;
    w.Ids = w.Cancellable = w.BandSent = {3};
    w.Buys = 100;
    return w;
}

struct WorkingCase
{
    const char* name;
    double ratioPercent;
    bool buy;            // ABuy, else Sells
    bool mayCancel;
    std::vector<ORDER_ID> cancels;
    double perUnit = 1000;  // the exposure of a unit that works
};

void PrintTo(const WorkingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReviewOfWhatWorks : public ::testing::TestWithParam<WorkingCase>
{
};

TEST_P(ReviewOfWhatWorks, CancelsWhatThePositionAsks)
{
    const WorkingCase& c = GetParam();
    const AccountInstrumentHedge line = LineAt(c.ratioPercent);
    const HedgeOrderLedger::Working working = c.buy ? ABuy() : Sells();
    const double coming = HedgeReview::ComingExposure(working.Buys - working.Sells, c.perUnit);
    const HedgeReview::WorkingVerdict v =
        HedgeReview::ReviewWorking(line, working, At(kTen), c.mayCancel, coming, c.perUnit);
    EXPECT_EQ(v.Cancels, c.cancels);
    EXPECT_EQ(v.RetryCancel, 0);
    EXPECT_EQ(v.SettleShort, 0);
}

// The sells bring -200,000 (the band's and the flat's), the buy +100,000,
// unless a case prices a unit otherwise.
INSTANTIATE_TEST_SUITE_P(
    Review, ReviewOfWhatWorks,
    ::testing::Values(
        // Sells beyond the band on their own side wait for their fills.
        WorkingCase{"sells_above_the_band_work_on", 20, false, true, {}},
        // Inside the band, filled they would leave -150,000 for +50,000:
        // only the band's sell goes; the flat's works on.
        WorkingCase{"sells_inside_the_band_cancel_the_bands", 5, false, true, {1}},
        // Filled, -100,000 for +100,000: as much, they stay (before: the
        // band's went, as inside the band).
        WorkingCase{"sells_landing_at_the_mirror_work_on", 10, false, true, {}},
        // A part filled, the line back inside the band at +8 %: the rest
        // (-100,000) leaves -20,000, less; it stays (before: cancelled at
        // once, and sent again at the next crossing).
        WorkingCase{"a_rest_that_leaves_less_works_on_inside_the_band", 8, false, true, {}, 500},
        // Beyond the band on the other side every order goes.
        WorkingCase{"sells_below_the_band_cancel_all", -20, false, true, {1, 2}},
        WorkingCase{"a_buy_above_the_band_is_cancelled", 20, true, true, {3}},
        WorkingCase{"a_buy_below_the_band_works_on", -20, true, true, {}},
        // Automatic hedging off, the exposure or the price unknown: nothing is cancelled.
        WorkingCase{"not_hedging_automatically", -20, false, false, {}},
        // The line's valuation gone: nothing shows that a fill leaves more, what works is kept.
        WorkingCase{"exposure_unknown", kNaN, false, true, {}},
        // No price: the size of a fill is unknown, its direction is not. Sells
        // on a short line leave it shorter whatever the price (before: kept).
        WorkingCase{"price_unknown_sells_on_a_short", -20, false, true, {1, 2}, kNaN},
        WorkingCase{"price_unknown_buy_on_a_long", 20, true, true, {3}, kNaN},
        WorkingCase{"price_unknown_buy_on_a_long_inside_the_band", 5, true, true, {3}, kNaN},
        WorkingCase{"price_unknown_sells_inside_the_band", 5, false, true, {}, kNaN},
        // Against the exposure a fill may or may not carry it past zero: kept.
        WorkingCase{"price_unknown_buy_on_a_short", -20, true, true, {}, kNaN},
        WorkingCase{"price_unknown_sells_on_a_long", 20, false, true, {}, kNaN}),
    [](const ::testing::TestParamInfo<WorkingCase>& info) { return std::string(info.param.name); });

struct GateCase
{
    const char* name;
    HedgeReview::GateFacts facts;
    int gate;
};

void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReviewGate : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(ReviewGate, DecidesOnlyAFedTickInTheHoursWithNothingOnItsWay)
{
    EXPECT_EQ(HedgeReview::GateOf(GetParam().facts), GetParam().gate);
}

// Facts: deciding, replacing, exit question, fed, hours open, the book refusing.
INSTANTIATE_TEST_SUITE_P(
    Review, ReviewGate,
    ::testing::Values(
        GateCase{"a_fed_tick_in_the_session", {false, false, false, true, true}, HedgeReview::Decides},
        // Between a trader's cancel and its resend the line decides nothing,
        // beyond its band or not: no band order goes out between them.
        GateCase{"an_order_being_replaced", {false, true, false, true, true}, HedgeReview::LineDeciding},
        GateCase{"a_decision_on_its_way", {true, false, false, true, true}, HedgeReview::LineDeciding},
        // The replacement is the line's decision even while the user is
        // asked to quit, or after the hours.
        GateCase{"replaced_during_the_exit_question", {false, true, true, true, true}, HedgeReview::LineDeciding},
        GateCase{"replaced_after_the_hours", {false, true, false, true, false}, HedgeReview::LineDeciding},
        // The exit question holds every decision; nothing is said of the hours.
        GateCase{"the_exit_question", {false, false, true, true, true}, HedgeReview::ExitQuestion},
        GateCase{"the_exit_question_after_the_hours", {false, false, true, true, false}, HedgeReview::ExitQuestion},
        // Outside the hours, or on the close's revaluation, nothing is decided.
        GateCase{"a_fed_tick_outside_the_hours", {false, false, false, true, false}, HedgeReview::Closed},
        GateCase{"the_close_in_the_hours", {false, false, false, false, true}, HedgeReview::Closed},
        GateCase{"the_close_after_the_hours", {false, false, false, false, false}, HedgeReview::Closed},
        // While the book takes no order (the desk's start owed) the line
        // waits inside the hours; outside them it is closed as ever.
        GateCase{"the_book_refusing_in_the_session", {false, false, false, true, true, true}, HedgeReview::BookWaits},
        GateCase{"the_book_refusing_after_the_hours", {false, false, false, true, false, true}, HedgeReview::Closed},
        GateCase{"replaced_while_the_book_refuses", {false, true, false, true, true, true}, HedgeReview::LineDeciding}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// Automatic hedging, a priced hedge instrument and a known exposure size an
// order; without any of them nothing is sent or cancelled, even far beyond
// the band.
TEST(HedgeReviewSizing, NeedsAutomaticHedgingAPriceAndTheExposure)
{
    struct
    {
        bool autoHedge;
        bool hedgePriced;
        double ratioPercent;
        bool sizes;
    } const cases[] = {
        {true, true, 50, true},    {true, true, 0, true},      {false, true, 50, false},
        {true, false, 50, false},  {true, true, kNaN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.autoHedge << c.hedgePriced << c.ratioPercent);
        AccountInstrumentHedge line = LineAt(c.ratioPercent);
        line.AutoHedge = c.autoHedge;
        EXPECT_EQ(HedgeReview::MaySize(line, c.hedgePriced), c.sizes);
        // A line that may not size cancels nothing of what works either.
        const HedgeReview::WorkingVerdict v =
            HedgeReview::ReviewWorking(LineAt(-20), Sells(), At(kTen), HedgeReview::MaySize(line, c.hedgePriced),
                                       -200000, 1000);
        EXPECT_EQ(v.Cancels.empty(), !c.sizes);
    }
}

// A cancel unconfirmed for the line's wait (30 s, or a longer interval) is
// sent again and nothing else is decided; a final status whose trades stay
// short for the wait is settled; a cancel on its way holds back any other.
TEST(HedgeReviewWaits, ActOnlyAfterTheLinesWait)
{
    for (const int32_t interval : {0, 60000}) {
        SCOPED_TRACE(interval);
        AccountInstrumentHedge line = LineAt(-20);
        line.MinInterval = interval;
        const int64_t wait = std::max<int64_t>(interval, 30000);
        EXPECT_EQ(HedgeReview::WaitOf(line), wait);
        HedgeOrderLedger::Working w = Sells();
        w.CancelInFlight = true;
        w.CancelAwaited = 2;
        w.CancelSince = At(kTen);
        // At -20 % the sells, filled, would leave -40 %: only the cancel on its way holds them.
        HedgeReview::WorkingVerdict v = HedgeReview::ReviewWorking(line, w, At(kTen + wait - 1), true, -200000, 1000);
        EXPECT_EQ(v.Late, 0);
        EXPECT_TRUE(v.Cancels.empty()) << "a cancel on its way holds back any other";
        v = HedgeReview::ReviewWorking(line, w, At(kTen + wait), true);
        EXPECT_EQ(v.Late, 2);
        EXPECT_TRUE(v.CancelLate);
        EXPECT_EQ(v.RetryCancel, 2);
        EXPECT_TRUE(v.Cancels.empty());

        HedgeOrderLedger::Working ended;
        ended.Orders = ended.Decisions = 1;
        ended.Ids = {4};
        ended.Sells = 200;
        ended.TradeAwaited = 4;
        ended.TradeSince = At(kTen);
        v = HedgeReview::ReviewWorking(line, ended, At(kTen + wait - 1), true);
        EXPECT_EQ(v.SettleShort, 0);
        v = HedgeReview::ReviewWorking(line, ended, At(kTen + wait), true);
        EXPECT_EQ(v.Late, 4);
        EXPECT_FALSE(v.CancelLate);
        EXPECT_EQ(v.SettleShort, 4);
        EXPECT_EQ(v.RetryCancel, 0);
    }
}

// A late cancel goes again alone: the position's cancels wait for it.
TEST(HedgeReviewWaits, ALateCancelIsSentAgainAlone)
{
    HedgeReview::WorkingVerdict v;
    v.Cancels = {1, 2};
    EXPECT_EQ(HedgeReview::CancelsOf(v), (std::vector<ORDER_ID>{1, 2}));
    v.Late = v.RetryCancel = 2;
    v.CancelLate = true;
    EXPECT_EQ(HedgeReview::CancelsOf(v), (std::vector<ORDER_ID>{2}));
    EXPECT_TRUE(HedgeReview::CancelsOf(HedgeReview::WorkingVerdict{}).empty());
}

// The count, the working decisions and the interval hold back a new order;
// the day's count and interval run by the clock, across midnight too.
TEST(HedgeReviewLimits, HoldBackANewOrder)
{
    AccountInstrumentHedge line = LineAt(20);
    line.MaxHedges = 3;
    line.MaxWorking = 1;
    line.HedgeCount = 2;
    EXPECT_EQ(HedgeReview::LimitOf(line, 0), HedgeReview::NoLimit);
    EXPECT_EQ(HedgeReview::LimitOf(line, 1), HedgeReview::WorkingLimit);
    line.HedgeCount = 3;
    EXPECT_EQ(HedgeReview::LimitOf(line, 0), HedgeReview::CountLimit);

    line.LastHedgeTime.Set(20240305, 86398000);  // 23:59:58 the day before
    line.MinInterval = 5000;
    EXPECT_TRUE(HedgeReview::IntervalHolds(line, At(2999)));
    EXPECT_FALSE(HedgeReview::IntervalHolds(line, At(3001)));
    line.MinInterval = 0;
    EXPECT_FALSE(HedgeReview::IntervalHolds(line, At(0)));
    line.MinInterval = -1;
    EXPECT_TRUE(HedgeReview::IntervalHolds(line, At(kTen)));
}

// At a limit, on it or past it (a maximum lowered below the day's count):
// the count is said before the working decisions; no working order allowed
// at all holds back every automatic order.
TEST(HedgeReviewLimits, TheCountBeforeTheWorkingDecisions)
{
    struct
    {
        int32_t count, maxHedges, working, maxWorking;
        int limit;
    } const cases[] = {
        {0, 1, 0, 1, HedgeReview::NoLimit},      {1, 1, 0, 1, HedgeReview::CountLimit},
        {5, 3, 0, 1, HedgeReview::CountLimit},   {3, 3, 1, 1, HedgeReview::CountLimit},
        {0, 3, 2, 1, HedgeReview::WorkingLimit}, {0, 3, 0, 0, HedgeReview::WorkingLimit},
        {0, 0, 0, 1, HedgeReview::CountLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << "/" << c.maxHedges << " " << c.working << "/"
                                          << c.maxWorking);
        AccountInstrumentHedge line = LineAt(20);
        line.HedgeCount = c.count;
        line.MaxHedges = c.maxHedges;
        line.MaxWorking = c.maxWorking;
        EXPECT_EQ(HedgeReview::LimitOf(line, c.working), c.limit);
    }
}

struct TriggerCase
{
    const char* name;
    double ratioPercent;
    double move;
    double targetVol;
    double quantile;
    int kind;
    uint32_t percent;
};

void PrintTo(const TriggerCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReviewTriggers : public ::testing::TestWithParam<TriggerCase>
{
};

// Threshold of the move trigger: 100 x 0.2 x 0.000625 = 1.25 %.
TEST_P(ReviewTriggers, PickThePercentage)
{
    const TriggerCase& c = GetParam();
    AccountInstrumentHedge line = LineAt(c.ratioPercent);
    line.TargetVol = c.targetVol;
    line.VolQuantile = c.quantile;
    const HedgeReview::Fired fired = HedgeReview::TriggerOf(line, c.move);
    EXPECT_EQ(fired.Kind, c.kind);
    EXPECT_EQ(fired.Percent, c.percent);
}

INSTANTIATE_TEST_SUITE_P(
    Review, ReviewTriggers,
    ::testing::Values(TriggerCase{"move_below_the_threshold", 0, 0.012, 0.2, 100, HedgeReview::NoTrigger, 0},
                      TriggerCase{"move_above_the_threshold", 0, -0.013, 0.2, 100, HedgeReview::MoveTrigger, 7},
                      TriggerCase{"move_first_beyond_the_band", 20, 0.013, 0.2, 100, HedgeReview::MoveTrigger, 7},
                      TriggerCase{"move_trigger_off", 0, 0.05, 0.2, 0, HedgeReview::NoTrigger, 0},
                      TriggerCase{"no_target_volatility", 0, 0.05, kNaN, 100, HedgeReview::NoTrigger, 0},
                      TriggerCase{"on_the_upper_bound", 10, 0, 0.2, 100, HedgeReview::NoTrigger, 0},
                      TriggerCase{"above_the_band", 10.01, 0, 0.2, 100, HedgeReview::AboveBand, 60},
                      TriggerCase{"below_the_band", -10.01, 0, 0.2, 100, HedgeReview::BelowBand, 40},
                      TriggerCase{"exposure_unknown", kNaN, 0, 0.2, 100, HedgeReview::NoTrigger, 0}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

struct CrossCase
{
    const char* name;
    uint8_t direction;
    double price;
    INSTRUMENT sentBy;  // the sending line's underlying; 0 none
    uint8_t status;
    char cancelFlag;
    bool crosses;
    bool foreign;
};

void PrintTo(const CrossCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReviewHolds : public ::testing::TestWithParam<CrossCase>
{
};

// The line (underlying 1) would sell at 3,999.99 beside one working order of
// its account and contract: it is held back only by an order of the other
// side it would trade with, by the exchange's rule, that it did not send.
TEST_P(ReviewHolds, OnlyWhereTheOrdersWouldTrade)
{
    const CrossCase& c = GetParam();
    Order other;
    other.OrderId = 77;
    other.Direction = c.direction;
    other.Price = c.price;
    other.HedgeUnderlying = c.sentBy;
    other.Status = c.status;
    other.CancelFlag = c.cancelFlag;
    bool foreign = true;
    const ORDER_ID crossed = HedgeReview::CrossedOrder({other}, 1, Side_Sell, 3999.99, foreign);
    EXPECT_EQ(crossed, c.crosses ? 77 : 0);
    EXPECT_EQ(foreign, c.foreign);
}

INSTANTIATE_TEST_SUITE_P(
    Review, ReviewHolds,
    ::testing::Values(CrossCase{"buy_far_below", Side_Buy, 3990, 0, OS_Reported, '0', false, false},
                      CrossCase{"buy_at_the_price", Side_Buy, 3999.99, 0, OS_Reported, '0', true, true},
                      CrossCase{"buy_above", Side_Buy, 4000, 0, OS_PartFilled, '0', true, true},
                      CrossCase{"buy_without_a_limit", Side_Buy, 0, 0, OS_Reported, '0', true, true},
                      CrossCase{"another_lines_buy", Side_Buy, 4000, 2, OS_Reported, '0', true, false},
                      CrossCase{"the_lines_own_buy", Side_Buy, 4000, 1, OS_Reported, '0', false, false},
                      CrossCase{"a_sell", Side_Sell, 3990, 0, OS_Reported, '0', false, false},
                      CrossCase{"a_buy_being_cancelled", Side_Buy, 4000, 0, OS_Reported, '1', false, false},
                      CrossCase{"a_buy_not_accepted_yet", Side_Buy, 4000, 0, OS_PendingReport, '0', false, false},
                      CrossCase{"a_filled_buy", Side_Buy, 4000, 0, OS_Filled, '0', false, false}),
    [](const ::testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.name); });

struct SizeCase
{
    const char* name;
    int32_t quantity;
    bool cut;
    HedgeReview::Said before;
    int kind;
    bool tellCut;
    bool sayNothing;
    HedgeReview::Said after;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReviewPlan : public ::testing::TestWithParam<SizeCase>
{
};

// A cut is told once while the orders stay cut, "nothing to trade" once while
// it stays so; cut to nothing, only the telling of the cut goes out.
TEST_P(ReviewPlan, SaysEachStateOnce)
{
    const SizeCase& c = GetParam();
    const HedgeReview::SizeVerdict v = HedgeReview::SizeOf(c.quantity, c.cut, c.before);
    EXPECT_EQ(v.Kind, c.kind);
    EXPECT_EQ(v.TellCut, c.tellCut);
    EXPECT_EQ(v.SayNothing, c.sayNothing);
    EXPECT_EQ(v.Now.Cut, c.after.Cut);
    EXPECT_EQ(v.Now.Nothing, c.after.Nothing);
}

// Said: {cut, nothing}.
INSTANTIATE_TEST_SUITE_P(
    Review, ReviewPlan,
    ::testing::Values(
        SizeCase{"a_whole_order", -5000, false, {false, false}, HedgeReview::SendIt, false, false, {false, false}},
        SizeCase{"a_cut_order_tells_it", -3000, true, {false, false}, HedgeReview::SendIt, true, false, {true, false}},
        SizeCase{"still_cut_is_not_told_again", -3000, true, {true, false}, HedgeReview::SendIt, false, false,
                 {true, false}},
        SizeCase{"no_longer_cut", -5000, false, {true, false}, HedgeReview::SendIt, false, false, {false, false}},
        SizeCase{"cut_to_nothing_tells_it", 0, true, {false, false}, HedgeReview::CutToNothing, true, false,
                 {true, false}},
        SizeCase{"cut_to_nothing_again_is_silent", 0, true, {true, false}, HedgeReview::CutToNothing, false, false,
                 {true, false}},
        SizeCase{"cut_to_nothing_keeps_what_was_said", 0, true, {true, true}, HedgeReview::CutToNothing, false,
                 false, {true, true}},
        SizeCase{"less_than_a_lot_is_said", 0, false, {false, false}, HedgeReview::BelowALot, false, true,
                 {false, true}},
        SizeCase{"less_than_a_lot_again_is_silent", 0, false, {false, true}, HedgeReview::BelowALot, false, false,
                 {false, true}},
        SizeCase{"an_order_after_nothing", 100, false, {false, true}, HedgeReview::SendIt, false, false,
                 {false, false}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// An order that would cross is held back; a foreign order pauses the line
// with one notice, whose end is said once the order goes (the market moved
// off) or once no foreign order crosses while the line waits.
TEST(HedgeReviewHolds, APauseIsSaidOnceAndItsEndToo)
{
    struct
    {
        bool crossing, foreign, pauseSaid;
        bool hold, sayPaused, sayResumed;
    } const cases[] = {
        {true, true, false, true, true, false},    // a foreign order pauses the line
        {true, true, true, true, false, false},    // still paused: said once
        {true, false, false, true, false, false},  // another line's order holds it, unsaid
        {true, false, true, true, false, false},   // paused, now held by another line's
        {false, false, true, false, false, true},  // the market moved off: resumed, said
        {false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.crossing << c.foreign << c.pauseSaid);
        const HedgeReview::CrossVerdict v = HedgeReview::CrossOf(c.crossing, c.foreign, c.pauseSaid);
        EXPECT_EQ(v.Hold, c.hold);
        EXPECT_EQ(v.SayPaused, c.sayPaused);
        EXPECT_EQ(v.SayResumed, c.sayResumed);
    }
    EXPECT_TRUE(HedgeReview::PauseEnds(true, false));
    EXPECT_FALSE(HedgeReview::PauseEnds(true, true)) << "the foreign order still crosses";
    EXPECT_FALSE(HedgeReview::PauseEnds(false, false)) << "no pause was said";
}

// No lot its next look would take back: the most units a line's order may
// carry so that each lot, filled with what else works of its side (coming),
// leaves the exposure smaller in absolute value than before it, wherever the
// band's bounds lie. A line on 1,000,000, band +-10 % unless the case sets
// another; a unit is one lot unless the case sets its lot.
struct MostCase
{
    const char* name;
    double ratioPercent;
    double band;  // +-, percent
    double coming;
    double perUnit;
    bool buy;
    int32_t most;
    OrderLot lot = OrderLot{0, 1};
};

TEST(HedgeReviewRules, NoLotTheNextLookWouldTakeBack)
{
    const MostCase cases[] = {
        // From -200,000 in lots of 10,000: 20 land at 0; a 21st would land
        // at +10,000, more than 0 (before: 30, up to the upper bound).
        {"buy_from_minus_20", -20, 10, 0, 10000, true, 20},
        // A trader's buy of 25 units to come: -200,000 + 250,000 = +50,000:
        // a buy only adds (before: 5, up to the bound).
        {"buy_beside_a_buy", -20, 10, 250000, 10000, true, 0},
        {"buy_beside_a_buy_beyond", -20, 10, 310000, 10000, true, 0},
        // Lots of 30,000: 6 land at -20,000, a 7th at +10,000, less; an 8th
        // at +40,000 would be more than the 7th left: 7.
        {"lots_of_30000", -20, 10, 0, 30000, true, 7},
        {"sell_from_plus_20", 20, 10, 0, 10000, false, 20},
        // As seen: a lot of 10.5 % and a band of +-2 %: from +6 % a sell lands
        // at -4.5 %, less: one; from there a buy would land at +6 %: none.
        {"lot_of_10_5_from_plus_6", 6, 2, 0, 105000, false, 1},
        {"lot_of_10_5_back_from_minus_4_5", -4.5, 2, 0, 105000, true, 0},
        // From -5.2 % one lot lands at +5.3 %, more: none; from -6 %: one.
        {"lot_of_10_5_from_minus_5_2", -5.2, 5, 0, 105000, true, 0},
        {"lot_of_10_5_from_minus_6", -6, 5, 0, 105000, true, 1},
        // A lot landing at the mirror leaves as much: none.
        {"half_a_lot_away", 5.25, 2, 0, 105000, false, 0},
        // A stock bought in lots of 100 at 100 a share: -6,000 is 60
        // shares; a lot lands at +4,000, less: up to 109 shares (one lot).
        {"a_stock_lot_past_zero", -0.6, 3, 0, 100, true, 109, {100, 100}},
        // -4,000: a lot would land at +6,000: under a lot (89 shares).
        {"a_stock_lot_that_leaves_more", -0.4, 3, 0, 100, true, 89, {100, 100}},
        // A 科创板 stock at 100 a share, 200 at least, then by the share: from
        // -15,000 the least lands at +5,000, less (before: nothing, the cap
        // of 150 under what the exchange takes); from -10,000 at +10,000, as
        // much: none; from -23,700 by the share.
        {"a_star_least_past_zero", -1.5, 3, 0, 100, true, 200, {200, 1}},
        {"a_star_least_that_leaves_as_much", -1, 3, 0, 100, true, 0, {200, 1}},
        {"a_star_sell_by_the_share", 2.37, 3, 0, 100, false, 237, {200, 1}},
        // Without a price nothing is known.
        {"no_price", -20, 10, 0, kNaN, true, -1},
        {"coming_unknown", -20, 10, kNaN, 10000, true, -1},
    };
    for (const MostCase& c : cases) {
        AccountInstrumentHedge line = LineAt(c.ratioPercent);
        line.UpperBound = c.band / 100;
        line.LowerBound = -c.band / 100;
        EXPECT_EQ(HedgeReview::MostUnits(line, c.coming, c.perUnit, c.buy, c.lot), c.most) << c.name;
    }
    EXPECT_EQ(HedgeReview::ComingExposure(0, kNaN), 0.0) << "nothing works: nothing to come, priced or not";
    EXPECT_EQ(HedgeReview::ComingExposure(-3, 1200000), -3600000.0);
    EXPECT_TRUE(std::isnan(HedgeReview::ComingExposure(5, kNaN)));
}

// What works, filled with the account's other orders of its side, is
// cancelled only where it would leave more exposure than without it. The
// band's buy (order 3, 100 units of 1,000) at -20 %; coming holds it and a
// trader's buy.
struct ComingWorkCase
{
    const char* name;
    double coming;
    std::vector<ORDER_ID> cancels;
};

TEST(HedgeReviewRules, WhatWorksIsCancelledWhereItsFillWouldBeTakenBack)
{
    const ComingWorkCase cases[] = {
        // -200,000 + 150,000 = -50,000 (-5 %), -150,000 without the buy.
        {"lands_inside", 150000, {}},
        // +50,000 against -50,000 without it: as much, it stays.
        {"lands_at_the_mirror", 250000, {}},
        // +100,000 against 0 without it: the trader's buy covers the line.
        {"covered_by_the_traders_buy", 300000, {3}},
        // +150,000 against +50,000 without it.
        {"lands_beyond", 350000, {3}},
        {"coming_unknown", kNaN, {}},
    };
    for (const ComingWorkCase& c : cases) {
        const HedgeReview::WorkingVerdict v =
            HedgeReview::ReviewWorking(LineAt(-20), ABuy(), At(kTen), true, c.coming, 1000);
        EXPECT_EQ(v.Cancels, c.cancels) << c.name;
    }
}

} // namespace

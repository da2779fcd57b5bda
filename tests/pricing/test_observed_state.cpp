#include "LegTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/ObservedState.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/TradeOTC.h"
#include "stores/Calendar.h"
#include "app/Facade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kStart = 20240102;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One case of the stored closes' decision: a structure on 100 over 84 open days
// (observations every 21st for those with a schedule), the closes by open day after
// the start, and what they decide: the day of the knock-out (-1 none) and its payment,
// the day of the knock-in (-1 none). The payments are the terms' own: 1 + coupon x
// days / 252 of the initial price, a phoenix's 1 + coupon, a fin's or a barrier's rebate.
struct DecideCase
{
    const char* name;
    int structure;
    std::vector<std::pair<int, double>> closes;
    int knockOutDay;
    double payment;
    int knockInDay;
    // Terms set over the defaults (a barrier's direction, its rebate's pay date) and
    // the knock-out level when not 103.
    std::map<int, double> terms{};
    std::vector<double> knockOutLevel{};
    std::vector<double> knockInLevel{};
};

Trade_OTC Observing(int structure, const legtest::WeekdayCalendar& calendar)
{
    Trade_OTC t;
    t.tradeNo = "O1";
    t.startDate = kStart;
    t.endDate = calendar.After(kStart, 84);
    set_param(t.values, ParamId::Structure, structure);
    set_param(t.values, ParamId::Spot, 100);
    set_param(t.values, ParamId::Maturity, 84 / 252.0);
    t.series[ParamId::ObservationTimes] = {21 / 252.0, 42 / 252.0, 63 / 252.0, 84 / 252.0};
    t.series[ParamId::KnockOutLevel] = {103};
    t.series[ParamId::KnockOutCoupon] = {0.15};
    t.series[ParamId::KnockInLevel] = {75};
    switch (structure) {
    case 24:
        set_param(t.values, ParamId::PhoenixCoupon, 0.01);
        break;
    case 25:
        t.series.erase(ParamId::KnockOutLevel);
        t.series[ParamId::KnockInLevel] = {80};
        break;
    case 11:
        set_param(t.values, ParamId::Rebate, 0.03);
        set_param(t.values, ParamId::KnockOutDirection, 0);
        set_param(t.values, ParamId::Rate, 0.05);
        break;
    case 12:
        // A call struck at 100 that becomes itself once a close reaches 90 from above.
        set_param(t.values, ParamId::OptionType, 0);
        set_param(t.values, ParamId::Strike, 100);
        set_param(t.values, ParamId::KnockInRebate, 0);
        set_param(t.values, ParamId::KnockInDirection, 1);
        t.series[ParamId::KnockInLevel] = {90};
        break;
    case 13:
        set_param(t.values, ParamId::LowBarrier, 90);
        set_param(t.values, ParamId::HighBarrier, 110);
        set_param(t.values, ParamId::LowRebate, 0.03);
        set_param(t.values, ParamId::HighRebate, 0.05);
        break;
    default:
        break;
    }
    return t;
}

class ObservedStateDecide : public ::testing::TestWithParam<DecideCase>
{
protected:
    legtest::WeekdayCalendar calendar;
};

TEST_P(ObservedStateDecide, TheStoredClosesDecideAsTodaysCloseWould)
{
    ASSERT_TRUE(calendar.ok());
    const DecideCase& c = GetParam();
    Trade_OTC trade = Observing(c.structure, calendar);
    for (const auto& term : c.terms)
        set_param(trade.values, term.first, term.second);
    if (!c.knockOutLevel.empty())
        trade.series[ParamId::KnockOutLevel] = c.knockOutLevel;
    if (!c.knockInLevel.empty())
        trade.series[ParamId::KnockInLevel] = c.knockInLevel;
    std::vector<ObservedState::DatedClose> closes;
    for (const auto& close : c.closes)
        closes.push_back({calendar.After(kStart, close.first), close.second});
    const Trade_OTC::ClosesDecided d = ObservedState::Decide(trade, closes, *GetCalendar());

    const int knockOutDate = c.knockOutDay < 0 ? 0 : calendar.After(kStart, c.knockOutDay);
    const int knockInDate = c.knockInDay < 0 ? 0 : calendar.After(kStart, c.knockInDay);
    EXPECT_EQ(d.knockOutDate, knockOutDate) << c.name;
    EXPECT_EQ(d.knockInDate, knockInDate) << c.name;
    if (c.knockOutDay >= 0) {
        EXPECT_NEAR(d.knockOutPayment, c.payment, 1e-12) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Structures, ObservedStateDecide,
    ::testing::Values(
        DecideCase{"SnowballOutOnTheLevelAtAnObservation", 23, {{20, 104}, {21, 103}}, 21, (1 + 0.15 * 21 / 252) * 100, -1},
        DecideCase{"SnowballAboveTheLevelBetweenObservations", 23, {{20, 110}, {22, 110}}, -1, kNaN, -1},
        DecideCase{"SnowballInThenOut", 23, {{5, 74}, {6, 70}, {42, 105}}, 42, (1 + 0.15 * 42 / 252) * 100, 5},
        DecideCase{"SnowballNothingAfterItsKnockOut", 23, {{21, 104}, {30, 70}}, 21, (1 + 0.15 * 21 / 252) * 100, -1},
        DecideCase{"SnowballTheStartIsNoObservation", 23, {{0, 70}}, -1, kNaN, -1},
        DecideCase{"SnowballJustAboveTheKnockIn", 23, {{3, 75.01}}, -1, kNaN, -1},
        DecideCase{"PhoenixOutWithItsCoupon", 24, {{8, 74}, {21, 103}}, 21, 101, 8},
        DecideCase{"FixedCouponNoteOut", 22, {{42, 103.5}}, 42, (1 + 0.15 * 42 / 252) * 100, -1},
        DecideCase{"AirbagInBelowItsLevelNeverOut", 25, {{10, 79}, {21, 130}}, -1, kNaN, 10},
        DecideCase{"DoubleSharkFinOutAtTheHighBarrier", 13, {{7, 110}}, 7, 5, -1},
        DecideCase{"DoubleSharkFinOutAtTheLowBarrier", 13, {{6, 95}, {7, 89}}, 7, 3, -1},
        DecideCase{"BarrierUpOutOnTheLevelAtAnyClose", 11, {{4, 102.9}, {5, 103}, {6, 80}}, 5, 3, -1},
        DecideCase{"BarrierDownOutBelowItsLevel", 11, {{3, 103}, {9, 89.5}}, 9, 3, -1,
                   {{ParamId::KnockOutDirection, 1}}, {90}},
        DecideCase{"BarrierDownNotOutAbove", 11, {{3, 90.01}, {9, 130}}, -1, kNaN, -1,
                   {{ParamId::KnockOutDirection, 1}}, {90}},
        // Paid at expiry: worth its rebate discounted over the 84 - 5 open days left.
        DecideCase{"BarrierRebatePaidAtExpiry", 11, {{5, 104}}, 5, 3 * std::exp(-0.05 * 79 / 252), -1,
                   {{ParamId::RebatePayment, 1}}},
        // A knock-in barrier watches every close from its start in its direction; the
        // first close on or past its level knocks it in for good, a later close back on
        // the other side changes nothing.
        DecideCase{"KnockInBarrierDownInOnItsLevel", 12, {{3, 90.01}, {4, 90}, {9, 120}}, -1, kNaN, 4},
        DecideCase{"KnockInBarrierDownNotInAbove", 12, {{3, 90.5}, {9, 130}}, -1, kNaN, -1},
        DecideCase{"KnockInBarrierUpInAboveItsLevel", 12, {{2, 109.99}, {6, 110.5}, {7, 95}}, -1, kNaN, 6,
                   {{ParamId::KnockInDirection, 0}}, {}, {110}},
        DecideCase{"KnockInBarrierUpNotInBelow", 12, {{2, 80}, {6, 109.9}}, -1, kNaN, -1,
                   {{ParamId::KnockInDirection, 0}}, {}, {110}},
        DecideCase{"KnockInBarrierTheStartIsNoObservation", 12, {{0, 80}}, -1, kNaN, -1},
        DecideCase{"VanillaObservesNothing", 1, {{21, 200}}, -1, kNaN, -1}),
    [](const ::testing::TestParamInfo<DecideCase>& info) { return std::string(info.param.name); });

// The session of a day is over by the desk's one clock: moving it across 15:00 and
// midnight moves the fixing's view with it, no clock of the fixing's own.
TEST(TodaysFixingClock, SessionOverFollowsTheDesksClock)
{
    struct
    {
        int date;
        int msOfDay;
        bool over;
    } cases[] = {{20240306, 10 * 3600000, false},
                 {20240306, 15 * 3600000 - 1000, false},
                 {20240306, 15 * 3600000, true},
                 {20240306, 23 * 3600000, true},
                 {20240307, 9 * 3600000, true}};
    TodaysFixing::SetClock({});
    for (const auto& c : cases) {
        MoveClockTo(c.date, c.msOfDay);
        EXPECT_EQ(TodaysFixing::SessionOver(20240306), c.over) << c.date << " " << c.msOfDay;
        EXPECT_EQ(TodaysFixing::Now().date(), IntToDate(c.date)) << c.date;
    }
    MoveClockTo(0, 0);
}

} // namespace

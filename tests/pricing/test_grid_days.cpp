// One clock of open days: the book's grid and today's fixing step, observe and pay a
// trade on the open days of its own year.

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/pde/Calculator_PDE.h"
#include "foundation/LocalCodec.h"
#include "stores/SysInfoLog.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kStart = 20240102;
constexpr int kEnd = 20250102;

// 2024's exchange holidays on weekdays and 2025-01-01: 19 of the 262 weekdays after
// 2024-01-02 up to 2025-01-02, so the one-year trade has a year of 243 open days.
legtest::WeekdayCalendar YearOf243()
{
    return legtest::WeekdayCalendar({20240212, 20240213, 20240214, 20240215, 20240216, 20240404, 20240405,
                                     20240501, 20240502, 20240503, 20240610, 20240916, 20240917, 20241001,
                                     20241002, 20241003, 20241004, 20241007, 20250101});
}

OptionStructure Leg(const std::vector<std::pair<std::string, std::string>>& params)
{
    OptionStructure leg;
    for (const auto& [name, value] : params)
        leg.SetParam(QString::fromStdString(name), QString::fromStdString(value));
    return leg;
}

// A one-year snowball on 100 whose first knock-out date is its 59th open day
// (2024-04-01): knock-out 103, 20 % a year, knock-in 75, no rate, a calm 5 %.
TEST(GridDays, AKnockOutOnThe59thOpenDayPaysTheSameInTheGridAndTheFixing)
{
    legtest::LoadedDictionary dictionary;
    const legtest::WeekdayCalendar calendar = YearOf243();
    ASSERT_TRUE(calendar.ok());
    const int day59 = calendar.After(kStart, 59);
    ASSERT_EQ(day59, 20240401);
    ASSERT_DOUBLE_EQ(TradeYearDays(kStart, kEnd), 243);
    const std::string dates = std::to_string(day59) + "_" + std::to_string(kEnd);
    Trade_OTC trade;
    StructureToTrade(Leg({{"结构", "雪球"}, {"期初价格", "100"}, {"起始日", std::to_string(kStart)},
                          {"到期日", std::to_string(kEnd)}, {"敲出观察日", dates}, {"敲出障碍价", "103"},
                          {"敲出票息", "0.2"}, {"敲入障碍价", "75"}, {"波动率", "0.05"}, {"无风险利率", "0"},
                          {"分红率", "0"}}),
                     trade);
    ASSERT_DOUBLE_EQ(get_param(trade.values, ParamId::Maturity), 1.0);
    // Worked by hand: 100 + 20 % of 100 for 59 of the year's 243 open days.
    const double paid = 100 * (1 + 0.2 * 59 / 243.0);  // 104.855967

    // Today's fixing at a close of 110 on day 59 (185 open days left, today counted).
    const int daysLeft = 243 - 58;
    const TodaysFixing::Fixing fixing = TodaysFixing::Observe(trade, daysLeft, 110);
    ASSERT_TRUE(fixing.knocksOut);
    EXPECT_NEAR(fixing.payment, paid, 1e-9);

    // The book's grid (105/107/134, 组合定价) read on day 59 before its close at 130, far
    // above the level: the close a day away pays the knock-out's cash (no rate to discount).
    const double years = TradeYears(trade, daysLeft);
    std::unique_ptr<Calculator_PDE> grid(create_pde_calculator(23, trade.values, trade.series));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->setup.Nt, 243);  // a step a close
    grid->SetReadLife(years);
    ASSERT_TRUE(grid->Solve());
    grid->create_Greeks(false);
    PricingResult read;
    grid->ReadResults(read, 130, years, false);
    EXPECT_NEAR(read.price, paid, 1e-5);
}

} // namespace

namespace {

int MessagesHolding(const QString& text)
{
    int n = 0;
    SysInfoLog::ForEach([&](const SysInfo& info) { n += FromLocal8(info.Text).contains(text); });
    return n;
}

} // namespace

// A term starting before the calendar's first day (20231201) has no count of
// its open days: its year is 252, and the desk is told so once (it was unsaid).
TEST(GridDays, ATermBeforeTheCalendarIsTold252Once)
{
    const legtest::WeekdayCalendar calendar;
    ASSERT_TRUE(calendar.ok());
    const QString told = QStringLiteral("起始日20231115早于交易日历的第一日20231201，期限20231115-20241115按每年252个交易日计算");
    const int before = MessagesHolding(told);
    for (int run = 0; run < 2; ++run)
        EXPECT_DOUBLE_EQ(TradeYearDays(20231115, 20241115), 252) << "run " << run;
    EXPECT_EQ(MessagesHolding(told) - before, 1);
    // A term the calendar holds says nothing.
    const size_t all = SysInfoLog::Count();
    EXPECT_NE(TradeYearDays(20240102, 20250102), 252);
    EXPECT_EQ(SysInfoLog::Count(), all);
}

// Legs converted into the parameter maps the pricers read, and the trade's
// accessors and booking row.

#include "app/records/TransactionInfoRow.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/StructureDictionary.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/pde/Calculator_PDE.h"
#include "stores/SecuInfoManager.h"
#include "support/TestLog.h"
#include "tests/pricing/LegTestSupport.h"
#include "tests/pricing/PricingTestUtil.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

using namespace pricing_test;

namespace {

constexpr int kStart = 20240102;  // a Tuesday of the weekday calendar

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

OptionStructure Leg(const std::vector<std::pair<std::string, std::string>>& params)
{
    OptionStructure leg;
    for (const auto& [name, value] : params)
        leg.SetParam(QString::fromStdString(name), QString::fromStdString(value));
    return leg;
}

std::string Dump(const OptionStructure& leg)
{
    return leg.ToText().replace('\n', "; ").toStdString();
}

// The built-in structure types and parameter definitions (no database rows
// are needed to convert).
class Conversion : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(calendar.ok()); }

    // The start date and the expiry `months` calendar months later (an open
    // day): a life of months / 12 years on the trade's own year.
    std::vector<std::pair<std::string, std::string>> Months(int months) const
    {
        const int end = QDate(2024, 1, 2).addMonths(months).toString(QStringLiteral("yyyyMMdd")).toInt();
        return {{"起始日", std::to_string(kStart)}, {"到期日", std::to_string(end)}};
    }
    // Observation dates every 21 trading days for `count` months.
    std::string MonthlyDates(int count) const
    {
        std::string dates;
        for (int k = 1; k <= count; ++k)
            dates += (k > 1 ? "_" : "") + std::to_string(calendar.After(kStart, 21 * k));
        return dates;
    }

    legtest::LoadedDictionary dictionary;
    legtest::WeekdayCalendar calendar;
};

// A leg of one structure type, the maps the dispatcher is known to price for
// it, and the price of those maps.
struct LegCase
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> leg;
    ParamValues values;    // each id must come out with this value
    ParamSeries series;    // each id must come out with this series
    double reference;      // published value (NaN: finite-difference grid price)
    double tol;
    std::string source;
};

std::vector<std::pair<std::string, std::string>> Join(std::vector<std::pair<std::string, std::string>> a,
                                                      const std::vector<std::pair<std::string, std::string>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Conversion, LegsOfEveryKindPriceLikeTheMapsTheDispatcherKnows)
{
    const auto market = [](const char* S, const char* K, const char* r, const char* sigma, const char* q) {
        return std::vector<std::pair<std::string, std::string>>{
            {"期初价格", S}, {"行权价", K}, {"无风险利率", r}, {"波动率", sigma}, {"分红率", q}};
    };
    auto mapOf = [](int type, double S, double K, double r, double T, double sigma, double q,
                    std::initializer_list<std::pair<const int, double>> more) {
        ParamValues v = Market(S, K, r, T, sigma, q);
        set_param(v, ParamId::Structure, type);
        for (const auto& [id, value] : more)
            set_param(v, id, value);
        return v;
    };
    // Every 21 open days of a year of 262 (2024-01-02 .. 2025-01-02).
    std::vector<double> monthlyTimes;
    for (int k = 1; k <= 12; ++k)
        monthlyTimes.push_back(k * 21 / 262.0);

    const std::vector<LegCase> cases = {
        {"vanilla_call",
         Join(Join(market("100", "100", "0.05", "0.2", "0"), Months(12)),
              {{"结构", "香草"}, {"方向", "看涨"}, {"行权方式", "欧式"}, {"交易", "买"}}),
         mapOf(1, 100, 100, 0.05, 1, 0.2, 0, {{ParamId::OptionType, 0}, {ParamId::Exercise, 0}, {1, 0}}),
         {}, 10.4506, 1e-4, "Black-Scholes call, S = K = 100, r 5%, sigma 20%, T 1 (textbook value)"},
        {"vanilla_put_by_subscription_wording",
         Join(Join(market("100", "100", "0.05", "0.2", "0"), Months(12)),
              {{"结构", "香草"}, {"香草期权类型", "认沽"}, {"行权方式", "欧式"}}),
         mapOf(1, 100, 100, 0.05, 1, 0.2, 0, {{ParamId::OptionType, 1}, {ParamId::Exercise, 0}}),
         {}, 5.5735, 1e-4, "Black-Scholes put by put-call parity"},
        {"asian_single_observation",
         Join(Join(market("100", "100", "0.05", "0.2", "0"), Months(12)),
              {{"结构", "亚式"}, {"方向", "看涨"}, {"观察周期", "1"}, {"观察频率", "1"}}),
         mapOf(10, 100, 100, 0.05, 1, 0.2, 0,
               {{ParamId::OptionType, 0}, {ParamId::AveragingCount, 1}, {ParamId::AveragingDays, 1}}),
         {}, 10.4506, 1e-4, "one averaging date: the European call"},
        {"bull_spread",
         Join(Join(market("100", "100", "0.05", "0.2", "0"), Months(12)),
              {{"结构", "牛市价差"}, {"方向", "看涨"}, {"低行权价", "90"}, {"高行权价", "110"}, {"参与率", "1"}}),
         mapOf(2, 100, 100, 0.05, 1, 0.2, 0,
               {{ParamId::OptionType, 0}, {ParamId::LowStrike, 90}, {ParamId::HighStrike, 110},
                {ParamId::Participation, 1}}),
         {}, NAN, 0, "two Black-Scholes calls"},
        {"down_and_out_call",
         Join(Join(market("100", "90", "0.08", "0.25", "0.04"), Months(6)),
              {{"结构", "敲出"}, {"方向", "看涨"}, {"敲出障碍价", "95"}, {"敲出补偿", "0.03"}, {"敲出方向", "向下"}}),
         mapOf(11, 100, 90, 0.08, 0.5, 0.25, 0.04,
               {{ParamId::OptionType, 0}, {ParamId::Rebate, 0.03}, {ParamId::KnockOutDirection, 1}}),
         {{ParamId::KnockOutLevel, {95}}}, 9.0246, 1e-4, "Haug (1998) p. 72, H 95, rebate 3"},
        {"down_and_in_call",
         Join(Join(market("100", "90", "0.08", "0.25", "0.04"), Months(6)),
              {{"结构", "敲入"}, {"方向", "看涨"}, {"敲入障碍价", "95"}, {"到期未敲入补偿", "0.03"},
               {"敲入方向", "向下"}}),
         mapOf(12, 100, 90, 0.08, 0.5, 0.25, 0.04,
               {{ParamId::OptionType, 0}, {ParamId::KnockInRebate, 0.03}, {ParamId::KnockInDirection, 1}}),
         {{ParamId::KnockInLevel, {95}}}, 7.7627, 1e-4, "Haug (1998) p. 72, H 95, rebate 3"},
        {"european_digital_put",
         Join(Join(market("100", "80", "0.06", "0.35", "0.06"), Months(6)),
              {{"结构", "二元欧式"}, {"方向", "看跌"}, {"行权收益", "10"}}),
         mapOf(14, 100, 80, 0.06, 0.5, 0.35, 0.06, {{ParamId::OptionType, 1}, {ParamId::Payoff, 10}}),
         {}, 10 * std::exp(-0.06 * 0.5) * 0.5 * std::erfc((std::log(100 / 80.0) - 0.06125 * 0.5) / (0.35 * std::sqrt(0.5)) / std::sqrt(2.0)),
         1e-10, "Haug (1998) p. 88 cash-or-nothing put 10 e^-rT N(-d2), at half a year (a whole month count)"},
        {"one_touch_paid_at_hit",
         Join(Join(market("105", "100", "0.10", "0.20", "0"), Months(6)),
              {{"结构", "一触即付"}, {"方向", "看跌"}, {"行权收益", "15"}, {"行权支付方式", "立即支付"}}),
         mapOf(16, 105, 100, 0.10, 0.5, 0.20, 0,
               {{ParamId::OptionType, 1}, {ParamId::Payoff, 15}, {ParamId::PayoffPayment, 0}}),
         {}, 9.7264, 1e-4, "Haug (1998) p. 95, down-and-in cash at hit"},
        {"accumulator_as_forward",
         Join(Join(market("100", "97", "0.03", "0.25", "0.01"), Months(12)),
              {{"结构", "累购"}, {"杠杆率", "1"}, {"敲出障碍价", "1000000"}}),
         mapOf(20, 100, 97, 0.03, 1, 0.25, 0.01, {{ParamId::Leverage, 1}}),
         {{ParamId::KnockOutLevel, {1e6}}}, 100 * std::exp(-0.01) - 97 * std::exp(-0.03), 1e-9,
         "leverage 1 and no knock-out: forward by parity"},
        // One level and one coupon widen to one per observation date.
        {"snowball_widened",
         Join(Join(market("100", "100", "0.03", "0.2", "0"), Months(12)),
              {{"结构", "雪球"}, {"敲出观察日", MonthlyDates(12)}, {"敲出障碍价", "103"}, {"敲出票息", "0.2"},
               {"敲入障碍价", "75"}, {"交易", "卖"}}),
         mapOf(23, 100, 100, 0.03, 1, 0.2, 0, {{1, 1}, {ParamId::TradeYear, 262}}),
         {{ParamId::ObservationTimes, monthlyTimes},
          {ParamId::KnockOutLevel, std::vector<double>(12, 103)},
          {ParamId::KnockOutCoupon, std::vector<double>(12, 0.2)},
          {ParamId::KnockInLevel, std::vector<double>(12, 75)}},
         NAN, 0, "finite-difference grid of the same maps"},
    };

    for (const LegCase& c : cases) {
        SCOPED_TRACE(c.name + " (" + c.source + ")");
        const OptionStructure leg = Leg(c.leg);
        Trade_OTC trade;
        StructureToTrade(leg, trade);

        for (const auto& [id, value] : c.values)
            EXPECT_DOUBLE_EQ(get_param(trade.values, id), value) << "value[" << id << "] of " << Dump(leg);
        for (const auto& [id, list] : c.series) {
            std::vector<double> found;
            EXPECT_TRUE(get_param_series(trade.series, id, found)) << "series[" << id << "]";
            EXPECT_EQ(found, list) << "series[" << id << "]";
        }

        ParamValues converted = trade.values;
        ParamValues known = c.values;
        PricingResult fromLeg, fromMaps;
        ASSERT_EQ(price_product(converted, trade.series, fromLeg, -1, -1, false), PricingOk) << Dump(leg);
        ASSERT_EQ(price_product(known, c.series, fromMaps, -1, -1, false), PricingOk);
        EXPECT_CLOSE(fromLeg.price, fromMaps.price, 1e-12, Dump(leg));
        if (!std::isnan(c.reference))
            EXPECT_CLOSE(fromLeg.price, c.reference, c.tol, Describe(trade.values));
        else
            EXPECT_TRUE(std::isfinite(fromLeg.price)) << Fields(fromLeg);
    }
}

TEST_F(Conversion, TradeFieldsFromTheLeg)
{
    Trade_OTC trade;
    trade.values[99] = 1;  // emptied first
    trade.series[99] = {1};
    trade.book = 7;        // not the leg's: kept
    StructureToTrade(Leg({{"定价编号", "P202401020003"},
                          {"交易", "买"},
                          {"结构", "香草"},
                          {"期初价格", "4.2"},
                          {"名义本金", "1050000"},
                          {"起始日", "20240102"},
                          {"到期日", "20240702"},
                          {"已经敲入", "是"}}),
                     trade);
    EXPECT_EQ(trade.tradeNo, "P202401020003");
    EXPECT_EQ(trade.direction, 1);
    EXPECT_EQ(trade.book, 7);
    EXPECT_EQ(trade.startDate, 20240102);
    EXPECT_EQ(trade.endDate, 20240702);
    EXPECT_TRUE(trade.knockedIn);
    EXPECT_EQ(get_param(trade.values, ParamId::KnockedIn), 1);
    EXPECT_DOUBLE_EQ(trade.initialPrice, 4.2);
    EXPECT_DOUBLE_EQ(trade.GetSpot(), 4.2);
    EXPECT_DOUBLE_EQ(trade.notional, 1050000);
    EXPECT_DOUBLE_EQ(trade.quantity, 250000);
    EXPECT_DOUBLE_EQ(get_param(trade.values, ParamId::Structure), 1);
    // Six months: half of the trade's year (130 of 260 open days).
    EXPECT_DOUBLE_EQ(get_param(trade.values, ParamId::Maturity), 0.5);
    EXPECT_EQ(trade.values.count(99), 0u);
    EXPECT_EQ(trade.series.count(99), 0u);

    // Sell and put; any text but 是 clears the knocked-in flag; price 0 keeps the quantity.
    trade.quantity = 7;
    StructureToTrade(Leg({{"交易", "卖"}, {"方向", "看跌"}, {"已经敲入", "否"}, {"期初价格", "0"},
                          {"名义本金", "100"}}),
                     trade);
    EXPECT_EQ(get_param(trade.values, 1), 1);
    EXPECT_EQ(trade.direction, -1);
    EXPECT_EQ(get_param(trade.values, ParamId::OptionType), 1);
    EXPECT_FALSE(trade.knockedIn);
    EXPECT_EQ(get_param(trade.values, ParamId::KnockedIn), 0);
    EXPECT_DOUBLE_EQ(trade.quantity, 7);
}

TEST_F(Conversion, ChoiceWordsBecomeZeroOrOne)
{
    const struct
    {
        const char* name;
        const char* zero;   // the word that gives 0
        const char* other;  // any other word gives 1
        int id;
    } words[] = {
        {"形式", "票据", "期权", 3},  // 期权 gives 1
        {"行权支付方式", "立即支付", "到期支付", 25},
        {"补偿支付方式", "立即支付", "到期支付", 26},
        {"敲出方向", "向上", "向下", 27},
        {"敲入方向", "向上", "向下", 28},
        {"方向", "看涨", "看跌", 8},
        {"香草期权类型", "认购", "认沽", 8},
        {"行权方式", "欧式", "美式", 9},
        {"价格模式", "百分比", "数值", 110},
        {"行权收益是否年化", "否", "是", 149},
    };
    for (const auto& w : words) {
        Trade_OTC trade;
        StructureToTrade(Leg({{w.name, w.zero}}), trade);
        EXPECT_EQ(get_param(trade.values, w.id), 0) << w.name << " " << w.zero;
        StructureToTrade(Leg({{w.name, w.other}}), trade);
        EXPECT_EQ(get_param(trade.values, w.id), 1) << w.name << " " << w.other;
    }
}

TEST_F(Conversion, FirstNameInOrderWinsAnId)
{
    Trade_OTC trade;
    // 方向 sorts before 香草期权类型, 到期日 before 结算日.
    StructureToTrade(Leg({{"方向", "看涨"}, {"香草期权类型", "认沽"}, {"起始日", "20240102"},
                          {"到期日", std::to_string(calendar.After(kStart, 100))},
                          {"结算日", std::to_string(calendar.After(kStart, 105))}}),
                     trade);
    EXPECT_EQ(get_param(trade.values, ParamId::OptionType), 0);
    // 100 open days to 2024-05-21, four months and 19 days: a year of 100 / (4 / 12 +
    // 19 / 365) = 259.48 open days, and T the term's calendar years.
    const double years = 4 / 12.0 + 19 / 365.0;
    EXPECT_DOUBLE_EQ(TradeYearDays(kStart, calendar.After(kStart, 100)), 100 / years);
    EXPECT_DOUBLE_EQ(get_param(trade.values, ParamId::Maturity), years);
    // Numbers that are not numbers read 0, but for the market inputs: a
    // volatility that is no number stays NaN, so that no pricer takes it as 0.
    StructureToTrade(Leg({{"波动率", "abc"}, {"起始日", "x"}}), trade);
    EXPECT_TRUE(std::isnan(get_param(trade.values, ParamId::Volatility)));
    EXPECT_EQ(trade.values.count(ParamId::Volatility), 1u);
    EXPECT_EQ(trade.startDate, 0);
}

// The market inputs of a leg as the pricers get them: an open one ("-", as
// the leg table shows a parameter the leg lacks) stays absent, one that is no
// number NaN; each is then named by CheckMarketInputs.
TEST_F(Conversion, MarketInputsThatAreNotThereStayOut)
{
    const struct
    {
        const char* text;
        bool present;
        double value;  // NaN: NaN
    } cases[] = {
        {"-", false, 0}, {"", false, 0}, {"  ", false, 0}, {"abc", true, kNaN},
        {"nan", true, kNaN}, {"0.2", true, 0.2}, {" 0.03 ", true, 0.03}, {"0", true, 0},
    };
    for (const char* name : {"波动率", "分红率", "无风险利率"}) {
        for (const auto& c : cases) {
            Trade_OTC trade;
            StructureToTrade(Leg({{"结构", "香草"}, {name, c.text}}), trade);
            const int id = std::string(name) == "波动率" ? ParamId::Volatility
                           : std::string(name) == "分红率" ? ParamId::Dividend
                                                            : ParamId::Rate;
            EXPECT_EQ(trade.values.count(id) == 1, c.present) << name << " '" << c.text << "'";
            if (!c.present)
                continue;
            if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(get_param(trade.values, id))) << name << " '" << c.text << "'";
            } else {
                EXPECT_DOUBLE_EQ(get_param(trade.values, id), c.value) << name << " '" << c.text << "'";
            }
        }
    }
    // A leg with none of the three: all three named, as missing.
    Trade_OTC trade;
    StructureToTrade(Leg({{"结构", "香草"}, {"波动率", "-"}, {"分红率", "-"}, {"无风险利率", "-"}}), trade);
    const MarketInputProblems problems = CheckMarketInputs(trade.values);
    ASSERT_EQ(problems.size(), 3u);
    for (const MarketInputProblem& p : problems)
        EXPECT_EQ(p.fault, MarketInputFault::Missing);
}

TEST_F(Conversion, SnowballListsOfSeveralLevelsStayAsGiven)
{
    Trade_OTC trade;
    StructureToTrade(Leg({{"结构", "雪球"}, {"起始日", "20240102"}, {"敲出观察日", MonthlyDates(3)},
                          {"敲出障碍价", "103_102_101"}, {"敲出票息", "0.2"}}),
                     trade);
    EXPECT_EQ(trade.series[ParamId::KnockOutLevel], (std::vector<double>{103, 102, 101}));
    EXPECT_EQ(trade.series[ParamId::KnockOutCoupon], (std::vector<double>(3, 0.2)));
    EXPECT_EQ(trade.series.count(ParamId::KnockInLevel), 0u);

    // Another structure keeps its single values; dates before the start are dropped.
    StructureToTrade(Leg({{"结构", "凤凰"}, {"起始日", "20240102"}, {"敲出观察日", "20231229_" + MonthlyDates(2)},
                          {"敲出障碍价", "100"}}),
                     trade);
    EXPECT_EQ(trade.series[ParamId::KnockOutLevel], (std::vector<double>{100}));
    EXPECT_EQ(trade.series[ParamId::ObservationTimes], (std::vector<double>{21 / 252.0, 42 / 252.0}));
}

// A trade's year is its own term's open days per calendar year of the term:
// one year lasts one year, and a calendar that stops before start + 1 year
// (the next year not yet published) gives the same time as a longer one.
TEST(TradeYear, OneYearLastsOneYearWhateverTheCalendarReaches)
{
    legtest::LoadedDictionary dictionary;
    // 2024-06-03 .. 2024-12-03: six months, 131 weekdays after the start, so a
    // year of 262 days and T = 131 / 262 = 0.5.
    const auto sixMonths = Leg({{"结构", "香草"}, {"期初价格", "100"}, {"行权价", "100"},
                                {"起始日", "20240603"}, {"到期日", "20241203"}});
    auto times = [&](int lastDay, double& conversion, double& pricingWindow, int& year) {
        legtest::WeekdayCalendar calendar(lastDay, {});
        ASSERT_TRUE(calendar.ok());
        Trade_OTC a, b;
        StructureToTrade(sixMonths, a);     // the loader, the close-out, the quote compare
        StructureToTrade(sixMonths, b, 0);  // 组合定价 and booking
        conversion = get_param(a.values, ParamId::Maturity);
        pricingWindow = get_param(b.values, ParamId::Maturity);
        year = TradeYearDays(20240603, 20241203);
    };
    double shortT = 0, shortWindowT = 0, longT = 0, longWindowT = 0;
    int shortYear = 0, longYear = 0;
    times(20250331, shortT, shortWindowT, shortYear);  // ends before 2025-06-03
    times(20261231, longT, longWindowT, longYear);
    EXPECT_EQ(shortYear, 262);
    EXPECT_EQ(longYear, 262);
    EXPECT_DOUBLE_EQ(shortT, 0.5);
    EXPECT_DOUBLE_EQ(longT, 0.5);
    EXPECT_DOUBLE_EQ(shortWindowT, 0.5);
    EXPECT_DOUBLE_EQ(longWindowT, 0.5);
}

// A nine-month trade lasts three quarters of a year at its start, whatever its count
// of open days: 2024-01-02 .. 2024-10-02 has 196 weekdays after the start, a year of
// 196 / 0.75 = 261.33 open days (it was rounded to 261, and T read 196 / 261 = 0.75096).
// Its grid steps once a close: 196 steps.
TEST(TradeYear, ANineMonthTradeLastsThreeQuartersOfAYear)
{
    legtest::LoadedDictionary dictionary;
    legtest::WeekdayCalendar calendar;
    ASSERT_TRUE(calendar.ok());
    Trade_OTC trade;
    StructureToTrade(Leg({{"结构", "雪球"}, {"期初价格", "100"}, {"起始日", "20240102"}, {"到期日", "20241002"},
                          {"敲出观察日", "20240701_20241002"}, {"敲出障碍价", "103"}, {"敲出票息", "0.2"},
                          {"敲入障碍价", "75"}, {"波动率", "0.2"}, {"无风险利率", "0.03"}, {"分红率", "0"}}),
                     trade);
    EXPECT_DOUBLE_EQ(TradeYearDays(trade), 196 / 0.75);
    EXPECT_DOUBLE_EQ(get_param(trade.values, ParamId::Maturity), 0.75);
    EXPECT_DOUBLE_EQ(TradeYears(trade, 196), 0.75);
    std::unique_ptr<Calculator_PDE> grid(create_pde_calculator(23, trade.values, trade.series));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->setup.Nt, 196);
}

TEST(TradeYear, AOneYearCouponPaysItsRate)
{
    legtest::LoadedDictionary dictionary;
    // 2024-01-02 .. 2025-01-02: 262 weekdays after the start, with a holiday
    // on 2024-10-01 one day fewer: 261 days, a year of 261, T = 1.
    legtest::WeekdayCalendar holidays({20241001});
    ASSERT_TRUE(holidays.ok());
    const std::string dates = "20240202_20240304_20240402_20240502_20240603_20240702_20240802_20240902_"
                              "20241002_20241104_20241202_20250102";
    Trade_OTC trade;
    StructureToTrade(Leg({{"结构", "雪球"}, {"期初价格", "100"}, {"起始日", "20240102"}, {"到期日", "20250102"},
                          {"敲出观察日", dates}, {"敲出障碍价", "103"}, {"敲出票息", "0.2"}, {"敲入障碍价", "75"}}),
                     trade);
    EXPECT_EQ(TradeYearDays(trade), 261);
    EXPECT_DOUBLE_EQ(get_param(trade.values, ParamId::Maturity), 1.0);
    // Knocked out at the close of its last observation, the expiry (one day
    // left counting today): 100 + 20 % of 100 for the whole year.
    const TodaysFixing::Fixing fixing = TodaysFixing::Observe(trade, 1, 110);
    EXPECT_TRUE(fixing.knocksOut);
    EXPECT_NEAR(fixing.payment, 120.0, 1e-9);
}

TEST_F(Conversion, UnknownStructureStopsTheConversion)
{
    Trade_OTC trade;
    trade.quantity = 3;
    const int mark = TestLog::Mark();
    // In name order 交易, 到期日 and 期初价格 come before 结构, 行权价 after it.
    StructureToTrade(Leg({{"交易", "买"}, {"结构", "不存在"}, {"行权价", "100"}, {"期初价格", "10"},
                          {"名义本金", "100"}, {"到期日", "20250102"}}),
                     trade);
    EXPECT_EQ(get_param(trade.values, 1), 0);                  // before 结构
    EXPECT_DOUBLE_EQ(trade.initialPrice, 10);                   // 期初价格 sorts before 结构
    EXPECT_TRUE(std::isnan(get_param(trade.values, ParamId::Strike)));  // after it
    EXPECT_TRUE(std::isnan(get_param(trade.values, ParamId::Structure)));
    EXPECT_TRUE(std::isnan(get_param(trade.values, ParamId::Maturity)));  // no second pass
    EXPECT_DOUBLE_EQ(trade.quantity, 3);                        // not computed
    EXPECT_TRUE(TestLog::MessagesSince(mark).join('\n').contains("Wrong structure used"));
}

TEST_F(Conversion, SpotIsParameterFive)
{
    Trade_OTC trade;
    EXPECT_TRUE(std::isnan(trade.GetSpot()));
    trade.SetSpot(5);
    EXPECT_TRUE(std::isnan(trade.GetSpot()));  // nothing to overwrite
    EXPECT_EQ(trade.values.count(ParamId::Spot), 0u);
    StructureToTrade(Leg({{"期初价格", "4"}}), trade);
    trade.SetSpot(5);
    EXPECT_EQ(trade.GetSpot(), 5);
}

// The booking row of a priced leg.
class BookingRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SecuInfo pufa{};
        pufa.Id = kPufa;
        std::strcpy(pufa.Code, "600000");
        pufa.SecurityClass = 8;
        pufa.Market = 1;
        manager.AddSecuInfo(pufa);
        InstallSecuInfoManager(&manager);
    }
    void TearDown() override { InstallSecuInfoManager(nullptr); }

    static constexpr INSTRUMENT kPufa = 180000000000600000LL;
    SecuInfoManager manager;
    legtest::LoadedDictionary dictionary;
};

TEST_F(BookingRow, FillsTheProductColumnsOfTheDeal)
{
    Trade_OTC trade;
    StructureToTrade(Leg({{"标的物", "600000.SH"}, {"期初价格", "10.3"}, {"名义本金", "1000000"},
                          {"起始日", "20240102"}, {"到期日", "20250102"}}),
                     trade);
    ASSERT_EQ(trade.underlying, kPufa);
    TransactionInfoRow row;
    row.TradeID = QStringLiteral("T1");
    row.BookID = QStringLiteral("B");
    row.Direction = U("买");
    trade.FillTransactionInfo(row);

    EXPECT_EQ(row.TradeID, QStringLiteral("T1"));  // the caller's columns stay
    EXPECT_EQ(row.BookID, QStringLiteral("B"));
    EXPECT_EQ(row.Direction, U("买"));
    EXPECT_EQ(row.OperationType, QStringLiteral("0"));
    EXPECT_EQ(row.LegNO, QStringLiteral("0"));
    EXPECT_EQ(row.ConfirmationDate, QStringLiteral("20240102"));
    EXPECT_EQ(row.StartDate, QStringLiteral("20240102"));
    EXPECT_EQ(row.ExpirationDate, QStringLiteral("20250102"));
    EXPECT_EQ(row.SettlementDate, QStringLiteral("20250102"));
    EXPECT_EQ(row.InstrumentType, QStringLiteral("OPTION"));
    EXPECT_EQ(row.UndrlygAssetNum, 1);
    EXPECT_EQ(row.UndrlygAssetContract, QStringLiteral("600000.SH"));
    EXPECT_EQ(row.UndrlygAssetType, QStringLiteral("EQ"));
    EXPECT_EQ(row.UndrlygAssetCategory, QStringLiteral("IN"));
    EXPECT_EQ(row.UndrlygAssetTradgPlc, QStringLiteral("SSE"));
    // Exact, not floor(1000000 / 10.3) = 97087: the quantity times the price is the notional.
    EXPECT_EQ(row.UndrlygAssetQty.toString(), QStringLiteral("97087.37864077669"));
    EXPECT_EQ(row.UndrlygAssetQty.toString().toDouble(), 1000000 / 10.3);
    EXPECT_EQ(row.NotinalPrincipleAmt, 1000000);
    EXPECT_EQ(row.ParticipationRate, 0.0);
    EXPECT_EQ(row.Leverage, 0.0);
    EXPECT_EQ(row.PriceQuotation, QStringLiteral("0"));
    EXPECT_EQ(row.SettlementDays, 0);
    EXPECT_EQ(row.Remark, QStringLiteral("0"));
}

TEST_F(BookingRow, NoQuantityWithoutAKnownUnderlyingOrAPrice)
{
    const struct
    {
        const char* name;
        const char* underlying;
        const char* initialPrice;
    } cases[] = {
        {"underlying_not_held", "600001.SH", "10"},  // multiplier -1 would book a negative quantity
        {"no_initial_price", "600000.SH", "0"},      // would book "inf"
    };
    for (const auto& c : cases) {
        Trade_OTC trade;
        StructureToTrade(Leg({{"标的物", c.underlying}, {"期初价格", c.initialPrice}, {"名义本金", "1000000"}}),
                         trade);
        TransactionInfoRow row;
        const int mark = TestLog::Mark();
        trade.FillTransactionInfo(row);
        EXPECT_FALSE(row.UndrlygAssetQty.isValid()) << c.name << ": " << row.UndrlygAssetQty.toString().toStdString();
        EXPECT_TRUE(TestLog::MessagesSince(mark).join('\n').contains("no underlying quantity")) << c.name;
        EXPECT_EQ(row.NotinalPrincipleAmt, 1000000) << c.name;
    }
}

} // namespace

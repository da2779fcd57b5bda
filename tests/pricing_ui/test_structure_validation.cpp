// The checks a leg passes before it is priced, booked or saved.

#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "pricing_ui/pricing_panel/StructureValidation.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Params = std::vector<std::pair<const char*, const char*>>;

// A leg that passes: a vanilla of a year on 600000.SH.
Params Base(const char* structure)
{
    return {{"结构", structure}, {"标的物", "600000.SH"}, {"期初价格", "100"},
            {"起始日", "20240102"}, {"到期日", "20250102"}};
}

// Builds a leg in two steps. The base parameters go in first and the changes after them, so for a
// name in both, such as 期初价格 going from "100" to "-", the cases count on the later value. Then the
// kept parameters are copied into a fresh leg, which makes a dropped name truly absent rather than
// blank. The checks tell the two apart: an absent 期初价格 gives "未指定期初价格", a dash gives "期初价格为空".
OptionStructure Leg(Params params, const Params& changes = {}, const std::vector<const char*>& drop = {})
{
    OptionStructure leg;
    for (const auto& [name, value] : params)
        leg.SetParam(QString::fromUtf8(name), QString::fromUtf8(value));
    for (const auto& [name, value] : changes)
        leg.SetParam(QString::fromUtf8(name), QString::fromUtf8(value));
    OptionStructure out;
    // Dropping comes after the changes, so a name given in both lists ends up absent.
    for (const auto& [name, value] : leg.Params()) {
        bool dropped = false;
        for (const char* d : drop)
            dropped = dropped || name == QString::fromUtf8(d);
        if (!dropped)
            out.SetParam(name, value);
    }
    return out;
}

// One row of the table: a leg, the switch for the underlying check and the expected outcome.
struct LegCase
{
    const char* name;
    OptionStructure leg;
    // Passed on as the last argument of ValidateStructure. With false, a leg without 标的物 still
    // passes; with true, the same leg fails with "无标的".
    bool checkUnderlying;
    bool passes;
    const char* message;  // expected error text when it fails
};

// A snowball leg with its knock-out observation dates joined by underscores. In the passing case
// "20240202_20240202_20250102" a date may repeat, the first lies after the start 20240102 and the
// last equals the expiry 20250102.
Params Snowball(const char* dates)
{
    Params p = Base("雪球");
    p.push_back({"敲出观察日", dates});
    return p;
}

// Each failing leg strays from a base that otherwise passes, so its message can be traced to that
// one departure. Limits worth keeping: equal strikes (100 and 100) pass, a start equal to the
// expiry fails, and so does a first observation on the start date itself. 宽跨式 accepts a low strike
// of 110 over a high one of 90, yet refuses the same order for barriers. 雪球 and 自动赎回 need
// observation dates, while 敲出 passes without them.
std::vector<LegCase> LegCases()
{
    return {
        {"Passes", Leg(Base("香草")), true, true, ""},
        {"NoStructure", Leg(Base("香草"), {}, {"结构"}), false, false, "无期权结构类型"},
        {"NoUnderlyingUnchecked", Leg(Base("香草"), {}, {"标的物"}), false, true, ""},
        {"NoUnderlying", Leg(Base("香草"), {}, {"标的物"}), true, false, "无标的"},
        {"UnderlyingWithoutSuffix", Leg(Base("香草"), {{"标的物", "600001"}}), true, false,
         "标的名称无后缀,请添加后缀"},
        {"UnknownUnderlying", Leg(Base("香草"), {{"标的物", "600001.SH"}}), true, false, "无效的标的名称，请检查"},
        {"NoInitialPrice", Leg(Base("香草"), {}, {"期初价格"}), false, false, "未指定期初价格"},
        {"DashInitialPrice", Leg(Base("香草"), {{"期初价格", "-"}}), false, false, "期初价格为空"},
        {"BadInitialPrice", Leg(Base("香草"), {{"期初价格", "1.23456"}}), false, false, "期初价格无效的数字"},
        {"NoStart", Leg(Base("香草"), {}, {"起始日"}), false, false, "无有效起始日"},
        {"NoExpiry", Leg(Base("香草"), {}, {"到期日"}), false, false, "无有效到期日"},
        {"StartNotBeforeExpiry", Leg(Base("香草"), {{"到期日", "20240102"}}), false, false, "起始日应小于到期日"},
        {"KnockInWithoutDirection", Leg(Base("敲入"), {{"敲入障碍价", "90"}}), false, false, ""},
        {"KnockInUpBelow", Leg(Base("敲入"), {{"敲入方向", "向上"}, {"敲入障碍价", "90"}}), false, false,
         "向上敲入时，期初价不能高于障碍价"},
        {"KnockInDownAbove", Leg(Base("敲入"), {{"敲入方向", "向下"}, {"敲入障碍价", "110"}}), false, false,
         "向下敲入时，期初价不能低于障碍价"},
        {"KnockInDownBelow", Leg(Base("敲入"), {{"敲入方向", "向下"}, {"敲入障碍价", "90"}}), false, true, ""},
        {"LowStrikeAboveStrike", Leg(Base("牛市价差"), {{"低行权价", "105"}, {"行权价", "100"}}), false, false,
         "低行权价 105高于行权价 100"},
        {"StrikeAboveHigh", Leg(Base("香草"), {{"行权价", "110"}, {"高行权价", "100"}}), false, false,
         "行权价 110高于高行权价 100"},
        {"EqualStrikes", Leg(Base("香草"), {{"行权价", "100"}, {"高行权价", "100"}}), false, true, ""},
        {"StrangleStrikesUnordered", Leg(Base("宽跨式"), {{"低行权价", "110"}, {"高行权价", "90"}}), false, true, ""},
        {"StrangleBarriersOrdered", Leg(Base("宽跨式"), {{"低障碍价", "110"}, {"高障碍价", "90"}}), false, false,
         "低障碍价 110高于高障碍价 90"},
        {"SnowballPasses", Leg(Snowball("20240202_20240202_20250102")), false, true, ""},
        {"SnowballNoDates", Leg(Base("雪球")), false, false, "无敲出观察日"},
        {"SnowballNewLegPlaceholder", Leg(Snowball("-")), false, false, "无敲出观察日"},
        {"SnowballOnlySeparators", Leg(Snowball("__")), false, false, "敲出观察日数量小于1"},
        {"SnowballFirstOnStart", Leg(Snowball("20240102_20250102")), false, false, "首次敲出观察日小于起始日"},
        {"SnowballLastNotExpiry", Leg(Snowball("20240202_20241231")), false, false, "最后敲出观察日与到期日不符"},
        {"SnowballOutOfOrder", Leg(Snowball("20240302_20240202_20250102")), false, false, "敲出观察日未按顺序递增"},
        {"AutocallDates", Leg(Base("自动赎回")), false, false, "无敲出观察日"},
        {"KnockOutWithoutDates", Leg(Base("敲出")), false, true, ""},
    };
}

class LegValidation : public ::testing::TestWithParam<LegCase>
{
protected:
    // Makes 600000 the one security the lookup knows. That is why 600001.SH is reported as
    // invalid, while 600001 fails earlier for its missing suffix.
    void SetUp() override
    {
        SecuInfo pufa{};
        pufa.Id = 180000000000600000LL;
        std::strcpy(pufa.Code, "600000");
        pufa.SecurityClass = 8;
        pufa.Market = 1;
        secu.AddSecuInfo(pufa);
        InstallSecuInfoManager(&secu);
    }
    // Withdraws the installed pointer while secu is still alive, since the member goes away with
    // the fixture right after.
    void TearDown() override { InstallSecuInfoManager(nullptr); }

    SecuInfoManager secu;
};

TEST_P(LegValidation, MessageOfTheFirstFailure)
{
    const LegCase& c = GetParam();
    // Text of the leg before the check, compared at the end to show that validating changes
    // nothing, whether the leg passes or fails.
    const OptionStructure before = c.leg;
    QString error;
    EXPECT_EQ(ValidateStructure(c.leg, error, c.checkUnderlying), c.passes);
    // The text is compared for refused legs only. An empty expected message, as in
    // KnockInWithoutDirection, therefore means a refusal that must come without any text.
    if (!c.passes) {
        EXPECT_EQ(error.toStdString(), std::string(c.message));
    }
    EXPECT_EQ(c.leg.ToText(), before.ToText());
}

// The row's name becomes the test's suffix, so it has to be unique and made of letters and digits,
// as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Legs, LegValidation, ::testing::ValuesIn(LegCases()),
                         [](const ::testing::TestParamInfo<LegCase>& info) { return std::string(info.param.name); });

// Has two uses below: as the initial price it means "leave the value out", while inside a knock-in
// list it is stored as a real element.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A snowball trade: observations, barriers, coupons, knock-in levels (an
// empty list leaves the series out) and the initial price.
Trade_OTC Snowball(int observations, std::vector<double> knockOut, std::vector<double> coupons,
                   std::vector<double> knockIn, double initial)
{
    Trade_OTC trade;
    // A negative count leaves the series out, whereas 0 would store an empty one. The cases vary
    // the length of this series, not its 0.1 entries.
    if (observations >= 0)
        trade.series[53] = std::vector<double>(observations, 0.1);
    if (!knockOut.empty())
        trade.series[34] = knockOut;
    if (!coupons.empty())
        trade.series[35] = coupons;
    if (!knockIn.empty())
        trade.series[42] = knockIn;
    // Needs isnan, because NaN compares unequal even to itself.
    if (!std::isnan(initial))
        trade.values[5] = initial;
    return trade;
}

// Barriers and coupons may each hold a single entry that serves the whole schedule, or one entry
// per observation. With 12 observations, 1 or 12 barriers pass, but 11 fail with "11:12": the size
// found, then the size wanted.
TEST(TradeValidation, KnockOutCounts)
{
    const struct
    {
        Trade_OTC trade;
        bool passes;
        const char* message;
    } cases[] = {
        {Snowball(12, {103}, {0.2}, {75}, 100), true, ""},
        {Snowball(12, std::vector<double>(12, 103), std::vector<double>(12, 0.2), {75}, 100), true, ""},
        {Snowball(-1, {103}, {0.2}, {75}, 100), false, "无观察日参数"},
        {Snowball(12, {}, {0.2}, {75}, 100), false, "无敲出障碍价参数"},
        {Snowball(12, std::vector<double>(11, 103), {0.2}, {75}, 100), false, "敲出障碍价与观察日不匹配:11:12"},
        {Snowball(12, {103}, {}, {75}, 100), false, "无敲出票息参数"},
        {Snowball(12, {103}, {0.2, 0.2}, {75}, 100), false, "敲出票息与观察日不匹配:2:12"},
    };
    // Unlike the leg test, this compares the text on success too, so a passing trade must leave
    // the error empty.
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(CheckKnockOutCounts(c.trade, error), c.passes) << c.message;
        EXPECT_EQ(error.toStdString(), std::string(c.message));
    }
}

// Both limits are strict: a knock-in of 103 against a knock-out of 103 fails, as does 100 against
// an initial price of 100. That last row raises the knock-out to 120, so only the initial price
// can be the cause. A stored NaN level passes, unlike a missing knock-in series.
TEST(TradeValidation, KnockInLevels)
{
    const struct
    {
        Trade_OTC trade;
        bool passes;
        const char* message;
    } cases[] = {
        {Snowball(12, {103}, {0.2}, {75}, 100), true, ""},
        {Snowball(12, {103}, {0.2}, {}, 100), false, "无效的敲入参数"},
        {Snowball(12, {}, {0.2}, {75}, 100), false, "无效的敲出参数"},
        {Snowball(12, {103}, {0.2}, {103}, 100), false, "敲入价格应小于敲出价格，请检查价格模式是不是百分比"},
        {Snowball(12, {103}, {0.2}, {75}, NaN), false, "无效的期初价格"},
        {Snowball(12, {120}, {0.2}, {100}, 100), false, "敲入价格应小于期初价格，请检查价格模式是不是百分比"},
        {Snowball(12, {103}, {0.2}, {NaN}, 100), true, ""},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(CheckKnockInLevels(c.trade, error), c.passes) << c.message;
        EXPECT_EQ(error.toStdString(), std::string(c.message));
    }
}

} // namespace

// The leg's parameter map and its text rules; no database involved.

#include "foundation/PackedDateTime.h"
#include "pricing/params/OptionStructure.h"
#include "support/ScriptedDialogs.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Decodes the bytes as UTF-8, which the Chinese parameter names need. A Latin-1 conversion would
// make one character of each byte, and no name would match.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a leg through SetParam in the order given, so a name listed twice would end with its last
// value.
OptionStructure Leg(std::initializer_list<std::pair<const char*, const char*>> params)
{
    OptionStructure leg;
    for (const auto& [name, value] : params)
        leg.SetParam(U(name), U(value));
    return leg;
}

// The whole map as "name=value;..." for comparisons that print well.
std::string Dump(const OptionStructure& leg)
{
    QString text;
    // Follows the map's own order, so the order in which a test set the values does not matter: 结构
    // set before 期限 still prints as "期限=1Y;结构=雪球;".
    for (const auto& [name, value] : leg.Params())
        text += name + QLatin1Char('=') + value + QLatin1Char(';');
    return text.toStdString();
}

// Today fixed for the cases that complete dates from it.
class FixedToday
{
public:
    // Hold this in a named variable: the destructor puts 0 back through SetToday, and an unnamed
    // temporary would do that at the end of its own statement. The reset also runs when an ASSERT
    // leaves the test early, so the date does not leak into later tests.
    explicit FixedToday(int date) { SetToday(date); }
    ~FixedToday() { SetToday(0); }
};

// An absent name reads as "-" in text and as NaN in numbers, while text that is no number reads as
// 0.0. NaN is unequal to itself, so it has to be tested with isnan rather than EXPECT_EQ.
TEST(OptionStructure, ReadsAbsentNamesAsMissing)
{
    OptionStructure leg = Leg({{"波动率", "0.25"}, {"标的物", "abc"}, {"敲入障碍价", "-"}});
    EXPECT_EQ(leg.GetParam(U("期限")), U("-"));
    EXPECT_TRUE(std::isnan(leg.GetParamDouble(U("期限"))));
    EXPECT_EQ(leg.GetParamDouble(U("标的物")), 0.0);  // not a number
    EXPECT_EQ(leg.GetParamDouble(U("波动率")), 0.25);
    EXPECT_FALSE(leg.HasValue(U("期限")));
    EXPECT_FALSE(leg.HasValue(U("敲入障碍价")));  // a stored "-" is missing too
    EXPECT_TRUE(leg.HasValue(U("标的物")));
}

// AddParam leaves a value that is already there, while SetParam replaces it. Code that fills in
// values late relies on that difference to keep what the leg holds.
TEST(OptionStructure, AddKeepsSetOverwritesAndTheMapStaysOrdered)
{
    OptionStructure leg;
    EXPECT_TRUE(leg.SetParam(U("结构"), U("雪球")));
    leg.AddParam(U("结构"), U("香草"));
    EXPECT_EQ(leg.GetParam(U("结构")), U("雪球"));
    EXPECT_TRUE(leg.SetParam(U("结构"), U("凤凰")));
    EXPECT_EQ(leg.GetParam(U("结构")), U("凤凰"));
    leg.AddParam(U("期限"), U("1Y"));
    leg.AddParam(U("交易"), U("买"));

    QStringList names;
    for (const auto& entry : leg.Params())
        names << entry.first;
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());  // QString's <: UTF-16 code units
    // The names went in as 结构, 期限, 交易, the exact reverse of the sorted order, so insertion order
    // cannot make this pass.
    EXPECT_EQ(names, sorted);
    // The first characters decide: 交 is U+4EA4, 期 is U+671F and 结 is U+7ED3.
    EXPECT_EQ(names, (QStringList{U("交易"), U("期限"), U("结构")}));

    // One call sets both places the number is read from, PricingNo() and the map entry 定价编号.
    leg.SetTradeNo(QStringLiteral("P202401020007"));
    EXPECT_EQ(leg.PricingNo(), QStringLiteral("P202401020007"));
    EXPECT_EQ(leg.GetParam(U("定价编号")), QStringLiteral("P202401020007"));
}

TEST(OptionStructure, TextFormIsOneLinePerNameInMapOrder)
{
    EXPECT_EQ(OptionStructure().ToText(), QString());
    const OptionStructure leg = Leg({{"结构", "雪球"}, {"期限", "1Y"}});
    // The newline stands between entries only; the last line has none.
    EXPECT_EQ(leg.ToText(), U("期限,1Y\n结构,雪球"));
    // Values are written as they are, commas included.
    EXPECT_EQ(Leg({{"名义本金", "1,000,000"}}).ToText(), U("名义本金,1,000,000"));
}

TEST(OptionStructure, NormalizeDatesTurnsImportedFormsIntoTheLegsOwn)
{
    // Dashed dates are padded to eight digits (2021-3-5 gives 20210305) and a percent text is
    // divided by 100 (12.5% gives 0.125). Values already in the leg's form pass through unchanged,
    // and an impossible date becomes an empty text instead of rolling into March.
    const struct
    {
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {
        {"起始日", "2021-3-5", "20210305"},
        {"到期日", "2022-03-05", "20220305"},
        {"起始日", "20210305", "20210305"},
        {"到期日", "2022-2-30", ""},  // no such date
        {"期限", "12个月", "12M"},
        {"期限", "1Y", "1Y"},
        {"期限", "6M", "6M"},
        {"敲出票息", "20%", "0.2"},
        {"敲出票息", "12.5%", "0.125"},
        {"敲出票息", "0.2", "0.2"},
        {"敲出票息", "%5", "%5"},  // the marker must follow a first character
    };
    for (const auto& c : cases) {
        // Both dates present (or the term "-") so that no date is completed.
        OptionStructure leg = Leg({{"起始日", "20210104"}, {"到期日", "20220104"}});
        // Replaces one of the two dates above or adds a further name, depending on the case.
        leg.SetParam(U(c.name), U(c.value));
        leg.NormalizeDates();
        EXPECT_EQ(leg.GetParam(U(c.name)), U(c.expected)) << c.name << " " << c.value;
    }
}

TEST(OptionStructure, NormalizeDatesCompletesTheDatesItConverted)
{
    // One call both converts and completes. 2021-1-4 becomes 20210104, 12个月 becomes 12M, and the
    // expiry follows from those two as 20220104.
    OptionStructure leg = Leg({{"起始日", "2021-1-4"}, {"期限", "12个月"}});
    leg.NormalizeDates();
    EXPECT_EQ(leg.GetParam(U("起始日")), U("20210104"));
    EXPECT_EQ(leg.GetParam(U("期限")), U("12M"));
    EXPECT_EQ(leg.GetParam(U("到期日")), U("20220104"));
}

struct CompleteCase
{
    // Becomes part of the test's name through the lambda below, so it must be unique in the list
    // and hold only letters, digits and underscores.
    const char* name;
    std::vector<std::pair<const char*, const char*>> before;
    // The expected return value of CompleteDates: whether the call stored anything. Storing an
    // empty schedule counts as well, as the failed-schedule test shows.
    bool wrote;
    std::vector<std::pair<const char*, const char*>> after;  // values checked afterwards
};

class CompleteDates : public ::testing::TestWithParam<CompleteCase>
{};

TEST_P(CompleteDates, FillsFromTheOtherDateTodayAndTheTerm)
{
    const CompleteCase& c = GetParam();
    // Pins the date that the case with both dates open starts from; its expected texts would
    // otherwise change from day to day.
    FixedToday today(20240102);
    // 2 April 2024 is a Tuesday, so it has to be named as a holiday to push that month's sample to
    // the 3rd.
    legtest::WeekdayCalendar calendar({20240402});
    ASSERT_TRUE(calendar.ok());
    OptionStructure leg;
    for (const auto& [name, value] : c.before)
        leg.SetParam(U(name), U(value));
    EXPECT_EQ(leg.CompleteDates(), c.wrote) << Dump(leg);
    for (const auto& [name, value] : c.after)
        EXPECT_EQ(leg.GetParam(U(name)), U(value)) << name << " in " << Dump(leg);
}

// Dates move by the term: 20210104 plus 1Y gives 20220104, and 20250104 less 6M gives 20240704.
// The monthly schedule from 20240102 to 20240702 has six samples, each moved forward to an open
// day. A lock-out of n keeps the list from the nth sample on: 1 keeps all six, 4 starts at
// 20240502. An empty frequency counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompleteDates,
    ::testing::Values(
        CompleteCase{"expiry_from_start", {{"起始日", "20210104"}, {"到期日", "-"}, {"期限", "1Y"}}, true,
                     {{"到期日", "20220104"}, {"起始日", "20210104"}}},
        CompleteCase{"start_from_expiry", {{"到期日", "20250104"}, {"期限", "6M"}}, true,
                     {{"起始日", "20240704"}}},
        CompleteCase{"short_text_is_missing", {{"起始日", "2024"}, {"到期日", "20250104"}, {"期限", "1Y"}}, true,
                     {{"起始日", "20240104"}}},
        // Both dates from today; the schedule then uses them (02 April is a holiday,
        // 02 March and 02 June weekend days).
        CompleteCase{"both_from_today_with_schedule",
                     {{"期限", "6M"}, {"观察频率", "月"}, {"锁定观察次数", "1"}},
                     true,
                     {{"起始日", "20240102"},
                      {"到期日", "20240702"},
                      {"敲出观察日", "20240202_20240304_20240403_20240502_20240603_20240702"}}},
        CompleteCase{"no_term_changes_no_date", {{"起始日", "-"}, {"期限", "-"}}, false,
                     {{"起始日", "-"}, {"到期日", "-"}}},
        CompleteCase{"schedule_present_is_kept",
                     {{"起始日", "20240102"}, {"到期日", "20240702"}, {"敲出观察日", "20240301"},
                      {"观察频率", "月"}},
                     false,
                     {{"敲出观察日", "20240301"}}},
        CompleteCase{"lock_out_drops_samples",
                     {{"起始日", "20240102"}, {"到期日", "20240702"}, {"观察频率", "月"}, {"锁定观察次数", "4"}},
                     true,
                     {{"敲出观察日", "20240502_20240603_20240702"}}},
        CompleteCase{"no_frequency_no_schedule", {{"起始日", "20240102"}, {"到期日", "20240702"}, {"观察频率", ""}},
                     false, {{"敲出观察日", "-"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised cases are registered as Cases/CompleteDates, so this plain test can use the
// bare suite name beside them.
TEST(CompleteDates, FailedScheduleIsStoredEmptyAfterTheMessage)
{
    legtest::WeekdayCalendar calendar;
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // Two monthly samples fit between these dates, fewer than the lock-out count of 5, so no
    // schedule can be built.
    OptionStructure leg = Leg({{"起始日", "20240102"}, {"到期日", "20240302"}, {"观察频率", "月"},
                               {"锁定观察次数", "5"}});
    // True although the schedule failed, because the empty text was stored.
    EXPECT_TRUE(leg.CompleteDates());
    // An absent name would read as "-", so the empty text proves that the entry was written.
    EXPECT_EQ(leg.GetParam(U("敲出观察日")), QString());
    // Must be an ASSERT, since the next line indexes the first message.
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("锁定观察数量大于以观察频率取样的日期数量!"));
}

// The two flags tell three outcomes apart: converted (true, no error), not in percent mode and so
// left alone (false, no error), and in percent mode but impossible to convert (false, error set).
struct PremiumCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> before;
    bool result;
    bool failure;  // a conversion that cannot be done (error text set)
    std::vector<std::pair<const char*, const char*>> after;
};

class PremiumToAmount : public ::testing::TestWithParam<PremiumCase>
{};

TEST_P(PremiumToAmount, TurnsAPercentPremiumIntoAnAmountOfTheNotional)
{
    const PremiumCase& c = GetParam();
    OptionStructure leg;
    for (const auto& [name, value] : c.before)
        leg.SetParam(U(name), U(value));
    // Copied before the call, because PremiumToAmount works on the leg in place.
    const OptionStructure before = leg;
    QString error;
    EXPECT_EQ(leg.PremiumToAmount(&error), c.result);
    EXPECT_EQ(!error.isEmpty(), c.failure) << error.toStdString();
    if (!c.result) {
        // Compares the whole map, so a change to a name the case does not mention would show as
        // well.
        EXPECT_EQ(Dump(leg), Dump(before));  // a leg that is not converted stays as it was
    for (const auto& [name, value] : c.after)
        EXPECT_EQ(leg.GetParam(U(name)), U(value)) << name << " in " << Dump(leg);
    }
}

// An absent price mode counts as not percent and gives no error. A leg without a premium still
// reports success, whereas a percent premium without a notional is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, PremiumToAmount,
    ::testing::Values(
        PremiumCase{"percent_with_blanks", {{"价格模式", "百分比"}, {"权利金", " 2.5% "}, {"名义本金", "1000000"}},
                    true, false, {{"权利金", "25000"}, {"价格模式", "数值"}}},
        PremiumCase{"plain_number", {{"价格模式", "百分比"}, {"权利金", "3"}, {"名义本金", "2000000"}}, true, false,
                    {{"权利金", "60000"}}},
        // Every digit to the cent: six significant digits once made it 185185.
        PremiumCase{"large_amount_to_the_cent", {{"价格模式", "百分比"}, {"权利金", "1.5%"}, {"名义本金", "12345678"}},
                    true, false, {{"权利金", "185185.17"}}},
        PremiumCase{"seven_digit_amount", {{"价格模式", "百分比"}, {"权利金", "10"}, {"名义本金", "12345678.9"}}, true,
                    false, {{"权利金", "1234567.89"}}},
        PremiumCase{"value_mode", {{"价格模式", "数值"}, {"权利金", "2.5%"}, {"名义本金", "1000000"}}, false, false,
                    {{"权利金", "2.5%"}}},
        PremiumCase{"no_mode", {{"权利金", "2.5%"}}, false, false, {{"价格模式", "-"}}},
        // Nothing to convert: the premium stays absent (not "nan").
        PremiumCase{"no_premium", {{"价格模式", "百分比"}, {"名义本金", "1000000"}}, true, false,
                    {{"权利金", "-"}, {"价格模式", "数值"}}},
        // An amount typed where the percent belongs: the leg stays in percent.
        PremiumCase{"amount_as_percent", {{"价格模式", "百分比"}, {"权利金", "1234567.89"}, {"名义本金", "12345678"}},
                    false, true, {{"权利金", "1234567.89"}}},
        // No notional to take the percent of: the leg stays in percent.
        PremiumCase{"no_notional", {{"价格模式", "百分比"}, {"权利金", "2.5%"}}, false, true,
                    {{"权利金", "2.5%"}, {"价格模式", "百分比"}}},
        PremiumCase{"notional_missing_mark", {{"价格模式", "百分比"}, {"权利金", "2.5%"}, {"名义本金", "-"}}, false,
                    true, {}},
        PremiumCase{"premium_not_a_number", {{"价格模式", "百分比"}, {"权利金", "abc"}, {"名义本金", "1000000"}},
                    false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Dates the leg already holds are kept; only open ones are filled.
TEST(DateNewLeg, FillsOnlyTheOpenDates)
{
    struct Case
    {
        const char* name;
        const char* start;
        const char* end;
        const char* tenor;
        const char* wantStart;
        const char* wantEnd;
    };
    // The open start takes the date passed in, and the open end lies one year after the start,
    // whether that was kept or filled. 29 February 2028 leads to 28 February 2029, as 2029 has no
    // 29 February. A kept end does not move the start: 20270615 still goes with 20261214.
    const Case cases[] = {
        {"both open", "-", "-", "-", "20261214", "20271214"},
        {"empty texts", "", "", "-", "20261214", "20271214"},
        {"start kept", "20260301", "-", "-", "20260301", "20270301"},
        {"end kept", "-", "20270615", "-", "20261214", "20270615"},
        {"both kept", "20260301", "20260901", "-", "20260301", "20260901"},
        {"29 Feb", "20280229", "-", "-", "20280229", "20290228"},
    };
    for (const Case& c : cases) {
        OptionStructure leg;
        leg.SetParam(U("起始日"), QString::fromUtf8(c.start));
        leg.SetParam(U("到期日"), QString::fromUtf8(c.end));
        leg.SetParam(U("期限"), QString::fromUtf8(c.tenor));
        // The current date comes in as an argument, so this test needs no FixedToday.
        DateNewLeg(leg, 20261214);
        EXPECT_EQ(leg.GetParam(U("起始日")), QString::fromUtf8(c.wantStart)) << c.name;
        EXPECT_EQ(leg.GetParam(U("到期日")), QString::fromUtf8(c.wantEnd)) << c.name;
    }
    // Without the date names in its map a leg gets no dates. The cases above always hold both
    // entries, with "-" or an empty text marking the open ones.
    OptionStructure noDates;
    DateNewLeg(noDates, 20261214);
    EXPECT_FALSE(noDates.HasValue(U("起始日")));
    EXPECT_FALSE(noDates.HasValue(U("到期日")));
}

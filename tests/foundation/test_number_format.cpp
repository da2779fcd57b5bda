/*
 * Checks the texts made from numbers for display, storage and Chinese capital amounts, and the
 * validation of typed number text. Tables of cases drive parameterised suites: the instantiation
 * hands each row to the suite's TEST_P body, which makes the call and compares the outcome with
 * the UTF-8 text in the row. A separate plain test covers the separator function, because there
 * the change to the caller's string matters as much as the returned value.
 */
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

// Defined above the case table, whose lambdas read both constants when the tests run.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One formatter call with the text it must give. The arguments live inside the lambda, so
// formatters with different signatures can share one table.
struct TextCase
{
    const char* name;
    // Run by the test body and not while the table is being built, so a failing formatter shows up
    // under its own case name.
    std::function<QString()> format;
    const char* expected;  // UTF-8
};

// GoogleTest finds this overload by argument type and uses it to print the parameter; without it
// the message would show the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// The unit limits are exclusive: 10000 stays in 元 while 17060 becomes 1.706万, shown as 1.71万.
// Counts switch to one decimal above 1e9, so 1000000000 gives 10.00亿 and 2000000000 gives 20.0亿. A
// negative value that rounds to zero loses its sign, as -1.2e-10 gives 0.00, but -0.006 still
// rounds to -0.01. NaN gives a dash in the formatters tried with it.
const TextCase kTextCases[] = {
    // Amounts: 亿 above 1e10 with one decimal, above 1e7 with two; 万 likewise.
    {"AmountTenBillions", [] { return FormatAmountCn(2e10); }, "200.0亿"},
    {"AmountFiftyMillion", [] { return FormatAmountCn(5e7); }, "0.50亿"},
    {"AmountTwoMillion", [] { return FormatAmountCn(2e6); }, "200.0万"},
    {"AmountSmallWan", [] { return FormatAmountCn(17060); }, "1.71万"},
    {"AmountAtTenThousand", [] { return FormatAmountCn(10000); }, "10000.0元"},
    {"AmountNegative", [] { return FormatAmountCn(-17060); }, "-1.71万"},
    {"AmountNegativeYuan", [] { return FormatAmountCn(-3.5); }, "-3.5元"},
    {"AmountNaN", [] { return FormatAmountCn(NaN); }, "-"},
    {"CountBillions", [] { return FormatNumberText(2000000000); }, "20.0亿"},
    {"CountAtBillionBoundary", [] { return FormatNumberText(1000000000); }, "10.00亿"},
    {"CountSmallWan", [] { return FormatNumberText(17060); }, "1.71万"},
    {"CountAtTenThousand", [] { return FormatNumberText(10000); }, "10000"},
    {"CountNegative", [] { return FormatNumberText(-17060); }, "-1.71万"},
    {"CountNegativeSmall", [] { return FormatNumberText(-5); }, "-5"},
    {"CountLargeInt64", [] { return FormatNumberText(std::numeric_limits<int64_t>::max()); }, "92233720368.5亿"},
    {"CountMostNegative", [] { return FormatNumberText(std::numeric_limits<int64_t>::min()); }, "-92233720368.5亿"},
    {"ThousandsWithDecimals", [] { return FormatThousands(7080901.5, 2); }, "7,080,901.50"},
    {"ThousandsNegativeSix", [] { return FormatThousands(-708090, 0); }, "-708,090"},
    {"ThousandsNegativeFour", [] { return FormatThousands(-7080, 0); }, "-7,080"},
    {"ThousandsNegativeThree", [] { return FormatThousands(-708, 0); }, "-708"},
    {"ThousandsThreeDigits", [] { return FormatThousands(999, 0); }, "999"},
    {"ThousandsRoundsUpIntoGroup", [] { return FormatThousands(999999.999, 2); }, "1,000,000.00"},
    {"ThousandsNaN", [] { return FormatThousands(NaN, 2); }, "-"},
    {"ThousandsNoNegativeZero", [] { return FormatThousands(-1.2e-10, 2); }, "0.00"},
    {"ThousandsSmallNegativeKept", [] { return FormatThousands(-0.006, 2); }, "-0.01"},
    {"PercentPlain", [] { return FormatPercent(0.0705, 2); }, "7.05%"},
    {"PercentInfinite", [] { return FormatPercent(Inf, 2); }, "inf"},
    {"PercentMinusInfinite", [] { return FormatPercent(-Inf, 2); }, "-inf"},
    {"PercentNaN", [] { return FormatPercent(NaN, 2); }, "-"},
    {"OrDashTiny", [] { return FormatNumberOrDash(5e-8, 2); }, "-"},
    {"OrDashAtLimit", [] { return FormatNumberOrDash(-1e-7, 2); }, "-"},
    {"OrDashNegative", [] { return FormatNumberOrDash(-0.5, 1); }, "-0.5"},
    {"OrDashNoDecimalsGiven", [] { return FormatNumberOrDash(1.5, -1); }, "1.500000"},
    {"OrDashNaN", [] { return FormatNumberOrDash(NaN, 2); }, "-"},
    {"SixDigitsFixed", [] { return NumberTextOrDash(1234.5678); }, "1234.57"},
    {"SixDigitsExponent", [] { return NumberTextOrDash(1.5e-7); }, "1.5e-07"},
    {"SixDigitsNaN", [] { return NumberTextOrDash(NaN); }, "-"},
    {"StoredKeepsEveryDigit", [] { return StoredNumberText(1234567.89); }, "1234567.89"},
    {"StoredWholeNotional", [] { return StoredNumberText(12345678); }, "12345678"},
    {"StoredMillionHasNoExponent", [] { return StoredNumberText(1e6); }, "1000000"},
    {"StoredFraction", [] { return StoredNumberText(0.2502); }, "0.2502"},
    {"StoredSmallRate", [] { return StoredNumberText(1e-5); }, "0.00001"},
    {"StoredHuge", [] { return StoredNumberText(1e300); }, "1e+300"},
    {"StoredNaN", [] { return StoredNumberText(NaN); }, "-"},
    {"StoredInfinite", [] { return StoredNumberText(Inf); }, "-"},
    {"PercentOfAPriceWithoutNoise", [] { return StoredNumberText(WithoutRoundingNoise(80 * 3999.5238 / 100)); },
     "3199.61904"},
    {"AmountToTheCent", [] { return StoredAmountText(1234567.89); }, "1234567.89"},
    {"AmountComputedTailDropped", [] { return StoredAmountText(0.1 * 3 * 1e6 + 0.004); }, "300000"},
    {"AmountNegativeCents", [] { return StoredAmountText(-330000.125); }, "-330000.13"},
    {"AmountMinusZero", [] { return StoredAmountText(-0.001); }, "0"},
};

class NumberText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(NumberText, Formats)
{
    // QString::toStdString yields UTF-8, which matches the encoding of the expected literals.
    EXPECT_EQ(GetParam().format().toStdString(), std::string(GetParam().expected));
}

// The row name becomes part of the test name, so it must be unique within the table and hold just
// ASCII letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NumberText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(NumberTextSeparators, ChangesTheCallersText)
{
    // The sign and the fraction must not count as digits of a group: -708090.00 gets one comma,
    // between 708 and 090.
    QString text = QStringLiteral("-708090.00");
    // Called with a named string, the function edits it in place and also returns the edited text,
    // so both are compared below.
    const QString copy = InsertThousandsSeparators(text);
    EXPECT_EQ(text, QStringLiteral("-708,090.00"));
    EXPECT_EQ(copy, text);
    // A temporary is accepted too, and then the return value is the sole way to get the text.
    EXPECT_EQ(InsertThousandsSeparators(QStringLiteral("7080900")), QStringLiteral("7,080,900"));
    EXPECT_EQ(InsertThousandsSeparators(QString()), QString());
}

// One whole amount with its expected capital text; the amount is the full 32-bit signed range, so
// both ends are in the table.
struct CapitalCase
{
    const char* name;
    int32_t amount;
    const char* expected;  // UTF-8
};

// A run of zeros between digits is read as a single 零, and trailing zeros are silent: 10010 gives
// 壹万零壹拾圆. A 万 group that is all zeros drops its unit, so 100000001 is 壹亿零壹圆. Ten keeps its leading
// 壹. The most negative value has the magnitude 2147483648, one more than an int32_t can hold,
// hence the ending 捌 where the largest value ends in 柒.
const CapitalCase kCapitalCases[] = {
    {"Zero", 0, "零圆"},
    {"OneDigit", 7, "柒圆"},
    {"ThreeIsCan", 3, "参圆"},
    {"Ten", 10, "壹拾圆"},
    {"InnerZeros", 1001, "壹仟零壹圆"},
    {"ZeroBeforeTens", 10010, "壹万零壹拾圆"},
    {"TenWan", 100000, "壹拾万圆"},
    {"ZeroBeforeWan", 1010000, "壹佰零壹万圆"},
    {"ZerosBothGroups", 70809, "柒万零捌佰零玖圆"},
    {"Negative", -5, "负伍圆"},
    {"WanThenHundreds", 1000100, "壹佰万零壹佰圆"},
    {"EmptyWanGroupUnderYi", 100000000, "壹亿圆"},
    {"EmptyWanGroupThenOne", 100000001, "壹亿零壹圆"},
    {"WanGroupUnderYi", 100010000, "壹亿零壹万圆"},
    {"TenYi", 1000000000, "壹拾亿圆"},
    {"Largest", 2147483647, "贰拾壹亿肆仟柒佰肆拾捌万参仟陆佰肆拾柒圆"},
    {"MostNegative", std::numeric_limits<int32_t>::min(), "负贰拾壹亿肆仟柒佰肆拾捌万参仟陆佰肆拾捌圆"},
};

void PrintTo(const CapitalCase& c, std::ostream* os) { *os << c.name << " " << c.amount; }

class CapitalAmount : public ::testing::TestWithParam<CapitalCase>
{
};

TEST_P(CapitalAmount, GbkText)
{
    const QByteArray gbk = ToChineseCapitalAmount(GetParam().amount);
    // Decoded first, so that a mismatch is printed as readable text and not as GBK bytes.
    EXPECT_EQ(FromLocal8(gbk).toStdString(), std::string(GetParam().expected)) << GetParam().amount;
    // The result is 8-bit GBK, not UTF-8.
    EXPECT_EQ(gbk, ToLocal8(QString::fromUtf8(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Cases, CapitalAmount, ::testing::ValuesIn(kCapitalCases),
                         [](const ::testing::TestParamInfo<CapitalCase>& info) { return std::string(info.param.name); });

// One typed text with the verdict and, for a refusal, the message that must come with it.
struct ValidateCase
{
    const char* name;
    const char* text;  // UTF-8
    bool ok;
    const char* error;  // UTF-8, empty when ok
};

void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.name; }

// The limits are tried from both sides: nine whole digits pass and ten fail, four decimals pass
// and five fail. Blanks around the number are ignored. A lone dash, the text other formatters show
// for a missing value, is reported as empty and not as an invalid number.
const ValidateCase kValidateCases[] = {
    {"Decimal", "12.5", true, ""},
    {"Zero", "0", true, ""},
    {"NegativeFourDecimals", "-0.7089", true, ""},
    {"NineDigits", "999999999", true, ""},
    {"Trimmed", "  42 ", true, ""},
    {"LeadingZero", "012", false, "无效的数字"},
    {"TenDigits", "7000000000", false, "无效的数字"},
    {"FiveDecimals", "1.50001", false, "无效的数字"},
    {"Letters", "abc", false, "无效的数字"},
    {"TrailingPoint", "1.", false, "无效的数字"},
    {"FullWidthDigit", "1.５", false, "无效的数字"},
    {"Empty", "", false, "为空"},
    {"Blank", " \t ", false, "为空"},
    {"Dash", "-", false, "为空"},
};

class ValidateNumber : public ::testing::TestWithParam<ValidateCase>
{
};

TEST_P(ValidateNumber, AcceptsOrExplains)
{
    const ValidateCase& c = GetParam();
    // A marker text that no message equals, so the check below can prove that a successful call
    // leaves the caller's string alone.
    QString error = QStringLiteral("untouched");
    EXPECT_EQ(ValidateNumberText(QString::fromUtf8(c.text), &error), c.ok) << c.text;
    EXPECT_EQ(error.toStdString(), c.ok ? std::string("untouched") : std::string(c.error)) << c.text;
    // Without an error pointer only the answer comes back.
    EXPECT_EQ(ValidateNumberText(QString::fromUtf8(c.text), nullptr), c.ok) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateNumber, ::testing::ValuesIn(kValidateCases),
                         [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

} // namespace

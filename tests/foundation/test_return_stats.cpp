/*
 * Checks return and risk figures, interpolation and rounding against values worked by hand. Each
 * table row holds a call, its printable form, the expected value and a tolerance, and one
 * parameterised body evaluates them all. NaN is the agreed answer for input that has no defined
 * result, so the body treats it apart from ordinary numbers. The zero threshold and the series
 * function, which appends to the caller's vector, have tests of their own.
 */
#include "foundation/ReturnStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Serves both as an input and as the expected value of calls that have no result.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One call and its expected result. The lambda hides the differing argument lists, so all the
// functions can share one table.
struct StatCase
{
    const char* name;
    // The call as text for the failure message, since a lambda cannot be printed; it has to be
    // kept in step with the lambda by hand.
    const char* inputs;
    std::function<double()> compute;
    // For example, MaxDrawdown({100,80,120,60}) is the fall from 120 to 60, 60 / 120 = 0.5. For
    // {1,2,3}, which never falls, the candidates are -1, -2 and -0.5, and the largest, -0.5, is
    // the result. BetaOf({1,2,3,4}, {3,2,5,4}) takes the benchmark first: the products of the
    // deviations sum to 3 and the benchmark's squares to 5, giving 0.6.
    double expected;  // NaN: a NaN result is expected
    // Absolute, not relative. Zero demands the exact value, and it has no effect when NaN is
    // expected.
    double tolerance;
};

// Reference values worked by hand from the definitions (population variance,
// least-squares slope, compound annualisation).
const StatCase kCases[] = {
    {"SimpleReturnZeroStart", "SimpleReturn(0, 5)", [] { return SimpleReturn(0, 5); }, NaN, 0},
    {"SimpleReturnNegativeStart", "SimpleReturn(-2, 1)", [] { return SimpleReturn(-2, 1); }, -1.5, 1e-15},
    {"SimpleReturnNegativeEnd", "SimpleReturn(2, -1)", [] { return SimpleReturn(2, -1); }, NaN, 0},
    {"SimpleReturnPlain", "SimpleReturn(100, 110)", [] { return SimpleReturn(100, 110); }, 0.1, 1e-15},
    {"SimpleReturnTinyStart", "SimpleReturn(1e-15, 1)", [] { return SimpleReturn(1e-15, 1); }, NaN, 0},
    {"AnnualizedHalfYear", "AnnualizedReturn(126, 100, 110, 252) = 1.1^2 - 1",
     [] { return AnnualizedReturn(126, 100, 110, 252); }, 0.21, 1e-12},
    {"AnnualizedExponentInDouble", "AnnualizedReturn(504, 100, 121, 252) = 1.21^0.5 - 1",
     [] { return AnnualizedReturn(504, 100, 121, 252); }, 0.1, 1e-12},
    {"AnnualizedZeroDays", "AnnualizedReturn(0, 100, 110, 252)", [] { return AnnualizedReturn(0, 100, 110, 252); }, NaN, 0},
    {"AnnualizedZeroStart", "AnnualizedReturn(10, 0, 110, 252)", [] { return AnnualizedReturn(10, 0, 110, 252); }, NaN, 0},
    {"AnnualizedNegativeEnd", "AnnualizedReturn(10, 100, -1, 252)", [] { return AnnualizedReturn(10, 100, -1, 252); }, NaN, 0},
    {"AnnualizedZeroYear", "AnnualizedReturn(10, 100, 110, 0)", [] { return AnnualizedReturn(10, 100, 110, 0); }, NaN, 0},
    {"StdDevOnePeriod", "StdDevOf({1,2,3,4}, 1) = sqrt(1.25)", [] { return StdDevOf({1, 2, 3, 4}, 1); }, std::sqrt(1.25), 1e-14},
    {"StdDevYear", "StdDevOf({1,2,3,4}, 252) = sqrt(315)", [] { return StdDevOf({1, 2, 3, 4}, 252); }, std::sqrt(315.0), 1e-12},
    {"StdDevEmpty", "StdDevOf({}, 252)", [] { return StdDevOf({}, 252); }, NaN, 0},
    {"StdDevZeroPeriods", "StdDevOf({1,2}, 0)", [] { return StdDevOf({1, 2}, 0); }, NaN, 0},
    {"SharpeZeroVolatility", "SharpeRatio(0.1, 0, 0.02)", [] { return SharpeRatio(0.1, 0, 0.02); }, 0, 0},
    {"SharpePlain", "SharpeRatio(0.1, 0.2, 0.02)", [] { return SharpeRatio(0.1, 0.2, 0.02); }, 0.4, 1e-15},
    {"SharpeNaNRate", "SharpeRatio(0.1, 0, NaN)", [] { return SharpeRatio(0.1, 0, NaN); }, NaN, 0},
    {"BetaDouble", "BetaOf({1,2,3}, {2,4,6})", [] { return BetaOf({1, 2, 3}, {2, 4, 6}); }, 2, 1e-14},
    {"BetaWithIntercept", "BetaOf({1,2,3,4}, {3,2,5,4})", [] { return BetaOf({1, 2, 3, 4}, {3, 2, 5, 4}); }, 0.6, 1e-14},
    {"BetaFlatBenchmark", "BetaOf({1,1,1}, {5,-3,8})", [] { return BetaOf({1, 1, 1}, {5, -3, 8}); }, 0, 0},
    {"BetaLengthsDiffer", "BetaOf({1,2}, {1,2,3})", [] { return BetaOf({1, 2}, {1, 2, 3}); }, NaN, 0},
    {"BetaEmpty", "BetaOf({}, {})", [] { return BetaOf({}, {}); }, NaN, 0},
    {"AlphaPlain", "AlphaOf(0.2, 0.1, 1.5)", [] { return AlphaOf(0.2, 0.1, 1.5); }, 0.05, 1e-15},
    {"AlphaNaN", "AlphaOf(0.2, NaN, 1.5)", [] { return AlphaOf(0.2, NaN, 1.5); }, NaN, 0},
    {"JensenPlain", "JensenAlpha(0.2, 0.1, 1.5, 0.02) = 0.2 - 0.02 - 0.08*1.5",
     [] { return JensenAlpha(0.2, 0.1, 1.5, 0.02); }, 0.06, 1e-15},
    {"JensenNaN", "JensenAlpha(0.2, 0.1, 1.5, NaN)", [] { return JensenAlpha(0.2, 0.1, 1.5, NaN); }, NaN, 0},
    {"DrawdownFall", "MaxDrawdown({100,80,120,60})", [] { return MaxDrawdown({100, 80, 120, 60}); }, 0.5, 1e-15},
    {"DrawdownRising", "MaxDrawdown({1,2,3}) = smallest later rise, negative", [] { return MaxDrawdown({1, 2, 3}); }, -0.5, 1e-15},
    {"DrawdownOneValue", "MaxDrawdown({100})", [] { return MaxDrawdown({100}); }, NaN, 0},
    {"DrawdownZeroInside", "MaxDrawdown({100,0,50})", [] { return MaxDrawdown({100, 0, 50}); }, NaN, 0},
    {"DrawdownZeroFirst", "MaxDrawdown({0,1,2})", [] { return MaxDrawdown({0, 1, 2}); }, NaN, 0},
    {"DrawdownZeroLastIsFine", "MaxDrawdown({100,50,0})", [] { return MaxDrawdown({100, 50, 0}); }, 1, 1e-15},
    {"InterpolateMiddle", "LinearInterpolate(1.5, 1, 10, 2, 20)", [] { return LinearInterpolate(1.5, 1, 10, 2, 20); }, 15, 1e-13},
    {"InterpolateExtended", "LinearInterpolate(3, 1, 10, 2, 20)", [] { return LinearInterpolate(3, 1, 10, 2, 20); }, 30, 1e-13},
    {"InterpolateSameX", "LinearInterpolate(7, 1, 10, 1, 20)", [] { return LinearInterpolate(7, 1, 10, 1, 20); }, 10, 0},
    {"InterpolateNearlySameX", "LinearInterpolate(7, 1, 10, 1 + 2^-52, 20)",
     [] { return LinearInterpolate(7, 1, 10, 1 + std::ldexp(1.0, -52), 20); }, 10, 0},
    {"InterpolateBothZero", "LinearInterpolate(7, 0, 10, 0, 20)", [] { return LinearInterpolate(7, 0, 10, 0, 20); }, 10, 0},
    {"RoundHalfUp", "RoundToDecimals(2.125, 2)", [] { return RoundToDecimals(2.125, 2); }, 2.13, 1e-15},
    {"RoundWhole", "RoundToDecimals(7, 3)", [] { return RoundToDecimals(7, 3); }, 7, 0},
    {"RoundStoredBelowHalf", "RoundToDecimals(1.005, 2): 1.005 is stored below 1.005",
     [] { return RoundToDecimals(1.005, 2); }, 1.0, 1e-15},
    {"RoundNegativeShiftsFraction", "RoundToDecimals(-1.25, 1)", [] { return RoundToDecimals(-1.25, 1); }, -1.2, 1e-15},
    {"RoundNegativeTruncates", "RoundToDecimals(-1.26, 1)", [] { return RoundToDecimals(-1.26, 1); }, -1.2, 1e-15},
    {"RoundNoDecimals", "RoundToDecimals(2.5, 0)", [] { return RoundToDecimals(2.5, 0); }, 3, 0},
    {"RoundNaN", "RoundToDecimals(NaN, 2)", [] { return RoundToDecimals(NaN, 2); }, NaN, 0},
    {"RoundHuge", "RoundToDecimals(1e300, 2)", [] { return RoundToDecimals(1e300, 2); }, 1e300, 0},
};

class ReturnStats : public ::testing::TestWithParam<StatCase>
{
};

TEST_P(ReturnStats, Value)
{
    const StatCase& c = GetParam();
    const double found = c.compute();
    // NaN compares unequal even to itself, so EXPECT_NEAR could never pass for these rows.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(found)) << c.inputs << ": expected NaN, found " << found;
        // Leaves before the numeric comparison, which would report a failure for a correct NaN.
        return;
    }
    // The message prints the error beside the tolerance, which shows whether a failure is a
    // rounding matter or a wrong formula.
    EXPECT_NEAR(found, c.expected, c.tolerance)
        << c.inputs << ": expected " << c.expected << ", found " << found << ", error "
        << std::fabs(found - c.expected) << ", tolerance " << c.tolerance;
}

// Row names become test names, so a new row needs a name not yet used in the table, without blanks
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ReturnStats, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StatCase>& info) { return std::string(info.param.name); });

TEST(ReturnStatsZero, ThresholdAndNaN)
{
    // This is ten times the machine epsilon of double, and the limit itself already counts as
    // nonzero; 2.2e-15 lies just below it.
    EXPECT_TRUE(IsNonZero(2.220446049250313e-15));
    EXPECT_FALSE(IsNonZero(2.2e-15));
    EXPECT_FALSE(IsNonZero(-2.2e-15));
    EXPECT_FALSE(IsNonZero(0.0));
    // NaN passes as nonzero, so a caller that guards a division with this test still has to deal
    // with NaN itself.
    EXPECT_TRUE(IsNonZero(NaN));
    EXPECT_TRUE(IsNonZero(-Inf));
}

TEST(ReturnStatsSeries, AppendsInOrderWithoutClearing)
{
    // The value already present shows that the function appends and does not clear the vector
    // first.
    std::vector<double> out{42};
    // With no price or a single one there is no pair to form a return from; that counts as success
    // and adds nothing.
    EXPECT_TRUE(SimpleReturnSeries(out, {}));
    EXPECT_TRUE(SimpleReturnSeries(out, {100}));
    ASSERT_EQ(out.size(), 1u);

    // Three prices give two returns: 110 / 100 - 1 = 0.1, then 99 / 110 - 1 = -0.1, each measured
    // from the price just before it.
    EXPECT_TRUE(SimpleReturnSeries(out, {100, 110, 99}));
    // Guards the indexing below, which would read past the end if a return were missing.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 42);
    EXPECT_NEAR(out[1], 0.1, 1e-15);
    EXPECT_NEAR(out[2], -0.1, 1e-15);
}

} // namespace

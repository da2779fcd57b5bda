/*
 * Computes returns, volatility, ratios and drawdowns from plain numbers and value series, plus two
 * helpers for interpolation and rounding. The functions keep no state and call each other only
 * through IsNonZero, which guards divisors against values close to zero. Most unusable input comes
 * back as kNaN, so callers test the result rather than an error code.
 */
#include "foundation/ReturnStats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const double kZero = 2.220446049250313e-15;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

bool IsNonZero(const double& x)
{
    // NaN counts as non-zero so that it passes the divisor guards and carries through the
    // arithmetic into the result.
    return std::isnan(x) || std::fabs(x) >= kZero;
}

double SimpleReturn(double start, double end)
{
    // An end of exactly 0 is allowed and gives -1, a total loss.
    if (!IsNonZero(start) || end < 0)
        return kNaN;
    return (end - start) / start;
}

bool SimpleReturnSeries(std::vector<double>& out, const std::vector<double>& values)
{
    // Written as i + 1 < size because size() - 1 would wrap round for an empty vector.
    for (size_t i = 0; i + 1 < values.size(); ++i)
        out.push_back((values[i + 1] - values[i]) / values[i]);
    return true;
}

double AnnualizedReturn(int days, double start, double end, int daysPerYear)
{
    if (days <= 0 || !IsNonZero(start) || end < 0 || daysPerYear <= 0)
        return kNaN;
    // Compounds the period's growth to a full year: 100 to 110 in 126 days of a 252-day year gives
    // exponent 2, so 1.1 squared less 1, or 0.21.
    const double exponent = static_cast<double>(daysPerYear) / days;
    return std::pow(1 + (end - start) / start, exponent) - 1;
}

double StdDevOf(const std::vector<double>& values, int periodsPerYear)
{
    if (values.empty() || periodsPerYear <= 0)
        return kNaN;
    const double n = static_cast<double>(values.size());
    double sum = 0;
    for (double v : values)
        sum += v;
    const double mean = sum / n;
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    // The variance divides by n, not n - 1, and is scaled to a year before the root. For 0.01 and
    // 0.03 with 252 periods this is sqrt(252 * 0.0002 / 2), about 0.159.
    return std::sqrt(periodsPerYear * squares / n);
}

double SharpeRatio(double annualReturn, double volatility, double riskFree)
{
    if (std::isnan(annualReturn) || std::isnan(volatility) || std::isnan(riskFree))
        return kNaN;
    // With no volatility the ratio is reported as 0 instead of dividing by it.
    if (!IsNonZero(volatility))
        return 0;
    return (annualReturn - riskFree) / volatility;
}

double BetaOf(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.empty() || y.empty() || x.size() != y.size())
        return kNaN;
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    // Centres the sum of squares on the mean; the numerator below is centred likewise, so the
    // factor n cancels. For x = 1, 2, 3 and y = 2, 4, 6 this is 14 - 12 = 2, the numerator is 28 -
    // 24 = 4 and the slope is 2.
    sxx -= n * (sx / n) * (sx / n);
    if (!IsNonZero(sxx))
        return 0;
    return (sxy - (sy / n) * (sx / n) * n) / sxx;
}

double AlphaOf(double a, double b, double c)
{
    if (std::isnan(a) || std::isnan(b) || std::isnan(c))
        return kNaN;
    return a - b * c;
}

double JensenAlpha(double a, double b, double c, double d)
{
    if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d))
        return kNaN;
    return a - d - (b - d) * c;
}

double MaxDrawdown(const std::vector<double>& values)
{
    if (values.size() < 2 || !IsNonZero(values[0]))
        return kNaN;
    // The running maximum starts below any real drawdown, so a rising series
    // reports its smallest later rise as a negative figure.
    double result = -1021.0;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        if (!IsNonZero(values[i]))
            return kNaN;
        // Searches only the values after i, because a fall counts from a peak to a later low. For
        // 100, 120, 90, 110 the ratios are 0.1, 0.25 and about -0.22, so the result is 0.25.
        const double lowest = *std::min_element(values.begin() + static_cast<long>(i) + 1, values.end());
        result = std::max(result, (values[i] - lowest) / values[i]);
    }
    return result;
}

double LinearInterpolate(double x, double x1, double y1, double x2, double y2)
{
    const double eps = std::numeric_limits<double>::epsilon();
    const double gap = std::fabs(x1 - x2);
    // When the two x values practically coincide, the division below would blow up, so y1 stands
    // for both points.
    if (gap <= 2 * eps * std::fabs(x1 + x2) || gap < std::numeric_limits<double>::min())
        return y1;
    return (x1 * y2 - y1 * x2 + (y1 - y2) * x) / (x1 - x2);
}

double RoundToDecimals(double x, unsigned n)
{
    // 2^63: beyond it (and for NaN or infinity) the integer steps below have no
    // 64-bit form, and such a double has no decimals left to round anyway.
    const double limit = 9223372036854775808.0;
    if (!(std::fabs(x) < limit))
        return x;
    const auto t = static_cast<int64_t>(x);
    // Only the fraction is scaled, which leaves the whole part exact. For 2.347 and n = 2, t is 2,
    // f becomes 34.7, adding 0.5 and truncating gives 35, and the result is 2.35.
    double f = x - static_cast<double>(t);
    for (unsigned i = 0; i < n; ++i)
        f *= 10;
    // A large n can scale the fraction past the 64-bit range; x is then returned unrounded.
    if (!(std::fabs(f + 0.5) < limit))
        return x;
    double g = static_cast<double>(static_cast<int64_t>(f + 0.5));
    for (unsigned i = 0; i < n; ++i)
        g /= 10;
    return static_cast<double>(t) + g;
}

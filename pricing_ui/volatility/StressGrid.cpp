/*
 * Prices a grid of volatility levels against spot levels and grades the values for a heat map.
 * Typed volatility text is checked first, and both axes are then expanded from start, end and
 * step. Compute solves once per volatility on a private copy of the calculator and reads each spot
 * from that solution, so extra spot levels cost no further solve. ColourLevels works on a finished
 * matrix alone and keeps its shape.
 */
#include "pricing_ui/volatility/StressGrid.h"

#include "pricing/params/MarketInputs.h"
#include "pricing/pde/Snowball_PDE.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stress {

int Levels::Count() const
{
    const double n = (end - start) / step + 1;
    // A zero step divides to infinity or NaN, which must not reach the cast to int; such a range
    // counts as having no levels.
    if (!std::isfinite(n) || n < 1)
        return 0;
    // Truncation drops a partial last step: 70 to 130 by 25 gives 3.4, so 3 levels (70, 95, 120)
    // and the end itself is not reached.
    return static_cast<int>(n);
}

QStringList VolatilityFaults(const QString& start, const QString& end, const QString& step)
{
    const struct
    {
        const char* label;
        const QString& text;
    } fields[] = {{"波动率开始", start}, {"波动率结束", end}, {"波动率步长", step}};
    QStringList faults;
    for (const auto& f : fields) {
        if (!IsPresentMarketInputText(f.text))
            faults << QString::fromUtf8(f.label) + QStringLiteral("：") + MarketInputFaultText(MarketInputFault::Missing);
        else if (std::isnan(MarketInputTextValue(f.text)))
            faults << QString::fromUtf8(f.label) + QStringLiteral("：") +
                          MarketInputFaultText(MarketInputFault::NotANumber);
    }
    if (!faults.isEmpty())
        return faults;
    const Levels vol{MarketInputTextValue(start), MarketInputTextValue(end), MarketInputTextValue(step)};
    const int k = vol.Count();
    // Levels run linearly, so the lowest is at one of the two ends, the last one when the step is
    // negative. A range without levels is no fault here.
    if (k > 0 && !(std::min(vol.At(0), vol.At(k - 1)) > 0))
        faults << QStringLiteral("波动率：") + MarketInputFaultText(MarketInputFault::NotPositive);
    return faults;
}

bool Compute(const Snowball_PDE& calc, const Levels& spot, const Levels& vol, double years, Result& out)
{
    out = Result();
    if (!calc.prepared)
        return false;
    const int m = spot.Count();
    const int k = vol.Count();
    if (m <= 0 || k <= 0)
        return true;
    if (!(std::min(vol.At(0), vol.At(k - 1)) > 0))
        return false;
    const double spotPrice = calc.setup.S0;
    // Without a usable S0 the spot levels are taken as prices.
    const double perLevel = std::isfinite(spotPrice) && spotPrice > 0 ? spotPrice / 100 : 1.0;
    std::vector<bool> off(static_cast<size_t>(m), false);
    Snowball_PDE work(calc);
    work.SetReadLife(years);  // read by the book's rule on that day
    work.SaveVariable(Snowball_PDE::Volatility);
    for (int i = 0; i < k; ++i) {
        work.SetVariable(Snowball_PDE::Volatility, vol.At(i));
        work.SolvePrice();
        work.CalcSpotGreeks();
        std::vector<double> tv, delta, gamma;
        for (int j = 0; j < m; ++j) {
            const double s = spot.At(j) * perLevel;
            tv.push_back(work.GetPrice(s, years, false));
            delta.push_back(work.GetDelta(s, years, false));
            gamma.push_back(work.GetGamma(s, years, false));
            // Flagged per spot, so a level is reported once however many volatilities are solved.
            // The negated test also catches NaN.
            if (!(s >= 0 && s <= work.setup.Smax))
                off[static_cast<size_t>(j)] = true;
        }
        out.tv.push_back(std::move(tv));
        out.delta.push_back(std::move(delta));
        out.gamma.push_back(std::move(gamma));
    }
    work.RestoreVariable(Snowball_PDE::Volatility);
    for (int j = 0; j < m; ++j)
        if (off[static_cast<size_t>(j)])
            out.offGrid.push_back(spot.At(j));
    return true;
}

std::vector<std::vector<int>> ColourLevels(const Matrix& values, double reference)
{
    const double inf = std::numeric_limits<double>::infinity();
    double loUp = inf, hiUp = -inf, loDn = inf, hiDn = -inf;
    for (const auto& row : values)
        for (double v : row) {
            if (std::isnan(v))
                continue;
            if (v > reference) {
                loUp = std::min(loUp, v);
                hiUp = std::max(hiUp, v);
            } else if (v < reference) {
                loDn = std::min(loDn, v);
                hiDn = std::max(hiDn, v);
            }
        }
    std::vector<std::vector<int>> levels;
    for (const auto& row : values) {
        std::vector<int> out;
        for (double v : row) {
            int level = 0;
            if (v > reference) {
                const double width = (hiUp - loUp) / 7;
                // Seven equal widths span the band, and only its maximum reaches 8: with reference
                // 0 and values from 1 to 8 the width is 1, so 4.5 gives 4 and 8 gives 8.
                level = width > 0 ? static_cast<int>((v - loUp) / width) + 1 : 1;
            } else if (v < reference) {
                const double width = (hiDn - loDn) / 7;
                // Measured from the value nearest the reference, so the quotient is zero or
                // negative and levels deepen downwards.
                level = width > 0 ? static_cast<int>((v - hiDn) / width) - 1 : -1;
            }
            // The clamp holds the range if rounding in the division overshoots.
            out.push_back(std::max(-8, std::min(8, level)));
        }
        levels.push_back(std::move(out));
    }
    return levels;
}

} // namespace stress

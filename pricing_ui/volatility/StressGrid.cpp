#include "pricing_ui/volatility/StressGrid.h"

#include "pricing/pde/Snowball_PDE.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stress {

int Levels::Count() const
{
    const double n = (end - start) / step + 1;
    if (!std::isfinite(n) || n < 1)
        return 0;
    return static_cast<int>(n);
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
    Snowball_PDE work(calc);
    work.SaveVariable(Snowball_PDE::Volatility);
    for (int i = 0; i < k; ++i) {
        work.SetVariable(Snowball_PDE::Volatility, vol.At(i));
        work.SolvePrice();
        work.CalcSpotGreeks();
        std::vector<double> tv, delta, gamma;
        for (int j = 0; j < m; ++j) {
            const double s = spot.At(j);
            tv.push_back(work.GetPrice(s, years, false));
            delta.push_back(work.GetDelta(s, years, false));
            gamma.push_back(work.GetGamma(s, years, false));
        }
        out.tv.push_back(std::move(tv));
        out.delta.push_back(std::move(delta));
        out.gamma.push_back(std::move(gamma));
    }
    work.RestoreVariable(Snowball_PDE::Volatility);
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
                level = width > 0 ? static_cast<int>((v - loUp) / width) + 1 : 1;
            } else if (v < reference) {
                const double width = (hiDn - loDn) / 7;
                level = width > 0 ? static_cast<int>((v - hiDn) / width) - 1 : -1;
            }
            out.push_back(std::max(-8, std::min(8, level)));
        }
        levels.push_back(std::move(out));
    }
    return levels;
}

} // namespace stress

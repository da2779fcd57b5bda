#include "pricing/closed_form/SnowballMonteCarlo.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A path buffer beyond this many steps would not fit in memory.
const double kMaxSteps = 1e7;

// The stream continues from call to call, so consecutive valuations differ.
std::mt19937& Generator()
{
    static std::mt19937 generator; // default seed 5489
    return generator;
}

// libstdc++'s normal distribution is Marsaglia's polar method and keeps the
// second value of each pair for the next draw.
std::normal_distribution<double>& Normal()
{
    static std::normal_distribution<double> normal(0.0, 1.0);
    return normal;
}

} // namespace

double snowball_monte_carlo(double S0, const std::vector<double>& observationTimes,
                            const std::vector<double>& knockOutLevels,
                            const std::vector<double>& coupons,
                            const std::vector<double>& knockInLevels, double floor,
                            double callStrike, double participation, double r, double sigma,
                            double T, int stepsPerYear, int paths)
{
    const size_t obsCount = observationTimes.size();
    if (obsCount == 0 || knockOutLevels.size() < obsCount || coupons.size() < obsCount
        || knockInLevels.size() < obsCount)
        return kNaN;
    if (!(sigma >= 0) || paths < 0)
        return kNaN;
    const double steps = stepsPerYear * T;
    if (!(steps >= 1) || steps > kMaxSteps)
        return kNaN;

    const int n = static_cast<int>(steps);
    const double dt = T / n;
    std::vector<int> obsStep(obsCount);
    for (size_t j = 0; j < obsCount; ++j) {
        const double index = n * observationTimes[j] / T - 1;
        if (!(index > -1) || index >= n) // truncation toward zero must land in 0 .. n-1
            return kNaN;
        obsStep[j] = static_cast<int>(index);
    }

    const double drift = (r - sigma * sigma / 2) * dt;
    const double diffusion = sigma * std::sqrt(dt);
    const size_t last = obsCount - 1;
    std::mt19937& gen = Generator();
    std::normal_distribution<double>& normal = Normal();
    std::vector<double> price(n);

    double sum = 0;
    for (int p = 0; p < paths; ++p) {
        price[0] = S0;
        for (int k = 1; k < n; ++k)
            price[k] = price[k - 1] * std::exp(diffusion * normal(gen) + drift);

        size_t j = 0;
        double payoff = (1 + coupons[last] * n * dt) * 100;
        int end = n;
        for (int k = 0; k < n; ++k) {
            if (k == obsStep[j]) {
                if (callStrike > 0 && price[k] > callStrike) {
                    payoff = (1 + coupons[j] * k * dt + (price[k] - callStrike) * participation / S0) * 100;
                    end = k;
                    break;
                }
                if (price[k] >= knockOutLevels[j]) {
                    payoff = (1 + coupons[j] * k * dt) * 100;
                    end = k;
                    break;
                }
                if (j < last)
                    ++j;
            }
            if (knockInLevels[j] > price[k]) {
                const double final = price[n - 1];
                payoff = (floor > 0 && floor > final) ? floor * 100 / S0 : final * 100 / S0;
                end = n;
                break;
            }
        }
        sum += payoff * std::exp(-r * end * T / n);
    }
    return sum / paths;
}

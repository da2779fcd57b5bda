#include "pricing/closed_form/SnowballMonteCarlo.h"

#include "pricing/closed_form/NormalStream.h"

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A path buffer beyond this many steps would not fit in memory.
const double kMaxSteps = 1e7;

// The stream continues from call to call, so consecutive valuations differ.
NormalStream& Stream()
{
    static NormalStream stream;
    return stream;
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
    // Knock-in is tested at every step: compare logarithms so that a step
    // costs no exponential (a level <= 0 never knocks in, as before).
    std::vector<double> logKnockIn(obsCount);
    for (size_t j = 0; j < obsCount; ++j)
        logKnockIn[j] = knockInLevels[j] > 0 ? std::log(knockInLevels[j]) : -HUGE_VAL;

    const double drift = (r - sigma * sigma / 2) * dt;
    const double diffusion = sigma * std::sqrt(dt);
    const double logS0 = std::log(S0);
    const size_t last = obsCount - 1;
    NormalStream& stream = Stream();
    // The whole path is drawn before it is evaluated: n - 1 draws per path.
    std::vector<double> logPrice(n);

    double sum = 0;
    for (int p = 0; p < paths; ++p) {
        double* lp = logPrice.data();
        stream.Fill(lp + 1, n - 1);
        lp[0] = logS0;
        for (int k = 1; k < n; ++k)
            lp[k] = lp[k - 1] + (diffusion * lp[k] + drift);

        size_t j = 0;
        double payoff = (1 + coupons[last] * n * dt) * 100;
        int end = n;
        for (int k = 0; k < n; ++k) {
            if (k == obsStep[j]) {
                const double price = std::exp(lp[k]);
                if (callStrike > 0 && price > callStrike) {
                    payoff = (1 + coupons[j] * k * dt + (price - callStrike) * participation / S0) * 100;
                    end = k;
                    break;
                }
                if (price >= knockOutLevels[j]) {
                    payoff = (1 + coupons[j] * k * dt) * 100;
                    end = k;
                    break;
                }
                if (j < last)
                    ++j;
            }
            if (logKnockIn[j] > lp[k]) {
                const double final = std::exp(lp[n - 1]);
                payoff = (floor > 0 && floor > final) ? floor * 100 / S0 : final * 100 / S0;
                end = n;
                break;
            }
        }
        sum += payoff * std::exp(-r * end * T / n);
    }
    return sum / paths;
}

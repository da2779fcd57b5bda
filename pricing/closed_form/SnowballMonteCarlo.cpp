#include "pricing/closed_form/SnowballMonteCarlo.h"

#include "pricing/closed_form/NormalStream.h"

#include <algorithm>
#include <cmath>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A path buffer beyond this many steps would not fit in memory.
const double kMaxSteps = 1e7;
// Starting prices walked on one path: the spot, and with Greeks its two bumps.
const int kMaxStarts = 3;

// The stream continues from call to call, so consecutive valuations differ.
NormalStream& Stream()
{
    static NormalStream stream;
    return stream;
}

// What a path walk needs, per simulated step k = 1 .. n (index 0 unused).
// Payoffs are fractions of the initial price, discounted to now.
struct PathPlan
{
    int n = 0;
    double drift = 0, diffusion = 0;
    std::vector<int> observationAt;     // observation number on step k, or -1
    std::vector<double> logKnockIn;     // -inf: no knock-in on step k
    std::vector<double> discount;
    std::vector<double> logKnockOut;    // per observation (-inf: always out)
    std::vector<double> knockOutAmount; // per observation: 1 + accrued coupon
    double maturityAmount = 1;          // never knocked in nor out
    double initialPrice = 1;
    double floorFraction = 0;           // floor / initial price, 0 for none
    double callStrike = 0, logCallStrike = HUGE_VAL, participation = 0;
    bool knockedIn = false;             // before the first step
};

double LogLevel(double level, double none)
{
    return level > 0 ? std::log(level) : none;
}

// The discounted payoff of one path (increments z, sign +1 or -1 for its
// antithetic twin) from each starting log price. A knocked-in path goes on:
// a later observation may still knock it out.
template <typename Increments>
void WalkPath(const PathPlan& plan, Increments&& z, double sign, const double* logStart, int starts, double* out)
{
    bool done[kMaxStarts] = {}, in[kMaxStarts] = {};
    for (int s = 0; s < starts; ++s)
        in[s] = plan.knockedIn;
    int alive = starts;
    double x = 0;
    const double shock = sign * plan.diffusion;
    for (int k = 1; k <= plan.n && alive > 0; ++k) {
        x += plan.drift + shock * z[k - 1];
        const int o = plan.observationAt[k];
        for (int s = 0; s < starts; ++s) {
            if (done[s])
                continue;
            const double lp = logStart[s] + x;
            if (o >= 0) {
                if (lp > plan.logCallStrike) {
                    const double rise = (std::exp(lp) - plan.callStrike) * plan.participation / plan.initialPrice;
                    out[s] = (plan.knockOutAmount[o] + rise) * plan.discount[k];
                    done[s] = true;
                    --alive;
                    continue;
                }
                if (lp >= plan.logKnockOut[o]) {
                    out[s] = plan.knockOutAmount[o] * plan.discount[k];
                    done[s] = true;
                    --alive;
                    continue;
                }
            }
            // A close on the knock-in level knocks in, as the grids and today's fixing take it.
            if (lp <= plan.logKnockIn[k])
                in[s] = true;
        }
    }
    for (int s = 0; s < starts; ++s) {
        if (done[s])
            continue;
        const double amount =
            in[s] ? std::max(plan.floorFraction, std::exp(logStart[s] + x) / plan.initialPrice) : plan.maturityAmount;
        out[s] = amount * plan.discount[plan.n];
    }
}

// xoshiro256** seeded by splitmix64, normals by the polar method: the live
// valuation's own generator, fast and repeatable from its seed.
class SeededNormals
{
public:
    explicit SeededNormals(std::uint64_t seed)
    {
        for (std::uint64_t& word : state) {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            word = z ^ (z >> 31);
        }
    }

    void Fill(double* out, int count)
    {
        int i = 0;
        for (; i + 1 < count; i += 2)
            Pair(out[i], out[i + 1]);
        if (i < count) {
            double spare;
            Pair(out[i], spare);
        }
    }

private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t Next()
    {
        const std::uint64_t result = Rotl(state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = Rotl(state[3], 45);
        return result;
    }

    // Uniform on [-1, 1).
    double Signed() { return double(std::int64_t(Next()) >> 11) * 0x1.0p-52; }

    void Pair(double& a, double& b)
    {
        double x, y, r2;
        do {
            x = Signed();
            y = Signed();
            r2 = x * x + y * y;
        } while (r2 >= 1.0 || r2 == 0.0);
        const double mult = std::sqrt(-2 * std::log(r2) / r2);
        a = x * mult;
        b = y * mult;
    }

    std::uint64_t state[4];
};

// A path's increments, drawn only as far as a walk reaches: most paths knock
// out long before maturity. The antithetic twin reads the same ones.
class LazyIncrements
{
public:
    LazyIncrements(SeededNormals& normals, int n) : normals(normals), z(n) {}

    void NewPath() { filled = 0; }
    double operator[](int i)
    {
        if (i >= filled) {
            const int count = std::min(kChunk, int(z.size()) - filled);
            normals.Fill(z.data() + filled, count);
            filled += count;
        }
        return z[i];
    }

private:
    static constexpr int kChunk = 16;
    SeededNormals& normals;
    std::vector<double> z;
    int filled = 0;
};

// Running sums of one estimator over the antithetic pairs.
struct Moments
{
    double sum = 0, sumSquares = 0;

    void Add(double x)
    {
        sum += x;
        sumSquares += x * x;
    }
    double Mean(double count) const { return sum / count; }
    double Error(double count) const
    {
        const double mean = sum / count;
        const double variance = std::max(0.0, (sumSquares / count - mean * mean) * count / (count - 1));
        return std::sqrt(variance / count);
    }
};

bool Finite(double x)
{
    return std::isfinite(x);
}

// The observation whose period holds day d: the first at or after it, else the last.
size_t PeriodOf(const std::vector<int>& days, int d)
{
    const auto it = std::lower_bound(days.begin(), days.end(), d);
    return it == days.end() ? days.size() - 1 : size_t(it - days.begin());
}

bool AcceptTerms(const SnowballMcTerms& t)
{
    const size_t count = t.observationDays.size();
    if (count == 0 || t.knockOutLevels.size() < count || t.coupons.size() < count || t.knockInLevels.size() < count)
        return false;
    if (!(t.initialPrice > 0) || !Finite(t.initialPrice) || !(t.daysPerYear > 0) || !Finite(t.daysPerYear))
        return false;
    if (t.maturityDay <= 0 || t.maturityDay > kMaxSteps)
        return false;
    for (size_t j = 0; j < count; ++j) {
        if (t.observationDays[j] <= 0 || t.observationDays[j] > t.maturityDay
            || (j > 0 && t.observationDays[j] <= t.observationDays[j - 1]))
            return false;
        if (std::isnan(t.knockOutLevels[j]) || !Finite(t.coupons[j]) || std::isnan(t.knockInLevels[j]))
            return false;
    }
    return Finite(t.bonusCoupon) && !std::isnan(t.floor) && !std::isnan(t.callStrike) && Finite(t.participation);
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

    PathPlan plan;
    const int n = static_cast<int>(steps);
    const double dt = T / n;
    plan.n = n;
    plan.observationAt.assign(n + 1, -1);
    std::vector<int> obsStep(obsCount);
    for (size_t j = 0; j < obsCount; ++j) {
        const double t = observationTimes[j];
        if (!(t > 0) || t > T)
            return kNaN;
        // The nearest step: a time on the daily clock falls on its own close.
        const int k = std::max(1, static_cast<int>(std::lround(n * t / T)));
        if (plan.observationAt[k] >= 0)
            return kNaN;
        plan.observationAt[k] = static_cast<int>(j);
        obsStep[j] = k;
        plan.logKnockOut.push_back(LogLevel(knockOutLevels[j], -HUGE_VAL));
        plan.knockOutAmount.push_back(1 + coupons[j] * k * dt);
    }
    if (!std::is_sorted(obsStep.begin(), obsStep.end()))
        return kNaN;
    plan.logKnockIn.assign(n + 1, -HUGE_VAL);
    plan.discount.assign(n + 1, 1);
    for (int k = 1; k <= n; ++k) {
        plan.logKnockIn[k] = LogLevel(knockInLevels[PeriodOf(obsStep, k)], -HUGE_VAL);
        plan.discount[k] = std::exp(-r * k * dt);
    }
    plan.drift = (r - sigma * sigma / 2) * dt;
    plan.diffusion = sigma * std::sqrt(dt);
    plan.maturityAmount = 1 + coupons[obsCount - 1] * n * dt;
    plan.initialPrice = S0;
    plan.floorFraction = floor > 0 ? floor / S0 : 0;
    if (callStrike > 0) {
        plan.callStrike = callStrike;
        plan.logCallStrike = std::log(callStrike);
        plan.participation = participation;
    }
    plan.knockedIn = knockInLevels[0] >= S0;

    NormalStream& stream = Stream();
    std::vector<double> z(n);
    const double logS0 = std::log(S0);
    double sum = 0;
    for (int p = 0; p < paths; ++p) {
        stream.Fill(z.data(), n);
        double payoff = 0;
        WalkPath(plan, z.data(), 1, &logS0, 1, &payoff);
        sum += payoff;
    }
    return sum * 100 / paths;
}

SnowballMcResult snowball_monte_carlo_live(const SnowballMcTerms& terms, const SnowballMcState& state,
                                           const SnowballMcMarket& market,
                                           const SnowballMcSettings& settings)
{
    SnowballMcResult result;
    if (!AcceptTerms(terms))
        return result;
    if (state.today < 0 || state.today > terms.maturityDay || !(state.spot > 0) || !Finite(state.spot))
        return result;
    if (!(market.volatility >= 0) || !Finite(market.volatility) || !Finite(market.rate) || !Finite(market.dividend))
        return result;
    if (settings.paths < 4 || !(settings.bump >= 0 && settings.bump < 1))
        return result;

    const std::vector<int>& days = terms.observationDays;
    const double S0 = terms.initialPrice, dt = 1 / terms.daysPerYear;
    const size_t count = days.size();
    auto amountAt = [&](size_t j) { return 1 + terms.coupons[j] * days[j] * dt; };
    auto knockInLevelOn = [&](int day) { return terms.knockInLevels[PeriodOf(days, day)]; };

    bool knockedIn = state.knockedIn;
    int firstDay = state.today;
    if (state.closeKnown) {
        // Today's fixing is done: it is applied to the close itself, never to a bump.
        const auto it = std::lower_bound(days.begin(), days.end(), state.today);
        if (it != days.end() && *it == state.today) {
            const size_t j = size_t(it - days.begin());
            double amount = kNaN;
            if (terms.callStrike > 0 && state.spot > terms.callStrike)
                amount = amountAt(j) + (state.spot - terms.callStrike) * terms.participation / S0;
            else if (state.spot >= terms.knockOutLevels[j])
                amount = amountAt(j);
            if (!std::isnan(amount)) {
                result.value = amount * S0;
                result.valueError = result.delta = result.deltaError = result.gamma = result.gammaError = 0;
                result.knockedOut = true;
                result.knockedIn = knockedIn;
                return result;
            }
        }
        const double level = knockInLevelOn(state.today);
        knockedIn = knockedIn || (level > 0 && state.spot <= level);
        firstDay = state.today + 1;
    }
    result.knockedIn = knockedIn;

    // Step k closes on day firstDay + k - 1; a close to come counts a whole day.
    PathPlan plan;
    plan.n = terms.maturityDay - firstDay + 1;
    plan.observationAt.assign(plan.n + 1, -1);
    plan.logKnockIn.assign(plan.n + 1, -HUGE_VAL);
    plan.discount.assign(plan.n + 1, 1);
    for (size_t j = 0; j < count; ++j) {
        plan.logKnockOut.push_back(LogLevel(terms.knockOutLevels[j], -HUGE_VAL));
        plan.knockOutAmount.push_back(amountAt(j));
        if (days[j] >= firstDay)
            plan.observationAt[days[j] - firstDay + 1] = static_cast<int>(j);
    }
    for (int k = 1; k <= plan.n; ++k) {
        plan.logKnockIn[k] = LogLevel(knockInLevelOn(firstDay + k - 1), -HUGE_VAL);
        plan.discount[k] = std::exp(-market.rate * k * dt);
    }
    const double sigma = market.volatility;
    plan.drift = (market.rate - market.dividend - sigma * sigma / 2) * dt;
    plan.diffusion = sigma * std::sqrt(dt);
    plan.maturityAmount = 1 + terms.bonusCoupon * terms.maturityDay * dt;
    plan.initialPrice = S0;
    plan.floorFraction = terms.floor > 0 ? terms.floor / S0 : 0;
    if (terms.callStrike > 0) {
        plan.callStrike = terms.callStrike;
        plan.logCallStrike = std::log(terms.callStrike);
        plan.participation = terms.participation;
    }
    plan.knockedIn = knockedIn;

    const double h = settings.bump;
    if (plan.n == 0) {
        // Today's close was the last fixing: the payoff no longer moves.
        double payoff = 0;
        const double logSpot = std::log(state.spot);
        WalkPath(plan, static_cast<const double*>(nullptr), 1, &logSpot, 1, &payoff);
        result.value = payoff * S0;
        result.valueError = result.delta = result.deltaError = result.gamma = result.gammaError = 0;
        return result;
    }
    const bool greeks = h > 0;
    const int starts = greeks ? 3 : 1;
    // Down, spot, up: one path serves all three (common random numbers).
    double logStart[kMaxStarts] = {std::log(state.spot), 0, 0};
    if (greeks) {
        logStart[0] = std::log(state.spot * (1 - h));
        logStart[1] = std::log(state.spot);
        logStart[2] = std::log(state.spot * (1 + h));
    }
    const int mid = greeks ? 1 : 0;

    SeededNormals normals(settings.seed);
    LazyIncrements z(normals, plan.n);
    const int pairs = settings.paths / 2;
    Moments value, delta, gamma;
    for (int p = 0; p < pairs; ++p) {
        z.NewPath();
        double a[kMaxStarts], b[kMaxStarts];
        WalkPath(plan, z, 1, logStart, starts, a);
        WalkPath(plan, z, -1, logStart, starts, b);
        value.Add((a[mid] + b[mid]) / 2);
        if (greeks) {
            const double down = (a[0] + b[0]) / 2, up = (a[2] + b[2]) / 2, at = (a[1] + b[1]) / 2;
            delta.Add(up - down);
            gamma.Add(up - 2 * at + down);
        }
    }
    result.value = value.Mean(pairs) * S0;
    result.valueError = value.Error(pairs) * S0;
    if (greeks) {
        const double dS = h * state.spot;
        result.delta = delta.Mean(pairs) * S0 / (2 * dS);
        result.deltaError = delta.Error(pairs) * S0 / (2 * dS);
        result.gamma = gamma.Mean(pairs) * S0 / (dS * dS);
        result.gammaError = gamma.Error(pairs) * S0 / (dS * dS);
    }
    return result;
}

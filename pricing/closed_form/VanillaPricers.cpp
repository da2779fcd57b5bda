/*
 * Values European options by the Black-Scholes-Merton formula, American options by the
 * Barone-Adesi-Whaley approximation, and combinations as weighted sums of European legs. The
 * European and combination pricers load the parameter map into a VanillaInput, which Bsm turns
 * into a price and Greeks; combinations first adjust strikes, types and weights. The American
 * pricers read the map themselves and reprice with bumped inputs. The payoff functions use the
 * same leg builders as the combination pricers, so a change to a builder moves both the price and
 * the chart. No state is kept between calls.
 */
#include "pricing/closed_form/VanillaPricers.h"

#include "pricing/closed_form/NormalDistribution.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Negative volatility, time, spot or strike has no meaning in these formulas
// but would still give a finite, wrong number: report NaN instead.
bool LegRejected(const VanillaInput& leg)
{
    // Zero passes, and so does NaN, because comparisons with NaN are false; a NaN input then
    // reaches the result through the arithmetic.
    return leg.sigma < 0 || leg.T < 0 || leg.S < 0 || leg.K < 0;
}

// Sets just the five fields that Bsm writes at every maturity; gamma, speed, theta and charm keep
// what the caller's result held.
void MarkRejected(PricingResult& out)
{
    out.price = out.delta = out.vega = out.rho = out.vanna = kNaN;
}

void Bsm(const VanillaInput& leg, bool isCall, PricingResult& out)
{
    if (LegRejected(leg)) {
        MarkRejected(out);
        return;
    }
    const double S = leg.S, K = leg.K, sigma = leg.sigma, r = leg.r, T = leg.T, q = leg.q;
    const double sqrtT = std::sqrt(T);
    const double sst = sigma * sqrtT;
    // With S = K = 100, sigma 0.3, r 0.05, T 1 and q 0 this is (0 + 0.05 + 0.045) / 0.3 = 0.3167,
    // so d2 is 0.0167 and the call is worth about 14.23.
    const double d1 = (std::log(S / K) + (r - q + sigma * sigma / 2) * T) / sst;
    const double d2 = d1 - sst;
    const double Dq = std::exp(-q * T);
    const double Dr = std::exp(-r * T);
    const double nd1 = norm_pdf(d1);

    if (isCall) {
        out.price = S * Dq * norm_cdf(d1) - K * Dr * norm_cdf(d2);
        out.delta = Dq * norm_cdf(d1);
        out.rho = K * T * Dr * norm_cdf(d2);
    } else {
        out.price = K * Dr * norm_cdf(-d2) - S * Dq * norm_cdf(-d1);
        out.delta = -Dq * norm_cdf(-d1);
        out.rho = -K * T * Dr * norm_cdf(-d2);
    }
    out.vega = S * Dq * sqrtT * nd1;
    // Change of delta per 1.00 of volatility, the same for calls and puts because their deltas
    // differ by Dq, which does not depend on sigma.
    out.vanna = -Dq * nd1 * d2 / sigma;
    // The remaining Greeks divide by sst, sqrtT or T and blow up as expiry nears; 1e-5 years is
    // about five minutes.
    if (T < 1e-5)
        return;

    out.gamma = Dq * nd1 / (S * sst);
    out.speed = -(out.gamma / S) * (d1 / sst + 1);
    const double decay = -S * Dq * nd1 * sigma / (2 * sqrtT);
    // This is Dq * nd1 times the derivative of d1 by T. It is subtracted below because charm, like
    // theta, measures the change as calendar time passes, which shortens T.
    const double charmCommon = Dq * nd1 * (2 * (r - q) * T - d2 * sst) / (2 * T * sst);
    if (isCall) {
        out.theta = decay - r * K * Dr * norm_cdf(d2) + q * S * Dq * norm_cdf(d1);
        out.charm = q * Dq * norm_cdf(d1) - charmCommon;
    } else {
        out.theta = decay + r * K * Dr * norm_cdf(-d2) - q * S * Dq * norm_cdf(-d1);
        out.charm = -q * Dq * norm_cdf(-d1) - charmCommon;
    }
}

// Generalized Black-Scholes with cost of carry b on the American pricer's
// own distribution function.
double GbsValue(bool isCall, double S, double K, double T, double r, double b, double sigma)
{
    // With b = r - q, carry equals exp(-q * T) and the formula is the one in Bsm; b = r means no
    // dividend.
    const double sst = sigma * std::sqrt(T);
    const double d1 = (std::log(S / K) + (b + sigma * sigma / 2) * T) / sst;
    const double d2 = d1 - sst;
    const double carry = std::exp((b - r) * T);
    const double disc = std::exp(-r * T);
    if (isCall)
        return S * carry * norm_cdf_hart(d1) - K * disc * norm_cdf_hart(d2);
    return K * disc * norm_cdf_hart(-d2) - S * carry * norm_cdf_hart(-d1);
}

double Density(double x)
{
    return std::exp(-x * x / 2) / std::sqrt(2 * M_PI);
}

// Newton's iteration may creep; the cap only guards against a hang.
const int kMaxNewtonSteps = 1000;

// Finds the critical spot si above which exercising at once is best, then returns S - K beyond it,
// or the European value plus an early exercise premium below it.
double BawCall(double S, double K, double T, double r, double b, double sigma)
{
    // Here the dividend yield is zero or negative, so at a non-negative rate early exercise gains
    // nothing and the European value is the answer.
    if (b >= r)
        return GbsValue(true, S, K, T, r, b, sigma);
    const double sst = sigma * std::sqrt(T);
    const double n = 2 * b / (sigma * sigma);
    const double m = 2 * r / (sigma * sigma);
    const double kk = 1 - std::exp(-r * T);
    const double q2 = (-(n - 1) + std::sqrt((n - 1) * (n - 1) + 4 * m / kk)) / 2;
    // Seed of the critical price.
    const double q2u = (-(n - 1) + std::sqrt((n - 1) * (n - 1) + 4 * m)) / 2;
    // Critical price of a call that never expires, which q2u describes by leaving out kk. The seed
    // lies between K and su: for K = 100, T = 1, r = 0.05, b = 0 and sigma = 0.3, q2u is 1.667, su
    // is 250, h2 is -0.4 and si starts at about 149.5.
    const double su = K / (1 - 1 / q2u);
    const double h2 = -(b * T + 2 * sst) * K / (su - K);
    double si = K + (su - K) * (1 - std::exp(h2));

    const double carry = std::exp((b - r) * T);
    auto d1Of = [&](double x) { return (std::log(x / K) + (b + sigma * sigma / 2) * T) / sst; };
    double d1 = d1Of(si);
    double lhs = si - K;
    // At the critical price the exercise value lhs equals this holding value, the European price
    // plus the premium. bi is the slope of rhs in si and must be changed together with it.
    double rhs = GbsValue(true, si, K, T, r, b, sigma) + (1 - carry * norm_cdf_hart(d1)) * si / q2;
    double bi = carry * norm_cdf_hart(d1) * (1 - 1 / q2) + (1 - carry * Density(d1) / sst) / q2;
    // The tolerance is relative to the strike, 0.0001 for K = 100. A NaN difference also ends the
    // loop, and at the cap the last si is used.
    for (int i = 0; i < kMaxNewtonSteps && std::fabs(lhs - rhs) / K > 1e-6; ++i) {
        // Newton step: the si at which the exercise line si - K meets the tangent to rhs.
        si = (K + rhs - bi * si) / (1 - bi);
        d1 = d1Of(si);
        lhs = si - K;
        rhs = GbsValue(true, si, K, T, r, b, sigma) + (1 - carry * norm_cdf_hart(d1)) * si / q2;
        bi = carry * norm_cdf_hart(d1) * (1 - 1 / q2) + (1 - carry * Density(d1) / sst) / q2;
    }
    if (S >= si)
        return S - K;
    // Premium at the critical price. Scaled by (S / si)^q2 with q2 positive, it fades as the spot
    // falls and joins S - K at si to within the tolerance.
    const double a2 = (si / q2) * (1 - carry * norm_cdf_hart(d1Of(si)));
    return GbsValue(true, S, K, T, r, b, sigma) + a2 * std::pow(S / si, q2);
}

double BawPut(double S, double K, double T, double r, double b, double sigma)
{
    // Without a positive rate nothing is gained by exercising early, and the
    // approximation's 1 - exp(-rT) denominator vanishes.
    if (r <= 0)
        return GbsValue(false, S, K, T, r, b, sigma);
    const double sst = sigma * std::sqrt(T);
    const double n = 2 * b / (sigma * sigma);
    const double m = 2 * r / (sigma * sigma);
    const double kk = 1 - std::exp(-r * T);
    // The put takes the negative root, so its premium fades as the spot rises above si.
    const double q1 = (-(n - 1) - std::sqrt((n - 1) * (n - 1) + 4 * m / kk)) / 2;
    const double q1u = (-(n - 1) - std::sqrt((n - 1) * (n - 1) + 4 * m)) / 2;
    // q1u is negative, which puts su below K. For K = 100, T = 1, r = 0.05, b = 0 and sigma = 0.3,
    // q1u is -0.667, su is 40, h1 is -1 and the seed is about 62.1.
    const double su = K / (1 - 1 / q1u);
    const double h1 = (b * T - 2 * sst) * K / (K - su);
    double si = su + (K - su) * std::exp(h1);

    const double carry = std::exp((b - r) * T);
    auto d1Of = [&](double x) { return (std::log(x / K) + (b + sigma * sigma / 2) * T) / sst; };
    double d1 = d1Of(si);
    double lhs = K - si;
    double rhs = GbsValue(false, si, K, T, r, b, sigma) - (1 - carry * norm_cdf_hart(-d1)) * si / q1;
    double bi = -carry * norm_cdf_hart(-d1) * (1 - 1 / q1) - (1 + carry * Density(-d1) / sst) / q1;
    for (int i = 0; i < kMaxNewtonSteps && std::fabs(lhs - rhs) / K > 1e-6; ++i) {
        // The exercise value K - si has slope -1, hence 1 + bi here where the call has 1 - bi.
        si = (K - rhs + bi * si) / (1 + bi);
        d1 = d1Of(si);
        lhs = K - si;
        rhs = GbsValue(false, si, K, T, r, b, sigma) - (1 - carry * norm_cdf_hart(-d1)) * si / q1;
        bi = -carry * norm_cdf_hart(-d1) * (1 - 1 / q1) - (1 + carry * Density(-d1) / sst) / q1;
    }
    if (S <= si)
        return K - S;
    // q1 is negative, so the leading minus makes the premium factor positive.
    const double a1 = -(si / q1) * (1 - carry * norm_cdf_hart(-d1Of(si)));
    return GbsValue(false, S, K, T, r, b, sigma) + a1 * std::pow(S / si, q1);
}

void PriceAmerican(bool isCall, const ParamValues& values, PricingResult& out)
{
    const double S = get_param(values, ParamId::Spot);
    const double K = get_param(values, ParamId::Strike);
    const double r = get_param(values, ParamId::Rate);
    const double T = get_param(values, ParamId::Maturity);
    const double sigma = get_param(values, ParamId::Volatility);
    // Cost of carry is the rate less the dividend yield.
    const double b = r - get_param(values, ParamId::Dividend);

    auto V = [&](double s, double t, double rr, double bb, double v) {
        return baw_american_value(isCall, s, K, t, rr, bb, v);
    };
    const double base = V(S, T, r, b, sigma);
    const double down = V(0.99 * S, T, r, b, sigma);
    out.price = base;
    // One-sided difference over 1% of the spot: dividing by S and multiplying by 100 divides by
    // 0.01 * S. Gamma reuses the same down price, and its 10000 comes from squaring that step.
    out.delta = (base - down) / S * 100;
    out.gamma = (V(1.01 * S, T, r, b, sigma) + down - 2 * base) / (S * S) * 10000;
    // Scaled to 1.00 of volatility. A sigma below 0.01 is bumped to a negative one, for which
    // baw_american_value returns NaN.
    out.vega = (base - V(S, T, r, b, sigma - 0.01)) * 100;
    // Compares with a maturity one trading day longer rather than shorter, so T stays non-negative
    // even at expiry; scaled to a year of 252 days.
    out.theta = (base - V(S, T + 1.0 / 252, r, b, sigma)) * 252;
    // r and b move together, which holds the dividend yield fixed.
    out.rho = (base - V(S, T, r - 0.01, b - 0.01, sigma)) * 100;
}

// Legs and weights of the two-leg combinations, shared by the pricer and
// the payoff chart.
void BuildTwoLegs(const ParamValues& values, int type, VanillaInput& a, VanillaInput& b,
                  double& wA, double& wB)
{
    // Leg a takes the low strike and leg b the high one. A missing strike keeps what the leg came
    // with, a missing low weight becomes 1 and a missing high weight copies the low one.
    const double lowStrike = get_param(values, ParamId::LowStrike);
    const double highStrike = get_param(values, ParamId::HighStrike);
    if (!std::isnan(lowStrike))
        a.K = lowStrike;
    if (!std::isnan(highStrike))
        b.K = highStrike;
    wA = get_param(values, ParamId::LowParticipation);
    if (std::isnan(wA))
        wA = 1;
    wB = get_param(values, ParamId::HighParticipation);
    if (std::isnan(wB))
        wB = wA;
    const double participation = get_param(values, ParamId::Participation);
    switch (type) {
    case 2: // bull spread
        // Spreads keep the legs' option type and ignore the low and high weights. Participation
        // has no fallback, so NaN there makes the whole result NaN. Calls struck at 90 and 110
        // with participation 1 pay 30 - 10 = 20 at a price of 120.
        wA = participation;
        wB = -participation;
        break;
    case 3: // bear spread
        wA = -participation;
        wB = participation;
        break;
    case 4: // straddle
        a.isCall = false;
        b.isCall = true;
        a.K = b.K = get_param(values, ParamId::Strike);
        break;
    case 5: // strangle
        a.isCall = false;
        b.isCall = true;
        break;
    case 6: // risk reversal
        a.isCall = false;
        b.isCall = true;
        // wB was settled before this sign change: with just a low participation of 0.8, the put
        // gets -0.8 and the call +0.8.
        wA = -wA;
        break;
    case 7: // collar
        a.isCall = false;
        b.isCall = true;
        wB = -wB;
        break;
    default:
        break;
    }
}

// Weights start at 0 and stay there for a type that BuildThreeLegs does not handle.
struct ThreeLegs
{
    VanillaInput leg[3];
    double weight[3] = {0, 0, 0};
};

void BuildThreeLegs(const ParamValues& values, int type, const VanillaInput& start, ThreeLegs& out)
{
    double low = get_param(values, ParamId::LowStrike);
    double high = get_param(values, ParamId::HighStrike);
    const double strike = get_param(values, ParamId::Strike);
    // The fallback order is the leg's own strike, then the common strike, then the strike of the
    // starting leg.
    if (std::isnan(low))
        low = std::isnan(strike) ? start.K : strike;
    if (std::isnan(high))
        high = std::isnan(strike) ? start.K : strike;
    double t = get_param(values, ParamId::LowParticipation);
    if (std::isnan(t))
        t = 1;
    double u = get_param(values, ParamId::HighParticipation);
    if (std::isnan(u))
        u = t;

    VanillaInput& a = out.leg[0];
    VanillaInput& b = out.leg[1];
    VanillaInput& c = out.leg[2];
    a = b = c = start;
    // For low < start.S < high the payoff climbs with slope t from low, u from start.S, and is
    // flat above high. With strikes 90, 100 and 110, t = 1 and u = 0.6, a price of 120 pays 30 - 6
    // - 8 = 16.
    if (type == 8) {
        a.isCall = true;
        a.K = low;
        out.weight[0] = t;
        b.isCall = true;
        b.K = high;
        out.weight[1] = -u;
        c.isCall = true;
        c.K = start.S;
        out.weight[2] = u - t;
    } else if (type == 9) {
        a.isCall = false;
        a.K = low;
        out.weight[0] = -t;
        b.isCall = true;
        b.K = start.S;
        out.weight[1] = u - t;
        c.isCall = true;
        c.K = high;
        out.weight[2] = t;
    }
}

// Sums are valid because price and Greeks are linear in the legs. A NaN in a leg spreads to the
// total even at weight 0, and a new PricingResult field needs its own line here to be summed.
void AddWeighted(PricingResult& out, double w, const PricingResult& leg)
{
    out.price += w * leg.price;
    out.delta += w * leg.delta;
    out.gamma += w * leg.gamma;
    out.vega += w * leg.vega;
    out.theta += w * leg.theta;
    out.rho += w * leg.rho;
    out.charm += w * leg.charm;
    out.vanna += w * leg.vanna;
    out.speed += w * leg.speed;
}

// Start value for AddWeighted. It sets the price explicitly; the other fields start from
// PricingResult's own initial values.
PricingResult Zero()
{
    PricingResult r;
    r.price = 0;
    return r;
}

} // namespace

void LoadVanillaInput(const ParamValues& values, VanillaInput& leg)
{
    leg.S = get_param(values, ParamId::Spot);
    leg.K = get_param(values, ParamId::Strike);
    leg.sigma = get_param(values, ParamId::Volatility);
    leg.r = get_param(values, ParamId::Rate);
    leg.T = get_param(values, ParamId::Maturity);
    leg.q = get_param(values, ParamId::Dividend);
    // NaN < 0.5 is false: a missing option type reads as a put.
    leg.isCall = get_param(values, ParamId::OptionType) < 0.5;
}

void bsm_call(const VanillaInput& leg, PricingResult& out)
{
    Bsm(leg, true, out);
}

void bsm_put(const VanillaInput& leg, PricingResult& out)
{
    Bsm(leg, false, out);
}

void price_vanilla_leg(const VanillaInput& leg, PricingResult& out)
{
    Bsm(leg, leg.isCall, out);
}

void price_european_call(const ParamValues& values, PricingResult& out)
{
    VanillaInput leg;
    LoadVanillaInput(values, leg);
    bsm_call(leg, out);
}

void price_european_put(const ParamValues& values, PricingResult& out)
{
    VanillaInput leg;
    LoadVanillaInput(values, leg);
    bsm_put(leg, out);
}

double baw_american_value(bool isCall, double S, double K, double T, double r, double b, double sigma)
{
    if (sigma < 0 || T < 0 || S < 0 || K < 0)
        return kNaN;
    // At expiry the approximation would divide by a zero sst and a zero kk, so the exercise value
    // is returned directly.
    if (T == 0)
        return std::max(isCall ? S - K : K - S, 0.0);
    return isCall ? BawCall(S, K, T, r, b, sigma) : BawPut(S, K, T, r, b, sigma);
}

void price_american_call(const ParamValues& values, PricingResult& out)
{
    PriceAmerican(true, values, out);
}

void price_american_put(const ParamValues& values, PricingResult& out)
{
    PriceAmerican(false, values, out);
}

void price_combo_two_leg(const ParamValues& values, PricingResult& out, int type)
{
    VanillaInput a;
    LoadVanillaInput(values, a);
    // Copied after loading, so both legs share spot, volatility, rate, maturity and dividend;
    // BuildTwoLegs then changes just strikes, types and weights.
    VanillaInput b = a;
    double wA = 1, wB = 1;
    BuildTwoLegs(values, type, a, b, wA, wB);
    PricingResult ra, rb;
    price_vanilla_leg(a, ra);
    price_vanilla_leg(b, rb);
    out = Zero();
    AddWeighted(out, wA, ra);
    AddWeighted(out, wB, rb);
}

void price_combo_three_leg(const ParamValues& values, PricingResult& out, int type)
{
    VanillaInput start;
    LoadVanillaInput(values, start);
    ThreeLegs legs;
    BuildThreeLegs(values, type, start, legs);
    out = Zero();
    for (int i = 0; i < 3; ++i) {
        // A fresh result for each leg keeps the Greeks that Bsm skips near expiry from carrying
        // over from the previous leg.
        PricingResult r;
        price_vanilla_leg(legs.leg[i], r);
        AddWeighted(out, legs.weight[i], r);
    }
}

double vanilla_payoff(double quantity, double price, double strike, bool isCall)
{
    // The floor applies before quantity, so a short position pays negative amounts: -2 calls
    // struck at 100 give -20 at 110. NaN has to stay the first argument of std::max to come
    // through; in second place it would turn into 0.
    return quantity * std::max(isCall ? price - strike : strike - price, 0.0);
}

double combo_payoff_two_leg(double quantity, double price, const ParamValues& values, int type)
{
    VanillaInput a, b;
    double wA = 1, wB = 1;
    BuildTwoLegs(values, type, a, b, wA, wB);
    // Value at expiry without discounting or premium paid; quantity scales both legs, while the
    // weights carry the long or short sign.
    return wA * vanilla_payoff(quantity, price, a.K, a.isCall)
           + wB * vanilla_payoff(quantity, price, b.K, b.isCall);
}

double combo_payoff_three_leg(double quantity, double price, const ParamValues& values, int type)
{
    ThreeLegs legs;
    BuildThreeLegs(values, type, VanillaInput(), legs);
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += legs.weight[i] * vanilla_payoff(quantity, price, legs.leg[i].K, legs.leg[i].isCall);
    return sum;
}

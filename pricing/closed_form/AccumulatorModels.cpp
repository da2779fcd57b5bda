/*
 * Prices two structured products by adding up simpler pieces: a Cumulator from three vanillas and
 * one bumped set, a RangeAccrual from a pair of bumped sets per day. The constructors build all
 * the pieces, so the price and Greek methods only combine stored values with fixed weights. Bumped
 * sets get their Greeks by finite differences in the helpers below. price_accumulator_or_accrual
 * reads the parameters, picks the model by type and copies its figures out through Fill.
 */
#include "pricing/closed_form/AccumulatorModels.h"

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Longest range accrual built day by day; beyond it the strip would exhaust
// memory long before it is priced.
const double kMaxAccrualDays = 36500;

using M = BumpGreekSet;

// Central difference over the spot step h. Prices 10.6 up and 9.5 down at h = 1 give (10.6 - 9.5)
// / 2 = 0.55.
double BumpDelta(const BumpGreekSet& s)
{
    return (s.PriceOf(M::SpotUp) - s.PriceOf(M::SpotDown)) * 0.5 / s.h;
}
// Second difference: with a base of 10 the same prices give 10.6 + 9.5 - 20 = 0.1, over h squared.
double BumpGamma(const BumpGreekSet& s)
{
    return (s.PriceOf(M::SpotUp) + s.PriceOf(M::SpotDown) - 2 * s.PriceOf(M::Base)) / (s.h * s.h);
}
// Half the up-down gap, not divided by the size of the bump, so the result is a price change per
// volatility bump. BumpRho scales the same way.
double BumpVega(const BumpGreekSet& s)
{
    return (s.PriceOf(M::VolUp) - s.PriceOf(M::VolDown)) * 0.5;
}
// One-sided, and signed as the price change when the remaining time shrinks by one bump.
double BumpTheta(const BumpGreekSet& s)
{
    return s.PriceOf(M::TimeDown) - s.PriceOf(M::Base);
}
double BumpRho(const BumpGreekSet& s)
{
    return (s.PriceOf(M::RateUp) - s.PriceOf(M::RateDown)) * 0.5;
}

} // namespace

Vanilla::Vanilla(double S, double K, double r, double T, double sigma, double q, double optionType)
{
    leg.S = S;
    leg.K = K;
    leg.r = r;
    leg.T = T;
    leg.sigma = sigma;
    leg.q = q;
    leg.weight = 1;
    // 0 is a call and 1 a put; the 0.5 threshold avoids an exact comparison of doubles.
    leg.isCall = optionType < 0.5;
    if (leg.isCall)
        bsm_call(leg, result);
    else
        bsm_put(leg, result);
}

// B above S gives dir 1 and putFlag 0; B at or below S gives -1 and 1. With S = 100, K = 95 and B
// = 105, V2 is a call at 95, V3 a call at 105 and V1 a put at 95; V2 - V3 pays at most 10, the
// same (B - K) * dir that D takes. Members are initialised in the order the class declares them,
// so dir and putFlag must be declared before V1, V2, V3 and D.
Cumulator::Cumulator(double S, double K, double r, double T, double sigma, double q, double B, double L)
    : StructureProduct2(S, K, r, T, sigma, q), B(B), L(L), dir(B > S ? 1 : -1),
      putFlag(dir == -1 ? 1 : 0), V1(S, K, r, T, sigma, q, 1 - putFlag),
      V2(S, K, r, T, sigma, q, putFlag), V3(S, B, r, T, sigma, q, putFlag),
      D(BuildBumpSet(14, {S, B, r, T, sigma, q, double(putFlag), 0, 0, (B - K) * dir}))
{
}

// The Greeks below must keep these signs and the weight L, as each is a sensitivity of this same
// sum.
double Cumulator::Price() const
{
    return V2.Price() - V3.Price() - L * V1.Price() - D.PriceOf(M::Base);
}

double Cumulator::Delta() const
{
    return V2.Delta() - V3.Delta() - L * V1.Delta() - BumpDelta(D);
}

double Cumulator::Gamma() const
{
    return V2.Gamma() - V3.Gamma() - L * V1.Gamma() - BumpGamma(D);
}

double Cumulator::Vega() const
{
    return V2.Vega() - V3.Vega() - L * V1.Vega() - BumpVega(D);
}

double Cumulator::Theta() const
{
    return V2.Theta() - V3.Theta() - L * V1.Theta() - BumpTheta(D);
}

double Cumulator::Rho() const
{
    return V2.Rho() - V3.Rho() - L * V1.Rho() - BumpRho(D);
}

RangeAccrual::RangeAccrual(double S, double K, double r, double T, double sigma, double q, double Lo,
                           double Hi, double R)
    : StructureProduct2(S, K, r, T, sigma, q), Lo(Lo), Hi(Hi), R(R)
{
    const double days = T * 365;
    // NaN makes every comparison false, so days is tested for it separately; converting it to int
    // would be undefined.
    if (sigma < 0 || S < 0 || T < 0 || std::isnan(days) || days > kMaxAccrualDays) {
        rejected = true;
        return;
    }
    // Truncated: T = 0.25 gives 91.25 and so 91 days. T = 0 gives an empty strip, and Price is
    // then S.
    const int n = static_cast<int>(days);
    // S = 100 and R = 0.073 give 0.02 a day.
    const double cash = S * R / 365;
    low.reserve(n);
    high.reserve(n);
    for (int i = 1; i <= n; ++i) {
        const double t = i / 365.0;
        // Each day has its own expiry, and entry i of both vectors is day i + 1; SumOver relies on
        // this pairing.
        low.push_back(BuildBumpSet(14, {S, Lo, r, t, sigma, q, 0, 0, 0, cash}));
        high.push_back(BuildBumpSet(14, {S, Hi, r, t, sigma, q, 0, 0, 0, cash}));
    }
}

// Each day counts as its Lo set less its Hi set. The Greeks depend on the check here for their NaN
// on rejected input.
template <class Diff>
double RangeAccrual::SumOver(Diff diff) const
{
    if (rejected)
        return kNaN;
    double sum = 0;
    for (size_t i = 0; i < low.size(); ++i)
        sum += diff(low[i]) - diff(high[i]);
    return sum;
}

double RangeAccrual::Price() const
{
    if (rejected)
        return kNaN;
    return S * std::exp(-r * T) + SumOver([](const BumpGreekSet& s) { return s.PriceOf(M::Base); });
}

double RangeAccrual::Delta() const
{
    return SumOver(BumpDelta);
}

double RangeAccrual::Gamma() const
{
    return SumOver(BumpGamma);
}

double RangeAccrual::Vega() const
{
    return SumOver(BumpVega);
}

double RangeAccrual::Theta() const
{
    return SumOver(BumpTheta);
}

double RangeAccrual::Rho() const
{
    return SumOver(BumpRho);
}

namespace {

void Fill(const StructureProduct2& model, PricingResult& out)
{
    out.price = model.Price();
    out.delta = model.Delta();
    out.gamma = model.Gamma();
    out.vega = model.Vega();
    out.theta = model.Theta();
    out.rho = model.Rho();
}

} // namespace

bool price_accumulator_or_accrual(int type, const ParamValues& values, const ParamSeries& series,
                                  PricingResult& out)
{
    const double S = get_param(values, ParamId::Spot);
    const double K = get_param(values, ParamId::Strike);
    const double r = get_param(values, ParamId::Rate);
    const double T = get_param(values, ParamId::Maturity);
    const double sigma = get_param(values, ParamId::Volatility);
    const double q = get_param(values, ParamId::Dividend);
    if (type == 19) {
        const RangeAccrual model(S, K, r, T, sigma, q, get_param(values, ParamId::LowBarrier),
                                 get_param(values, ParamId::HighBarrier),
                                 get_param(values, ParamId::Payoff));
        // Rejected input also returns true, with NaN in the price and the Greeks.
        Fill(model, out);
        return true;
    }
    if (type == 20 || type == 21) {
        // Both types build the same Cumulator, whose direction comes from B against S and not from
        // the type. Only the first entry of the series is used; without one the result is false
        // and out stays untouched.
        const auto it = series.find(ParamId::KnockOutLevel);
        if (it == series.end() || it->second.empty())
            return false;
        const Cumulator model(S, K, r, T, sigma, q, it->second.front(),
                              get_param(values, ParamId::Leverage));
        Fill(model, out);
        return true;
    }
    return true;
}

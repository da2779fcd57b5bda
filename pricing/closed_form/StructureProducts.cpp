/*
 * Prices Asian, barrier, digital and double-digital products by formula and takes their Greeks by
 * finite differences. price_asian and price_bump_model read the product's parameters into a flat
 * vector of numbers; MakeSet copies that vector once per bumped input and has a factory build a
 * model from each copy. BumpGreeks then reads the prices of the finished set and differences them.
 * The meaning of each vector slot is shared by the code that fills the vector, the BumpPositions
 * constants and the factories, so a slot can only be moved in all three together.
 */
#include "pricing/closed_form/StructureProducts.h"

#include "foundation/Logger.h"
#include "pricing/closed_form/NormalDistribution.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Besides marking a price that cannot be given, it stands for an argument left out: a NaN crossing
// spot or rebate base makes the model use its own S.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Negative volatility, life or spot has no meaning here but would still give
// a finite number.
bool Rejected(double S, double T, double sigma)
{
    // Bumped copies can land here even when the base inputs are fine: a life of 0.002 less 1/365
    // is about -0.0007, so that copy prices as NaN. Zero is let through, and so is NaN, since its
    // comparisons are false.
    return sigma < 0 || T < 0 || S < 0;
}

// Positions of the bumped inputs in a model's constructor arguments.
// crossing: where a model with a barrier or touch level takes the spot its level is
// tested at (-1: none); every model of a set tests the base spot there.
struct BumpPositions
{
    // Indexes into the input vector handed to the factory, which need not match the order of the
    // model's constructor.
    int spot, rate, time, vol, crossing;
};
const BumpPositions kStandardPositions{0, 2, 3, 4, -1}; // S, K, r, T, sigma, ...
// Slot 10 is the crossing spot in the barrier's vector, although the constructor takes it later:
// knockIn is not part of the vector.
const BumpPositions kBarrierPositions{0, 2, 3, 4, 10};
const BumpPositions kDigitalPositions{0, 2, 3, 4, 10};
// The second level takes slot 2, so rate, life and volatility each sit one place further than in
// the other layouts.
const BumpPositions kDoubleDigitalPositions{0, 3, 4, 5, 8}; // S, L, H, r, T, sigma, ...

using ModelFactory = std::function<std::unique_ptr<StructureProduct>(const std::vector<double>&)>;

// Builds the base model and seven copies that each differ from it in one input. The spot step is
// relative, 1 % of S (1 for a spot of 100), while the volatility, rate and time steps are
// absolute; BumpGreeks relies on these sizes.
BumpGreekSet MakeSet(const std::vector<double>& inputs, const BumpPositions& at,
                     const ModelFactory& make)
{
    BumpGreekSet set;
    const double S = inputs[at.spot];
    set.h = 0.01 * S;
    std::vector<double> base = inputs;
    if (at.crossing >= 0) {
        // Callers may leave the crossing slot off the end of their inputs; the vector is grown
        // here to hold it.
        if (base.size() <= static_cast<size_t>(at.crossing))
            base.resize(at.crossing + 1);
        // Must be set before the copies are taken, so that a spot bump does not move it. With S =
        // 100 and a down barrier at 99.5, the SpotDown model prices at 99 but is still tested at
        // 100; otherwise it would count as knocked out and the jump would end up in delta and
        // gamma.
        base[at.crossing] = S;
    }
    auto bumped = [&](int pos, double shift) {
        std::vector<double> v = base;
        v[pos] += shift;
        return make(v);
    };
    set.models[BumpGreekSet::Base] = make(base);
    set.models[BumpGreekSet::SpotDown] = bumped(at.spot, -set.h);
    set.models[BumpGreekSet::SpotUp] = bumped(at.spot, set.h);
    set.models[BumpGreekSet::VolDown] = bumped(at.vol, -0.01);
    set.models[BumpGreekSet::VolUp] = bumped(at.vol, 0.01);
    // One calendar day less to live. There is no upward copy, because theta is a one-sided
    // difference.
    set.models[BumpGreekSet::TimeDown] = bumped(at.time, -1.0 / 365);
    set.models[BumpGreekSet::RateDown] = bumped(at.rate, -0.01);
    set.models[BumpGreekSet::RateUp] = bumped(at.rate, 0.01);
    set.built = true;
    return set;
}

// The factories index without checking, so the caller must supply the slots; this one reads nine.
std::unique_ptr<StructureProduct> MakeAsian(const std::vector<double>& v)
{
    return std::make_unique<Asian>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

std::unique_ptr<StructureProduct> MakeDigital(const std::vector<double>& v)
{
    return std::make_unique<Digital>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                     v.size() > 10 ? v[10] : kNaN);
}

// knockedIn: every model of the set is tested through its level (a crossing spot on
// it), so the bumped copies are the European option too.
ModelFactory BarrierFactory(bool knockIn, bool knockedIn = false)
{
    return [knockIn, knockedIn](const std::vector<double>& v) -> std::unique_ptr<StructureProduct> {
        // knockIn comes from the capture, so v[6] is already the option type. Passing v[8], the
        // barrier itself, as the crossing spot makes Crossed true for either direction, because a
        // spot on the level counts as crossed.
        return std::make_unique<Barrier>(v[0], v[1], v[2], v[3], v[4], v[5], knockIn, v[6], v[7],
                                         v[8], v[9], knockedIn ? v[8] : v[10], v.size() > 11 ? v[11] : kNaN,
                                         v.size() > 12 && v[12] > 0.5);
    };
}

ModelFactory DoubleDigitalFactory(int code)
{
    return [code](const std::vector<double>& v) -> std::unique_ptr<StructureProduct> {
        return std::make_unique<DoubleDigital>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                               code, v[8]);
    };
}

} // namespace

Asian::Asian(double S, double K, double r, double T, double sigma, double q, double phi, double n,
             double delta)
    : S(S), K(K), r(r), T(T), sigma(sigma), q(q), phi(phi), n(n), delta(delta)
{
}

double Asian::ClosedFormPrice() const
{
    if (Rejected(S, T, sigma))
        return kNaN;
    const double s2 = sigma * sigma;
    const double b = r - q - s2 / 2;
    // tMu is the mean fixing time and tSigma the variance time of the average, for n fixings
    // spaced delta apart with the last at T. For T = 1, n = 5 and delta = 0.02 they are 0.96 and
    // 0.944. With n = 1 both equal T, U and V vanish, W is 1, and the result is the plain European
    // formula.
    const double tMu = T - delta * (n - 1) / 2;
    const double tSigma = T - delta * (n - 1) * (4 * n + 1) / (6 * n);
    const double A = std::exp(-r * (T - tMu) - s2 * (tMu - tSigma) / 2);
    const double U = s2 * (n * n - 1) * delta / (6 * n);
    const double V = (3 * n * n - 2) * (n * n - 1) / (15 * n * n * n) * b * b * s2 * delta * delta * delta + U;
    const double W = V * V / 4 + U / 2 + 1;
    const double s = sigma * std::sqrt(tSigma);
    const double d = (std::log(S / K) + b * tMu + std::log(W)) / s;
    // phi is +1 for a call and -1 for a put, which lets one expression serve both.
    return phi * S * A * std::exp(-q * tMu) * W * norm_cdf(phi * (d + s))
           - phi * K * std::exp(-r * T) * norm_cdf(phi * d);
}

Barrier::Barrier(double S, double K, double r, double T, double sigma, double q, bool knockIn,
                 double optionType, double rebate, double H, double direction, double crossingSpot,
                 double rebateBase, bool rebateAtExpiry)
    : S(S), K(K), r(r), T(T), sigma(sigma), q(q), knockIn(knockIn), optionType(optionType),
      rebate(rebate), H(H), direction(direction), crossingSpot(crossingSpot), rebateBase(rebateBase),
      rebateAtExpiry(rebateAtExpiry)
{
}

// A spot exactly on H is crossed in both directions; BarrierFactory depends on this to force the
// knocked-in state.
bool Barrier::Crossed() const
{
    const double spot = std::isnan(crossingSpot) ? S : crossingSpot;
    return direction > 0.5 ? spot <= H : spot >= H;
}

double Barrier::ClosedFormPrice() const
{
    if (Rejected(S, T, sigma))
        return kNaN;
    // Past the barrier the formula means nothing: knocked out pays the rebate now,
    // knocked in is the European option.
    const bool crossed = Crossed();
    // With a rebate base the amount stays fixed when the spot is bumped; without one it follows
    // each model's own S and so adds to delta.
    const double R = rebate * (std::isnan(rebateBase) ? S : rebateBase);
    if (crossed && !knockIn)
        return rebateAtExpiry ? R * std::exp(-r * T) : R;
    const double b = r - q;
    const double s2 = sigma * sigma;
    const double mu = (b - s2 / 2) / s2;
    // lambda and z serve only the rebate that is paid at the moment of the hit.
    const double lambda = std::sqrt(mu * mu + 2 * r / s2);
    const double v = sigma * std::sqrt(T);
    const bool put = optionType > 0.5;
    const bool down = direction > 0.5;
    const double phi = put ? -1 : 1;
    const double eta = down ? 1 : -1;

    const double x1 = std::log(S / K) / v + (1 + mu) * v;
    const double x2 = std::log(S / H) / v + (1 + mu) * v;
    const double y1 = std::log(H * H / (S * K)) / v + (1 + mu) * v;
    const double y2 = std::log(H / S) / v + (1 + mu) * v;
    const double z = std::log(H / S) / v + lambda * v;
    const double carry = std::exp((b - r) * T);
    const double disc = std::exp(-r * T);
    const double hs = H / S;

    // The European option struck at K. It is returned alone once a knock-in has happened, as the
    // knock-in rebate is owed only if the barrier is never reached.
    const double A = phi * S * carry * norm_cdf(phi * x1) - phi * K * disc * norm_cdf(phi * x1 - phi * v);
    if (crossed)
        return A;
    // B is A with the barrier in place of the strike inside the normal terms; C and D are the
    // counterparts of A and B for paths reflected at the barrier, hence the powers of H / S.
    const double B = phi * S * carry * norm_cdf(phi * x2) - phi * K * disc * norm_cdf(phi * x2 - phi * v);
    const double C = phi * S * carry * std::pow(hs, 2 * (mu + 1)) * norm_cdf(eta * y1)
                     - phi * K * disc * std::pow(hs, 2 * mu) * norm_cdf(eta * y1 - eta * v);
    const double D = phi * S * carry * std::pow(hs, 2 * (mu + 1)) * norm_cdf(eta * y2)
                     - phi * K * disc * std::pow(hs, 2 * mu) * norm_cdf(eta * y2 - eta * v);
    // The rebate of a knock-in, paid at expiry if the barrier was never touched.
    const double E = R * disc * (norm_cdf(eta * x2 - eta * v) - std::pow(hs, 2 * mu) * norm_cdf(eta * y2 - eta * v));
    // A knock-out's rebate: at the hit, or at expiry on the chance of a hit.
    const double F = rebateAtExpiry
                         ? R * disc - E
                         : R * (std::pow(hs, mu + lambda) * norm_cdf(eta * z)
                                + std::pow(hs, mu - lambda) * norm_cdf(eta * z - 2 * eta * lambda * v));

    // Which terms apply depends on the side of the strike the barrier lies on. At H = K, A equals
    // B and C equals D, so both branches agree and the tie may go either way. For the same terms,
    // the knock-in and knock-out cases add up to A + E + F; a down call with H below K gives (C +
    // E) + (A - C + F). That sum is a quick check after any change here.
    const bool low = H <= K;
    if (!put) {
        if (knockIn) {
            if (down)
                return low ? C + E : A - B + D + E;
            return low ? A + E : B - C + D + E;
        }
        if (down)
            return low ? A - C + F : B - D + F;
        return low ? F : A - B + C - D + F;
    }
    if (knockIn) {
        if (down)
            return low ? B - C + D + E : A + E;
        return low ? A - B + D + E : C + E;
    }
    if (down)
        return low ? A - B + C - D + F : F;
    return low ? B - D + F : A - C + F;
}

Digital::Digital(double S, double K, double r, double T, double sigma, double q, double optionType,
                 double payment, double exercise, double cash, double crossingSpot)
    : S(S), K(K), r(r), T(T), sigma(sigma), q(q), optionType(optionType), payment(payment),
      exercise(exercise), cash(cash), crossingSpot(crossingSpot)
{
}

bool Digital::Crossed() const
{
    if (exercise < 0.5)
        return false;  // a European digital has no level to touch
    const double spot = std::isnan(crossingSpot) ? S : crossingSpot;
    // A call-type digital is touched from below, a put-type one from above, and a spot on the
    // level counts as touched.
    return optionType > 0.5 ? spot <= K : spot >= K;
}

double Digital::ClosedFormPrice() const
{
    if (Rejected(S, T, sigma))
        return kNaN;
    // After a touch nothing is uncertain: the cash is due now, or at T and therefore discounted.
    if (Crossed())
        return payment < 0.5 ? cash : cash * std::exp(-r * T);
    const double x = std::log(K / S);
    const double v = sigma * std::sqrt(T);
    const double s2 = sigma * sigma;
    const double m = (r - q - s2 / 2) * T;
    const double phi = optionType > 0.5 ? -1 : 1;
    const double disc = std::exp(-r * T);

    // m - x is ln(S / K) plus the log drift over the life, so this is the discounted chance of
    // ending beyond K on the paying side.
    if (exercise < 0.5)
        return disc * cash * norm_cdf(phi * (m - x) / v);

    const double mu = (r - q) / s2 - 0.5;
    const double ks = K / S;
    if (payment < 0.5) {
        // Paid at the hit, so discounting runs to a random time and enters through lambda instead
        // of disc. With r = q = 0, mu is -0.5 and lambda 0.5, the powers become 0 and -1, and the
        // value equals the paid-at-expiry one below, as it should when money has no time value.
        const double lambda = std::sqrt(2 * r / s2 + mu * mu);
        return cash * (std::pow(ks, mu + lambda) * norm_cdf(-phi * (x / v + lambda * v))
                       + std::pow(ks, mu - lambda) * norm_cdf(-phi * (x / v - lambda * v)));
    }
    // The chance of touching K by T: paths that end beyond it, plus the reflected share of those
    // that touched and came back.
    return disc * cash * (norm_cdf(phi * (m - x) / v) + std::pow(ks, 2 * mu) * norm_cdf(-phi * (m + x) / v));
}

DoubleDigital::DoubleDigital(double S, double L, double H, double r, double T, double sigma, double q,
                             double cash, int code, double crossingSpot)
    : S(S), L(L), H(H), r(r), T(T), sigma(sigma), q(q), cash(cash), code(code),
      crossingSpot(crossingSpot)
{
}

bool DoubleDigital::Crossed() const
{
    // Only the touch codes watch the levels; L >= H stays outside the formula's domain.
    if ((code != 3 && code != 4) || !(L < H))
        return false;
    const double spot = std::isnan(crossingSpot) ? S : crossingSpot;
    return spot <= L || spot >= H;
}

double DoubleDigital::ClosedFormPrice() const
{
    if (Rejected(S, T, sigma))
        return kNaN;
    // A touch settles both codes: 3 pays only if neither level is reached and is worthless, while
    // 4 is certain of its cash at T.
    if (Crossed())
        return code == 3 ? 0 : cash * std::exp(-r * T);
    const double s2 = sigma * sigma;
    if (code == 1 || code == 2) {
        const double g = (s2 / 2 + r - q) * T;
        const double v = sigma * std::sqrt(T);
        const double w = cash * std::exp(-q * T)
                         * (norm_cdf((std::log(S / L) + g) / v) - norm_cdf((std::log(S / H) + g) / v));
        // Code 2 is the complement of code 1: the two add up to the discounted cash.
        return code == 1 ? w : cash * std::exp(-r * T) - w;
    }
    const double Z = std::log(H / L);
    const double alpha = -((r - q) / s2 - 0.5);
    // The rate term in beta carries the discounting, so the summed series needs no exp(-rT) of its
    // own.
    const double beta = -alpha * alpha - 2 * r / s2;
    const double sl = std::pow(S / L, alpha);
    const double sh = std::pow(S / H, alpha);
    const double lnSL = std::log(S / L);
    double sum = 0;
    // The exponential damps the terms quickly. With L = 90, H = 110, sigma = 0.2 and T = 1, Z is
    // about 0.2007 and u about 15.7 for i = 1, so u * u * s2 * T / 2 is about 4.9, and 19.6 for i
    // = 2. A shorter life or a lower volatility damps less, and more of the 50 terms matter.
    for (int i = 1; i <= 50; ++i) {
        const double u = 3.1415926 * i / Z;
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        sum += (sl - sign * sh) / (u * u + alpha * alpha) * (i * 6.2831852 * cash / (Z * Z))
               * std::sin(u * lnSL) * std::exp(-0.5 * (u * u - beta) * s2 * T);
    }
    return code == 3 ? sum : cash * std::exp(-r * T) - sum;
}

// Accepts only the listed types with enough inputs; a digital needs ten because MakeSet appends
// the crossing slot. Otherwise it logs and returns a set that was never built, which BumpGreeks
// skips.
BumpGreekSet BuildBumpSet(int type, const std::vector<double>& inputs)
{
    if (type == 10 && inputs.size() >= 9)
        return MakeSet(inputs, kStandardPositions, MakeAsian);
    if ((type == 14 || type == 15) && inputs.size() >= 10)
        return MakeSet(inputs, kDigitalPositions, MakeDigital);
    LOG_ERROR("Wrong structure used.");
    return BumpGreekSet();
}

// Leaves out untouched when the set was not built.
void BumpGreeks(const BumpGreekSet& set, PricingResult& out)
{
    if (!set.built)
        return;
    using M = BumpGreekSet;
    const double h = set.h;
    out.price = set.PriceOf(M::Base);
    // With S = 100 the step h is 1, so prices of 9.5, 10 and 10.6 give a delta of 0.55 and a gamma
    // of 0.1.
    out.delta = (set.PriceOf(M::SpotUp) - set.PriceOf(M::SpotDown)) * 0.5 / h;
    out.gamma = (set.PriceOf(M::SpotUp) + set.PriceOf(M::SpotDown) - 2 * set.PriceOf(M::Base)) / (h * h);
    // Half the change over two points is the price move for 0.01 of volatility, not for a whole
    // unit; rho is scaled the same way for the rate.
    out.vega = (set.PriceOf(M::VolUp) - set.PriceOf(M::VolDown)) * 0.5;
    // The price change as one calendar day passes, so it is usually negative for an option that
    // loses time value.
    out.theta = set.PriceOf(M::TimeDown) - set.PriceOf(M::Base);
    out.rho = (set.PriceOf(M::RateUp) - set.PriceOf(M::RateDown)) * 0.5;
    out.charm = out.vanna = out.speed = 0;
}

bool price_asian(const ParamValues& values, PricingResult& out)
{
    // The order must match MakeAsian. The option type is turned into the sign phi here, whereas
    // the barrier and digital models take the raw type and test it against 0.5. The fixing
    // interval is converted from days to years at 252 a year.
    const std::vector<double> inputs{
        get_param(values, ParamId::Spot),
        get_param(values, ParamId::Strike),
        get_param(values, ParamId::Rate),
        get_param(values, ParamId::Maturity),
        get_param(values, ParamId::Volatility),
        get_param(values, ParamId::Dividend),
        get_param(values, ParamId::OptionType) > 0.5 ? -1.0 : 1.0,
        get_param(values, ParamId::AveragingCount),
        get_param(values, ParamId::AveragingDays) / 252,
    };
    const BumpGreekSet set = BuildBumpSet(10, inputs);
    BumpGreeks(set, out);
    return set.built;
}

bool price_bump_model(int type, const ParamValues& values, const ParamSeries& series,
                      PricingResult& out, bool knockedIn)
{
    const double S = get_param(values, ParamId::Spot);
    const double K = get_param(values, ParamId::Strike);
    const double r = get_param(values, ParamId::Rate);
    const double T = get_param(values, ParamId::Maturity);
    const double sigma = get_param(values, ParamId::Volatility);
    const double q = get_param(values, ParamId::Dividend);
    const double optionType = get_param(values, ParamId::OptionType);

    BumpGreekSet set;
    switch (type) {
    case 11:
    case 12: {
        const bool knockIn = type == 12;
        const int levelId = knockIn ? ParamId::KnockInLevel : ParamId::KnockOutLevel;
        const auto it = series.find(levelId);
        // Leaves before out is reset, so on a false return the caller's result is as it came.
        if (it == series.end() || it->second.empty())
            return false;
        const double rebate = get_param(values, knockIn ? ParamId::KnockInRebate : ParamId::Rebate);
        const double direction =
            get_param(values, knockIn ? ParamId::KnockInDirection : ParamId::KnockOutDirection);
        // These ten values fill slots 0 to 9, and the three pushes below must follow in order to
        // land on 10, 11 and 12, where BarrierFactory reads them. Only the first level of the
        // series is used.
        std::vector<double> inputs{S, K, r, T, sigma, q, optionType, rebate, it->second.front(), direction};
        // Either rebate is a share of the booked price, not of the spot it is read at:
        // a knock-out's paid as its terms say (the decided knock-out pays the same), a
        // knock-in's at expiry when never knocked in.
        const double booked = get_param(values, ParamId::InitialPrice);
        inputs.push_back(kNaN);  // the crossing spot, set by the set
        inputs.push_back(std::isfinite(booked) ? booked : kNaN);  // a map without it: its spot
        inputs.push_back(!knockIn && get_param(values, ParamId::RebatePayment) > 0.5 ? 1 : 0);
        // knockedIn matters to type 12 alone; a knock-out ignores it.
        set = MakeSet(inputs, kBarrierPositions, BarrierFactory(knockIn, knockIn && knockedIn));
        break;
    }
    case 14:
    case 15:
    case 16: {
        // Type 14 is judged at expiry only; 15 and 16 can be touched at any time and are priced
        // alike.
        const double exercise = type == 14 ? 0 : 1;
        set = MakeSet({S, K, r, T, sigma, q, optionType, get_param(values, ParamId::PayoffPayment),
                       exercise, get_param(values, ParamId::Payoff)},
                      kDigitalPositions, MakeDigital);
        break;
    }
    case 17:
    case 18:
    case 26:
    case 27: {
        // The type-to-code pairs are not in order: 17 and 18 are the complementary codes 2 and 1,
        // and 26 and 27 the touch codes 4 and 3.
        const int code = type == 17 ? 2 : type == 18 ? 1 : type == 26 ? 4 : 3;
        set = MakeSet({S, get_param(values, ParamId::LowStrike), get_param(values, ParamId::HighStrike),
                       r, T, sigma, q, get_param(values, ParamId::Payoff)},
                      kDoubleDigitalPositions, DoubleDigitalFactory(code));
        break;
    }
    default:
        LOG_ERROR("Wrong structure used.");
        return false;
    }
    out = PricingResult();
    out.price = 0;
    BumpGreeks(set, out);
    return true;
}

#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace pricing_test {

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Units in the last place between two doubles (0 for the same bits, NaN alike; the most
// for NaN against a number or opposite signs).
inline std::uint64_t UlpsApart(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    if (a == b)
        return 0;
    if ((a < 0) != (b < 0))
        return UINT64_MAX;
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return ia > ib ? static_cast<std::uint64_t>(ia - ib) : static_cast<std::uint64_t>(ib - ia);
}

// A recorded figure as found: to the bit, on any processor (the build contracts no
// multiply and add into one).
inline bool AsRecorded(double found, double recorded)
{
    return UlpsApart(found, recorded) == 0;
}

// A product map with the market inputs every pricer reads.
inline ParamValues Market(double S, double K, double r, double T, double sigma, double q)
{
    ParamValues v;
    set_param(v, ParamId::Spot, S);
    set_param(v, ParamId::Strike, K);
    set_param(v, ParamId::Rate, r);
    set_param(v, ParamId::Maturity, T);
    set_param(v, ParamId::Volatility, sigma);
    set_param(v, ParamId::Dividend, q);
    return v;
}

inline std::string Describe(const ParamValues& v)
{
    std::ostringstream os;
    os << "S=" << get_param(v, ParamId::Spot) << " K=" << get_param(v, ParamId::Strike)
       << " r=" << get_param(v, ParamId::Rate) << " T=" << get_param(v, ParamId::Maturity)
       << " sigma=" << get_param(v, ParamId::Volatility) << " q=" << get_param(v, ParamId::Dividend);
    return os.str();
}

inline std::string Fields(const PricingResult& r)
{
    std::ostringstream os;
    os << "price=" << r.price << " delta=" << r.delta << " gamma=" << r.gamma << " vega=" << r.vega
       << " theta=" << r.theta << " rho=" << r.rho << " charm=" << r.charm << " vanna=" << r.vanna
       << " speed=" << r.speed;
    return os.str();
}

} // namespace pricing_test

// Numeric check that prints what was expected, found and allowed.
#define EXPECT_CLOSE(found, expected, tol, inputs)                                            \
    do {                                                                                      \
        const double f_ = (found), e_ = (expected), t_ = (tol);                               \
        EXPECT_LE(std::fabs(f_ - e_), t_) << (inputs) << "\n  expected " << e_ << "\n  found    " \
                                          << f_ << "\n  error    " << std::fabs(f_ - e_)     \
                                          << "\n  tolerance " << t_;                          \
    } while (0)

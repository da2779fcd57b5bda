#include "pricing/closed_form/PricingDispatcher.h"

#include "pricing/params/LegConversion.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/FactoryGrid.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing/pde/StructureCalculators.h"

#include <cmath>
#include <memory>

namespace {

double NaNAsZero(double x)
{
    return std::isnan(x) ? 0 : x;
}

const std::vector<double>* Series(const ParamSeries& series, int id)
{
    const auto it = series.find(id);
    return it == series.end() || it->second.empty() ? nullptr : &it->second;
}

std::vector<double> SeriesOrEmpty(const ParamSeries& series, int id)
{
    const auto it = series.find(id);
    return it == series.end() ? std::vector<double>() : it->second;
}

// Longest life the factory grids take (in the trade's years).
const double kMaxYears = 100;

// Grid storage kept per thread for single pricings; its block stores are the
// process's and outlive the thread. The bound is for grids newmat allocated.
const size_t kSinglePricingStorage = 8u << 20;

// The levels of a structure that its payoff jumps or kinks at, the barriers first,
// for the grid to put on nodes.
std::vector<double> GridLevels(int type, const ParamValues& values, const ParamSeries& series)
{
    auto v = [&](int id) { return get_param(values, id); };
    auto first = [&](int id) {
        const auto* s = Series(series, id);
        return s ? s->front() : std::nan("");
    };
    std::vector<double> levels;
    switch (type) {
    case 13:
        levels = {v(ParamId::LowBarrier), v(ParamId::HighBarrier), v(ParamId::LowStrike), v(ParamId::HighStrike)};
        break;
    case 22:
        levels = {first(ParamId::KnockOutLevel), v(ParamId::Strike)};
        break;
    case 23:
        for (int id : {ParamId::KnockOutLevel, ParamId::KnockInLevel})
            if (const auto* s = Series(series, id))
                levels.insert(levels.end(), s->begin(), s->end());
        levels.push_back(v(ParamId::Floor));
        levels.push_back(v(ParamId::CallStrike));
        break;
    case 24:
        levels = {first(ParamId::KnockOutLevel), first(ParamId::KnockInLevel)};
        break;
    case 25:
        levels = {first(ParamId::KnockInLevel), v(ParamId::LowStrike), v(ParamId::HighStrike)};
        break;
    default:
        levels = {v(ParamId::LowStrike), v(ParamId::Strike), v(ParamId::HighStrike)};
        break;
    }
    levels.push_back(v(ParamId::Spot));
    return levels;
}

} // namespace

Calculator_PDE* create_pde_calculator(int type, const ParamValues& values, const ParamSeries& series)
{
    switch (type) {
    case 13: case 22: case 23: case 24: case 25: case 28: case 29:
        break;
    default:
        return nullptr;
    }
    if (!CheckMarketInputs(values).empty())
        return nullptr;
    auto v = [&](int id) { return get_param(values, id); };

    PDE_Setup market;
    market.S0 = v(ParamId::Spot);
    market.volatility = v(ParamId::Volatility);
    market.rate = v(ParamId::Rate);
    market.dividend = v(ParamId::Dividend);
    market.T = v(ParamId::Maturity);
    // One time step per open day of the trade: each step is a close (the daily knock-in
    // applied once a close), and an observation's column pays the coupon of its open days.
    market.Nt = GridTimeSteps(values);
    // The solvers rely on 0 < S0 < Smax, sigma > 0 (the inputs check above) and
    // at least one time step; a life too long (or not finite) would not fit a grid.
    if (!(market.S0 > 0) || !std::isfinite(market.S0) || !(market.Nt >= 1) || !(market.T <= kMaxYears))
        return nullptr;
    // A coarse step leaves the payoff's jump at a barrier spread over a node or two: the
    // step is S0 / kStepsPerS0 near the barriers, strikes and S0, with them on nodes, and
    // doubles band by band away from them, where the value is smooth.
    const factory_grid::PriceGrid grid = factory_grid::Concentrated(
        2 * market.S0, market.S0 / factory_grid::kStepsPerS0, GridLevels(type, values, series),
        factory_grid::kCoarseSteps, factory_grid::kBands, market.S0);
    market.Smax = grid.Smax;
    market.Ns = grid.Ns;
    market.nodeSteps = grid.nodeSteps;

    switch (type) {
    case 13: {
        auto* c = new DoubleSharkFin_PDE();
        c->Setup(v(ParamId::LowBarrier), v(ParamId::HighBarrier), v(ParamId::LowStrike),
                 v(ParamId::HighStrike), v(ParamId::LowParticipation), v(ParamId::HighParticipation),
                 v(ParamId::LowRebate), v(ParamId::HighRebate), market, v(ParamId::RebatePayment) > 0.5);
        return c;
    }
    case 22: {
        const auto* knockOut = Series(series, ParamId::KnockOutLevel);
        const auto* coupons = Series(series, ParamId::KnockOutCoupon);
        if (!knockOut || !coupons)
            return nullptr;
        auto* c = new FCN_PDE();
        c->Setup(knockOut->front(), coupons->front(), v(ParamId::Strike),
                 SeriesOrEmpty(series, ParamId::ObservationTimes), market);
        return c;
    }
    case 23: {
        const auto* coupons = Series(series, ParamId::KnockOutCoupon);
        if (!coupons)
            return nullptr;
        double bonus = v(ParamId::BonusCoupon);
        if (std::isnan(bonus))
            bonus = coupons->front();
        auto* c = new Snowball_PDE();
        c->Setup(SeriesOrEmpty(series, ParamId::ObservationTimes),
                 SeriesOrEmpty(series, ParamId::KnockOutLevel), *coupons,
                 SeriesOrEmpty(series, ParamId::KnockInLevel), bonus, NaNAsZero(v(ParamId::Floor)),
                 NaNAsZero(v(ParamId::CallStrike)), NaNAsZero(v(ParamId::CallParticipation)),
                 NaNAsZero(v(ParamId::Form)), NaNAsZero(v(ParamId::KnockedIn)), market);
        return c;
    }
    case 24: {
        const auto* knockIn = Series(series, ParamId::KnockInLevel);
        const auto* knockOut = Series(series, ParamId::KnockOutLevel);
        if (!knockIn || !knockOut)
            return nullptr;
        auto* c = new Phoenix_PDE();
        c->Setup(knockOut->front(), v(ParamId::PhoenixCoupon), knockIn->front(),
                 SeriesOrEmpty(series, ParamId::ObservationTimes), market);
        return c;
    }
    case 25: {
        const auto* knockIn = Series(series, ParamId::KnockInLevel);
        if (!knockIn)
            return nullptr;
        auto* c = new AirBag_PDE();
        c->Setup(knockIn->front(), v(ParamId::LowStrike), v(ParamId::HighStrike),
                 v(ParamId::Participation), market);
        return c;
    }
    case 28:
    case 29: {
        auto* c = new Stairs_PDE();
        if (!std::isnan(v(ParamId::Strike)))
            c->Setup(v(ParamId::LowStrike), v(ParamId::Strike), v(ParamId::HighStrike),
                     v(ParamId::LowPayoff), v(ParamId::Payoff), v(ParamId::HighPayoff),
                     v(ParamId::OptionType), market);
        else // three-level stairs
            c->Setup(v(ParamId::LowStrike), v(ParamId::HighStrike), -1, v(ParamId::LowPayoff),
                     v(ParamId::HighPayoff), -1, v(ParamId::OptionType), market);
        return c;
    }
    default:
        return nullptr;
    }
}

Calculator_PDE* price_with_pde(int type, bool keep, const ParamValues& values,
                               const ParamSeries& series, PricingResult* out, double spot,
                               double years, bool knockedIn, int* status)
{
    std::unique_ptr<Calculator_PDE> calculator(create_pde_calculator(type, values, series));
    if (!calculator && !CheckMarketInputs(values).empty()) {
        if (status)
            *status = PricingMarketInputs;
        return nullptr;
    }
    if (!calculator) {
        if (status)
            *status = PricingNoCalculator;
        return nullptr;
    }
    // A calculator read once here and dropped needs only the grids of its reads, on
    // storage this thread keeps from one pricing to the next.
    if (!keep) {
        thread_local const std::shared_ptr<GridPool> storage = std::make_shared<GridPool>(kSinglePricingStorage);
        calculator->UseBookStorage(storage);
    }
    // Read where the caller reads, by the rule of the book's reads: on the day read a
    // trade not knocked in has that day's close still ahead.
    if (years >= 0)
        calculator->SetReadLife(years);
    // A calculator whose solve failed holds no grids: hand none out.
    if (!calculator->Solve()) {
        if (status)
            *status = PricingSolveFailed;
        return nullptr;
    }
    calculator->create_Greeks(false);
    if (spot < 0)
        spot = calculator->setup.S0;
    if (years < 0)
        years = calculator->setup.T;
    if (out)
        calculator->ReadResults(*out, spot, years, knockedIn);
    if (status)
        *status = PricingOk;
    return keep ? calculator.release() : nullptr;
}

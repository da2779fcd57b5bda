/*
 * Routes a product type to the model that prices it, and turns unit results into position risk.
 * price_product first offers the trade to the finite-difference solvers; when they have no
 * calculator for it, the spot and life overrides are written into the values and a closed form
 * takes over. Failures come back as status codes. scale_greeks must run before
 * hedge_unit_quantities, which reads the signed delta and gamma and overwrites the two quantities.
 */
#include "pricing/closed_form/PricingDispatcher.h"

#include "pricing/closed_form/AccumulatorModels.h"
#include "pricing/closed_form/StructureProducts.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/params/MarketInputs.h"

#include <cmath>
#include <limits>

namespace {

// Price and sensitivities are all linear in the factor, so a field left out here would disagree
// with the scaled price.
void Scale(PricingResult& r, double k)
{
    r.price *= k;
    r.delta *= k;
    r.gamma *= k;
    r.vega *= k;
    r.theta *= k;
    r.rho *= k;
    r.charm *= k;
    r.vanna *= k;
    r.speed *= k;
}

int PriceVanilla(const ParamValues& values, PricingResult& out)
{
    // Both flags must be present, since a NaN would fail the comparisons below and pass for an
    // American put.
    if (values.find(ParamId::OptionType) == values.end() || values.find(ParamId::Exercise) == values.end())
        return PricingVanillaUndefined;
    const bool call = get_param(values, ParamId::OptionType) < 0.5;
    const bool european = get_param(values, ParamId::Exercise) < 0.5;
    if (european) {
        if (call)
            price_european_call(values, out);
        else
            price_european_put(values, out);
    } else {
        if (call)
            price_american_call(values, out);
        else
            price_american_put(values, out);
    }
    return PricingOk;
}

} // namespace

int price_product(ParamValues& values, const ParamSeries& series, PricingResult& out, double spot,
                  double years, bool knockedIn)
{
    if (values.empty())
        return PricingEmptyValues;
    const double structure = get_param(values, ParamId::Structure);
    if (std::isnan(structure))
        return PricingNoStructure;
    // Tested before the cast because converting an infinite or out-of-range double to int is
    // undefined. The cast then drops any fraction.
    if (!(std::fabs(structure) < 1e6))
        return PricingUnknownType;
    const int type = static_cast<int>(structure);
    if (!CheckMarketInputs(values).empty())
        return PricingMarketInputs;

    int status = PricingOk;
    // With keep set to true, a non-null pointer means out is already filled and ownership has
    // passed here, hence the delete.
    if (Calculator_PDE* calculator = price_with_pde(type, true, values, series, &out, spot, years, knockedIn, &status)) {
        delete calculator;
        return PricingOk;
    }
    // A failed solve would leave out as it came (NaN or a stale price): say so.
    if (status == PricingSolveFailed)
        return PricingSolveFailed;

    // Zero or negative means no override. An override changes the caller's values and stays there
    // after the return.
    if (spot > 0 && !set_param(values, ParamId::Spot, spot))
        return PricingOverrideFailed;
    if (years > 0 && !set_param(values, ParamId::Maturity, years))
        return PricingOverrideFailed;
    if (type < 1 || type > 29)
        return PricingUnknownType;

    switch (type) {
    case 1: {
        const int code = PriceVanilla(values, out);
        if (code != PricingOk)
            return code;
        break;
    }
    case 2: case 3: case 4: case 5: case 6: case 7:
        price_combo_two_leg(values, out, type);
        break;
    case 8: case 9:
        price_combo_three_leg(values, out, type);
        break;
    case 10:
        price_asian(values, out);
        break;
    case 11: case 12: case 14: case 15: case 16: case 17: case 18: case 26: case 27:
        price_bump_model(type, values, series, out, knockedIn);
        break;
    case 19: case 20: case 21:
        price_accumulator_or_accrual(type, values, series, out);
        break;
    default: // 13, 22-25, 28, 29: finite differences, no calculator was built
        return PricingNoCalculator;
    }

    if (std::isnan(out.price))
        return PricingNaN;
    // A NaN participation leaves the result unscaled. For type 1, a price of 8 with participation
    // 0.5 becomes 4, and the Greeks halve too.
    const double participation = get_param(values, ParamId::Participation);
    if (!std::isnan(participation) && (type == 1 || type == 10))
        Scale(out, participation);
    return PricingOk;
}

// The direction's sign goes into every output, while delta and gamma stay per unit. With direction
// -1, delta 0.5, quantity 100 and spot 20, delta is -0.5, deltaQuantity -50 and deltaCash -1000.
void scale_greeks(const PricingResult& r, PositionRisk& out, double quantity, int direction,
                  double initialPrice, double spot, double multiplier, double yearDays)
{
    const double s = direction;
    out.value = s * r.price * quantity;
    out.delta = s * r.delta;
    out.deltaQuantity = s * r.delta * quantity;
    out.deltaCash = s * r.delta * quantity * spot;
    out.gamma = s * r.gamma;
    out.gammaQuantity = s * r.gamma * quantity;
    out.gammaCash = quantity * initialPrice * multiplier * s * r.gamma * spot * 0.01;
    out.vega = s * r.vega * quantity * 0.01;
    out.theta = s * r.theta * quantity / yearDays;
    out.rho = s * r.rho * quantity * 0.01;
}

void hedge_unit_quantities(PositionRisk& out, double quantity, double spot, double hedgeLast,
                           double hedgeMultiplier)
{
    // Negated comparisons catch NaN as well as zero, so an unusable quote gives NaN quantities
    // instead of a division by zero.
    if (!(hedgeLast > 0) || !(hedgeMultiplier > 0) || !(spot > 0)) {
        out.deltaQuantity = out.gammaQuantity = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // Spot 100 against a hedge at 50 with multiplier 10 gives 0.2; quantity 1000 at delta 0.5 then
    // needs 100 hedge units.
    const double perHedgeUnit = spot / (hedgeLast * hedgeMultiplier);
    out.deltaQuantity = quantity * out.delta * perHedgeUnit;
    // Change in hedge units for a one percent spot move: with those numbers and gamma 0.02 it is
    // 4.
    out.gammaQuantity = quantity * out.gamma * spot * 0.01 * perHedgeUnit;
}

#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"

class Calculator_PDE;

// Return codes of price_product.
enum PricingStatus {
    PricingOk = 0,
    PricingEmptyValues = -1,       // the values map is empty
    PricingNoStructure = -2,       // parameter 2 is absent
    PricingVanillaUndefined = -3,  // type 1 without parameter 8 or 9
    PricingUnknownType = -4,       // type outside 1 .. 29
    PricingNaN = -5,               // the model left the price NaN (or built nothing)
    PricingOverrideFailed = -6,    // storing a spot or maturity override failed
    PricingNoCalculator = -7,      // finite-difference type without a calculator
    PricingSolveFailed = -8,       // the finite-difference solve rejected its inputs
    PricingMarketInputs = -9,      // volatility, dividend or rate missing, not a number, or
                                   // volatility not above 0 (CheckMarketInputs tells which)
};

// Prices one unit of the product whose type is parameter 2; a product whose
// market inputs cannot be priced with is refused (PricingMarketInputs, out
// left as it came). spot and years
// override parameters 5 and 6 when positive (-1: no override); for a
// finite-difference type the map is left as it is and the grids are read at
// them. knockedIn reads the knocked-in grids, and prices a knock-in barrier as
// its European option.
int price_product(ParamValues& values, const ParamSeries& series, PricingResult& out, double spot,
                  double years, bool knockedIn);

// Builds, solves and reads (when out is given) the calculator of a
// finite-difference type; a negative spot or years reads at the calculator's
// S0 or T. With keep the solved calculator is returned and the caller owns it.
// Null for types without a calculator, for unusable market inputs and when the
// solve fails; status (when given) gets 0, PricingNoCalculator,
// PricingMarketInputs or PricingSolveFailed.
Calculator_PDE* price_with_pde(int type, bool keep, const ParamValues& values,
                               const ParamSeries& series, PricingResult* out, double spot,
                               double years, bool knockedIn, int* status = nullptr);

// A new calculator set up from the maps (not solved), or null (also for
// unusable market inputs).
Calculator_PDE* create_pde_calculator(int type, const ParamValues& values, const ParamSeries& series);

// The risk of a position: quantity n, direction +1 long / -1 short, the
// trade's initial price, the current spot, the contract multiplier and the
// trade's year (TradeYearDays), whose open day theta is counted per.
void scale_greeks(const PricingResult& result, PositionRisk& out, double quantity, int direction,
                  double initialPrice, double spot, double multiplier, double yearDays);

// The desk's risk windows count a position's delta and gamma quantities in
// units of the instrument its hedge orders trade (last hedgeLast, contract
// multiplier hedgeMultiplier): the delta cash over one unit's value, and its
// change for a 1 % move of the underlying. A position hedged through its own
// underlying passes spot and 1. Reads the signed per-unit delta and gamma
// that scale_greeks left in out; NaN quantities without a hedge price.
void hedge_unit_quantities(PositionRisk& out, double quantity, double spot, double hedgeLast,
                           double hedgeMultiplier);

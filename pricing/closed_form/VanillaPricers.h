#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"

// One European leg of a vanilla or a combination.
struct VanillaInput
{
    double S = 100;
    double K = 100;
    double sigma = 0.3;
    double r = 0.05;
    double T = 1;
    double q = 0;
    double weight = 1;
    bool isCall = true;
};

// S, K, sigma, r, T, q and the option type from the map; weight untouched.
void LoadVanillaInput(const ParamValues& values, VanillaInput& leg);

// Black-Scholes-Merton with a continuous dividend yield: all nine fields.
// Vega per 1.00 of volatility, theta per year, rho per 1.00 of rate.
// Below T = 1e-5 only price, delta, vega, rho and vanna are written.
void bsm_call(const VanillaInput& leg, PricingResult& out);
void bsm_put(const VanillaInput& leg, PricingResult& out);
void price_vanilla_leg(const VanillaInput& leg, PricingResult& out);

// A leg from the map priced as call or as put whatever parameter 8 says.
void price_european_call(const ParamValues& values, PricingResult& out);
void price_european_put(const ParamValues& values, PricingResult& out);

// Barone-Adesi-Whaley; Greeks by bump and reprice (charm, vanna, speed untouched).
void price_american_call(const ParamValues& values, PricingResult& out);
void price_american_put(const ParamValues& values, PricingResult& out);

// Weighted sums of European legs: types 2..7 and 8, 9.
void price_combo_two_leg(const ParamValues& values, PricingResult& out, int type);
void price_combo_three_leg(const ParamValues& values, PricingResult& out, int type);

double vanilla_payoff(double quantity, double price, double strike, bool isCall);
// Terminal payoffs of the combinations; legs start from a fresh VanillaInput.
double combo_payoff_two_leg(double quantity, double price, const ParamValues& values, int type);
double combo_payoff_three_leg(double quantity, double price, const ParamValues& values, int type);

// Barone-Adesi-Whaley value with cost of carry b (exposed for the Greeks and tests).
double baw_american_value(bool isCall, double S, double K, double T, double r, double b, double sigma);

#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/params/ProductParams.h"

#include <array>
#include <limits>
#include <memory>
#include <vector>

// A closed-form model of one single-price structure. Models only price;
// their Greeks come from a BumpGreekSet.
class StructureProduct
{
public:
    virtual ~StructureProduct() = default;
    virtual double Price() const = 0;
    virtual double ClosedFormPrice() const { return 0; }
    virtual double Reserved1() const { return 0; }
    virtual double Reserved2() const { return 0; }
};

// Discretely averaged Asian option; phi +1 call, -1 put; n observations
// delta years apart.
class Asian : public StructureProduct
{
public:
    Asian(double S, double K, double r, double T, double sigma, double q, double phi, double n,
          double delta);
    double Price() const override { return ClosedFormPrice(); }
    double ClosedFormPrice() const override;

private:
    double S, K, r, T, sigma, q, phi, n, delta;
};

// Standard single barrier (Reiner-Rubinstein) with a cash rebate of rebate *
// rebateBase (NaN: * S), paid at the hit or, rebateAtExpiry, at expiry. Once the
// spot is through H a knock-out option is worth its rebate as paid then and a
// knock-in option is the European option. Whether the spot is through is decided at
// crossingSpot (NaN: at S): the bumped copies of a live option keep the formula across
// the barrier so that its bumped Greeks stay smooth right next to it.
class Barrier : public StructureProduct
{
public:
    Barrier(double S, double K, double r, double T, double sigma, double q, bool knockIn,
            double optionType, double rebate, double H, double direction,
            double crossingSpot = std::numeric_limits<double>::quiet_NaN(),
            double rebateBase = std::numeric_limits<double>::quiet_NaN(), bool rebateAtExpiry = false);
    double Price() const override { return ClosedFormPrice(); }
    double ClosedFormPrice() const override;
    bool Crossed() const;

private:
    double S, K, r, T, sigma, q;
    bool knockIn;
    double optionType, rebate, H, direction, crossingSpot, rebateBase;
    bool rebateAtExpiry;
};

// European cash-or-nothing, or one-touch paid at the hit or at expiry. A touch whose
// level the spot has reached (at crossingSpot, NaN: at S) pays now, or at expiry
// discounted.
class Digital : public StructureProduct
{
public:
    Digital(double S, double K, double r, double T, double sigma, double q, double optionType,
            double payment, double exercise, double cash,
            double crossingSpot = std::numeric_limits<double>::quiet_NaN());
    double Price() const override { return ClosedFormPrice(); }
    double ClosedFormPrice() const override;
    bool Crossed() const;

private:
    double S, K, r, T, sigma, q, optionType, payment, exercise, cash, crossingSpot;
};

// Range digitals (codes 1, 2) and double touch / no-touch (codes 4, 3). With the spot
// (at crossingSpot, NaN: at S) at or outside L or H a no-touch is worth 0 and a double
// touch its cash at expiry, discounted.
class DoubleDigital : public StructureProduct
{
public:
    DoubleDigital(double S, double L, double H, double r, double T, double sigma, double q,
                  double cash, int code,
                  double crossingSpot = std::numeric_limits<double>::quiet_NaN());
    double Price() const override { return ClosedFormPrice(); }
    double ClosedFormPrice() const override;
    bool Crossed() const;

private:
    double S, L, H, r, T, sigma, q, cash;
    int code;
    double crossingSpot;
};

// Eight copies of one model: base; S-h; S+h; sigma-0.01; sigma+0.01;
// T-1/365; r-0.01; r+0.01, with h = 0.01 * S.
struct BumpGreekSet
{
    enum Member { Base, SpotDown, SpotUp, VolDown, VolUp, TimeDown, RateDown, RateUp };
    std::array<std::unique_ptr<StructureProduct>, 8> models;
    double h = 0;
    bool built = false;

    double PriceOf(Member m) const { return models[m]->Price(); }
};

// Types 10 (Asian) and 14, 15 (Digital) from inputs in constructor order;
// any other type logs and leaves the set unbuilt.
BumpGreekSet BuildBumpSet(int type, const std::vector<double>& inputs);
// price, delta, gamma, vega (per 0.01 vol), theta (per calendar day), rho (per 0.01 rate).
void BumpGreeks(const BumpGreekSet& set, PricingResult& out);

bool price_asian(const ParamValues& values, PricingResult& out);
// Types 11, 12, 14-18, 26, 27; false (out untouched) when no set could be built.
// knockedIn: a knock-in barrier (12) an observed close knocked in, which is then its
// European option whatever the spot.
bool price_bump_model(int type, const ParamValues& values, const ParamSeries& series,
                      PricingResult& out, bool knockedIn = false);

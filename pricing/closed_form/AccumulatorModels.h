#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/closed_form/StructureProducts.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "pricing/params/ProductParams.h"

#include <vector>

// Static portfolios of European vanillas and digitals whose operations give
// the price and each Greek in desk units: vega per volatility point, theta
// per calendar day, rho per rate point.
class StructureProduct2
{
public:
    StructureProduct2() = default;
    StructureProduct2(double S, double K, double r, double T, double sigma, double q)
        : S(S), K(K), r(r), T(T), sigma(sigma), q(q)
    {
    }
    virtual ~StructureProduct2() = default;
    virtual double Price() const = 0;
    virtual double Value() const { return 0; }
    virtual double Reserved1() const { return 0; }
    virtual double Reserved2() const { return 0; }
    virtual double Delta() const { return 0; }
    virtual double Gamma() const { return 0; }
    virtual double Vega() const { return 0; }
    virtual double Theta() const { return 0; }
    virtual double Rho() const { return 0; }

protected:
    double S = 0, K = 0, r = 0, T = 0, sigma = 0, q = 0;
};

// A European leg priced once at construction; optionType < 0.5 call.
class Vanilla : public StructureProduct2
{
public:
    Vanilla(double S, double K, double r, double T, double sigma, double q, double optionType);
    double Price() const override { return result.price; }
    double Delta() const override { return result.delta; }
    double Gamma() const override { return result.gamma; }
    double Vega() const override { return result.vega * 0.01; }
    double Theta() const override { return result.theta / 365; }
    double Rho() const override { return result.rho * 0.01; }
    bool IsCall() const { return leg.isCall; }

private:
    VanillaInput leg;
    PricingResult result;
};

// Accumulator with knock-out level B and leverage L: long the spread between
// K and B, short L times the losing side beyond K.
class Cumulator : public StructureProduct2
{
public:
    Cumulator(double S, double K, double r, double T, double sigma, double q, double B, double L);
    double Price() const override;
    double Value() const override { return Price(); }
    double Delta() const override;
    double Gamma() const override;
    double Vega() const override;
    double Theta() const override;
    double Rho() const override;

    bool AccumulatesPurchases() const { return dir > 0; }
    const Vanilla& FirstLeg() const { return V1; }

private:
    double B, L;
    int dir;
    int putFlag;
    Vanilla V1, V2, V3;
    BumpGreekSet D;
};

// Daily range accrual: for each day a pair of digital calls at Lo and Hi
// paying S * R / 365.
class RangeAccrual : public StructureProduct2
{
public:
    RangeAccrual(double S, double K, double r, double T, double sigma, double q, double Lo, double Hi,
                 double R);
    double Price() const override;
    double Value() const override { return Price(); }
    double Delta() const override;
    double Gamma() const override;
    double Vega() const override;
    double Theta() const override;
    double Rho() const override;

    int Days() const { return static_cast<int>(low.size()); }

private:
    template <class Diff>
    double SumOver(Diff diff) const;

    double Lo, Hi, R;
    bool rejected = false;
    std::vector<BumpGreekSet> low, high;
};

// Type 19 (range accrual), 20 and 21 (accumulators; need series 34).
// Writes price to rho; charm, vanna and speed keep their values.
bool price_accumulator_or_accrual(int type, const ParamValues& values, const ParamSeries& series,
                                  PricingResult& out);

#pragma once

// Shared helpers of the finite-difference tests: standard terms, closed forms, log capture.

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <vector>

#include <gsl/gsl_cdf.h>

#include "foundation/Logger.h"
#include "pricing/pde/FactoryGrid.h"
#include "pricing/pde/PDE_Setup.h"

namespace pdetest {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The factory's grid: Smax = 2 S0, 200 price steps, one time step per trading day.
inline PDE_Setup FactoryMarket(double T = 1.0)
{
    PDE_Setup s;
    s.S0 = 100;
    s.Smax = 200;
    s.volatility = 0.2;
    s.rate = 0.03;
    s.dividend = 0.0;
    s.T = T;
    s.Ns = 200;
    s.Nt = static_cast<int>(T * 252);
    return s;
}

inline PDE_Setup SmallMarket()
{
    PDE_Setup s = FactoryMarket();
    s.Ns = 10;
    s.Nt = 12;
    return s;
}

// The factory's market on a concentrated grid: steps of 1/3 within 5 of the levels the
// solver tests use, steps of 4/3 elsewhere.
inline PDE_Setup ConcentratedMarket()
{
    PDE_Setup s = FactoryMarket();
    const factory_grid::PriceGrid g =
        factory_grid::Concentrated(200, 100 / 300.0, {103, 75, 80, 105, 70, 100, 130, 120, 90, 110}, 4, {{5, 1}}, 1);
    s.Smax = g.Smax;
    s.Ns = g.Ns;
    s.nodeSteps = g.nodeSteps;
    return s;
}

// Monthly observations of 21 trading days over one year.
inline std::vector<double> MonthlyTimes(int months = 12)
{
    std::vector<double> t;
    for (int k = 1; k <= months; ++k)
        t.push_back(k * 21 / 252.0);
    return t;
}

inline double Phi(double x)
{
    return gsl_cdf_ugaussian_P(x);
}

inline double PhiDensity(double x)
{
    return std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI);
}

// Black-Scholes-Merton with continuous dividend yield.
struct BlackScholes
{
    double S, K, r, q, sigma, T;
    double d1() const { return (std::log(S / K) + (r - q + 0.5 * sigma * sigma) * T) / (sigma * std::sqrt(T)); }
    double d2() const { return d1() - sigma * std::sqrt(T); }
    double Call() const { return S * std::exp(-q * T) * Phi(d1()) - K * std::exp(-r * T) * Phi(d2()); }
    double Put() const { return K * std::exp(-r * T) * Phi(-d2()) - S * std::exp(-q * T) * Phi(-d1()); }
    double CallDelta() const { return std::exp(-q * T) * Phi(d1()); }
    double Gamma() const { return std::exp(-q * T) * PhiDensity(d1()) / (S * sigma * std::sqrt(T)); }
    double Vega() const { return S * std::exp(-q * T) * PhiDensity(d1()) * std::sqrt(T); }
    // Change of value per year of elapsed time.
    double CallTheta() const
    {
        return -S * std::exp(-q * T) * PhiDensity(d1()) * sigma / (2 * std::sqrt(T))
               - r * K * std::exp(-r * T) * Phi(d2()) + q * S * std::exp(-q * T) * Phi(d1());
    }
    double CallRho() const { return K * T * std::exp(-r * T) * Phi(d2()); }
    // Cash-or-nothing call paying 1.
    double DigitalCall() const { return std::exp(-r * T) * Phi(d2()); }
};

// Standard barrier options without rebate (Reiner-Rubinstein 1991, Haug 2007 4.17.1).
enum class BarrierKind { DownOutPut, UpOutCall };
inline double HaugBarrier(BarrierKind kind, double S, double X, double H, double T, double r,
                          double q, double sigma)
{
    const double b = r - q;
    const double mu = (b - sigma * sigma / 2) / (sigma * sigma);
    const double vs = sigma * std::sqrt(T);
    const double x1 = std::log(S / X) / vs + (1 + mu) * vs;
    const double x2 = std::log(S / H) / vs + (1 + mu) * vs;
    const double y1 = std::log(H * H / (S * X)) / vs + (1 + mu) * vs;
    const double y2 = std::log(H / S) / vs + (1 + mu) * vs;
    const double phi = kind == BarrierKind::DownOutPut ? -1 : 1;
    const double eta = kind == BarrierKind::DownOutPut ? 1 : -1;
    const double carry = S * std::exp((b - r) * T);
    const double disc = X * std::exp(-r * T);
    const double A = phi * carry * Phi(phi * x1) - phi * disc * Phi(phi * x1 - phi * vs);
    const double B = phi * carry * Phi(phi * x2) - phi * disc * Phi(phi * x2 - phi * vs);
    const double C = phi * carry * std::pow(H / S, 2 * (mu + 1)) * Phi(eta * y1)
                     - phi * disc * std::pow(H / S, 2 * mu) * Phi(eta * y1 - eta * vs);
    const double D = phi * carry * std::pow(H / S, 2 * (mu + 1)) * Phi(eta * y2)
                     - phi * disc * std::pow(H / S, 2 * mu) * Phi(eta * y2 - eta * vs);
    return A - B + C - D;
}

// Sends the process-wide log to a fresh file for the life of the object.
class LogCapture
{
public:
    LogCapture()
    {
        base = dir.filePath("log/pde");
        Logger::Instance().Init(base.toLocal8Bit().constData());
    }

    QString Text() const
    {
        Logger::Instance().Flush();
        QFile f(base + "_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

private:
    QTemporaryDir dir;
    QString base;
};

} // namespace pdetest

#pragma once

#include <limits>

// Price and Greeks of one unit of a product. Units of vega, theta and rho
// depend on the model that filled it; scale_greeks assumes one set for all.
struct PricingResult
{
    double price = std::numeric_limits<double>::quiet_NaN();
    double delta = 0;
    double gamma = 0;
    double vega = 0;
    double theta = 0;
    double rho = 0;
    double charm = 0;
    double vanna = 0;
    double speed = 0;
};

// Value and Greeks of a position (a result scaled by quantity and direction).
struct PositionRisk
{
    double value = 0;
    double delta = 0;
    double deltaQuantity = 0;
    double deltaCash = 0;
    double gamma = 0;
    double gammaQuantity = 0;
    double gammaCash = 0;
    double vega = 0;
    double theta = 0;
    double rho = 0;
};

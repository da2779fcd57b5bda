/*
 * Wraps GSL's standard normal distribution and density, and adds a rational approximation that
 * works out the tail beyond |x| and reflects it for positive x.
 */
#include "pricing/closed_form/NormalDistribution.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <cmath>

double norm_cdf(double x)
{
    return gsl_cdf_ugaussian_P(x);
}

double norm_pdf(double x)
{
    return gsl_ran_gaussian_pdf(x, 1.0);
}

double norm_cdf_hart(double x)
{
    if (std::isnan(x))
        return x;
    const double a = std::fabs(x);
    double tail;
    // The tail is below 1e-290 here, so the result becomes exactly 0 or 1.
    if (a > 37) {
        tail = 0;
    } else {
        const double e = std::exp(-a * a / 2);
        if (a < 7.07106781186547) {
            double num = 3.52624965998911e-02 * a + 0.700383064443688;
            num = num * a + 6.37396220353165;
            num = num * a + 33.912866078383;
            num = num * a + 112.079291497871;
            num = num * a + 221.213596169931;
            num = num * a + 220.206867912376;
            double den = 8.83883476483184e-02 * a + 1.75566716318264;
            den = den * a + 16.064177579207;
            den = den * a + 86.7807322029461;
            den = den * a + 296.564248779674;
            den = den * a + 637.333633378831;
            den = den * a + 793.826512519948;
            den = den * a + 440.413735824752;
            tail = e * num / den;
        } else {
            // A continued fraction evaluated from its innermost term outwards; the last divisor is
            // the square root of 2 pi.
            double f = a + 0.65;
            f = a + 4 / f;
            f = a + 3 / f;
            f = a + 2 / f;
            f = a + 1 / f;
            tail = e / f / 2.506628274631;
        }
    }
    // At x = 0 the tail is 220.2069 / 440.4137, which is 0.5.
    return x > 0 ? 1 - tail : tail;
}

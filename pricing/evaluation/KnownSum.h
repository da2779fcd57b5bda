#pragma once

#include <cmath>
#include <limits>

// A total of the figures that are known. Unknown (NaN) figures stay out of
// it; a total of nothing but unknown figures is unknown itself, so that it
// reads "-" rather than 0.
struct KnownSum
{
    double sum = 0.0;
    bool any = false;

    void Add(double x)
    {
        if (std::isnan(x))
            return;
        sum += x;
        any = true;
    }
    double Value() const { return any ? sum : std::numeric_limits<double>::quiet_NaN(); }
};

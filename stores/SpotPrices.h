#pragma once

#include <QString>

#include <cstdint>

using INSTRUMENT = int64_t;

// An instrument's price to start a form or a leg at: its last tick, else the
// previous close (the tick's, else the stored previous day's); NaN when it
// has none of them.
double LastOrPrevClose(INSTRUMENT id);
// The same for an underlying's code with its market ("600000.SH"); NaN when
// the code names no security.
double UnderlyingSpot(const QString& code);

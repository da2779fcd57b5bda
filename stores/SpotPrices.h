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

// Whether an initial price is plainly another underlying's beside this
// underlying's price: more than twice or under half of it (an earlier day's
// close or a negotiated price stays well within). False when either is no
// usable price.
bool PlainlyAnotherUnderlyingsPrice(double initialPrice, double spot);
// The underlying's price when the initial price (a text as typed, thousands
// separators allowed) is plainly another underlying's; NaN when it may be the
// underlying's own, is no number, or the underlying has no price.
double OtherUnderlyingsSpot(const QString& underlying, const QString& initialPrice);

#pragma once

#include <QString>

#include <cstdint>
#include <limits>

using INSTRUMENT = int64_t;

struct TermsFigures;

// The premium booked with the trade (option_structure's InitialValue); NaN
// when none is stored or it cannot be read (ran, when given, then false).
double BookedPremium(const QString& tradeId, bool* ran = nullptr);

// A new initial price of a booked trade ("建仓完毕"), stored by the one terms
// writer (StoreTradeTerms) with the booked notional: what is left to close is
// the notional the close-outs left over the new price; the booked premium
// stays unless one is given (not NaN). False, nothing written, when a read or
// a statement fails or the close-outs took more than was booked. The
// figures written go to `written` when given.
bool StoreNewInitialPrice(const QString& tradeId, double price, INSTRUMENT underlying,
                          double premium = std::numeric_limits<double>::quiet_NaN(),
                          TermsFigures* written = nullptr);

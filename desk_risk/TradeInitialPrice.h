#pragma once

#include <QString>

#include <cstdint>
#include <limits>

using INSTRUMENT = int64_t;

// Writes a re-priced trade's start figures: transaction_info's underlying
// quantity, option_structure's initial price, initial value and value per
// share, and the "期初价格" parameter row (numbers as the shortest text that
// reads back the same; the quantity whole). All three run; true when all did.
bool UpdateTradeInitialPrice(const QString& tradeId, double underlyingQuantity, double initialPrice,
                             double initialValue, double valuePerShare);

// The premium booked with the trade (option_structure's InitialValue); NaN
// when none is stored or it cannot be read (ran, when given, then false).
double BookedPremium(const QString& tradeId, bool* ran = nullptr);

// A new initial price of a booked trade ("建仓完毕"): the booked quantity, the
// price, the premium per unit and the "期初价格" row, in one transaction. What
// is left to close is the notional the close-outs left over the new price
// (RepriceQuantities); the booked quantity is theirs plus that. The booked
// premium stays, per unit of the booked notional at the new price; a premium
// given (not NaN) replaces it, its "权利金" row with it in the leg's units
// (a percent of the notional in a 百分比 leg). False, nothing
// written, when the booked notional or the close-outs cannot be read, the
// close-outs took more than was booked, or a statement fails.
bool StoreNewInitialPrice(const QString& tradeId, double price, INSTRUMENT underlying,
                          double premium = std::numeric_limits<double>::quiet_NaN());

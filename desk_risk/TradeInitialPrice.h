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

// A new initial price of a booked trade ("建仓完毕"): the booked quantity from
// the booked notional and the price (the one quantity rule), the price, the
// premium per unit and the "期初价格" row, in one transaction. The booked
// premium stays; a premium given (not NaN) replaces it, its "权利金" row with
// it. The close-outs already made keep their quantities, so the quantity left
// is the booked one less theirs. False, nothing written, when the booked
// notional cannot be read or a statement fails.
bool StoreNewInitialPrice(const QString& tradeId, double price, INSTRUMENT underlying,
                          double premium = std::numeric_limits<double>::quiet_NaN());

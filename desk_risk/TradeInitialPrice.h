#pragma once

#include <QString>

// Writes a re-priced trade's start figures: transaction_info's underlying
// quantity, option_structure's initial price, initial value and value per
// share, and the "期初价格" parameter row (numbers as the shortest text that
// reads back the same; the quantity whole). All three run; true when all did.
bool UpdateTradeInitialPrice(const QString& tradeId, double underlyingQuantity, double initialPrice,
                             double initialValue, double valuePerShare);

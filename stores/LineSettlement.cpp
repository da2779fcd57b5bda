/*
 * Picks a day's usable price and moves a futures line's cost to the value at that price, returning
 * the difference as booked profit or loss.
 */
#include "stores/LineSettlement.h"

#include <cmath>

namespace {

bool Usable(double price)
{
    return std::isfinite(price) && price > 0.0;
}

} // namespace

bool SettlementPriceOfQuote(double settle, double close, double& price)
{
    if (Usable(settle)) {
        price = settle;
        return true;
    }
    if (Usable(close)) {
        price = close;
        return true;
    }
    return false;
}

bool SettleFuturesLine(LineToSettle& line, double price, double& booked)
{
    booked = 0.0;
    if (!Usable(price) || line.quantity <= 0)
        return false;
    const double value = price * line.quantity * line.multiplier;
    // Needs the old cost, so it precedes the overwrite: 2 lots x 300 at 4,010 against 2,400,000
    // book 6,000 long, -6,000 short.
    booked = line.isLong ? value - line.cost : line.cost - value;
    line.cost = value;
    return true;
}

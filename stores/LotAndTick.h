#pragma once

#include <QString>

#include <cstdint>

struct Order;
struct SecuInfo;

// What quantity and what price an exchange takes of an order, by board and
// product, in one place: the order checks of the order window, the local
// book and the hedge plan all ask here, so none of them sends what another
// would refuse.
//
// Lots. A Shanghai or Shenzhen stock or fund is bought in lots of 100; a
// 科创板 stock (688, 689) at least 200 shares, then any share, and sold at
// least 200 shares unless the sell takes the whole rest the account holds.
// Other sells go in any quantity (an odd rest may be sold); derivatives,
// repos and the rest trade in any whole number.
struct OrderLot
{
    int32_t least;  // 0 where any quantity goes
    int32_t step;
};
OrderLot LotOf(const SecuInfo& security, uint8_t direction);

// Whether the security is a 科创板 stock.
bool IsStarMarketStock(const SecuInfo& security);

// The reason an exchange refuses the order's quantity; empty when it takes
// it. wholeRest: what the account holds available of the security, the rest
// a 科创板 sell under 200 must take whole (-1 unknown: such a sell is refused).
QString LotRefusalText(const SecuInfo& security, const Order& order, int32_t wholeRest);

// Whether a sell of the whole rest the account holds (wholeRest, -1 unknown)
// is a quantity no lot reaches: a 科创板 rest under 200, another stock's or
// fund's rest that is no whole number of lots (its odd shares go with it).
bool WholeRestOutsideLots(const SecuInfo& security, uint8_t direction, int32_t wholeRest);

// A wanted quantity sized to the board's rule, to the nearest quantity the
// exchange takes (a rest of exactly half a lot rounds down): lots of 100, and
// for a 科创板 stock 200 for anything above 100 and below 200, 0 for 100 or
// less, else the quantity itself; a sell takes the whole rest (wholeRest, -1
// unknown) where that rest lies strictly nearer (WholeRestOutsideLots). The
// caller sizes only what trades in lots (stocks and funds), never derivatives.
int32_t SizeToLot(const SecuInfo& security, uint8_t direction, int32_t wanted, int32_t wholeRest = -1);

// The most the rule takes out of `available` (what funds carry, what may be
// sold): whole lots of 100; for a 科创板 stock all of it from 200 up; a sell
// also the whole rest (WholeRestOutsideLots) where it fits in available.
int32_t LotsWithin(const SecuInfo& security, uint8_t direction, int32_t available, int32_t wholeRest = -1);

// What the account holds available (可用) of a stock or fund; 0 without it.
int32_t AvailableShares(int32_t account, int64_t instrument);

// Ticks. The price step of the security: a repo's own step, else its class's
// (the product's for futures and options: IF 0.2); 0 when none is kept, NaN
// when the class's step is not a number.
double PriceTickOf(const SecuInfo& security);
// Whether the price is a whole number of steps (at least one); a step finer
// than the class's last decimal, or none, takes any price.
bool PriceOnTick(const SecuInfo& security, double price);
// The reason an exchange refuses a price off its step; empty when on it.
QString OffTickText(const SecuInfo& security, double price);
// Whether the book holds the security's price to its step: futures with a
// class record, on their product's step. The order window holds every class
// to its step; what else reaches the book (combination legs, algorithmic
// children) prices other classes from their own quotes.
bool BookHoldsToTick(const SecuInfo& security);
// The price put on the security's step toward `up` (a buy up, a sell down, so
// that the order still meets the quote it was priced from), at least one step;
// a step finer than the class's last decimal puts it on that decimal. A price
// that is not a positive number, or a security without a step, comes back as
// it is.
double PriceOntoTick(const SecuInfo& security, double price, bool up);

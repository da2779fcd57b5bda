#pragma once

#include <QString>

#include <cstdint>

using INSTRUMENT = int64_t;

// How many units of its underlying a trade holds, the one rule every path
// counts with (the booking, 组合定价's 保存, the entry window, the close-out):
// notional / initial price, in contracts (its multiplier) when the underlying
// is a future or an option. Exact to the last digit: 1,000,000 on 3,500 is
// 285.7142857142857, not 285 or 286. NaN when no quantity can be told (no
// positive notional or initial price).
double TradeQuantity(double notional, double initialPrice, INSTRUMENT underlying);
// The same by the underlying's code ("000300.SH"); a code that names no
// security counts in units.
double TradeQuantity(double notional, double initialPrice, const QString& underlyingCode);

// The value of one such unit from a price per unit of the underlying's price
// (what the pricing library gives): times the multiplier of a contract.
double UnitValue(double price, INSTRUMENT underlying);
// The model's value of a whole trade from the pricer's price of one unit of
// the underlying's price: UnitValue x TradeQuantity, the booking's and 保存's
// one premium when the user gives none. NaN without a quantity.
double TradeModelValue(double price, double notional, double initialPrice, INSTRUMENT underlying);

// The booked premium per unit, as option_structure stores it; NaN without a
// quantity.
double PremiumPerUnit(double premium, double quantity);

// A trade's quantities after a new initial price (or notional) once
// close-outs took part of it. What is left to close is the notional they
// left over the new price (in contracts of `multiplier`), the one figure
// the risk windows, the close-out window and the lists count; the booked
// quantity to store is the close-outs' quantities plus that, so that booked
// less close-outs reads it. Close-outs that took the whole notional (to the
// cent) leave exactly 0. Both NaN when the notional, price or multiplier is
// no positive number or the close-outs took more notional than was booked.
struct RepricedQuantities
{
    double booked;
    double left;
};
RepricedQuantities RepriceQuantities(double bookedNotional, double price, double multiplier, double closedQuantity,
                                     double closedNotional);

class OptionStructure;

// The leg's "权利金" as the booking stores it, an amount: a leg in percent
// price mode gives that percent of its "名义本金" (a trailing "%" read past);
// NaN when the leg gives none that can be read.
double LegPremiumAmount(const OptionStructure& leg);

// The underlying a leg names ("标的物"); 0 when it names none the desk knows.
INSTRUMENT LegUnderlying(const OptionStructure& leg);

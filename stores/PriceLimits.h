#pragma once

#include <QString>

#include <cstdint>

struct Order;
struct SecuInfo;

// What an exchange takes of an order's price before it reaches the book: a
// price within the day's limits (涨停/跌停). The order checks of the order
// window and the simulated exchange both ask here; lots and ticks are
// LotAndTick's.

// The day's price limits of a security. The feed's ticks carry no limit
// prices, except that a tick standing at its limit (涨停, 跌停) gives that side
// as its last price; the other sides come from the previous close (the
// previous settlement for futures) of the tick of the desk's day, else of the
// previous day's quotes, and the board's rule (BoardLimitRate). NaN on a side
// nothing bounds.
struct DayPriceLimits
{
    double lower;
    double upper;
};
DayPriceLimits DayPriceLimitsOf(const SecuInfo& security);

// The board's limit as a fraction of the previous close: A shares 10 %,
// 创业板 and 科创板 20 %; funds (ETF) 10 %, those of 创业板 and 科创板 20 %;
// the stock index futures 10 % and the treasury futures of 中金所 by product.
// NaN where no rule is kept (commodity futures, options, repos, others).
double BoardLimitRate(const SecuInfo& security);

// The reason an exchange refuses the order's price, outside the day's limits;
// empty when it is within them or no limit is known.
QString PriceBeyondLimitsText(const SecuInfo& security, const Order& order);

#pragma once

#include <cstdint>

// The one rule by which an open futures line is settled at the close of a
// trading day (逐日盯市), for the workstation's running lines and for the
// desk server's counter alike, so that the two sides start a day from the
// same 期初权益:
// - with the day's settlement price (daily_quote: its Settle, else its
//   Close), the line's 持仓盈亏 from its cost enters the balance and its cost
//   moves to the settlement value (price x quantity x multiplier);
// - without one (a day whose 日行情 never came) nothing is booked and the
//   caller says so: the line keeps its cost and its mark, its floating from
//   the cost stays 持仓盈亏 (in 动态权益 and in the new day's 今日盈亏), and the
//   new day's 期初权益 is the balance alone.
// Either way a futures fund starts the day with 期初权益 = its balance.

// The settlement price of a day's quote: its Settle when usable, else its
// Close; false when neither is (NaN stands for a null column).
bool SettlementPriceOfQuote(double settle, double close, double& price);

struct LineToSettle
{
    bool isLong = true;
    int32_t quantity = 0;
    double multiplier = 1.0;
    double cost = 0.0;  // open value: price x quantity x multiplier
};

// Settles the line at `price`: its cost moved there, the 持仓盈亏 booked in
// `booked`. False, with the line unchanged and nothing booked, when the price
// is not a usable one or the line holds nothing.
bool SettleFuturesLine(LineToSettle& line, double price, double& booked);

#pragma once

#include "pricing/closed_form/PricingResult.h"
#include "pricing/evaluation/ObservedState.h"
#include "pricing/params/TradeOTC.h"

#include <QStringList>

#include <cstdint>
#include <string>

class OptionStructure;

// A stored trade on a day, as the books read it that day: one road from its leg
// to its value, taken by the risk windows' loads and the close-out alike.
namespace TradeOnDay {

// The leg's terms, the booking's side (the leg's without a booking) and what the
// stored closes before `date` and the desk's observation row of the day before
// decided (ObservedState::ApplyStoredState): knocked in, knocked out with its
// payment.
ObservedState::StoredState Read(const QString& tradeId, const OptionStructure& leg, std::int32_t date,
                                Trade_OTC& trade, QStringList& notices);

// One unit of the trade valued on `date` at `spot`, as a book made that day values
// it (PDE_Manager::AddTrade and ReadTrade): its life by the book's rule, that day's
// close applied once it is known (a knock-in, a knock-out at its payment), a trade
// knocked in on the knocked-in grids and a knock-in barrier as its European option.
// False when the trade has ended by then or cannot be priced.
bool Value(const Trade_OTC& trade, std::int32_t date, double spot, PricingResult& result);

// The market inputs a desk book on `source` reads for the trade that day, as
// the hedge managers take them when they load it: the curves' volatility at
// the moneyness of `previousClose` (at the money without one), dividend and
// rate at the trade's days to its end; NaN where the curves have none.
struct MarketParams
{
    double volatility;
    double dividend;
    double rate;
};
MarketParams DeskMarketParams(const Trade_OTC& trade, std::int32_t date, const std::string& source,
                              double previousClose);


} // namespace TradeOnDay

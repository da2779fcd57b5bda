/*
 * Rebuilds a stored trade as of one day and prices it on its own. Read fills the Trade_OTC that
 * Value and DeskMarketParams can then take; both put a copy into a temporary PDE_Manager made for
 * the date, so the caller's trade stays unchanged.
 */
#include "pricing/evaluation/TradeOnDay.h"

#include "app/Facade.h"
#include "app/records/TransactionInfoRow.h"
#include "foundation/SqlText.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "stores/Calendar.h"

#include <cmath>

namespace TradeOnDay {

ObservedState::StoredState Read(const QString& tradeId, const OptionStructure& leg, std::int32_t date,
                                Trade_OTC& trade, QStringList& notices)
{
    StoredLegToTrade(leg, trade);
    trade.tradeNo = tradeId.toStdString();
    // The side the books count the value with is the booking's, as they load it.
    TransactionInfoTable booking;
    // A failed query leaves the trade partly filled, with no stored state applied; a query that
    // finds no row goes on with the leg's side.
    if (!booking.Query(QStringLiteral("select * from transaction_info") +
                       BuildWhereClause({tradeId}, {QStringLiteral("tradeid")}) + QStringLiteral(";")))
        return ObservedState::StoredState::Unread;
    // Any text other than "卖", an empty one included, gives 1.
    if (!booking.empty())
        trade.direction = booking.front().Direction == QStringLiteral("卖") ? -1 : 1;
    const Calendar* calendar = GetCalendar();
    const std::int32_t previousDay = calendar ? calendar->PrevTradingDay(date) : 0;
    return ObservedState::ApplyStoredState(trade, previousDay, notices);
}

bool Value(const Trade_OTC& trade, std::int32_t date, double spot, PricingResult& result)
{
    PDE_Manager book("trade on a day", date, 1);
    Trade_OTC held = trade;
    // A book holds no trade without one; valued alone, any will do.
    if (held.book == 0)
        held.book = -1;
    TradeEval_OTC* record = book.AddTrade(held);
    // A null record gives false before ReadTrade is reached, leaving result untouched.
    return record && book.ReadTrade(*record, spot, result);
}

MarketParams DeskMarketParams(const Trade_OTC& trade, std::int32_t date, const std::string& source,
                              double previousClose)
{
    PDE_Manager book("trade on a day", date, 1);
    Trade_OTC held = trade;
    if (held.book == 0)
        held.book = -1;
    const TradeEval_OTC* record = book.AddTrade(held);
    if (!record)
        return {std::nan(""), std::nan(""), std::nan("")};
    const MarketParamValues values = FetchMarketParams(*record, source, date, previousClose);
    // Filled by position: keep the order of MarketParams' fields, since all are doubles and a swap
    // would still compile.
    return {values.volatility, values.dividend, values.rate};
}


} // namespace TradeOnDay

#include "desk_risk/TradeInitialPrice.h"

#include "app/OtcTradeSql.h"
#include "foundation/NumberFormat.h"

bool UpdateTradeInitialPrice(const QString& tradeId, double underlyingQuantity, double initialPrice,
                             double initialValue, double valuePerShare)
{
    // The figures go in exactly as computed: a price typed as 10.123456789
    // must not come back from the database as 10.1235.
    const bool quantity = UpdateTradeUnderlyingQty(tradeId, underlyingQuantity);
    const bool structure = UpdateStructureInitialPriceExact(tradeId, initialPrice, initialValue, valuePerShare);
    const bool param = UpdateOptionStructureParam(tradeId, QStringLiteral("期初价格"),
                                                  StoredNumberText(initialPrice)) == 0;
    return quantity && structure && param;
}

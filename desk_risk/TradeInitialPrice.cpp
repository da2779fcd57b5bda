#include "desk_risk/TradeInitialPrice.h"

#include "app/OtcTradeSql.h"

bool UpdateTradeInitialPrice(const QString& tradeId, double underlyingQuantity, double initialPrice,
                             double initialValue, double valuePerShare)
{
    const bool quantity = UpdateTradeUnderlyingQty(tradeId, underlyingQuantity);
    const bool structure = UpdateStructureInitialPrice(tradeId, initialPrice, initialValue, valuePerShare);
    const bool param =
        UpdateOptionStructureParam(tradeId, QStringLiteral("期初价格"), QString::number(initialPrice, 'g', 6)) == 0;
    return quantity && structure && param;
}

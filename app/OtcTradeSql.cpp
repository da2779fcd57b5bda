#include "app/OtcTradeSql.h"

#include "app/ReferenceSql.h"

QString GetMaxTransactionTradeId()
{
    return QueryMaximumText(QStringLiteral("select max(tradeid) from transaction_info where TradeID like 'T%'"));
}

QString GetMaxStructureTradeId()
{
    return QueryMaximumText(QStringLiteral(
        "select max(TradeID) from (select TradeID from option_structure union select TradeID from "
        "option_structure_tier) structrue where TradeID like 'P%';"));
}

QString GetMaxSettlementId()
{
    return QueryMaximumText(
        QStringLiteral("select max(SettlementID) from termination_info where SettlementID like 'T%';"));
}

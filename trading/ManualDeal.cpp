/*
 * Turns the texts of a hand-typed deal into a Trade and checks the result. Conversion does not
 * report errors: unreadable numbers become 0, and CheckManualTrade, run afterwards, refuses those
 * that matter for the fill.
 */
#include "trading/ManualDeal.h"

#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"

#include <cstdio>

Trade MakeManualTrade(const ManualDealTexts& t)
{
    Trade trade;
    trade.TradingDay = 0;
    trade.TradeNo = t.dealNumber.trimmed().toInt();
    trade.OrderId = t.orderId.trimmed().toLongLong();
    trade.Account = t.account.trimmed().toInt();
    trade.StrategyId = static_cast<int16_t>(t.strategy.trimmed().toInt());
    trade.GroupId = t.group.trimmed().toInt();
    trade.Instrument = GetInstrumentId(t.code.trimmed().toLatin1().constData());
    // A text such as "100.5" is no whole number and gives 0, which the quantity check refuses.
    trade.MatchedQuantity = t.quantity.trimmed().toInt();
    trade.MatchedPrice = t.price.trimmed().toDouble();
    trade.Direction = static_cast<uint8_t>(t.direction);
    trade.Offset = static_cast<uint8_t>(t.offset);
    trade.HedgeFlag = static_cast<uint8_t>(t.hedge);
    trade.CancelFlag = 0;
    trade.TradeTime.FromText(t.date.toLatin1().constData(), t.time.toLatin1().constData(), 0);
    // Keeps the number as typed, cut to the buffer and terminated: " 0012 " gives TradeNo 12 but
    // stays " 0012 " here if it fits.
    std::snprintf(trade.CounterTradeId, sizeof trade.CounterTradeId, "%s", t.dealNumber.toLatin1().constData());
    return trade;
}

// The first failed check decides the text. The code is passed separately because the trade holds
// just its id.
QString CheckManualTrade(const Trade& trade, const QString& codeText)
{
    // A code that only looks valid would file a fill no account can value.
    const SecuInfoManager* securities = GetSecuInfoManager();
    if (trade.Instrument == 0 || !securities || !securities->Find(trade.Instrument))
        return QStringLiteral("错误的证券代码：%1").arg(codeText);
    if (IsDerivative(trade.Instrument)
        && (trade.Offset == OF_None || (IsCffexIndexProduct(trade.Instrument) && trade.HedgeFlag == HF_None)))
        return QStringLiteral("未选择'开平'或'投套'属性");
    // Empty or unreadable fields read as 0: such a deal moves nothing and is refused.
    if (trade.MatchedQuantity <= 0)
        return QStringLiteral("成交数量必须为正整数");
    // Written as a negated comparison so that NaN is refused too; a test for <= 0 would let it
    // through.
    if (!(trade.MatchedPrice > 0))
        return QStringLiteral("成交价格必须大于0");
    return QString();
}

#include "desk_risk/HedgeLine.h"

#include <cmath>

int32_t ParseExposureMode(const QString& text)
{
    if (text == QStringLiteral("账户市值"))
        return EM_AccountValue;
    if (text == QStringLiteral("价差模式"))
        return EM_Spread;
    return EM_ByUnderlying;
}

void RevaluePosition(AccountInstrumentHedge& line, double underlyingLast, double hedgeLast)
{
    line.DeltaUnits = line.Position + line.DeltaQuantity;
    line.Exposure = line.DeltaUnits * underlyingLast;
    line.MarketValue = line.Position * underlyingLast;
    const double p = line.HedgeRef ? hedgeLast : underlyingLast;
    line.HedgePL = line.Position * p + line.CashFlow - line.InitialPosition * line.PreClose;
    line.TotalPL = line.OptionPL + line.HedgePL;
}

void RevalueAccount(AccountInstrumentHedge& line, double accountValue, double underlyingLast, double hedgeLast,
                    double hedgeMultiplier)
{
    if (!line.TradeAcc || std::isnan(accountValue))
        return;
    line.MarketValue = accountValue;
    line.Exposure = accountValue + line.DeltaCash;
    if (line.HedgeRef && hedgeLast > 0 && hedgeMultiplier != 0)
        line.DeltaUnits = line.Exposure / hedgeLast / hedgeMultiplier;
    else if (underlyingLast > 0)
        line.DeltaUnits = line.Exposure / underlyingLast;
    line.HedgePL = line.MarketValue - line.PreMarketValue + line.SellAmount - line.BuyAmount;
    line.TotalPL = line.HedgePL + line.OptionPL;
}

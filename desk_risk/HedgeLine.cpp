#include "desk_risk/HedgeLine.h"

#include <cmath>
#include <limits>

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
    // Units of the hedge instrument need its price: unknown until it has one,
    // never the underlying's units in their place.
    if (line.HedgeRef)
        line.DeltaUnits = hedgeLast > 0 && hedgeMultiplier != 0 ? line.Exposure / hedgeLast / hedgeMultiplier
                                                                : std::numeric_limits<double>::quiet_NaN();
    else if (underlyingLast > 0)
        line.DeltaUnits = line.Exposure / underlyingLast;
    line.HedgePL = line.MarketValue - line.PreMarketValue + line.SellAmount - line.BuyAmount;
    line.TotalPL = line.HedgePL + line.OptionPL;
}

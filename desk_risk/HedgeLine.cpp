#include "desk_risk/HedgeLine.h"

#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"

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

int64_t CombineTradedInstrument(int64_t a, int64_t b)
{
    if (a == 0)
        return b;
    if (b == 0 || a == b)
        return a;
    return HedgeLineValues::kSeveralInstruments;
}

namespace {

// A holding of nothing is worth nothing, priced or not.
double Worth(double position, double price, double multiplier)
{
    return position == 0 ? 0.0 : position * price * multiplier;
}

// Units of the instrument the line's orders trade; NaN without its price.
double UnitsOf(const AccountInstrumentHedge& line, double underlyingLast, double hedgeLast, double hedgeMultiplier)
{
    if (line.HedgeRef)
        return hedgeLast > 0 && hedgeMultiplier > 0 ? line.Exposure / (hedgeLast * hedgeMultiplier)
                                                    : std::numeric_limits<double>::quiet_NaN();
    return underlyingLast > 0 && line.UnderlyingMultiplier > 0
               ? line.Exposure / (underlyingLast * line.UnderlyingMultiplier)
               : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

HedgeHolding* FindHolding(AccountInstrumentHedge& line, int64_t instrument)
{
    for (HedgeHolding& holding : line.Holdings)
        if (holding.Instrument == instrument)
            return &holding;
    return nullptr;
}

void RevaluePosition(AccountInstrumentHedge& line, double underlyingLast, double hedgeLast, double hedgeMultiplier)
{
    // Each holding at its own price: the underlying's shares never at the
    // hedge instrument's price, nor hedge units added to shares.
    // A future or option underlying is held in contracts, like any holding of one.
    double value = Worth(line.Position, underlyingLast, line.UnderlyingMultiplier);
    double pl = value - Worth(line.InitialPosition, line.PreClose, line.UnderlyingMultiplier);
    for (const HedgeHolding& holding : line.Holdings) {
        const double worth = Worth(holding.Position, holding.Last, holding.Multiplier);
        value += worth;
        pl += worth - Worth(holding.InitialPosition, holding.PreClose, holding.Multiplier);
    }
    line.MarketValue = value;
    // Part of the delta is no delta to hedge by: unknown until every trade is valued.
    line.Exposure = line.UnvaluedTrades > 0 ? std::numeric_limits<double>::quiet_NaN() : value + line.DeltaCash;
    line.DeltaUnits = UnitsOf(line, underlyingLast, hedgeLast, hedgeMultiplier);
    line.HedgePL = pl + line.CashFlow;
    line.TotalPL = line.OptionPL + line.HedgePL;
}

void RevalueAccount(AccountInstrumentHedge& line, double accountValue, double underlyingLast, double hedgeLast,
                    double hedgeMultiplier)
{
    if (!line.TradeAcc || std::isnan(accountValue))
        return;
    line.MarketValue = accountValue;
    line.Exposure = line.UnvaluedTrades > 0 ? std::numeric_limits<double>::quiet_NaN() : accountValue + line.DeltaCash;
    // Units of the hedge instrument need its price: unknown until it has one,
    // never the underlying's units in their place; without either price they
    // are unknown too, never the units of an earlier exposure.
    line.DeltaUnits = UnitsOf(line, underlyingLast, hedgeLast, hedgeMultiplier);
    line.HedgePL = line.MarketValue - line.PreMarketValue + line.SellAmount - line.BuyAmount;
    line.TotalPL = line.HedgePL + line.OptionPL;
}

HedgeLineSettings SettingsOf(const AccountInstrumentHedge& line)
{
    HedgeLineSettings s;
    s.AutoHedge = line.AutoHedge;
    s.MaxHedges = line.MaxHedges;
    s.MaxWorking = line.MaxWorking;
    s.MinInterval = line.MinInterval;
    s.VolQuantile = line.VolQuantile;
    s.UpperBound = line.UpperBound;
    s.LowerBound = line.LowerBound;
    s.MoveRatio = line.MoveRatio;
    s.UpperRatio = line.UpperRatio;
    s.LowerRatio = line.LowerRatio;
    s.DeltaCap = line.DeltaCap;
    s.HedgeKind = line.HedgeKind;
    s.ChosenHedgeInstrument = line.ChosenHedgeInstrument;
    s.HedgeInstrument = line.HedgeRef ? line.HedgeRef->Hedge : 0;
    s.OffsetChoice = line.OffsetChoice;
    s.Strategy = line.Strategy;
    s.PriceLevel = line.PriceLevel;
    s.FlatPrice = line.FlatPrice;
    s.FlatQuantity = line.FlatQuantity;
    s.HedgeCount = line.HedgeCount;
    s.LastHedgeTime = line.LastHedgeTime;
    return s;
}

void ApplySettings(AccountInstrumentHedge& line, const HedgeLineSettings& s)
{
    line.AutoHedge = s.AutoHedge;
    line.MaxHedges = s.MaxHedges;
    line.MaxWorking = s.MaxWorking;
    line.MinInterval = s.MinInterval;
    line.VolQuantile = s.VolQuantile;
    line.UpperBound = s.UpperBound;
    line.LowerBound = s.LowerBound;
    line.MoveRatio = s.MoveRatio;
    line.UpperRatio = s.UpperRatio;
    line.LowerRatio = s.LowerRatio;
    line.DeltaCap = s.DeltaCap;
    line.HedgeKind = s.HedgeKind;
    line.ChosenHedgeInstrument = s.ChosenHedgeInstrument;
    line.OffsetChoice = s.OffsetChoice;
    line.Strategy = s.Strategy;
    line.PriceLevel = s.PriceLevel;
    line.FlatPrice = s.FlatPrice;
    line.FlatQuantity = s.FlatQuantity;
    line.HedgeCount = s.HedgeCount;
    line.LastHedgeTime = s.LastHedgeTime;
}

int32_t HedgeKindOfLink(int32_t kind, int64_t hedgeInstrument)
{
    if (kind == 1 || hedgeInstrument == 0)
        return kind;
    return IsDerivative(hedgeInstrument) ? 0 : 2;
}

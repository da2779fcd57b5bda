#include "desk_risk/HedgeLine.h"

#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"

#include <atomic>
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

void AddTradedFigures(HedgeSummary& total, const HedgeSummary& part)
{
    total.TradeCount += part.TradeCount;
    total.Notional += part.Notional;
    total.BuyAmount += part.BuyAmount;
    total.SellAmount += part.SellAmount;
    total.TradedQuantity += part.TradedQuantity;
    total.TradedInstrument = CombineTradedInstrument(total.TradedInstrument, part.TradedInstrument);
    total.CashFlow += part.CashFlow;
    total.UnknownExposureLines += part.UnknownExposureLines;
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

KeptHedgeLine KeepLine(const AccountInstrumentHedge& line)
{
    KeptHedgeLine kept;
    kept.Settings = line.Settings();
    kept.HedgeInstrument = line.HedgeRef ? line.HedgeRef->Hedge : 0;
    kept.HedgeCount = line.HedgeCount;
    kept.LastHedgeTime = line.LastHedgeTime;
    return kept;
}

void ApplyKept(AccountInstrumentHedge& line, const KeptHedgeLine& kept)
{
    line.Settings() = kept.Settings;
    line.HedgeCount = kept.HedgeCount;
    line.LastHedgeTime = kept.LastHedgeTime;
}

namespace {

std::atomic<HedgeClock> hedgeClock{nullptr};

} // namespace

PackedDateTime HedgeClockNow()
{
    const HedgeClock clock = hedgeClock.load();
    return clock ? clock() : PackedDateTime::Now();
}

void SetHedgeClockForTests(HedgeClock clock)
{
    hedgeClock.store(clock);
}

int64_t MillisecondsBetween(const PackedDateTime& from, const PackedDateTime& to)
{
    if (from.IsEmpty())
        return std::numeric_limits<int64_t>::max() / 2;
    return (to.ToTime() - from.ToTime()) * 1000 + (static_cast<int64_t>(to.Millisecond) - from.Millisecond);
}

bool StartHedgeDay(AccountInstrumentHedge& line, const PackedDateTime& now)
{
    if (line.LastHedgeTime.IsEmpty() || line.LastHedgeTime.GetDate() == now.GetDate())
        return false;
    line.HedgeCount = 0;
    line.LastHedgeTime.Clear();
    return true;
}

int32_t HedgeKindOfLink(int32_t kind, int64_t hedgeInstrument)
{
    if (kind == 1 || hedgeInstrument == 0)
        return kind;
    return IsDerivative(hedgeInstrument) ? 0 : 2;
}

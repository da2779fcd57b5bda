/*
 * Derives prices and ratios from a single tick, and the price at which an order would meet the
 * opposite side of the book. Two failure values are kept apart: NaN means the tick lacks the
 * price, while -1.0 from the counter-price functions means there was no usable tick.
 */
#include "stores/TickPrices.h"

#include "foundation/Logger.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <QByteArray>
#include <QString>

#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoPrice = 0.00001;
}

double Tick::GetPrePrice() const
{
    return IsDerivative(Instrument) ? PreSettle : PreClose;
}

// Ask levels run downwards and bid levels upwards: 7 reads AskPrice[2], which is ask 3, and 12
// reads BidPrice[1], which is bid 2.
double Tick::GetPriceAtLevel(int8_t level) const
{
    if (level == BL_Last)
        return Last;
    if (level >= 5 && level <= 9)
        return AskPrice[9 - level];  // 9 is ask 1, 5 is ask 5
    if (level >= 11 && level <= 15)
        return BidPrice[level - 11];
    // Levels 0-4 and 16-20 lie deeper than the five levels a tick holds.
    return kNaN;
}

double Tick::GetPriceForSide(int8_t side, int8_t level) const
{
    if (Status == MS_NotInitialised)
        return kNaN;
    // In these two cases the requested level is ignored and the last price stands in.
    if ((Status == MS_LimitUp && side == Side_Buy) || (Status == MS_LimitDown && side == Side_Sell))
        return Last;
    return GetPriceAtLevel(level);
}

double Tick::GetChangeRatio() const
{
    const double reference = GetPrePrice();
    // Comparisons with NaN are false, so a missing price ends in NaN too. Example: reference 10.00
    // and last 10.50 give 0.05.
    if (reference > 0 && Last > 0)
        return (Last - reference) / reference;
    return kNaN;
}

double Tick::GetAmplitude() const
{
    const double reference = GetPrePrice();
    if (reference > 0 && High > 0 && Low > 0)
        return (High - Low) / reference;
    return kNaN;
}

double CounterPrice(int8_t side, const Tick* tick, double buyOffset, double sellOffset)
{
    if (!tick)
        return -1.0;
    if (tick->Status != MS_Normal) {
        LOG_ERROR("NOT normal:%s %s", GetSecuCodeText(tick->Instrument),
                  tick->UpdateTime.TimeStringMs().toLatin1().constData());
        return -1.0;
    }
    const double ask = tick->AskPrice[0];
    const double bid = tick->BidPrice[0];
    if (side == Side_Buy) {
        // An ask of 10.02 with offset 0.01 gives 10.03. The bid fallback carries no offset, and a
        // NaN quote fails the test like a tiny one.
        if (ask > kNoPrice)
            return ask + buyOffset;
        if (bid > kNoPrice)
            return bid;
        return kNaN;
    }
    if (bid > kNoPrice)
        return bid - sellOffset;
    if (ask > kNoPrice)
        return ask;
    return kNaN;
}

// Works on a private copy, so the store's lock is free again before any pricing or logging. A
// record that Init made but no tick has reached is not normal, and so also gives -1.0.
double CounterPriceOf(int8_t side, INSTRUMENT id)
{
    TickStore* store = TickStore::Instance();
    Tick tick;
    if (!store || !store->Get(id, tick))
        return -1.0;
    return CounterPrice(side, &tick, 0.0, 0.0);
}

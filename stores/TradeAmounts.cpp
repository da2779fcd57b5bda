/*
 * Computes margins, traded amounts and repo face amounts from the security information, with -1.0
 * as the answer when the needed record is missing. The Order and Trade methods only choose the
 * inputs: an order uses its ordered quantity and price, a trade its matched ones.
 */
#include "stores/TradeAmounts.h"

#include "app/records/TradingRecords.h"
#include "stores/FeeMarginStore.h"
#include "stores/SecuInfoManager.h"

namespace {

const SecuInfo* FindSecurity(INSTRUMENT instrument)
{
    const SecuInfoManager* manager = GetSecuInfoManager();
    return manager ? manager->Find(instrument) : nullptr;
}

double FaceAmountOf(INSTRUMENT instrument, int32_t quantity)
{
    // The face amount of a reverse repo: 100 per unit.
    return FindSecurity(instrument) ? static_cast<double>(quantity) * 100.0 : -1.0;
}

} // namespace

double CalcMargin(int32_t account, INSTRUMENT instrument, int32_t volume, double price)
{
    const SecuInfo* info = FindSecurity(instrument);
    if (!info)
        return -1.0;
    const double rate = GetMarginRate(instrument, account);
    // Converted first so that the products are formed in double and cannot overflow 32 bits.
    const double q = static_cast<double>(volume);
    switch (info->SecurityClass) {
    case SECU_OPTION:
        // The rate acts as an amount per contract and the price plays no part: 10 at 3000 gives
        // 30000.
        return q * rate;
    case SECU_FUTURES:
        // Example: 2 lots x multiplier 300 x price 4000 x rate 0.12 = 288000.
        if (info->Class)
            return q * info->Class->Multiplier * price * rate;
        return q * price * rate;
    // A known instrument without margin gives 0, distinct from the -1.0 of an unknown one.
    default:
        return 0.0;
    }
}

double TradeAmount(INSTRUMENT instrument, double price, int32_t volume)
{
    const SecuInfo* info = FindSecurity(instrument);
    if (!info || !info->Class)
        return -1.0;
    return static_cast<double>(volume) * price * info->Class->Multiplier;
}

double Order::Margin() const
{
    return CalcMargin(Account, Instrument, Quantity, Price);
}

double Trade::Margin() const
{
    return CalcMargin(Account, Instrument, MatchedQuantity, MatchedPrice);
}

double Order::FaceAmount() const
{
    return FaceAmountOf(Instrument, Quantity);
}

double Trade::FaceAmount() const
{
    return FaceAmountOf(Instrument, MatchedQuantity);
}

#include "trading/OrderReplacement.h"

#include "foundation/ReturnStats.h"
#include "stores/LotAndTick.h"
#include "stores/SecuInfoManager.h"

namespace {

const SecuInfo* FindSecurity(INSTRUMENT id)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->Find(id) : nullptr;
}

// What the account could sell of the security once the original is off the
// book: what is available, with the original's rest given back for a sell.
int32_t RestAfterCancel(const Order& order, int32_t originalRest)
{
    return AvailableShares(order.Account, order.Instrument) + (order.Direction == Side_Sell ? originalRest : 0);
}

} // namespace

int32_t RestQuantity(const Order& stored)
{
    const SecuInfo* security = FindSecurity(stored.Instrument);
    // Only where the board asks for a lot (any rest of a plain sell is taken).
    if (!security || LotOf(*security, stored.Direction).step <= 0)
        return stored.Unfilled;
    const int32_t wholeRest = stored.Direction == Side_Sell ? RestAfterCancel(stored, stored.Unfilled) : -1;
    return SizeToLot(*security, stored.Direction, stored.Unfilled, wholeRest);
}

QString ReplacementRefusal(const Order& fresh)
{
    if (fresh.Quantity <= 0)
        return QStringLiteral("剩余数量不足一手");
    if (!(fresh.Price > 0.0))
        return QStringLiteral("委托价格不能小于或等于0!");
    const SecuInfo* security = FindSecurity(fresh.Instrument);
    if (!security)
        return QString();
    if (security->Class && security->Class->Decimals >= 0) {
        const int decimals = security->Class->Decimals;
        if (IsNonZero(RoundToDecimals(fresh.Price, static_cast<unsigned>(decimals)) - fresh.Price))
            return QStringLiteral("委托价格%1不满足小数位数[%2]要求!").arg(fresh.Price, 0, 'f', 6).arg(decimals);
    }
    return OffTickText(*security, fresh.Price);
}

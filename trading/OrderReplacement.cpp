#include "trading/OrderReplacement.h"

#include "foundation/ReturnStats.h"
#include "stores/LotAndTick.h"
#include "stores/SecuInfoManager.h"

#include <algorithm>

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
    // Down, never up: a trader's replacement asks for no more than was left.
    return LotsWithin(*security, stored.Direction, stored.Unfilled, wholeRest);
}

QString LeftOffText(const Order& stored, int32_t rest)
{
    if (rest >= stored.Unfilled)
        return QString();
    return QStringLiteral("委托%1未成交%2，按整手补单%3，其余%4未补单")
        .arg(stored.OrderId)
        .arg(stored.Unfilled)
        .arg(std::max(rest, 0))
        .arg(stored.Unfilled - std::max(rest, 0));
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

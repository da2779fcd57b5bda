#include "stores/OrderEffects.h"

#include "stores/AccountManager.h"
#include "stores/InstrumentIds.h"
#include "stores/RecordConversions.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradeAmounts.h"

#include <algorithm>

namespace {

bool IsOpening(uint8_t securityClass, uint8_t direction, uint8_t offset)
{
    if (IsCashSecurityClass(securityClass))
        return direction == Side_Buy || direction == Side_ReverseRepo || offset == OF_Open;
    return offset == OF_Open;
}

// The fund line an instrument's cash goes through; -1 for classes without one.
int FundLineOf(const SecuInfo& info)
{
    if (IsCashSecurityClass(info.SecurityClass))
        return AT_Stock;
    if (info.SecurityClass == SECU_FUTURES)
        return AT_Futures;
    if (info.SecurityClass == SECU_OPTION)
        return info.Market == MARKET_SSE || info.Market == MARKET_SZSE ? AT_EtfOption : AT_Futures;
    return -1;
}

void Freeze(Fund& fund, double amount)
{
    fund.Frozen += amount;
    fund.Available -= amount;
}

} // namespace

bool IsCashSecurityClass(uint8_t securityClass)
{
    return securityClass == SECU_FUND || securityClass == SECU_STOCK;
}

bool AddsHoldingSellableLater(uint8_t securityClass, uint8_t direction, uint8_t offset)
{
    return IsCashSecurityClass(securityClass) && IsOpening(securityClass, direction, offset);
}

bool IsSellHeldToAvailable(const SecuInfo& security, const Order& order)
{
    return order.Direction == Side_Sell && IsCashSecurityClass(security.SecurityClass)
        && (security.Market == MARKET_SSE || security.Market == MARKET_SZSE) && !IsRepo(order.Instrument);
}

bool ClosesFirst(const SecuInfo& security, const Order& order)
{
    return order.Offset == OF_CloseOldFirst
        && (security.SecurityClass == SECU_FUTURES || security.SecurityClass == SECU_OPTION);
}

int32_t AvailableToClose(const Order& order)
{
    AccountManager* accounts = AccountManager::Instance();
    Position1 line;
    PositionSlotOfOrder(order.Direction, OF_Close, order.HedgeFlag, line);
    TradeAccount* account = accounts ? accounts->LocalAccounts().Find(order.Account) : nullptr;
    Position1* held = account ? account->FindPosition(order.Instrument, line.Slot) : nullptr;
    return held ? std::max(accounts->LocalAccounts().Read(*held).Available, 0) : 0;
}

void PositionSlotOfOrder(uint8_t direction, uint8_t offset, uint8_t hedgeFlag, Position1& delta)
{
    const bool longSide = (direction == Side_Buy && offset == OF_Open)
        || (direction == Side_Sell && IsClosingOffset(offset));
    delta.Slot = PositionSlotOf(longSide, static_cast<int8_t>(hedgeFlag));
}

void Order::CalcSubmitEffect(const SecuInfo& info, Fund& fund, Position1& position) const
{
    fund.Account = Account;
    position.Account = Account;
    position.Instrument = Instrument;

    const uint8_t cls = info.SecurityClass;
    const bool cash = IsCashSecurityClass(cls);
    const bool opening = IsOpening(cls, Direction, Offset);
    const double q = static_cast<double>(Quantity);

    if (!cash)
        PositionSlotOfOrder(Direction, Offset, HedgeFlag, position);
    if (!opening) {
        position.Available -= Quantity;
        position.Frozen += Quantity;
    }
    position.Unfilled += Quantity;

    const int line = FundLineOf(info);
    if (line < 0)
        return;  // no fund line for this class
    fund.AccountType = static_cast<uint8_t>(line);

    if (cash) {
        if (Direction == Side_Buy)
            Freeze(fund, q * Price);
        else if (Direction == Side_ReverseRepo)
            Freeze(fund, FaceAmount());
    } else if (cls == SECU_FUTURES) {
        if (opening)
            Freeze(fund, Margin());
    } else {  // options
        const double m = GetContractMultiplier(Instrument);
        if (Direction == Side_Buy)
            Freeze(fund, q * Price * m);  // premium, to open or to close
        else if (opening && (Direction == Side_Sell || Direction == Side_Exercise))
            Freeze(fund, Margin());
    }
}

void Trade::CalcFillEffect(const Order& order, Fund& fund, Position1& position) const
{
    fund.Account = order.Account;
    position.Account = order.Account;
    position.Instrument = order.Instrument;
    const SecuInfoManager* manager = GetSecuInfoManager();
    const SecuInfo* info = manager ? manager->Find(order.Instrument) : nullptr;
    if (!info)
        return;

    const uint8_t cls = info->SecurityClass;
    const bool cash = IsCashSecurityClass(cls);
    const bool opening = IsOpening(cls, order.Direction, order.Offset);
    const double q = static_cast<double>(MatchedQuantity);
    const double p = order.Price;
    const double t = MatchedPrice;

    if (!cash)
        PositionSlotOfOrder(order.Direction, order.Offset, order.HedgeFlag, position);
    if (opening) {
        position.Total += MatchedQuantity;
        position.Unfilled -= MatchedQuantity;
        // A cash security bought today can be sold only on a later day.
        if (!cash)
            position.Available += MatchedQuantity;
    } else {
        position.Total -= MatchedQuantity;
        position.Unfilled -= MatchedQuantity;
        position.Frozen -= MatchedQuantity;
    }

    const int line = FundLineOf(*info);
    fund.AccountType = static_cast<uint8_t>(line < 0 ? AT_Stock : line);

    if (cash) {
        if (order.Direction == Side_Buy) {
            fund.Balance -= q * t;
            fund.Frozen -= q * p;
            fund.Available += (p - t) * q;
        } else if (order.Direction == Side_ReverseRepo) {
            const double x = FaceAmount();
            fund.Balance -= x;
            fund.Frozen -= x;
        } else {
            const double x = q * t;
            fund.Balance += x;
            fund.Available += x;
        }
    } else if (cls == SECU_FUTURES) {
        const double margin = Margin();
        if (opening) {
            // What was frozen at the order's price is released; the margin at
            // the fill price is taken. Any difference is cash left free or
            // taken from what is free, never a change of the balance.
            const double frozen = CalcMargin(order.Account, order.Instrument, MatchedQuantity, p);
            fund.Margin += margin;
            fund.Frozen -= frozen;
            fund.Available += frozen - margin;
        } else {
            // Closing releases margin back to what is free; it is not cash
            // received, so the balance stays.
            fund.Margin -= margin;
            fund.Available += margin;
        }
    } else if (cls == SECU_OPTION) {
        const double m = GetContractMultiplier(order.Instrument);
        const bool sellSide = order.Direction == Side_Sell || order.Direction == Side_Exercise;
        if (opening && order.Direction == Side_Buy) {
            fund.Balance -= q * t * m;
            fund.Frozen -= q * p * m;
            fund.Available += (p - t) * q * m;
        } else if (opening && sellSide) {
            const double margin = Margin();
            const double premium = q * t * m;
            fund.Margin += margin;
            fund.Balance += premium;
            fund.Available += premium;
            fund.Frozen -= margin;
        } else if (!opening && order.Direction == Side_Buy) {
            const double margin = Margin();
            fund.Margin -= margin;
            fund.Available += margin + (p - t) * q * m;
            fund.Balance -= q * t * m;
            fund.Frozen -= q * p * m;
        } else if (!opening && sellSide) {
            const double premium = q * t * m;
            fund.Balance += premium;
            fund.Available += premium;
        }
    }
}

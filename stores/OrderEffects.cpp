/*
 * Turns orders and fills into changes of a fund line, a position line and the cost kept for a
 * futures or options line. The submit and fill rules first sort the order into opening or closing
 * and cash, futures or option, then set quantities, then move money between balance, frozen,
 * margin and available. A closing fill reads the line's present cost from the account store
 * through ClosedShare, so CalcFillEffect and FillLineCost both have to run before that fill's cost
 * change is applied. The other functions tell which line an order closes, how much of it may be
 * closed and which part goes first.
 */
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
    // For cash securities the direction decides: a buy or a reverse repo opens whatever its offset
    // says. A cash sell is a close unless it carries OF_Open.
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
    // Options on the two stock exchanges have a fund line of their own; those of other markets
    // share the futures line.
    if (info.SecurityClass == SECU_OPTION)
        return info.Market == MARKET_SSE || info.Market == MARKET_SZSE ? AT_EtfOption : AT_Futures;
    // Callers must test for -1 before casting to the unsigned account type. CalcSubmitEffect stops
    // there, CalcFillEffect falls back to the stock line, and FillLineCost has ruled such classes
    // out beforehand.
    return -1;
}

// Both fields are deltas, so Available may well go below zero here. Whether the account can afford
// the amount is not checked in this step.
void Freeze(Fund& fund, double amount)
{
    fund.Frozen += amount;
    fund.Available -= amount;
}

double MultiplierOf(INSTRUMENT instrument)
{
    // The floor of 1 keeps a multiplier of 0 or less from wiping out or reversing the value of a
    // fill.
    return static_cast<double>(std::max(GetContractMultiplier(instrument), 1));
}

// What the contracts a close takes off its line carry: their share of the
// line's open value and margin, part by part (today's part at its average,
// the earlier part at its own), for at most as many contracts as the line's
// cost is of. The order's own offset names the line and which part goes
// first (CloseTakesTodayFirst).
struct Closed
{
    // The contracts whose cost is known. It can be less than the quantity asked for, and callers
    // have to deal with the rest themselves.
    int32_t quantity = 0;
    double cost = 0.0;
    double margin = 0.0;
    // Today's figures are contained in the three totals above, not additional to them.
    int32_t todayQuantity = 0;
    double todayCost = 0.0;
    double todayMargin = 0.0;
};

// `take` contracts of a part of `quantity` contracts that carry cost and margin.
void TakeShare(int32_t take, int32_t quantity, double cost, double margin, double& takenCost, double& takenMargin)
{
    // The outputs stay untouched here, so callers pass in variables already set to zero.
    if (take <= 0 || quantity <= 0)
        return;
    // Taking the whole part hands over its exact figures, so no rounding remainder is left on a
    // line that has no contracts.
    if (take >= quantity) {
        takenCost = cost;
        takenMargin = margin;
        return;
    }
    // For example, 3 of 10 contracts that carry cost 500000 and margin 60000 take 150000 and
    // 18000.
    const double share = static_cast<double>(take) / quantity;
    takenCost = cost * share;
    takenMargin = margin * share;
}

// Only reads the store. The result is all zeros when there is no store, no quantity or no known
// cost; the callers then book no profit, and a margin release is worked out wholly at the fill
// price.
Closed ClosedShare(const Order& order, int32_t quantity)
{
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts || quantity <= 0)
        return {};
    // Serves only to carry the slot number out of PositionSlotOfOrder.
    Position1 line;
    PositionSlotOfOrder(order.Direction, order.Offset, order.HedgeFlag, line);
    const LineCost held = accounts->ReadLineCost(order.Account, order.Instrument, line.Slot);
    if (held.quantity <= 0)
        return {};
    const SecuInfoManager* manager = GetSecuInfoManager();
    const SecuInfo* info = manager ? manager->Find(order.Instrument) : nullptr;
    // With no security record the oldest contracts go first.
    const bool todayFirst = info && CloseTakesTodayFirst(*info, order.Offset);
    // The cap keeps the earlier part from becoming negative.
    const int32_t today = std::min(held.todayQuantity, held.quantity);
    const int32_t earlier = held.quantity - today;
    Closed closed;
    closed.quantity = std::min(quantity, held.quantity);
    // With 10 contracts held, 4 of them from today, a close of 7 takes 4 of today's and 3 earlier
    // ones when today goes first; otherwise it takes the 6 earlier ones and 1 of today's.
    closed.todayQuantity = todayFirst ? std::min(closed.quantity, today)
                                      : std::max(0, closed.quantity - earlier);
    const int32_t fromEarlier = closed.quantity - closed.todayQuantity;
    TakeShare(closed.todayQuantity, today, held.todayCost, held.todayMargin, closed.todayCost, closed.todayMargin);
    double earlierCost = 0.0;
    double earlierMargin = 0.0;
    // The earlier part is not stored on its own; its cost and margin are the line's totals less
    // today's.
    TakeShare(fromEarlier, earlier, held.cost - held.todayCost, held.margin - held.todayMargin, earlierCost,
              earlierMargin);
    closed.cost = closed.todayCost + earlierCost;
    closed.margin = closed.todayMargin + earlierMargin;
    return closed;
}

// The margin a close gives back: what its contracts took when they opened.
// Contracts the line keeps no cost for (a line a server pushed) give back
// their margin at the fill price.
double ReleasedMargin(const Order& order, const Closed& closed, int32_t quantity, double price)
{
    // A close of 5 on a line with cost for 3 releases the margin kept for those 3 plus CalcMargin
    // of the other 2 at the fill price.
    const int32_t rest = quantity - closed.quantity;
    return closed.margin + (rest > 0 ? CalcMargin(order.Account, order.Instrument, rest, price) : 0.0);
}

} // namespace

bool SeparatesTodaysPart(const SecuInfo& security)
{
    return (security.SecurityClass == SECU_FUTURES || security.SecurityClass == SECU_OPTION)
        && (security.Market == MARKET_SHFE || security.Market == MARKET_INE);
}

bool CloseTakesTodayFirst(const SecuInfo& security, uint8_t offset)
{
    // This test has to come first, since the old-first offset overrides both exchange rules below.
    if (offset == OF_CloseOldFirst)
        return false;
    if (SeparatesTodaysPart(security))
        return offset == OF_CloseToday;
    // The financial futures exchange closes today's contracts first; the
    // others the oldest, unless the order asks for today's.
    return security.Market == MARKET_CFFEX || offset == OF_CloseToday;
}

int32_t TodaysPartOf(const Order& order)
{
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts)
        return 0;
    Position1 line;
    // OF_Close is passed in place of the order's own offset so that an opening order, too, finds
    // the opposite line: short for a buy, long for a sell.
    PositionSlotOfOrder(order.Direction, OF_Close, order.HedgeFlag, line);
    return accounts->ReadLineCost(order.Account, order.Instrument, line.Slot).todayQuantity;
}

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

int32_t ClosableOf(const SecuInfo& security, const Order& order, const Position1& line, int32_t todays,
                   const WorkingCloses& working)
{
    const bool derivative = security.SecurityClass == SECU_FUTURES || security.SecurityClass == SECU_OPTION;
    // The result -1 means that no closing limit applies, while 0 means that nothing may be closed.
    // Callers must keep the two apart.
    if (!derivative || !IsClosingOffset(order.Offset) || (order.Direction != Side_Buy && order.Direction != Side_Sell))
        return -1;
    const int32_t available = std::max(line.Available, 0);
    if (order.Offset == OF_CloseOldFirst || !SeparatesTodaysPart(security))
        return available;
    const int32_t total = std::max(line.Total, 0);
    // The today count arrives separately from the line, so it is held between 0 and the line's
    // total before the split.
    const int32_t today = std::min(std::max(todays, 0), total);
    // Example: total 10, today 4, working closes 2 earlier, 1 today and 5 close-first. Earlier
    // left is 4 and today left is 3; the close-first orders use up all 4 earlier ones and 1 of
    // today's, which leaves 0 and 2.
    int32_t earlierLeft = std::max(total - today - working.earlier, 0);
    int32_t todayLeft = std::max(today - working.today, 0);
    // A working close-first order takes the earlier contracts before today's.
    const int32_t firstFromEarlier = std::min(std::max(working.closeFirst, 0), earlierLeft);
    earlierLeft -= firstFromEarlier;
    todayLeft = std::max(todayLeft - (std::max(working.closeFirst, 0) - firstFromEarlier), 0);
    // The part's remainder is still capped by the available quantity, so the stricter of the two
    // figures wins.
    return std::min(order.Offset == OF_CloseToday ? todayLeft : earlierLeft, available);
}

QString CloseKindText(const SecuInfo& security, uint8_t offset)
{
    if (offset == OF_CloseOldFirst || !SeparatesTodaysPart(security))
        return QStringLiteral("平");
    return offset == OF_CloseToday ? QStringLiteral("平今") : QStringLiteral("平昨");
}

int32_t AvailableToClose(const Order& order)
{
    AccountManager* accounts = AccountManager::Instance();
    Position1 line;
    PositionSlotOfOrder(order.Direction, OF_Close, order.HedgeFlag, line);
    TradeAccount* account = accounts ? accounts->LocalAccounts().Find(order.Account) : nullptr;
    Position1* held = account ? account->FindPosition(order.Instrument, line.Slot) : nullptr;
    // A missing store, account or position gives 0, and so does a negative available quantity.
    return held ? std::max(accounts->LocalAccounts().Read(*held).Available, 0) : 0;
}

void PositionSlotOfOrder(uint8_t direction, uint8_t offset, uint8_t hedgeFlag, Position1& delta)
{
    const bool longSide = (direction == Side_Buy && offset == OF_Open)
        || (direction == Side_Sell && IsClosingOffset(offset));
    // The slot is assigned rather than added, since it names a line. The other fields of the delta
    // stay as they were.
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

    // A cash position keeps the slot the caller gave it.
    if (!cash)
        PositionSlotOfOrder(Direction, Offset, HedgeFlag, position);
    // A close reserves its contracts or shares at once, so that a second order can't count on them
    // too.
    if (!opening) {
        position.Available -= Quantity;
        position.Frozen += Quantity;
    }
    // Openings and closes both count as unfilled; CalcFillEffect takes the quantity off again fill
    // by fill.
    position.Unfilled += Quantity;

    const int line = FundLineOf(info);
    // The position changes above stand even without a fund line; only the money part is skipped.
    if (line < 0)
        return;  // no fund line for this class
    fund.AccountType = static_cast<uint8_t>(line);

    // A cash sell freezes no money, since the shares set aside above already cover it.
    if (cash) {
        if (Direction == Side_Buy)
            Freeze(fund, q * Price);
        else if (Direction == Side_ReverseRepo)
            Freeze(fund, FaceAmount());
    } else if (cls == SECU_FUTURES) {
        // A futures close freezes no money: its contracts are frozen instead, and their margin is
        // still held.
        if (opening)
            Freeze(fund, Margin());
    } else {  // options
        // Premiums are quoted per unit, so buying 2 contracts at 0.05 with a multiplier of 10000
        // freezes 1000.
        const double m = GetContractMultiplier(Instrument);
        if (Direction == Side_Buy)
            Freeze(fund, q * Price * m);  // premium, to open or to close
        else if (opening && (Direction == Side_Sell || Direction == Side_Exercise))
            Freeze(fund, Margin());
    }
}

// Reverses the submit effect for the filled quantity and books the fill itself. Frozen purchase
// money is released at the order's price because it was frozen at that price, while the balance
// moves at the fill price; the difference goes to Available.
void Trade::CalcFillEffect(const Order& order, Fund& fund, Position1& position) const
{
    fund.Account = order.Account;
    position.Account = order.Account;
    position.Instrument = order.Instrument;
    const SecuInfoManager* manager = GetSecuInfoManager();
    const SecuInfo* info = manager ? manager->Find(order.Instrument) : nullptr;
    // Without a security record the deltas carry only the account and instrument, and no amounts.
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
        // Available is left alone, because submitting the close already took the quantity out of
        // it.
        position.Total -= MatchedQuantity;
        position.Unfilled -= MatchedQuantity;
        position.Frozen -= MatchedQuantity;
    }

    const int line = FundLineOf(*info);
    // The fallback keeps -1 from being cast to a meaningless type. No branch below handles such a
    // class, so its amounts stay as they are.
    fund.AccountType = static_cast<uint8_t>(line < 0 ? AT_Stock : line);

    if (cash) {
        if (order.Direction == Side_Buy) {
            // A buy of 100 ordered at 10.00 and filled at 9.90 changes Balance by -990, Frozen by
            // -1000 and Available by +10.
            fund.Balance -= q * t;
            fund.Frozen -= q * p;
            fund.Available += (p - t) * q;
        } else if (order.Direction == Side_ReverseRepo) {
            // A reverse repo is settled by face amount, not by price, so there is no price
            // difference to give back.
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
            // If 5000 was frozen and the fill needs 4900, Margin rises by 4900, Frozen falls by
            // 5000 and Available gains 100.
            fund.Margin += margin;
            fund.Frozen -= frozen;
            fund.Available += frozen - margin;
        } else {
            // A close gives back the margin its contracts took and books
            // (close - open) x quantity x multiplier into the balance as
            // 平仓盈亏; contracts without a known cost book none.
            const Closed closed = ClosedShare(order, MatchedQuantity);
            const double released = ReleasedMargin(order, closed, MatchedQuantity, t);
            // Closing 2 contracts opened at 3000 with multiplier 10 at a price of 3050 gives 61000
            // - 60000 = 1000. A long line gains 1000 and a short one loses it; with 6000 margin
            // released, Available rises by 7000 or 5000.
            const double value = t * closed.quantity * MultiplierOf(order.Instrument) - closed.cost;
            const double profit = IsLongSlot(position.Slot) ? value : -value;
            fund.Margin -= released;
            fund.Balance += profit;
            fund.Available += released + profit;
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
            // The premium received raises Balance and Available alike. The margin only moves from
            // Frozen to Margin, so it leaves Available alone.
            const double premium = q * t * m;
            fund.Margin += margin;
            fund.Balance += premium;
            fund.Available += premium;
            fund.Frozen -= margin;
        } else if (!opening && order.Direction == Side_Buy) {
            // The short gives back the margin it took.
            const double margin = ReleasedMargin(order, ClosedShare(order, MatchedQuantity), MatchedQuantity, t);
            fund.Margin -= margin;
            // With margin 3000, order price 0.05, fill price 0.04 and one contract of 10000,
            // Available gains 3000 + 100, Frozen falls by 500 and Balance by 400. No separate
            // profit is booked, since the premiums paid and received already carry it.
            fund.Available += margin + (p - t) * q * m;
            fund.Balance -= q * t * m;
            fund.Frozen -= q * p * m;
        } else if (!opening && sellSide) {
            // A long option holds no margin, so selling it only brings in the premium.
            const double premium = q * t * m;
            fund.Balance += premium;
            fund.Available += premium;
        }
    }
}

bool FillLineCost(const Trade& trade, const Order& order, LineCostDelta& out)
{
    const SecuInfo* info = GetSecuInfoManager() ? GetSecuInfoManager()->Find(order.Instrument) : nullptr;
    if (!info || (info->SecurityClass != SECU_FUTURES && info->SecurityClass != SECU_OPTION))
        return false;
    const int line = FundLineOf(*info);
    Position1 slot;
    PositionSlotOfOrder(order.Direction, order.Offset, order.HedgeFlag, slot);
    // Clears whatever an earlier use left in the result; from here on the function succeeds.
    out = LineCostDelta();
    out.account = order.Account;
    out.instrument = order.Instrument;
    out.slot = slot.Slot;
    out.fundKind = static_cast<uint8_t>(line);
    out.marked = info->SecurityClass == SECU_FUTURES;
    out.multiplier = MultiplierOf(order.Instrument);
    out.price = trade.MatchedPrice;
    const int32_t q = trade.MatchedQuantity;
    if (IsOpening(info->SecurityClass, order.Direction, order.Offset)) {
        out.quantity = q;
        // Two contracts at 3000 with multiplier 10 add a cost of 60000.
        out.cost = trade.MatchedPrice * q * out.multiplier;
        // Only a short option holds margin; a long one paid its premium.
        const bool takesMargin = info->SecurityClass == SECU_FUTURES || order.Direction != Side_Buy;
        out.margin = takesMargin ? trade.Margin() : 0.0;
        out.todayQuantity = out.quantity;
        out.todayCost = out.cost;
        out.todayMargin = out.margin;
    } else {
        // CalcFillEffect uses the same share, so the margin freed on the fund line matches what
        // leaves this line, provided both read it in the same state.
        const Closed closed = ClosedShare(order, q);
        // Only contracts with a known cost are taken off, so the line's cost quantity can't fall
        // below zero.
        out.quantity = -closed.quantity;
        out.cost = -closed.cost;
        out.margin = -closed.margin;
        out.todayQuantity = -closed.todayQuantity;
        out.todayCost = -closed.todayCost;
        out.todayMargin = -closed.todayMargin;
    }
    return true;
}

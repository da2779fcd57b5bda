#include "desk_risk/HedgeOrders.h"

#include "app/records/AccountInstrumentHedge.h"
#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "net/ClientFacade.h"
#include "stores/AccountManager.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/InstrumentIds.h"
#include "stores/LotAndTick.h"
#include "stores/OrderEffects.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/TickStore.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <tuple>
#include <shared_mutex>

namespace {

// Sends and cancels pass under the shared side; a hold takes the other side
// once, so it begins after the last one under way.
std::shared_mutex hedgingGate;
std::atomic<bool> hedgingHeld{false};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const SecuInfo* SecurityOf(INSTRUMENT instrument)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->Find(instrument) : nullptr;
}

// A stock or fund quantity sized to its board's rule (LotAndTick); one the
// security table lacks in lots of 100.
int32_t WholeLots(INSTRUMENT instrument, uint8_t side, int32_t size, int32_t wholeRest = -1)
{
    SecuInfo plain;
    const SecuInfo* security = SecurityOf(instrument);
    return SizeToLot(security ? *security : plain, side, size, wholeRest);
}

// What the rule takes out of an available quantity.
int32_t LotsWithin(INSTRUMENT instrument, uint8_t side, int32_t available, int32_t wholeRest = -1)
{
    SecuInfo plain;
    const SecuInfo* security = SecurityOf(instrument);
    return LotsWithin(security ? *security : plain, side, available, wholeRest);
}

void PostInvalidQuote(INSTRUMENT instrument)
{
    PostRiskNotice(QStringLiteral("%1行情无效，无法平仓").arg(QString::fromLatin1(GetSecuCodeText(instrument))));
}

// A sell cut to what the account can sell; the rest of the exposure stays.
void PostCut(const HedgeOrderInput& in, INSTRUMENT instrument, int32_t wanted, int32_t sent)
{
    const QString code = QString::fromLatin1(GetSecuCode(instrument));
    if (sent == 0)
        PostRiskNotice(QStringLiteral("账户%1的%2无可用数量，不能卖空，对冲卖出%3未发出").arg(in.Account).arg(code).arg(wanted));
    else
        PostRiskNotice(QStringLiteral("账户%1的%2可用数量为%3，对冲卖出由%4减为%5，其余敞口未对冲")
                     .arg(in.Account)
                     .arg(code)
                     .arg(in.Sellable)
                     .arg(wanted)
                     .arg(sent));
}

// Closes told that their offset has nothing to close, by (account,
// instrument, side, offset), until it has again: whatever decides them (a
// line's review, a timed flat, the lines reloaded), they say so once. A flat
// the user asks for is answered every time. A new account store (a new
// login) starts afresh.
using CloseKey = std::tuple<int32_t, INSTRUMENT, uint8_t, uint8_t>;
std::mutex nothingToCloseMutex;
std::set<CloseKey> nothingToCloseSaid;
uint64_t nothingToCloseStore = 0;

std::set<CloseKey>& NothingToCloseSaidUnlocked()
{
    const AccountManager* store = AccountManager::Instance();
    const uint64_t serial = store ? store->Serial() : 0;
    if (serial != nothingToCloseStore) {
        nothingToCloseSaid.clear();
        nothingToCloseStore = serial;
    }
    return nothingToCloseSaid;
}

// True the first time since the close had something to close.
bool FirstNothingToClose(const CloseKey& key)
{
    std::lock_guard<std::mutex> lock(nothingToCloseMutex);
    return NothingToCloseSaidUnlocked().insert(key).second;
}

void SomethingToClose(const CloseKey& key)
{
    std::lock_guard<std::mutex> lock(nothingToCloseMutex);
    NothingToCloseSaidUnlocked().erase(key);
}

// A close cut to what its offset may close; the rest of the exposure stays.
void PostCloseCut(const HedgeOrderInput& in, const Order& order, int32_t closable, int32_t wanted, int32_t sent)
{
    const QString code = QString::fromLatin1(GetSecuCode2(order.Instrument));
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(order.Instrument) : nullptr;
    const QString kind = security ? CloseKindText(*security, order.Offset) : QStringLiteral("平");
    if (sent == 0) {
        const CloseKey key{in.Account, order.Instrument, order.Direction, order.Offset};
        if (FirstNothingToClose(key) || in.SentBy == HO_Flat)
            PostRiskNotice(QStringLiteral("账户%1的%2无可%3数量，对冲平仓%4未发出")
                               .arg(in.Account)
                               .arg(code)
                               .arg(kind)
                               .arg(wanted));
        return;
    }
    PostRiskNotice(QStringLiteral("账户%1的%2可%3数量为%4，对冲平仓由%5减为%6，其余敞口未对冲")
                       .arg(in.Account)
                       .arg(code)
                       .arg(kind)
                       .arg(closable)
                       .arg(wanted)
                       .arg(sent));
}

// An opening cut to what the account's funds carry; the rest of the exposure stays.
void PostFundsCut(const HedgeOrderInput& in, int32_t wanted, int32_t sent)
{
    PostRiskNotice(QStringLiteral("账户%1可用资金%2，对冲开仓由%3减为%4，其余敞口未对冲")
                 .arg(in.Account)
                 .arg(QString::number(in.Carryable.Funds, 'f', 2))
                 .arg(wanted)
                 .arg(sent));
}

// The price a hedge order goes at: the tick's book level, or with level 255
// the best price of its side (NaN without a usable one). A futures price goes
// on its product's step, a buy up and a sell down, so that the book takes it
// and it still meets the quote.
double HedgeOrderPrice(INSTRUMENT instrument, const Tick& tick, bool buy, uint8_t level)
{
    const double quoted = level == 255 ? tick.GetPriceForSide(buy ? 0 : 1, buy ? BL_Ask1 : BL_Bid1)
                                       : tick.GetPriceAtLevel(static_cast<int8_t>(level));
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(instrument) : nullptr;
    return security && BookHoldsToTick(*security) ? PriceOntoTick(*security, quoted, buy) : quoted;
}

// What one unit of the order takes from its fund line, as its acceptance
// would freeze it; `line` gets the fund line.
double TakenPerUnit(const SecuInfo& security, Order order, uint8_t& line)
{
    order.Quantity = 1;
    Fund fund;
    Position1 position;
    order.CalcSubmitEffect(security, fund, position);
    line = fund.AccountType;
    return -fund.Available;
}

template <class Map, class Key>
typename Map::mapped_type TakenOf(const HedgeReservations* taken, const Map HedgeReservations::*map, const Key& key)
{
    if (!taken)
        return {};
    auto it = (taken->*map).find(key);
    return it == (taken->*map).end() ? typename Map::mapped_type{} : it->second;
}

// What the order may still close with its offset, as the exchange checks a
// close: what it may close less the closes planned before it.
int32_t ClosableLeft(const Order& order, const HedgeReservations* taken)
{
    const int32_t planned =
        TakenOf(taken, &HedgeReservations::Closes, std::make_tuple(order.Account, order.Instrument, order.Direction));
    return std::max(MayClose(order) - planned, 0);
}

// The units of the order the account's funds carry; -1 when it takes none.
// A close-first order closes first (which may take funds, an option's
// premium), then opens.
int32_t CarriedUnits(const SecuInfo& security, const Order& order, double& funds, const HedgeReservations* taken)
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return -1;
    const bool splits = ClosesFirst(security, order);
    Order opening = order;
    if (splits)
        opening.Offset = OF_Open;
    uint8_t line = 0;
    const double perOpen = TakenPerUnit(security, opening, line);
    const double perClose = splits ? TakenPerUnit(security, order, line) : 0.0;
    if (!(perOpen > 0.0))
        return -1;  // takes nothing, or no price to tell
    Fund* fund = store->LocalAccounts().FindFund(order.Account, line);
    if (!fund)
        return -1;
    funds = store->LocalAccounts().Read(*fund).Available -
            TakenOf(taken, &HedgeReservations::Funds, std::make_pair(order.Account, line));
    double left = std::max(funds, 0.0);
    double units = 0.0;
    if (splits) {
        double closes = ClosableLeft(order, taken);
        if (perClose > 0.0)
            closes = std::min(closes, std::floor(left / perClose + 1e-9));
        units += closes;
        left -= closes * std::max(perClose, 0.0);
    }
    units += std::floor(left / perOpen + 1e-9);
    units = std::min(units, 2e9);
    const int32_t carried = static_cast<int32_t>(units);
    return IsCashSecurityClass(security.SecurityClass) ? LotsWithin(security, order.Direction, carried) : carried;
}

} // namespace

void PostRiskNotice(const QString& text)
{
    SysInfo info(SIS_Risk, 4 /* 风控 */, ToLocal8(text).constData());
    info.Level = SIL_Information;
    SysInfo::Post(info);
}

HedgeOrderInput::Carry FundsCarry(int32_t account, INSTRUMENT instrument, const Tick& tick, uint8_t level,
                                  uint8_t offset, const HedgeReservations* taken)
{
    HedgeOrderInput::Carry carry;
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(instrument) : nullptr;
    if (!security)
        return carry;
    for (const bool buy : {true, false}) {
        Order order;
        order.Account = account;
        order.Instrument = instrument;
        order.Direction = buy ? Side_Buy : Side_Sell;
        order.Offset = offset;
        order.Price = HedgeOrderPrice(instrument, tick, buy, level);
        if (IsDerivative(instrument))
            order.HedgeFlag = HF_Speculation;
        (buy ? carry.Buy : carry.Sell) = CarriedUnits(*security, order, carry.Funds, taken);
        // A close (平, 平今) closes what the account holds on the other side
        // and nothing beyond it: a counter would refuse the order.
        if (IsClosingOffset(order.Offset) && !ClosesFirst(*security, order)) {
            const int32_t closable = ClosableLeft(order, taken);
            (buy ? carry.BuyClose : carry.SellClose) = closable;
            if (closable > 0)
                SomethingToClose(CloseKey{account, instrument, order.Direction, order.Offset});
        }
    }
    return carry;
}

bool SellsOnlyWhatIsHeld(INSTRUMENT instrument)
{
    // The exchange's own rule; an instrument the security table lacks is
    // judged by the market and class its id carries.
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* known = securities ? securities->Find(instrument) : nullptr;
    SecuInfo security;
    if (known) {
        security = *known;
    } else {
        security.Market = static_cast<uint8_t>(MarketOfId(instrument));
        security.SecurityClass = SecurityClassOfId(instrument);
    }
    if (security.SecurityClass == SECU_UNKNOWN)
        security.SecurityClass = SecurityClassOfId(instrument);
    Order sell;
    sell.Instrument = instrument;
    sell.Direction = Side_Sell;
    return IsSellHeldToAvailable(security, sell);
}

int32_t AvailableToSell(int32_t account, INSTRUMENT instrument)
{
    return AvailableShares(account, instrument);
}

bool ReadHedgeTick(const HedgeLink& link, Tick& out)
{
    return ReadHedgeLinkTick(link, out);
}

HedgeOrderInput TakeHedgeOrderInput(const AccountInstrumentHedge& line, const HedgeReservations* taken)
{
    HedgeOrderInput in;
    in.Account = line.Account;
    in.Strategy = line.Strategy;
    in.HedgeKind = line.HedgeKind;
    in.PriceLevel = line.PriceLevel;
    in.OffsetChoice = line.OffsetChoice;
    in.Exposure = line.Exposure;
    in.Underlying = line.Underlying;
    if (line.HedgeRef) {
        in.HasHedgeRef = true;
        in.HedgeInstrument = line.HedgeRef->Hedge;
        in.HedgeMultiplier = line.HedgeRef->Multiplier;
        in.HasTick = ReadHedgeTick(*line.HedgeRef, in.OrderTick);
    } else {
        in.HasTick = TickStore::ReadStored(line.UnderlyingTick, in.OrderTick);
    }
    const INSTRUMENT instrument = OrderInstrumentOf(in);
    if (SellsOnlyWhatIsHeld(instrument))
        in.Sellable = std::max(AvailableToSell(line.Account, instrument) -
                                   TakenOf(taken, &HedgeReservations::Sells, std::make_pair(line.Account, instrument)),
                               0);
    if (in.HasTick)
        in.Carryable = FundsCarry(line.Account, instrument, in.OrderTick, in.PriceLevel,
                                  IsDerivative(instrument) ? in.OffsetChoice : 0, taken);
    return in;
}

INSTRUMENT OrderInstrumentOf(const HedgeOrderInput& in)
{
    return in.HasHedgeRef ? in.HedgeInstrument : in.Underlying;
}

void ReserveHedgeOrder(const HedgeOrderInput& in, int32_t quantity, HedgeReservations& taken)
{
    if (quantity == 0 || !in.HasTick)
        return;
    const INSTRUMENT instrument = OrderInstrumentOf(in);
    const uint8_t offset = IsDerivative(instrument) ? in.OffsetChoice : 0;
    std::unique_ptr<Order> order = MakeHedgeOrder(instrument, in.OrderTick, quantity, -1.0, in.Account,
                                                  in.Strategy, in.PriceLevel, offset, in.Sellable);
    if (!order)
        return;
    taken.Sides[{in.Account, instrument}] |= order->Direction == Side_Buy ? 1 : 2;
    if (order->Direction == Side_Sell && in.Sellable >= 0)
        taken.Sells[{in.Account, instrument}] += order->Quantity;
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(instrument) : nullptr;
    if (!security)
        return;
    const bool splits = ClosesFirst(*security, *order);
    const bool closing = splits || IsClosingOffset(order->Offset);
    int32_t closes = 0;
    if (closing) {
        closes = std::min(ClosableLeft(*order, &taken), order->Quantity);
        taken.Closes[std::make_tuple(in.Account, instrument, order->Direction)] += closes;
    }
    Order opening = *order;
    if (splits)
        opening.Offset = OF_Open;
    uint8_t line = 0;
    const double perOpen = std::max(TakenPerUnit(*security, opening, line), 0.0);
    const double perClose = closes > 0 ? std::max(TakenPerUnit(*security, *order, line), 0.0) : 0.0;
    const int32_t opens = splits ? order->Quantity - closes : closing ? 0 : order->Quantity;
    const double amount = perClose * closes + perOpen * opens;
    if (std::isfinite(amount) && amount > 0)
        taken.Funds[{in.Account, line}] += amount;
}

double PlannedHedgePrice(const HedgeOrderInput& in, bool buy)
{
    return in.HasTick ? HedgeOrderPrice(OrderInstrumentOf(in), in.OrderTick, buy, in.PriceLevel) : kNaN;
}

bool PricesCross(uint8_t side, double price, double otherPrice)
{
    if (!(otherPrice > 0))
        return true;
    if (!(price > 0))
        return false;  // no price, no order: SendHedgeOrder says so
    return side == Side_Buy ? price >= otherPrice - 1e-9 : price <= otherPrice + 1e-9;
}

double ExposurePerUnit(const HedgeOrderInput& in)
{
    const double last = in.HasTick ? in.OrderTick.Last : kNaN;
    const double multiplier = in.HasHedgeRef ? in.HedgeMultiplier : GetContractMultiplier(in.Underlying);
    const double perUnit = multiplier * last;
    return perUnit > 0 && std::isfinite(perUnit) ? perUnit : kNaN;
}

OrderLot HedgeLotUnits(const HedgeOrderInput& in, uint8_t side)
{
    const INSTRUMENT instrument = OrderInstrumentOf(in);
    if (IsDerivative(instrument))
        return OrderLot{0, 1};
    SecuInfo plain;
    const SecuInfo* held = SecurityOf(instrument);
    const SecuInfo& security = held ? *held : plain;
    // The line sizes its sells in the lots of its buys; a 科创板 rest under the
    // least goes whole, so that rest is the least a sell takes.
    const OrderLot lot = LotOf(security, Side_Buy);
    if (side == Side_Sell && IsStarMarketStock(security) && WholeRestOutsideLots(security, side, in.Sellable))
        return OrderLot{in.Sellable, std::max(lot.step, 1)};
    return OrderLot{lot.least, std::max(lot.step, 1)};
}

namespace {

// Quantity (a side's, positive) held to Most, in what the board takes.
int32_t WithinMost(const HedgeOrderInput& in, INSTRUMENT instrument, uint8_t side, int32_t quantity)
{
    if (in.Most < 0 || quantity <= in.Most)
        return quantity;
    return IsDerivative(instrument) ? in.Most
                                    : LotsWithin(instrument, side, in.Most, side == Side_Sell ? in.Sellable : -1);
}

} // namespace

int32_t HedgeOrderQuantity(const HedgeOrderInput& in, uint32_t percent)
{
    const double p = static_cast<double>(percent);
    double q;
    if (in.HasHedgeRef) {
        q = std::round(-(p * in.Exposure * 0.01 / (in.HedgeMultiplier * in.OrderTick.Last)));
    } else {
        const int multiplier = GetContractMultiplier(in.Underlying);
        q = std::trunc(p * in.Exposure * -0.01 / (multiplier * in.OrderTick.Last));
    }
    if (!std::isfinite(q) || std::fabs(q) > 2e9)
        return 0;
    return static_cast<int32_t>(q);
}

int32_t PlanHedgeQuantity(const HedgeOrderInput& in, uint32_t percent, bool* cut)
{
    if (cut)
        *cut = false;
    const INSTRUMENT instrument = OrderInstrumentOf(in);
    int32_t q = HedgeOrderQuantity(in, percent);
    if (q != 0 && !IsDerivative(instrument))  // as MakeHedgeOrder sizes them
        q = q > 0 ? WholeLots(instrument, Side_Buy, q) : -WholeLots(instrument, Side_Sell, -q, in.Sellable);
    if (q != 0)
        q = q > 0 ? WithinMost(in, instrument, Side_Buy, q) : -WithinMost(in, instrument, Side_Sell, -q);
    if (q < 0 && in.Sellable >= 0 && -q > in.Sellable) {
        q = -LotsWithin(instrument, Side_Sell, in.Sellable, in.Sellable);
        if (cut)
            *cut = true;
    }
    // No close beyond what may be closed.
    const int32_t closable = q > 0 ? in.Carryable.BuyClose : in.Carryable.SellClose;
    if (q != 0 && closable >= 0 && std::abs(q) > closable) {
        q = q > 0 ? closable : -closable;
        if (cut)
            *cut = true;
    }
    // No opening beyond what the account's funds carry.
    const int32_t carried = q > 0 ? in.Carryable.Buy : in.Carryable.Sell;
    if (q != 0 && carried >= 0 && std::abs(q) > carried) {
        q = q > 0 ? carried : -carried;
        if (cut)
            *cut = true;
    }
    return q;
}

std::unique_ptr<Order> MakeHedgeOrder(INSTRUMENT instrument, const Tick& tick, int32_t quantity, double price,
                                      int32_t account, int16_t strategy, uint8_t level, uint8_t offset,
                                      int32_t wholeRest)
{
    auto order = std::make_unique<Order>();
    order->Account = account;
    order->StrategyId = strategy;
    order->Instrument = instrument;
    if (quantity > 0) {
        order->Direction = Side_Buy;
        order->Quantity = quantity;
        order->BookLevel = BL_Ask1;
    } else {
        order->Direction = Side_Sell;
        order->Quantity = -quantity;
        order->BookLevel = BL_Bid1;
    }
    order->Price = price > 0 ? price : HedgeOrderPrice(instrument, tick, order->Direction == Side_Buy, level);
    order->Offset = offset;
    if (IsDerivative(instrument)) {
        order->HedgeFlag = HF_Speculation;
        return order;
    }
    // Sized to the board's rule (a 科创板 buy at least 200), so that the
    // exchange takes what the line decides.
    order->Quantity = WholeLots(instrument, order->Direction, order->Quantity,
                                order->Direction == Side_Sell ? wholeRest : -1);
    if (order->Quantity == 0)
        return nullptr;
    return order;
}

void HoldHedging(bool hold)
{
    std::unique_lock<std::shared_mutex> gate(hedgingGate);
    hedgingHeld.store(hold);
}

bool HedgingHeld()
{
    return hedgingHeld.load();
}

HedgingPass::HedgingPass()
{
    hedgingGate.lock_shared();
    held = hedgingHeld.load();
}

HedgingPass::~HedgingPass()
{
    hedgingGate.unlock_shared();
}

bool SendHedgeOrder(const HedgeOrderInput& in, uint32_t percent)
{
    HedgingPass pass;
    return SendHedgeOrder(in, percent, pass);
}

bool SendHedgeOrder(const HedgeOrderInput& in, uint32_t percent, const HedgingPass& pass)
{
    if (pass.Held()) {
        LOG_INFO("Hedge order of account %d held while the exit question is open", in.Account);
        return false;
    }
    if (in.HedgeKind == 1)
        return true;
    const INSTRUMENT instrument = OrderInstrumentOf(in);
    // Without a usable tick there is neither a size nor a price.
    if (!in.HasTick || in.OrderTick.Status == MS_NotInitialised || !(in.OrderTick.Last > 0)) {
        PostInvalidQuote(instrument);
        return false;
    }
    const int32_t q = HedgeOrderQuantity(in, percent);
    if (q == 0 && std::isnan(in.Exposure)) {
        // Not "nothing to trade": the line's delta is not known in full.
        PostRiskNotice(QStringLiteral("账户%1敞口未知，无法计算对冲量").arg(in.Account));
        return false;
    }
    if (q == 0) {
        PostRiskNotice(QStringLiteral("账户%1对冲量为零，无需交易").arg(in.Account));
        return false;
    }
    const uint8_t offset = IsDerivative(instrument) ? in.OffsetChoice : 0;
    std::unique_ptr<Order> order = MakeHedgeOrder(instrument, in.OrderTick, q, -1.0, in.Account, in.Strategy,
                                                  in.PriceLevel, offset, in.Sellable);
    if (!order)
        return false;
    // A book level without a quote gives no price: such an order is not sent.
    if (!(order->Price > 0) || !std::isfinite(order->Price)) {
        PostInvalidQuote(instrument);
        return false;
    }
    // No lot the line's next look would take back.
    order->Quantity = WithinMost(in, instrument, order->Direction, order->Quantity);
    if (order->Quantity == 0)
        return false;
    // No short sale where the account may only sell what it holds: the sell is
    // cut to the available quantity, the rest stays exposure.
    if (order->Direction == Side_Sell && in.Sellable >= 0 && order->Quantity > in.Sellable) {
        const int32_t wanted = order->Quantity;
        order->Quantity = LotsWithin(instrument, Side_Sell, in.Sellable, in.Sellable);
        if (in.TellCut)
            PostCut(in, instrument, wanted, order->Quantity);
        if (order->Quantity == 0)
            return false;
    }
    // Nor does it close more than may be closed.
    const int32_t closable = order->Direction == Side_Buy ? in.Carryable.BuyClose : in.Carryable.SellClose;
    if (closable >= 0 && order->Quantity > closable) {
        const int32_t wanted = order->Quantity;
        order->Quantity = closable;
        if (in.TellCut)
            PostCloseCut(in, *order, closable, wanted, closable);
        if (order->Quantity == 0)
            return false;
    }
    // Nor does it open beyond what the account's funds carry: a counter
    // would refuse the order; the rest stays exposure.
    const int32_t carried = order->Direction == Side_Buy ? in.Carryable.Buy : in.Carryable.Sell;
    if (carried >= 0 && order->Quantity > carried) {
        const int32_t wanted = order->Quantity;
        order->Quantity = carried;
        if (in.TellCut)
            PostFundsCut(in, wanted, carried);
        if (order->Quantity == 0)
            return false;
    }
    // Every child of the order is the sending line's, here and in the day a restart restores.
    order->HedgeUnderlying = in.Underlying;
    order->HedgeSentBy = in.SentBy;
    order->SplitAndSubmit();
    return true;
}

bool SendHedgeOrder(const AccountInstrumentHedge& line, uint32_t percent)
{
    return SendHedgeOrder(TakeHedgeOrderInput(line), percent);
}

void CancelHedgeOrder(ORDER_ID orderId)
{
    HedgingPass pass;
    CancelHedgeOrder(orderId, pass);
}

void CancelHedgeOrder(ORDER_ID orderId, const HedgingPass& pass)
{
    if (pass.Held()) {
        LOG_INFO("Cancel of hedge order %lld held while the exit question is open", static_cast<long long>(orderId));
        return;
    }
    CancelOrder(orderId);
}

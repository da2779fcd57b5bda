#include "stores/SimulatedExchange.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/DayOrderExpiry.h"
#include "stores/FillFees.h"
#include "stores/FillHours.h"
#include "stores/FundPositionTables.h"
#include "stores/OrderEffects.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/LotAndTick.h"
#include "stores/PriceLimits.h"
#include "stores/SecuInfoManager.h"
#include "stores/DeskDay.h"
#include "stores/SimulatedDay.h"
#include "stores/TurnGate.h"
#include "stores/SimulatedDayParts.h"
#include "stores/StatusNames.h"
#include "stores/StoredLines.h"
#include "stores/TickStore.h"
#include "stores/TradeNames.h"
#include "stores/TradingHours.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// ---- handlers --------------------------------------------------------------

// Never destroyed: the application object resets the handlers from its
// destructor, which may run at process exit after this file's statics are gone.
std::mutex& HandlersMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<const ExchangeHandlers>& Installed()
{
    static auto* const handlers = new std::shared_ptr<const ExchangeHandlers>;
    return *handlers;
}

void FileOrder(const Order& order)
{
    if (OrderStore* store = OrderStore::Instance())
        store->UpdateOrder(order);
}

bool FileTrade(const Trade& trade)
{
    OrderStore* store = OrderStore::Instance();
    return !store || store->AddTrade(trade) != nullptr;
}

void FileOrderError(const TradeError& error)
{
    if (OrderStore* store = OrderStore::Instance())
        store->SetOrderError(error);
}

// Every order state and fill the exchange hands on is kept for the day as
// well, so that a restart on the same day finds them again.
void KeepTheDay(ExchangeHandlers& handlers)
{
    auto order = std::move(handlers.order);
    handlers.order = [order](const Order& o) {
        order(o);
        RecordDayOrder(o);
    };
    auto trade = std::move(handlers.trade);
    handlers.trade = [trade](const Trade& t) {
        const bool taken = trade(t);
        if (taken)
            RecordDayTrade(t);
        return taken;
    };
}

std::shared_ptr<const ExchangeHandlers> Handlers()
{
    std::lock_guard<std::mutex> lock(HandlersMutex());
    std::shared_ptr<const ExchangeHandlers>& installed = Installed();
    if (!installed) {
        auto defaults = std::make_shared<ExchangeHandlers>();
        defaults->order = FileOrder;
        defaults->trade = FileTrade;
        defaults->orderError = FileOrderError;
        KeepTheDay(*defaults);
        installed = defaults;
    }
    return installed;
}

const SecuInfo* FindSecurity(INSTRUMENT id)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->Find(id) : nullptr;
}

// Refuses an order as a counter does: the order goes out invalid, then its reason.
void Refuse(const ExchangeHandlers& handlers, Order& order, const QString& reason)
{
    order.Status = OS_Invalid;
    order.Unfilled = 0;
    handlers.order(order);
    TradeError error;
    qstrncpy(error.ErrorText, ToLocal8(reason).constData(), sizeof error.ErrorText);
    error.ErrorTime = PackedDateTime::NowOnToday();
    error.OrderId = order.OrderId;
    handlers.orderError(error);
}

// Orders this book accepted and has not yet filled or cancelled: only those
// can be filled or cancelled here. Each keeps what its fill, its cancel and
// the self-trade check need.
struct WorkingOrder
{
    int32_t account = 0;
    INSTRUMENT instrument = 0;
    uint8_t direction = Side_Buy;
    uint8_t offset = OF_Open;
    double price = 0.0;
    int32_t quantity = 0;
    int32_t unfilled = 0;
    // The closing part of a close-first order, of its whole quantity; -1 for
    // an order that was not split (all of it is of its own offset).
    int32_t closing = -1;
    // The trading day it was accepted on: a day order ends with it.
    int32_t day = 0;
};

std::mutex workingMutex;
std::unordered_map<ORDER_ID, WorkingOrder> workingOrders;

WorkingOrder WorkingOf(const Order& order, int32_t closing)
{
    WorkingOrder working;
    working.account = order.Account;
    working.instrument = order.Instrument;
    working.direction = order.Direction;
    working.offset = order.Offset;
    working.price = order.Price;
    working.quantity = order.Quantity;
    working.unfilled = order.Unfilled;
    working.closing = closing;
    // A night session's order works until the trading day it belongs to ends.
    working.day = order.OrderTime.GetDate() > 0
                      ? TradingHours::TradingDayOf(order.Instrument, order.OrderTime.GetDate(),
                                                   order.OrderTime.GetMsOfDay())
                      : GetToday();
    return working;
}

void RememberWorking(ORDER_ID id, const WorkingOrder& working)
{
    std::lock_guard<std::mutex> lock(workingMutex);
    workingOrders[id] = working;
}

// True, with what the order held on the book, for the one caller that takes
// it off: a fill and a cancel on two threads never both apply.
bool TakeWorking(ORDER_ID id, WorkingOrder& taken)
{
    std::lock_guard<std::mutex> lock(workingMutex);
    const auto found = workingOrders.find(id);
    if (found == workingOrders.end())
        return false;
    taken = found->second;
    workingOrders.erase(found);
    return true;
}

// What is left to close of a close-first order once its filled quantity
// closed first; -1 for an order that was not split.
int32_t ClosingLeft(int32_t closing, int32_t quantity, int32_t unfilled)
{
    return closing < 0 ? -1 : closing - std::min(closing, quantity - unfilled);
}

// An exchange refuses an order that would trade with the account's own: a buy
// at or above a working sell of the same contract, a sell at or below a
// working buy. True with the id of such a working order. Under workingMutex.
bool CrossesOwnWorkingUnlocked(const Order& order, ORDER_ID& crossed)
{
    if (order.Direction != Side_Buy && order.Direction != Side_Sell)
        return false;
    for (const auto& entry : workingOrders) {
        const WorkingOrder& w = entry.second;
        if (w.account != order.Account || w.instrument != order.Instrument || w.direction == order.Direction
            || (w.direction != Side_Buy && w.direction != Side_Sell))
            continue;
        const double buy = order.Direction == Side_Buy ? order.Price : w.price;
        const double sell = order.Direction == Side_Sell ? order.Price : w.price;
        if (buy >= sell) {
            crossed = entry.first;
            return true;
        }
    }
    return false;
}

void Negate(Fund& delta)
{
    delta.InitialEquity = -delta.InitialEquity;
    delta.Balance = -delta.Balance;
    delta.Available = -delta.Available;
    delta.Frozen = -delta.Frozen;
    delta.Margin = -delta.Margin;
}

void Negate(Position1& delta)
{
    delta.Total = -delta.Total;
    delta.Available = -delta.Available;
    delta.Unfilled = -delta.Unfilled;
    delta.Frozen = -delta.Frozen;
}

// ---- what an order ties up --------------------------------------------------

// `quantity` of the order in its parts: with a closing part (closing >= 0)
// first up to `closing` closes, the rest opens (offset 1); without one the
// order is its own one part. Parts of no quantity are left out.
std::vector<Order> PartsOf(const Order& order, int32_t closing, int32_t quantity)
{
    Order first = order;
    if (closing < 0) {
        first.Quantity = quantity;
        return {first};
    }
    std::vector<Order> parts;
    first.Quantity = std::min(closing, quantity);
    if (first.Quantity > 0)
        parts.push_back(first);
    Order rest = order;
    rest.Offset = OF_Open;
    rest.Quantity = quantity - first.Quantity;
    if (rest.Quantity > 0)
        parts.push_back(rest);
    return parts;
}

// Where the part of an order that does not open stands among its deltas.
struct ClosingPart
{
    int index = -1;
    int32_t quantity = 0;
};

// What `quantity` of the order ties up, part by part (see PartsOf): added to
// `fund`, one position delta a part. Returns the last part that does not open.
ClosingPart AddSubmitEffects(const SecuInfo& security, const Order& order, int32_t closing, int32_t quantity,
                             Fund& fund, std::vector<Position1>& positions)
{
    ClosingPart closingPart;
    for (const Order& part : PartsOf(order, closing, quantity)) {
        Position1 delta;
        part.CalcSubmitEffect(security, fund, delta);
        positions.push_back(delta);
        if (part.Offset != OF_Open) {
            closingPart.index = static_cast<int>(positions.size()) - 1;
            closingPart.quantity = part.Quantity;
        }
    }
    return closingPart;
}

// What working orders of the account hold of the line the order would close.
// Under workingMutex.
WorkingCloses WorkingClosesUnlocked(const Order& order)
{
    WorkingCloses working;
    for (const auto& entry : workingOrders) {
        const WorkingOrder& w = entry.second;
        if (w.account != order.Account || w.instrument != order.Instrument || w.direction != order.Direction
            || !IsClosingOffset(w.offset))
            continue;
        if (w.closing >= 0)
            working.closeFirst += ClosingLeft(w.closing, w.quantity, w.unfilled);
        else if (w.offset == OF_CloseToday)
            working.today += w.unfilled;
        else
            working.earlier += w.unfilled;
    }
    return working;
}

// What the order may close now (ClosableOf), the line and its cost read in
// one step. Under workingMutex.
int32_t MayCloseUnlocked(const SecuInfo& security, const Order& order)
{
    AccountManager* accounts = AccountManager::Instance();
    Position1 slot;
    PositionSlotOfOrder(order.Direction, OF_Close, order.HedgeFlag, slot);
    Position1 line;
    LineCost cost;
    if (accounts)
        accounts->ReadLineWithCost(order.Account, order.Instrument, slot.Slot, line, cost);
    return ClosableOf(security, order, line, cost.todayQuantity, WorkingClosesUnlocked(order));
}

// The closing part a close-first order takes: what the account may close,
// up to the order's quantity; -1 for an order that does not split.
int32_t ClosingPartOf(const SecuInfo& security, const Order& order, int32_t closable)
{
    return ClosesFirst(security, order) ? std::min(order.Quantity, std::max(closable, 0)) : -1;
}

// What an accepted order holds in the account store.
struct Hold
{
    int32_t closing = -1;  // the closing part of a close-first order
    AccountManager::OrderHold added;
    // What was added, to be given back when the exchange refuses the order.
    Fund fundDelta;
    std::vector<Position1> positionDeltas;
};

// Refusal texts, as a counter words them.
QString FundsShortText(const SecuInfo& security, double needed, double available)
{
    const QString what = IsCashSecurityClass(security.SecurityClass) ? QStringLiteral("需要资金")
                                                                     : QStringLiteral("需要保证金");
    return QStringLiteral("可用资金不足：%1%2，可用%3")
        .arg(what, QString::number(needed, 'f', 2), QString::number(available, 'f', 2));
}

// A plain close (平, 平今) of a future or option closes no more than the
// account may close with its offset (ClosableOf).
bool ClosesHeldPosition(const SecuInfo& security, const Order& order)
{
    return (order.Offset == OF_Close || order.Offset == OF_CloseToday)
        && (order.Direction == Side_Buy || order.Direction == Side_Sell)
        && (security.SecurityClass == SECU_FUTURES || security.SecurityClass == SECU_OPTION);
}

QString CloseShortText(const SecuInfo& security, uint8_t offset, int32_t closable, int32_t ordered)
{
    const QString kind = CloseKindText(security, offset);
    return QStringLiteral("可%1数量不足：可%1%2，委托%3").arg(kind).arg(std::max(closable, 0)).arg(ordered);
}

// A close the exchange takes: no more than its offset may close. False with
// the reason otherwise. Under workingMutex.
bool HeldToWhatMayCloseUnlocked(const SecuInfo& security, const Order& order, QString& reason)
{
    const int32_t closable = MayCloseUnlocked(security, order);
    if (closable < 0 || order.Quantity <= closable)
        return true;
    LOG_WARN("Close of %d %s in account %d refused: %d may be closed", order.Quantity,
             GetSecuCode(order.Instrument), order.Account, closable);
    reason = CloseShortText(security, order.Offset, closable, order.Quantity);
    return false;
}

// Adds what the order ties up with a counter's checks at acceptance: a held
// sell needs its shares available, a close of a future or option the
// position it closes, an order that takes funds needs them available (a
// closing futures order takes none). False with the reason when
// the order is refused; nothing is then tied up.
bool HoldOrder(AccountManager& accounts, const SecuInfo& security, const Order& order, Hold& hold, QString& reason)
{
    const bool splits = ClosesFirst(security, order);
    if (ClosesHeldPosition(security, order) && !HeldToWhatMayCloseUnlocked(security, order, reason))
        return false;
    // A close-first order splits again when another order closed part of
    // what it meant to close meanwhile.
    for (int attempt = 0; attempt < 100; ++attempt) {
        hold.closing = ClosingPartOf(security, order, MayCloseUnlocked(security, order));
        Fund fund;
        std::vector<Position1> positions;
        const ClosingPart closingPart =
            AddSubmitEffects(security, order, hold.closing, order.Quantity, fund, positions);
        int closingIndex = splits ? closingPart.index : -1;
        int32_t closingQuantity = splits ? closingPart.quantity : 0;
        const bool closes = !splits && ClosesHeldPosition(security, order);
        if (closes || (!splits && IsSellHeldToAvailable(security, order))) {
            closingIndex = 0;
            closingQuantity = order.Quantity;
        }
        fund.Account = order.Account;
        switch (accounts.AddOrderHold(fund, positions, closingIndex, closingQuantity, hold.added)) {
        case AccountManager::HoldResult::Added:
            hold.fundDelta = fund;
            hold.positionDeltas = std::move(positions);
            return true;
        case AccountManager::HoldResult::FundsShort:
            LOG_WARN("Order of %d %s in account %d refused: %.2f needed, %.2f available", order.Quantity,
                     GetSecuCode(order.Instrument), order.Account, -fund.Available, hold.added.fundsAvailable);
            reason = FundsShortText(security, -fund.Available, hold.added.fundsAvailable);
            return false;
        case AccountManager::HoldResult::QuantityShort:
            if (splits)
                continue;
            if (closes) {
                LOG_WARN("Close of %d %s in account %d refused: %d may be closed", order.Quantity,
                         GetSecuCode(order.Instrument), order.Account, hold.added.held);
                reason = CloseShortText(security, order.Offset, hold.added.held, order.Quantity);
                return false;
            }
            LOG_WARN("Sell of %d %s in account %d refused: %d available", order.Quantity,
                     GetSecuCode(order.Instrument), order.Account, hold.added.held);
            reason = QStringLiteral("可用数量不足：委托卖出%1，可用%2").arg(order.Quantity).arg(hold.added.held);
            return false;
        }
    }
    LOG_WARN("Close-first order of %d %s in account %d refused: its position kept changing", order.Quantity,
             GetSecuCode(order.Instrument), order.Account);
    reason = CloseShortText(security, order.Offset, AvailableToClose(order), hold.closing);
    return false;
}

// Gives back what an order held when the exchange refuses it after the
// counter's checks passed.
void ReleaseHold(AccountManager& accounts, Hold& hold)
{
    Negate(hold.fundDelta);
    accounts.AddFundDelta(hold.fundDelta);
    for (Position1& delta : hold.positionDeltas) {
        Negate(delta);
        accounts.AddPositionDelta(delta);
    }
}

// Adds the deltas of an order's parts to the store's lines and shows what
// changed (handlers null: a turn's copy, nothing shown).
void ApplyPartDeltasTo(AccountManager& accounts, const ExchangeHandlers* handlers, const Fund& fundDelta,
                       const std::vector<Position1>& positionDeltas)
{
    Fund* fund = accounts.AddFundDelta(fundDelta);
    if (fund && handlers && handlers->fund)
        handlers->fund(fund);
    for (const Position1& delta : positionDeltas) {
        Position1* position = accounts.AddPositionDelta(delta);
        if (position && handlers && handlers->position)
            handlers->position(position);
    }
}

// The same on the account store's lines.
void ApplyPartDeltas(const ExchangeHandlers& handlers, const Fund& fundDelta,
                     const std::vector<Position1>& positionDeltas)
{
    if (AccountManager* accounts = AccountManager::Instance())
        ApplyPartDeltasTo(*accounts, &handlers, fundDelta, positionDeltas);
}

// A line opened while ticks arrive is marked at the last one at once; before
// any, at its fill price.
double FirstMark(INSTRUMENT instrument, double fillPrice)
{
    Tick tick;
    const TickStore* ticks = TickStore::Instance();
    if (ticks && ticks->Get(instrument, tick) && std::isfinite(tick.Last) && tick.Last > 0.0)
        return tick.Last;
    return fillPrice;
}

// Adds a fill's deltas with what it does to its lines' costs, in one step,
// and shows what changed.
void ApplyFillDeltasTo(AccountManager& accounts, const ExchangeHandlers* handlers, const Fund& fundDelta,
                       const std::vector<Position1>& positionDeltas, const std::vector<LineCostDelta>& costs,
                       const FundDayFigures& figures = FundDayFigures())
{
    std::vector<Position1*> positions;
    Fund* fund = accounts.AddFillDeltas(fundDelta, positionDeltas, costs, positions, figures);
    if (fund && handlers && handlers->fund)
        handlers->fund(fund);
    for (Position1* position : positions)
        if (position && handlers && handlers->position)
            handlers->position(position);
}

void ApplyFillDeltas(const ExchangeHandlers& handlers, const Fund& fundDelta,
                     const std::vector<Position1>& positionDeltas, const std::vector<LineCostDelta>& costs,
                     const FundDayFigures& figures = FundDayFigures())
{
    if (AccountManager* accounts = AccountManager::Instance())
        ApplyFillDeltasTo(*accounts, &handlers, fundDelta, positionDeltas, costs, figures);
}

// The change of the line's cost a fill part makes, when its class keeps one.
void AddLineCost(const Trade& trade, const Order& part, std::vector<LineCostDelta>& costs)
{
    LineCostDelta cost;
    if (!FillLineCost(trade, part, cost))
        return;
    cost.price = FirstMark(part.Instrument, trade.MatchedPrice);
    costs.push_back(cost);
}

// What a fill part adds to its fund line's day: a futures close's 平仓盈亏
// (the balance it moved), and the part's fee, taken from the balance and the
// available funds. cost: the part's change of its line's cost, if any.
void BookDayFigures(const Trade& part, const Order& order, double balanceMoved, const LineCostDelta* cost,
                    Fund& fundDelta, FundDayFigures& figures)
{
    if (cost && cost->marked && order.Offset != OF_Open)
        figures.closeProfit += balanceMoved;
    const double fee = FillFee(part, cost && order.Offset != OF_Open ? -cost->todayQuantity : 0);
    fundDelta.Balance -= fee;
    fundDelta.Available -= fee;
    figures.fees += fee;
}

// What the closing parts of a fill took off their line, from the changes of
// its lines' costs: a close's change is the contracts it took off (a negative
// quantity), an opening's the contracts it added.
LineCostDelta TookOff(const std::vector<LineCostDelta>& costs)
{
    LineCostDelta took;
    for (const LineCostDelta& cost : costs) {
        if (cost.quantity > 0)
            continue;
        took.quantity -= cost.quantity;
        took.cost -= cost.cost;
        took.margin -= cost.margin;
        took.todayQuantity -= cost.todayQuantity;
        took.todayCost -= cost.todayCost;
        took.todayMargin -= cost.todayMargin;
    }
    return took;
}

// What a fill of the order's parts adds, part by part: what closes gives
// back its margin and books its P&L, what opens takes margin; with the
// changes of its lines' costs and its day figures.
void AddFillEffects(const Trade& trade, const std::vector<Order>& parts, Fund& fundDelta,
                    std::vector<Position1>& positionDeltas, std::vector<LineCostDelta>& costs, FundDayFigures& figures)
{
    for (const Order& part : parts) {
        Trade share = trade;
        share.MatchedQuantity = part.Quantity;
        Position1 delta;
        const double balance = fundDelta.Balance;
        share.CalcFillEffect(part, fundDelta, delta);
        positionDeltas.push_back(delta);
        const size_t costed = costs.size();
        AddLineCost(share, part, costs);
        BookDayFigures(share, part, fundDelta.Balance - balance, costs.size() > costed ? &costs.back() : nullptr,
                       fundDelta, figures);
    }
}

// A fill of the order, part by part (AddFillEffects). What its closing part
// took off its line is handed back.
LineCostDelta ApplyFill(const ExchangeHandlers& handlers, const Trade& trade, const Order& order, int32_t closing)
{
    Fund fundDelta;
    std::vector<Position1> positionDeltas;
    std::vector<LineCostDelta> costs;
    FundDayFigures figures;
    AddFillEffects(trade, PartsOf(order, closing, trade.MatchedQuantity), fundDelta, positionDeltas, costs, figures);
    ApplyFillDeltas(handlers, fundDelta, positionDeltas, costs, figures);
    return TookOff(costs);
}

// What giving back the unfilled rest of a cancelled order adds to its lines.
void GiveBackDeltas(const SecuInfo& security, const Order& order, int32_t closing, Fund& fundDelta,
                    std::vector<Position1>& positionDeltas)
{
    const int32_t closingLeft = ClosingLeft(closing, order.Quantity, order.Unfilled);
    AddSubmitEffects(security, order, closingLeft, order.Unfilled, fundDelta, positionDeltas);
    Negate(fundDelta);
    for (Position1& delta : positionDeltas)
        Negate(delta);
}

// Gives back what the unfilled rest of a cancelled order tied up.
void ReleaseRest(const ExchangeHandlers& handlers, const SecuInfo& security, const Order& order, int32_t closing)
{
    Fund fundDelta;
    std::vector<Position1> positionDeltas;
    GiveBackDeltas(security, order, closing, fundDelta, positionDeltas);
    ApplyPartDeltas(handlers, fundDelta, positionDeltas);
}

// As an exchange does: a quantity its board does not take (a buy of no whole
// lot, a 科创板 sell under 200 that is not the whole rest of what may be
// sold). Empty when it takes it.
QString LotRefusal(const SecuInfo& security, const Order& order)
{
    const bool starSell = order.Direction == Side_Sell && IsStarMarketStock(security);
    return LotRefusalText(security, order, starSell ? AvailableShares(order.Account, order.Instrument) : -1);
}

// As an exchange does: a futures price off its product's step, or a price
// outside the day's limits. Empty when it takes it.
QString PriceRefusal(const SecuInfo& security, const Order& order)
{
    // An order without a limit price has no step to keep.
    const bool limitPrice = order.Price > 0.0 && std::isfinite(order.Price);
    QString refused;
    if (limitPrice && BookHoldsToTick(security))
        refused = OffTickText(security, order.Price);
    if (refused.isEmpty())
        refused = PriceBeyondLimitsText(security, order);
    return refused;
}

// Ties up what the order needs with a counter's checks (HoldOrder), then, as
// an exchange does, refuses an order that would trade with a working order
// of the account's own, its hold given back. The reason of a refusal, with
// nothing tied up; empty when the order may go on the book. Under
// workingMutex, which the caller keeps until the order is on the book, so
// that two crossing orders at once never both pass.
QString TakeUpUnlocked(AccountManager* accounts, const SecuInfo& security, const Order& order, Hold& hold)
{
    QString reason;
    if (accounts && !HoldOrder(*accounts, security, order, hold, reason))
        return reason;
    ORDER_ID crossed = -1;
    if (!CrossesOwnWorkingUnlocked(order, crossed))
        return QString();
    if (accounts)
        ReleaseHold(*accounts, hold);
    LOG_WARN("Order %lld of %d %s in account %d refused: it crosses the account's working order %lld",
             static_cast<long long>(order.OrderId), order.Quantity, GetSecuCode(order.Instrument), order.Account,
             static_cast<long long>(crossed));
    // The trader sees which of his working orders stands in the way.
    return QStringLiteral("与本账户在途反向委托自成交：委托%1").arg(static_cast<qlonglong>(crossed));
}

// Adds deltas to the account store without showing them; the lines they
// reached are collected for showing once the book is unlocked.
void AddDeltasUnshown(AccountManager& accounts, const Fund& fundDelta, const std::vector<Position1>& positionDeltas,
                      Fund*& fund, std::vector<Position1*>& positions)
{
    fund = accounts.AddFundDelta(fundDelta);
    positions.clear();
    for (const Position1& delta : positionDeltas)
        positions.push_back(accounts.AddPositionDelta(delta));
}

// ---- saving the day-table rows ---------------------------------------------

const QString kRunningDate = QStringLiteral("0");

// A money column: two decimals as the day tables keep them; null for NaN.
QVariant Money(double value)
{
    if (std::isnan(value))
        return QVariant(QVariant::Double);
    return QString::number(value, 'f', 2).toDouble();
}

// A text value; never null, so that NOT NULL columns take an empty text and
// comparisons with '' match.
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Runs a prepared statement on the manager's query; a failure is logged.
bool ExecPrepared(DatabaseManager& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery* query = db.GetQuery();
    return query && RunPrepared(db, *query, sql, values);
}

// The line's statements; false when one fails.
bool WriteFund(DatabaseManager& db, const Fund& fund, const FundDayFigures& figures)
{
    bool ok = false;
    if (fund.AccountType == AT_Stock) {
        FundAccountStockRow row;
        row.TradeDate = kRunningDate;
        row.Account = fund.Account;
        row.FundBalanceCurrent = fund.Balance;
        row.FundAvail = fund.Balance;
        row.FundBalanceLast = fund.InitialEquity;
        row.TotalAsset = fund.Balance;  // the balance plus a stock market value of 0
        row.TotalFee = figures.fees;
        const QString key = QStringLiteral("select * from fund_account_stock where TradeDate=? and Account=?");
        const QVariantList keys{Text(row.TradeDate), row.Account};
        const bool exists = RowExists(db, key, keys, &ok);
        if (!ok)
            return false;
        if (!exists) {
            QString sql;
            return db.Exec(InsertFundAccountStock(row, sql, QString()));
        }
        return ExecPrepared(db,
                     QStringLiteral(
                         "update fund_account_stock set SecurityFundAccountCode =?, FundBalanceCurrent=?,"
                         "FrozenAmount=?,PendingAmount=?, FundAvail=?,TradeAmount=?,DepositWithdrawal=?,"
                         "FundBalanceLast=?, StockMarketValue=?,AdjustAmount=?,TotalAsset=?,TotalFee=?, "
                         "StampTax=?,Brokerage=?,TransferFee=?,ManagementFee=?, CommissionFee=?,OtherFee=?,"
                         "DueInterest=?,ActualInterest=?,Currency=? where TradeDate=? and Account=?"),
                     {Text(row.SecurityFundAccountCode), Money(row.FundBalanceCurrent), Money(row.FrozenAmount),
                      Money(row.PendingAmount), Money(row.FundAvail), Money(row.TradeAmount),
                      Money(row.DepositWithdrawal), Money(row.FundBalanceLast), Money(row.StockMarketValue),
                      Money(row.AdjustAmount), Money(row.TotalAsset), Money(row.TotalFee), Money(row.StampTax),
                      Money(row.Brokerage), Money(row.TransferFee), Money(row.ManagementFee),
                      Money(row.CommissionFee), Money(row.OtherFee), Money(row.DueInterest),
                      Money(row.ActualInterest), Text(row.Currency), Text(row.TradeDate), row.Account});
    }

    FundAccountFutOptRow row;
    row.Account = fund.Account;
    row.TradeDate = kRunningDate;
    row.MarginOccupied = fund.Margin;
    // The balance (结存: the day's start, 平仓盈亏, premiums and fees) and the
    // equity (客户权益: the balance and the 持仓盈亏 at the lines' marks) side
    // by side. The day's start goes with them, so a restart the same day
    // shows the same 权益 and 今日盈亏.
    row.ClientEquity = fund.DynamicEquity;
    row.BalanceClosePerDay = fund.Balance;
    row.BalanceBeginPerDay = fund.InitialEquity;
    row.FundAvail = fund.Available;
    // Shown as the counter shows it, never read back: what working orders
    // freeze belongs to the run that holds them, and a start or take-up
    // freezes again what this run's orders hold.
    row.FrozenFund = fund.Frozen;
    // The day's 平仓盈亏 (逐日) and 手续费, in the balance already.
    row.PLPerDay = figures.closeProfit;
    row.Commission = figures.fees;
    const QString key = QStringLiteral("select * from fund_account_fut_opt where TradeDate=? and Account=?");
    const QVariantList keys{Text(row.TradeDate), row.Account};
    const bool exists = RowExists(db, key, keys, &ok);
    if (!ok)
        return false;
    if (!exists) {
        QString sql;
        return db.Exec(InsertFundAccountFutOpt(row, sql, QString()));
    }
    return ExecPrepared(
        db,
        QStringLiteral(
            "update fund_account_fut_opt set BalanceBeginPerDay=?,BalanceBeginPerDeal=?, DepositWithdrawal=?,"
            "PLPerDay=?,PLPerDeal=?,AccumPLPerDeal=?,ExercisePL=?, Commission=?,TradingFee=?,ExerciseFee=?,"
            "DeliveryFee=?,PremiumTotal=?, PremiumReceived=?,PremiumPaid=?,MonetaryOffsetAmount=?,"
            "NonMonetaryOffsetAmount=?,MarginOccupied=?,DeliveryMargin=?,BalanceClosePerDay=?,"
            "BalanceClosePerDeal=?,MarketValue_long=?,MarketValue_short=?,MarketValue_equity=?,ClientEquity=?,"
            "MonetaryFund=?,FundAvail=?,RiskDegree=?,MarginCall=?,FrozenFund=?,Currency=? "
            "where TradeDate=? and Account=?"),
        {Money(row.BalanceBeginPerDay), Money(row.BalanceBeginPerDeal), Money(row.DepositWithdrawal),
         Money(row.PLPerDay), Money(row.PLPerDeal), Money(row.AccumPLPerDeal), Money(row.ExercisePL),
         Money(row.Commission), Money(row.TradingFee), Money(row.ExerciseFee), Money(row.DeliveryFee),
         Money(row.PremiumTotal), Money(row.PremiumReceived), Money(row.PremiumPaid),
         Money(row.MonetaryOffsetAmount), Money(row.NonMonetaryOffsetAmount), Money(row.MarginOccupied),
         Money(row.DeliveryMargin), Money(row.BalanceClosePerDay), Money(row.BalanceClosePerDeal),
         Money(row.MarketValue_long), Money(row.MarketValue_short), Money(row.MarketValue_equity),
         Money(row.ClientEquity), Money(row.MonetaryFund), Money(row.FundAvail), Money(row.RiskDegree),
         Money(row.MarginCall), Money(row.FrozenFund), Text(row.Currency), Text(row.TradeDate), row.Account});
}

// Drops the running day's rows of table (a position table) that hold the
// instrument under another form of its code ("600000" beside "600000.SH"):
// the line saved next replaces them, or the next load would add them up.
// keys: the table's further key columns of the line, with their values.
// An unknown instrument (id 0) matches every other unknown code: nothing is dropped for it.
bool DropOtherCodeForms(DatabaseManager& db, const QString& table, const Position1& position, const QString& code,
                        const std::vector<std::pair<QString, QVariant>>& keys)
{
    if (position.Instrument == 0)
        return true;
    QString where = QStringLiteral(" where TradeDate=? and Account=?");
    QVariantList values{Text(kRunningDate), Text(QString::number(position.Account))};
    for (const auto& key : keys) {
        where += QStringLiteral(" and ") + key.first + QStringLiteral("=?");
        values << key.second;
    }
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query, QStringLiteral("select SecuCode from ") + table + where, values))
        return false;
    QStringList others;
    while (query.next()) {
        const QString stored = query.value(0).toString();
        if (stored != code && GetInstrumentId(ToLocal8(stored).constData()) == position.Instrument)
            others << stored;
    }
    query.finish();
    for (const QString& other : others)
        if (!ExecPrepared(db, QStringLiteral("delete from ") + table + where + QStringLiteral(" and SecuCode=?"),
                          QVariantList(values) << other))
            return false;
    return true;
}

// What a futures or options line holds and its mark, as its row keeps them
// for the restore.
void SetLineValues(const Position1& position, const LineCost& cost, PositionFutOptRow& row)
{
    row.Position = position.Total;
    row.Available = position.Total;
    row.Frozen = 0.0;
    if (cost.quantity > 0) {
        row.Cost = cost.cost;
        row.Margin = cost.margin;
        if (cost.mark > 0.0) {
            row.MarketValue = cost.mark * cost.quantity * cost.multiplier;
            const double floating = row.MarketValue - cost.cost;
            row.FloatingPLDeal = IsLongSlot(position.Slot) ? floating : -floating;
        }
    }
}

// The line's statements; false at the first that fails.
bool WritePosition(DatabaseManager& db, const Position1& position, const LineCost& cost)
{
    bool ok = false;
    const QString account = QString::number(position.Account);
    const QString code = QString::fromLocal8Bit(GetSecuCode(position.Instrument));
    if (position.Slot == PS_Stock) {
        PositionStockRow row;
        row.TradeDate = kRunningDate;
        row.Account = account;
        row.SecuCode = code;
        row.Position = position.Total;
        row.Available = position.Total;
        if (!DropOtherCodeForms(db, QStringLiteral("position_stock"), position, code, {}))
            return false;
        const bool exists = RowExists(
            db, QStringLiteral("select * from position_stock where TradeDate=? and Account=? and SecuCode=?"),
            {Text(row.TradeDate), Text(row.Account), Text(row.SecuCode)}, &ok);
        if (!ok)
            return false;
        if (!exists) {
            QString sql;
            return db.Exec(InsertPositionStock(row, sql, QString()));
        }
        return ExecPrepared(
            db,
            QStringLiteral("update position_stock set StockFundAccountNo=?,TradingCode=?,SecurityAccountCode=?,"
                           "SecuName=?,Position=?,Available=?,FrozenQuantity=?,PendingQuantity=?,Cost=?,Close=?,"
                           "PreClose=?,FloatingPL=?,MarketValue=?,FrozenMarketValue=? "
                           "where TradeDate=? and Account=? and SecuCode=?"),
            {Text(row.StockFundAccountNo), Text(row.TradingCode), Text(row.SecurityAccountCode), Text(row.SecuName),
             row.Position, row.Available, row.FrozenQuantity, row.PendingQuantity, Money(row.Cost), Money(row.Close),
             Money(row.PreClose), Money(row.FloatingPL), Money(row.MarketValue), Money(row.FrozenMarketValue),
             Text(row.TradeDate), Text(row.Account), Text(row.SecuCode)});
    }

    PositionFutOptRow row;
    row.TradeDate = kRunningDate;
    row.Account = account;
    row.SecuCode = code;
    DirectionHedgeOfSlot(position.Slot, row.Direction, row.Hedge);
    SetLineValues(position, cost, row);
    if (!DropOtherCodeForms(
            db, QStringLiteral("position_fut_opt"), position, code,
            {{QStringLiteral("Direction"), Text(row.Direction)}, {QStringLiteral("Hedge"), Text(row.Hedge)}}))
        return false;
    const bool exists = RowExists(
        db,
        QStringLiteral("select * from position_fut_opt where TradeDate=? and Account=? and "
                       "SecurityFundAccountCode=? and SecurityAccountCode=? and SecuCode=? and Direction=? "
                       "and Hedge = ?"),
        {Text(row.TradeDate), Text(row.Account), Text(row.SecurityFundAccountCode), Text(row.SecurityAccountCode),
         Text(row.SecuCode), Text(row.Direction), Text(row.Hedge)},
        &ok);
    if (!ok)
        return false;
    if (!exists) {
        QString sql;
        return db.Exec(InsertPositionFutOpt(row, sql, QString()));
    }
    return ExecPrepared(
        db,
        QStringLiteral("update position_fut_opt set TradingCode=?,Position=?,Frozen=?,Available=?,Margin=?,Cost=?,"
                       "PreSettle=?,Settle=?,FloatingPLDaily=?,FloatingPLDeal=?,MarketValue=?,OptionType=?,"
                       "Strike=?,UndrlygCode=?,Covered=? where TradeDate=? and Account=? and "
                       "SecurityFundAccountCode=? and SecurityAccountCode=? and SecuCode=? and Direction=? "
                       "and Hedge=?"),
        {Text(row.TradingCode), Money(row.Position), Money(row.Frozen), Money(row.Available), Money(row.Margin),
         Money(row.Cost), Money(row.PreSettle), Money(row.Settle), Money(row.FloatingPLDaily),
         Money(row.FloatingPLDeal), Money(row.MarketValue), Text(row.OptionType), Money(row.Strike),
         Text(row.UndrlygCode), Text(row.Covered),
         Text(row.TradeDate), Text(row.Account), Text(row.SecurityFundAccountCode), Text(row.SecurityAccountCode),
         Text(row.SecuCode), Text(row.Direction), Text(row.Hedge)});
}

// ---- saving only the lines that moved --------------------------------------

// A figure as the day tables round it; NaN (stored as null) as no figure is.
double AsStored(double value)
{
    return std::isnan(value) ? -1.0e300 : QString::number(value, 'f', 2).toDouble();
}

StoredLineKey KeyOf(const Fund& fund)
{
    StoredLineKey key;
    key.account = fund.Account;
    key.slot = fund.AccountType;
    key.fund = true;
    return key;
}

StoredLineKey KeyOf(const Position1& position)
{
    StoredLineKey key;
    key.account = position.Account;
    key.instrument = position.Instrument;
    key.slot = position.Slot;
    return key;
}

StoredLineForm FormOf(const Fund& fund, const FundDayFigures& figures)
{
    StoredLineForm form;
    if (fund.AccountType == AT_Stock) {
        form.holds = {AsStored(fund.Balance), AsStored(fund.InitialEquity), AsStored(figures.fees)};
        return form;
    }
    form.holds = {AsStored(fund.InitialEquity), AsStored(fund.Balance), AsStored(fund.Margin),
                  AsStored(figures.closeProfit), AsStored(figures.fees)};
    // What working orders freeze moves 可用 alone: stored with the marks, as shown.
    form.marks = {AsStored(fund.DynamicEquity), AsStored(fund.Available), AsStored(fund.Frozen)};
    return form;
}

StoredLineForm FormOf(const Position1& position, const LineCost& cost)
{
    // Today's part is stored beside the line and goes with what it holds.
    const TodaysPart part = TodaysPartOf(position, cost);
    StoredLineForm form;
    if (position.Slot == PS_Stock) {
        form.holds = {static_cast<double>(position.Total), static_cast<double>(part.quantity)};
        return form;
    }
    PositionFutOptRow row;
    SetLineValues(position, cost, row);
    form.holds = {AsStored(row.Position),         AsStored(row.Cost),      AsStored(row.Margin),
                  static_cast<double>(part.quantity), AsStored(part.cost), AsStored(part.margin)};
    form.marks = {AsStored(row.MarketValue), AsStored(row.FloatingPLDeal)};
    return form;
}

// A line whose holdings are stored as they stand gets only its mark's columns,
// and only while its row still holds what this store stored: a row another
// workstation changed meanwhile keeps what that one stored. (The insert keeps
// the margin to four places, so the holdings match within half a cent.)
bool WriteFundMarks(DatabaseManager& db, const Fund& fund)
{
    if (fund.AccountType == AT_Stock)
        return true;
    return ExecPrepared(db,
                        QStringLiteral("update fund_account_fut_opt set ClientEquity=?, FundAvail=?, FrozenFund=? "
                                       "where TradeDate=? and Account=? and abs(BalanceBeginPerDay-?)<0.005 and "
                                       "abs(BalanceClosePerDay-?)<0.005 and abs(MarginOccupied-?)<0.005"),
                        {Money(fund.DynamicEquity), Money(fund.Available), Money(fund.Frozen), Text(kRunningDate),
                         fund.Account,
                         Money(fund.InitialEquity), Money(fund.Balance), Money(fund.Margin)});
}

bool WritePositionMarks(DatabaseManager& db, const Position1& position, const LineCost& cost)
{
    if (position.Slot == PS_Stock)
        return true;
    PositionFutOptRow row;
    row.TradeDate = kRunningDate;
    row.Account = QString::number(position.Account);
    row.SecuCode = QString::fromLocal8Bit(GetSecuCode(position.Instrument));
    DirectionHedgeOfSlot(position.Slot, row.Direction, row.Hedge);
    SetLineValues(position, cost, row);
    return ExecPrepared(
        db,
        QStringLiteral("update position_fut_opt set MarketValue=?, FloatingPLDeal=? where TradeDate=? and "
                       "Account=? and SecurityFundAccountCode=? and SecurityAccountCode=? and SecuCode=? and "
                       "Direction=? and Hedge=? and abs(Position-?)<0.005 and abs(Cost-?)<0.005 and "
                       "abs(Margin-?)<0.005"),
        {Money(row.MarketValue), Money(row.FloatingPLDeal), Text(row.TradeDate), Text(row.Account),
         Text(row.SecurityFundAccountCode), Text(row.SecurityAccountCode), Text(row.SecuCode), Text(row.Direction),
         Text(row.Hedge), Money(row.Position), Money(row.Cost), Money(row.Margin)});
}

// The lines one save writes, each with the form it stores.
struct LinesToSave
{
    std::vector<Fund> funds;  // whole
    std::vector<FundDayFigures> figures;
    std::vector<Fund> markedFunds;  // their marks only
    std::vector<Position1> positions;  // whole
    std::vector<LineCost> costs;
    std::vector<Position1> markedPositions;
    std::vector<LineCost> markedCosts;
    std::vector<std::pair<StoredLineKey, StoredLineForm>> forms;
};

// The lines of one account (0: every account) that moved since the store
// last stored them. Copies taken under the store's lock: other threads may
// add deltas meanwhile.
LinesToSave LinesThatMoved(AccountManager& accounts, int32_t account = 0)
{
    const std::shared_ptr<StoredLines> stored = StoredLinesOf(accounts.Serial());
    std::vector<Fund> funds;
    std::vector<Position1> positions;
    accounts.LocalAccounts().CopyFunds(funds);
    accounts.LocalAccounts().CopyPositions(positions);
    LinesToSave lines;
    for (const Fund& fund : funds) {
        if (account != 0 && fund.Account != account)
            continue;
        const FundDayFigures figures = accounts.ReadDayFigures(fund.Account, fund.AccountType);
        const StoredLineKey key = KeyOf(fund);
        const StoredLineForm form = FormOf(fund, figures);
        switch (stored->Compare(key, form)) {
        case LineChange::None:
            continue;
        case LineChange::Marks:
            lines.markedFunds.push_back(fund);
            break;
        case LineChange::Whole:
            lines.funds.push_back(fund);
            lines.figures.push_back(figures);
            break;
        }
        lines.forms.emplace_back(key, form);
    }
    for (const Position1& position : positions) {
        if (account != 0 && position.Account != account)
            continue;
        const LineCost cost = accounts.ReadLineCost(position.Account, position.Instrument, position.Slot);
        const StoredLineKey key = KeyOf(position);
        const StoredLineForm form = FormOf(position, cost);
        switch (stored->Compare(key, form)) {
        case LineChange::None:
            continue;
        case LineChange::Marks:
            lines.markedPositions.push_back(position);
            lines.markedCosts.push_back(cost);
            break;
        case LineChange::Whole:
            lines.positions.push_back(position);
            lines.costs.push_back(cost);
            break;
        }
        lines.forms.emplace_back(key, form);
    }
    return lines;
}

// A position line locked by an earlier session is waited for this long (in
// seconds) instead of the server's default (50 s): after a network cut that
// no close reached, the old session holds its locks until the server notices.
constexpr int kPositionLockWaitSeconds = 5;

QString PositionLockedText()
{
    return QStringLiteral("持仓记录正被一个已中断的早先连接锁定，本次持仓未能保存，请稍后再试。");
}

// On the thread that owns the windows; a save on another thread queues it there.
void TellUser(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        Dialogs::Warning(nullptr, QStringLiteral("保存持仓"), text);
        return;
    }
    QMetaObject::invokeMethod(app, [text] { Dialogs::Warning(nullptr, QStringLiteral("保存持仓"), text); },
                              Qt::QueuedConnection);
}

// A fill's day rows (its order, its trade with the counter's mark), every
// running fund and position line: one transaction, so that nothing of a fill
// is stored without the rest (a filled order without its fill, a fill without
// its position, half of a close-first fill). A group that fails leaves the
// earlier stored state whole; the store keeps the fill and the next save
// writes it all again.
// The claims still pending (what a take-up or a late settlement settled the
// accounts for) are claimed with the lines before anything else is written:
// a claim another workstation holds already rolls the group back, and they
// wait for the next group unless this one is stored. A turn's copy holds
// some accounts only: only their records go with their lines.
TakenUpDayStore SaveGroup(DatabaseManager& db, AccountManager& accounts, const LinesToSave& lines,
                          bool copy = false)
{
    // The counter hears of the fills a committed group stored, and only of
    // them: a fill of a group rolled back may come back unfilled at a restart.
    // A commit whose answer was lost tells nothing now; the stored fills go
    // to the counter from the day's rows at the next login.
    const auto tellCounter = [](const std::vector<CounterFill>& stored) {
        const auto handlers = Handlers();
        if (handlers->filled)
            for (const CounterFill& fill : stored)
                handlers->filled(fill.trade, fill.closed);
    };
    const QString what = QStringLiteral("of the running lines and the day's records");
    HoldWaitingDayRecordsForGroup();
    if (!db.Transaction()) {
        BeginFailed(db, what);
        EndDayRecordsGroup(WriteOutcome::Failed);
        EndRunningDayStamps(false);
        return TakenUpDayStore::Failed;
    }
    // Set after the begin, which may have reopened the session.
    const bool bounded =
        db.IsServerDatabase() &&
        db.Exec(QStringLiteral("set session innodb_lock_wait_timeout = %1").arg(kPositionLockWaitSeconds));
    auto unbound = [&] {
        if (bounded && db.Connection().isOpen())
            db.Exec(QStringLiteral("set session innodb_lock_wait_timeout = default"));
    };
    // A write that waited out the lock of a cut session's row (a line, a
    // record, a stamp) tells the user once a run: the timed save meets the
    // same lock every minute.
    const auto sayIfLocked = [&accounts] {
        if (LastFailedStatementCode() != QLatin1String("1205"))
            return;
        static std::atomic<uint64_t> toldStore{0};
        const bool told = toldStore.exchange(accounts.Serial()) == accounts.Serial();
        if (told) {
            LOG_WARN("the running lines are locked by an earlier session; not saved this time");
        } else {
            LOG_CRITICAL("the running lines are locked by an earlier session; not saved this time");
            TellUser(PositionLockedText());
        }
    };
    const std::map<int32_t, PendingClaim> claims = PendingClaims();
    DayClaim claimed = claims.empty() ? DayClaim::Claimed : ClaimPendingDays(db, claims);
    // The day stamps before the lines: a stamp that finds its account settled
    // elsewhere since holds back this desk's copy of the lines.
    if (claimed == DayClaim::Claimed)
        claimed = WriteRunningDayStamps(db);
    if (claimed != DayClaim::Claimed) {
        if (claimed == DayClaim::Failed)
            sayIfLocked();
        RollBackGroup(db);
        EndDayRecordsGroup(WriteOutcome::Failed);
        EndRunningDayStamps(false);
        unbound();
        return claimed == DayClaim::TakenElsewhere ? TakenUpDayStore::TakenElsewhere : TakenUpDayStore::Failed;
    }
    const std::set<int32_t> held = copy ? DayParts::LocalLineAccounts(accounts) : std::set<int32_t>();
    bool written = WriteWaitingDayRecords(db, copy ? &held : nullptr);
    for (size_t i = 0; written && i < lines.funds.size(); ++i)
        written = WriteFund(db, lines.funds[i], lines.figures[i]);
    for (size_t i = 0; written && i < lines.markedFunds.size(); ++i)
        written = WriteFundMarks(db, lines.markedFunds[i]);
    for (size_t i = 0; written && i < lines.positions.size(); ++i)
        written = WritePosition(db, lines.positions[i], lines.costs[i]);
    for (size_t i = 0; written && i < lines.markedPositions.size(); ++i)
        written = WritePositionMarks(db, lines.markedPositions[i], lines.markedCosts[i]);
    // Today's part of each line goes with them.
    written = written && WriteTodaysParts(db, lines.positions, lines.costs);
    if (!written) {
        sayIfLocked();
        RollBackGroup(db);
        EndDayRecordsGroup(WriteOutcome::Failed);
        EndRunningDayStamps(false);
        unbound();
        return TakenUpDayStore::Failed;
    }
    // An unknown outcome (the link lost at the commit) may have stored
    // nothing: the lines hold the totals, and the day's records and stamps
    // wait for the next save, which writes them again (a record replaces its
    // row, a stamp only moves forward), so either way each is stored once.
    // No turn applies those fills again to lines it reads.
    const CommitResult result = CommitOrRollBack(db, what + QStringLiteral("; the next save writes them again"));
    const std::vector<CounterFill> stored = EndDayRecordsGroup(result.outcome);
    EndRunningDayStamps(result.outcome == WriteOutcome::Stored);
    unbound();
    if (result.outcome == WriteOutcome::Stored) {
        // A commit whose answer was lost keeps its claims: claimed again, a
        // stored one reads the lines as stored, one lost is not written bare.
        EndPendingClaims(claims);
        const std::shared_ptr<StoredLines> saved = StoredLinesOf(accounts.Serial());
        for (const auto& line : lines.forms)
            saved->Note(line.first, line.second);
        tellCounter(stored);
    }
    return result.outcome == WriteOutcome::Failed ? TakenUpDayStore::Failed : TakenUpDayStore::Stored;
}

// A connection a lost link left closed is opened again once the server
// answers: what waited for it is then stored by the first save that finds it.
bool DatabaseOpen(DatabaseManager* db)
{
    return db && db->EnsureOpen();
}

} // namespace

void InstallExchangeHandlers(ExchangeHandlers handlers)
{
    if (!handlers.order)
        handlers.order = FileOrder;
    if (!handlers.trade)
        handlers.trade = FileTrade;
    if (!handlers.orderError)
        handlers.orderError = FileOrderError;
    KeepTheDay(handlers);
    auto shared = std::make_shared<const ExchangeHandlers>(std::move(handlers));
    std::lock_guard<std::mutex> lock(HandlersMutex());
    Installed() = std::move(shared);
}

void ResetExchangeHandlers()
{
    std::lock_guard<std::mutex> lock(HandlersMutex());
    Installed().reset();
}

QString BookRefusalText(const SecuInfo& security, const Order& order)
{
    const QString lot = LotRefusal(security, order);
    return lot.isEmpty() ? PriceRefusal(security, order) : lot;
}

void MockSubmitOrder(Order& order)
{
    DeskDay::Instance().Check();  // a new day is taken up before anything acts on it
    const SecuInfo* security = FindSecurity(order.Instrument);
    if (!security) {
        LOG_ERROR("MockSubmitOrder hit INVALID instrument:%lld", static_cast<long long>(order.Instrument));
        return;
    }
    if (order.OrderId == -1) {
        order.OrderId = NextLocalOrderId();
        order.OrderTime = PackedDateTime::NowOnToday();
    }

    const auto handlers = Handlers();
    // What the order is by itself is checked before anything is tied up.
    const QString refused = BookRefusalText(*security, order);
    if (!refused.isEmpty()) {
        LOG_WARN("Order %lld of %d %s at %.4f in account %d refused: %s", static_cast<long long>(order.OrderId),
                 order.Quantity, GetSecuCode(order.Instrument), order.Price, order.Account,
                 refused.toUtf8().constData());
        Refuse(*handlers, order, refused);
        return;
    }
    // The check and the hold are one step against a turn's copy of the lines.
    BookStep step;
    QString notNow = OrderRefusalWhileOwed();
    if (notNow.isEmpty())
        notNow = ClosedDateRefusal(order.Instrument, PackedDateTime::NowOnToday());
    if (!notNow.isEmpty()) {
        step.End();
        LOG_WARN("Order %lld refused: %s", static_cast<long long>(order.OrderId), notNow.toUtf8().constData());
        Refuse(*handlers, order, notNow);
        return;
    }
    // What the order ties up is checked and taken before it is published, in
    // one step, so that no other order passes on the same shares or funds.
    AccountManager* accounts = AccountManager::Instance();
    Hold hold;
    std::unique_lock<std::mutex> book(workingMutex);
    const QString reason = TakeUpUnlocked(accounts, *security, order, hold);
    if (!reason.isEmpty()) {
        book.unlock();
        step.End();
        Refuse(*handlers, order, reason);
        return;
    }

    order.Status = OS_Reported;
    order.Unfilled = order.Quantity;
    workingOrders[order.OrderId] = WorkingOf(order, hold.closing);
    book.unlock();
    step.End();
    ExpireDayOrdersWithTheirDay();
    handlers->order(order);

    if (hold.added.fund && handlers->fund)
        handlers->fund(hold.added.fund);
    for (Position1* position : hold.added.positions)
        if (position && handlers->position)
            handlers->position(position);
}

QString MockOrderSuccess(Order& order)
{
    DeskDay::Instance().Check();  // a new day is taken up before anything acts on it
    // Nothing fills while the market is closed or the day's turn is owed:
    // the order stays working, and the window says why.
    const PackedDateTime now = PackedDateTime::NowOnToday();
    // The check, the fill on the lines and its records are one step against
    // a turn's copy of the lines: a turn never stores the record without them.
    BookStep step;
    const QString refused = FillRefusal(order.Instrument, now);
    if (!refused.isEmpty()) {
        LOG_WARN("Order %lld not filled: %s", static_cast<long long>(order.OrderId), refused.toUtf8().constData());
        return refused;
    }
    Trade trade;
    order.ToTrade(trade);
    trade.TradeNo = NextLocalTradeNo();  // used up even when the fill stops below
    trade.Source = FS_Local;
    trade.MatchedPrice = order.Price;
    trade.TradeTime = now;
    std::snprintf(trade.CounterTradeId, sizeof trade.CounterTradeId, "%d", trade.TradeNo);

    const SecuInfo* security = FindSecurity(order.Instrument);
    if (!security) {
        LOG_ERROR("MockOrderSuccess hit INVALID instrument:%lld", static_cast<long long>(order.Instrument));
        return QString();
    }

    // A cancel that took the order off the book first wins; what is left
    // unfilled is what fills.
    WorkingOrder taken;
    if (!TakeWorking(order.OrderId, taken)) {
        LOG_WARN("Order %lld is not working on this book: not filled", static_cast<long long>(order.OrderId));
        return QString();
    }
    trade.MatchedQuantity = taken.unfilled;
    // The fill's records wait for the save below: one write of the whole.
    GroupedDayWrites grouped;
    order.Status = OS_Filled;
    order.Unfilled = 0;
    const auto handlers = Handlers();
    handlers->order(order);
    if (!handlers->trade(trade))
        return QString();  // cannot happen with local numbers; a refused fill is never applied

    Order filled;
    trade.ToOrder(filled);
    const int32_t closingLeft = ClosingLeft(taken.closing, taken.quantity, taken.unfilled);
    const LineCostDelta took = ApplyFill(*handlers, trade, filled, closingLeft);
    // The counter books the fills this exchange made: kept as such, with the
    // split, so that one a restart found unsent reaches it as it was made.
    // It is told once the save stored the fill; without a database there is
    // nothing to store, and it is told at once.
    const int32_t closed = closingLeft < 0 ? -1 : std::min(closingLeft, trade.MatchedQuantity);
    const bool stores = DatabaseOpen(GetDatabase());
    RecordDayTrade(trade, true, closed, !stores, &took);
    step.End();
    if (stores)
        SaveLocalFundsAndPositions();
    else if (handlers->filled)
        handlers->filled(trade, closed);
    return QString();
}

bool MockCancelOrder(ORDER_ID orderId)
{
    // The check and the release are one step against a turn's copy of the lines.
    BookStep step;
    // Its release would go on lines a running turn then replaces: asked again later.
    if (SimulatedTurnRunning())
        return false;
    // Lines a start could not take up hold nothing of this run's working
    // orders yet: a release would free what they never froze.
    if (SimulatedStartOwed()) {
        const QString why = OwedDayRefusal(QStringLiteral("撤单"));
        LOG_WARN("Cancel of order %lld refused: %s", static_cast<long long>(orderId), why.toUtf8().constData());
        SysInfo info(SIS_PS, 2 /* 订单 */, ToLocal8(QStringLiteral("委托%1：%2").arg(orderId).arg(why)).constData());
        info.Level = SIL_Warning;
        SysInfo::Post(info);
        return false;
    }
    OrderStore* store = OrderStore::Instance();
    Order order;
    if (!store || !store->CopyOrder(orderId, order) || !IsWorkingStatus(order.Status))
        return false;
    const SecuInfo* security = FindSecurity(order.Instrument);
    WorkingOrder taken;
    if (!security || !TakeWorking(orderId, taken))
        return false;

    // What the unfilled part froze at acceptance is given back.
    Order rest = order;
    rest.Quantity = taken.quantity;
    rest.Unfilled = taken.unfilled;
    order.Status = OS_Cancelled;
    order.Unfilled = 0;
    const auto handlers = Handlers();
    handlers->order(order);
    ReleaseRest(*handlers, *security, rest, taken.closing);
    return true;
}

QString MockReplaceOrder(ORDER_ID originalId, Order& fresh)
{
    DeskDay::Instance().Check();  // a new day is taken up before anything acts on it
    const SecuInfo* security = FindSecurity(fresh.Instrument);
    if (!security) {
        LOG_ERROR("MockReplaceOrder hit INVALID instrument:%lld", static_cast<long long>(fresh.Instrument));
        return QStringLiteral("无此合约信息");
    }
    // The check and the swap of holds are one step against a turn's copy of the lines.
    BookStep step;
    QString refused = PriceRefusal(*security, fresh);
    if (refused.isEmpty())
        refused = OrderRefusalWhileOwed();  // a replacement is a new order on the same lines
    if (refused.isEmpty())
        refused = ClosedDateRefusal(fresh.Instrument, PackedDateTime::NowOnToday());
    if (!refused.isEmpty())
        return refused;
    OrderStore* store = OrderStore::Instance();
    Order original;
    // The original may have filled or been cancelled since the trader chose
    // it: a replacement then would be an order beside what was done.
    if (!store || !store->CopyOrder(originalId, original))
        return QStringLiteral("原委托%1不存在，未补单").arg(originalId);
    refused = NotWorkingText(original);
    if (refused.isEmpty() && fresh.Quantity > original.Unfilled)
        refused = QStringLiteral("补单数量%1多于原委托%2未成交数量%3，未补单")
                      .arg(fresh.Quantity)
                      .arg(originalId)
                      .arg(original.Unfilled);
    if (!refused.isEmpty())
        return refused;
    const SecuInfo* originalSecurity = FindSecurity(original.Instrument);

    // The original comes off and the replacement goes on in one step: the
    // replacement is checked against the lines as the original's cancel
    // leaves them, and a refusal puts the original back as it was.
    AccountManager* accounts = AccountManager::Instance();
    std::unique_lock<std::mutex> book(workingMutex);
    const auto found = workingOrders.find(originalId);
    if (!originalSecurity || found == workingOrders.end()) {
        book.unlock();
        // A fill or a cancel that took it off first has ended it in the store;
        // one the store still holds working was never this book's (another
        // workstation's, or an earlier run's that no start put back).
        Order current;
        if (store->CopyOrder(originalId, current) && !IsWorkingStatus(current.Status))
            return NotWorkingText(current);
        return QStringLiteral("原委托%1不在本机委托簿上（非本机受理），未补单").arg(originalId);
    }
    const WorkingOrder taken = found->second;
    workingOrders.erase(found);
    Fund backFund;
    std::vector<Position1> backPositions;
    Fund* releasedFund = nullptr;
    std::vector<Position1*> releasedPositions;
    Order rest = original;
    rest.Quantity = taken.quantity;
    rest.Unfilled = taken.unfilled;
    GiveBackDeltas(*originalSecurity, rest, taken.closing, backFund, backPositions);
    if (accounts)
        AddDeltasUnshown(*accounts, backFund, backPositions, releasedFund, releasedPositions);
    Hold hold;
    refused = LotRefusal(*security, fresh);
    if (refused.isEmpty())
        refused = TakeUpUnlocked(accounts, *security, fresh, hold);
    if (!refused.isEmpty()) {
        if (accounts) {
            Negate(backFund);
            for (Position1& delta : backPositions)
                Negate(delta);
            AddDeltasUnshown(*accounts, backFund, backPositions, releasedFund, releasedPositions);
        }
        workingOrders[originalId] = taken;
        book.unlock();
        LOG_WARN("Replacement of order %lld by %d %s at %.4f refused, the original kept: %s",
                 static_cast<long long>(originalId), fresh.Quantity, GetSecuCode(fresh.Instrument), fresh.Price,
                 refused.toUtf8().constData());
        return refused;
    }
    fresh.OrderId = NextLocalOrderId();
    fresh.OrderTime = PackedDateTime::NowOnToday();
    fresh.Status = OS_Reported;
    fresh.Unfilled = fresh.Quantity;
    workingOrders[fresh.OrderId] = WorkingOf(fresh, hold.closing);
    book.unlock();
    step.End();
    ExpireDayOrdersWithTheirDay();

    const auto handlers = Handlers();
    original.Status = OS_Cancelled;
    original.Unfilled = 0;
    handlers->order(original);
    if (releasedFund && handlers->fund)
        handlers->fund(releasedFund);
    for (Position1* position : releasedPositions)
        if (position && handlers->position)
            handlers->position(position);
    handlers->order(fresh);
    if (hold.added.fund && handlers->fund)
        handlers->fund(hold.added.fund);
    for (Position1* position : hold.added.positions)
        if (position && handlers->position)
            handlers->position(position);
    return QString();
}

QString NotWorkingText(const Order& current)
{
    if (IsWorkingStatus(current.Status))
        return QString();
    return QStringLiteral("原委托%1已结束（%2），未补单")
        .arg(current.OrderId)
        .arg(FromLocal8(OrderStatusName(static_cast<int8_t>(current.Status))));
}

void TieUpWorkingRest(const Order& order, const SecuInfo& security, bool putBack, Fund& fundDelta,
                      std::vector<Position1>& positionDeltas)
{
    int32_t closingLeft = -1;
    if (putBack) {
        // An earlier run's close-first split is gone with it: fixed again
        // from what the account may close now.
        Order rest = order;
        rest.Quantity = order.Unfilled;
        closingLeft = ClosingPartOf(security, rest, MayClose(rest));
        const int32_t closing = closingLeft < 0 ? -1 : closingLeft + (order.Quantity - order.Unfilled);
        RememberWorking(order.OrderId, WorkingOf(order, closing));
        ExpireDayOrdersWithTheirDay();
    } else {
        int32_t closing = -1;
        {
            std::lock_guard<std::mutex> lock(workingMutex);
            const auto found = workingOrders.find(order.OrderId);
            if (found != workingOrders.end())
                closing = found->second.closing;
        }
        closingLeft = ClosingLeft(closing, order.Quantity, order.Unfilled);
    }
    AddSubmitEffects(security, order, closingLeft, order.Unfilled, fundDelta, positionDeltas);
}

void RestTiedUpNow(const Order& order, const SecuInfo& security, Fund& fundDelta,
                   std::vector<Position1>& positionDeltas)
{
    Order rest = order;
    rest.Quantity = order.Unfilled;
    AddSubmitEffects(security, rest, ClosingPartOf(security, rest, MayClose(rest)), rest.Quantity, fundDelta,
                     positionDeltas);
}

// An ended order gives back no more than the lines in place hold frozen:
// lines a login loaded while its start is owed hold none of this run's
// working orders' funds yet (the start made again ties up only what still
// works), and a release beyond that would leave them frozen below zero.
void CapReleaseToHeld(Fund& fundDelta, std::vector<Position1>& positionDeltas)
{
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts)
        return;
    AccountMap& lines = accounts->LocalAccounts();
    const Fund* fund = lines.FindFund(fundDelta.Account, fundDelta.AccountType);
    const double heldFunds = fund ? std::max(lines.Read(*fund).Frozen, 0.0) : 0.0;
    const double funds = std::min(-fundDelta.Frozen, heldFunds);
    if (funds < -fundDelta.Frozen) {
        fundDelta.Frozen = -funds;
        fundDelta.Available = funds;
    }
    for (Position1& delta : positionDeltas) {
        TradeAccount* account = lines.Find(delta.Account);
        const Position1* line = account ? account->FindPosition(delta.Instrument, delta.Slot) : nullptr;
        const Position1 held = line ? lines.Read(*line) : Position1();
        const int32_t frozen = std::min(-delta.Frozen, std::max(held.Frozen, 0));
        if (frozen < -delta.Frozen) {
            delta.Available -= -delta.Frozen - frozen;
            delta.Frozen = -frozen;
        }
        delta.Unfilled = -std::min(-delta.Unfilled, std::max(held.Unfilled, 0));
    }
}

std::vector<ExpiredOrder> ExpireWorkingOrdersBefore(int32_t day, bool giveBack)
{
    std::vector<std::pair<ORDER_ID, WorkingOrder>> ended;
    {
        std::lock_guard<std::mutex> lock(workingMutex);
        for (auto it = workingOrders.begin(); it != workingOrders.end();) {
            if (it->second.day < day) {
                ended.emplace_back(it->first, it->second);
                it = workingOrders.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::sort(ended.begin(), ended.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ExpiredOrder> expired;
    OrderStore* store = OrderStore::Instance();
    const auto handlers = Handlers();
    for (const auto& item : ended) {
        ExpiredOrder gone;
        gone.day = item.second.day;
        // An order the store no longer holds (a new store of a later login) is not filed again.
        const bool filed = store && store->CopyOrder(item.first, gone.order);
        if (!filed)
            gone.order = Order();
        Order& order = gone.order;
        order.OrderId = item.first;
        order.Account = item.second.account;
        order.Instrument = item.second.instrument;
        order.Direction = item.second.direction;
        order.Offset = item.second.offset;
        order.Price = item.second.price;
        order.Quantity = item.second.quantity;
        order.Unfilled = item.second.unfilled;
        if (const SecuInfo* security = FindSecurity(order.Instrument)) {
            // What the unfilled part tied up comes back, as at a cancel.
            const int32_t closingLeft = ClosingLeft(item.second.closing, order.Quantity, order.Unfilled);
            Fund fundDelta;
            std::vector<Position1> positionDeltas;
            AddSubmitEffects(*security, order, closingLeft, order.Unfilled, fundDelta, positionDeltas);
            gone.releasedFunds = fundDelta.Frozen;
            for (const Position1& delta : positionDeltas)
                gone.releasedQuantity += std::max(delta.Frozen, 0);
            Negate(fundDelta);
            for (Position1& delta : positionDeltas)
                Negate(delta);
            if (giveBack) {
                CapReleaseToHeld(fundDelta, positionDeltas);
                ApplyPartDeltas(*handlers, fundDelta, positionDeltas);
            }
        }
        Order cancelled = order;
        cancelled.Status = OS_Cancelled;
        cancelled.Unfilled = 0;
        if (filed)
            handlers->order(cancelled);
        expired.push_back(gone);
    }
    return expired;
}

void ShowLocalLines()
{
    AccountManager* accounts = AccountManager::Instance();
    const auto handlers = Handlers();
    if (!accounts)
        return;
    std::vector<Fund*> funds;
    std::vector<Position1*> positions;
    accounts->GetAllFunds(funds);
    accounts->GetAllPositions(positions);
    for (Fund* fund : funds)
        if (handlers->fund)
            handlers->fund(fund);
    for (Position1* position : positions)
        if (handlers->position)
            handlers->position(position);
}

bool ApplyManualTrade(Trade& trade, QString* refusal)
{
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return false;
    };
    DeskDay::Instance().Check();  // a new day is taken up before anything acts on it
    // The check, the fill on the lines and its records are one step against a turn's copy.
    BookStep step;
    const QString owed = OwedDayRefusal(QStringLiteral("补充成交"));
    if (!owed.isEmpty()) {
        LOG_WARN("Manual trade %d not applied: the desk's day is owed.", trade.TradeNo);
        return refuse(owed);
    }
    const SecuInfo* security = FindSecurity(trade.Instrument);
    if (!security) {
        LOG_ERROR("INVALID instrument:%lld", static_cast<long long>(trade.Instrument));
        return refuse(QStringLiteral("证券%1未知，未补充成交").arg(static_cast<long long>(trade.Instrument)));
    }

    GroupedDayWrites grouped;
    const auto handlers = Handlers();
    if (!handlers->trade(trade)) {
        LOG_WARN("Trade %d is known already: its fund and position effect is not applied again.", trade.TradeNo);
        return refuse(QStringLiteral("成交编号%1已存在，未补充成交").arg(trade.TradeNo));
    }

    Order placed;
    trade.ToOrder(placed);
    Fund fundDelta;
    Position1 positionDelta;
    placed.CalcSubmitEffect(*security, fundDelta, positionDelta);
    const double balance = fundDelta.Balance;
    trade.CalcFillEffect(placed, fundDelta, positionDelta);
    std::vector<LineCostDelta> costs;
    AddLineCost(trade, placed, costs);
    FundDayFigures figures;
    BookDayFigures(trade, placed, fundDelta.Balance - balance, costs.empty() ? nullptr : &costs.back(), fundDelta,
                   figures);
    ApplyFillDeltas(*handlers, fundDelta, {positionDelta}, costs, figures);
    const LineCostDelta took = TookOff(costs);
    RecordDayTrade(trade, false, -1, false, &took);
    step.End();
    SaveLocalFundsAndPositions();
    return true;
}

namespace {

void ApplyFillAgainOn(AccountManager& accounts, const ExchangeHandlers* handlers, const Trade& trade,
                      int32_t closed)
{
    const SecuInfo* security = FindSecurity(trade.Instrument);
    if (!security) {
        LOG_ERROR("Fill %d hit INVALID instrument:%lld", trade.TradeNo, static_cast<long long>(trade.Instrument));
        return;
    }
    Order placed;
    trade.ToOrder(placed);
    Fund fundDelta;
    std::vector<Position1> positionDeltas;
    AddSubmitEffects(*security, placed, closed, trade.MatchedQuantity, fundDelta, positionDeltas);
    ApplyPartDeltasTo(accounts, handlers, fundDelta, positionDeltas);
    Fund filled;
    std::vector<Position1> filledPositions;
    std::vector<LineCostDelta> costs;
    FundDayFigures figures;
    AddFillEffects(trade, PartsOf(placed, closed, trade.MatchedQuantity), filled, filledPositions, costs, figures);
    ApplyFillDeltasTo(accounts, handlers, filled, filledPositions, costs, figures);
}

bool TakeFillOffOn(AccountManager& accounts, const ExchangeHandlers* handlers, const Trade& trade, int32_t closed,
                   const LineCostDelta& took)
{
    const SecuInfo* security = FindSecurity(trade.Instrument);
    if (!security
        || (security->SecurityClass != SECU_FUTURES && security->SecurityClass != SECU_OPTION
            && !IsCashSecurityClass(security->SecurityClass)))
        return false;
    Order placed;
    trade.ToOrder(placed);
    const std::vector<Order> parts = PartsOf(placed, closed, trade.MatchedQuantity);
    // What a close took goes back on its line first: the close then reads the
    // line as it met it, and what it booked is what is taken off below.
    for (const Order& part : parts) {
        Trade share = trade;
        share.MatchedQuantity = part.Quantity;
        LineCostDelta back;
        if (took.quantity <= 0 || !FillLineCost(share, part, back) || back.quantity > 0)
            continue;
        back.quantity = took.quantity;
        back.cost = took.cost;
        back.margin = took.margin;
        back.todayQuantity = took.todayQuantity;
        back.todayCost = took.todayCost;
        back.todayMargin = took.todayMargin;
        back.price = 0.0;  // the line keeps its mark
        Fund none;
        none.Account = trade.Account;
        none.AccountType = back.fundKind;
        std::vector<Position1*> shown;
        accounts.AddFillDeltas(none, {}, {back}, shown);
    }
    // What ApplyFillAgain adds, to the cent: the order placed, then filled.
    Fund fundDelta;
    std::vector<Position1> positionDeltas;
    AddSubmitEffects(*security, placed, closed, trade.MatchedQuantity, fundDelta, positionDeltas);
    std::vector<LineCostDelta> changes;
    FundDayFigures figures;
    AddFillEffects(trade, parts, fundDelta, positionDeltas, changes, figures);
    std::vector<LineCostDelta> costs;
    for (const LineCostDelta& cost : changes)
        if (cost.quantity > 0)
            costs.push_back(cost);  // what it closed is back already
    Negate(fundDelta);
    for (Position1& delta : positionDeltas)
        Negate(delta);
    for (LineCostDelta& cost : costs) {
        cost.quantity = -cost.quantity;
        cost.cost = -cost.cost;
        cost.margin = -cost.margin;
        cost.todayQuantity = -cost.todayQuantity;
        cost.todayCost = -cost.todayCost;
        cost.todayMargin = -cost.todayMargin;
        cost.price = 0.0;  // the line keeps its mark
    }
    figures.closeProfit = -figures.closeProfit;
    figures.fees = -figures.fees;
    ApplyFillDeltasTo(accounts, handlers, fundDelta, positionDeltas, costs, figures);
    return true;
}

} // namespace

void ApplyFillAgain(const Trade& trade, int32_t closed)
{
    if (AccountManager* accounts = AccountManager::Instance())
        ApplyFillAgainOn(*accounts, Handlers().get(), trade, closed);
}

bool TakeFillOff(const Trade& trade, int32_t closed, const LineCostDelta& took)
{
    AccountManager* accounts = AccountManager::Instance();
    return accounts && TakeFillOffOn(*accounts, Handlers().get(), trade, closed, took);
}

void ApplyFillAgainTo(AccountManager& accounts, const Trade& trade, int32_t closed)
{
    ApplyFillAgainOn(accounts, nullptr, trade, closed);
}

bool TakeFillOffFrom(AccountManager& accounts, const Trade& trade, int32_t closed, const LineCostDelta& took)
{
    return TakeFillOffOn(accounts, nullptr, trade, closed, took);
}

void SaveLocalFundsAndPositions()
{
    // A save within a turn (a timer run by a box's event loop while the turn
    // stores) would store the lines the turn is about to replace.
    if (SimulatedTurnRunning())
        return;
    // A save on a new day stores the lines of that day, settled first.
    DeskDay::Instance().Check();
    AccountManager* accounts = AccountManager::Instance();
    DatabaseManager* db = GetDatabase();
    if (!accounts || !DatabaseOpen(db))
        return;
    // A day owed is taken up before anything of it is stored: a take-up that
    // stores nothing leaves the stored lines the earlier day's, and a fill
    // made meanwhile waits for the take-up, which keeps it as the new day's.
    // Lines a start could not take up are never stored over the stored ones.
    if (SimulatedDayOwed() && (TakeUpOwedTradingDay() || SimulatedDayOwed()))
        return;
    // Nor are lines stored over a late settlement owed: it is made again first.
    if (LateSettlementOwed()) {
        SettleLateLines();
        if (LateSettlementOwed())
            return;
    }
    // A settlement whose store failed is stored only under its claim.
    if (!PendingClaims().empty()) {
        StorePendingClaims();
        return;
    }

    // Only the lines that moved since this store last stored them: another
    // workstation on the database may hold the same accounts. One it settled
    // since this desk read it is read as stored before anything is saved.
    if (SaveGroup(*db, *accounts, LinesThatMoved(*accounts)) == TakenUpDayStore::TakenElsewhere)
        StorePendingClaims();
}

TakenUpDayStore SaveClaimedLines()
{
    AccountManager* accounts = AccountManager::Instance();
    DatabaseManager* db = GetDatabase();
    if (!accounts || !DatabaseOpen(db) || SimulatedTurnRunning())
        return TakenUpDayStore::Failed;
    return SaveGroup(*db, *accounts, LinesThatMoved(*accounts));
}

TakenUpDayStore SaveTakenUpDay(const std::vector<int32_t>& settledHere, int32_t day)
{
    KeepClaimPending(settledHere, day, 0, false);
    return SaveClaimedLines();
}

TakenUpDayStore SaveTurnedLines(AccountManager& turned)
{
    DatabaseManager* db = GetDatabase();
    if (!DatabaseOpen(db))
        return TakenUpDayStore::Failed;
    return SaveGroup(*db, turned, LinesThatMoved(turned), true);
}

void NoteLinesStored(int32_t account)
{
    if (AccountManager* accounts = AccountManager::Instance())
        NoteLinesStoredOn(*accounts, account);
}

void NoteLinesStoredOn(AccountManager& lines, int32_t account)
{
    const std::shared_ptr<StoredLines> stored = StoredLinesOf(lines.Serial());
    for (const auto& line : LinesThatMoved(lines, account).forms)
        stored->Note(line.first, line.second);
}

int32_t MayClose(const Order& order)
{
    const SecuInfo* security = FindSecurity(order.Instrument);
    if (!security)
        return -1;
    std::lock_guard<std::mutex> lock(workingMutex);
    return MayCloseUnlocked(*security, order);
}

void ClearSimulatedBookForTests()
{
    std::lock_guard<std::mutex> lock(workingMutex);
    workingOrders.clear();
}

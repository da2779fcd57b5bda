#include "desk_risk/HedgeManager_OTC.h"

#include "desk_risk/HedgeLineOwners.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeReview.h"
#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/AccountManager.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SysInfoLog.h"
#include "stores/UserBooks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>

// The hedge manager's order and fill side: the callbacks, the booking of a
// fill into its line and the rebuild of the day from the order store, all
// through the hedge order ledger.

AccountInstrumentHedge* HedgeManager_OTC::LineOfOrderLocked(const Order& order)
{
    HedgeLineKey key;
    if (ledger.LineOf(order.OrderId, key))
        return FindLocked(key.first, key.second);
    const INSTRUMENT sender = SendingLineOf(order);
    return sender != 0 ? FindLocked(order.Account, sender) : nullptr;
}

AccountInstrumentHedge* HedgeManager_OTC::LineOfFillLocked(const AccountHedgeEntry& entry, const Trade& trade,
                                                           bool& sent)
{
    sent = true;
    HedgeLineKey key;
    if (ledger.LineOf(trade.OrderId, key) && key.first == trade.Account)
        if (AccountInstrumentHedge* line = FindLocked(key.first, key.second))
            return line;
    if (const INSTRUMENT sender = SendingLineOfFill(trade))
        if (AccountInstrumentHedge* line = FindLocked(trade.Account, sender))
            return line;
    sent = false;
    return LineOfBook(entry, trade.Instrument, trade.StrategyId);
}

bool HedgeManager_OTC::OnOrder(const Order& order, AccountInstrumentHedge*& out)
{
    // Looked up under the lock: a reload on the GUI thread may be freeing the
    // lines. Orders are followed whether monitoring is on or not: a hedge
    // order of a flat is its line's all the same, and a reload rebuilds the
    // working orders from the store whatever monitoring was.
    std::lock_guard<std::mutex> guard(mutex);
    // A load under way replays the order from the store, which holds it already.
    if (loading)
        return false;
    if (!accounts.count(order.Account))
        return false;
    // Only the orders a line sent are its; the decision it holds sent them.
    AccountInstrumentHedge* line = LineOfOrderLocked(order);
    if (!line)
        return false;
    auto decision = deciding.find(KeyOfLine(*line));
    ledger.Report(*line, order, decision == deciding.end() ? 0 : decision->second, SentByOf(order));
    out = line;
    return true;
}

bool HedgeManager_OTC::OnTrade(const Trade& trade, AccountInstrumentHedge*& out)
{
    out = nullptr;
    // Every fill of a held line counts whenever it comes: monitoring and a
    // running evaluation hold back the orders, never the booking of a fill
    // (a dropped fill would leave the line stale and its hedge sent again).
    if (trade.CancelFlag == '1')
        return false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A load under way books the fill from the order store, which holds it already.
        if (loading)
            return false;
        auto entryIt = accounts.find(trade.Account);
        if (entryIt != accounts.end()) {
            // Once only: a reload may have booked it from the store already.
            if (trade.TradeNo > 0 && bookedTrades.count(FillKey(trade)))
                return false;
            if (!BookTradeLocked(*entryIt->second, trade, out, true))
                return false;
            if (trade.TradeNo > 0)
                bookedTrades.insert(FillKey(trade));
            // The book and desk rows follow every fill, monitored or not.
            SumTotalsLocked();
            return true;
        }
    }
    // Both managers see every fill: one of an account the other holds is
    // ordinary, and so is a fill of an account with no hedge line set (a user
    // who hedges nothing): said, not an error.
    if (DeskRisk::ReportsUnheldFill(this, trade.Account))
        LOG_INFO("未找到对应的账户对冲:%d", trade.Account);
    return false;
}

void HedgeManager_OTC::OnPosition(int32_t account, INSTRUMENT, std::vector<AccountInstrumentHedge*>& changed)
{
    // An account-value book is valued from the account store, which takes a
    // fill after the fill callback: its lines follow the store, so their
    // P&L never holds the fill's cash without its position.
    std::lock_guard<std::mutex> guard(mutex);
    if (loading)
        return;
    auto entry = accounts.find(account);
    if (entry == accounts.end() || entry->second->Mode != EM_AccountValue)
        return;
    for (auto& item : entry->second->ByInstrument) {
        RevalueLocked(*item.second, nullptr);
        changed.push_back(item.second);
    }
    SumTotalsLocked();
}

void HedgeManager_OTC::OnAccountsReplaced(std::vector<AccountInstrumentHedge*>& changed)
{
    const AccountManager* store = AccountManager::Instance();
    const QString user = store ? store->UserName() : QString();
    // A session set up for nobody yet (research before a login) had no
    // user's lines to leave.
    if (!linesUser.isEmpty() && user != linesUser) {
        TakeUpUser();
        return;
    }
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto& held : lines) {
        AccountInstrumentHedge& line = *held;
        ResolveTradeAccount(line);
        // A load under way values its lines when it ends; a line no tick has
        // valued yet stays unvalued.
        if (loading || std::isnan(line.ValuedLast))
            continue;
        RevalueLocked(line, nullptr);
        changed.push_back(&line);
    }
    if (!loading)
        SumTotalsLocked();
}

void HedgeManager_OTC::TakeUpUser()
{
    const AccountManager* store = AccountManager::Instance();
    const QString user = store ? store->UserName() : QString();
    LOG_INFO("HedgeManager_OTC %d leaves the lines of %s for those of %s.", hedgeMode,
             linesUser.toUtf8().constData(), user.toUtf8().constData());
    // A review under way sends what it decided before the lines change hands;
    // none decides after.
    const bool wasHeld = HedgingHeld();
    HoldHedging(true);
    monitoring.store(false);
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& line : lines)
            line->AutoHedge = 0;
        // A manager filled by AddTrade takes its trades again from these.
        for (auto trade = addedTrades.begin(); trade != addedTrades.end();)
            trade = IsOwnTradeBook(QString::number(trade->second.book)) ? std::next(trade)
                                                                          : addedTrades.erase(trade);
        linesUser = user;
    }
    // A failed read leaves none of the user before's lines to the new user.
    TakeUpAgain(ValuationDate(), true);
    HoldHedging(wasHeld);
}

bool HedgeManager_OTC::HoldsAccount(int32_t account) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return accounts.count(account) != 0;
}

bool HedgeManager_OTC::BookTradeLocked(AccountHedgeEntry& entry, const Trade& trade, AccountInstrumentHedge*& out,
                                       bool live)
{
    const bool byValue = entry.Mode == EM_AccountValue;
    // The line that sent the order; else the line given the book's position
    // in the instrument, whose position the fill moves.
    bool sent = false;
    AccountInstrumentHedge* line = LineOfFillLocked(entry, trade, sent);
    if (!line) {
        if (!live)
            return false;
        // A fill of a contract the book has no line for (a manual deal, a
        // line removed): the book hedges without it; said once for its key.
        const QString what = byValue ? QStringLiteral("策略%1").arg(trade.StrategyId)
                                     : QString::fromLatin1(GetSecuCode2(trade.Instrument));
        const QString text =
            QStringLiteral("未找到对应的账户标的:账户%1 %2，其成交不计入对冲").arg(trade.Account).arg(what);
        SysInfo info(SIS_Risk, 4 /* 风控 */, ToLocal8(text).constData());
        info.Level = SIL_Warning;
        PostOnce("hedge-line:" + std::to_string(trade.Account) + ":" + what.toStdString(), info);
        return false;
    }
    const double amount = trade.MatchedQuantity * trade.MatchedPrice * GetContractMultiplier(trade.Instrument);
    if (sent)
        ledger.Fill(*line, trade);
    const bool buy = trade.Direction == Side_Buy;
    if (buy) {
        line->BuyAmount += amount;
        line->CashFlow -= amount;
        line->TradedQuantity += trade.MatchedQuantity;
    } else {
        line->SellAmount += amount;
        line->CashFlow += amount;
        line->TradedQuantity -= trade.MatchedQuantity;
    }
    line->TradedInstrument = CombineTradedInstrument(line->TradedInstrument, trade.Instrument);
    if (sent) {
        line->HedgeTradedQuantity += buy ? trade.MatchedQuantity : -trade.MatchedQuantity;
        line->HedgeTradedInstrument = CombineTradedInstrument(line->HedgeTradedInstrument, trade.Instrument);
        line->HedgeCashFlow += buy ? -amount : amount;
    }
    if (!byValue) {
        // Spread books are booked like books by underlying. A hedge
        // instrument's fill goes to its own holding.
        const int32_t signedQuantity = buy ? trade.MatchedQuantity : -trade.MatchedQuantity;
        if (trade.Instrument == line->Underlying)
            line->Position += signedQuantity;
        else if (HedgeHolding* holding = EnsureHolding(*line, trade.Instrument, false))
            holding->Position += signedQuantity;
    }
    // An account-value line is revalued when the account store has taken the
    // fill (OnPosition); before, its value would lack the fill's position.
    if (live && !byValue)
        RevalueLocked(*line, nullptr);
    out = line;
    return true;
}

void HedgeManager_OTC::CopyDayRecordsLocked(std::vector<Order>* orders, std::vector<Trade>& fills) const
{
    if (OrderStore* store = OrderStore::Instance()) {
        if (orders)
            store->QueryOrderCopies(*orders, OrderFilter());
        std::vector<const Trade*> stored;
        store->GetTrades(stored);
        for (const Trade* fill : stored)
            if (fill->CancelFlag != '1')
                fills.push_back(*fill);
    }
    // A day taken up while running starts from the day's own records: what
    // the store still holds of an earlier day is in the positions already.
    if (dayFloor > 0) {
        const auto earlier = [this](const PackedDateTime& at) {
            const int32_t date = at.GetDate();
            return date > 0 && date < dayFloor;
        };
        if (orders)
            orders->erase(std::remove_if(orders->begin(), orders->end(),
                                         [&](const Order& order) { return earlier(order.OrderTime); }),
                          orders->end());
        fills.erase(std::remove_if(fills.begin(), fills.end(),
                                   [&](const Trade& fill) { return earlier(fill.TradeTime); }),
                    fills.end());
    }
}

void HedgeManager_OTC::RebuildDay()
{
    std::lock_guard<std::mutex> guard(mutex);
    // The day as the order store holds it, copied under the lock: a report or
    // fill the callbacks held back while loading is in the copy, and one that
    // comes after it is taken live (each fill once, by the booked set).
    std::vector<Order> orders;
    std::vector<Trade> fills;
    CopyDayRecordsLocked(&orders, fills);
    loading = false;
    for (const auto& line : lines)
        ResolveTradeAccount(*line);
    std::map<std::pair<int32_t, INSTRUMENT>, int64_t> dayFills;  // signed, by book and instrument
    for (const Trade& fill : fills) {
        if (!accounts.count(fill.Account))
            continue;
        dayFills[{fill.Account, fill.Instrument}] += NetMoveOf(fill);
    }

    // Each line starts the day from the book's position less the day's fills
    // (an account-value line from its value at the previous close less them),
    // and the fills are booked again below: at the same prices every figure
    // reads as before the reload.
    for (auto& item : accounts) {
        AccountHedgeEntry& entry = *item.second;
        for (auto& byInstrument : entry.ByInstrument) {
            AccountInstrumentHedge& line = *byInstrument.second;
            if (!line.TradeAcc)
                continue;
            if (entry.Mode == EM_AccountValue) {
                std::map<INSTRUMENT, int64_t> own;
                for (const auto& day : dayFills)
                    if (day.first.first == entry.Account)
                        own[day.first.second] += day.second;
                line.PreMarketValue = StartOfDayValue(*line.TradeAcc, own);
                continue;
            }
            if (entry.Mode == EM_Spread)
                continue;
            auto dayOf = [&](INSTRUMENT instrument) {
                auto it = dayFills.find({entry.Account, instrument});
                return it == dayFills.end() ? 0 : static_cast<int32_t>(it->second);
            };
            // A linked instrument closed out today still has the day's fills.
            HoldLinkedInstruments(line, dayOf);
            if (LineOfInstrument(entry, line.Underlying) == &line) {
                line.InitialPosition = line.TradeAcc->GetNetPosition(line.Underlying) - dayOf(line.Underlying);
                line.Position = line.InitialPosition;
            }
            for (HedgeHolding& holding : line.Holdings) {
                auto owner = entry.Owners.find(holding.Instrument);
                if (owner == entry.Owners.end() || owner->second != &line)
                    continue;
                holding.InitialPosition =
                    line.TradeAcc->GetNetPosition(holding.Instrument) - dayOf(holding.Instrument);
                holding.Position = holding.InitialPosition;
            }
        }
    }

    // The orders and then the fills, through the ledger's live calls.
    for (const Order& order : orders) {
        if (!accounts.count(order.Account))
            continue;
        if (AccountInstrumentHedge* line = LineOfOrderLocked(order))
            ledger.Report(*line, order, 0, SentByOf(order));
    }

    // The fills, each once.
    std::set<AccountInstrumentHedge*> booked;
    for (const Trade& fill : fills) {
        auto entry = accounts.find(fill.Account);
        if (entry == accounts.end() || (fill.TradeNo > 0 && bookedTrades.count(FillKey(fill))))
            continue;
        AccountInstrumentHedge* line = nullptr;
        if (!BookTradeLocked(*entry->second, fill, line, false))
            continue;
        if (fill.TradeNo > 0)
            bookedTrades.insert(FillKey(fill));
        booked.insert(line);
    }
    for (AccountInstrumentHedge* line : booked)
        RevalueLocked(*line, nullptr);
}

double HedgeManager_OTC::ComingExposureLocked(const AccountInstrumentHedge& line, INSTRUMENT instrument,
                                              double perUnit, uint8_t side,
                                              const HedgeOrderLedger::Working& working,
                                              std::vector<Order>* counted) const
{
    const bool buy = side == Side_Buy;
    int64_t units = buy ? working.Buys : working.Sells;
    OrderStore* store = OrderStore::Instance();
    if (store && line.Entry) {
        OrderFilter filter;
        filter.Accounts.insert(line.Account);
        filter.Instruments.insert(instrument);
        std::vector<Order> orders;
        store->QueryOrderCopies(orders, filter);
        for (const Order& order : orders) {
            if (order.HedgeUnderlying != 0 || order.Direction != side || order.CancelFlag == '1' ||
                !IsAcceptedWorkingStatus(order.Status) || order.Unfilled <= 0)
                continue;
            // Its fill moves this line only where the book gives this line the instrument.
            if (LineOfBook(*line.Entry, instrument, order.StrategyId) != &line)
                continue;
            units += order.Unfilled;
            if (counted)
                counted->push_back(order);
        }
    }
    return HedgeReview::ComingExposure(buy ? units : -units, perUnit);
}

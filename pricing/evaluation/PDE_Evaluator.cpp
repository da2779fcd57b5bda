/*
 * Hangs each trade in a tree of account, underlying and trade, and sums values, Greeks, notional
 * and account holdings up it. AddTradeToTree gets a record from the base class and files it;
 * CalcRiskSums clears the figures, prices each trade at its node's latest tick through ValueTrade
 * and adds the results upwards. treeMutex guards the tree and its sums, Mutex() the records'
 * fields; code holding both takes treeMutex first, and the reverse order could deadlock. Emptied
 * nodes go to retired lists, because the finders hand out bare pointers to them.
 */
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/params/LegConversion.h"

#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/GridPool.h"
#include "stores/AccountManager.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/TickStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One figure that is not finite rejects the whole trade: added to a node, a NaN would spoil the
// sum for the other trades as well.
bool IsFinite(const PositionRisk& r)
{
    return std::isfinite(r.value) && std::isfinite(r.delta) && std::isfinite(r.deltaQuantity)
           && std::isfinite(r.deltaCash) && std::isfinite(r.gamma) && std::isfinite(r.gammaQuantity)
           && std::isfinite(r.gammaCash) && std::isfinite(r.vega) && std::isfinite(r.theta)
           && std::isfinite(r.rho);
}

// Leaves the sum as it was for NaN or infinity, so a sum of unknown figures alone stays 0.
void AddFinite(double& sum, double value)
{
    if (std::isfinite(value))
        sum += value;
}

// The latest price of a node's underlying, NaN when there is no usable tick;
// the tick read is kept as the one the node is valued at. A tick found later
// than the tree was built is kept for the next time.
double LastPrice(UnderlierRiskNode& node)
{
    // Cleared first so that an early return does not leave the tick of the last pass marked as
    // current.
    node.valuedTickKnown = false;
    TickStore* store = TickStore::Instance();
    if (!store)
        return kNaN;
    if (!node.tick)
        node.tick = store->Find(node.underlying);
    if (!node.tick)
        return kNaN;
    Tick& tick = node.valuedTick;
    store->Read(node.tick, tick);
    node.valuedTickKnown = true;
    // The negated test also catches a NaN price. The tick stays marked as known even when its
    // price is refused.
    if (tick.Status == 255 || !(tick.Last > 0) || !std::isfinite(tick.Last))
        return kNaN;
    return tick.Last;
}

} // namespace

PDE_Evaluator::PDE_Evaluator(const char* name, const std::vector<Trade_OTC>& trades)
    : PDE_Manager(name, GetToday(), 1)
{
    LoadTrades(trades);
}

PDE_Evaluator::~PDE_Evaluator()
{
    // Evaluation stops before the nodes are freed, so that no valuation is left working on them,
    // and before the lock is taken, so that the stop never waits while holding it.
    StopEvaluation();
    std::lock_guard<std::mutex> lock(treeMutex);
    for (auto& account : summary.accounts) {
        for (auto& underlier : account.second->underliers)
            delete underlier.second;
        delete account.second;
    }
    summary.accounts.clear();
}

void PDE_Evaluator::LoadTrades(const std::vector<Trade_OTC>& trades)
{
    // A trade AddTradeToTree refuses is passed over and the rest still load.
    for (const Trade_OTC& trade : trades)
        AddTradeToTree(trade);
}

int PDE_Evaluator::AddTradeToTree(const Trade_OTC& trade)
{
    double spot = kNaN;
    // Holding the shared pointer keeps the quotes alive while the close is read. Without a quote
    // the spot stays NaN and the volatility is read at the money; a close of 95 on an initial
    // price of 100 reads it at 95.
    if (const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold())
        if (const PrevDayQuote* quote = quotes->Find(trade.underlying))
            spot = quote->Close;

    TradeEval_OTC* record = AddTrade(trade);
    if (!record)
        return -1;
    // The curves are read without any lock held (database work); the record's
    // maps are written under the manager's lock, which its readers take.
    const MarketParamValues market = FetchMarketParams(*record, Name(), ValuationDate(), spot);

    std::lock_guard<std::mutex> tree(treeMutex);
    {
        std::lock_guard<std::mutex> lock(Mutex());
        ApplyMarketParams(*record, market);
    }
    // A reference into the map: a new book first gets a null entry, which the assignment below
    // fills in place.
    AccountRiskNode*& account = summary.accounts[record->book];
    if (!account) {
        account = new AccountRiskNode;
        account->account = record->book;
        if (AccountManager* store = AccountManager::Instance())
            account->tradeAccount = store->LocalAccounts().Find(record->book);
    }
    UnderlierRiskNode*& underlier = account->underliers[record->underlying];
    if (!underlier) {
        underlier = new UnderlierRiskNode;
        underlier->account = record->book;
        underlier->underlying = record->underlying;
        if (TickStore* ticks = TickStore::Instance())
            underlier->tick = ticks->Find(record->underlying);
        underlier->hedge = HedgeInstrumentMap::Instance().FindDefault(record->underlying);
        // Counted in contracts, as the hedge windows count a future or option.
        underlier->multiplier = static_cast<int>(UnderlyingMultiplier(record->underlying));
    }
    underlier->trades.push_back(record);
    return 0;
}

bool PDE_Evaluator::RemoveTradeFromTree(const std::string& tradeNo)
{
    // The record leaves the tree before RemoveTrade drops it, so no pass of CalcRiskSums can meet
    // a record already gone. The lambda ends the hold on treeMutex before RemoveTrade is called.
    auto takeOut = [&] {
        std::lock_guard<std::mutex> tree(treeMutex);
        for (auto account = summary.accounts.begin(); account != summary.accounts.end(); ++account) {
            auto& underliers = account->second->underliers;
            for (auto underlier = underliers.begin(); underlier != underliers.end(); ++underlier) {
                std::vector<TradeEval_OTC*>& list = underlier->second->trades;
                auto found = std::find_if(list.begin(), list.end(),
                                          [&](const TradeEval_OTC* record) { return record->tradeNo == tradeNo; });
                if (found == list.end())
                    continue;
                list.erase(found);
                if (list.empty()) {
                    retiredUnderliers.emplace_back(underlier->second);
                    underliers.erase(underlier);
                }
                if (underliers.empty()) {
                    retiredAccounts.emplace_back(account->second);
                    summary.accounts.erase(account);
                }
                // Both iterators may be erased by now, so the loops must not go on.
                return true;
            }
        }
        return false;
    };
    return takeOut() && RemoveTrade(tradeNo);
}

bool PDE_Evaluator::ValueTrade(TradeEval_OTC& record, double spot, int multiplier, const HedgeUnit& hedge,
                               PositionRisk& risk)
{
    PricingResult result;
    double quantity, initialPrice;
    int direction;
    {
        // The terms are copied so that the lock is not held through the pricing.
        std::lock_guard<std::mutex> lock(Mutex());
        quantity = record.quantity;
        initialPrice = record.initialPrice;
        direction = record.direction;
    }
    if (!ReadTrade(record, spot, result))
        return false;
    // Theta per open day of the trade's year, as the pricing windows show it.
    scale_greeks(result, risk, quantity, direction, initialPrice, spot, multiplier, TradeYearDays(record));
    // risk is already filled when this fails, so the caller must use it only on true; CalcRiskSums
    // passes a local one for that reason.
    if (!IsFinite(risk))
        return false;
    // A hedge without a price leaves its quantities unknown, not the trade.
    hedge_unit_quantities(risk, quantity, spot, hedge.last, hedge.multiplier);
    return true;
}

void PDE_Evaluator::CalcRiskSums()
{
    // Once today's close is in, the trades are valued from it.
    ApplyTodaysClose();
    // Held for the whole pass, pricing included, so a reader that takes the lock sees the sums of
    // a finished pass; adding, removing and finding wait meanwhile.
    std::lock_guard<std::mutex> tree(treeMutex);
    // Everything below adds with +=, so all levels start from 0.
    for (double& s : summary.sums)
        s = 0;
    summary.accountCount = 0;
    for (auto& accountEntry : summary.accounts) {
        AccountRiskNode& account = *accountEntry.second;
        for (double& s : account.sums)
            s = 0;
        account.underlierCount = 0;
        account.tradeCount = 0;
        for (auto& underlierEntry : account.underliers) {
            UnderlierRiskNode& node = *underlierEntry.second;
            for (double& s : node.sums)
                s = 0;
            for (double& r : node.risk)
                r = 0;
            node.tradeCount = 0;
            node.unvaluedCount = 0;
        }
        account.unvaluedCount = 0;
    }

    for (auto& accountEntry : summary.accounts) {
        AccountRiskNode& account = *accountEntry.second;
        for (auto& underlierEntry : account.underliers) {
            UnderlierRiskNode& node = *underlierEntry.second;
            // One price read serves all trades of the node, so their figures add up at the same
            // spot.
            const double spot = LastPrice(node);
            // A default changed since the tree was built counts from now on.
            node.hedge = HedgeInstrumentMap::Instance().FindDefault(node.underlying);
            const HedgeUnit hedge = HedgeUnitOf(node.underlying, node.hedge, spot);
            for (TradeEval_OTC* record : node.trades) {
                bool valued = false;
                if (!std::isnan(spot)) {
                    PositionRisk risk;
                    // A valuation that is not a number adds nothing and leaves
                    // the trade's last position risk as it was.
                    if (ValueTrade(*record, spot, node.multiplier, hedge, risk)) {
                        {
                            std::lock_guard<std::mutex> lock(Mutex());
                            record->risk = risk;
                        }
                        // The Greeks stay on the node; of the trades' figures only value and
                        // notional go on to the account.
                        node.risk[RiskValue] += risk.value;
                        node.risk[RiskDelta] += risk.delta;
                        node.risk[RiskDeltaQuantity] += risk.deltaQuantity;
                        node.risk[RiskDeltaCash] += risk.deltaCash;
                        node.risk[RiskGammaQuantity] += risk.gammaQuantity;
                        node.risk[RiskGammaCash] += risk.gammaCash;
                        node.risk[RiskVega] += risk.vega;
                        node.risk[RiskTheta] += risk.theta;
                        node.risk[RiskRho] += risk.rho;
                        node.sums[RiskSumOtc] += risk.value;
                        valued = true;
                    }
                }
                if (!valued)
                    ++node.unvaluedCount;
                // Notional counts whether or not the trade was valued: with three trades of which
                // one fails, the node shows three notionals, two values and an unvaluedCount of 1.
                AddFinite(node.sums[RiskSumNotional], record->notional);
            }
            if (account.tradeAccount) {
                double stock = 0, cashLike = 0, futures = 0, options = 0;
                account.tradeAccount->CalcMVOfInstrument(node.underlying, &stock, &cashLike, &futures, &options);
                AddFinite(node.sums[RiskSumStock], stock);
                AddFinite(node.sums[RiskSumCashLike], cashLike);
                AddFinite(node.sums[RiskSumFutures], futures);
                AddFinite(node.sums[RiskSumOptions], options);
            }
            node.tradeCount = static_cast<int64_t>(node.trades.size());
            account.tradeCount += node.tradeCount;
            account.unvaluedCount += node.unvaluedCount;
            account.sums[RiskSumNotional] += node.sums[RiskSumNotional];
            account.sums[RiskSumOtc] += node.sums[RiskSumOtc];
        }
        // Asked for the account as a whole, not added up from the nodes, since a node exists only
        // for an underlying that has trades.
        if (account.tradeAccount) {
            double stock = 0, cashLike = 0, futures = 0, options = 0;
            account.tradeAccount->CalcMV(&stock, &cashLike, &futures, &options);
            AddFinite(account.sums[RiskSumStock], stock);
            AddFinite(account.sums[RiskSumCashLike], cashLike);
            AddFinite(account.sums[RiskSumFutures], futures);
            AddFinite(account.sums[RiskSumOptions], options);
        }
        // Notional is left out of the total. Stock 10, cash-like 20, futures -3, options 1 and
        // trades -8 give 20.
        account.sums[RiskSumTotal] = account.sums[RiskSumStock] + account.sums[RiskSumCashLike]
                                     + account.sums[RiskSumFutures] + account.sums[RiskSumOptions]
                                     + account.sums[RiskSumOtc];
        for (int i : {0, 1, 3, 4, 5, 6, 7})
            summary.sums[i] += account.sums[i];
        account.underlierCount = static_cast<int64_t>(account.underliers.size());
    }
    summary.accountCount = static_cast<int>(summary.accounts.size());
}

AccountRiskNode* PDE_Evaluator::FindAccount(int account) const
{
    // The lock covers the lookup only; the node handed back is shared, and the next pass rewrites
    // its figures.
    std::lock_guard<std::mutex> tree(treeMutex);
    const auto it = summary.accounts.find(account);
    return it == summary.accounts.end() ? nullptr : it->second;
}

UnderlierRiskNode* PDE_Evaluator::FindUnderlier(int account, INSTRUMENT underlying) const
{
    std::lock_guard<std::mutex> tree(treeMutex);
    const auto it = summary.accounts.find(account);
    if (it == summary.accounts.end())
        return nullptr;
    const auto node = it->second->underliers.find(underlying);
    return node == it->second->underliers.end() ? nullptr : node->second;
}

void PDE_Evaluator::CollectAccounts(std::vector<AccountRiskNode*>& out) const
{
    std::lock_guard<std::mutex> tree(treeMutex);
    for (const auto& entry : summary.accounts)
        out.push_back(entry.second);
}

void PDE_Evaluator::CollectUnderliers(std::vector<UnderlierRiskNode*>& out) const
{
    std::lock_guard<std::mutex> tree(treeMutex);
    std::map<INSTRUMENT, UnderlierRiskNode*> byId;
    // emplace keeps the first node met, so an underlying traded in two accounts comes out once,
    // with the first account's node and figures; the map orders the result by instrument.
    for (const auto& account : summary.accounts)
        for (const auto& underlier : account.second->underliers)
            byId.emplace(underlier.first, underlier.second);
    for (const auto& entry : byId)
        out.push_back(entry.second);
}

void PDE_Evaluator::GetDeskSummary(RiskSummary& out) const
{
    std::lock_guard<std::mutex> tree(treeMutex);
    for (int i = 0; i < RiskSumCount; ++i)
        out.sums[i] = summary.sums[i];
    out.accountCount = summary.accountCount;
    // Copies the map but not the nodes behind it, so the caller's accounts follow later passes
    // while the sums above do not.
    out.accounts = summary.accounts;
}

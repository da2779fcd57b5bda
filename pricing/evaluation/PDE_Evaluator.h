#pragma once

#include "app/records/TradingRecords.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/evaluation/PDE_Manager.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TradeAccount;
struct HedgeLink;
using INSTRUMENT = int64_t;

// Sums of a node: 0 stock value, 1 (not written), 2 cash-like value, 3 futures
// value, 4 options value, 5 (not written), 6 OTC value, 7 total, 8 notional.
enum RiskSumIndex {
    RiskSumStock = 0,
    RiskSumCashLike = 2,
    RiskSumFutures = 3,
    RiskSumOptions = 4,
    RiskSumOtc = 6,
    RiskSumTotal = 7,
    RiskSumNotional = 8,
    RiskSumCount = 9,
};

// Summed position risk of a node's trades, in PositionRisk order; gamma is
// not summed and stays 0.
enum RiskIndex {
    RiskValue = 0,
    RiskDelta,
    RiskDeltaQuantity,
    RiskDeltaCash,
    RiskGamma,
    RiskGammaQuantity,
    RiskGammaCash,
    RiskVega,
    RiskTheta,
    RiskRho,
    RiskCount,
};

struct UnderlierRiskNode
{
    double sums[RiskSumCount] = {};
    int account = 0;
    INSTRUMENT underlying = 0;
    int64_t tradeCount = 0;
    // Trades the last CalcRiskSums could not value. All of them: the node's
    // OTC value and risk are unknown (its sums hold 0, which adds nothing).
    int64_t unvaluedCount = 0;
    // Delta and gamma quantities in units of the underlying's default hedge
    // instrument, as the hedge windows count them (NaN while it has no
    // price); the underlying's own units without one.
    double risk[RiskCount] = {};
    Tick* tick = nullptr;  // the tick store's record; read through TickStore::Read
    // A copy of the tick the last CalcRiskSums valued the node at (none found:
    // not known): its prices stand beside the node's figures until the next.
    Tick valuedTick;
    bool valuedTickKnown = false;
    const HedgeLink* hedge = nullptr;  // the underlying's default hedge link at the last valuation, or none
    int multiplier = 1;  // the underlying's contracts (UnderlyingMultiplier)
    std::vector<TradeEval_OTC*> trades;  // records owned by the manager
};

struct AccountRiskNode
{
    double sums[RiskSumCount] = {};
    int account = 0;
    int64_t underlierCount = 0;
    int64_t tradeCount = 0;
    int64_t unvaluedCount = 0;  // as the underliers'
    TradeAccount* tradeAccount = nullptr;  // null when the account store lacks it
    std::unordered_map<INSTRUMENT, UnderlierRiskNode*> underliers;
};

// Desk totals; positions 2 and 8 are not summed over accounts. The node
// pointers are shared with the evaluator that owns them.
struct RiskSummary
{
    double sums[RiskSumCount] = {};
    int accountCount = 0;
    std::unordered_map<int, AccountRiskNode*> accounts;
};

// The book evaluation behind the valuation monitor: the desk's OTC trades
// (passed in by the caller, who loads them), their market parameters from the
// curves of the evaluator's data source, and the tree account -> underlier ->
// trades with the sums of CalcRiskSums.
//
// Threads: the tree has its own lock, taken before the manager's; trades may
// be added and sums computed on different threads while the calculators are
// built. Node pointers stay valid for the evaluator's life; read their fields
// on the thread that runs CalcRiskSums, or take a copy with GetDeskSummary.
class PDE_Evaluator : public PDE_Manager
{
public:
    // The instrument a node's quantities are counted in: its last and multiplier.
    using HedgeUnit = ::HedgeUnit;

    // Mode 1, valued as of GetToday(); the trades go into the tree at once.
    PDE_Evaluator(const char* name, const std::vector<Trade_OTC>& trades);
    ~PDE_Evaluator() override;

    void LoadTrades(const std::vector<Trade_OTC>& trades);
    // 0, or -1 when the manager refused the trade.
    int AddTradeToTree(const Trade_OTC& trade);
    // Takes the trade out of the tree and the manager; an underlier or an
    // account left without trades leaves the tree (its node stays readable
    // until the evaluator goes). False when not held.
    bool RemoveTradeFromTree(const std::string& tradeNo);

    // Revalues every trade at its underlier's last price and sums per
    // underlier, account and desk. A trade without a usable tick, or whose
    // valuation is not a number, keeps its last position risk, adds nothing
    // but its notional and is not counted as valued.
    void CalcRiskSums();

    AccountRiskNode* FindAccount(int account) const;
    UnderlierRiskNode* FindUnderlier(int account, INSTRUMENT underlying) const;
    void CollectAccounts(std::vector<AccountRiskNode*>& out) const;
    // One node per underlying, the first met, in increasing id order.
    void CollectUnderliers(std::vector<UnderlierRiskNode*>& out) const;
    void GetDeskSummary(RiskSummary& out) const;

private:
    // Value of one record into risk; false when it gives no usable number.
    // Its delta and gamma quantities are then put in the hedge's units.
    bool ValueTrade(TradeEval_OTC& record, double spot, int multiplier, const HedgeUnit& hedge, PositionRisk& risk);

    mutable std::mutex treeMutex;
    RiskSummary summary;
    std::vector<std::unique_ptr<UnderlierRiskNode>> retiredUnderliers;
    std::vector<std::unique_ptr<AccountRiskNode>> retiredAccounts;
};

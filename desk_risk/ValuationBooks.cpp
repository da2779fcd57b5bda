#include "desk_risk/ValuationBooks.h"

#include "desk_risk/OtcTradeLoading.h"
#include "pricing/params/TradeOTC.h"
#include "stores/HedgeInstrumentMap.h"

#include <algorithm>
#include <set>

ValuationBooks::ValuationBooks(TradeLoader tradeLoader) : loader(std::move(tradeLoader))
{
    if (!loader)
        loader = [](std::vector<Trade_OTC>& out) { LoadOTCTrades(1, out); };
}

ValuationBooks::~ValuationBooks()
{
    Destroy();
}

void ValuationBooks::Destroy()
{
    primary.reset();
    secondary.reset();
}

void ValuationBooks::Create(const QString& primarySource, const QString& secondarySource)
{
    Destroy();
    // The hedge links give the Greek quantities the units the hedge windows
    // count them in; trading may not have started to read them yet.
    HedgeInstrumentMap::Instance().Build();
    // One load for both, so that the two trees hold the same trades.
    std::vector<Trade_OTC> trades;
    loader(trades);
    primary = std::make_unique<PDE_Evaluator>(primarySource.toUtf8().constData(), trades);
    secondary = std::make_unique<PDE_Evaluator>(secondarySource.toUtf8().constData(), trades);
}

void ValuationBooks::StartEvaluation()
{
    if (primary)
        primary->StartEvaluation();
    if (secondary)
        secondary->StartEvaluation();
}

bool ValuationBooks::BothEvaluated() const
{
    return primary && secondary && primary->ResultsReady() && secondary->ResultsReady();
}

void ValuationBooks::WaitForEvaluation()
{
    if (primary)
        primary->WaitForEvaluation();
    if (secondary)
        secondary->WaitForEvaluation();
}

bool ValuationBooks::Refresh(Snapshot& out)
{
    if (!primary)
        return false;
    primary->CalcRiskSums();
    out.primaryDesk = RiskSummary();
    primary->GetDeskSummary(out.primaryDesk);
    std::vector<AccountRiskNode*> primaryAccounts;
    primary->CollectAccounts(primaryAccounts);
    if (!secondary)
        return false;
    secondary->CalcRiskSums();
    out.secondaryDesk = RiskSummary();
    secondary->GetDeskSummary(out.secondaryDesk);
    std::vector<AccountRiskNode*> secondaryAccounts;
    secondary->CollectAccounts(secondaryAccounts);

    // The tree keeps no order of its own: accounts show by number.
    std::sort(primaryAccounts.begin(), primaryAccounts.end(),
              [](const AccountRiskNode* a, const AccountRiskNode* b) { return a->account < b->account; });
    out.accounts = Valuation::PairAccounts(primaryAccounts, secondaryAccounts);
    return true;
}

std::vector<INSTRUMENT> ValuationBooks::Underlyings() const
{
    std::vector<INSTRUMENT> ids;
    if (!primary)
        return ids;
    std::vector<UnderlierRiskNode*> nodes;
    primary->CollectUnderliers(nodes);
    for (const UnderlierRiskNode* node : nodes)
        ids.push_back(node->underlying);
    return ids;
}

std::vector<INSTRUMENT> ValuationBooks::HedgeInstruments() const
{
    std::set<INSTRUMENT> ids;
    if (primary) {
        std::vector<UnderlierRiskNode*> nodes;
        primary->CollectUnderliers(nodes);
        for (const UnderlierRiskNode* node : nodes)
            if (const HedgeLink* hedge = HedgeInstrumentMap::Instance().FindDefault(node->underlying))
                if (hedge->Hedge != node->underlying)
                    ids.insert(hedge->Hedge);
    }
    return std::vector<INSTRUMENT>(ids.begin(), ids.end());
}

std::vector<UnderlierRiskNode*> SortedUnderliers(const AccountRiskNode& account)
{
    std::vector<UnderlierRiskNode*> nodes;
    for (const auto& entry : account.underliers)
        nodes.push_back(entry.second);
    std::sort(nodes.begin(), nodes.end(),
              [](const UnderlierRiskNode* a, const UnderlierRiskNode* b) { return a->underlying < b->underlying; });
    return nodes;
}

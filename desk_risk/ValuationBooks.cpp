/*
 * Keeps two evaluations of one trade list, one per market-data source, and keeps them in step with
 * the database. Create loads the trades once and builds both evaluators. FollowBookedTrades later
 * compares a new load with what the primary's tree holds and applies that one difference to both
 * trees. StartEvaluation sets the calculators building, and Refresh sums the trees and hands out
 * raw pointers to the account nodes it collected, not copies. loadedWhole carries the outcome of
 * the database loader to whichever method called it.
 */
#include "desk_risk/ValuationBooks.h"

#include "app/DatabaseManager.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/HedgeSnapshots.h"
#include "desk_risk/OtcTradeLoading.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/TradeOTC.h"
#include "stores/HedgeInstrumentMap.h"

#include <algorithm>
#include <set>

ValuationBooks::ValuationBooks(TradeLoader tradeLoader) : loader(std::move(tradeLoader))
{
    // The lambda captures this to report through loadedWhole. A loader passed in cannot reach that
    // flag, so its loads always count as whole.
    if (!loader)
        loader = [this](std::vector<Trade_OTC>& out) { loadedWhole = LoadOTCTrades(1, out); };
}

ValuationBooks::~ValuationBooks()
{
    // Called explicitly because members are destroyed in reverse order of declaration, which would
    // end the secondary first.
    Destroy();
}

void ValuationBooks::Destroy()
{
    primary.reset();
    secondary.reset();
}

bool ValuationBooks::Create(const QString& primarySource, const QString& secondarySource)
{
    // The hedge links give the Greek quantities the units the hedge windows
    // count them in; trading may not have started to read them yet.
    HedgeInstrumentMap::Instance().Build();
    // One load for both, so that the two trees hold the same trades.
    std::vector<Trade_OTC> trades;
    // Set before each load: only the database loader writes the flag, so an earlier failure would
    // otherwise stick.
    loadedWhole = true;
    loader(trades);
    // Tested before Destroy, so that a failed read leaves the earlier evaluators standing.
    if (!loadedWhole || !OwnAccountsKnown()) {
        // Tried again every half a minute: said once while the database is away.
        if (SayFailedRead(QStringLiteral("资产估值: the client trades could not be read whole")))
            LOG_ERROR("资产估值: the client trades could not be read whole; the books are kept as they are");
        return false;
    }
    // The books valued are the logged-in user's: the tables hold every
    // user's client trades.
    KeepOwnTrades(trades);
    Destroy();
    primary = std::make_unique<PDE_Evaluator>(primarySource.toUtf8().constData(), trades);
    secondary = std::make_unique<PDE_Evaluator>(secondarySource.toUtf8().constData(), trades);
    return true;
}

QString ValuationBooks::FollowBookedTrades(bool force)
{
    // A change has to reach both trees, so with one missing nothing is read.
    if (!primary || !secondary)
        return QString();
    OtcTradeSignature now;
    const bool read = ReadOtcTradeSignature(1, GetToday(), now);
    // Unforced, a failed signature read or an unchanged signature ends the call here. The first
    // signature read has nothing to be compared with and leads to a load. A forced call goes on in
    // each of these cases.
    if (!force && (!read || (tradesRead && now == tradesSeen)))
        return QString();
    std::vector<Trade_OTC> loaded;
    // A failed read is no empty book: what the windows hold stays, and the
    // next look reads again.
    loadedWhole = true;
    loader(loaded);
    // tradesSeen is not yet touched here, so the next unforced call finds the same difference and
    // loads again.
    if (!loadedWhole || !OwnAccountsKnown())
        return QString();
    KeepOwnTrades(loaded);
    // Finding edited trades takes two signatures that were really read; otherwise the comparison
    // rests on the held facts alone.
    const std::set<std::string> edited = tradesRead && read ? EditedTrades(tradesSeen, now) : std::set<std::string>();
    // Read before the load: a booking made meanwhile is seen next time.
    tradesSeen = now;
    // A forced call whose signature read failed leaves this false, so the next readable signature
    // leads to a load.
    tradesRead = read;
    std::vector<HeldTradeFacts> held;
    std::vector<AccountRiskNode*> accounts;
    // Only the primary is asked what it holds, as the secondary is given the same removals and
    // additions.
    primary->CollectAccounts(accounts);
    for (const AccountRiskNode* account : accounts)
        for (const auto& underlier : account->underliers)
            for (const TradeEval_OTC* record : underlier.second->trades)
                held.push_back(FactsOf(*record));
    const OtcTradeSetChange change = CompareTradeSets(held, loaded, edited);
    if (change.Empty())
        return QString();
    // Removals come first: a changed trade is taken again, and its old record must leave before
    // the new one enters.
    for (const std::string& tradeNo : change.ToRemove) {
        primary->RemoveTradeFromTree(tradeNo);
        secondary->RemoveTradeFromTree(tradeNo);
    }
    std::vector<std::string> added;
    std::vector<std::string> toSolve;
    for (const Trade_OTC* trade : change.ToAdd) {
        // 0 means taken. A trade the primary refuses is neither queued for solving nor named as
        // added.
        const bool taken = primary->AddTradeToTree(*trade) == 0;
        secondary->AddTradeToTree(*trade);
        if (!taken)
            continue;
        toSolve.push_back(trade->tradeNo);
        // With ToAdd {A, B} and Added {B}, both are solved but only B is announced as new; A was
        // held before and came back changed.
        if (std::find(change.Added.begin(), change.Added.end(), trade->tradeNo) != change.Added.end())
            added.push_back(trade->tradeNo);
    }
    primary->QueueSolve(toSolve);
    secondary->QueueSolve(toSolve);
    const QString notice = TradeSetNotice(QStringLiteral("资产估值"), added, change);
    if (!notice.isEmpty()) {
        LOG_INFO("%s", notice.toUtf8().constData());
        PostRiskNotice(notice);
    }
    return notice;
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
    // The sums must be recomputed before the summary and the account nodes are read, since both
    // show their results.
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
    // Sorting the primary is enough: the pairs follow its order and the secondary nodes are looked
    // up by account number.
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
    // The set drops duplicates and gives the id order. Underlyings 1, 2 and 3 with hedges 9, 9 and
    // 3 yield only 9, because an underlying that is its own hedge is left out.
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

#pragma once

#include "desk_risk/OtcTradeSet.h"
#include "desk_risk/ValuationRows.h"
#include "pricing/evaluation/PDE_Evaluator.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct Trade_OTC;

// The two book evaluations of the valuation monitor: the clients' OTC trades
// of the logged-in user's books (whatever the loader gives) valued under a
// primary and a secondary market-data source. No widget here.
// GUI thread, except the calculators that the evaluators build on their
// workers.
class ValuationBooks
{
public:
    using TradeLoader = std::function<void(std::vector<Trade_OTC>&)>;

    // Without a loader the trades come from the database (the clients' trades).
    explicit ValuationBooks(TradeLoader loader = {});
    ~ValuationBooks();
    ValuationBooks(const ValuationBooks&) = delete;
    ValuationBooks& operator=(const ValuationBooks&) = delete;

    // Loads the trades once and builds both evaluators on them; evaluators
    // already there are destroyed first (primary, then secondary), each after
    // its running evaluation. A load that is not whole (a statement failed,
    // the user's account ids unread) builds nothing and keeps the evaluators
    // there: false.
    bool Create(const QString& primarySource, const QString& secondarySource);
    void Destroy();

    PDE_Evaluator* Primary() const { return primary.get(); }
    PDE_Evaluator* Secondary() const { return secondary.get(); }

    // The client trades booked, closed out, terminated or deleted since the
    // books were created reach both evaluators, as a new creation would load
    // them (a changed trade is taken again; a new one is solved on the
    // workers). The trades are read only when their numbers or terminations
    // changed since the last call, or when forced. Returns the notice of what
    // changed, posted too; empty when nothing did.
    QString FollowBookedTrades(bool force);

    // Starts the calculators' build of each evaluator; returns at once.
    void StartEvaluation();
    // Both evaluators exist and their calculators have been built once.
    bool BothEvaluated() const;
    void WaitForEvaluation();

    struct Snapshot
    {
        RiskSummary primaryDesk;
        RiskSummary secondaryDesk;
        // In account order.
        std::vector<Valuation::AccountPair> accounts;
    };
    // Revalues both books and takes their figures; false (nothing to show)
    // when an evaluator is missing.
    bool Refresh(Snapshot& out);

    // The distinct underlyings of the primary book, in id order.
    std::vector<INSTRUMENT> Underlyings() const;
    // Their hedge instruments (the Greek quantities' units), in id order.
    std::vector<INSTRUMENT> HedgeInstruments() const;

private:
    TradeLoader loader;
    // False when the database loader's last read failed (a statement did):
    // what the books hold then stays as it is.
    bool loadedWhole = true;
    OtcTradeSignature tradesSeen;  // as FollowBookedTrades last read them
    bool tradesRead = false;
    std::unique_ptr<PDE_Evaluator> primary;
    std::unique_ptr<PDE_Evaluator> secondary;
};

// The underlier nodes of an account in id order.
std::vector<UnderlierRiskNode*> SortedUnderliers(const AccountRiskNode& account);

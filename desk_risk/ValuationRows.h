#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct AccountRiskNode;
struct RiskSummary;
struct Tick;
struct TradeEval_OTC;
struct UnderlierRiskNode;

// What the four tables of the valuation monitor show: their columns and the
// text of every cell of a row. No widget here; a cell that a row does not
// write holds "-", as a fresh table row does.
namespace Valuation {

struct Column
{
    const char* title;  // UTF-8
    int width;
};

const std::vector<Column>& DeskColumns();
const std::vector<Column>& AccountColumns();
const std::vector<Column>& UnderlierColumns();
const std::vector<Column>& TradeColumns();

// The desk figures of a summary: its own totals, with the cash-like value,
// the notional and the OTC trade count taken as the sums of its accounts.
// With trades but not one of them valued, the OTC value and the total are
// unknown (NaN).
struct DeskFigures
{
    double sums[9] = {};
    int accountCount = 0;
    long long tradeCount = 0;
    long long unvaluedCount = 0;
};
DeskFigures DeskFiguresOf(const RiskSummary& summary);

// The desk row compares the two environments.
QStringList DeskRowTexts(const RiskSummary& primary, const RiskSummary& secondary);
// The product name and book type come from the database. Without a secondary
// node its columns stay "-".
QStringList AccountRowTexts(const AccountRiskNode& primary, const AccountRiskNode* secondary);
// tick: a copy of the underlying's latest tick, null when there is none.
QStringList UnderlierRowTexts(const UnderlierRiskNode& node, const Tick* tick);
QStringList TradeRowTexts(const TradeEval_OTC& trade);

// Account nodes of the two evaluators paired by account number, in the
// primary's order; the secondary is null where it lacks the account (the two
// loads may differ when trades were booked in between).
struct AccountPair
{
    AccountRiskNode* primary = nullptr;
    AccountRiskNode* secondary = nullptr;
};
std::vector<AccountPair> PairAccounts(const std::vector<AccountRiskNode*>& primary,
                                      const std::vector<AccountRiskNode*>& secondary);

} // namespace Valuation

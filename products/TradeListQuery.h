#pragma once

#include <QString>

#include <array>
#include <vector>

// The rows of the trades-by-book list, read apart from the window.

// One listed trade: the 18 cell texts of the list, "-" where nothing is known.
struct TradeListRow
{
    std::array<QString, 18> cells;
};

// The select of the listed trades: option trades, narrowed by book, trade
// number and counterparty name when those are not empty (values quoted).
QString TradeListStatement(const QString& book, const QString& tradeId, const QString& counterpartyName);

// Runs the list: every trade of the user's books (IsOwnAccount) and every
// trade without a book, with its book, client, clearing state and four
// headline parameters, the notional as what is left after its close-outs.
// An empty list when a read of the books, the trades or a trade's terms
// fails, which `whole` (when given) tells from an empty answer.
std::vector<TradeListRow> QueryTradeList(const QString& book, const QString& tradeId,
                                         const QString& counterpartyName, bool* whole = nullptr);

// One close-out as the list window shows it (eight cells, the last its
// profit, "-" when it could not be valued).
struct TerminationListRow
{
    std::array<QString, 8> cells;
};
// Empty, and `whole` false, when the read failed.
std::vector<TerminationListRow> QueryTerminationList(const QString& tradeId, bool* whole = nullptr);

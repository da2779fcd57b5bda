#pragma once

#include "app/records/ProductInfoRow.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

// Products (product_info) and the OTC trades booked on their book accounts,
// read and written on the shared connection. No widgets here.
namespace ProductStore {

enum class SaveResult { Saved, DuplicateCode, Failed };

// Runs the insert (new product) or the update; a duplicate code is told apart
// only for an insert.
SaveResult SaveProduct(const ProductInfoRow& row, bool newProduct);

// Products in one state established between the two dates (both included),
// of the user's books (IsOwnTradeBook) and without a book.
// `whole` (when given) is false when the read failed (none then).
std::vector<ProductInfoRow> QueryProducts(const QString& state, const QDate& from, const QDate& to,
                                          bool* whole = nullptr);

// False when the code is empty or the delete fails.
bool DeleteProduct(const QString& productNo);

// One trade of a book as the structure list shows it: number, structure,
// underlying code and name, start, expiry, notional, quantity.
using StructureCells = std::array<QString, 8>;
// The trades of a book account; none for an empty account (the clause
// builder would otherwise select every trade) or another user's book
// (IsOwnTradeBook); `whole` false (none) when a read failed.
std::vector<StructureCells> QueryStructures(const QString& bookAccount, bool* whole = nullptr);

enum class DeleteTradeResult { Deleted, NoCondition, InUse, Failed, Unknown };
// Deletes a trade's rows from transaction_asso_info, transaction_info,
// option_structure and option_structure_tier in one transaction: all or none.
// A trade with close-outs is in use: its termination rows would otherwise be
// left to a later trade numbered alike. Unknown: the commit went out and its
// reply was lost, so the trade may or may not be deleted.
DeleteTradeResult DeleteTrade(const QString& tradeId);

} // namespace ProductStore

#pragma once

#include <QString>
#include <QStringList>

#include <vector>

enum class WriteOutcome;
struct OTCTradeListRow;
struct ProductFundsRow;
struct StructureInfo;

// The structure catalogue (structure_info, structure_param_list_clean) and
// the two joined OTC reports. All run on the calling thread's shared
// connection; uses must not overlap.

// The catalogue record of a structure; false (output untouched) when none is
// stored, the load fails, or the name is empty. `read` (when given) is false
// only when the load failed, telling it from a structure without a record.
bool LoadStructureInfo(const QString& name, StructureInfo& out, bool* read = nullptr);
// Replaces the record of that name (one row afterwards); a failed insert
// keeps the previous row. True when the row is stored; `outcome` (when
// given) also tells a commit whose reply was lost.
bool SaveStructureInfo(const StructureInfo& info, WriteOutcome* outcome = nullptr);
// Appends the parameter names of the rows under the caller's where text, in
// row order; a failed load appends nothing and answers false.
bool LoadStructureParams(const QString& where, QStringList& names);

// The counterparty trade report: one row per trade and joined termination,
// under the caller's where text. The number of rows the list then holds; 0
// (list unchanged) when the statement fails, which `whole` (when given) tells
// from an empty answer.
int QueryCounterpartyTradeReport(std::vector<OTCTradeListRow>& rows, const QString& where, bool* whole = nullptr);
// Each product with its book's clearing figures and funds of the date
// (yyyymmdd text); products whose book has no clearing row that date are left
// out. Count as above.
int QueryProductFundsReport(std::vector<ProductFundsRow>& rows, const QString& date, bool* whole = nullptr);

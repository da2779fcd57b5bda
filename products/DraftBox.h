#pragma once

#include <QString>

#include <array>
#include <vector>

// Drafts: trade numbers with parameter rows in option_structure_tier and no
// booked trade in transaction_info. Read only; no widgets here.
namespace DraftBox {

constexpr int kColumnCount = 18;
constexpr int kNumberColumn = 6;

// The draft numbers in the order the database returns them; none without a
// database. `whole` (when given) is false when the read failed.
std::vector<QString> QueryDraftNumbers(bool* whole = nullptr);

// The 18 cells of a draft's list row: the number in column 6, the headline
// parameters where the draft has them, "-" elsewhere; `whole` false when the
// read of its parameters failed.
std::array<QString, kColumnCount> DraftCells(const QString& number, bool* whole = nullptr);

} // namespace DraftBox

#pragma once

#include "ui/widgets/FitWidths.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class OptionStructure;
class QLayout;
class QObject;
class QTableWidget;
class QWidget;
struct HeaderColumn;

// The table set-up the trade-list windows share: one look for their lists,
// the trade and parameter headers, the rows they fill, and the "X" and "*"
// buttons of the parameter table.
namespace TradeListTables {

// Makes the columns the table's header, with light-blue sections and
// read-only cells.
void StyleTable(QTableWidget* table, std::vector<HeaderColumn>& columns);

// The 18 columns of a trade list; column 6 is the trade number, titled
// "定价编号" for priced structures and "成交编号" for booked trades. The
// department (0) and the trade state (8) stay hidden.
void SetTradeTableHeader(QTableWidget* table, bool pricingNumber);

// "参数名称" and "参数值" until a structure is shown; whole rows, at most 350 wide.
void SetParamTableHeader(QTableWidget* table);

// The window's page: the bar on top, below it the lists with the parameter
// table on their right.
void LayOutPage(QWidget* window, QLayout* bar, QLayout* lists, QTableWidget* param);

// Empties the list, keeping its header.
void ClearRows(QTableWidget* table);
// The list in place of rows whose read failed: one row across it saying
// 读取失败, never an empty list that reads as nothing stored.
void ShowReadFailed(QTableWidget* table);
// A right-aligned row of "-" at row, then the texts over its first cells.
void InsertTextRow(QTableWidget* table, int row, const QString* texts, std::size_t count);
template <std::size_t N>
void InsertTextRow(QTableWidget* table, int row, const std::array<QString, N>& texts)
{
    InsertTextRow(table, row, texts.data(), N);
}
// The list again: one row a record (its cells), in order.
template <class Rows>
void ShowRows(QTableWidget* table, const Rows& rows)
{
    ClearRows(table);
    int row = 0;
    for (const auto& record : rows)
        InsertTextRow(table, row++, record.cells);
    // The titles too, in the font the list is drawn with.
    WidenColumnsToFit(table);
}

// The text in column of the list's current row ("" for a cell without an
// item); nothing when no row is current.
std::optional<QString> CurrentText(const QTableWidget* table, int column);

// Lays the parameter table out for one leg, its "X" and "*" buttons wired to
// the window's on_pushButton_X_clicked() and on_pushButton_O_clicked().
void ShowLeg(QObject* window, QTableWidget* param, const OptionStructure& leg);

// Whether a button that sits in no cell (no parent widget) is told to the
// user, or passed over in silence.
enum class NoCell { Report, Silent };

// The parameter-table column of the cell that holds the button sender, its
// row through row when asked; -1 when it stands over no column, after the
// notice "您未选择有效列".
int ColumnOfSender(QWidget* window, QObject* sender, QTableWidget* param, NoCell noCell, int* row = nullptr);
// "X": after a Yes, the sender's leg column leaves the table (nothing is stored).
void RemoveSenderColumn(QWidget* window, QObject* sender, QTableWidget* param, NoCell noCell);
// "*": the schedule of the sender's leg, as a view.
void OpenSenderSchedule(QWidget* window, QObject* sender, QTableWidget* param, NoCell noCell);

} // namespace TradeListTables

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

struct OTCTradeListRow;
using CounterpartyTradeReportRow = OTCTradeListRow;

// The paged OTC option trade list: its filters, the report condition they
// make and the 80 texts of one list row. No widgets here.
namespace TradeOptionList {

struct Filters
{
    QDate tradeFrom;
    QDate tradeTo;
    QDate expiryFrom;
    QDate expiryTo;
    QString structureType;  // combo text as typed
    QString underlying;     // line-edit text as typed
};

// The filters a fresh or reset window shows; the trade-to date is `today`.
Filters DefaultFilters(const QDate& today);

// "where " and the conditions over the joined report (A transaction_info,
// G option_structure), or empty. Dates are written yyyyMMdd, as the trade
// tables store them; the structure type and underlying code are trimmed and
// quoted as data.
QString Condition(const Filters& filters);

// Replaces `rows` with the report rows under the filters that are the
// user's: a trade in another user's book (its deal row's BookID, by
// IsOwnTradeBook) stays out, as in the trade list. Answers how many rows
// there are; -1 (rows unchanged) when a read failed.
int QueryRows(std::vector<CounterpartyTradeReportRow>& rows, const Filters& filters);

constexpr int kColumnCount = 80;
// Column titles ("\n" breaks a line) and widths, in column order.
QStringList ColumnTitles();
int ColumnWidth(int column);

// The 80 cell texts of one row: report texts as they are, numbers in their
// column's format; columns the report does not fill are empty or zero.
QStringList RowTexts(const CounterpartyTradeReportRow& row);

} // namespace TradeOptionList

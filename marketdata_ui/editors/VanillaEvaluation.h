#pragma once

#include "app/RowTable.h"
#include "pricing/params/MarketInputs.h"

#include <QString>
#include <QStringList>

#include <vector>

// A row of vanilla_evaluation: its 29 columns as texts, in table order (date,
// code, name, five historical volatilities, four option groups of five
// terms, the time of the server's last change); "-" for a null.
struct VanillaEvaluationRow
{
    static constexpr int kColumns = 29;
    QStringList texts;

    void ReadFrom(const SqlRow& row);
    QString Text(int position) const { return texts.value(position); }
};

// Loads with the reconnect-and-retry rule of the row tables.
using VanillaEvaluationTable = RowTable<VanillaEvaluationRow>;

// "select * from vanilla_evaluation <where>;" for a code (none when empty) and
// a date range yyyyMMdd, both ends included.
QString VanillaQuerySql(const QString& code, const QString& fromDate, const QString& toDate);

// An option value shown as a leverage multiple: 100 / value with 2 decimals;
// a text that is no number, or zero, stays as it is.
QString LeverageText(const QString& value);

// The texts of one numeric column, each number written with the same count
// of decimals: the fewest that show every number of the column (at most
// maxDecimals), so "0.2" beside "0.21" reads "0.20". Texts that are no number
// ("-", empty) stay as they are.
QStringList WithColumnDecimals(const QStringList& texts, int maxDecimals = 6);

// The terms of a row (0..4 for 1M, 2M, 3M, 6M, 1Y) whose historical volatility
// cannot value an option (empty or "-", no number, not above 0): the option
// values of such a term are no price and show "-".
struct VanillaTermProblem
{
    int term;
    MarketInputFault fault;
};
std::vector<VanillaTermProblem> VanillaVolatilityProblems(const VanillaEvaluationRow& row);

// The table positions (0-based, as VanillaEvaluationRow::Text) of the four
// option values of a term.
std::vector<int> VanillaOptionPositions(int term);

// One line per problem of the row: "波动率:000905.SH,20240105,1M 缺失".
QStringList VanillaProblemLines(const VanillaEvaluationRow& row);

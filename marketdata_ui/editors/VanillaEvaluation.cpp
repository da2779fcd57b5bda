/*
 * Builds the query for stored option evaluations, holds each row as texts by column position, and
 * formats or checks those texts for display. The volatility check and the option positions rest on
 * the column order that ReadFrom keeps, and the problem lines are made from the check's result.
 */
#include "marketdata_ui/editors/VanillaEvaluation.h"

#include "foundation/ReturnStats.h"
#include "foundation/SqlText.h"

#include <algorithm>
#include <cmath>
#include <vector>

void VanillaEvaluationRow::ReadFrom(const SqlRow& row)
{
    // Without this a second read would append behind the old texts, and Text would still return
    // the earlier row.
    texts.clear();
    // A null value is none: MariaDB's driver would give it as "0".
    for (int i = 0; i < kColumns; ++i)
        texts << (row.Value(i).isNull() ? QStringLiteral("-") : row.Text(i));
}

QString VanillaQuerySql(const QString& code, const QString& fromDate, const QString& toDate)
{
    QString where = BuildWhereClause({code.trimmed()}, {QStringLiteral("SecuCode")});
    where = AppendWhereCondition(where, SqlDateRangeCondition(fromDate, toDate, QStringLiteral("Date")));
    // The star hands the columns over in table order, on which the fixed positions of a row
    // depend.
    return QStringLiteral("select * from vanilla_evaluation ") + where + QLatin1Char(';');
}

QString LeverageText(const QString& value)
{
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !IsNonZero(x))
        return value;
    // An option value of 8 reads 12.50.
    return QString::number(100.0 / x, 'f', 2);
}

namespace {
// The fewest decimals that write the value without changing it beyond the
// noise of its binary form (0.21000000000000002 needs 2).
int DecimalsOf(double value, int maxDecimals)
{
    // Relative to the value above 1, a plain 1e-9 below it. 0.21000000000000002 fails with 1
    // decimal (0.2 is off by 0.01) and passes with 2.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(value));
    for (int decimals = 0; decimals < maxDecimals; ++decimals)
        if (std::fabs(QString::number(value, 'f', decimals).toDouble() - value) <= tolerance)
            return decimals;
    return maxDecimals;
}

// The decimals a text was written with ("25.00" has 2), or, past the bound or
// in exponent form, the fewest the value needs.
int TextDecimals(const QString& text, double value, int maxDecimals)
{
    // In exponent form the characters after the dot are not the decimals: 1e-3 has no dot but
    // needs 3.
    if (!text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        const int dot = text.indexOf(QLatin1Char('.'));
        const int written = dot < 0 ? 0 : text.size() - dot - 1;
        if (written <= maxDecimals)
            return written;
    }
    return DecimalsOf(value, maxDecimals);
}
} // namespace

QStringList WithColumnDecimals(const QStringList& texts, int maxDecimals)
{
    std::vector<double> values(static_cast<size_t>(texts.size()));
    std::vector<bool> numbers(static_cast<size_t>(texts.size()), false);
    // The first pass finds the widest count, the second rewrites with it: 1.5, 2 and - become 1.5,
    // 2.0 and -. One pass could not know the count for the early texts.
    int decimals = 0;
    for (int i = 0; i < texts.size(); ++i) {
        bool ok = false;
        const QString text = texts[i].trimmed();
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            continue;
        values[static_cast<size_t>(i)] = value;
        numbers[static_cast<size_t>(i)] = true;
        decimals = std::max(decimals, TextDecimals(text, value, maxDecimals));
    }
    QStringList shown = texts;
    for (int i = 0; i < texts.size(); ++i)
        if (numbers[static_cast<size_t>(i)])
            shown[i] = QString::number(values[static_cast<size_t>(i)], 'f', decimals);
    return shown;
}

namespace {
const char* const kVanillaTerms[5] = {"1M", "2M", "3M", "6M", "1Y"};
// Positions 0 to 2 are date, code and name, 3 to 7 the volatilities, 8 to 27 the option values. A
// change to the table's columns must be followed here.
constexpr int kFirstVolatilityPosition = 3;
constexpr int kFirstOptionPosition = 8;
} // namespace

std::vector<VanillaTermProblem> VanillaVolatilityProblems(const VanillaEvaluationRow& row)
{
    std::vector<VanillaTermProblem> problems;
    for (int term = 0; term < 5; ++term) {
        MarketInputFault fault;
        if (MarketInputTextFault(MarketInput::Volatility, row.Text(kFirstVolatilityPosition + term), fault))
            problems.push_back({term, fault});
    }
    return problems;
}

std::vector<int> VanillaOptionPositions(int term)
{
    std::vector<int> positions;
    // Values lie group by group, so those of one term are five apart: term 1 (2M) gives 9, 14, 19
    // and 24.
    for (int group = 0; group < 4; ++group)
        positions.push_back(kFirstOptionPosition + group * 5 + term);
    return positions;
}

QStringList VanillaProblemLines(const VanillaEvaluationRow& row)
{
    QStringList lines;
    for (const VanillaTermProblem& p : VanillaVolatilityProblems(row))
        lines << MarketInputName(MarketInput::Volatility) + QLatin1Char(':') + row.Text(1) + QLatin1Char(',') +
                     row.Text(0) + QLatin1Char(',') + QLatin1String(kVanillaTerms[p.term]) + QLatin1Char(' ') +
                     MarketInputFaultText(p.fault);
    return lines;
}

/*
 * Lays out the Greeks table and writes risk figures into it one column at a time. ResetGreeksTable
 * sets the row labels and headers, and WriteRiskColumn relies on the same row order, so a row
 * moved in one must move in the other.
 */
#include "pricing_ui/pricing_panel/GreeksTable.h"

#include "foundation/NumberFormat.h"
#include "pricing/params/ProductParams.h"
#include "pricing/params/TradeOTC.h"
#include "ui/widgets/TableUtils.h"

#include <QTableWidget>

#include <cmath>

QString FixedOrDash(double x, int decimals)
{
    // Only NaN becomes a dash; an infinite value is still printed as a number text.
    return std::isnan(x) ? QStringLiteral("-") : QString::number(x, 'f', decimals);
}

QString TermBasisText(const Trade_OTC& trade)
{
    // The maturity is a whole number of open days over the trade's year.
    const double years = get_param(trade.values, ParamId::Maturity);
    // Written as !(x > 0) so that a NaN year is turned away along with zero and negatives.
    if (!std::isfinite(years) || !(trade.daysPerYear > 0))
        return QStringLiteral("T=-");
    // Rounded because the product may fall just short of a whole day: 100/243 years times 243
    // could give 99.999…, which truncation would show as 99.
    const long days = std::lround(years * trade.daysPerYear);
    // The year is exact, not a whole day: shown to six digits.
    return QStringLiteral("T=%1/%2年(交易日)").arg(days).arg(QString::number(trade.daysPerYear, 'g', 6));
}

void WriteRiskColumn(const PositionRisk& r, QTableWidget* table, int firstRow, int column)
{
    // With firstRow 0 the value goes to row 0 and the rest to rows 2 to 8, matching the labels
    // below. With firstRow 1 the value still goes to row 0, but the rest to rows 3 to 9. The row
    // after firstRow is never written here.
    const int valueRow = firstRow == 1 ? 0 : firstRow;
    SetCellText(table, valueRow, column, FormatThousands(r.value, 4));
    SetCellText(table, firstRow + 2, column, FormatThousands(r.deltaQuantity, 4));
    SetCellText(table, firstRow + 3, column, FormatThousands(r.deltaCash, 4));
    SetCellText(table, firstRow + 4, column, FormatThousands(r.gammaQuantity, 4));
    SetCellText(table, firstRow + 5, column, FormatThousands(r.gammaCash, 4));
    SetCellText(table, firstRow + 6, column, FormatThousands(r.vega, 4));
    SetCellText(table, firstRow + 7, column, FormatThousands(r.theta, 4));
    SetCellText(table, firstRow + 8, column, FormatThousands(r.rho, 4));
}

void ResetGreeksTable(QTableWidget* table, int legCount)
{
    static const char* const kLabels[] = {"理论价格", "Delta_Std", "Delta数量", "Delta%1UDR金额", "Gamma数量",
                                          "Gamma%1UDR金额", "Vega%1", "Theta1D", "Rho"};
    // Two columns beyond the legs: labels in column 0 and the total last, so 2 legs give 4 columns
    // with the total in column 3.
    ResetTable(table, 9, legCount + 2);
    QStringList headers{QStringLiteral("计算项")};
    for (int i = 1; i <= legCount; ++i)
        headers << QStringLiteral("期权%1").arg(i);
    headers << QStringLiteral("总计");
    table->setHorizontalHeaderLabels(headers);
    table->setColumnWidth(0, 150);
    for (int column = 1; column < legCount + 2; ++column)
        table->setColumnWidth(column, 150);
    for (int row = 0; row < 9; ++row) {
        // The "%1" in these labels is literal text; calling arg() on them would replace it.
        SetCellText(table, row, 0, QString::fromUtf8(kLabels[row]));
        SetCellAlignment(table, row, 0, Qt::AlignLeft);
    }
}

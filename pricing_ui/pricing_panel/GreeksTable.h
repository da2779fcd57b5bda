#pragma once

#include "pricing/closed_form/PricingResult.h"

#include <QString>

class QTableWidget;

// Fixed notation with the decimals; "-" for a figure that is not there (NaN).
QString FixedOrDash(double x, int decimals);

struct Trade_OTC;

// The leg's time to maturity as its price takes it, with its basis: open days
// of the application calendar over 252 a year, "T=248/252年(交易日)"; "T=-"
// when the leg has none.
QString TermBasisText(const Trade_OTC& trade);

// Value to firstRow (row 0 when firstRow is 1), the other figures to rows
// firstRow+2 .. firstRow+8; row firstRow+1 is the caller's.
void WriteRiskColumn(const PositionRisk& r, QTableWidget* table, int firstRow, int column);
// 9 rows of "-" with their labels, "期权i" per leg and "总计".
void ResetGreeksTable(QTableWidget* table, int legCount);

#pragma once

#include <QString>

#include <cstdint>

// Copies every point of one market-parameter table from a date to another
// (volatility_surface, dividend_rate, risk_free_rate); points already at the
// target keep their values.

// "波动率", "分红率", "无风险利率"; empty for any other table.
QString ParamKindName(const QString& table);

// 0 when the source date holds points, -1 when it holds none, -2 for a table
// outside the three. `failed` counts the points whose insert failed.
int CopyParamsToDate(const QString& table, int32_t sourceDate, int32_t targetDate, int* failed);

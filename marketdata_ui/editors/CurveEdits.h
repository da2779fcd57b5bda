#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What the dividend and risk-free curve windows do with points, apart from
// the windows. A point is five texts in table order: code (rate class),
// source, date, tenor, rate.

enum class CurveTable { Dividend, RiskFree };

// "dividend_rate" or "risk_free_rate".
QString CurveTableName(CurveTable table);
// The filter of one curve: source, code or class, and date; an empty value
// drops out.
QString CurveShowWhere(CurveTable table, const QString& source, const QString& codeOrClass, const QString& date);
// The points of a filter, in ascending trading days of their tenors.
std::vector<QStringList> LoadSortedCurve(CurveTable table, const QString& where);
// The newest stored point; empty when the table holds none.
QStringList LatestCurvePoint(CurveTable table);

// Deletes exactly the stored point of these texts (its four key columns).
// The number of rows deleted (0 when none matched), or -1 when the statement
// failed, there is no database, or a key text is empty (a filter that would
// reach other points).
int DeleteCurvePoint(CurveTable table, const QStringList& point);

// Saves the point (update of the stored rate or insert); false on failure.
bool SaveCurvePoint(CurveTable table, const QStringList& point);

#pragma once

#include <QString>
#include <QtCore/qnamespace.h>

class OptionStructure;
class QTableWidget;
class QTableWidgetItem;

// Reading product legs back from the parameter tables of the pricing and OTC
// entry windows: column 0 holds parameter names, row 2 a leg's structure, each
// further column one leg. Cells hold plain items or editor widgets by name
// (the pricing number's "sn" line edit, date edits, combo boxes).

// The leg's own text of a rate cell, kept beside what the cell shows.
constexpr int kParamExactTextRole = Qt::UserRole + 1;
// True for the rates of a leg's pricing environment (波动率, 分红率, 无风险利率).
bool IsRateParamName(const QString& name);
// A rate shows to six significant digits while the cell keeps the leg's text,
// so a rate read off a curve between its points shows short and is booked
// exact; what is no number shows as it stands.
void SetRateCellText(QTableWidgetItem* item, const QString& value);

// The value shown in one cell (a rate cell left as shown: the leg's own text);
// a widget cell without its widget leaves value as it was. Always true.
bool ReadParamCell(QTableWidget* table, int row, int column, const QString& name, QString& value);
// Adds the leg's parameters of one column (names of its structure and of the
// 通用 and 定价 groups only; the first row of a name wins).
void ReadParamTableColumn(QTableWidget* table, OptionStructure& leg, int column);

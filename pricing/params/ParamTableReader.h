#pragma once

#include <QString>

class OptionStructure;
class QTableWidget;

// Reading product legs back from the parameter tables of the pricing and OTC
// entry windows: column 0 holds parameter names, row 2 a leg's structure, each
// further column one leg. Cells hold plain items or editor widgets by name
// (the pricing number's "sn" line edit, date edits, combo boxes).

// The value shown in one cell; a widget cell without its widget leaves value
// as it was. Always true.
bool ReadParamCell(QTableWidget* table, int row, int column, const QString& name, QString& value);
// Adds the leg's parameters of one column (names of its structure and of the
// 通用 and 定价 groups only; the first row of a name wins).
void ReadParamTableColumn(QTableWidget* table, OptionStructure& leg, int column);

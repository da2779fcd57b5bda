#pragma once

#include <QString>

#include <functional>
#include <vector>

class OptionStructure;
class QPushButton;
class QTableWidget;

// Connects a button made inside a parameter cell ("X" of a pricing number,
// "*" of observation dates) to its owner; an empty hook connects nothing.
using CellButtonHook = std::function<void(QPushButton*)>;

// One column per leg after the name column; rows grouped as general, terms,
// structure parameters (catalogue id order), pricing environment and the
// theoretical value, which is always the last row.
void FillParamTable(QTableWidget* table, const std::vector<OptionStructure>& legs, CellButtonHook xHook,
                    CellButtonHook oHook);
// Each leg's column grows to what its cells need; it never gets narrower
// than the width it was given.
void FitLegColumns(QTableWidget* table);
// True when the cell got an editor (or was fully set); false when it should
// just show the value.
bool CreateParamCellEditor(QTableWidget* table, int row, int column, const QString& name, const QString& value,
                           CellButtonHook xHook, CellButtonHook oHook);
// Catalogue id order; names the catalogue does not know are dropped (logged).
void SortParamNamesById(std::vector<QString>& names);
// "1234567.5" -> "1,234,567.5".
QString GroupThousands(const QString& value);

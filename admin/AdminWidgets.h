#pragma once

#include "ui/widgets/TableUtils.h"

#include <QString>
#include <Qt>

#include <utility>
#include <vector>

class QComboBox;
class QTableWidget;
class QWidget;

// Small helpers shared by the administration windows.

// Sets the header of `table` from (title, width) pairs in column order.
void SetHeaderColumns(QTableWidget* table, const std::vector<std::pair<QString, int>>& columns);
// The text of a cell; empty for a missing item.
QString CellText(const QTableWidget* table, int row, int column);
// Appends a row of "-" cells with the alignment; its index.
int AppendDashRow(QTableWidget* table, Qt::Alignment alignment = Qt::AlignRight);
// Selects the item with exactly that text; false (box unchanged) when none has it.
bool SelectComboText(QComboBox* box, const QString& text);
// Table without editing, whole rows, single selection.
void SetListTableMode(QTableWidget* table);
// The confirmation of every administration save: true for Save.
bool ConfirmSave(QWidget* parent);

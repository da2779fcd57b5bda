#pragma once

#include "ui/widgets/TableUtils.h"

#include <QString>

class QObject;
class QPushButton;
class QTableWidget;
class QWidget;

namespace RefUi {

// Shared pieces of the reference-data list windows.

// A cell widget holding "修改" and "删除", 40 pixels wide each, side by side,
// connected to the receiver's two slots (SLOT() texts).
QWidget* MakeModifyDeleteCell(QObject* receiver, const char* modifySlot, const char* deleteSlot);

// Puts that cell widget into a table cell, clearing the placeholder under it.
void PutModifyDeleteCell(QTableWidget* table, int row, int column, QObject* receiver, const char* modifySlot,
                         const char* deleteSlot);

// Widens the columns whose texts are wider than the set widths (long inner
// codes and dates stay readable); never narrows one.
void WidenColumnsToContents(QTableWidget* table, int lastColumn);

// The table row of the cell widget whose button sent the signal, found from
// the widget's position; -1 after "您未选择有效行" when it is outside the table.
int RowOfCellButton(QTableWidget* table, QObject* sender, QWidget* boxParent);

// A push button with that text, found among the widget's children; null when none.
QPushButton* FindButton(QWidget* root, const QString& text);

// Trimmed text of a cell; empty when it has no item.
QString CellText(QTableWidget* table, int row, int column);

} // namespace RefUi

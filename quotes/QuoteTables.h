#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <initializer_list>
#include <utility>

class QTableWidget;

// The list helpers of the response windows, over ui/widgets/TableUtils.h.
namespace QuoteTables {

// Centred titles with their widths, in order.
void SetHeader(QTableWidget* table, std::initializer_list<std::pair<const char*, int>> columns);
// A new last row, every cell "-" first, then the texts from column 0 on.
int AppendRow(QTableWidget* table, const QStringList& texts, Qt::Alignment alignment);
// Rewrites the texts of an existing row from column 0 on.
void SetRowTexts(QTableWidget* table, int row, const QStringList& texts);
// Contents and rows gone, header kept.
void ClearRows(QTableWidget* table);
// The text of a cell, empty when it has no item.
QString CellText(const QTableWidget* table, int row, int column);

} // namespace QuoteTables

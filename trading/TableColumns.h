#pragma once

#include "ui/widgets/TableUtils.h"

#include <vector>

// Gives the columns their places in list order, then sets the header: the
// header helper sorts by index, and equal indexes would come out in any order.
inline void SetColumnsInOrder(QTableWidget* table, std::vector<HeaderColumn> columns)
{
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].Index = static_cast<int16_t>(i);
    SetTableHeader(table, columns);
}

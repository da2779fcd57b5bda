#pragma once

#include "trading/combo/ComboLegs.h"

#include <QTableWidget>

#include <map>
#include <vector>

// The legs table of the combination panels: fixed columns, one row per leg,
// a map from instrument to the rows that hold it (several rows may share one).
class MapTableWidget : public virtual QTableWidget
{
public:
    ~MapTableWidget() override;
    std::multimap<int64_t, int> keyRows;
};

class MultiTableWidget : public virtual MapTableWidget
{
public:
    ~MultiTableWidget() override;

    // Legs of the rows in order; columns: check, code, quantity, name,
    // direction, level. Also fills the name column and the instrument map.
    void CollectLegs(const std::vector<int>& columns, std::vector<ComboLegSpec>& specs, bool onlyChecked);
};

namespace LegColumns {
enum : int {
    Check = 0,
    Account = 1,
    Code = 2,
    Quantity = 3,
    Price = 4,
    Level = 5,
    Float = 6,
    Direction = 7,
    Offset = 8,
    Hedge = 9,
    Name = 10,
    Last = 11,
    PrePrice = 12,
    Change = 13,
    Value = 14,
    Count = 15
};
}

MultiTableWidget* CreateLegTable();
// Columns level, direction, offset, hedge, price, float, last price; row -1 appends.
int AppendLegRow(QTableWidget* table, const std::vector<int>& columns, int row);
int AppendLegRow(QTableWidget* table, int row = -1);
void AlignLegRow(QTableWidget* table, int row);
// One row per order, replacing the table's rows.
void FillLegTable(QTableWidget* table, const std::vector<Order>& orders);
// The export lines of every row, checked or not.
QByteArray LegTableSecuVolumeText(QTableWidget* table);
// Rows for the positions of an account: each leg closes its position.
void LoadAccountLegs(QTableWidget* table, int32_t account);
// Buy and sell swap, open and close swap, ask k and bid k swap.
void ReverseLegs(QTableWidget* table);

#pragma once

#include <QTableWidget>

#include <unordered_map>

// A table with an index from a key (an int or a 64-bit id) to its row. The
// owning window keeps the index in step with the rows it adds and removes.
template <typename T>
class RTableWidget : public QTableWidget
{
public:
    RTableWidget()
        : QTableWidget(nullptr)
    {
        rows.max_load_factor(1.0f);
        rows.rehash(8);
    }

    std::unordered_map<T, int>& RowMap() { return rows; }
    const std::unordered_map<T, int>& RowMap() const { return rows; }

    // Records the key's row unless the key is already indexed; true when recorded.
    bool SetKeyRow(T key, int row) { return rows.emplace(key, row).second; }
    // The row of a key, -1 when it is not indexed.
    int FindRow(T key) const
    {
        auto it = rows.find(key);
        return it == rows.end() ? -1 : it->second;
    }

private:
    std::unordered_map<T, int> rows;
};

// The keyed tables of the desk-risk windows.
class ITableWidget : public RTableWidget<int>
{
};

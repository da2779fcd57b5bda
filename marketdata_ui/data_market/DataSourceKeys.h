#pragma once

#include <QString>

#include <vector>

// The per-user choice of data source for each use (trading, risk, settlement)
// and kind of data, kept in user_config under fixed keys that other windows
// read by name.
struct DataSourceKey
{
    const char* key;
    const char* heading;  // kind of data: the group the row sits under
    const char* use;      // the row's own label
};

// In the order the choices are saved: trade.*, risk.*, settle.*, env.default.
const std::vector<DataSourceKey>& DataSourceKeys();

// The stored value of each key for the user, in DataSourceKeys() order.
std::vector<QString> LoadDataSourceChoices(const QString& user);
// Writes each value under its key (update or insert); false when any write
// failed (each failure is logged and the others still written).
bool SaveDataSourceChoices(const QString& user, const std::vector<QString>& values);

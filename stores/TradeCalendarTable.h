#pragma once

#include "app/records/TradeCalendarRow.h"

#include <QString>

#include <vector>

// Rows of trade_calendar (five texts by position), read by the row-table rule.
class TradeCalendarTable : public std::vector<TradeCalendarRow>
{
public:
    // "select * from <table> <filter>;". The filter is the caller's, with its
    // own "where", built by the where-clause builder.
    bool Load(const QString& table, const QString& filter, QString* nativeErrorCode = nullptr);
    bool LoadSql(const QString& sql, QString* nativeErrorCode = nullptr, QString* errorText = nullptr);
};

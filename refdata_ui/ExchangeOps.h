#pragma once

#include "app/records/ExchangeRow.h"

#include <QString>

#include <vector>

class TwoWayCodeMap;

// Rows of table exchange in the order the database gives them.
class ExchangeRowList : public std::vector<ExchangeRow>
{
public:
    // Appends the rows of a select over exchange (the loader rule: one retry
    // after a lost connection). False without a database or when it fails.
    bool LoadExchangeRows(const QString& sql, QString* errCode = nullptr, QString* errText = nullptr);
};

// "select * from exchange <where>;"; the where text comes from the clause builders.
QString ExchangeSelectSql(const QString& where);

// Each in its own transaction; 0 or -1 with the native error code.
int InsertExchange(const ExchangeRow& row, QString* errCode = nullptr);
int ModifyExchange(const ExchangeRow& row, int oldInnerCode, QString* errCode = nullptr);
bool DeleteExchange(int innerCode, QString* errCode = nullptr);

// The name a code table shows for a stored code; the code itself when the
// table has none (a typed value is shown as stored).
QString CodeTableName(const TwoWayCodeMap& map, const QString& code);
// The code stored for a chosen name; the trimmed text itself when it is no name of the table.
QString CodeTableCode(const TwoWayCodeMap& map, const QString& name);

#pragma once

#include "app/RowTable.h"

#include <QString>

#include <cstdint>

// One row of info_fee, in column order. Date is the Date text with every "-"
// removed, read as an integer (a DATE column reads "2021-06-01").
struct InfoFeeRow
{
    int32_t Account = 0;
    int32_t Date = 0;
    int32_t Type = 0;
    QString Security;
    int32_t Method = 0;
    double Fee1 = 0.0;
    double Fee2 = 0.0;
    double Fee3 = 0.0;

    void ReadFrom(const SqlRow& row);
};

// Of two rows of one account and instrument, whether the row dated
// `candidate` gives the rate on `today` (yyyymmdd) rather than the one dated
// `kept`: as at a counter, the row in force is today's, else the latest
// before today; a row dated after today is not in force yet, and only when
// none is does the earliest of them stand.
bool MarginRowRulesOver(int32_t candidate, int32_t kept, int32_t today);

// One row of info_margin, in column order.
struct InfoMarginRow
{
    int32_t Account = 0;
    int32_t Date = 0;
    QString Instrument;
    double Margin1 = 0.0;
    double Margin2 = 0.0;

    void ReadFrom(const SqlRow& row);
    // Every value quoted; Margin1 with 4 decimals, Margin2 with 2.
    QString InsertSql() const;
    // Sets the two margins of the row (Account, Date, Instrument).
    QString UpdateSql() const;
};

// Row tables of the two (Query: the row-table rule, false without a database).
using InfoFeeTable = RowTable<InfoFeeRow>;
using InfoMarginTable = RowTable<InfoMarginRow>;

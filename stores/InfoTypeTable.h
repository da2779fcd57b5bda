#pragma once

#include "app/RowTable.h"

#include <QString>

#include <cstdint>

class QSqlQuery;

// One row of info_type: a traded product (a futures product or an option
// family), eighteen columns read by position; field 7 is an integer.
struct InfoTypeRow
{
    QString ClassCode;   // kind letter (F futures, O options), then from the third character the product
    QString ClassAbbr;   // product code
    QString Name;
    QString Type;
    QString Exchange;
    QString Contract;
    int32_t Multiplier = 0;
    QString TradingUnit;
    QString QuoteUnit;
    QString PriceTick;   // text, e.g. "0.2点"
    QString Month;
    QString Time;
    QString DeliveryType;
    QString DeliveryPlace;
    QString DeliveryGrade;
    QString DeliveryUnit;
    QString Night;
    QString Inhouse;

    // Reads the query's current row.
    void Read(const QSqlQuery& query);
    void ReadFrom(const SqlRow& row);
    // "insert into info_type values (...)", the eighteen fields in column order.
    QString InsertSql() const;
};

// The rows of one or more selects on info_type, in the order the database gave
// them. Query(sql, nativeErrorCode, errorText) follows the row-table rule.
class InfoTypeTable : public RowTable<InfoTypeRow>
{
};

#pragma once

#include <QString>

#include <cstdint>
#include <vector>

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

    void Read(const QSqlQuery& query);
};

// The rows one or more queries returned, in the order the database gave them.
struct InfoTypeTable
{
    std::vector<InfoTypeRow> rows;

    // Appends one row per result row (see QueryRows for the retry and the outputs).
    bool Query(const QString& sql, QString* nativeErrorCode = nullptr, QString* errorText = nullptr);
};

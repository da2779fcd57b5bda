#pragma once

#include "app/records/ResponseRow.h"

#include <QString>

#include <vector>

class QSqlQuery;

// One row of inquiry (a request for quote), eleven texts in column order.
struct InquiryRow
{
    QString InquiryNO;
    QString PriceNO;
    QString UnderlierCode;
    QString UnderlierName;
    QString Struct;
    QString Term;
    QString Notional;
    QString Param;
    QString Direction;
    QString Initiator;
    QString InquiryTime;

    // "insert into inquiry values('…',…)": all eleven values quoted.
    QString InsertSql() const;
    // Rewrites everything but PriceNO and Term of the row with this InquiryNO.
    QString UpdateSql() const;
};

// Reads columns 0..10 by position; the notional (column 6) as a whole number.
void ReadInquiryRow(const QSqlQuery& query, InquiryRow& row);
// Reads columns 0..6 as texts and column 7 as the notional.
void ReadResponseRow(const QSqlQuery& query, ResponseRow& row);

// Loaders of "select * from <table> <filter>;": the table is "inquiry" or
// "response" (anything else runs nothing); the filter is built by the caller
// from quoted values. A lost connection ("2006") is reopened and the select
// run once more; `errorCode` gets the native code of the first failure.
struct InquiryTable
{
    std::vector<InquiryRow> rows;
    bool Query(const QString& table, const QString& filter, QString* errorCode = nullptr);
};

struct ResponseTable
{
    std::vector<ResponseRow> rows;
    bool Query(const QString& table, const QString& filter, QString* errorCode = nullptr);
};

// Stores the inquiry: rewrites the row of its number, else inserts it.
// False without a database or when the statement fails.
bool SaveInquiry(const InquiryRow& row);

// Inserts one response row per call; without a database prints
// "NO database loaded." and returns false.
bool InsertResponse(const ResponseRow& row);

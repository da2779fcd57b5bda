#pragma once

#include "app/RowTable.h"

#include <QString>

// One row of daily_quote, fields in column order. A missing price is NaN: it
// is written as null and a null column reads back as NaN.
struct DailyQuoteRow
{
    QString Date; // yyyymmdd
    QString SecuCode;
    QString SecuName;
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
    double PreClose = 0;
    double Settle = 0;
    double PreSettle = 0;
    double IOPV = 0;
    qint64 Volume = 0;
    double Amount = 0;
    qint64 Deal = 0;
    qint64 Interest = 0;
    QString OpDatetime; // "yyyy-MM-dd hh:mm:ss"
    QString Source;

    // Prices with 4 decimals (the same as an update writes); texts quoted.
    QString InsertSql() const;
    // 0 on success, -1 on failure (the native error code to `errCode`).
    int Insert(QString* errCode = nullptr) const;
    void ReadFromQuery(const QSqlQuery& query);
    void ReadFrom(const SqlRow& row);
};

class DailyQuoteTable : public RowTable<DailyQuoteRow>
{
public:
    // Appends the quotes of one security between two dates (yyyymmdd);
    // the number of rows held afterwards, 0 when the statement failed (ran,
    // when given, tells a failed statement from no rows).
    int LoadDailyQuotes(const QString& secuCode, const QString& from, const QString& to, bool* ran = nullptr);
};

// The time a write stamps a quote with (OpDatetime), "yyyy-MM-dd hh:mm:ss".
QString DailyQuoteSaveTime();

// Rewrites the rows that `condition` (" where ...", the caller's) selects with
// the row's values and the current time, which goes to `stamped` (what a list
// then shows is what is stored); 0 on success, -1 on failure.
int UpdateDailyQuote(const DailyQuoteRow& row, const QString& condition, QString* errCode = nullptr,
                     QString* stamped = nullptr);

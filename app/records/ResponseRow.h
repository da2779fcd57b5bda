#pragma once

#include <QString>

// One row of response (a counterparty's answer to a request for quote), in
// column order; notional is read as a number, the rest as texts.
struct ResponseRow
{
    QString ResponseNO;
    QString InquiryNO;
    QString CounterParty;
    QString responsetime;
    QString responsetype;
    QString param;
    QString response;
    double notional = 0.0;

    // Writes type, parameters, response text, notional and time into the
    // row of (InquiryNO, CounterParty); the type is "已报价" once a response
    // text is there, else "待回应". True when the statement ran and a row
    // of that pair exists (MariaDB reports changed rows only, so an update
    // that rewrites the same values still counts as matched).
    bool Update() const;

    // "insert into response values(null,...)": the six texts quoted, the
    // notional as a 6-digit general number; the number comes from the database.
    QString InsertSql() const;
};

#pragma once

#include "app/RowTable.h"

#include <QString>

// One row of observation_state: a trade's observation on one trading day.
// Fifteen columns in table order; the loaders of OTC trades read whether the
// trade was knocked out (KnockedOut) or in (KnockedIn) on that day ("是").
struct ObservationStateRow
{
    qint32 Id = 0;            // 1
    QString TradeID;          // 2
    QString Date;             // 3: yyyymmdd
    QString UndrlygSecuCode;  // 4
    QString StructureType;    // 5
    QString ObservationType;  // 6
    QString KnockedOut;       // 7
    QString KnockedIn;        // 8
    QString Status;           // 9
    QString Operator;         // 10
    QString Remark;           // 11
    double ClosePrice = 0;    // 12
    double KnockOutLevel = 0; // 13
    double KnockInLevel = 0;  // 14
    double Coupon = 0;        // 15

    void ReadFrom(const SqlRow& row)
    {
        Id = row.Int(0);
        QString* texts[] = {&TradeID,  &Date,       &UndrlygSecuCode, &StructureType, &ObservationType,
                            &KnockedOut, &KnockedIn, &Status,          &Operator,      &Remark};
        for (int c = 1; c <= 10; ++c)
            *texts[c - 1] = row.Text(c);
        ClosePrice = row.Double(11);
        KnockOutLevel = row.Double(12);
        KnockInLevel = row.Double(13);
        Coupon = row.Double(14);
    }
};

// Query(sql, errCode, errText): appends the rows of one select by the
// row-table rule (reconnect and one retry when the connection was lost).
using ObservationStateTable = RowTable<ObservationStateRow>;

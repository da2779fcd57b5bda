#pragma once

#include "app/RowTable.h"

#include <QString>
#include <QVariant>

#include <cstdint>

// OperationType of a booked trade: the desk's own ("SELF", booked in a
// "复制" book) or a client's ("-").
inline QString BookedOperationType(bool desksOwn)
{
    return desksOwn ? QStringLiteral("SELF") : QStringLiteral("-");
}

// One row of transaction_info (the deal of an OTC trade), one field per
// column in column order. Columns without a name in the desk's schema carry
// the name of this project's schema.
struct TransactionInfoRow
{
    QString TradeID;                // 0
    QString BookID;                 // 1
    QString CounterpartyID;         // 2
    int32_t ClientAccount = 0;      // 3
    QString TradeStatus;            // 4
    QString Direction;              // 5
    QString OperationType;          // 6: "SELF" own trade, "-" client trade
    QString LegNO;                  // 7
    QString ConfirmationDate;       // 8: yyyyMMdd
    QString StartDate;              // 9
    QString ExpirationDate;         // 10
    QString SettlementDate;         // 11
    QString InstrumentType;         // 12: "OPTION"
    int32_t UndrlygAssetNum = 0;    // 13
    QString UndrlygAssetContract;   // 14: code with market, e.g. 600000.SH
    QString UndrlygAssetType;       // 15
    QString UndrlygAssetCategory;   // 16
    QString UndrlygAssetName;       // 17
    QString UndrlygAssetTradgPlc;   // 18: exchange code
    QString UndrlygAssetCurrency;   // 19
    QVariant UndrlygAssetQty;       // 20: quantity, empty until set
    double NotinalPrincipleAmt = 0; // 21
    double ParticipationRate = 0;   // 22
    double Leverage = 0;            // 23
    QString PriceQuotation;         // 24
    int32_t SettlementDays = 0;     // 25
    QString Remark;                 // 26

    // Columns 0 to 26 by position: 3 and 13 as integers, 20 as a double held
    // in the variant, 21 to 23 as doubles, 25 as a text read in base 10.
    void ReadFrom(const SqlRow& row)
    {
        QString* texts[] = {&TradeID, &BookID, &CounterpartyID};
        for (int c = 0; c < 3; ++c)
            *texts[c] = row.Text(c);
        ClientAccount = row.Int(3);
        QString* middle[] = {&TradeStatus, &Direction, &OperationType, &LegNO, &ConfirmationDate, &StartDate,
                             &ExpirationDate, &SettlementDate, &InstrumentType};
        for (int c = 4; c <= 12; ++c)
            *middle[c - 4] = row.Text(c);
        UndrlygAssetNum = row.Int(13);
        QString* underlying[] = {&UndrlygAssetContract, &UndrlygAssetType, &UndrlygAssetCategory,
                                 &UndrlygAssetName, &UndrlygAssetTradgPlc, &UndrlygAssetCurrency};
        for (int c = 14; c <= 19; ++c)
            *underlying[c - 14] = row.Text(c);
        UndrlygAssetQty = QVariant(row.Double(20));
        NotinalPrincipleAmt = row.Double(21);
        ParticipationRate = row.Double(22);
        Leverage = row.Double(23);
        PriceQuotation = row.Text(24);
        SettlementDays = row.Text(25).toInt(nullptr, 10);
        Remark = row.Text(26);
    }

    // The positional insert: every text quoted once, column 13 unquoted,
    // 20 the variant's text, 21 with 2 decimals, 22 and 23 with 4.
    QString InsertSql() const;
};

// Rows of transaction_info by the row-table rule: Query(sql, errCode, errText)
// and Load(table, where, errCode) ("select * from <table> <where>;").
using TransactionInfoTable = RowTable<TransactionInfoRow>;

#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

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
};

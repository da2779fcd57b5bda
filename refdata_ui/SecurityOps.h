#pragma once

#include "app/records/SecuBasicInfoRow.h"

#include <QString>

#include <vector>

// The securities of secu_basic_info: the list's filter, the one-row writes of
// the underlier editor and the two file loads.

// " where SecuCode like 'c%' and ProductClass='...' and Exchange='...'" from
// the code prefix, the class name and the Chinese exchange short name; empty
// when all three are empty.
QString SecurityFilter(const QString& code, const QString& productClass, const QString& exchangeShortName);

// The inner code of a code, class name and exchange short name; 0 when the
// combination has none.
qint64 GenerateInnerCode(const QString& code, const QString& productClass, const QString& exchangeShortName);

// Each in one transaction; 0 or -1 with the native error code.
int AddUnderlier(const SecuBasicInfoRow& row, QString* errCode = nullptr);
// A changed inner code inserts the new row and deletes the opened one.
int ModifyUnderlier(const SecuBasicInfoRow& row, const SecuBasicInfoRow& opened, QString* errCode = nullptr);
bool DeleteSecurity(qint64 innerCode, QString* errCode = nullptr);

struct SecurityFileLoad
{
    bool readable = false;  // the file was read and held at least one record
    int records = 0;
    int loaded = 0;
    int notConverted = 0;
    // The report: empty when every record was loaded.
    QString FailureText() const;
};
// "3ProductClass,5InstrumentID,4ExchangeID,5InstrumentName,iVolumeMultiple,
// dPriceTick,4DeliveryDate" lines (GBK names), each inserted as a row.
SecurityFileLoad LoadSecurityFile(const QString& path);

// The older file with its own header line: records at fixed offsets. The
// rows inserted (failures ignored) are appended to `shown`. False when the
// file is not read, has no record, or its records are too short for the offsets.
bool LoadOldSecurityFile(const QString& path, std::vector<SecuBasicInfoRow>& shown);

#pragma once

#include "app/RowTable.h"
#include "app/records/SecuBasicInfoRow.h"

#include <QString>

// Rows of secu_basic_info, read by the row-table rule.
class SecuBasicInfoTable : public RowTable<SecuBasicInfoRow>
{
public:
    // "select * from <table> <filter>;". A result of fewer than 10 columns is
    // no security table: "表%s列数不够" on the standard output, false, no rows.
    bool LoadChecked(const QString& table, const QString& filter, QString* nativeErrorCode = nullptr,
                     QString* errorText = nullptr);
};

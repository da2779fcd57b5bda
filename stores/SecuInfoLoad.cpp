/*
 * Fills SecuInfoManager from the database: class records and trading hours out of info_type, then
 * securities out of secu_basic_info. A table whose read fails enters nothing into the manager.
 * Class records have to be in place before the securities, because BuildSecuInfo looks the class
 * up once and stores the pointer in the security. Both table loaders end by filing an OpenDiskInfo
 * entry whose row count includes the rows they skipped.
 */
#include "stores/SecuInfoManager.h"

#include "foundation/LocalCodec.h"
#include "app/DatabaseManager.h"
#include "foundation/Logger.h"
#include "stores/InfoTypeTable.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "stores/SecuBasicInfoTable.h"
#include "stores/TradingHours.h"

#include <cstdio>

bool SecuBasicInfoTable::LoadChecked(const QString& table, const QString& filter, QString* nativeErrorCode,
                                     QString* errorText)
{
    const QString sql = SelectAllStatement(table, filter);
    if (sql.isEmpty())
        return false;
    bool tooFewColumns = false;
    std::vector<SecuBasicInfoRow> read;
    // Rows gather in a local vector and join the table after the whole read passed, so a failure
    // midway leaves the table as it was.
    const bool ran = RunRowQuery(sql, nativeErrorCode, errorText, [&](const SqlRow& source) {
        // A single row of fewer than ten columns makes the whole load fail below.
        if (source.Columns() < 10) {
            tooFewColumns = true;
            return;
        }
        read.emplace_back();
        read.back().ReadFrom(source);
    });
    if (!ran)
        return false;
    if (tooFewColumns) {
        std::printf("表%s列数不够\n", table.toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    insert(end(), read.begin(), read.end());
    return true;
}

bool SecuInfoManager::Load()
{
    LoadBuiltinClasses();
    const bool types = LoadInfoTypes();
    // Runs even when the class records failed; a security whose class is not there is then entered
    // with a null Class.
    const bool securities = LoadSecurities();
    return types && securities;
}

bool SecuInfoManager::LoadInfoTypes()
{
    InfoTypeTable table;
    QString errorCode;
    QString errorText;
    if (!table.Query(QStringLiteral("select * from ") + QStringLiteral("info_type") + QLatin1Char(' ') +
                         QString() + QLatin1Char(';'),
                     &errorCode, &errorText)) {
        if (SayFailedRead(QStringLiteral("CANT load info_type")))
            LOG_CRITICAL("CANT load info_type: %s %s", errorCode.toUtf8().constData(),
                         errorText.toUtf8().constData());
        return false;
    }
    // Cleared after the query succeeded, so a failed read keeps the hours set before.
    TradingHours::ClearProductHours();
    for (const InfoTypeRow& row : table) {
        const uint8_t type = TypeNumberOfCode(row.ClassCode.toUtf8().constData());
        // Hours are set before the price tick is parsed, so a row refused for its tick still
        // supplies them.
        if (type != SECU_TYPE_NONE)
            TradingHours::SetProductHours(type, row.Time);
        const QByteArray shortCode = row.ClassAbbr.left(15).toUtf8();
        int16_t decimals = 0;
        int32_t units = 0;
        // A step that cannot be read would let every price pass or none.
        if (type != SECU_TYPE_NONE && !ParsePriceTickText(row.PriceTick, decimals, units)) {
            LOG_ERROR("INVALID price tick of %s: %s", shortCode.constData(), row.PriceTick.toUtf8().constData());
            continue;
        }
        // A row of unknown type arrives here with 0 units and is logged and refused by AddClass; a
        // repeated type is dropped there too.
        AddClass(type, shortCode.constData(), units, decimals, row.Multiplier);
    }

    OpenDiskInfo info;
    info.Kind = ODI_ProductInfo;
    info.RowCount = static_cast<int64_t>(table.size());
    info.Source = "Database";
    info.Location = DatabaseLocation();
    info.Table = "info_type";
    OpenDiskInfoLog::Add(info);
    return true;
}

bool SecuInfoManager::LoadSecurities()
{
    SecuBasicInfoTable table;
    QString errorCode;
    QString errorText;
    if (!table.LoadChecked(QStringLiteral("secu_basic_info"), QString(), &errorCode, &errorText)) {
        if (SayFailedRead(QStringLiteral("CANT load secu_basic_info")))
            LOG_CRITICAL("CANT load secu_basic_info: %s %s", errorCode.toUtf8().constData(),
                         errorText.toUtf8().constData());
        return false;
    }
    for (const SecuBasicInfoRow& row : table) {
        // Id 0 is the not-found answer of the global id look-ups, so no security may carry it.
        if (row.InnerCode == 0)
            continue;
        AddSecuInfo(BuildSecuInfo(row));
    }

    OpenDiskInfo info;
    info.Kind = ODI_SecurityInfo;
    info.RowCount = static_cast<int64_t>(table.size());
    info.Source = "Database";
    info.Location = DatabaseLocation();
    info.Table = "secu_basic_info";
    OpenDiskInfoLog::Add(info);
    return true;
}

SecuInfo SecuInfoManager::BuildSecuInfo(const SecuBasicInfoRow& row) const
{
    SecuInfo security;
    security.Id = row.InnerCode;
    security.SecurityClass = SecurityClassOfName(ToLocal8(row.ProductClass));
    security.Market = MarketOfCode(row.Exchange.toLatin1().constData());
    CopyToField(security.Code, sizeof(security.Code), row.SecuCode);
    CopyToField(security.Name, sizeof(security.Name), row.SecuName);
    CopyToField(security.UnderlyingCode, sizeof(security.UnderlyingCode), row.SimCode);
    // SecuTypeOf reads the class, id, code and underlying code, so this must follow those
    // assignments.
    security.Class = FindClass(SecuTypeOf(security));
    security.DeliveryDate = row.DeliveryDate;
    return security;
}

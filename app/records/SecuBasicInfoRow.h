#pragma once

#include <QString>

class QSqlQuery;
class SqlRow;

// One row of secu_basic_info, read by position.
struct SecuBasicInfoRow
{
    qint64 InnerCode = 0;
    QString ProductClass;
    QString SecuCode;
    QString Exchange;
    QString SecuName;
    QString SimCode;
    double ExtraValue = 0;
    qint32 Multiplier = 1;
    double PriceTick = 0;
    qint32 DeliveryDate = 0;
    // "yyyy-MM-dd hh:mm:ss"; the current local time in a new row.
    QString OpDatetime;

    SecuBasicInfoRow();
    // Reads the 11 columns of the query's current row.
    void ReadFromQuery(const QSqlQuery& query);
    void ReadFrom(const SqlRow& row);

    // Statements over this one row; every write stamps OpDatetime with the
    // time now. The update leaves ExtraValue alone.
    QString InsertSql() const;
    QString UpdateSql() const;
    QString DeleteSql() const;
};

#pragma once

#include <QString>

// One row of table exchange, fields in column order.
struct ExchangeRow
{
    qint32 InnerCode = 0;
    QString InternalMarketCode;
    QString ChineseFullName;
    QString Place;
    QString UndrlygTradgPlc;
    QString UndrlygAssetTradgPlc;
    QString TargetTradingPlaces;
    QString InternalMarketAbbr;
    QString EnglishFullName;
    // NULL in the table when empty.
    QString CalendarName;

    // "insert into exchange values (...)": the inner code in decimal, the texts
    // as literals, CalendarName NULL when empty.
    QString InsertSql() const;
};

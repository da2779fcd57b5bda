/*
 * Turns exchange, security and client records into SQL text; the methods only build and return
 * strings, and running them is left to the caller. Numbers and times become text first, then the
 * values are made literals and joined. The inserts name no columns, so the order of each value
 * list must stay the table's column order.
 */
#include "app/RowTables.h"
#include "app/records/ExchangeRow.h"
#include "app/records/SecuBasicInfoRow.h"
#include "foundation/CLocaleFormat.h"
#include "foundation/SqlText.h"

#include <QDateTime>

namespace {
// Local time on a 24-hour clock; MM is the month and mm the minute, so the case of the format
// matters.
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString Fixed(double x, int decimals)
{
    return QString::fromLatin1(CFormat("%.*f", decimals, x));
}

// "(v1,v2,...)" with every value a literal; joined, so a "%1" inside a value stays text.
QString Tuple(const QStringList& values, const QString& separator)
{
    QStringList literals;
    for (const QString& v : values)
        literals << SqlLiteral(v);
    return QLatin1Char('(') + literals.join(separator) + QLatin1Char(')');
}
} // namespace

QString ExchangeRow::InsertSql() const
{
    const QStringList texts = {InternalMarketCode, ChineseFullName,     Place,
                               UndrlygTradgPlc,    UndrlygAssetTradgPlc, TargetTradingPlaces,
                               InternalMarketAbbr, EnglishFullName};
    QStringList literals;
    for (const QString& t : texts)
        literals << SqlLiteral(t);
    // InnerCode goes in as a bare number ahead of the eight texts; CalendarName ends the tuple and
    // passes through SqlQuote, not SqlLiteral, so it stays out of the list.
    return QStringLiteral("insert into exchange values (") + QString::number(InnerCode) + QLatin1Char(',') +
           literals.join(QLatin1Char(',')) + QLatin1Char(',') + SqlQuote(CalendarName) + QLatin1Char(')');
}

QString SecuBasicInfoRow::InsertSql() const
{
    // Same order as ReadFrom takes columns 0 to 10. The last value is a fresh Now(), so the
    // record's own OpDatetime is neither written nor updated.
    const QStringList values = {QString::number(InnerCode),
                                ProductClass,
                                SecuCode,
                                Exchange,
                                SecuName,
                                SimCode,
                                Fixed(ExtraValue, 4),
                                QString::number(Multiplier),
                                Fixed(PriceTick, 4),
                                QString::number(DeliveryDate),
                                Now()};
    return QStringLiteral("insert into secu_basic_info values ") + Tuple(values, QStringLiteral(","));
}

QString SecuBasicInfoRow::UpdateSql() const
{
    return QStringLiteral("update secu_basic_info set SecuCode=") + SqlLiteral(SecuCode) +
           QStringLiteral(",Exchange=") + SqlLiteral(Exchange) + QStringLiteral(",SecuName=") + SqlLiteral(SecuName) +
           QStringLiteral(",ProductClass=") + SqlLiteral(ProductClass) + QStringLiteral(",SimCode=") +
           SqlLiteral(SimCode) + QStringLiteral(",Multiplier=") + SqlLiteral(QString::number(Multiplier)) +
           QStringLiteral(",PriceTick=") + SqlLiteral(Fixed(PriceTick, 4)) + QStringLiteral(",DeliveryDate=") +
           SqlLiteral(QString::number(DeliveryDate)) + QStringLiteral(",OpDatetime=") + SqlLiteral(Now()) +
           QStringLiteral(" where InnerCode=") + SqlLiteral(QString::number(InnerCode));
}

QString SecuBasicInfoRow::DeleteSql() const
{
    return QStringLiteral("delete from secu_basic_info where innercode=") + SqlLiteral(QString::number(InnerCode)) +
           QLatin1Char(';');
}

// Yields only the bracketed tuple; the statement in front of it is up to the caller.
QString ClientBasicInfoRow::ValuesSql() const
{
    return Tuple({ClientID, CounterpartyID, ClientName, QString::number(ClientAccount), ClientType, ClientState,
                  ClientManagerNo, SalesNo},
                 QStringLiteral(","));
}

/*
 * Turns a row of info_type into an InfoTypeRow by column position and back into an insert
 * statement. The field arrays of both directions repeat the table's column order, so a moved or
 * added column must be changed in each of them.
 */
#include "stores/InfoTypeTable.h"

#include "foundation/SqlText.h"

#include <QSqlQuery>
#include <QSqlRecord>

void InfoTypeRow::Read(const QSqlQuery& query)
{
    ReadFrom(SqlRow(query, query.record().count()));
}

void InfoTypeRow::ReadFrom(const SqlRow& row)
{
    QString* const texts[] = {&ClassCode, &ClassAbbr, &Name, &Type, &Exchange, &Contract};
    for (int i = 0; i < 6; ++i)
        *texts[i] = row.Text(i);
    Multiplier = row.Int(6);
    QString* const rest[] = {&TradingUnit,  &QuoteUnit,    &PriceTick,     &Month,
                             &Time,         &DeliveryType, &DeliveryPlace, &DeliveryGrade,
                             &DeliveryUnit, &Night,        &Inhouse};
    // Column 6 was the integer, so rest[0] is column 7 and rest[10] is column 17.
    for (int i = 0; i < 11; ++i)
        *rest[i] = row.Text(7 + i);
}

QString InfoTypeRow::InsertSql() const
{
    const QString texts[] = {ClassCode,    ClassAbbr, Name,  Type,         Exchange,      Contract,
                             TradingUnit,  QuoteUnit, PriceTick, Month,    Time,          DeliveryType,
                             DeliveryPlace, DeliveryGrade, DeliveryUnit, Night, Inhouse};
    QStringList literals;
    for (int i = 0; i < 6; ++i)
        literals << SqlLiteral(texts[i]);
    // Goes between texts[5] and texts[6]: the insert names no columns, so position alone decides
    // where each value lands.
    literals << SqlLiteral(QString::number(Multiplier));
    for (int i = 6; i < 17; ++i)
        literals << SqlLiteral(texts[i]);
    return QStringLiteral("insert into info_type values (") + literals.join(QLatin1Char(',')) +
           QStringLiteral(");");
}

#include "stores/InfoTypeTable.h"

#include "stores/RowQuery.h"

#include <QSqlQuery>
#include <QVariant>

void InfoTypeRow::Read(const QSqlQuery& query)
{
    QString* const texts[] = {&ClassCode, &ClassAbbr, &Name, &Type, &Exchange, &Contract};
    for (int i = 0; i < 6; ++i)
        *texts[i] = query.value(i).toString();
    Multiplier = query.value(6).toInt();
    QString* const rest[] = {&TradingUnit, &QuoteUnit,    &PriceTick,     &Month,
                             &Time,        &DeliveryType, &DeliveryPlace, &DeliveryGrade,
                             &DeliveryUnit, &Night,       &Inhouse};
    for (int i = 0; i < 11; ++i)
        *rest[i] = query.value(7 + i).toString();
}

bool InfoTypeTable::Query(const QString& sql, QString* nativeErrorCode, QString* errorText)
{
    return QueryRows(
        sql,
        [this](const QSqlQuery& query) {
            rows.emplace_back();
            rows.back().Read(query);
        },
        nativeErrorCode, errorText);
}

/*
 * Fills account and security records from a result row purely by column position, so a select must
 * deliver the columns in the order read here; a column inserted in the middle shifts each field
 * after it.
 */
#include "app/RowTable.h"
#include "app/records/AccountUserLogin.h"
#include "app/records/SecuBasicInfoRow.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

void AccountUserLogin::ReadFrom(const SqlRow& row)
{
    // The place in this array is the column number: texts[4] is TradingPermission, from column 4.
    // The loop bound of 18 must equal the number of pointers, and the columns read below carry on
    // from 18.
    QString* texts[] = {&UserID,     &UserName, &NickName,  &password,   &TradingPermission, &Role,
                        &State,      &created,  &Disabled,  &Operator,   &IsRejected,        &BlackList,
                        &WechatNO,   &Email,    &CardPic,   &VERSION,    &Expire,            &AccessList};
    for (int i = 0; i < 18; ++i)
        *texts[i] = row.Text(i);
    LastLogin = row.DateTime(18);
    DownloadLimit = row.Int(19);
    Remark = row.Text(20);
}

SecuBasicInfoRow::SecuBasicInfoRow()
    : OpDatetime(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
{
}

void SecuBasicInfoRow::ReadFromQuery(const QSqlQuery& query)
{
    ReadFrom(SqlRow(query, query.record().count()));
}

void SecuBasicInfoRow::ReadFrom(const SqlRow& row)
{
    InnerCode = row.Int64(0);
    ProductClass = row.Text(1);
    SecuCode = row.Text(2);
    Exchange = row.Text(3);
    SecuName = row.Text(4);
    SimCode = row.Text(5);
    ExtraValue = row.Double(6);
    Multiplier = row.Int(7);
    PriceTick = row.Double(8);
    DeliveryDate = row.Int(9);
    OpDatetime = row.Text(10);
}

/*
 * Fills the account records from result rows by column position, so a select has to deliver the
 * columns in table order. ReadRow wraps a query that already stands on a row and hands it to
 * ReadFrom, which overwrites every field of the record.
 */
#include "app/records/AccountTables.h"

#include "foundation/JsonHelpers.h"

#include <QSqlQuery>
#include <QSqlRecord>

void AccountPhysicalRow::ReadRow(const QSqlQuery& query)
{
    ReadFrom(SqlRow(query, query.record().count()));
}

void AccountPhysicalRow::ReadFrom(const SqlRow& row)
{
    Account = row.Int(0);
    AccountName = row.Text(1);
    Division = row.Text(2);
    AccountState = row.Text(3);
    FundTotal = row.Double(4);
    CounterAddress = row.Text(5);
    CounterType = row.Text(6);
    DefaultChild = row.Text(7);
    BrokerID = row.Text(8);
    BrokerName = row.Text(9);
    LoginID = row.Text(10);
    LoginPassword = row.Text(11);
    TradePort = row.Text(12);
    QuotePort = row.Text(13);
    FundAccountCode = row.Text(14);
    SecurityAccountCode = row.Text(15);
    PortfolioCode = row.Text(16);
    AppID = row.Text(17);
    AuthCode = row.Text(18);
    EstablishedDate = row.Text(19);
    Remark = row.Text(20);
    // Column 21 holds JSON text; PrepareInsert stores an empty object there as an empty text,
    // which reads back as an empty object.
    Projects = StringToJsonObject(row.Text(21));
}

void AccountChildFundRow::ReadFrom(const SqlRow& row)
{
    Account = row.Int(0);
    Division = row.Text(1);
    ParentAccount = row.Int(2);
}

void AccountUserRow::ReadFrom(const SqlRow& row)
{
    User = row.Text(0);
    ClientAccount = row.Int(1);
    BindDate = row.Int(2);
}

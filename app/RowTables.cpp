/*
 * Copies result columns into record fields by position, so each select must deliver the columns in
 * the order read here. Missing columns read as empty or 0.
 */
#include "app/RowTables.h"

#include <QSqlQuery>
#include <QSqlRecord>

void BookRow::ReadRow(const QSqlQuery& query)
{
    // The SqlRow only refers to `query`, so it must not outlive this call.
    ReadFrom(SqlRow(query, query.record().count()));
}

void BookRow::ReadFrom(const SqlRow& row)
{
    BookID = row.Int(0);
    BookType = row.Text(1);
    BookName = row.Text(2);
    BookAccount = row.Int(3);
    Division = row.Text(4);
    Trader = row.Text(5);
    NonTrader = row.Text(6);
    Memo = row.Text(7);
    CreateTime = row.Text(8);
    Status = row.Text(9);
    // Replaces the field's default even when the column is NULL, leaving it empty.
    ModeExposure = row.Text(10);
    Operation = row.Text(11);
}

void ClientBasicInfoRow::ReadFrom(const SqlRow& row)
{
    ClientID = row.Text(0);
    CounterpartyID = row.Text(1);
    ClientName = row.Text(2);
    ClientAccount = row.Int(3);
    ClientType = row.Text(4);
    ClientState = row.Text(5);
    ClientManagerNo = row.Text(6);
    SalesNo = row.Text(7);
}

void StructureInfo::ReadFrom(const SqlRow& row)
{
    name = row.Text(0);
    // Read as bytes, since a conversion to text could damage binary content.
    payoff_pic = row.Bytes(1);
    term = row.Text(2);
    market = row.Text(3);
    risk = row.Text(4);
    risk_level = row.Text(5);
    feature = row.Text(6);
}

void OptionStructureTierRow::ReadFrom(const SqlRow& row)
{
    TradeID = row.Text(0);
    ParamName = row.Text(1);
    ParamValue = row.Text(2);
}

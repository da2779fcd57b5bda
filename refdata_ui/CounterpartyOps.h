#pragma once

#include "app/RowTables.h"

#include <QString>
#include <QStringList>

// Counterparties (counterparty_basic_info), their executing departments
// (client_basic_info) and their products (counterparty_product_info).

// Eleven texts in column order.
struct CounterpartyBasicInfoRow
{
    QString CounterpartyID;
    QString CounterpartyIdentity;
    QString CounterpartyPro;
    QString CounterpartyProType;
    QString CounterpartyName;
    QString CounterpartyCode;
    QString NFICode;
    QString CounterpartyRegCap;
    QString CounterpartyState;
    QString FundManagerRegNo;
    QString Remark;

    QStringList Values() const;
    // "('...',...)": the values in column order, each quoted once.
    QString ValuesSql() const;
    // Every column but the number, on the row of that number.
    QString UpdateSql() const;
};

// Eleven texts in column order: counterparty, product number, four texts,
// the date yyyyMMdd, four texts written empty.
struct CounterpartyProductInfoRow
{
    QString Fields[11];

    QString ValuesSql() const;
};

// The counterparties with their departments, one line per department.
QString CounterpartyOverviewSql();

// The outcome of a write: the failing statement and its native error code.
struct RefWrite
{
    bool ok = false;
    bool noDatabase = false;
    QString errCode;
    QString statement;
};

// Insert or update by number, as the existence of the number says. A row
// without a number (empty or blanks) is refused and nothing runs.
RefWrite SaveCounterparty(const CounterpartyBasicInfoRow& row);
// Replaces the department of that ClientID in one transaction. A stored
// department keeps its account number; a new one gets the next number.
RefWrite SaveDepartment(ClientBasicInfoRow row);
// Replaces the product of that number in one transaction.
RefWrite SaveProduct(const CounterpartyProductInfoRow& row);

// The single statements (a failure leaves the statement and code in the result).
RefWrite InsertClientBasicInfoRow(const ClientBasicInfoRow& row);
RefWrite DeleteClientBasicInfoRow(const ClientBasicInfoRow& row);
RefWrite InsertCounterpartyProductInfoRow(const CounterpartyProductInfoRow& row);
RefWrite DeleteCounterpartyProductInfoRow(const CounterpartyProductInfoRow& row);

// Deletes the rows of table whose column equals value; the table and column
// come from the caller's fixed list. False for an empty value.
bool RemoveByKey(const QString& table, const QString& column, const QString& value, QString* errCode);

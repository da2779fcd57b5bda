#pragma once

#include "app/RowTable.h"

#include <QJsonObject>
#include <QString>

class QSqlQuery;

// Row records of the account tables, fields in column order. The login, the
// account administration, the account combo boxes and the account store read
// them; they live here so that none of those needs the stores.

// One account_physical row (a broker counter account).
struct AccountPhysicalRow
{
    qint32 Account = 0;
    QString AccountName;
    QString Division;
    QString AccountState;
    double FundTotal = 0.0;
    QString CounterAddress;
    QString CounterType;
    QString DefaultChild;
    QString BrokerID;
    QString BrokerName;
    QString LoginID;
    QString LoginPassword;
    QString TradePort;
    QString QuotePort;
    QString FundAccountCode;
    QString SecurityAccountCode;
    QString PortfolioCode;
    QString AppID;
    QString AuthCode;
    QString EstablishedDate;
    QString Remark;
    // Counter parameters; an empty or unreadable column gives an empty object.
    QJsonObject Projects;

    void ReadRow(const QSqlQuery& query);
    void ReadFrom(const SqlRow& row);

    // The positional insert and the update by Account, prepared on `query`
    // with every value bound (the counter password and auth code never reach
    // statement text or a log). True when the statement prepared.
    bool PrepareInsert(QSqlQuery& query) const;
    bool PrepareUpdate(QSqlQuery& query) const;
};

// One account_child_fund row: a trade account's link to a physical account.
struct AccountChildFundRow
{
    qint32 Account = 0;
    QString Division;
    qint32 ParentAccount = 0;

    void ReadFrom(const SqlRow& row);

    // "insert into account_child_fund values('A','Division','P')" and the delete of
    // the (Account, Division) link; values quoted.
    QString InsertSql() const;
    QString DeleteSql() const;
};

// One account_user row: a user bound to a trade account, with the binding date.
struct AccountUserRow
{
    QString User;
    qint32 ClientAccount = 0;
    qint32 BindDate = 0;

    void ReadFrom(const SqlRow& row);

    // Positional insert of the three values; delete of the (User, ClientAccount) pair.
    QString InsertSql() const;
    QString DeleteSql() const;
};

using AccountPhysicalTable = RowTable<AccountPhysicalRow>;
using AccountChildFundTable = RowTable<AccountChildFundRow>;
using AccountUserTable = RowTable<AccountUserRow>;

#pragma once

#include <QString>

#include <vector>

class SqlRow;

// One account_child row: a trade account (the account the desk trades under),
// a text that every writer leaves empty, and the account's fund amount.
// Kept with the application's records because the account combo boxes of the
// user interface read it as well as the account administration.
struct AccountChildRow
{
    qint32 Account = 0;
    QString Text;
    double Amount = 0.0;

    void ReadFrom(const SqlRow& row);
    // "insert into account_child values('A','text','amount')", the amount with
    // two decimals (null when it is no number).
    QString InsertSql() const;
};

// Appends one row per result row of a select over account_child (columns read
// by position) with the row-table rule: reopen and run once more when the
// connection was lost. False without a database or when the select fails; the
// first failure's native code and text go to the outputs given.
bool QueryAccountChild(std::vector<AccountChildRow>& out, const QString& sql, QString* errCode = nullptr,
                       QString* errText = nullptr);

#pragma once

#include "stores/RecordConversions.h"

#include <QString>

#include <vector>

class QWidget;

// The deals kept for clearing (table transactions, 16 columns in the order of
// TransactionsRow). Statements are texts with every value quoted once.

// "insert into transactions values('..',..,'..');", DealVolume without decimals.
QString TransactionsInsertSql(const TransactionsRow& row);

struct TransactionsInsertResult
{
    bool ok = false;
    bool duplicate = false;  // the table holds a deal with the same key
    bool outcomeUnknown = false;  // the reply was lost: maybe stored, maybe not
    QString nativeCode;
    QString errorText;
    QString sql;
};
// Runs the insert on the application's database (sent once; a reply lost on
// the way back leaves the outcome unknown). No database: not ok, with an
// empty code.
TransactionsInsertResult InsertTransactionsRow(const TransactionsRow& row);

// Inserts the row and tells the user the outcome: "添加成功", or the duplicate
// or failure box quoting the statement. True when the row went in.
bool SaveTransactionsRow(const TransactionsRow& row, QWidget* parent);

// Runs a select of the table's 16 columns and appends its rows. False without
// a database or when the statement fails (code and text go to the outputs).
bool QueryTransactions(const QString& sql, std::vector<TransactionsRow>& rows, QString* errCode = nullptr,
                       QString* errText = nullptr);
// "select * from transactions <where>;".
QString TransactionsSelectSql(const QString& where);

// Deletes the deals of one key (trade date, account, action, deal number);
// empty values leave their condition out, and a key of four empty values
// deletes nothing (false).
bool DeleteTransactions(const QString& tradeDate, const QString& account, const QString& action,
                        const QString& transNo, QString* errCode = nullptr);

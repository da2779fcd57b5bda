#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct AccountUserLogin;
struct ExchangeRow;

// Tips of the day: the largest tip number (0 for an empty table, -1 when the
// statement fails) and the text of one tip ("欢迎使用Velk." when there is none).
int GetMaxTipNo();
QString GetTipText(int number);

// Rewrites the exchange row whose inner code was `oldInnerCode`; 0 or -1.
int UpdateExchange(const ExchangeRow& row, int oldInnerCode, QString* errCode = nullptr);

// Rows of account_user_login (or a table of its layout) under the caller's
// where text, appended to `out`; row-table rule.
bool LoadUserLogins(std::vector<AccountUserLogin>& out, const QString& table, const QString& where,
                    QString* errCode = nullptr);
bool QueryUserLogins(std::vector<AccountUserLogin>& out, const QString& sql, QString* errCode = nullptr,
                     QString* errText = nullptr);

// "delete from <table> <condition>;"; table names come from the code.
bool DeleteFromTable(const QString& table, const QString& condition);
// The same, refusing a blank condition (never empties a whole table).
bool DeleteFromTableWhere(const QString& table, const QString& condition, QString* errCode = nullptr);

// Results as text. QueryFirstRowValues and QueryColumnValues run on a query of
// their own and log nothing; QueryAllRowsAsText runs through the manager.
bool QueryFirstRowValues(const QString& sql, QStringList& out);
bool QueryColumnValues(const QString& sql, std::vector<QString>& out);
bool QueryAllRowsAsText(std::vector<QStringList>& rows, const QString& sql, QStringList* columns = nullptr);

#pragma once

#include "app/records/AccountTables.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Physical (broker counter) accounts: the counter parameter sets, the market
// label, saving a row and the Orvo authorisation import. No widgets here.

// Parameter names of a counter type index (CounterTypeName order); empty for
// a type without parameters or an index outside the list.
QStringList CounterParameterNames(int type);

// "[现货]" "[ETF期权]" "[金融期货]" "[商品期货]" for the digits 1 to 4, in text order.
QString MarketKindsLabel(const QString& digits);

// Name and value pairs of a parameter table, in table order.
using CounterParameters = std::vector<std::pair<QString, QString>>;

// Copies each parameter that the type maps into its column, then every pair
// into Projects (an empty name skipped, a later name replacing an earlier one).
void ApplyCounterParameters(AccountPhysicalRow& row, int type, const CounterParameters& parameters);

// The value of a parameter in the row's Projects, as text; empty when absent.
QString ProjectValue(const AccountPhysicalRow& row, const QString& name);

// Rows of account_physical: all (empty account) or those of one account number.
bool LoadPhysicalAccounts(AccountPhysicalTable& out, const QString& account = QString());

// Inserts the row, or updates the stored row of its Account. An update keeps
// the stored FundTotal, which no form shows. Values are bound. False without a
// database or when the statement fails (logged without values).
bool SavePhysicalAccount(const AccountPhysicalRow& row);

// Sets "授权码" in Projects of every "Orvo" account whose "Orvo用户" is the
// user, writing each such row back as loaded otherwise. The number of rows
// written; "NO database loaded." on the standard output per row without one.
// -1, nothing written, when the accounts cannot be read.
int UpdateOrvoAuthCode(const QString& user, const QString& code);

// The Orvo user named by an authorisation file: its name without directory
// and without everything from the first ".".
QString OrvoUserOfFile(const QString& path);
// The code held by the file: its lines joined with no separator. False when
// it cannot be opened.
bool ReadOrvoAuthCode(const QString& path, QString& code);

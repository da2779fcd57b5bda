#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The desk server's own tables: the seven tables that clients synchronise at
// start and the login users. These lists are also the whitelist of what a
// client query may read: nothing outside them is ever selected.
namespace DeskSchema {

struct Column
{
    const char* name;
    const char* type; // SQLite column definition after the name
};

struct Table
{
    const char* name;
    std::vector<Column> columns;
    const char* primaryKey; // "a, b"
};

// In the order clients synchronise them.
const std::vector<Table>& SyncTables();
// account_user_login: the users, with MD5 password hashes and server-only columns.
const Table& UserTable();
// log_user_bug: the problem reports clients send; clients never read it.
const Table& BugReportTable();

const Table* FindSyncTable(const QString& name);
QStringList ColumnNames(const Table& table);
QString CreateStatement(const Table& table);

// Columns of account_user_login that a client may read about itself (never
// the password hash nor the server-only columns).
const QStringList& ReadableUserColumns();

} // namespace DeskSchema

#pragma once

#include <QString>

// Deletions of users and accounts and the clean-up of rows whose parent row is
// gone. They refresh no window; without a database they do nothing and
// answer false.

// The login row, then every binding of the user; the result of the second.
bool DeleteUser(const QString& user);
// The trade account and its links. The number must be a whole number, else
// nothing runs and the answer is false; otherwise true only when both
// statements ran (a failure is logged by the manager).
bool DeleteChildAccount(const QString& account);
// The physical account; a text that is no whole number deletes nothing (false).
bool DeletePhysicalAccount(const QString& account);
// Links whose physical account is gone, then trade accounts without links.
bool DeleteOrphanChildAccounts();
// Books whose trade account is gone.
bool DeleteOrphanBooks();

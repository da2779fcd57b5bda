#pragma once

#include "app/RowTables.h"

#include <QString>
#include <QStringList>

#include <vector>

// The books a user sees and books on: of every book the tables hold, those
// whose account is bound to the logged-in user (IsOwnAccount). Another
// user's book, registered on this workstation or not, stays out of his
// windows and lists.

// The rows `sql` reads from the book table that are the user's; false when
// the query fails.
bool QueryOwnBooks(std::vector<BookRow>& out, const QString& sql);
// The user's book accounts of a kind (the kinds of LoadBookAccounts);
// answers how many there are.
int LoadOwnBookAccounts(QStringList& accounts, int kind);

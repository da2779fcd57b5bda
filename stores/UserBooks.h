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

// Empty when the logged-in user may book a trade into `book` (a book account
// number as typed or handed in; an empty one is left to the caller's own
// checks), else the refusal that names the book: it is another user's, or
// no account number at all.
QString BookingRefusal(const QString& book);

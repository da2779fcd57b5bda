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

// Whether a trade stored under `book` (its BookID text) is the user's to see
// and change: a book bound to him, or no book at all ("" or "-"), which is no
// other user's either. The one rule of every trade list and trade form.
bool IsOwnTradeBook(const QString& book);

// Empty when the logged-in user may book a trade into `book` (a book account
// number as typed or handed in; an empty one is left to the caller's own
// checks), else the refusal that names the book: it is another user's, no
// account number at all, or a number no row of the book table holds (a
// trade there would reach no book list, risk window or hedge).
QString BookingRefusal(const QString& book);

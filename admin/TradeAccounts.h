#pragma once

#include "app/RowTables.h"
#include "app/records/AccountTables.h"

#include <QString>
#include <QStringList>

#include <vector>

// Trade (child) accounts with their links to physical accounts, and books.
// No widgets here.

// Runs one statement through the shared manager. Without a database prints
// "NO database loaded." and answers false; the native error code of a failed
// statement goes to `nativeCode`.
bool ExecAdminStatement(const QString& sql, QString* nativeCode = nullptr);

// Account numbers of the trade-account grid: with a physical account, the
// distinct accounts linked under it in ascending order; without one, every
// account_child row in the order read. `whole` (when given) is false when
// the read failed (none then).
std::vector<qint32> ListTradeAccounts(const QString& physicalAccount, bool* whole = nullptr);

// One line of the trade-account grid.
struct TradeAccountLine
{
    qint32 account = 0;
    QString user;              // empty: no binding
    QString physical[3];       // stock, futures, ETF-option links; empty: none
};
// `whole` (when given) is false when its binding or its links could not be
// read (the line then tells neither).
TradeAccountLine DescribeTradeAccount(qint32 account, bool* whole = nullptr);

// Links of a trade account (Account as text), in load order; `whole` as above.
AccountChildFundTable LinksOfAccount(const QString& account, bool* whole = nullptr);

// The first trade account other than `tradeAccount` (trimmed text) already
// linked to one of the physical accounts: Conflict (in `conflict`), Free when
// there is none, Unread when the links could not be read (a save must then
// wait: unread links are no proof that none is taken).
struct LinkConflict
{
    QString physical;
    QString otherAccount;
};
enum class LinkCheck { Free, Conflict, Unread };
LinkCheck FindLinkConflict(const QString& tradeAccount, const QStringList& physicalAccounts, LinkConflict& conflict);

// The book written with a new trade account: a new book takes the row as
// given; an existing one keeps its Division, Trader, NonTrader, Memo and
// CreateTime. False without a database or when the statement fails.
bool SaveTradeAccountBook(const BookRow& row);
// The book form's save: update of the book of BookAccount, or insert.
bool SaveBook(const BookRow& row);

// The book-list filter: BookType when set; Status "正常" or "禁用" when exactly
// one of the two boxes is ticked.
QString BookFilter(const QString& bookType, bool normal, bool disabled);

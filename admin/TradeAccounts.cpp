/*
 * Reads and writes trade accounts, their links to physical accounts, and books, through the shared
 * database manager. Each read keeps "could not be read" apart from "nothing there", by a `whole`
 * flag, a separate `found` or an Unread result, so that a caller does not act on a failed read as
 * if it were an empty one. Book saves look the book up first and then choose between insert and
 * update; all writes here end in ExecAdminStatement.
 */
#include "admin/TradeAccounts.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/AccountChildTable.h"
#include "foundation/SqlText.h"
#include "stores/TradeNames.h"

#include <cstdio>
#include <set>

bool ExecAdminStatement(const QString& sql, QString* nativeCode)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        return false;
    }
    return db->Exec(sql, nativeCode);
}

std::vector<qint32> ListTradeAccounts(const QString& physicalAccount, bool* whole)
{
    // Starts as false so that the early returns need not set it. An empty list with `whole` true
    // therefore means that there are no accounts, not that the read failed.
    if (whole)
        *whole = false;
    std::vector<qint32> accounts;
    if (!physicalAccount.isEmpty()) {
        AccountChildFundTable links;
        if (!links.Load(QStringLiteral("account_child_fund"),
                        BuildWhereClause({physicalAccount}, {QStringLiteral("ParentAccount")})))
            return accounts;
        if (whole)
            *whole = true;
        // The set both sorts and removes repeats: an account linked under the same parent for
        // stock and for futures has two rows but is listed once.
        std::set<qint32> distinct;
        for (const AccountChildFundRow& link : links)
            distinct.insert(link.Account);
        accounts.assign(distinct.begin(), distinct.end());
        return accounts;
    }
    std::vector<AccountChildRow> rows;
    if (!QueryAccountChild(rows, SelectAllStatement(QStringLiteral("account_child"), QString())))
        return accounts;
    if (whole)
        *whole = true;
    for (const AccountChildRow& row : rows)
        accounts.push_back(row.Account);
    return accounts;
}

AccountChildFundTable LinksOfAccount(const QString& account, bool* whole)
{
    AccountChildFundTable links;
    const bool read =
        links.Load(QStringLiteral("account_child_fund"), BuildWhereClause({account}, {QStringLiteral("Account")}));
    if (whole)
        *whole = read;
    // A failed load answers with a fresh table, so rows read before the failure cannot pass for
    // the full set.
    return read ? links : AccountChildFundTable();
}

TradeAccountLine DescribeTradeAccount(qint32 account, bool* whole)
{
    TradeAccountLine line;
    line.account = account;
    if (whole)
        *whole = false;
    const QString number = QString::number(account);
    AccountUserTable users;
    if (!users.Load(QStringLiteral("account_user"), BuildWhereClause({number}, {QStringLiteral("ClientAccount")})))
        return line;
    // Both reads must succeed before the line is filled; if the links fail, the user already read
    // is not shown either, and only the account number remains.
    bool linksRead = false;
    const AccountChildFundTable links = LinksOfAccount(number, &linksRead);
    if (!linksRead)
        return line;
    if (whole)
        *whole = true;
    if (!users.empty())
        line.user = users.front().User;
    for (const AccountChildFundRow& link : links) {
        // The division name becomes the index into physical[3], so the range check guards the
        // array; a link of another kind is left out. Of two links of one kind, the later one read
        // wins.
        const int kind = AccountTypeOfName(link.Division);
        if (kind >= 0 && kind <= 2)
            line.physical[kind] = QString::number(link.ParentAccount);
    }
    return line;
}

LinkCheck FindLinkConflict(const QString& tradeAccount, const QStringList& physicalAccounts, LinkConflict& conflict)
{
    // Empty text equals no account number, so for a trade account not numbered yet any existing
    // link counts as a conflict.
    const QString own = tradeAccount.trimmed();
    for (const QString& physical : physicalAccounts) {
        AccountChildFundTable links;
        if (!links.Load(QStringLiteral("account_child_fund"),
                        BuildWhereClause({physical}, {QStringLiteral("ParentAccount")})))
            return LinkCheck::Unread;
        // Links of the account itself are passed over, so saving it again with the same physical
        // accounts gives Free.
        for (const AccountChildFundRow& link : links) {
            if (QString::number(link.Account) != own) {
                conflict.physical = physical;
                conflict.otherAccount = QString::number(link.Account);
                return LinkCheck::Conflict;
            }
        }
    }
    return LinkCheck::Free;
}

namespace {

// The return value tells whether the read worked and `found` whether there is a book. `stored` is
// written only when one is found.
bool FindBook(qint32 bookAccount, BookRow& stored, bool& found)
{
    std::vector<BookRow> rows;
    if (!QueryBooks(rows, SelectAllStatement(QStringLiteral("book"),
                                             BuildWhereClause({QString::number(bookAccount)},
                                                              {QStringLiteral("BookAccount")}))))
        return false;
    found = !rows.empty();
    if (found)
        stored = rows.front();
    return true;
}

} // namespace

bool SaveTradeAccountBook(const BookRow& row)
{
    if (!GetDatabase()) {
        std::puts("NO database loaded.");
        return false;
    }
    BookRow stored;
    bool found = false;
    // A failed look-up ends the save, since an insert chosen on it could meet a book that exists.
    if (!FindBook(row.BookAccount, stored, found))
        return false;
    if (!found)
        return ExecAdminStatement(row.InsertSql());
    BookRow update = row;
    update.Division = stored.Division;
    update.Trader = stored.Trader;
    update.NonTrader = stored.NonTrader;
    update.Memo = stored.Memo;
    update.CreateTime = stored.CreateTime;
    return ExecAdminStatement(update.UpdateSql());
}

bool SaveBook(const BookRow& row)
{
    if (!GetDatabase()) {
        std::puts("NO database loaded.");
        return false;
    }
    BookRow stored;
    bool found = false;
    if (!FindBook(row.BookAccount, stored, found))
        return false;
    // Unlike SaveTradeAccountBook, an update here writes the row exactly as given, so the caller
    // must fill in every field it wants kept.
    return ExecAdminStatement(found ? row.UpdateSql() : row.InsertSql());
}

QString BookFilter(const QString& bookType, bool normal, bool disabled)
{
    QString status;
    // With both boxes ticked or neither, the status stays empty and both kinds are listed.
    if (normal && !disabled)
        status = QStringLiteral("正常");
    else if (disabled && !normal)
        status = QStringLiteral("禁用");
    return BuildWhereClause({bookType, status}, {QStringLiteral("BookType"), QStringLiteral("Status")});
}

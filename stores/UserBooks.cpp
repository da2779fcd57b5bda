/*
 * Narrows the book table and the account list to the accounts IsOwnAccount accepts, and judges a
 * single book by its text. The two queries filter after reading, so the caller's sql needs no
 * condition on the user. The two text checks trim and parse the number first; BookingRefusal alone
 * then asks the book table as well.
 */
#include "stores/UserBooks.h"

#include "app/ReferenceSql.h"
#include "app/RowTables.h"
#include "foundation/SqlText.h"
#include "stores/AccountManager.h"

#include <algorithm>

bool QueryOwnBooks(std::vector<BookRow>& out, const QString& sql)
{
    // Rows are read aside, so a failed query leaves out as it was; a good one replaces its former
    // rows.
    std::vector<BookRow> rows;
    if (!QueryBooks(rows, sql))
        return false;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const BookRow& row) { return !IsOwnAccount(row.BookAccount); }),
               rows.end());
    out.swap(rows);
    return true;
}

int LoadOwnBookAccounts(QStringList& accounts, int kind)
{
    QStringList all;
    LoadBookAccounts(all, kind);
    for (const QString& account : all)
        if (IsOwnAccount(account.toInt()))
            accounts << account;
    return accounts.size();
}

bool IsOwnTradeBook(const QString& book)
{
    const QString stored = book.trimmed();
    if (stored.isEmpty() || stored == QLatin1String("-"))
        return true;
    // toInt answers 0 for text such as "12a"; the flag keeps that from being looked up as account
    // 0.
    bool number = false;
    const int account = stored.toInt(&number);
    return number && IsOwnAccount(account);
}

QString BookingRefusal(const QString& book)
{
    const QString typed = book.trimmed();
    if (typed.isEmpty())
        return QString();
    bool number = false;
    const int account = typed.toInt(&number);
    if (!number || !IsOwnAccount(account)) {
        const AccountManager* store = AccountManager::Instance();
        const QString user = store ? store->UserName() : QString();
        return QStringLiteral("簿记账户%1不是当前用户%2的账户，不能在其中簿记").arg(typed, user);
    }
    // Being bound to the user does not prove that the book has a row, hence this second check.
    std::vector<BookRow> rows;
    const QString sql = QStringLiteral("select * from book ") +
                        BuildWhereClause({QString::number(account)}, {QStringLiteral("BookAccount")}) +
                        QLatin1Char(';');
    // A read that fails refuses nothing here: the booking's own write reports it.
    if (QueryBooks(rows, sql) && rows.empty())
        return QStringLiteral("簿记账户%1不存在，不能在其中簿记").arg(typed);
    return QString();
}

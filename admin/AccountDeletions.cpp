/*
 * Builds delete statements as text and runs them one by one through ExecAdminStatement. Each
 * delete function returns false before running anything when GetDatabase yields nothing. User
 * names enter the SQL through SqlLiteral, account numbers through AccountNumber as plain unquoted
 * numbers.
 */
#include "admin/AccountDeletions.h"

#include "admin/TradeAccounts.h"
#include "app/Facade.h"
#include "foundation/SqlText.h"

namespace {

// A trimmed whole number as digits, empty when the text is none.
QString AccountNumber(const QString& text)
{
    // " 007 " becomes "7", while "12a", an empty text or a number beyond 64 bits fails to parse
    // and gives the empty string the callers test for.
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    return ok ? QString::number(number) : QString();
}

} // namespace

bool DeleteUser(const QString& user)
{
    if (!GetDatabase())
        return false;
    ExecAdminStatement(QStringLiteral("delete from account_user_login where UserID =") + SqlLiteral(user) +
                       QLatin1Char(';'));
    return ExecAdminStatement(QStringLiteral("delete from account_user where User =") + SqlLiteral(user) +
                              QLatin1Char(';'));
}

bool DeleteChildAccount(const QString& account)
{
    const QString number = AccountNumber(account);
    if (number.isEmpty() || !GetDatabase())
        return false;
    const bool child = ExecAdminStatement(QStringLiteral("delete from account_child where Account =") + number +
                                          QLatin1Char(';'));
    // Runs even when the first delete failed, so both results are kept and joined only at the end.
    const bool links = ExecAdminStatement(QStringLiteral("delete from account_child_fund where Account =") +
                                          number + QLatin1Char(';'));
    return child && links;
}

bool DeletePhysicalAccount(const QString& account)
{
    const QString number = AccountNumber(account);
    if (number.isEmpty() || !GetDatabase())
        return false;
    return ExecAdminStatement(QStringLiteral("delete from account_physical where Account =") + number +
                              QLatin1Char(';'));
}

bool DeleteOrphanChildAccounts()
{
    if (!GetDatabase())
        return false;
    // Must run first: a trade account whose last link goes here has no row left in
    // account_child_fund, so the next statement removes it too.
    ExecAdminStatement(QStringLiteral(
        "delete from account_child_fund where parentaccount not in (select account from account_physical);"));
    return ExecAdminStatement(QStringLiteral(
        "delete from account_child where account not in (select account from account_child_fund);"));
}

bool DeleteOrphanBooks()
{
    if (!GetDatabase())
        return false;
    return ExecAdminStatement(
        QStringLiteral("delete from book where bookaccount not in (select account from account_child);"));
}

/*
 * Keeps login users, their access lists and their bindings to trade accounts. Access lists are
 * turned into one text and back by FormatAccessList and ParseAccessList, which must agree on the
 * ":" and ";" separators and on the word "nolimit". SaveUserLogin reads the stored row first and
 * then runs a prepared statement, while bindings are written as finished SQL through
 * ExecAdminStatement.
 */
#include "admin/UserAccounts.h"

#include "admin/TradeAccounts.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/SqlHelpers.h"
#include "app/records/AccountChildTable.h"
#include "foundation/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

QString FormatAccessList(bool noLimit, const AccessPairs& pairs)
{
    if (noLimit)
        return QStringLiteral("nolimit");
    QString text;
    for (const auto& pair : pairs)
        text += pair.first.trimmed() + QLatin1Char(':') + pair.second.trimmed() + QLatin1Char(';');
    return text;
}

AccessPairs ParseAccessList(const QString& text, bool& noLimit)
{
    AccessPairs pairs;
    noLimit = text == QLatin1String("nolimit");
    if (noLimit)
        return pairs;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = part.indexOf(QLatin1Char(':'));
        // Position 0 or -1 means an empty left side or no ":", and the last position an empty
        // right side. So "a:b:c" gives the pair a and "b:c", while ":b", "a:" and "ab" are
        // skipped.
        if (colon <= 0 || colon == part.size() - 1)
            continue;
        pairs.emplace_back(part.left(colon), part.mid(colon + 1));
    }
    return pairs;
}

bool LoadUserLoginRows(std::vector<AccountUserLogin>& out, const QString& userId)
{
    const QString where = userId.isEmpty() ? QString() : BuildWhereClause({userId}, {QStringLiteral("UserID")});
    return LoadUserLogins(out, QStringLiteral("account_user_login"), where);
}

bool SaveUserLogin(const AccountUserLogin& user)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        return false;
    }
    std::vector<AccountUserLogin> stored;
    // Without this read the save cannot tell a new user from a stored one, so a failure stops here
    // with nothing written.
    if (!LoadUserLoginRows(stored, user.UserID))
        return false;
    // The statement is prepared on the manager's query and run by the Exec at the end, which gets
    // no SQL text; nothing may use that query in between.
    QSqlQuery* query = db->GetQuery();
    if (!query)
        return false;
    bool prepared = false;
    if (stored.empty()) {
        prepared = user.PrepareInsert(*query);
    } else {
        // Works on a copy because the caller's record is const; the stored values replace the five
        // fields that the update must not change.
        AccountUserLogin update = user;
        const AccountUserLogin& old = stored.front();
        update.WechatNO = old.WechatNO;
        update.Email = old.Email;
        update.CardPic = old.CardPic;
        update.LastLogin = old.LastLogin;
        update.VERSION = old.VERSION;
        prepared = update.PrepareUpdate(*query);
    }
    if (!prepared) {
        // Only the statement with its placeholders is logged, never a value.
        LogSqlError(query->lastQuery(), query->lastError());
        return false;
    }
    return db->Exec(QString());
}

AccountUserTable LoadBindings(const QString& user, bool* whole)
{
    AccountUserTable rows;
    const bool read = rows.Load(QStringLiteral("account_user"), BuildWhereClause({user}, {QStringLiteral("User")}));
    if (whole)
        *whole = read;
    return read ? rows : AccountUserTable();
}

BindResult BindTradeAccount(const QString& user, const QString& account, int32_t date)
{
    if (account.isEmpty())
        return BindResult::EmptyAccount;
    // Looks the account up before writing, so that a mistyped number is answered as UnknownAccount
    // and not stored as a binding to nothing. A failed look-up stays a separate answer.
    std::vector<AccountChildRow> found;
    if (!QueryAccountChild(found, SelectAllStatement(QStringLiteral("account_child"),
                                                     BuildWhereClause({account}, {QStringLiteral("Account")}))))
        return BindResult::Unread;
    if (found.empty())
        return BindResult::UnknownAccount;
    AccountUserRow row;
    row.User = user;
    row.ClientAccount = account.toInt();
    row.BindDate = date;
    return ExecAdminStatement(row.InsertSql()) ? BindResult::Done : BindResult::Failed;
}

bool UnbindTradeAccount(const QString& user, const QString& account, QString* nativeCode)
{
    // Only the user and the account are set, as they name the binding; the date it was made is not
    // needed here.
    AccountUserRow row;
    row.User = user;
    row.ClientAccount = account.toInt();
    return ExecAdminStatement(row.DeleteSql(), nativeCode);
}

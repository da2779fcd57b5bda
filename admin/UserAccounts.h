#pragma once

#include "app/records/AccountTables.h"
#include "app/records/AccountUserLogin.h"

#include <QString>

#include <utility>
#include <vector>

// Login users, their IP/MAC access lists and their bindings to trade accounts.
// No widgets here.

using AccessPairs = std::vector<std::pair<QString, QString>>;

// "nolimit" without restriction; otherwise "ip:mac;" per pair, trimmed, in order.
QString FormatAccessList(bool noLimit, const AccessPairs& pairs);
// "nolimit" sets noLimit and gives no pairs. Otherwise each non-empty part
// between ";" splits at its first ":" into a pair; a part without ":" or with
// an empty side is skipped, so a MAC typed with ":" survives.
AccessPairs ParseAccessList(const QString& text, bool& noLimit);

// Rows of account_user_login: all, or the one of a user id.
bool LoadUserLoginRows(std::vector<AccountUserLogin>& out, const QString& userId = QString());

// Inserts a new user or updates the stored row of its UserID; an update keeps
// the stored WechatNO, Email, CardPic, LastLogin and VERSION, which the editor
// does not show. Values are bound. False without a database or on failure.
bool SaveUserLogin(const AccountUserLogin& user);

// Bindings of a user, in the order read; `whole` (when given) false when
// the read failed (none then).
AccountUserTable LoadBindings(const QString& user, bool* whole = nullptr);

enum class BindResult { EmptyAccount, UnknownAccount, Unread, Done, Failed };
// Binds the trade account (its number as text) to the user, dated `date`
// (yyyymmdd). The account must be a row of account_child; Unread (nothing
// written) when account_child could not be read.
BindResult BindTradeAccount(const QString& user, const QString& account, int32_t date);
// Removes the (user, account) binding; false without a database or when the
// delete fails, its native code in `nativeCode`.
bool UnbindTradeAccount(const QString& user, const QString& account, QString* nativeCode = nullptr);

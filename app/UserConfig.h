#pragma once

#include <QString>

// Per-user settings in the local table user_config: one value per user and
// key. The pseudo user "local_config" holds the program's own settings (the
// last login name under "last_login").

struct UserConfigRow
{
    QString user;
    QString parameterName;
    QString parameter;
};

// The value of the first row matching user and key; an empty user or key
// matches any. Empty, with a critical log line, when there is none.
QString GetUserConfig(const QString& user, const QString& key);

// Updates the user's key or inserts it; false (logged) without a database or
// when the statement fails.
bool SetUserConfig(const QString& user, const QString& key, const QString& value);

// The curve source ("trade.vol") the user's desk values trades on: the hedge
// managers (105/107) and the close-out read this one key, the name without
// the spaces a padded column or a hand edit leaves around it (a database
// that compares without trailing spaces would match it, another would not).
QString TradeCurveSource(const QString& user);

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

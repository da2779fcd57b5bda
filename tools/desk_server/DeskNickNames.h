#pragma once

// The chat and the profile address users by nick name, but a nick name is
// only a label: the server finds its user by a folded key, and keeps every
// relation (messages, black lists) by user id.

#include <QString>
#include <QStringList>

#include <functional>

class QSqlDatabase;

// The form two nick names are compared in: without the characters Unicode
// calls default-ignorable (zero-width, soft hyphen, invisible operators,
// direction marks and controls), compatibility-normalised (a full-width
// letter is its plain one), trimmed and case-folded. "Alice ", "alice",
// "a\u200Blice", "a\u200Flice" and "Ａｌｉｃｅ" are one name.
QString NickKey(const QString& nick);
// The key with the Cyrillic and Greek letters that look like Latin ones read
// as those: "alice" and "alіce" (Cyrillic і) share it. Never used to find a
// user, only to refuse a name that would pass for another's.
QString NickSkeleton(const QString& nick);

// A user found by nick name.
struct NickHolder
{
    QString userId;
    QString nickName;   // as stored
    QString isRejected;
    QString blackListIds;  // ";"-separated user ids
};

// The user who holds `nick`, other than `except`: the one whose stored name
// is exactly it, else the one whose name folds to it. Names that fold alike
// (legal in files made before the folding) leave a fold that meets two users
// to none: `found` false and `ambiguous` true. False on a failed look-up
// (with the reason). An empty name is held by nobody.
bool FindNickHolder(QSqlDatabase& db, const QString& nick, NickHolder* holder, bool* found, QString* error,
                    const QString& except = QString(), bool* ambiguous = nullptr);

// Whether a user other than `except` holds a name whose skeleton is that of
// `nick` (the same name, a fold or a look-alike of it). False on a failed
// look-up (with the reason).
bool NickLookAlikeHeld(QSqlDatabase& db, const QString& nick, const QString& except, bool* held, QString* error);

// The groups of stored nick names that read alike (one skeleton: a fold or a
// look-alike letter), each "Alice/alice"; empty when every name reads as its own.
bool NickCollisions(QSqlDatabase& db, QStringList* groups, QString* error);

// The black list's user ids of a ";" list of nick names; names nobody holds
// go to `unknown`.
bool BlackListIds(QSqlDatabase& db, const QStringList& names, QStringList* ids, QStringList* unknown, QString* error);

// The nick names the users of a ";" list of ids hold now (ids of users gone
// are left out).
bool BlackListNames(QSqlDatabase& db, const QString& ids, QStringList* names, QString* error);

// Runs `work` in one transaction: committed when it succeeds, rolled back
// (with the reason in error) when it or the commit fails.
bool InOneTransaction(QSqlDatabase& db, const std::function<bool()>& work, QString* error);

// Makes the column of black-listed user ids where a file lacks it, filled
// once from the nick names the file's black lists hold, in one transaction.
bool AddBlackListIds(QSqlDatabase& db, QString* error);

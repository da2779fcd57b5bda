#include "DeskNickNames.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <map>
#include <vector>

namespace {

bool Failed(const QSqlQuery& query, QString* error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}

bool FillBlackListIds(QSqlDatabase& db, QString* error);

} // namespace

QString NickKey(const QString& nick)
{
    QString visible;
    visible.reserve(nick.size());
    for (const QChar c : nick) {
        const char16_t u = c.unicode();
        if ((u >= 0x200B && u <= 0x200D) || u == 0x2060 || u == 0xFEFF)
            continue;
        visible += c;
    }
    return visible.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded();
}

QString NickSkeleton(const QString& nick)
{
    // Case-folded Cyrillic and Greek letters that pass for Latin ones, in
    // either case.
    static const std::map<char16_t, char> kLatinLookAlikes = {
        {u'а', 'a'}, {u'в', 'b'}, {u'е', 'e'}, {u'ѕ', 's'}, {u'і', 'i'}, {u'ј', 'j'}, {u'к', 'k'},
        {u'м', 'm'}, {u'н', 'h'}, {u'о', 'o'}, {u'р', 'p'}, {u'с', 'c'}, {u'т', 't'}, {u'у', 'y'},
        {u'х', 'x'}, {u'һ', 'h'}, {u'ԁ', 'd'}, {u'ԛ', 'q'}, {u'ԝ', 'w'}, {u'ӏ', 'l'}, {u'ү', 'y'},
        {u'α', 'a'}, {u'β', 'b'}, {u'γ', 'y'}, {u'ε', 'e'}, {u'ζ', 'z'}, {u'η', 'n'}, {u'ι', 'i'},
        {u'κ', 'k'}, {u'μ', 'm'}, {u'ν', 'v'}, {u'ο', 'o'}, {u'ρ', 'p'}, {u'τ', 't'}, {u'υ', 'u'},
        {u'χ', 'x'}, {u'ω', 'w'}, {u'ı', 'i'},
    };
    QString skeleton = NickKey(nick);
    for (QChar& c : skeleton) {
        const auto latin = kLatinLookAlikes.find(c.unicode());
        if (latin != kLatinLookAlikes.end())
            c = QLatin1Char(latin->second);
    }
    return skeleton;
}

bool NickLookAlikeHeld(QSqlDatabase& db, const QString& nick, const QString& except, bool* held, QString* error)
{
    *held = false;
    const QString skeleton = NickSkeleton(nick);
    if (skeleton.isEmpty())
        return true;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT UserID, NickName FROM account_user_login WHERE NickName <> ''")))
        return Failed(query, error);
    while (query.next())
        if (query.value(0).toString() != except && NickSkeleton(query.value(1).toString()) == skeleton) {
            *held = true;
            break;
        }
    return true;
}

bool FindNickHolder(QSqlDatabase& db, const QString& nick, NickHolder* holder, bool* found, QString* error,
                    const QString& except, bool* ambiguous)
{
    *found = false;
    if (ambiguous)
        *ambiguous = false;
    const QString key = NickKey(nick);
    if (key.isEmpty())
        return true;
    // The users are few; SQL cannot fold as NickKey does, so the names are
    // compared here, the same whatever database holds them.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT UserID, NickName, IsRejected, BlackListIDs FROM account_user_login "
                                   "WHERE NickName <> ''")))
        return Failed(query, error);
    std::vector<NickHolder> folded;
    while (query.next()) {
        if (query.value(0).toString() == except || NickKey(query.value(1).toString()) != key)
            continue;
        const NickHolder row = {query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                query.value(3).toString()};
        // The exact name is its holder's, whoever else folds alike.
        if (row.nickName == nick) {
            *found = true;
            if (holder)
                *holder = row;
            return true;
        }
        folded.push_back(row);
    }
    if (folded.size() > 1) {
        if (ambiguous)
            *ambiguous = true;
        return true;
    }
    if (folded.size() == 1) {
        *found = true;
        if (holder)
            *holder = folded.front();
    }
    return true;
}

bool NickCollisions(QSqlDatabase& db, QStringList* groups, QString* error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT NickName FROM account_user_login WHERE NickName <> '' ORDER BY NickName")))
        return Failed(query, error);
    std::map<QString, QStringList> byKey;
    while (query.next()) {
        const QString name = query.value(0).toString();
        byKey[NickKey(name)] << name;
    }
    for (const auto& entry : byKey)
        if (entry.second.size() > 1)
            *groups << entry.second.join(QLatin1Char('/'));
    return true;
}

bool BlackListIds(QSqlDatabase& db, const QStringList& names, QStringList* ids, QStringList* unknown, QString* error)
{
    for (const QString& name : names) {
        NickHolder holder;
        bool found = false;
        if (!FindNickHolder(db, name, &holder, &found, error))
            return false;
        if (!found)
            *unknown << name;
        else if (!ids->contains(holder.userId))
            *ids << holder.userId;
    }
    return true;
}

bool BlackListNames(QSqlDatabase& db, const QString& ids, QStringList* names, QString* error)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT NickName FROM account_user_login WHERE UserID = ?")))
        return Failed(query, error);
    for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        query.addBindValue(id);
        if (!query.exec())
            return Failed(query, error);
        if (query.next() && !query.value(0).toString().isEmpty())
            *names << query.value(0).toString();
    }
    return true;
}

bool AddBlackListIds(QSqlDatabase& db, QString* error)
{
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("PRAGMA table_info(account_user_login)")))
        return Failed(columns, error);
    while (columns.next())
        if (columns.value(1).toString() == QLatin1String("BlackListIDs"))
            return true;
    columns.finish();
    // The column and its fill come together: a start cut short leaves the
    // file as it was, to be filled at the next.
    return InOneTransaction(db, [&] { return FillBlackListIds(db, error); }, error);
}

bool InOneTransaction(QSqlDatabase& db, const std::function<bool()>& work, QString* error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!work()) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

namespace {

bool FillBlackListIds(QSqlDatabase& db, QString* error)
{
    QSqlQuery add(db);
    if (!add.exec(QStringLiteral("ALTER TABLE account_user_login ADD COLUMN BlackListIDs TEXT DEFAULT ''")))
        return Failed(add, error);
    // Once, as the column comes: the names the lists hold name users today.
    QSqlQuery lists(db);
    if (!lists.exec(QStringLiteral("SELECT UserID, BlackList FROM account_user_login WHERE BlackList <> ''")))
        return Failed(lists, error);
    std::vector<std::pair<QString, QStringList>> found;
    while (lists.next())
        found.push_back({lists.value(0).toString(),
                         lists.value(1).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    lists.finish();
    QSqlQuery write(db);
    if (!write.prepare(QStringLiteral("UPDATE account_user_login SET BlackListIDs = ? WHERE UserID = ?")))
        return Failed(write, error);
    for (const auto& list : found) {
        QStringList ids;
        QStringList unknown;
        if (!BlackListIds(db, list.second, &ids, &unknown, error))
            return false;
        write.addBindValue(ids.join(QLatin1Char(';')));
        write.addBindValue(list.first);
        if (!write.exec())
            return Failed(write, error);
    }
    return true;
}

} // namespace

#include "DeskNickNames.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <QVector>

#include <map>
#include <utility>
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

namespace {

// Unicode's default-ignorable code points: they show nothing (or only steer
// the text's direction), so a name with one reads as the name without it.
bool DefaultIgnorable(uint u)
{
    static const std::pair<uint, uint> kRanges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    for (const auto& [first, last] : kRanges)
        if (u >= first && u <= last)
            return true;
    return false;
}

QString WithoutIgnorables(const QString& text)
{
    QVector<uint> kept;
    for (const uint u : text.toUcs4())
        if (!DefaultIgnorable(u))
            kept << u;
    return QString::fromUcs4(kept.constData(), kept.size());
}

} // namespace

QString NickKey(const QString& nick)
{
    // Normalising can make an ignorable of a compatibility form, so they are
    // taken out on both sides of it.
    return WithoutIgnorables(WithoutIgnorables(nick).normalized(QString::NormalizationForm_KC))
        .trimmed()
        .toCaseFolded();
}

QString NickSkeleton(const QString& nick)
{
    // Case-folded Cyrillic and Greek letters that pass for Latin ones, in
    // either case; written as escapes with their names, since in the source
    // they would read as the Latin letters they pass for.
    static const std::map<char16_t, char> kLatinLookAlikes = {
        {u'\u0430', 'a'},  // CYRILLIC SMALL LETTER A
        {u'\u0432', 'b'},  // CYRILLIC SMALL LETTER VE
        {u'\u0435', 'e'},  // CYRILLIC SMALL LETTER IE
        {u'\u0455', 's'},  // CYRILLIC SMALL LETTER DZE
        {u'\u0456', 'i'},  // CYRILLIC SMALL LETTER BYELORUSSIAN-UKRAINIAN I
        {u'\u0458', 'j'},  // CYRILLIC SMALL LETTER JE
        {u'\u043A', 'k'},  // CYRILLIC SMALL LETTER KA
        {u'\u043C', 'm'},  // CYRILLIC SMALL LETTER EM
        {u'\u043D', 'h'},  // CYRILLIC SMALL LETTER EN
        {u'\u043E', 'o'},  // CYRILLIC SMALL LETTER O
        {u'\u0440', 'p'},  // CYRILLIC SMALL LETTER ER
        {u'\u0441', 'c'},  // CYRILLIC SMALL LETTER ES
        {u'\u0442', 't'},  // CYRILLIC SMALL LETTER TE
        {u'\u0443', 'y'},  // CYRILLIC SMALL LETTER U
        {u'\u0445', 'x'},  // CYRILLIC SMALL LETTER HA
        {u'\u04BB', 'h'},  // CYRILLIC SMALL LETTER SHHA
        {u'\u0501', 'd'},  // CYRILLIC SMALL LETTER KOMI DE
        {u'\u051B', 'q'},  // CYRILLIC SMALL LETTER QA
        {u'\u051D', 'w'},  // CYRILLIC SMALL LETTER WE
        {u'\u04CF', 'l'},  // CYRILLIC SMALL LETTER PALOCHKA
        {u'\u04AF', 'y'},  // CYRILLIC SMALL LETTER STRAIGHT U
        {u'\u03B1', 'a'},  // GREEK SMALL LETTER ALPHA
        {u'\u03B2', 'b'},  // GREEK SMALL LETTER BETA
        {u'\u03B3', 'y'},  // GREEK SMALL LETTER GAMMA
        {u'\u03B5', 'e'},  // GREEK SMALL LETTER EPSILON
        {u'\u03B6', 'z'},  // GREEK SMALL LETTER ZETA
        {u'\u03B7', 'n'},  // GREEK SMALL LETTER ETA
        {u'\u03B9', 'i'},  // GREEK SMALL LETTER IOTA
        {u'\u03BA', 'k'},  // GREEK SMALL LETTER KAPPA
        {u'\u03BC', 'm'},  // GREEK SMALL LETTER MU
        {u'\u03BD', 'v'},  // GREEK SMALL LETTER NU
        {u'\u03BF', 'o'},  // GREEK SMALL LETTER OMICRON
        {u'\u03C1', 'p'},  // GREEK SMALL LETTER RHO
        {u'\u03C4', 't'},  // GREEK SMALL LETTER TAU
        {u'\u03C5', 'u'},  // GREEK SMALL LETTER UPSILON
        {u'\u03C7', 'x'},  // GREEK SMALL LETTER CHI
        {u'\u03C9', 'w'},  // GREEK SMALL LETTER OMEGA
        {u'\u0131', 'i'},  // LATIN SMALL LETTER DOTLESS I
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
    // Grouped by what the names read as, look-alike letters included: a
    // name that passes for another's collides as much as its fold does.
    std::map<QString, QStringList> byKey;
    while (query.next()) {
        const QString name = query.value(0).toString();
        byKey[NickSkeleton(name)] << name;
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

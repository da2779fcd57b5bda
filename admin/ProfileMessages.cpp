/*
 * Builds the JSON objects for a user's own profile and black list and applies the text rules
 * behind them. The functions share no state and send nothing, so the caller passes each result on.
 * The nick-name check and the profile update nest their content under "sql", while the black-list
 * save stays flat. SplitNameList reverses the ";" join of BlackListSave, and CleanNameList gives a
 * list fit for that join.
 */
#include "admin/ProfileMessages.h"

#include "foundation/SqlText.h"

#include <QDate>

QJsonObject NickNameCheck(const QString& nickName)
{
    QJsonObject inner;
    inner.insert(QStringLiteral("table"), nickName);
    inner.insert(QStringLiteral("sql"),
                 QStringLiteral("select NickName from account_user_login where NickName=") + SqlLiteral(nickName));
    QJsonObject message;
    message.insert(QStringLiteral("sql"), inner);
    return message;
}

QJsonObject ProfileUpdate(const ProfileFields& fields)
{
    QJsonObject inner;
    inner.insert(QStringLiteral("table"), QStringLiteral("account_user_login"));
    inner.insert(QStringLiteral("UserName"), fields.UserName);
    inner.insert(QStringLiteral("NickName"), fields.NickName);
    inner.insert(QStringLiteral("IsRejected"), fields.IsRejected);
    inner.insert(QStringLiteral("Email"), fields.Email);
    inner.insert(QStringLiteral("WechatNO"), fields.WechatNO);
    inner.insert(QStringLiteral("CardPic"), fields.CardPic);
    // The filter is a ready "where" text beside the plain column values; it ties the update to the
    // one UserID, which is quoted because it becomes part of a statement.
    inner.insert(QStringLiteral("filter"), QStringLiteral("where UserID=") + SqlLiteral(fields.UserID));
    QJsonObject message;
    message.insert(QStringLiteral("sql"), inner);
    return message;
}

QJsonObject BlackListSave(const QString& user, const QStringList& names)
{
    QJsonObject message;
    message.insert(QStringLiteral("table"), QStringLiteral("account_user_login"));
    message.insert(QStringLiteral("user"), user);
    message.insert(QStringLiteral("data"), names.join(QLatin1Char(';')));
    return message;
}

QStringList SplitNameList(const QString& text, int limit)
{
    QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Empty parts are gone before the count: "a;;b;c" with limit 2 gives a and b. A limit of 0
    // gives an empty list.
    if (limit >= 0 && parts.size() > limit)
        parts = parts.mid(0, limit);
    return parts;
}

QStringList CleanNameList(const QStringList& names)
{
    QStringList clean;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        // The comparison is case-sensitive: " a", "", "a " and "A" give "a" and "A".
        if (!trimmed.isEmpty() && !clean.contains(trimmed))
            clean << trimmed;
    }
    return clean;
}

QString ToggledRejection(const QString& value)
{
    return value.isEmpty() || value == QStringLiteral("否") ? QStringLiteral("是") : QStringLiteral("否");
}

QString CreatedDateText(const QString& created)
{
    // A day ("20240102"), or the time stamp a registration writes
    // ("2026-12-15 10:02:32"), whose day is shown.
    QDate date = QDate::fromString(created, QStringLiteral("yyyyMMdd"));
    // The first pattern must match the whole text, so a dashed date fails there and gets this
    // second try.
    if (!date.isValid())
        date = QDate::fromString(created.left(10), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

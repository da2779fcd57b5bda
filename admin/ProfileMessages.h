#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The JSON messages of the user's own profile and black list, and the rules
// on their texts. No widgets here.

constexpr int kMaxProfileText = 32;
constexpr int kMaxBlackList = 100;

// The nick-name check (0/6): {"sql": {"table": name, "sql": the look-up with the name quoted}}.
QJsonObject NickNameCheck(const QString& nickName);

// The profile update (15/8) of the six profile fields for the user.
struct ProfileFields
{
    QString UserID;
    QString UserName;
    QString NickName;
    QString IsRejected;
    QString Email;
    QString WechatNO;
    QString CardPic;
};
QJsonObject ProfileUpdate(const ProfileFields& fields);
// The update's reply status when the nick name is another user's.
constexpr int kNickNameTaken = -1;

// The black-list save (16/6).
QJsonObject BlackListSave(const QString& user, const QStringList& names);

// Non-empty parts of a ";" list, at most `limit` of them (-1: all).
QStringList SplitNameList(const QString& text, int limit = -1);
// Trimmed, non-empty, first occurrence kept.
QStringList CleanNameList(const QStringList& names);

// "是" after "否" or empty, else "否".
QString ToggledRejection(const QString& value);
// "yyyyMMdd", or "yyyy-MM-dd" with or without a time after it, as
// "yyyy-MM-dd"; empty for a text that is no such date.
QString CreatedDateText(const QString& created);

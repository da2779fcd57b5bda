#pragma once

#include <QDateTime>
#include <QString>

class QSqlQuery;
class SqlRow;

// One row of account_user_login; also the logged-in user of the application.
struct AccountUserLogin
{
    QString UserID;
    QString UserName;
    QString NickName;
    // MD5 hex digest of the password, never the password itself.
    QString password;
    QString TradingPermission;
    QString Role;
    QString State;
    QString created;
    QString Disabled;
    QString Operator; // column "operator"
    QString IsRejected;
    QString BlackList;
    QString WechatNO;
    QString Email;
    QString CardPic;
    QString VERSION = QStringLiteral("0");
    QString Expire;
    QString AccessList;
    QDateTime LastLogin;
    // Downloads left today.
    qint32 DownloadLimit = 1000;
    QString Remark;

    // Columns 0-17 texts, 18 the date-time, 19 the int, 20 Remark.
    void ReadFrom(const SqlRow& row);

    // The positional insert of all 21 columns and the update by UserID (which
    // leaves NickName, created, IsRejected, BlackList and the allowance alone),
    // prepared on `query` with every value bound so that the password digest
    // never reaches statement text or a log. True when the statement prepared.
    bool PrepareInsert(QSqlQuery& query) const;
    bool PrepareUpdate(QSqlQuery& query) const;
};

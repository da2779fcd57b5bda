/*
 * Builds the JSON bodies of the chat requests and takes apart the delimited text of the replies,
 * without sending anything or keeping any state. Each request puts its fields into one object
 * under the key "sql", whose "table" entry names the table meant. Replies are read by position,
 * first cut into rows and then into fields. The caller passes in the names, sends the bodies and
 * decides what to do with what was parsed.
 */
#include "quotes/ChatMessages.h"

#include "foundation/SqlText.h"

#include <QStringList>

namespace ChatProtocol {

QJsonObject PollRequest(const QString& nickName, bool history)
{
    QJsonObject sql;
    sql.insert(QStringLiteral("table"), QStringLiteral("chat"));
    sql.insert(QStringLiteral("Receiver"), nickName);
    sql.insert(QStringLiteral("IsReceived"), QStringLiteral("0"));
    if (history)
        sql.insert(QStringLiteral("History"), QStringLiteral("1"));
    return QJsonObject{{QStringLiteral("sql"), sql}};
}

bool SameComposition(const ChatMessage& a, const ChatMessage& b)
{
    // Id and IsReceived are left out along with sender and time, since a message just composed
    // still has Id 0.
    return a.Receiver == b.Receiver && a.Type == b.Type && a.Message == b.Message && a.Content == b.Content;
}

QJsonObject SendRequest(const ChatMessage& m)
{
    QJsonObject sql;
    sql.insert(QStringLiteral("table"), QStringLiteral("chat"));
    sql.insert(QStringLiteral("Sender"), m.Sender);
    sql.insert(QStringLiteral("Receiver"), m.Receiver);
    sql.insert(QStringLiteral("Type"), m.Type);
    sql.insert(QStringLiteral("Message"), m.Message);
    sql.insert(QStringLiteral("Content"), m.Content);
    sql.insert(QStringLiteral("SendTime"), m.SendTime);
    sql.insert(QStringLiteral("IsReceived"), m.IsReceived);
    return QJsonObject{{QStringLiteral("sql"), sql}};
}

QJsonObject SearchRequest(const QString& name)
{
    QJsonObject sql;
    sql.insert(QStringLiteral("table"), QStringLiteral("account_user_login"));
    sql.insert(QStringLiteral("sql"),
               QStringLiteral("select NickName from account_user_login where NickName=") + SqlLiteral(name));
    return QJsonObject{{QStringLiteral("sql"), sql}};
}

std::vector<ChatMessage> ParseMessages(const QString& data)
{
    std::vector<ChatMessage> out;
    for (const QString& row : data.split(QStringLiteral(";$$;"))) {
        const QStringList f = row.split(QStringLiteral(";||;"));
        // Empty data splits into one row with one empty field, so it is dropped here and the
        // result is an empty vector.
        if (f.size() < 8)
            continue;
        ChatMessage m;
        m.Id = f[0].toInt();
        m.Sender = f[1];
        m.Receiver = f[2];
        m.Type = f[3];
        m.Message = f[4];
        m.Content = f[5];
        m.IsReceived = f[6];
        m.SendTime = f[7];
        // value() gives an empty string for a row of eight fields, where f[8] would be out of
        // range.
        m.SenderID = f.value(8);
        out.push_back(m);
    }
    return out;
}

QString FoundName(const QString& data)
{
    return data.split(QStringLiteral(";$$;")).value(0).remove(QLatin1Char('\''));
}

QString SendStatusText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("发送失败，请重新发送！");
    case -1:
        return QStringLiteral("发送失败，接收者不存在！");
    case -2:
        return QStringLiteral("发送失败，接收者拒绝接收所有消息！");
    case -3:
        return QStringLiteral("发送失败，接收者拒绝接收您的消息！");
    // A status outside 0 to -3 counts as no failure.
    default:
        return QString();
    }
}

bool IsBlackListed(const QString& blackList, const QString& sender)
{
    // An empty sender (not logged in) would match the empty part of an empty list.
    return !sender.isEmpty() && blackList.split(QLatin1Char(';')).contains(sender);
}

} // namespace ChatProtocol

#include "DeskDatabase.h"
#include "DeskDemoMarket.h"
#include "DeskExtensions.h"
#include "DeskNickNames.h"
#include "DeskServerCore.h"
#include "DeskSession.h"
#include "foundation/DeskClock.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "net/ProtocolJson.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// The chat messages of the desk server: the poll (16/0 → 16/1), the send
// (16/2 → 16/3) and the partner search (16/4 → 16/5). None runs text from the
// client: each accepts one known request shape and does its own bound statements.

namespace {

const char* const kHouseDesk = "Brennic估值";
// The id of a message's party whose user was not known when the ids came: no
// user id is "#".
const char* const kNoUser = "#";

QString NickNameOf(QSqlDatabase& db, const QString& user)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT NickName FROM account_user_login WHERE UserID = ?"));
    query.addBindValue(user);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

QString LinkNickName(DeskSession& session)
{
    const QString user = session.User();
    QString nick;
    if (user.isEmpty())
        return nick;
    session.Core().Database().WithDatabase([&](QSqlDatabase& db) { nick = NickNameOf(db, user); });
    return nick;
}

// The rows of a poll: sender and receiver by their user ids, named by the
// nick names they hold now; the sender's id last, so that the workstation
// knows its own messages whatever name they were sent under.
const char* const kChatRows =
    "SELECT c.Id, COALESCE(s.NickName, c.Sender), COALESCE(r.NickName, c.Receiver), c.Type, c.Message, "
    "c.Content, c.IsReceived, c.SendTime, c.SenderID FROM chat c "
    "LEFT JOIN account_user_login s ON s.UserID = c.SenderID "
    "LEFT JOIN account_user_login r ON r.UserID = c.ReceiverID ";

// The most rows a history holds (the latest ones).
constexpr int kHistoryRows = 500;

// 16/0: {"sql": {"table": "chat", "Receiver": own nick name, "IsReceived": "0"}}; the rows
// addressed to the link's user and not yet delivered go back as one
// fragmented 16/1 and are marked delivered. With "History": "1" (the
// workstation asks so at each login) the reply holds the user's whole recent
// history as well, sent and received, in one order by number: the workstation
// skips what it shows already. Everything is keyed by the link's user id, never
// by a nick name, so a nick name says nothing of whose messages are read.
void HandlePoll(DeskSession& session, const QByteArray& payload)
{
    const QJsonObject inner = PayloadObject(payload).value(QStringLiteral("sql")).toObject();
    const QString receiver = inner.value(QStringLiteral("Receiver")).toString();
    const QString user = session.User();
    const QString nick = LinkNickName(session);
    const bool history = inner.value(QStringLiteral("History")).toString() == QLatin1String("1");
    QJsonObject reply;
    reply.insert(QStringLiteral("table"), QStringLiteral("chat"));
    // A user without a nick name polls under the empty one: the rows are his by user id all the same.
    if (inner.value(QStringLiteral("table")).toString() != QLatin1String("chat") || user.isEmpty() ||
        NickKey(receiver) != NickKey(nick) ||
        inner.value(QStringLiteral("IsReceived")).toString() != QLatin1String("0")) {
        LOG_WARN("Desk server: chat poll for another nick name refused");
        reply.insert(QStringLiteral("data"), QString());
        reply.insert(QStringLiteral("status"), QStringLiteral("0"));
        session.SendFragmented(16, 1, QJsonDocument(reply).toJson(QJsonDocument::Compact));
        return;
    }
    QStringList rows;
    bool ok = false;
    session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (history) {
            query.prepare(QLatin1String(kChatRows) +
                          QStringLiteral("WHERE c.Id IN (SELECT Id FROM chat WHERE SenderID = ? OR ReceiverID = ? "
                                         "ORDER BY Id DESC LIMIT %1) OR (c.ReceiverID = ? AND c.IsReceived = '0') "
                                         "ORDER BY c.Id")
                              .arg(kHistoryRows));
            query.addBindValue(user);
            query.addBindValue(user);
            query.addBindValue(user);
        } else {
            query.prepare(QLatin1String(kChatRows) +
                          QStringLiteral("WHERE c.ReceiverID = ? AND c.IsReceived = '0' ORDER BY c.Id"));
            query.addBindValue(user);
        }
        ok = query.exec();
        while (ok && query.next()) {
            QStringList fields;
            for (int i = 0; i < 9; ++i)
                fields << query.value(i).toString();
            rows << fields.join(QStringLiteral(";||;"));
        }
        if (!ok) {
            LOG_ERROR("Desk server: chat rows not read: %s", query.lastError().text().toUtf8().constData());
            return;
        }
        query.finish();
        QSqlQuery mark(db);
        mark.prepare(QStringLiteral("UPDATE chat SET IsReceived = '1' WHERE ReceiverID = ? AND IsReceived = '0'"));
        mark.addBindValue(user);
        if (!mark.exec())
            LOG_ERROR("Desk server: chat rows not marked: %s", mark.lastError().text().toUtf8().constData());
    });
    reply.insert(QStringLiteral("data"), rows.join(QStringLiteral(";$$;")));
    reply.insert(QStringLiteral("status"), ok ? QStringLiteral("1") : QStringLiteral("0"));
    session.SendFragmented(16, 1, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// 16/2 (fragmented): stored only when Sender is the link user's nick name;
// 16/3 status 1 stored, 0 refused, -1 unknown receiver, -2 the receiver
// refuses everything, -3 the sender is on the receiver's black list. The
// server stamps the row itself: not yet received, sent now by its own clock,
// so a sender can neither hide a message from its receiver nor date it.
void HandleSend(DeskSession& session, const QByteArray& payload)
{
    const QJsonObject inner = PayloadObject(payload).value(QStringLiteral("sql")).toObject();
    // A field the sender left out is stored empty, never as NULL.
    auto field = [&inner](const char* name) {
        const QString text = inner.value(QLatin1String(name)).toString();
        return text.isNull() ? QString(QLatin1String("")) : text;
    };
    const QString receiver = field("Receiver");
    const QString sender = field("Sender");
    const QString nick = LinkNickName(session);
    int status = 0;
    QString refusal;
    if (inner.value(QStringLiteral("table")).toString() != QLatin1String("chat")) {
        refusal = QStringLiteral("not the chat table");
    } else if (nick.isEmpty()) {
        refusal = QStringLiteral("no user logged in on the link");
    } else if (NickKey(sender) != NickKey(nick)) {
        refusal = QStringLiteral("not sent under the link user's nick name");
    } else {
        const bool open = session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
            NickHolder peer;
            bool found = false;
            bool ambiguous = false;
            QString reason;
            if (!FindNickHolder(db, receiver, &peer, &found, &reason, QString(), &ambiguous)) {
                refusal = QStringLiteral("receiver not looked up: ") + reason;
                return;
            }
            if (!found) {
                status = -1;
                refusal = ambiguous ? QStringLiteral("the receiver's name is held by more than one user")
                                    : QStringLiteral("unknown receiver");
                return;
            }
            if (peer.isRejected == QStringLiteral("是")) {
                status = -2;
                refusal = QStringLiteral("the receiver refuses every message");
                return;
            }
            // The list holds user ids: a sender who took another name is
            // still on it.
            if (peer.blackListIds.split(QLatin1Char(';')).contains(session.User())) {
                status = -3;
                refusal = QStringLiteral("the sender is on the receiver's black list");
                return;
            }
            const QString receiverId = peer.userId;
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, "
                                          "IsReceived, SenderID, ReceiverID) VALUES (?, ?, ?, ?, ?, ?, '0', ?, ?)"));
            for (const char* name : {"Sender", "Receiver", "Type", "Message", "Content"})
                insert.addBindValue(field(name));
            insert.addBindValue(ClockDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
            insert.addBindValue(session.User());
            insert.addBindValue(receiverId);
            if (insert.exec())
                status = 1;
            else
                refusal = QStringLiteral("not stored: ") + insert.lastError().text();
        });
        if (!open)
            refusal = QStringLiteral("database not open");
    }
    if (status != 1)
        LOG_WARN("Desk server: chat message from %s:%d refused (%s)", session.RemoteAddressText().c_str(),
                 session.RemotePort(), refusal.toUtf8().constData());
    QJsonObject reply;
    reply.insert(QStringLiteral("table"), QStringLiteral("chat"));
    reply.insert(QStringLiteral("receiver"), receiver);
    reply.insert(QStringLiteral("status"), QString::number(status));
    session.SendJson(16, 3, reply);
}

// 16/4: {"sql": {"table": "account_user_login", "sql": "select NickName from
// account_user_login where NickName='N'"}}; the name is taken out of that one
// shape and looked up bound.
void HandleSearch(DeskSession& session, const QByteArray& payload)
{
    const QJsonObject inner = PayloadObject(payload).value(QStringLiteral("sql")).toObject();
    const QString sql = inner.value(QStringLiteral("sql")).toString();
    const QString prefix = QStringLiteral("select NickName from account_user_login where NickName='");
    QString name;
    bool shaped = inner.value(QStringLiteral("table")).toString() == QLatin1String("account_user_login") &&
                  sql.startsWith(prefix) && sql.endsWith(QLatin1Char('\'')) && sql.size() > prefix.size();
    if (shaped) {
        // The name must come back exactly as one quoted literal.
        const QString quoted = sql.mid(prefix.size() - 1);
        name = quoted.mid(1, quoted.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        shaped = SqlLiteral(name) == quoted;
    }
    bool ok = false;
    QString found;
    if (shaped) {
        session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
            NickHolder holder;
            bool held = false;
            ok = FindNickHolder(db, name, &holder, &held, nullptr);
            if (held)
                found = holder.nickName;
        });
    } else {
        LOG_WARN("Desk server: partner search of an unknown shape refused");
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("table"), QStringLiteral("account_user_login"));
    reply.insert(QStringLiteral("data"), found);
    reply.insert(QStringLiteral("status"), ok ? QStringLiteral("1") : QStringLiteral("0"));
    session.SendJson(16, 5, reply);
}

bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool HasColumn(QSqlDatabase& db, const QString& table, const QString& column, bool* found, QString* error)
{
    QSqlQuery columns(db);
    // The table name is one of the code's own.
    if (!columns.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        if (error)
            *error = columns.lastError().text();
        return false;
    }
    *found = false;
    while (columns.next())
        *found = *found || columns.value(1).toString() == column;
    return true;
}

// The sender's and receiver's user ids of a file made before the chat was
// keyed by user. A row no user's name fits gets an id no user has, so it is
// never handed to whoever takes that name later.
bool AddChatUserIds(QSqlDatabase& db, QString* error)
{
    for (const char* column : {"SenderID", "ReceiverID"}) {
        bool found = false;
        if (!HasColumn(db, QStringLiteral("chat"), QLatin1String(column), &found, error))
            return false;
        if (found)
            continue;
        const char* const nameColumn = QLatin1String(column) == QLatin1String("SenderID") ? "Sender" : "Receiver";
        if (!Exec(db, QStringLiteral("ALTER TABLE chat ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(column), {}, error))
            return false;
        QSqlQuery rows(db);
        if (!rows.exec(QStringLiteral("SELECT DISTINCT %1 FROM chat").arg(nameColumn))) {
            if (error)
                *error = rows.lastError().text();
            return false;
        }
        QStringList names;
        while (rows.next())
            names << rows.value(0).toString();
        rows.finish();
        for (const QString& name : names) {
            NickHolder holder;
            bool held = false;
            if (!FindNickHolder(db, name, &holder, &held, error) ||
                !Exec(db, QStringLiteral("UPDATE chat SET %1 = ? WHERE %2 = ?").arg(column, nameColumn),
                      {held ? holder.userId : QString::fromLatin1(kNoUser), name}, error))
                return false;
        }
    }
    return true;
}

bool ChatDemoData(QSqlDatabase& db, QString* error)
{
    if (!Exec(db,
              QStringLiteral("CREATE TABLE IF NOT EXISTS chat (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "Sender TEXT NOT NULL DEFAULT '', Receiver TEXT NOT NULL DEFAULT '', "
                             "Type TEXT NOT NULL DEFAULT '0', Message TEXT, Content TEXT, "
                             "SendTime TEXT NOT NULL DEFAULT '', IsReceived TEXT NOT NULL DEFAULT '0', "
                             "SenderID TEXT NOT NULL DEFAULT '', ReceiverID TEXT NOT NULL DEFAULT '')"),
              {}, error))
        return false;
    const QString house = QString::fromUtf8(kHouseDesk);
    // The house valuation service: a chat partner that cannot log in.
    if (!Exec(db,
              QStringLiteral("INSERT INTO account_user_login (UserID, UserName, NickName, password, Disabled) "
                             "SELECT 'brennic', ?, ?, '', '1' WHERE NOT EXISTS "
                             "(SELECT 1 FROM account_user_login WHERE UserID = 'brennic')"),
              {house, house}, error))
        return false;
    if (!AddBlackListIds(db, error))
        return false;
    // Files made before the chat was keyed by user lack the ids: as the
    // columns come, once, rows get the users that hold their nick names then,
    // all in one transaction (a start cut short leaves no row without its id).
    if (!InOneTransaction(db, [&] { return AddChatUserIds(db, error); }, error))
        return false;
    if (!Exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS chat_receiver ON chat (ReceiverID, IsReceived)"), {},
              error) ||
        !Exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS chat_sender ON chat (SenderID)"), {}, error))
        return false;
    // A nick name names one user: the chat addresses users by it. A file
    // that already holds a name twice keeps working; the profile update
    // refuses a taken name all the same.
    QString unique;
    if (!Exec(db,
              QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS account_user_login_nick ON account_user_login "
                             "(NickName) WHERE NickName <> ''"),
              {}, &unique))
        LOG_WARN("Desk server: nick names are not unique in this file: %s", unique.toUtf8().constData());
    // Names that read alike address no one by the folded form and pass for
    // each other: said at start.
    QStringList collisions;
    if (!NickCollisions(db, &collisions, error))
        return false;
    if (!collisions.isEmpty())
        LOG_WARN("Desk server: nick names that read alike (case, width, invisible characters or look-alike "
                 "letters), each reached only by its exact form: %s", collisions.join(QStringLiteral(", ")).toUtf8().constData());
    const QString demoNick = QString::fromUtf8("演示用户");
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM chat")) || !count.next()) {
        if (error)
            *error = count.lastError().text();
        return false;
    }
    const int held = count.value(0).toInt();
    count.finish();
    // The house desk's messages are part of the demo user's history, which
    // the workstation asks for at each login.
    if (held > 0)
        return true;
    // The quote is struck at the index's level (its barriers are percents of
    // it); with an observation frequency, a coupon and a notional the
    // structure taken from it has its knock-out dates and prices at once.
    double level = 0;
    for (const DemoQuote& quote : DemoQuotes())
        if (QLatin1String(quote.code) == QLatin1String("000905.SH"))
            level = quote.preClose;
    const QString messages[] = {
        // A structure text: one "name,value" line a parameter of the catalogue.
        QString::fromUtf8("结构,雪球\n标的物,000905.SH\n期限,1Y\n价格模式,百分比\n期初价格,%1\n敲出障碍价,103\n"
                          "敲入障碍价,75\n敲出票息,0.15\n观察频率,月\n锁定观察次数,3\n名义本金,1000000")
            .arg(level, 0, 'f', 2),
        QString::fromUtf8("定价编号:P202601050001\n理论估值:98.5"),
    };
    for (const QString& text : messages)
        if (!Exec(db,
                  QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, IsReceived, "
                                 "SenderID, ReceiverID) VALUES (?, ?, '0', ?, '', ?, '0', 'brennic', 'demo')"),
                  {house, demoNick, text, QStringLiteral("20260105 10:00:00")}, error))
            return false;
    return true;
}

} // namespace

void AddQuotesHandlers(DeskHandlers& handlers)
{
    handlers.On(16, 0, HandlePoll);
    handlers.OnFragmented(16, 2, HandleSend);
    handlers.On(16, 4, HandleSearch);
    handlers.demoData.push_back(ChatDemoData);
}

#include "DeskDatabase.h"
#include "DeskExtensions.h"
#include "DeskNickNames.h"
#include "DeskServerCore.h"
#include "DeskSession.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "net/ProtocolJson.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// The administration messages of the desk server: the nick-name check, the
// profile update and the black-list save. None runs text from the client: each
// accepts one known request shape and does its own bound statements.

namespace {

const char* const kProfileColumns[] = {"UserName", "NickName", "IsRejected", "Email", "WechatNO", "CardPic"};

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

// 0/6: {"sql": {"table": N, "sql": "select NickName from account_user_login where NickName='N'"}}.
void HandleNickNameCheck(DeskSession& session, const QByteArray& payload)
{
    const QJsonObject inner = PayloadObject(payload).value(QStringLiteral("sql")).toObject();
    const QString name = inner.value(QStringLiteral("table")).toString();
    const QString sql = inner.value(QStringLiteral("sql")).toString();
    const QString expected =
        QStringLiteral("select NickName from account_user_login where NickName=") + SqlLiteral(name);
    bool ok = false;
    bool taken = false;
    if (!name.isEmpty() && sql == expected) {
        // The user's own name is not taken from him: he may re-case it.
        const QString self = session.User();
        session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
            // A look-alike of another's name would pass for him in the chat.
            ok = NickLookAlikeHeld(db, name, self, &taken, nullptr);
        });
    } else {
        LOG_WARN("Desk server: nick-name check of an unknown shape refused");
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("table"), name);
    reply.insert(QStringLiteral("data"), ok && taken ? name : QString());
    reply.insert(QStringLiteral("status"), ok ? QStringLiteral("1") : QStringLiteral("0"));
    session.SendJson(0, 7, reply);
}

// 15/8: the six profile columns of the logged-in user, named by the filter
// "where UserID='<user>'"; any other key or user is refused, and so is a
// nick name another user holds (status -1): the chat addresses users by it.
void HandleProfileUpdate(DeskSession& session, const QByteArray& payload)
{
    int status = 0;
    const QJsonObject inner = PayloadObject(payload).value(QStringLiteral("sql")).toObject();
    const QString user = session.User();
    QString refusal;
    if (inner.value(QStringLiteral("table")).toString() != QLatin1String("account_user_login"))
        refusal = QStringLiteral("unknown table");
    else if (user.isEmpty() ||
             inner.value(QStringLiteral("filter")).toString() != QStringLiteral("where UserID=") + SqlLiteral(user))
        refusal = QStringLiteral("not the logged-in user");
    QStringList columns;
    QVariantList values;
    for (auto it = inner.begin(); refusal.isEmpty() && it != inner.end(); ++it) {
        if (it.key() == QLatin1String("table") || it.key() == QLatin1String("filter"))
            continue;
        bool known = false;
        for (const char* column : kProfileColumns)
            known = known || it.key() == QLatin1String(column);
        if (!known || !it.value().isString()) {
            refusal = QStringLiteral("unknown key");
            break;
        }
        columns << it.key() + QStringLiteral(" = ?");
        values << it.value().toString();
    }
    if (refusal.isEmpty() && columns.isEmpty())
        refusal = QStringLiteral("nothing to update");
    const QString nick = inner.value(QStringLiteral("NickName")).toString();
    if (refusal.isEmpty()) {
        session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
            if (!nick.isEmpty()) {
                // A look-alike of another's name would pass for him in the chat.
                bool taken = false;
                if (!NickLookAlikeHeld(db, nick, user, &taken, nullptr)) {
                    refusal = QStringLiteral("nick name not looked up");
                    return;
                }
                if (taken) {
                    status = -1;
                    refusal = QStringLiteral("the nick name is another user's");
                    return;
                }
            }
            QSqlQuery query(db);
            // Column names come from the fixed list above.
            query.prepare(QStringLiteral("UPDATE account_user_login SET %1 WHERE UserID = ?").arg(columns.join(", ")));
            for (const QVariant& value : values)
                query.addBindValue(value);
            query.addBindValue(user);
            if (query.exec() && query.numRowsAffected() > 0)
                status = 1;
            else
                refusal = QStringLiteral("not stored");
        });
    }
    if (status != 1)
        LOG_WARN("Desk server: profile update refused (%s)", Utf8(refusal).constData());
    QJsonObject reply;
    reply.insert(QStringLiteral("table"), QStringLiteral("account_user_login"));
    reply.insert(QStringLiteral("status"), QString::number(status));
    session.SendJson(15, 9, reply);
}

// 16/6 with "data": the logged-in user's new black list, every name a known
// nick name (as NickKey folds it); unknown names are sent back under the
// table "failed".
void HandleBlackListSave(DeskSession& session, const QByteArray& payload)
{
    const QJsonObject request = PayloadObject(payload);
    const QString user = session.User();
    const QString data = request.value(QStringLiteral("data")).toString();
    QJsonObject reply;
    reply.insert(QStringLiteral("status"), QStringLiteral("0"));
    if (request.value(QStringLiteral("table")).toString() != QLatin1String("account_user_login") || user.isEmpty() ||
        request.value(QStringLiteral("user")).toString() != user) {
        LOG_WARN("Desk server: black list save refused (not the logged-in user)");
        reply.insert(QStringLiteral("table"), QStringLiteral("blacklist"));
        reply.insert(QStringLiteral("data"), QString());
        session.SendJson(16, 7, reply);
        return;
    }
    const QStringList names = data.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList unknown;
    bool ok = false;
    QStringList saved;
    session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
        // Kept by user id, so a renamed user stays blocked; the names column
        // shows the list as it reads now.
        QStringList ids;
        if (!BlackListIds(db, names, &ids, &unknown, nullptr))
            return;
        if (!unknown.isEmpty()) {
            ok = true;
            return;
        }
        if (!BlackListNames(db, ids.join(QLatin1Char(';')), &saved, nullptr))
            return;
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE account_user_login SET BlackList = ?, BlackListIDs = ? WHERE UserID = ?"));
        update.addBindValue(saved.join(QLatin1Char(';')));
        update.addBindValue(ids.join(QLatin1Char(';')));
        update.addBindValue(user);
        ok = update.exec();
    });
    if (ok && !unknown.isEmpty()) {
        reply.insert(QStringLiteral("table"), QStringLiteral("failed"));
        reply.insert(QStringLiteral("data"), unknown.join(QLatin1Char(';')));
    } else {
        reply.insert(QStringLiteral("table"), QStringLiteral("blacklist"));
        reply.insert(QStringLiteral("data"), ok ? saved.join(QLatin1Char(';')) : QString());
    }
    reply.insert(QStringLiteral("status"), ok ? QStringLiteral("1") : QStringLiteral("0"));
    session.SendJson(16, 7, reply);
}

} // namespace

void AddAdminHandlers(DeskHandlers& handlers)
{
    handlers.On(0, 6, HandleNickNameCheck);
    handlers.OnFragmented(15, 8, HandleProfileUpdate);
    // Reached from the session's black-list handler for requests that carry "data".
    handlers.On(16, 6, HandleBlackListSave);
}

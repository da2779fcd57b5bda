#include "DeskTestSupport.h"

#include "net/MessageHeader.h"
#include "net/ProtocolJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace NetTest;

namespace {

const QString kHouse = QStringLiteral("Brennic估值");
const QString kDemoNick = QStringLiteral("演示用户");

QStringList DeskRows(const QString& file, const QString& sql)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_chat_check");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(sql, db);
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i).toString();
                rows << values.join('|');
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("desk_chat_check");
    return rows;
}

QJsonObject ChatSend(const QString& sender, const QString& receiver, const QString& message,
                     const QString& content = QString())
{
    QJsonObject sql{{"table", "chat"},       {"Sender", sender},   {"Receiver", receiver},
                    {"Type", content.isEmpty() ? "0" : "1"},       {"Message", message},
                    {"Content", content},    {"SendTime", "20260105 10:00:00"}, {"IsReceived", "0"}};
    return QJsonObject{{"sql", sql}};
}

// trader2 refuses everything; blocked keeps demo on its black list.
void PrepareUsers(QSqlDatabase& db)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("UPDATE account_user_login SET IsRejected = '是' WHERE UserID = 'trader2'"));
    ASSERT_TRUE(q.exec("UPDATE account_user_login SET BlackList = 'x;演示用户' WHERE UserID = 'blocked'"));
}

class DeskChat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        client = desk.Connect();
        ASSERT_TRUE(client);
        ZebOTCRspInfo login;
        ASSERT_TRUE(Login(*client, "demo", "demo123", &login));
    }

    // Sends 16/2 in fragments, as the client's facade cuts a long message.
    int Send(const QJsonObject& request)
    {
        const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
        const int piece = Wire::kFragmentData;
        const int count = (body.size() + piece - 1) / piece;
        for (int i = 0; i < count; ++i) {
            const QByteArray fragment =
                FragmentPayload(i, count, body.size(), 1700000000000LL + sent, body.mid(i * piece, piece));
            EXPECT_TRUE(client->PushMessageInQueue(16, 2, fragment.size(), fragment.constData()));
        }
        QJsonObject reply;
        EXPECT_TRUE(WaitJson(*client, 16, 3, sent++, &reply));
        EXPECT_EQ(reply.value("table").toString(), "chat");
        EXPECT_EQ(reply.value("receiver").toString(), request["sql"].toObject()["Receiver"].toString());
        return reply.value("status").toString().toInt();
    }

    DeskFixture desk{PrepareUsers};
    std::unique_ptr<RecordingClient> client;
    size_t sent = 0;
};

TEST_F(DeskChat, SendStatusesFollowTheReceiversSettings)
{
    const QString picture(300000, 'A'); // longer than one frame
    const struct { const char* name; QJsonObject request; int status; } cases[] = {
        {"stored picture", ChatSend(kDemoNick, kHouse, "", picture), 1},
        {"not the link user's nick", ChatSend(kHouse, kDemoNick, "冒名"), 0},
        {"unknown receiver", ChatSend(kDemoNick, "无此人", "你好"), -1},
        {"receiver refuses all", ChatSend(kDemoNick, QStringLiteral("交易员二"), "你好"), -2},
        {"sender black-listed", ChatSend(kDemoNick, QStringLiteral("停用用户"), "你好"), -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(c.request), c.status) << c.name;

    const QStringList stored = DeskRows(desk.DataFile(), "SELECT Sender, Receiver, Type, length(Content), IsReceived "
                                                         "FROM chat WHERE Sender = '演示用户'");
    EXPECT_EQ(stored, QStringList{"演示用户|Brennic估值|1|300000|0"});
}

TEST_F(DeskChat, PollDeliversOwnRowsOnceInEightFields)
{
    auto poll = [&](const QString& receiver, QJsonObject* reply) {
        QJsonObject request{{"sql", QJsonObject{{"table", "chat"}, {"Receiver", receiver}, {"IsReceived", "0"}}},
                            {"isNotCheckLimit", true}};
        ASSERT_TRUE(SendJson(*client, 16, 0, request));
        QByteArray joined;
        ASSERT_TRUE(client->WaitFragmented(16, 1, &joined));
        *reply = PayloadObject(joined);
    };
    QJsonObject reply;
    poll(QStringLiteral("交易员二"), &reply);
    EXPECT_EQ(reply.value("status").toString(), "0");

    poll(kDemoNick, &reply);
    EXPECT_EQ(reply.value("status").toString(), "1");
    const QStringList rows = reply.value("data").toString().split(";$$;");
    ASSERT_EQ(rows.size(), 2);
    for (const QString& row : rows) {
        const QStringList fields = row.split(";||;");
        ASSERT_EQ(fields.size(), 8) << row.toStdString();
        EXPECT_GT(fields[0].toInt(), 0);
        EXPECT_EQ(fields[1], kHouse);
        EXPECT_EQ(fields[2], kDemoNick);
        EXPECT_EQ(fields[7], "20260105 10:00:00");
    }
    EXPECT_TRUE(rows[0].contains(QStringLiteral("结构,")));
    EXPECT_TRUE(rows[1].contains(QStringLiteral("理论估值:")));

    poll(kDemoNick, &reply);
    EXPECT_EQ(reply.value("data").toString(), "");
}

TEST_F(DeskChat, SearchAcceptsOnlyTheOneQuotedShape)
{
    auto search = [&](const QString& sql, size_t skip) {
        QJsonObject request{{"sql", QJsonObject{{"table", "account_user_login"}, {"sql", sql}}},
                            {"isNotCheckLimit", true}};
        QJsonObject reply;
        EXPECT_TRUE(SendJson(*client, 16, 4, request));
        EXPECT_TRUE(WaitJson(*client, 16, 5, skip, &reply));
        return reply.value("status").toString() + "|" + reply.value("data").toString();
    };
    const QString shape = "select NickName from account_user_login where NickName=";
    EXPECT_EQ(search(shape + "'Brennic估值'", 0), "1|Brennic估值");
    EXPECT_EQ(search(shape + "'O''Neil'", 1), "1|");
    EXPECT_EQ(search(shape + "'x' or '1'='1'", 2), "0|");
    EXPECT_EQ(search("select * from account_user_login", 3), "0|");
}

} // namespace

#include "DeskTestSupport.h"

#include "net/MessageHeader.h"
#include "net/ProtocolJson.h"
#include "tools/desk_server/DeskNickNames.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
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

// trader2 refuses everything; blocked keeps demo on its black list; eve logs
// in with eve123 under the nick name 伊芙.
void PrepareUsers(QSqlDatabase& db)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("UPDATE account_user_login SET IsRejected = '是' WHERE UserID = 'trader2'"));
    ASSERT_TRUE(q.exec("UPDATE account_user_login SET BlackList = 'x;演示用户' WHERE UserID = 'blocked'"));
    q.prepare("INSERT INTO account_user_login (UserID, UserName, NickName, password, TradingPermission, Role, "
              "State, created, Disabled, IsRejected, Expire) "
              "VALUES ('eve', 'eve', '伊芙', ?, '是', '交易员', '正常', '20240102', '0', '否', '2099-12-31')");
    q.addBindValue(QString::fromLatin1(QCryptographicHash::hash("eve123", QCryptographicHash::Md5).toHex()));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

// Sends a JSON message in fragments, as the client's facade cuts a long one.
void SendInFragments(RecordingClient& client, uint8_t type, uint8_t subtype, const QJsonObject& request,
                     int64_t messageTime)
{
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const int piece = Wire::kFragmentData;
    const int count = (body.size() + piece - 1) / piece;
    for (int i = 0; i < count; ++i) {
        const QByteArray fragment = FragmentPayload(i, count, body.size(), messageTime, body.mid(i * piece, piece));
        EXPECT_TRUE(client.PushMessageInQueue(type, subtype, fragment.size(), fragment.constData()));
    }
}

// The joined 16/1 reply to a poll for the nick name, with or without the history.
QJsonObject Poll(RecordingClient& client, const QString& receiver, bool history = false)
{
    QJsonObject sql{{"table", "chat"}, {"Receiver", receiver}, {"IsReceived", "0"}};
    if (history)
        sql.insert("History", "1");
    EXPECT_TRUE(SendJson(client, 16, 0, QJsonObject{{"sql", sql}, {"isNotCheckLimit", true}}));
    QByteArray joined;
    EXPECT_TRUE(client.WaitFragmented(16, 1, &joined));
    return PayloadObject(joined);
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
        SendInFragments(*client, 16, 2, request, 1700000000000LL + static_cast<int64_t>(sent));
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

TEST_F(DeskChat, PollDeliversOwnRowsOnceWithTheSendersId)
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
        ASSERT_EQ(fields.size(), 9) << row.toStdString();
        EXPECT_GT(fields[0].toInt(), 0);
        EXPECT_EQ(fields[1], kHouse);
        EXPECT_EQ(fields[2], kDemoNick);
        EXPECT_EQ(fields[7], "20260105 10:00:00");
        EXPECT_EQ(fields[8], "brennic");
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

// A profile update (15/8) of the logged-in user; its 15/9 status.
int UpdateProfile(RecordingClient& client, const char* user, const QString& nick, size_t skip)
{
    const QJsonObject sql{{"table", "account_user_login"},
                          {"filter", QString("where UserID='%1'").arg(user)},
                          {"NickName", nick}};
    SendInFragments(client, 15, 8, QJsonObject{{"sql", sql}}, 1700000100000LL + static_cast<int64_t>(skip));
    QJsonObject reply;
    EXPECT_TRUE(WaitJson(client, 15, 9, skip, &reply));
    return reply.value("status").toString().toInt();
}

// A nick name names one user: the profile update refuses one another user
// holds (-1) and takes a free one, and the data file cannot hold a name twice.
TEST_F(DeskChat, ANickNameAnotherUserHoldsIsRefused)
{
    EXPECT_EQ(UpdateProfile(*client, "demo", QStringLiteral("交易员二"), 0), -1);
    EXPECT_EQ(UpdateProfile(*client, "demo", kHouse, 1), -1);
    EXPECT_EQ(UpdateProfile(*client, "demo", kDemoNick, 2), 1) << "one's own name again";
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT NickName FROM account_user_login WHERE UserID = 'demo'"),
              QStringList{kDemoNick});
    EXPECT_EQ(UpdateProfile(*client, "demo", QStringLiteral("新昵称"), 3), 1);
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT NickName FROM account_user_login WHERE UserID = 'demo'"),
              QStringList{QStringLiteral("新昵称")});
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT name FROM sqlite_master WHERE name = 'account_user_login_nick'"),
              QStringList{"account_user_login_nick"});
}

// Nick names are compared as a person reads them: trimmed, case-folded and
// with full-width letters as plain ones, so "alice", "Alice " and "Ａｌｉｃｅ"
// are Alice's name for the profile, the check, the search and the send.
TEST_F(DeskChat, ALookAlikeNickNameIsTheSameName)
{
    ASSERT_EQ(UpdateProfile(*client, "demo", QStringLiteral("Alice"), 0), 1);
    auto eve = desk.Connect();
    ASSERT_TRUE(eve);
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*eve, "eve", "eve123", &login));
    size_t skip = 0;
    for (const QString& alike : {QStringLiteral("alice"), QStringLiteral("Alice "), QStringLiteral(" ALICE"),
                                 QStringLiteral("Ａｌｉｃｅ")})
        EXPECT_EQ(UpdateProfile(*eve, "eve", alike, skip++), -1) << alike.toStdString();
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT NickName FROM account_user_login WHERE UserID = 'eve'"),
              QStringList{QStringLiteral("伊芙")});

    const QString shape = "select NickName from account_user_login where NickName=";
    QJsonObject reply;
    ASSERT_TRUE(SendJson(*eve, 0, 6, QJsonObject{{"sql", QJsonObject{{"table", "ALICE"}, {"sql", shape + "'ALICE'"}}}}));
    ASSERT_TRUE(WaitJson(*eve, 0, 7, 0, &reply));
    EXPECT_EQ(reply.value("data").toString(), "ALICE") << "taken";
    ASSERT_TRUE(SendJson(*eve, 16, 4, QJsonObject{{"sql", QJsonObject{{"table", "account_user_login"},
                                                                      {"sql", shape + "'alice '"}}}}));
    ASSERT_TRUE(WaitJson(*eve, 16, 5, 0, &reply));
    EXPECT_EQ(reply.value("data").toString(), "Alice") << "found under the name it is held by";

    // Demo sends under a look-alike of his own name, to one of the house's.
    EXPECT_EQ(Send(ChatSend(QStringLiteral("alice"), QStringLiteral("brennic估值 "), QStringLiteral("你好"))), 1);
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT SenderID, ReceiverID FROM chat WHERE Message = '你好'"),
              QStringList{"demo|brennic"});
    // A poll under a look-alike of the own name is the user's own.
    EXPECT_EQ(Poll(*client, QStringLiteral("ALICE")).value("status").toString(), "1");
}

// Names that read alike: a zero-width character or a full-width letter folds
// away, so a send under such a form reaches the one user who holds the plain
// name; a Cyrillic letter in place of a Latin one does not fold (the send
// finds no one). No other user may take any of them: the check reads it as
// taken and the profile refuses it.
TEST_F(DeskChat, LookAlikeNickNamesReachOnlyTheirFoldAndCannotBeTaken)
{
    DeskRows(desk.DataFile(), "UPDATE account_user_login SET IsRejected = '否' WHERE UserID = 'trader2'");
    auto eve = desk.Connect();
    ASSERT_TRUE(eve);
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*eve, "eve", "eve123", &login));
    const struct
    {
        const char* name;
        const char* held;   // trader2's name
        const char* alike;  // sent to and asked for by eve
        int sendStatus;
        const char* receiver;
    } cases[] = {
        {"cyrillic", "alice", "al\u0456ce", -1, ""},
        {"zeroWidth", "bob", "b\u200Bob", 1, "trader2"},
        {"fullWidth", "\uFF23arl", "carl", 1, "trader2"},
    };
    const QString shape = "select NickName from account_user_login where NickName=";
    size_t checks = 0;
    size_t updates = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString held = QString::fromUtf8(c.held);
        const QString alike = QString::fromUtf8(c.alike);
        DeskRows(desk.DataFile(), QStringLiteral("UPDATE account_user_login SET NickName = '%1' WHERE UserID = 'trader2'")
                                      .arg(held));
        EXPECT_EQ(Send(ChatSend(kDemoNick, alike, QString::fromLatin1(c.name))), c.sendStatus);
        EXPECT_EQ(DeskRows(desk.DataFile(), QStringLiteral("SELECT ReceiverID FROM chat WHERE Message = '%1'")
                                                .arg(QLatin1String(c.name))),
                  *c.receiver ? QStringList{QString::fromLatin1(c.receiver)} : QStringList{});

        QJsonObject reply;
        ASSERT_TRUE(SendJson(*eve, 0, 6, QJsonObject{{"sql", QJsonObject{{"table", alike},
                                                                          {"sql", shape + "'" + alike + "'"}}}}));
        ASSERT_TRUE(WaitJson(*eve, 0, 7, checks++, &reply));
        EXPECT_EQ(reply.value("data").toString(), alike) << "taken";
        EXPECT_EQ(UpdateProfile(*eve, "eve", alike, updates++), -1);
        EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT NickName FROM account_user_login WHERE UserID = 'eve'"),
                  QStringList{QStringLiteral("伊芙")});
    }
}

// A file made before names were folded may hold "Alice" and "alice" for two
// users: each exact name reaches its own user, a fold that meets both reaches
// no one (refused, never the first row met), and a user re-cases his own name
// without its reading as taken.
TEST_F(DeskChat, FoldEqualNickNamesOfAnOlderFileGoByTheirExactForm)
{
    DeskRows(desk.DataFile(), "UPDATE account_user_login SET NickName = 'alice' WHERE UserID = 'eve'");
    DeskRows(desk.DataFile(), "UPDATE account_user_login SET NickName = 'Alice' WHERE UserID = 'trader2'");
    DeskRows(desk.DataFile(), "UPDATE account_user_login SET IsRejected = '否' WHERE UserID = 'trader2'");
    EXPECT_EQ(Send(ChatSend(kDemoNick, QStringLiteral("alice"), QStringLiteral("给伊芙"))), 1);
    EXPECT_EQ(Send(ChatSend(kDemoNick, QStringLiteral("Alice"), QStringLiteral("给交易员二"))), 1);
    EXPECT_EQ(Send(ChatSend(kDemoNick, QStringLiteral("ALICE"), QStringLiteral("给谁"))), -1);
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT Message, ReceiverID FROM chat WHERE SenderID = 'demo' ORDER BY Id"),
              (QStringList{QStringLiteral("给伊芙|eve"), QStringLiteral("给交易员二|trader2")}));

    const QString shape = "select NickName from account_user_login where NickName=";
    QJsonObject reply;
    ASSERT_TRUE(SendJson(*client, 16, 4, QJsonObject{{"sql", QJsonObject{{"table", "account_user_login"},
                                                                         {"sql", shape + "'ALICE'"}}}}));
    ASSERT_TRUE(WaitJson(*client, 16, 5, 0, &reply));
    EXPECT_EQ(reply.value("data").toString(), "") << "a fold two users hold finds no one";

    // Eve re-cases her own name: the check does not read it as taken.
    auto eve = desk.Connect();
    ASSERT_TRUE(eve);
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*eve, "eve", "eve123", &login));
    DeskRows(desk.DataFile(), "UPDATE account_user_login SET NickName = '' WHERE UserID = 'trader2'");
    ASSERT_TRUE(SendJson(*eve, 0, 6, QJsonObject{{"sql", QJsonObject{{"table", "ALICE"}, {"sql", shape + "'ALICE'"}}}}));
    ASSERT_TRUE(WaitJson(*eve, 0, 7, 0, &reply));
    EXPECT_EQ(reply.value("data").toString(), "") << "her own name is free to her";
    EXPECT_EQ(UpdateProfile(*eve, "eve", QStringLiteral("ALICE"), 0), 1);
}

// An empty receiver names nobody, even while a user has no nick name; a
// black list holds users, so a blocked sender who takes another name stays
// blocked, and the list reads under the name he holds now.
TEST_F(DeskChat, AnEmptyReceiverIsNobodyAndARenamedSenderStaysBlocked)
{
    DeskRows(desk.DataFile(), "UPDATE account_user_login SET NickName = '' WHERE UserID = 'eve'");
    EXPECT_EQ(Send(ChatSend(kDemoNick, QString(), QStringLiteral("给谁"))), -1);
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT count(*) FROM chat WHERE Message = '给谁'"), QStringList{"0"});

    ASSERT_EQ(UpdateProfile(*client, "demo", QStringLiteral("换了名字"), 0), 1);
    EXPECT_EQ(Send(ChatSend(QStringLiteral("换了名字"), QStringLiteral("停用用户"), QStringLiteral("还是我"))), -3);
    EXPECT_EQ(DeskRows(desk.DataFile(), "SELECT BlackListIDs FROM account_user_login WHERE UserID = 'blocked'"),
              QStringList{"demo"}) << "the names list of the file before became user ids once";
}

// Alice's messages are hers: another user can neither take her nick name nor
// poll under it, his own history holds none of hers, and her undelivered
// messages stay undelivered for her.
TEST_F(DeskChat, AnotherUserCannotReadAlicesHistory)
{
    ASSERT_EQ(Send(ChatSend(kDemoNick, kHouse, QStringLiteral("只给估值方"))), 1);
    auto eve = desk.Connect();
    ASSERT_TRUE(eve);
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*eve, "eve", "eve123", &login));
    ASSERT_EQ(login.ResultCode, 4);

    EXPECT_EQ(UpdateProfile(*eve, "eve", kDemoNick, 0), -1);
    const QJsonObject taken = Poll(*eve, kDemoNick, true);
    EXPECT_EQ(taken.value("status").toString(), "0");
    EXPECT_EQ(taken.value("data").toString(), "");
    const QJsonObject own = Poll(*eve, QStringLiteral("伊芙"), true);
    EXPECT_EQ(own.value("status").toString(), "1");
    EXPECT_EQ(own.value("data").toString(), "");

    // Demo's history: the house's two (now delivered) and its own message.
    const QStringList rows = Poll(*client, kDemoNick, true).value("data").toString().split(";$$;");
    ASSERT_EQ(rows.size(), 3) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("结构,")));
    EXPECT_TRUE(rows[2].startsWith(rows[2].section(";||;", 0, 0) + ";||;" + kDemoNick + ";||;" + kHouse));
    EXPECT_TRUE(rows[2].contains(QStringLiteral("只给估值方")));
    EXPECT_EQ(Poll(*client, kDemoNick).value("data").toString(), "") << "delivered once";
}

} // namespace

namespace {

// A user without a nick name (as registration leaves one) polls under the
// empty name and gets the rows kept under his user id, not a refusal at
// every poll.
TEST_F(DeskChat, AUserWithoutANickNamePollsHisOwnRows)
{
    DeskRows(desk.DataFile(), "UPDATE account_user_login SET NickName = '' WHERE UserID = 'eve'");
    DeskRows(desk.DataFile(),
             QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, IsReceived, "
                            "SenderID, ReceiverID) VALUES ('演示用户', '', '0', '给伊芙', '', '20260105 12:00:00', "
                            "'0', 'demo', 'eve')"));
    auto eve = desk.Connect();
    ASSERT_TRUE(eve);
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*eve, "eve", "eve123", &login));
    ASSERT_EQ(login.ResultCode, 4);
    const QJsonObject own = Poll(*eve, QString(), true);
    EXPECT_EQ(own.value("status").toString(), "1");
    EXPECT_TRUE(own.value("data").toString().contains(QStringLiteral("给伊芙")));
    EXPECT_EQ(Poll(*eve, kDemoNick).value("status").toString(), "0") << "still no one else's name";
}

} // namespace

// The fold takes out every character that shows nothing or only steers the
// text's direction, so such a name is the plain one; a look-alike letter does
// not fold but shares the skeleton.
TEST(NickNameFold, InvisibleCharactersFoldAwayAndLookAlikesShareTheSkeleton)
{
    const struct
    {
        const char* name;
        QString nick;
        bool sameKey;  // as "alice"
    } cases[] = {
        {"plain", QStringLiteral("alice"), true},
        {"zero width space", QString::fromUtf8("a\u200Blice"), true},
        {"left-to-right mark", QString::fromUtf8("ali\u200Ece"), true},
        {"right-to-left mark", QString::fromUtf8("alice\u200F"), true},
        {"soft hyphen", QString::fromUtf8("al\u00ADice"), true},
        {"function application", QString::fromUtf8("a\u2061lice"), true},
        {"invisible times", QString::fromUtf8("a\u2062lice"), true},
        {"invisible separator", QString::fromUtf8("a\u2063lice"), true},
        {"invisible plus", QString::fromUtf8("a\u2064lice"), true},
        {"right-to-left override", QString::fromUtf8("\u202Ealice\u202C"), true},
        {"right-to-left isolate", QString::fromUtf8("\u2067alice\u2069"), true},
        {"arabic letter mark", QString::fromUtf8("ali\u061Cce"), true},
        {"variation selector", QString::fromUtf8("alic\uFE0Fe"), true},
        {"tag letter", QString::fromUtf8("alice\U000E0041"), true},
        {"cyrillic i", QString::fromUtf8("al\u0456ce"), false},
        {"another name", QStringLiteral("alicia"), false},
    };
    const QString key = NickKey(QStringLiteral("alice"));
    const QString skeleton = NickSkeleton(QStringLiteral("alice"));
    for (const auto& c : cases) {
        EXPECT_EQ(NickKey(c.nick) == key, c.sameKey) << c.name << ": " << NickKey(c.nick).toStdString();
        EXPECT_EQ(NickSkeleton(c.nick) == skeleton, c.sameKey || QLatin1String(c.name) == "cyrillic i") << c.name;
    }
}

// The start-up list of colliding names groups them by what they read as: a
// Cyrillic look-alike and an invisible mark collide with the plain name.
TEST(NickNameFold, CollisionsAreGroupedByTheSkeleton)
{
    QStringList groups;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "nick_collisions");
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE account_user_login (UserID TEXT, NickName TEXT)"));
        for (const QString& nick : {QStringLiteral("alice"), QString::fromUtf8("al\u0456ce"),
                                    QString::fromUtf8("bob\u200E"), QStringLiteral("bob"), QStringLiteral("carl"),
                                    QString()}) {
            q.prepare("INSERT INTO account_user_login VALUES ('u', ?)");
            q.addBindValue(nick);
            ASSERT_TRUE(q.exec());
        }
        QString error;
        ASSERT_TRUE(NickCollisions(db, &groups, &error)) << error.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("nick_collisions");
    EXPECT_EQ(groups, (QStringList{QString::fromUtf8("alice/al\u0456ce"), QString::fromUtf8("bob/bob\u200E")}))
        << groups.join(", ").toStdString();
}

#include "DeskTestSupport.h"

#include "app/records/ZebOTCRspInfo.h"
#include "net/MessageHeader.h"
#include "net/ProtocolJson.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

// What a client may no longer decide for the desk server, and how long an
// idle client may hold one of its slots.

using namespace NetTest;

namespace {

const QString kHouse = QStringLiteral("Brennic估值");
const QString kDemoNick = QStringLiteral("演示用户");

// One 15/0 request and its joined 15/1 reply.
QJsonObject DataQuery(RecordingClient& client, const QString& table, const QString& sql, const QJsonValue& flag)
{
    QJsonObject request{{"sql", QJsonObject{{"table", table}, {"sql", sql}}}};
    if (!flag.isUndefined())
        request.insert("isNotCheckLimit", flag);
    QByteArray joined;
    if (!SendJson(client, 15, 0, request) || !client.WaitFragmented(15, 1, &joined))
        return {};
    return PayloadObject(joined);
}

} // namespace

// The server decides what counts against the day's allowance: every download
// of rows, whatever "isNotCheckLimit" says; never the overview's and
// statistics' queries, whatever the client leaves out.
TEST(DeskPeerLimits, DownloadsCountWhateverTheClientSays)
{
    DeskFixture desk([](QSqlDatabase& db) {
        QSqlQuery(db).exec("UPDATE account_user_login SET DownloadLimit = 1 WHERE UserID = 'demo'");
    });
    ASSERT_TRUE(desk.ok());
    auto client = desk.ConnectAs("demo", "demo123");
    ASSERT_TRUE(client);

    const QString statistics = "select A.*, B.total, B.days from (select SecuCode, max(Date), min(Date), "
                               "count(Date), count(distinct Date) from daily_quote  group by SecuCode) A left join "
                               "(select SecuCode, count(Date) total, count(distinct Date) days from daily_quote  "
                               "group by SecuCode) B on A.SecuCode = B.SecuCode;";
    const struct
    {
        const char* name;
        QString table;
        QString sql;
        QJsonValue flag;
        const char* status;
    } steps[] = {
        {"first download, claimed free", "daily_quote", "select * from daily_quote ", true, "1"},
        {"second download, claimed free", "daily_quote", "select * from daily_quote ", true, "0"},
        {"statistics, not claimed free", "daily_quote", statistics, QJsonValue(), "1"},
        {"statistics again", "daily_quote", statistics, false, "1"},
        {"codes, claimed counted", "risk_free_rate", "select ClassAbbr,count(*) from risk_free_rate  group by ClassAbbr",
         false, "1"},
        {"filtered download, claimed free", "risk_free_rate",
         "select * from risk_free_rate where ClassAbbr='GC'", true, "0"},
    };
    for (const auto& step : steps) {
        const QJsonObject reply = DataQuery(*client, step.table, step.sql, step.flag);
        EXPECT_EQ(ReplyText(reply, "status"), step.status) << step.name << ReplyText(reply, "errMsg").toStdString();
        if (QByteArray(step.status) == "0") {
            EXPECT_EQ(ReplyText(reply, "errMsg"), "达到今日下载上限!") << step.name;
        }
    }
}

namespace {

const QString kTraderNick = QStringLiteral("交易员二");

class DeskChatStamp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        client = desk.ConnectAs("demo", "demo123");
        ASSERT_TRUE(client);
    }

    // 16/2 in one fragment; the status of the 16/3 reply.
    int Send(const QJsonObject& sql)
    {
        const QByteArray body = QJsonDocument(QJsonObject{{"sql", sql}}).toJson(QJsonDocument::Compact);
        const QByteArray fragment = FragmentPayload(0, 1, body.size(), 1700000000000LL + sent, body);
        EXPECT_TRUE(client->PushMessageInQueue(16, 2, fragment.size(), fragment.constData()));
        QJsonObject reply;
        EXPECT_TRUE(WaitJson(*client, 16, 3, sent++, &reply));
        return reply.value("status").toString().toInt();
    }

    DeskFixture desk;
    std::unique_ptr<RecordingClient> client;
    size_t sent = 0;
};

} // namespace

// The server stamps a message itself: not received yet, sent by its own
// clock. A sender that leaves the flag out, or sets it to hide the message,
// changes nothing: the receiver's poll brings every message once.
TEST_F(DeskChatStamp, TheServerSetsReceivedAndTime)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const struct
    {
        const char* message;
        QJsonObject extra;
    } cases[] = {
        {"no flag, no time", {}},
        {"flag set by the sender", {{"IsReceived", "1"}, {"SendTime", "19700101 00:00:00"}}},
        {"flag and time of other types", {{"IsReceived", 1}, {"SendTime", 0}}},
        {"", {{"Message", QJsonValue()}}},  // a field left out is stored empty
    };
    for (const auto& c : cases) {
        QJsonObject sql{{"table", "chat"}, {"Sender", kDemoNick}, {"Receiver", kTraderNick}, {"Type", "0"},
                        {"Message", c.message}, {"Content", ""}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            sql.insert(it.key(), it.value());
        if (sql.value("Message").isNull())
            sql.remove("Message");
        EXPECT_EQ(Send(sql), 1) << c.message;
    }
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    auto receiver = desk.ConnectAs("trader2", "trader2pw");
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(SendJson(*receiver, 16, 0,
                         QJsonObject{{"sql", QJsonObject{{"table", "chat"}, {"Receiver", kTraderNick}, {"IsReceived", "0"}}}}));
    QByteArray joined;
    ASSERT_TRUE(receiver->WaitFragmented(16, 1, &joined));
    const QJsonObject reply = PayloadObject(joined);
    EXPECT_EQ(reply.value("status").toString(), "1");
    const QStringList rows = reply.value("data").toString().split(";$$;", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), static_cast<int>(std::size(cases))) << joined.toStdString();
    for (int i = 0; i < rows.size(); ++i) {
        // Id, Sender, Receiver, Type, Message, Content, IsReceived, SendTime, SenderID
        const QStringList fields = rows[i].split(";||;");
        ASSERT_EQ(fields.size(), 9) << rows[i].toStdString();
        EXPECT_EQ(fields[8], "demo");
        EXPECT_EQ(fields[4], QString(cases[i].message));
        EXPECT_EQ(fields[6], "0") << rows[i].toStdString();
        const QDateTime stamped = QDateTime::fromString(fields[7], "yyyyMMdd hh:mm:ss");
        ASSERT_TRUE(stamped.isValid()) << rows[i].toStdString();
        EXPECT_TRUE(stamped >= before && stamped <= after) << rows[i].toStdString();
    }
}

// Every refusal is logged with its reason.
TEST_F(DeskChatStamp, RefusalsAreLoggedWithTheirReason)
{
    const struct
    {
        const char* name;
        QJsonObject sql;
        int status;
        const char* reason;
    } cases[] = {
        {"other table", {{"table", "inquiry"}, {"Sender", kDemoNick}, {"Receiver", kHouse}}, 0, "not the chat table"},
        {"other sender", {{"table", "chat"}, {"Sender", kHouse}, {"Receiver", kDemoNick}}, 0,
         "not sent under the link user's nick name"},
        {"unknown receiver", {{"table", "chat"}, {"Sender", kDemoNick}, {"Receiver", "无此人"}}, -1,
         "unknown receiver"},
    };
    for (const auto& c : cases) {
        const int mark = Log::Mark();
        EXPECT_EQ(Send(c.sql), c.status) << c.name;
        EXPECT_TRUE(Log::WaitFor(mark, QString("refused (%1)").arg(c.reason))) << c.name;
    }
}

namespace {

// Logs in on a raw link; the reply's result code, or -1.
int RawLogin(RawClient& client)
{
    if (!client.Send(Frame(0, 4, LoginPayload("demo", "demo123"))))
        return -1;
    for (int i = 0; i < 10; ++i) {
        uint8_t type = 0, subtype = 0;
        QByteArray payload;
        if (!client.ReadFrame(&type, &subtype, &payload))
            return -1;
        if (type == 0 && subtype == 5 && payload.size() >= static_cast<int>(sizeof(ZebOTCRspInfo))) {
            ZebOTCRspInfo reply;
            std::memcpy(&reply, payload.constData(), sizeof reply);
            return reply.ResultCode;
        }
    }
    return -1;
}

} // namespace

// Idle links never hold the slots for good: one address gets fewer than all
// of them, a link that does not log in is closed after the login time, one
// that falls silent after the silence time, and a real login still succeeds
// while the idle ones are held and after they went.
TEST(DeskPeerLimits, IdleLinksLetRealLoginsIn)
{
    DeskServerOptions options;
    options.maxClients = 8;
    options.maxClientsPerAddress = 4;
    options.loginTimeoutMs = 600;
    options.silenceTimeoutMs = 2500;
    DeskFixture desk(options);
    ASSERT_TRUE(desk.ok());
    DeskServer& server = desk.Server();

    const int mark = Log::Mark();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < options.maxClientsPerAddress; ++i) {
        idle.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(idle.back()->Connect(server.Port()));
    }
    ASSERT_TRUE(server.WaitForSessions(options.maxClientsPerAddress, kWaitMs));
    RawClient oneTooMany;
    ASSERT_TRUE(oneTooMany.Connect(server.Port()));
    EXPECT_TRUE(oneTooMany.WaitClosed());
    EXPECT_TRUE(Log::WaitFor(mark, "refused: 4 clients of that address are served already"));

    // Another loopback address still gets in while the idle links are held.
    RawClient other;
    ASSERT_TRUE(other.Connect(server.Port(), "127.0.0.2"));
    EXPECT_EQ(RawLogin(other), 4);

    // The idle links go once the login time is over; the logged-in one stays.
    for (auto& link : idle)
        EXPECT_TRUE(link->WaitClosed());
    EXPECT_TRUE(Log::WaitFor(mark, "closed: not logged in within 600 ms"));
    ASSERT_TRUE(other.Send(Frame(0, 0, "{}")));
    uint8_t type = 0, subtype = 0;
    ASSERT_TRUE(other.ReadFrame(&type, &subtype, nullptr));
    EXPECT_EQ(type * 256 + subtype, 0 * 256 + 1);

    // The slots are free again: a real client of the first address logs in.
    ASSERT_TRUE(WaitUntil([&] { return server.SessionCount() == 1; }));
    auto client = std::make_unique<RecordingClient>("127.0.0.1", server.Port());
    client->Connect();
    ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }));
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*client, "demo", "demo123", &login));
    EXPECT_EQ(login.ResultCode, 4);

    // A logged-in link that sends nothing, not even heartbeats, goes as well.
    EXPECT_TRUE(other.WaitClosed());
    EXPECT_TRUE(Log::WaitFor(mark, "closed: nothing received for 2500 ms"));
}

/*
 * Runs desk servers inside the test process and talks to them over loopback, through
 * RecordingClient or through raw sockets that can send broken frames. A typical test builds a
 * DeskFixture, connects, sends a request and waits for the reply by type, subtype and running
 * index; tests that need limits of their own build an OwnDesk. Server and clients work on separate
 * threads, so effects that lag behind, such as session counts and log lines, are awaited.
 * Log::Mark is taken before the action whose lines are looked for. The later tests press on
 * limits: connections, descriptors, pending fragments, recorded messages and the send queue.
 */
#include "DeskTestSupport.h"

#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "net/ProtocolJson.h"
#include "support/TestDatabases.h"
#include "tools/desk_server/DeskSchema.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <thread>

#include <sys/resource.h>

using namespace NetTest;

namespace {

// Skips empty parts, so a reply without data counts as no rows and not as one empty row.
QStringList Rows(const QJsonObject& reply)
{
    return ReplyText(reply, "data").split(";$$;", Qt::SkipEmptyParts);
}

// Copies the record as it lies in memory, padding included. This suits only plain records without
// pointers, and a comparison holds only against bytes taken from the same object.
template <class T>
QByteArray Bytes(const T& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// True when the server answers a version check on a new connection.
bool Answers(uint16_t port)
{
    RawClient client;
    // Connecting and even sending can succeed on a connection that the server closes right after
    // accepting it. Only the 0/1 answer read below shows that the client is really served.
    if (!client.Connect(port) || !client.Send(Frame(0, 0, "{}")))
        return false;
    uint8_t type = 0, subtype = 0;
    return client.ReadFrame(&type, &subtype, nullptr) && type == 0 && subtype == 1;
}

// A desk server with options of the test's own.
struct OwnDesk
{
    // Takes the options by value because the database file is replaced with one in the temporary
    // directory; a path set by the caller has no effect.
    explicit OwnDesk(DeskServerOptions options)
    {
        options.databaseFile = dir.filePath("desk.db");
        server.reset(new DeskServer(options));
        started = server->Start();
    }
    // The server is stopped first. Members are then destroyed in reverse order of declaration, so
    // the server is gone before dir removes the directory with its database. Keep dir declared
    // above server.
    ~OwnDesk() { server->Stop(); }
    QTemporaryDir dir;
    std::unique_ptr<DeskServer> server;
    bool started = false;
};

} // namespace

TEST(DeskServer, ListensOnLoopbackOnly)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    EXPECT_EQ(desk.Server().ListenAddress(), "127.0.0.1");
    // The kernel's table of listening sockets shows 127.0.0.1 for our port.
    QFile tcp("/proc/net/tcp");
    ASSERT_TRUE(tcp.open(QIODevice::ReadOnly));
    const QString wanted = QStringLiteral("0100007F:%1").arg(desk.Server().Port(), 4, 16, QChar('0')).toUpper();
    bool found = false;
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).simplified().split(' ');
        // Field 1 is the local address and field 3 the state, where 0A means listening. The size
        // check skips the empty line at the end. The match is by port alone, so a socket open to
        // all addresses is found too and then fails the comparison.
        if (f.size() > 3 && f[3] == "0A" && f[1].endsWith(QStringLiteral(":%1").arg(desk.Server().Port(), 4, 16, QChar('0')).toUpper())) {
            EXPECT_EQ(f[1], wanted) << "listening address";
            found = true;
        }
    }
    // Without this check the test would pass when no line of the table matched.
    EXPECT_TRUE(found);
}

TEST(DeskServer, AnswersTheVersionCheckAsConfigured)
{
    struct Case
    {
        const char* name;
        bool required;
        const char* url;
        const char* error;
        const char* status;
        const char* isRequired;
    };
    const Case cases[] = {
        {"upToDate", false, "", "", "1", "0"},
        {"updateRequired", true, "http://127.0.0.1:8080/latest.zip", "", "1", "1"},
        {"serverFailure", false, "", "版本服务不可用", "0", ""},
    };
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    size_t n = 0;
    for (const Case& c : cases) {
        // Changes the answer of the running server. The previous reply has been awaited by then,
        // so no request is under way that could get the wrong one. A non-empty error text turns
        // the status to 0 and leaves isRequiredUpdated empty.
        desk.Server().SetVersionReply(c.required, c.url, QString::fromUtf8(c.error));
        QJsonObject request;
        request.insert("product", "VELK_PERSONAL");
        request.insert("appVersion", "1.0.1");
        ASSERT_TRUE(SendJson(*client, 0, 0, request)) << c.name;
        QJsonObject reply;
        ASSERT_TRUE(WaitJson(*client, 0, 1, n++, &reply)) << c.name;
        EXPECT_EQ(ReplyText(reply, "status"), c.status) << c.name;
        EXPECT_EQ(ReplyText(reply, "isRequiredUpdated"), c.isRequired) << c.name;
        EXPECT_EQ(ReplyText(reply, "downloadurl"), c.url) << c.name;
        EXPECT_EQ(ReplyText(reply, "errorMsg"), QString::fromUtf8(c.error)) << c.name;
    }
}

// All cases share one link, so a failed attempt does not end it and an earlier success does not
// colour a later answer. A wrong password and an unknown user get the same code and text, which
// keeps the reply from telling whether a user exists. The account number is filled for code 4 and
// for code 7, where the password must be changed; it is 0 otherwise.
TEST(DeskServer, AnswersLogins)
{
    struct Case
    {
        const char* name;
        const char* user;
        const char* password;
        bool changeForm;
        int code;
        int account;
        int requestKind;
        const char* text;
    };
    const Case cases[] = {
        {"accepted", "demo", "demo123", false, 4, 10001, 1, "登录成功"},
        {"mustChangePassword", "trader2", "trader2pw", false, 7, 10002, 1, "请修改初始密码"},
        {"wrongPassword", "demo", "demo124", false, 1, 0, 1, "用户名或密码错误"},
        {"unknownUser", "nobody", "x", false, 1, 0, 1, "用户名或密码错误"},
        {"disabled", "blocked", "blocked1", false, 2, 0, 1, "用户已停用"},
        {"changeFormWrongCurrent", "demo", "new", true, 1, 0, 0, "原密码错误"},
    };
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    const int mark = Log::Mark();
    for (const Case& c : cases) {
        ZebOTCRspInfo reply;
        ASSERT_TRUE(Login(*client, c.user, c.password, &reply, c.changeForm)) << c.name;
        EXPECT_EQ(reply.ResultCode, c.code) << c.name;
        EXPECT_EQ(reply.Account, c.account) << c.name;
        // Tells the two forms apart: 1 for a login, 0 for the password change form.
        EXPECT_EQ(reply.RequestKind, c.requestKind) << c.name;
        EXPECT_EQ(FromLocal8(QByteArray(reply.Message)), QString::fromUtf8(c.text)) << c.name;
    }
    // The hash of a password never reaches the log.
    for (const QString& line : Log::MessagesSince(mark))
        EXPECT_FALSE(line.contains("6f0c3b1f0d2f6d9ed9d4a4a3ae2c8f5f") || line.contains(QStringLiteral("demo123")))
            << line.toStdString();
}

TEST(DeskServer, AShortLoginIsDroppedAndTheLinkGoesOn)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    const int mark = Log::Mark();
    // Too short for the login record. The size shows up in the log line awaited below, which
    // proves that the server has looked at the message before the proper login is sent.
    const QByteArray shortLogin(100, 'a');
    ASSERT_TRUE(client->PushMessageInQueue(0, 4, shortLogin.size(), shortLogin.constData()));
    ASSERT_TRUE(Log::WaitFor(mark, "login request of 100 bytes"));
    ZebOTCRspInfo reply;
    ASSERT_TRUE(Login(*client, "demo", "demo123", &reply));
    EXPECT_EQ(reply.ResultCode, 4);
    // Messages of one link are handled in turn, so an answer to the short request would have
    // arrived ahead of this one and made the count 2.
    EXPECT_EQ(client->OfKind(0, 5).size(), 1u) << "no reply to the short request";
}

// Walks through the conditions for getting a user row: being logged in on this link, asking for
// one's own id, and naming only permitted columns. Each refusal comes back as status 0, and the
// link stays usable for the next request.
TEST(DeskServer, UserInformationOnlyForTheLoggedInUser)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    QJsonObject reply;
    ASSERT_TRUE(RequestTable(*client, "account_user_login", UserInfoSql("demo"), &reply));
    EXPECT_EQ(ReplyText(reply, "status"), "0") << "not logged in yet";
    EXPECT_TRUE(ReplyText(reply, "data").isEmpty());

    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*client, "demo", "demo123", &login));
    ASSERT_TRUE(RequestTable(*client, "account_user_login", UserInfoSql("demo"), &reply));
    EXPECT_EQ(ReplyText(reply, "table"), "account_user_login");
    EXPECT_EQ(ReplyText(reply, "status"), "1");
    EXPECT_EQ(ReplyText(reply, "downloadLimit"), "1000");
    EXPECT_EQ(ReplyText(reply, "fields").split(',').size(), 18);
    const QStringList rows = Rows(reply);
    ASSERT_EQ(rows.size(), 1);
    // The way the client reads it: quotes removed, split at commas.
    const QStringList values = QString(rows[0]).remove('\'').split(',');
    // A comma inside a value would shift the fields, so the count is checked before values are
    // picked by position. Index 10 is BlackList and index 14 is VERSION in the order of the select
    // list.
    ASSERT_EQ(values.size(), 18);
    EXPECT_EQ(values[0], "demo");
    EXPECT_EQ(values[1], QString::fromUtf8("演示用户"));
    EXPECT_EQ(values[10], QStringLiteral("停用用户"));
    EXPECT_EQ(values[14], "0");

    // Well formed and for a user who exists, so the refusal can only come from the login being
    // demo's.
    ASSERT_TRUE(RequestTable(*client, "account_user_login", UserInfoSql("trader2"), &reply));
    EXPECT_EQ(ReplyText(reply, "status"), "0") << "another user's row";
    ASSERT_TRUE(RequestTable(*client, "account_user_login",
                             "select password from account_user_login where UserID='demo'", &reply));
    EXPECT_EQ(ReplyText(reply, "status"), "0");
    EXPECT_TRUE(ReplyText(reply, "errMsg").contains("password"));
}

TEST(DeskServer, BlackListOfTheLoggedInUser)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    QJsonObject request;
    request.insert("table", "account_user_login");
    request.insert("user", "demo");
    request.insert("isNotCheckLimit", true);
    QJsonObject reply;
    // The same request goes out before and after the login. Its replies are numbers 0 and 1 of
    // kind 16/7, so only the login explains the change from status 0 to 1.
    ASSERT_TRUE(SendJson(*client, 16, 6, request));
    ASSERT_TRUE(WaitJson(*client, 16, 7, 0, &reply));
    EXPECT_EQ(ReplyText(reply, "status"), "0");
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(*client, "demo", "demo123", &login));
    ASSERT_TRUE(SendJson(*client, 16, 6, request));
    ASSERT_TRUE(WaitJson(*client, 16, 7, 1, &reply));
    EXPECT_EQ(ReplyText(reply, "table"), "account_user_login");
    EXPECT_EQ(ReplyText(reply, "status"), "1");
    EXPECT_EQ(ReplyText(reply, "data"), QStringLiteral("停用用户"));
}

// The seven tables the start dialog synchronises, before any login.
TEST(DeskServer, SynchronisesEachTable)
{
    struct Case
    {
        const char* table;
        int rows;
        const char* maxOp; // empty: the creation time (valuations and the month's future are fresh)
    };
    const Case cases[] = {
        {"secu_basic_info", 6, ""},                     {"vanilla_evaluation", 2, ""},
        {"daily_quote", 4, "2024-01-03 16:00:00"},     {"daily_quote_index", 2, "2024-01-03 16:30:00"},
        {"correlation", 2, "2024-01-02 17:00:00"},     {"trade_calendar", 3, "2023-12-01 09:00:00"},
        {"trade_calendar_list", 1, "2023-12-01 09:00:00"},
    };
    // A table added to the schema without a case here fails the test at once instead of going
    // unchecked.
    ASSERT_EQ(std::size(cases), DeskSchema::SyncTables().size());
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        QJsonObject reply;
        ASSERT_TRUE(RequestTable(*client, c.table, SyncSql(c.table, "2020-01-01 00:00:00"), &reply)) << c.table;
        EXPECT_EQ(ReplyText(reply, "table"), c.table);
        EXPECT_EQ(ReplyText(reply, "status"), "1") << c.table << ReplyText(reply, "errMsg").toStdString();
        EXPECT_EQ(ReplyText(reply, "errMsg"), "");
        const QStringList fields = ReplyText(reply, "fields").split(',');
        // Fields and row values are matched by position, so the order has to agree with the schema
        // as well as the names.
        EXPECT_EQ(fields, DeskSchema::ColumnNames(*DeskSchema::FindSyncTable(c.table))) << c.table;
        EXPECT_EQ(Rows(reply).size(), c.rows) << c.table;
        // For rows stamped when they are created the exact time cannot be known here, so only its
        // length is checked: "2024-01-03 16:00:00" has 19 characters.
        if (*c.maxOp)
            EXPECT_EQ(ReplyText(reply, "maxOpDatetime"), c.maxOp) << c.table;
        else
            EXPECT_EQ(ReplyText(reply, "maxOpDatetime").size(), 19) << c.table;
    }
}

TEST(DeskServer, SynchronisationHonoursStartAndLimit)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    QJsonObject reply;
    // The start time is exclusive. The limited request below shows that a row changed at exactly
    // 2024-01-02 16:00:00 exists, yet this request returns only the later one.
    ASSERT_TRUE(RequestTable(*client, "daily_quote", SyncSql("daily_quote", "2024-01-02 16:00:00"), &reply));
    ASSERT_EQ(Rows(reply).size(), 1);
    EXPECT_TRUE(Rows(reply)[0].startsWith("'20240103','000905.SH'"));
    // The oldest changes come first, so the next start continues from maxOpDatetime.
    ASSERT_TRUE(RequestTable(*client, "daily_quote", SyncSql("daily_quote", "2020-01-01 00:00:00", 2), &reply));
    ASSERT_EQ(Rows(reply).size(), 2);
    // The time of the last row sent, not of the newest row in the table. Were it the newest, the
    // next start would skip the rows that the limit held back.
    EXPECT_EQ(ReplyText(reply, "maxOpDatetime"), "2024-01-02 16:00:00");
    EXPECT_TRUE(Rows(reply)[0].startsWith("'20231229'"));
}

// Rows come in change order only when the client asks for it; otherwise in the
// order the database keeps them, which a limit then cuts anywhere.
TEST(DeskServer, SynchronisationOrdersByChangeTimeWhenAsked)
{
    // Stores the newest row first, so that storage order and change order are opposite and cannot
    // be mistaken for each other.
    DeskFixture desk([](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare("INSERT INTO daily_quote (Date, SecuCode, SecuName, Close, OpDatetime, Source) VALUES (?,?,?,?,?,?)");
        const char* const stored[][2] = {
            {"20250303", "2025-03-03 16:00:00"}, {"20250202", "2025-02-02 16:00:00"}, {"20250101", "2025-01-01 16:00:00"}};
        for (const auto& row : stored) {
            // Binds by position, in the order of the column list above. The assertion after it
            // leaves only this callback, not the whole test.
            for (const QVariant& v : QVariantList{row[0], "000300.SH", "沪深300", 3900.5, row[1], "demo"})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    });
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    // Later than the fixture's own quotes, so only the three rows added above can match.
    const QString since = "2024-12-31 00:00:00";
    QJsonObject reply;
    // Written out by hand because SyncSql asks for an order. Unordered, the limit keeps March and
    // February and reports 2025-03-03 as the last change; a client that continued from there would
    // miss the January row.
    ASSERT_TRUE(RequestTable(*client, "daily_quote",
                             QString("select * from daily_quote where OpDatetime > '%1' limit 2").arg(since), &reply));
    ASSERT_EQ(Rows(reply).size(), 2);
    EXPECT_TRUE(Rows(reply)[0].startsWith("'20250303'")) << Rows(reply)[0].toStdString();
    EXPECT_EQ(ReplyText(reply, "maxOpDatetime"), "2025-03-03 16:00:00");

    // With the order the same limit keeps January and February and reports 2025-02-02, so the
    // March row is still ahead of the next start.
    ASSERT_TRUE(RequestTable(*client, "daily_quote", SyncSql("daily_quote", since, 2), &reply));
    ASSERT_EQ(Rows(reply).size(), 2);
    EXPECT_TRUE(Rows(reply)[0].startsWith("'20250101'")) << Rows(reply)[0].toStdString();
    EXPECT_TRUE(Rows(reply)[1].startsWith("'20250202'")) << Rows(reply)[1].toStdString();
    EXPECT_EQ(ReplyText(reply, "maxOpDatetime"), "2025-02-02 16:00:00");
}

// A reply longer than one frame travels in fragments and is joined by send time.
TEST(DeskServer, ALongReplyTravelsInFragments)
{
    DeskFixture desk([](QSqlDatabase& db) {
        // One transaction for all the rows; otherwise SQLite would commit each insert separately,
        // which is far slower.
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO daily_quote (Date, SecuCode, SecuName, Close, OpDatetime, Source) VALUES (?,?,?,?,?,?)");
        for (int i = 0; i < 3000; ++i) {
            // Counts up as a plain number to get distinct keys, not calendar dates: i = 50 gives
            // 20200151.
            q.addBindValue(QString::number(20200101 + i));
            q.addBindValue(QStringLiteral("%1.SZ").arg(i, 6, 10, QChar('0')));
            q.addBindValue(QString::fromUtf8("测试证券"));
            q.addBindValue(10.0 + i / 100.0);
            // Ten rows share a day, and the times rise strictly with i. For i = 25 this is
            // 2022-01-03 08:25:05, and the last row, i = 2999, still falls in 2022. No two rows
            // tie, so the change order is fully determined.
            q.addBindValue(QStringLiteral("2022-%1 08:%2:%3")
                               .arg(QDate(2022, 1, 1).addDays(i / 10).toString("MM-dd"))
                               .arg(i % 60, 2, 10, QChar('0'))
                               .arg(i % 10, 2, 10, QChar('0')));
            q.addBindValue("it");
            q.exec();
        }
        db.commit();
    });
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    QJsonObject reply;
    ASSERT_TRUE(RequestTable(*client, "daily_quote", SyncSql("daily_quote", "2020-01-01 00:00:00", 2000), &reply));
    const QStringList rows = Rows(reply);
    ASSERT_EQ(rows.size(), 2000);
    const auto fragments = client->OfKind(15, 7);
    // A reply that fitted into one frame would prove nothing about joining.
    EXPECT_GE(fragments.size(), 2u);
    for (const auto& f : fragments)
        EXPECT_LE(f.payload.size(), Wire::kMaxPayload);
    // Rows in change order: the last row's time is the reply's maxOpDatetime.
    const QString last = rows.last().section(',', 15, 15).remove('\'');
    EXPECT_EQ(ReplyText(reply, "maxOpDatetime"), last);

    // Without a limit every changed row comes (below the server's own cap).
    ASSERT_TRUE(RequestTable(*client, "daily_quote", SyncSql("daily_quote", "2020-01-01 00:00:00", 0), &reply));
    // The 3000 rows added here and the 4 that the fixture brings, which also shows that all the
    // inserts above worked.
    EXPECT_EQ(Rows(reply).size(), 3004);
}

// The rows go into the workstation's own schema the way the client saves them.
TEST(DeskServer, RepliesFitTheLocalSchema)
{
    TestDb::Scratch local(TestDb::Backend::SQLite);
    ASSERT_TRUE(local.ok()) << local.error().toStdString();
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    {
        // db and q live in this block so that both are gone before removeDatabase is called below.
        QSqlDatabase db = local.Open("net_local_schema");
        int checked = 0;
        for (const DeskSchema::Table& table : DeskSchema::SyncTables()) {
            // A table that the local schema lacks is reported and passed over, so the test can
            // succeed with fewer tables than the server offers; the count printed at the end tells
            // how many were tried.
            if (!db.tables().contains(table.name)) {
                std::printf("local schema has no %s yet: not checked\n", table.name);
                continue;
            }
            QJsonObject reply;
            ASSERT_TRUE(RequestTable(*client, table.name, SyncSql(table.name, "2020-01-01 00:00:00"), &reply));
            // Each row is already a list of quoted literals, so joining with "),(" makes one
            // statement of many tuples: two rows become values (row1),(row2). The arguments are
            // filled in together, so a percent sign in the data is not taken for a placeholder.
            const QString sql = QStringLiteral("replace into %1 (%2) values (%3)")
                                    .arg(table.name, ReplyText(reply, "fields"), Rows(reply).join("),("));
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << table.name << ": " << q.lastError().text().toStdString();
            ++checked;
        }
        std::printf("%d synchronised tables checked against the local schema\n", checked);
    }
    QSqlDatabase::removeDatabase("net_local_schema");
}

TEST(DeskServer, RefusedQueriesRunNothing)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    const int mark = Log::Mark();
    // Each text is sent under the name of a table that may be synchronised, so it is the SQL that
    // gets refused and not the table.
    const char* hostile[] = {
        "delete from daily_quote",
        "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00'; delete from daily_quote",
        "select * from daily_quote where OpDatetime > '' or 1=1; drop table daily_quote; --'",
    };
    for (const char* sql : hostile) {
        QJsonObject reply;
        ASSERT_TRUE(RequestTable(*client, "daily_quote", sql, &reply)) << sql;
        EXPECT_EQ(ReplyText(reply, "status"), "0") << sql;
        EXPECT_FALSE(ReplyText(reply, "errMsg").isEmpty()) << sql;
        EXPECT_TRUE(Rows(reply).isEmpty()) << sql;
    }
    EXPECT_TRUE(Log::Contains(mark, "query on daily_quote refused"));
    QJsonObject reply;
    // The 4 rows of the fixture are still there, so neither a delete nor a drop has run.
    ASSERT_TRUE(RequestTable(*client, "daily_quote", SyncSql("daily_quote", "2020-01-01 00:00:00"), &reply));
    EXPECT_EQ(Rows(reply).size(), 4) << "the table is untouched";
}

TEST(DeskServer, PushesRecordsToEveryConnectedClient)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto first = desk.Connect();
    auto second = desk.Connect();
    ASSERT_TRUE(first && second);
    // A client can be connected before the server has registered its session. Without this wait a
    // push could reach fewer than two clients.
    ASSERT_TRUE(desk.Server().WaitForSessions(2, kWaitMs));

    Tick tick;
    tick.Instrument = 180000000000600000LL;
    tick.Last = 6.65;
    Order order;
    order.OrderId = 42;
    order.Quantity = 100;
    Trade trade;
    trade.TradeNo = 7;
    trade.MatchedPrice = 6.64;
    Fund fund;
    fund.Account = 10001;
    fund.Balance = 1e6;
    Position1 position;
    position.Account = 10001;
    position.Total = 300;
    // A push returns the number of clients it went to, which is 2 here and 0 once both are
    // dropped.
    EXPECT_EQ(desk.Server().PushTick(tick), 2);
    EXPECT_EQ(desk.Server().PushOrder(order), 2);
    EXPECT_EQ(desk.Server().PushTrade(trade), 2);
    EXPECT_EQ(desk.Server().PushFund(fund), 2);
    EXPECT_EQ(desk.Server().PushPosition(position), 2);

    struct Expected
    {
        uint8_t type, subtype;
        QByteArray bytes;
    };
    // Listed in the order of the pushes above, since each client has to receive them in that
    // order. Fund and position share type 8 and differ in the subtype.
    const Expected expected[] = {{4, 0, Bytes(tick)}, {6, 0, Bytes(order)}, {7, 0, Bytes(trade)},
                                 {8, 0, Bytes(fund)}, {8, 1, Bytes(position)}};
    for (RecordingClient* client : {first.get(), second.get()}) {
        ASSERT_TRUE(client->WaitMessages(5));
        const auto got = client->Messages();
        // Exactly five: any extra message to a client would show here.
        ASSERT_EQ(got.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(got[i].type, expected[i].type) << i;
            EXPECT_EQ(got[i].subtype, expected[i].subtype) << i;
            EXPECT_EQ(got[i].payload, expected[i].bytes) << i;
        }
    }

    // Fragmented pushes are joined on the client.
    const QByteArray big(70000, 'z');
    EXPECT_EQ(desk.Server().PushFragmented(15, 1, big), 2);
    QByteArray joined;
    ASSERT_TRUE(first->WaitFragmented(15, 1, &joined));
    EXPECT_EQ(joined, big);

    desk.Server().DropClients();
    EXPECT_TRUE(WaitUntil([&] { return first->Disconnected() == 1 && second->Disconnected() == 1; }));
    // The clients may notice the end before the server has removed the sessions, so the count is
    // awaited before the push that must reach nobody.
    EXPECT_TRUE(WaitUntil([&] { return desk.Server().SessionCount() == 0; }));
    EXPECT_EQ(desk.Server().PushTick(tick), 0);
}

TEST(DeskServer, SendsHeartbeatsByItsClock)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    FakeClock clock(1800000000);
    // Set before the client connects, so that the heartbeats to this client follow the test's
    // clock and not real time.
    desk.Server().SetHeartbeatClock(clock.Fn());
    RawClient raw;
    ASSERT_TRUE(raw.Connect(desk.Server().Port()));
    ASSERT_TRUE(desk.Server().WaitForSessions(1, kWaitMs));
    // The server must have read the old time before the clock jumps; otherwise it could take the
    // new time as its starting point and see no interval pass. The jump of 61 seconds then makes a
    // heartbeat due without any waiting.
    ASSERT_TRUE(clock.WaitReads(2));
    clock.Set(1800000061);
    EXPECT_EQ(raw.Read(4), Hex("FF FF 00 00"));
    // A heartbeat from the client is taken silently.
    ASSERT_TRUE(raw.Send(Hex("FF FF 00 00") + Frame(0, 0, "{}")));
    uint8_t type = 0, subtype = 0;
    ASSERT_TRUE(raw.ReadFrame(&type, &subtype, nullptr));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(subtype, 1);
}

// Bad input from one client ends at most that client's link; the server and
// its other clients go on, and every case is logged.
TEST(DeskServer, MalformedInputFromClients)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto good = desk.Connect();
    ASSERT_TRUE(good);
    // A round trip first: then both ends of the good link have all their threads.
    QJsonObject first;
    ASSERT_TRUE(RequestTable(*good, "trade_calendar_list", SyncSql("trade_calendar_list", "2020-01-01 00:00:00"),
                             &first));
    // Taken while only the good link is up; the last check of the test compares against it.
    const int threads = Threads();

    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool serverCloses;
        const char* logged;
    };
    // In most cases the frame is whole and only its content is wrong, so the link stays open until
    // the test closes it. The two cut-off cases leave the server waiting for bytes, and the close
    // turns that into the end-of-file line. Only the oversize header makes the server close by
    // itself. "fragmentDataPastPayload" declares 50 bytes of data but carries 3.
    const Case cases[] = {
        {"oversizeHeader", Hex("0F 06 FF FF") + QByteArray(64, 'x'), true, "announces 65535 bytes"},
        {"truncatedHeaderThenClose", Hex("00"), false, "Handle recv error: 2 End of file"},
        {"lengthPastEndThenClose", Hex("00 04 D3 00 41 42"), false, "Handle recv error: 2 End of file"},
        {"unknownType", Frame(13, 1, "x"), false, "message 13/1 (1 bytes) from 127.0.0.1"},
        {"heartbeatWithPayload", Frame(255, 255, "xy"), false, "message 255/255 (2 bytes)"},
        {"shortGreeting", Frame(3, 1, "abc"), false, "greeting of 3 bytes"},
        {"notJson", Frame(15, 6, "not json at all"), false, "query on  refused"},
        {"fragmentShort", Frame(15, 10, "tiny"), false, "shorter than its header"},
        {"fragmentDataPastPayload", Frame(15, 10, FragmentPayload(0, 1, 50, 1, "abc", 50)), false,
         "data length outside the payload"},
        {"fragmentZeroCount", Frame(15, 10, FragmentPayload(0, 0, 3, 2, "abc")), false, "count below 1"},
        {"fragmentIndexPastCount", Frame(15, 10, FragmentPayload(5, 2, 6, 3, "abc")), false,
         "index outside the count"},
        {"fragmentNegativeTotal", Frame(15, 10, FragmentPayload(0, 1, -1, 4, "")), false, "negative total"},
    };
    for (const Case& c : cases) {
        const int mark = Log::Mark();
        RawClient raw;
        ASSERT_TRUE(raw.Connect(desk.Server().Port())) << c.name;
        ASSERT_TRUE(raw.Send(c.bytes)) << c.name;
        if (c.serverCloses)
            EXPECT_TRUE(raw.WaitClosed()) << c.name;
        else
            raw.CloseClient();
        EXPECT_TRUE(Log::WaitFor(mark, c.logged)) << c.name << "\n"
                                                  << Log::MessagesSince(mark).join("\n").toStdString();
        // Back to the good link alone, so the next case does not start with a leftover session.
        EXPECT_TRUE(WaitUntil([&] { return desk.Server().SessionCount() == 1; })) << c.name;
        // The good client is still answered.
        QJsonObject reply;
        ASSERT_TRUE(RequestTable(*good, "trade_calendar_list", SyncSql("trade_calendar_list", "2020-01-01 00:00:00"),
                                 &reply))
            << c.name;
        EXPECT_EQ(Rows(reply).size(), 1) << c.name;
    }

    // A flood of fragments that never complete stays bounded; a whole message still joins.
    {
        const int mark = Log::Mark();
        RecordingClient flooder("127.0.0.1", desk.Server().Port());
        flooder.Connect();
        ASSERT_TRUE(WaitUntil([&] { return flooder.IsConnected(); }));
        const QByteArray chunk(1000, 'f');
        for (int i = 0; i < 400; ++i) {
            // The first of two fragments, each with another send time, so no two of them belong
            // together and all 400 stay incomplete.
            const QByteArray p = FragmentPayload(0, 2, 2000, 900000 + i, chunk);
            ASSERT_TRUE(flooder.PushMessageInQueue(15, 10, p.size(), p.constData()));
        }
        const QByteArray whole(100000, 'w');
        // Empties the record so that the wait below cannot find an older 15/10 message.
        desk.Server().ClearReceived();
        EXPECT_EQ(FragmentAssembler::SendFragments(flooder, 15, 10, whole.constData(), whole.size()), 2);
        DeskReceived joined;
        ASSERT_TRUE(desk.Server().WaitForReceived(15, 10, kWaitMs, &joined));
        EXPECT_EQ(joined.payload, whole);
        EXPECT_TRUE(Log::WaitFor(mark, "Too many incomplete fragmented messages"));
        // Not a report: refused like any report for no known table.
        EXPECT_TRUE(Log::WaitFor(mark, "refused (unknown table)"));
    }
    EXPECT_TRUE(WaitUntil([&] { return desk.Server().SessionCount() == 1; }));
    // The count drops only when the threads of closed links have finished, some time after the
    // sessions are gone, so it is awaited.
    EXPECT_TRUE(WaitUntil([&] { return Threads() == threads; })) << "closed links leave no thread behind";
}

// Clients beyond the cap are accepted and closed at once (logged); once one
// leaves, the next is served.
TEST(DeskServer, ConnectionsBeyondTheCapAreRefused)
{
    DeskServerOptions options;
    options.maxClients = 2;
    OwnDesk desk(options);
    ASSERT_TRUE(desk.started);
    DeskServer& server = *desk.server;
    RawClient first, second;
    ASSERT_TRUE(first.Connect(server.Port()));
    ASSERT_TRUE(second.Connect(server.SmsPort()));  // both ports count
    ASSERT_TRUE(server.WaitForSessions(2, kWaitMs));
    const int mark = Log::Mark();
    RawClient third;
    // Connecting succeeds even for a refused client, because the connection is accepted before it
    // is closed. The refusal shows only in the close that follows.
    ASSERT_TRUE(third.Connect(server.Port()));
    EXPECT_TRUE(third.WaitClosed());
    EXPECT_TRUE(Log::WaitFor(mark, "refused: 2 clients are served already"));
    EXPECT_EQ(server.SessionCount(), 2);

    first.CloseClient();
    // The freed place counts once the session is gone. Each try below opens a new connection, so
    // one that was still refused is simply followed by another.
    ASSERT_TRUE(WaitUntil([&] { return server.SessionCount() == 1; }));
    // The server learns of the close a moment after the client made it.
    EXPECT_TRUE(WaitUntil([&] { return Answers(server.Port()); }));
}

// Running out of descriptors (as idle clients can make a server do) fails the
// accept or the session of an accepted connection, depending on where the
// last descriptor goes: in either case that connection is closed and, once
// descriptors are free again, new clients are served.
TEST(DeskServer, RunningOutOfDescriptorsDoesNotEndTheAcceptLoop)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own to check memory;
    // with none left it reports objects it could not read as broken.
    GTEST_SKIP() << "descriptor exhaustion defeats the sanitizer runtime";
#endif
    // A client connection costs one descriptor here and one in the server, a
    // session three more; each spare count puts the wall at another step.
    for (int spare = 0; spare < 5; ++spare) {
        DeskFixture desk;
        ASSERT_TRUE(desk.ok());
        const uint16_t port = desk.Server().Port();
        // Shows that the server answers before the limit is lowered, so a later failure comes from
        // the shortage. The session has to end first, or its descriptors would be in the count
        // below and then come free as extra room.
        ASSERT_TRUE(Answers(port)) << spare;
        ASSERT_TRUE(WaitUntil([&] { return desk.Server().SessionCount() == 0; })) << spare;

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // Only the soft limit is changed. The hard limit is kept, which allows raising the soft
        // one again without special rights.
        rlimit low = saved;
        // The limit holds for the whole process, so clients and server draw on the same 10 to 14
        // free descriptors.
        low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 10 + spare);
        std::vector<std::unique_ptr<RawClient>> idle;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        // At one descriptor or more for each client, at most 14 free ones run out before 20 tries,
        // so the wall is met in each round. No assertion stands between the two setrlimit calls,
        // since leaving the test there would keep the low limit for the tests that follow.
        for (int i = 0; i < 20; ++i) {
            std::unique_ptr<RawClient> client(new RawClient);
            if (!client->Connect(port))
                break;
            idle.push_back(std::move(client));
        }
        // Let the server meet the wall before descriptors come back.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_GE(idle.size(), 2u) << spare;
        // Closes the idle clients, which lets the server end their sessions and get its
        // descriptors back.
        idle.clear();

        ASSERT_TRUE(WaitUntil([&] { return desk.Server().SessionCount() == 0; })) << spare;
        EXPECT_TRUE(Answers(port)) << "spare " << spare;
    }
}

// Fragments that never complete, from several clients at once, stay within
// one cap for the whole server; a whole message still joins.
TEST(DeskServer, IncompleteFragmentsOfAllClientsShareOneCap)
{
    DeskServerOptions options;
    // 2097152 bytes, the number named in the log line awaited below.
    options.maxPendingFragmentBytes = 2 * 1024 * 1024;
    OwnDesk desk(options);
    ASSERT_TRUE(desk.started);
    DeskServer& server = *desk.server;
    const int mark = Log::Mark();
    std::vector<std::unique_ptr<RecordingClient>> flooders;
    const QByteArray chunk(60000, 'f');
    for (int c = 0; c < 3; ++c) {
        std::unique_ptr<RecordingClient> client(new RecordingClient("127.0.0.1", server.Port()));
        client->Connect();
        ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }));
        // 1.8 MB each, 5.4 MB together; every message lacks its second fragment.
        for (int i = 0; i < 30; ++i) {
            // The send time differs for each message of each client: 500000 to 500029 for the
            // first, from 500100 for the second and from 500200 for the third. No fragment can
            // complete another.
            const QByteArray p = FragmentPayload(0, 2, 120000, 500000 + c * 100 + i, chunk);
            ASSERT_TRUE(client->PushMessageInQueue(15, 10, p.size(), p.constData()));
        }
        // The clients stay connected, because a link that ends gives its pending bytes back and
        // the cap would not be reached.
        flooders.push_back(std::move(client));
    }
    // A reply to each client comes after all its fragments were taken.
    for (auto& client : flooders) {
        ASSERT_TRUE(client->PushMessageInQueue(0, 0, 2, "{}"));
        ASSERT_TRUE(WaitUntil([&] { return !client->OfKind(0, 1).empty(); }));
    }
    // At most 34 chunks of 60000 bytes fit under the cap, while 90 were sent. The check after this
    // one rules out that the server stays below the cap by keeping nothing.
    EXPECT_LE(server.PendingFragmentBytes(), options.maxPendingFragmentBytes);
    EXPECT_GT(server.PendingFragmentBytes(), 0);
    EXPECT_TRUE(Log::WaitFor(mark, "Incomplete fragments of every link over 2097152 bytes"));

    // A newcomer's whole message joins although the flood holds the whole cap.
    auto newcomer = std::make_unique<RecordingClient>("127.0.0.1", server.Port());
    newcomer->Connect();
    ASSERT_TRUE(WaitUntil([&] { return newcomer->IsConnected(); }));
    const QByteArray whole(100000, 'w');
    server.ClearReceived();
    // The first of the two fragments has to be held until the second arrives, so the server must
    // find room for it without going over the cap.
    EXPECT_EQ(FragmentAssembler::SendFragments(*newcomer, 15, 10, whole.constData(), whole.size()), 2);
    DeskReceived joined;
    ASSERT_TRUE(server.WaitForReceived(15, 10, kWaitMs, &joined));
    EXPECT_EQ(joined.payload, whole);
    EXPECT_LE(server.PendingFragmentBytes(), options.maxPendingFragmentBytes);

    // A client that leaves takes its share with it.
    flooders.clear();
    newcomer.reset();
    // Sessions end after the clients have gone, so both numbers are awaited together.
    EXPECT_TRUE(WaitUntil([&] { return server.SessionCount() == 0 && server.PendingFragmentBytes() == 0; }));
}

// The record of what clients sent keeps the newest messages up to a number of
// bytes, not a number of messages however large.
TEST(DeskServer, TheRecordOfReceivedMessagesIsBoundedInBytes)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    DeskServer& server = desk.Server();
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    server.ClearReceived();
    const QByteArray big(60000, 'r');
    const int frames = 350;  // 21 MB
    // The type is one the server only logs as unknown, so the messages fill the record and cause
    // no replies.
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(client->PushMessageInQueue(13, 1, big.size(), big.constData()));
    // Marks the end: messages of one link are handled in order, so once this one is recorded, all
    // the large ones before it have been as well.
    ASSERT_TRUE(client->PushMessageInQueue(0, 0, 2, "{}"));
    ASSERT_TRUE(server.WaitForReceived(0, 0, kWaitMs));
    const std::vector<DeskReceived> kept = server.Received();
    int64_t bytes = 0;
    for (const DeskReceived& r : kept)
        bytes += r.payload.size();
    EXPECT_LE(bytes, DeskServerOptions().maxRecordedBytes);
    // Fewer than were sent, so the bound was really reached. The marker in last place then shows
    // that the oldest messages were the ones dropped.
    EXPECT_LT(kept.size(), size_t(frames));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().type, 0);
    EXPECT_EQ(kept.back().payload, "{}");
}

// A client that stops reading: its send queue grows until the bound, then
// the server drops it and goes on serving the others.
TEST(DeskServer, AClientThatStopsReadingIsDropped)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    DeskServer& server = desk.Server();
    // A raw socket that the test does not read from, so pushed data fills the socket buffers first
    // and the server's send queue after them.
    RawClient sleeper;
    ASSERT_TRUE(sleeper.Connect(server.Port()));
    ASSERT_TRUE(server.WaitForSessions(1, kWaitMs));
    const int mark = Log::Mark();
    const QByteArray tick(60000, 't');
    int pushes = 0;
    // A push returns 1 while the sleeper is served and 0 once it has been dropped. The bound of
    // 1000 ends the loop should that not happen, and the check below then fails.
    while (pushes < 1000 && server.Push(4, 0, tick.constData(), tick.size()) == 1)
        ++pushes;
    // 16 MB queued and what the socket buffers hold, far from the 60 MB tried.
    EXPECT_LT(pushes, 1000);
    EXPECT_TRUE(Log::WaitFor(mark, "the peer does not read; link closed"));
    EXPECT_TRUE(WaitUntil([&] { return server.SessionCount() == 0; }));
    // On a loaded machine the first reply may be slow to come; the server must answer one.
    EXPECT_TRUE(WaitUntil([&] { return Answers(server.Port()); }));
}

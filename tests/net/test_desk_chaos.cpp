// The desk server's fault rules (--chaos, DeskServer::SetChaos) against the
// real client: the start dialog with its synchronisation, the login, and the
// links that come after a broken one. Each rule acts once, so the link after
// the broken one is clean, and afterwards the local tables equal the server's.
#include "ClientTestSupport.h"
#include "LoginTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/FragmentAssembler.h"
#include "net/OTCClient.h"
#include "net/PanelStart.h"
#include "support/ScriptedDialogs.h"
#include "tools/desk_server/DeskChaos.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

using namespace NetTest;
using ClientTest::MakeLoginRequest;
using ClientTest::TargetRecorder;

namespace {

const QStringList kTables = {"secu_basic_info", "vanilla_evaluation", "daily_quote",   "daily_quote_index",
                             "correlation",     "trade_calendar_list", "trade_calendar"};

// Values of a query joined by "|", as ClientFixture::Select writes them.
QStringList Rows(QSqlQuery& query)
{
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            values << (v.isNull()                       ? QString("<null>")
                       : v.type() == QVariant::DateTime ? v.toDateTime().toString("yyyy-MM-dd hh:mm:ss")
                                                        : v.toString());
        }
        rows << values.join('|');
    }
    return rows;
}

// Rows of a select on the application's connection, as ClientFixture::Select writes them.
QStringList LocalRows(const QString& sql)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return {};
    QSqlQuery query(db->Connection());
    if (!query.exec(sql)) {
        ADD_FAILURE() << sql.toStdString();
        return {};
    }
    return Rows(query);
}

// Every synchronised table holds the same rows locally as in the desk
// server's data file, in the columns both have.
void ExpectTablesEqualTheServers(const QString& deskDataFile)
{
    const QString connection = "chaos_desk_data";
    {
        QSqlDatabase desk = QSqlDatabase::addDatabase("QSQLITE", connection);
        desk.setDatabaseName(deskDataFile);
        ASSERT_TRUE(desk.open());
        for (const QString& table : kTables) {
            const QStringList local = LocalRows("select name from pragma_table_info('" + table + "')");
            QSqlQuery columns(desk);
            ASSERT_TRUE(columns.exec("select name from pragma_table_info('" + table + "')"));
            QStringList shared;
            for (const QString& name : Rows(columns))
                if (local.contains(name, Qt::CaseInsensitive))
                    shared << name;
            ASSERT_FALSE(shared.isEmpty()) << table.toStdString();
            const QString sql = "select " + shared.join(',') + " from " + table + " order by " + shared.join(',');
            QSqlQuery rows(desk);
            ASSERT_TRUE(rows.exec(sql)) << sql.toStdString();
            const QStringList server = Rows(rows);
            EXPECT_FALSE(server.isEmpty()) << table.toStdString();
            EXPECT_EQ(LocalRows(sql), server) << table.toStdString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

void ExpectTablesEqualTheServers(ClientFixture& client)
{
    ExpectTablesEqualTheServers(client.Desk().DataFile());
}

std::vector<DeskReceived> OfKind(DeskServer& server, uint8_t type, uint8_t subtype)
{
    std::vector<DeskReceived> found;
    for (const DeskReceived& r : server.Received())
        if (r.type == type && r.subtype == subtype)
            found.push_back(r);
    return found;
}

// Enough securities that their reply takes several fragments.
void AddSecurities(QSqlDatabase& db)
{
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO secu_basic_info VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < 1500; ++i) {
        const QDateTime op = QDateTime(QDate(2023, 6, 1), QTime(9, 0)).addSecs(i);
        for (const QVariant& v :
             QVariantList{200000000000000000LL + i, "股票", QString::number(300000 + i), "SZ",
                          QString("测试证券%1").arg(i), "CS", 0.0, 1, 0.01, 0, op.toString("yyyy-MM-dd hh:mm:ss")})
            q.addBindValue(v);
        q.exec();
    }
    db.commit();
}

// Runs one start dialog to its end; the number of error boxes it showed.
int RunStart(ScriptedDialogs& dialogs)
{
    const size_t before = dialogs.Seen().size();
    {
        PanelStart start;
        RunUntilClosed(&start, {}, 30000);
    }
    return static_cast<int>(dialogs.Seen().size() - before);
}

// The client's link is down and every thread of the broken link has ended on
// both sides.
bool Settled(ClientFixture& client)
{
    return WaitUntil([&] { return !client.App().IsConnected() && client.Desk().Server().SessionCount() == 0; });
}

// A count once it has stopped changing: the server ends a session's threads a
// moment after the link went down.
int Steady(int (*count)())
{
    int last = count();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const int now = count();
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

} // namespace

TEST(DeskChaosRules, ReadsEveryRuleAndRefusesWhatItCannotRead)
{
    struct Case
    {
        const char* text;
        QStringList rules;    // as written back; empty with an error
        const char* refusal;  // part of the message, or null
    };
    const Case cases[] = {
        {"", {}, nullptr},
        {"drop:3", {"drop:3"}, nullptr},
        {" truncate:1 , oversize:12 ", {"truncate:1", "oversize:12"}, nullptr},
        {"delay:15/7:500", {"delay:15/7:500"}, nullptr},
        {"delay:0/1:1,sync-drop:daily_quote", {"delay:0/1:1", "sync-drop:daily_quote"}, nullptr},
        {"dup-fragments,shuffle-fragments:4294967295", {"dup-fragments", "shuffle-fragments:4294967295"}, nullptr},
        {"drop:0", {}, "drop needs a frame number from 1"},
        {"drop", {}, "drop needs a frame number from 1"},
        {"drop:-2", {}, "drop needs a frame number from 1"},
        {"truncate:x", {}, "truncate needs a frame number from 1"},
        {"oversize:99999999999", {}, "oversize needs a frame number from 1"},
        {"delay:15/7", {}, "delay needs TYPE/SUBTYPE:MS"},
        {"delay:256/7:10", {}, "delay needs TYPE/SUBTYPE:MS"},
        {"delay:15/7:0", {}, "delay needs TYPE/SUBTYPE:MS"},
        {"delay:15/7:600001", {}, "delay needs TYPE/SUBTYPE:MS"},
        {"sync-drop:", {}, "sync-drop needs a table name"},
        {"sync-drop:daily_quote;drop table x", {}, "sync-drop needs a table name"},
        {"dup-fragments:2", {}, "dup-fragments takes no value"},
        {"shuffle-fragments", {}, "shuffle-fragments needs a seed"},
        {"shuffle-fragments:4294967296", {}, "shuffle-fragments needs a seed"},
        {"drop:3,,drop:4", {}, "empty chaos rule"},
        {"drop:3,explode:1", {}, "unknown chaos rule 'explode:1'"},
    };
    for (const Case& c : cases) {
        std::vector<ChaosRule> rules;
        QString error;
        const bool ok = ParseChaosRules(c.text, &rules, &error);
        EXPECT_EQ(ok, c.refusal == nullptr) << c.text;
        if (c.refusal) {
            EXPECT_TRUE(error.contains(c.refusal)) << c.text << ": " << error.toStdString();
            continue;
        }
        QStringList written;
        for (const ChaosRule& rule : rules)
            written << rule.Text();
        EXPECT_EQ(written, c.rules) << c.text;
    }
    // A refused set leaves the rules in force as they were.
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    QString error;
    EXPECT_FALSE(desk.Server().SetChaos("drop:1,bogus", &error));
    EXPECT_TRUE(error.contains("unknown chaos rule 'bogus'")) << error.toStdString();
    auto client = desk.Connect();
    ASSERT_TRUE(client);
    ZebOTCRspInfo reply;
    ASSERT_TRUE(Login(*client, "demo", "demo123", &reply));
    EXPECT_EQ(reply.ResultCode, 4);
}

// drop: half of a table reply, then the link closes. The start ends with one
// error box and one lost-link report; nothing of the broken reply is saved; a
// second broken link leaves no more threads or descriptors than the first;
// the next start brings every table.
TEST(DeskChaos, DropInTheSynchronisationEndsTheStartAndTheNextStartGoesOn)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    DeskServer& desk = client.Desk().Server();
    TargetRecorder targets;
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);

    // Frames of the start's link: the version reply, then one per table reply.
    ASSERT_TRUE(desk.SetChaos("drop:4"));
    const int mark = Log::Mark();
    EXPECT_EQ(RunStart(dialogs), 1);
    ASSERT_FALSE(dialogs.Seen().empty());
    EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
    EXPECT_TRUE(dialogs.Seen()[0].text.contains("连接服务器失败"));
    EXPECT_TRUE(Log::Contains(mark, "Desk server chaos drop:4: frame 4 (15/7"));
    ASSERT_TRUE(Settled(client));
    ASSERT_TRUE(targets.WaitFor("disconnect"));
    ClientTest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(targets.Of("disconnect").size(), 1u);
    EXPECT_EQ(client.Select("select OpCode from sync_log order by OpCode"), QStringList({"7", "8"}));
    EXPECT_EQ(client.Count("daily_quote"), 0);
    EXPECT_EQ(FragmentAssembler::Instance().PendingMessages(), 0);
    const int threads = Steady(Threads);
    const int descriptors = Steady(OpenDescriptors);

    // Once: a second rule set breaks the next link the same way.
    ASSERT_TRUE(desk.SetChaos("drop:2"));
    EXPECT_EQ(RunStart(dialogs), 1);
    ASSERT_TRUE(Settled(client));
    EXPECT_TRUE(WaitUntil([&] { return Threads() == threads && OpenDescriptors() == descriptors; }))
        << Threads() << " threads (" << threads << "), " << OpenDescriptors() << " descriptors (" << descriptors
        << ")";
    EXPECT_TRUE(targets.WaitFor("disconnect", 2));

    ASSERT_TRUE(desk.SetChaos(""));
    desk.ClearReceived();
    EXPECT_EQ(RunStart(dialogs), 0);
    EXPECT_EQ(OfKind(desk, 15, 6).size(), size_t(kTables.size()));
    ExpectTablesEqualTheServers(client);
}

// sync-drop: the link closes halfway through the fragments of the
// securities reply. The incomplete message is dropped with the link, and the
// next start brings it whole.
TEST(DeskChaos, SyncDropLeavesNothingIncompleteAndTheNextStartBringsTheTable)
{
    ClientFixture client(TestDb::Backend::SQLite, AddSecurities);
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    DeskServer& desk = client.Desk().Server();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    ASSERT_TRUE(desk.SetChaos("sync-drop:secu_basic_info"));
    const int mark = Log::Mark();
    EXPECT_EQ(RunStart(dialogs), 1);
    bool halfway = false;
    for (const QString& line : Log::MessagesSince(mark)) {
        const auto m = QRegularExpression("Desk server chaos sync-drop:secu_basic_info: (\\d+) of (\\d+) fragments")
                           .match(line);
        if (m.hasMatch())
            halfway = m.captured(2).toInt() >= 2 && m.captured(1).toInt() == m.captured(2).toInt() / 2;
    }
    EXPECT_TRUE(halfway);
    ASSERT_TRUE(Settled(client));
    EXPECT_TRUE(Log::WaitFor(mark, "1 incomplete messages of the link"));
    EXPECT_EQ(FragmentAssembler::Instance().PendingMessages(), 0);
    EXPECT_EQ(client.Count("secu_basic_info"), 0);
    EXPECT_EQ(client.Count("sync_log"), 0);

    EXPECT_EQ(RunStart(dialogs), 0);
    EXPECT_EQ(client.Count("secu_basic_info"), 1506);
    ExpectTablesEqualTheServers(client);
}

// shuffle-fragments: the fragments of the securities reply come out of
// order; the client joins them in index order.
TEST(DeskChaos, ShuffledFragmentsAreJoinedInOrder)
{
    ClientFixture client(TestDb::Backend::SQLite, AddSecurities);
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    ScriptedDialogs dialogs;
    ASSERT_TRUE(client.Desk().Server().SetChaos("shuffle-fragments:7"));
    const int mark = Log::Mark();
    EXPECT_EQ(RunStart(dialogs), 0);
    bool shuffled = false;
    for (const QString& line : Log::MessagesSince(mark)) {
        const auto m = QRegularExpression("Desk server chaos shuffle-fragments:7: fragments ([0-9,]+) ").match(line);
        if (m.hasMatch()) {
            QStringList inOrder;
            for (int i = 0; i < m.captured(1).split(',').size(); ++i)
                inOrder << QString::number(i);
            shuffled = inOrder.size() >= 2 && m.captured(1) != inOrder.join(',');
        }
    }
    EXPECT_TRUE(shuffled);
    EXPECT_EQ(client.Count("secu_basic_info"), 1506);
    ExpectTablesEqualTheServers(client);
}

// dup-fragments: every fragment of the first table reply comes twice. The
// repeat must neither save the table twice nor move the start on by two
// tables: every table is asked for once.
TEST(DeskChaos, RepeatedFragmentsAreHandledOnce)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    DeskServer& desk = client.Desk().Server();
    ScriptedDialogs dialogs;
    ASSERT_TRUE(desk.SetChaos("dup-fragments"));
    const int mark = Log::Mark();
    EXPECT_EQ(RunStart(dialogs), 0);
    EXPECT_TRUE(Log::Contains(mark, "Desk server chaos dup-fragments: 2 fragments of 15/7"));
    EXPECT_TRUE(Log::Contains(mark, "that message was handled already"));
    const std::vector<DeskReceived> asked = OfKind(desk, 15, 6);
    ASSERT_EQ(asked.size(), size_t(kTables.size()));
    for (int i = 0; i < kTables.size(); ++i)
        EXPECT_TRUE(asked[i].payload.contains(kTables[i].toUtf8())) << kTables[i].toStdString();
    EXPECT_EQ(client.Select("select count(*) from sync_log where OpCode = 7"), QStringList({"1"}));
    ExpectTablesEqualTheServers(client);
}

// delay: the first table reply is held; the start waits for it and goes on.
TEST(DeskChaos, AHeldTableReplyIsWaitedFor)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    ScriptedDialogs dialogs;
    ASSERT_TRUE(client.Desk().Server().SetChaos("delay:15/7:400"));
    const int mark = Log::Mark();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunStart(dialogs), 0);
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_TRUE(Log::Contains(mark, "Desk server chaos delay:15/7:400: frame 2 (15/7"));
    EXPECT_TRUE(Log::Contains(mark, "1 held frames released"));
    ExpectTablesEqualTheServers(client);
}

// truncate, against the desk_server program, in the program's order: the
// start synchronises the tables, then the login goes out on the same link. Its
// reply announces more than it carries and the link closes. The login gets
// the no-connection result once instead of waiting for ever; the next login
// goes out on a new link and succeeds, and the user's information follows it.
TEST(DeskChaos, ATruncatedLoginReplyFailsTheLoginOnceAndTheNextLoginWorks)
{
    QTemporaryDir dir;
    QProcess program;
    // The start's link: the version reply and one reply per table, then the login reply.
    program.start(QStringLiteral(VELK_DESK_SERVER_PROGRAM),
                  {"--port", "0", "--db", dir.filePath("desk.db"), "--log", dir.filePath("log/desk_server"),
                   "--chaos", QString("truncate:%1").arg(kTables.size() + 2)});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    static const QRegularExpression line(R"(^desk_server listening on 127\.0\.0\.1:(\d+)$)",
                                         QRegularExpression::MultilineOption);
    QByteArray out;
    uint16_t port = 0;
    while (!port) {
        const auto m = line.match(QString::fromUtf8(out));
        if (m.hasMatch())
            port = static_cast<uint16_t>(m.captured(1).toUInt());
        else if (!program.waitForReadyRead(kWaitMs))
            break;
        out += program.readAllStandardOutput();
    }
    ASSERT_NE(port, 0) << program.readAllStandardError().toStdString();

    ClientFixture client(TestDb::Backend::SQLite, {}, port);
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    TargetRecorder targets;
    ScriptedDialogs dialogs;
    EXPECT_EQ(RunStart(dialogs), 0);
    ASSERT_TRUE(client.App().IsConnected());
    ExpectTablesEqualTheServers(dir.filePath("desk.db"));

    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login"));
    ASSERT_TRUE(WaitUntil([&] { return !client.App().IsConnected(); }));
    ClientTest::PumpUntil([] { return false; }, 100);
    ASSERT_EQ(targets.Of("login").size(), 1u);
    EXPECT_EQ(targets.Of("login")[0].info.ResultCode, 8);
    EXPECT_EQ(targets.Of("disconnect").size(), 1u);
    EXPECT_TRUE(client.App().GetUserInfo().UserID.isEmpty());

    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login", 2));
    EXPECT_EQ(targets.Of("login")[1].info.ResultCode, 4);
    EXPECT_TRUE(WaitUntil([&] { return client.App().GetUserInfo().UserID == "demo"; }));
    EXPECT_TRUE(client.App().IsConnected());
    EXPECT_EQ(targets.Of("disconnect").size(), 1u);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    EXPECT_EQ(program.exitCode(), 0);
}

// oversize, against the in-process server: a pushed fill whose frame
// announces 65535 bytes ends the link on the client's side; the fill is not
// booked. The fill pushed again after the reconnect is booked once, with the
// one before it not booked twice.
TEST(DeskChaos, AnOversizeFrameEndsTheLinkAndPushesAfterTheReconnectAreBookedOnce)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    TargetRecorder targets;
    ClientTest::ClientOptions options;
    options.port = desk.Server().Port();
    ClientTest::ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    OTCClient::ClearHandledTrades();
    // The login's link sends the login reply, the user's information and the
    // black list; the second fill after them is frame 5.
    ASSERT_TRUE(desk.Server().SetChaos("oversize:5"));
    int mark = Log::Mark();
    Login(MakeLoginRequest("demo", "demo123"));
    ASSERT_TRUE(targets.WaitFor("login"));
    ASSERT_TRUE(Log::WaitFor(mark, "PushMessageInQueue:type: 16, subtype: 7"));
    ASSERT_TRUE(WaitUntil([&] { return env.App().GetUserInfo().UserID == "demo"; }));

    auto fill = [](int number, int quantity) {
        Trade trade;
        trade.TradeNo = number;
        trade.OrderId = number;
        trade.Account = 1001;
        trade.Instrument = 180000000000600000LL;
        trade.MatchedQuantity = quantity;
        trade.MatchedPrice = 6.6;
        return trade;
    };
    const Trade first = fill(91001, 100), second = fill(91002, 200), third = fill(91003, 300);
    ASSERT_EQ(desk.Server().PushTrade(first), 1);
    ASSERT_TRUE(targets.WaitFor("deals", 1));
    mark = Log::Mark();
    ASSERT_EQ(desk.Server().PushTrade(second), 1);
    ASSERT_TRUE(WaitUntil([&] { return !env.App().IsConnected(); }));
    EXPECT_TRUE(Log::Contains(mark, "announces 65535 bytes"));
    ASSERT_TRUE(targets.WaitFor("disconnect"));
    ASSERT_TRUE(WaitUntil([&] { return desk.Server().SessionCount() == 0; }));

    // "重新连接": the stored login goes out on a new link.
    EnsureConnected();
    ASSERT_TRUE(targets.WaitFor("login", 2));
    EXPECT_EQ(targets.Of("login")[1].info.ResultCode, 4);
    ASSERT_TRUE(desk.Server().WaitForSessions(1, kWaitMs));
    for (const Trade& trade : {first, second, third})
        ASSERT_EQ(desk.Server().PushTrade(trade), 1);
    ASSERT_TRUE(targets.WaitFor("deals", 3));
    ClientTest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(targets.Of("deals").size(), 3u);
    EXPECT_EQ(targets.Of("disconnect").size(), 1u);
}

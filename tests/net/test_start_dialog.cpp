#include "LoginTestSupport.h"

#include "app/ServerTableSync.h"
#include "app/StatementFaults.h"
#include "foundation/PackedDateTime.h"
#include "net/ApplicationOTC_Client.h"
#include "net/MessageBox_Timeout.h"
#include "net/PanelStart.h"
#include "net/ProtocolJson.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "tools/desk_server/DeskDemoMarket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QTimerEvent>

#include <atomic>
#include <thread>

using namespace NetTest;
using TestDb::Backend;

namespace {

const QStringList kTables = {"secu_basic_info", "vanilla_evaluation", "daily_quote",   "daily_quote_index",
                             "correlation",     "trade_calendar_list", "trade_calendar"};

QByteArray ReadFixture(const char* name)
{
    QFile file(QString(VELK_TEST_DATA_DIR) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<DeskReceived> OfKind(DeskServer& server, uint8_t type, uint8_t subtype)
{
    std::vector<DeskReceived> found;
    for (const DeskReceived& r : server.Received())
        if (r.type == type && r.subtype == subtype)
            found.push_back(r);
    return found;
}

// The start of a synchronisation that goes on after a time alone.
SyncPoint From(const QString& time)
{
    return SyncPoint{time, {}};
}

// 00:00:00 of the Sunday before today.
QString WeekStart()
{
    const QDate today = GetTodayDate();
    return today.addDays(-today.dayOfWeek()).toString("yyyy-MM-dd") + " 00:00:00";
}

// The newest secu_basic_info row of a desk server's file as a sync resumes
// after it: its time and key. The month's index future is the newest: it is
// stamped when the file is made.
SyncPoint NewestSecurity(const QString& file)
{
    SyncPoint point;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_newest");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec("select OpDatetime, InnerCode from secu_basic_info order by OpDatetime desc, "
                                "InnerCode desc limit 1") &&
            q.next())
            point = SyncPoint{q.value(0).toString(), q.value(1).toString()};
    }
    QSqlDatabase::removeDatabase("desk_newest");
    return point;
}

class StartDialogFlow : public ::testing::TestWithParam<Backend>
{
};

// The fragments of a 15/7 reply, as a server sends them.
QByteArray FragmentedReply(const QByteArray& message, int64_t sendTime)
{
    const int count = message.size() / 65508 + 1;
    QByteArray frames;
    for (int i = 0; i < count; ++i)
        frames += Frame(15, 7, FragmentPayload(i, count, message.size(), sendTime, message.mid(i * 65508, 65508)));
    return frames;
}

// A server that answers the version check and the first `answered` table
// requests (from the desk server's data), then closes the link or goes quiet.
class FailingSyncServer
{
public:
    FailingSyncServer(uint16_t deskPort, int answered, bool closes) : deskPort(deskPort), answered(answered), closes(closes) {}
    ~FailingSyncServer() { Finish(); }
    uint16_t Port() const { return peer.Port(); }
    void Begin() { thread = std::thread([this] { Run(); }); }
    void Finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    // What went wrong in the server's thread, empty when nothing.
    QString Trouble() const { return trouble; }
    int TablesAnswered() const { return tablesAnswered; }

private:
    void Run()
    {
        RecordingClient desk("127.0.0.1", deskPort);
        desk.Connect();
        if (!WaitUntil([&] { return desk.IsConnected(); }) || !peer.Accept()) {
            trouble = "no link";
            return;
        }
        while (!stop) {
            uint8_t type = 0, subtype = 0;
            QByteArray payload;
            if (!peer.ReadFrame(&type, &subtype, &payload, 100))
                continue;
            if (type == 0 && subtype == 0) {
                peer.Send(Frame(0, 1, R"({"status":"1","isRequiredUpdated":"0"})"));
            } else if (type == 15 && subtype == 6) {
                if (tablesAnswered == answered) {
                    if (closes)
                        peer.CloseClient();
                    while (!stop)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return;
                }
                QByteArray reply;
                if (!desk.PushMessageInQueue(15, 6, payload.size(), payload.constData()) ||
                    !desk.WaitFragmented(15, 7, &reply)) {
                    trouble = "desk server did not answer";
                    return;
                }
                peer.Send(FragmentedReply(reply, 1700000000000LL + tablesAnswered));
                ++tablesAnswered;
            }
        }
    }

    ScriptedPeer peer;
    const uint16_t deskPort;
    const int answered;
    const bool closes;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> tablesAnswered{0};
    QString trouble;
};

struct SyncFailure
{
    const char* name;
    bool closes;
    int watchdogMs;  // 0: the real period
};

class StartDialogSyncFailure : public ::testing::TestWithParam<SyncFailure>
{
};

} // namespace

// A start against the desk server: the version check, then each table from
// its start time, the rows written and each batch recorded in sync_log.
TEST_P(StartDialogFlow, ChecksTheVersionAndSynchronisesEveryTable)
{
    VELK_NEED_BACKEND(GetParam());
    ClientFixture client(GetParam());
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    const int mark = Log::Mark();
    {
        PanelStart start;
        RunUntilClosed(&start);
        EXPECT_EQ(start.StatusText(), "更新数据完成");
        EXPECT_EQ(start.ProgressValue(), 100);
        EXPECT_EQ(start.BarLabelText(), "更新数据完成");
        EXPECT_EQ(start.LabelText(), "更新数据");
        EXPECT_FALSE(start.ProgressTimerActive());
        EXPECT_EQ(start.WatchdogTimerId(), -1);
        EXPECT_FALSE(start.WaitingForVersion());
    }
    EXPECT_TRUE(client.App().IsStartupAllowed());

    DeskServer& desk = client.Desk().Server();
    const std::vector<DeskReceived> all = desk.Received();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].type, 3);
    EXPECT_EQ(all[0].subtype, 1);
    EXPECT_EQ(all[0].payload, QByteArray::fromHex("01000000ffffffff"));
    EXPECT_EQ(all[1].type, 0);
    EXPECT_EQ(all[1].subtype, 0);
    const QByteArray versionCheck = ReadFixture("version_check_request.json");
    ASSERT_FALSE(versionCheck.isEmpty());
    EXPECT_EQ(all[1].payload, versionCheck);

    const std::vector<DeskReceived> requests = OfKind(desk, 15, 6);
    ASSERT_EQ(requests.size(), size_t(kTables.size()));
    for (int i = 0; i < kTables.size(); ++i) {
        const QString since = kTables[i] == "vanilla_evaluation" ? WeekStart() : "2020-01-01 00:00:00";
        EXPECT_EQ(requests[i].payload, RequestPayload(SyncRequest(kTables[i], From(since), 2000)))
            << kTables[i].toStdString();
        EXPECT_FALSE(requests[i].payload.contains("isNotCheckLimit")) << kTables[i].toStdString();
        EXPECT_TRUE(Log::Contains(mark, QString("Start to load %1 > '%2' from server").arg(kTables[i], since)));
    }

    const struct
    {
        const char* table;
        int rows;
    } counts[] = {{"secu_basic_info", 6}, {"vanilla_evaluation", 2}, {"daily_quote", 4}, {"daily_quote_index", 2},
                  {"correlation", 2},     {"trade_calendar_list", 1}, {"trade_calendar", 3}};
    for (const auto& c : counts) {
        EXPECT_EQ(client.Count(c.table), c.rows) << c.table;
        EXPECT_TRUE(Log::Contains(mark, QString("[Success] to load %1[%2] (Server Status: 1)").arg(c.table).arg(c.rows)))
            << c.table;
    }
    EXPECT_EQ(client.Select("select SecuName, Close, OpDatetime from daily_quote where SecuCode = '600000.SH'"),
              QStringList({"浦发银行|6.63|2024-01-02 16:00:00"}));
    EXPECT_EQ(client.Select("select InnerCode, SecuName from secu_basic_info where SecuCode = '600000'"),
              QStringList({"180000000000600000|浦发银行"}));

    const QStringList log =
        client.Select("select OpCode, RecordDatetime, Remark from sync_log where OpCode <> 8 order by OpCode");
    const SyncPoint newest = NewestSecurity(client.Desk().DataFile());
    EXPECT_EQ(newest.key, QString::number(DemoIndexFuture("000300.SH")->instrument));
    EXPECT_EQ(log, QStringList({"7|" + newest.time + "|Load the secu_basic_info From Server with data size 6",
                                "9|2024-01-03 16:00:00|Load the daily_quote From Server with data size 4",
                                "10|2024-01-03 16:30:00|Load the daily_quote_index From Server with data size 2",
                                "11|2024-01-02 17:00:00|Load the correlation From Server with data size 2",
                                "12|2023-12-01 09:00:00|Load the trade_calendar From Server with data size 3",
                                "13|2023-12-01 09:00:00|Load the trade_calendar_list From Server with data size 1"}));
    EXPECT_EQ(client.Select("select Remark from sync_log where OpCode = 8"),
              QStringList({"Load the vanilla_evaluation From Server with data size 2"}));

    // The next start asks from the recorded times, after the key of the last
    // row of that time, and finds nothing new.
    desk.ClearReceived();
    ASSERT_TRUE(client.Restart());
    {
        PanelStart again;
        RunUntilClosed(&again);
    }
    const std::vector<DeskReceived> second = OfKind(desk, 15, 6);
    ASSERT_EQ(second.size(), size_t(kTables.size()));
    EXPECT_EQ(second[2].payload, RequestPayload(SyncRequest(
                                     "daily_quote", SyncPoint{"2024-01-03 16:00:00", "'20240103','000905.SH'"}, 2000)));
    EXPECT_EQ(second[6].payload, RequestPayload(SyncRequest(
                                     "trade_calendar", SyncPoint{"2023-12-01 09:00:00", "'CAL_CNY','20240103'"}, 2000)));
    EXPECT_EQ(client.Count("sync_log"), 7);
    EXPECT_EQ(client.Count("daily_quote"), 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, StartDialogFlow, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

// A server table larger than one request: its extra rows share one change
// time (a bulk load) or each have their own. Every start brings one batch of at
// most 2000 rows, oldest first in fragmented replies, and the table arrives
// whole in as many starts as it has batches, no row asked for twice. A row of
// the shared time changed on the server while the rest is still to come
// arrives again; one changed after the last batch arrives at the next start.
struct LargeChange
{
    const char* name;
    Backend backend;
    int extra;    // rows besides the 6 of the demo data, all older than those
    int perTime;  // rows sharing one change time
    int starts;   // ceil((extra + 6 + 1) / 2000)
};

class StartDialogLargeChange : public ::testing::TestWithParam<LargeChange>
{
};

TEST_P(StartDialogLargeChange, ArrivesWholeOverSeveralStartsWithNoRowAskedForTwice)
{
    const LargeChange c = GetParam();
    VELK_NEED_BACKEND(c.backend);
    ClientFixture client(c.backend, [&c](QSqlDatabase& db) {
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO secu_basic_info VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        // The newer a row, the smaller its key: the database's own order is
        // not the change order.
        for (int i = 0; i < c.extra; ++i) {
            const QDateTime op = QDateTime(QDate(2023, 6, 1), QTime(9, 0)).addSecs(i / c.perTime);
            for (const QVariant& v :
                 QVariantList{200000000000000000LL + c.extra - i, "股票", QString::number(300000 + i), "SZ",
                              QString("测试证券%1").arg(i), "CS", 0.0, 1, 0.01, 0, op.toString("yyyy-MM-dd hh:mm:ss")})
                q.addBindValue(v);
            q.exec();
        }
        db.commit();
    });
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    const int total = c.extra + 6;
    const auto changeOnServer = [&](const QString& code, const QString& name, const QString& time) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_change");
            db.setDatabaseName(client.Desk().DataFile());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            q.prepare("UPDATE secu_basic_info SET SecuName = ?, OpDatetime = ? WHERE SecuCode = ?");
            q.addBindValue(name);
            q.addBindValue(time);
            q.addBindValue(code);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            ASSERT_EQ(q.numRowsAffected(), 1);
        }
        QSqlDatabase::removeDatabase("desk_change");
    };
    // Rows received over all starts, from the batches' log rows.
    const auto received = [&] {
        int rows = 0;
        for (const QString& remark : client.Select("select Remark from sync_log where OpCode = 7"))
            rows += remark.section(' ', -1).toInt();
        return rows;
    };

    int mark = Log::Mark();
    for (int start = 1; start <= c.starts; ++start) {
        if (start > 1) {
            ASSERT_TRUE(client.Restart());
        }
        {
            PanelStart panel;
            RunUntilClosed(&panel);
        }
        EXPECT_EQ(client.Count("secu_basic_info"), std::min(total, start * 2000)) << "start " << start;
        if (start == 1) {
            // The reply was larger than one frame.
            bool fragmented = false;
            for (const QString& m : Log::MessagesSince(mark)) {
                const auto match =
                    QRegularExpression(R"(Desk server: 2000 rows of secu_basic_info to .* \((\d+) bytes\))").match(m);
                if (match.hasMatch())
                    fragmented = match.captured(1).toInt() > 65508;
            }
            EXPECT_TRUE(fragmented);
            // The newest extra row received so far leaves its change time.
            const QString moved = client.Select("select SecuCode from secu_basic_info where SecuCode like '3%' "
                                                "order by InnerCode limit 1").value(0);
            ASSERT_FALSE(moved.isEmpty());
            changeOnServer(moved, "改名一", "2024-06-01 00:00:00");
        }
    }
    EXPECT_EQ(client.Count("secu_basic_info"), total);
    EXPECT_EQ(received(), total + 1);
    EXPECT_EQ(client.Select("select count(*) from secu_basic_info where SecuName = '改名一'"), QStringList({"1"}));

    // A later change: after the newest row, the month's future stamped when the file was made.
    const QString later = QDateTime::fromString(NewestSecurity(client.Desk().DataFile()).time, "yyyy-MM-dd hh:mm:ss")
                              .addSecs(3600)
                              .toString("yyyy-MM-dd hh:mm:ss");
    changeOnServer("300000", "改名二", later);
    ASSERT_TRUE(client.Restart());
    {
        PanelStart panel;
        RunUntilClosed(&panel);
    }
    EXPECT_EQ(client.Count("secu_basic_info"), total);
    EXPECT_EQ(received(), total + 2);
    EXPECT_EQ(client.Select("select SecuName from secu_basic_info where SecuCode = '300000'"),
              QStringList({"改名二"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartDialogLargeChange,
                         ::testing::Values(LargeChange{"OneTimeSQLite", Backend::SQLite, 5000, 5000, 3},
                                           LargeChange{"OneTimeMariaDB", Backend::MariaDB, 5000, 5000, 3},
                                           LargeChange{"DistinctTimes", Backend::SQLite, 20000, 1, 11}),
                         [](const ::testing::TestParamInfo<LargeChange>& info) { return info.param.name; });

// One server row that the local table refuses (NULL in its key column) is
// skipped with one log line; the rest of the table arrives over the starts
// as if it were not there.
class StartDialogRefusedRow : public ::testing::TestWithParam<Backend>
{
};

TEST_P(StartDialogRefusedRow, NeverBlocksTheTable)
{
    VELK_NEED_BACKEND(GetParam());
    constexpr int kExtra = 2501;  // besides the demo entry; one has no name
    ClientFixture client(GetParam(), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        // The server's own table allows what the local one refuses.
        for (const char* sql :
             {"CREATE TABLE loose_list (name TEXT, region TEXT, financialcenter TEXT, Exchange TEXT, "
              "OpDatetime TEXT NOT NULL, PRIMARY KEY (name))",
              "INSERT INTO loose_list SELECT name, region, financialcenter, Exchange, OpDatetime "
              "FROM trade_calendar_list",
              "DROP TABLE trade_calendar_list", "ALTER TABLE loose_list RENAME TO trade_calendar_list"})
            ASSERT_TRUE(q.exec(sql)) << sql << ": " << q.lastError().text().toStdString();
        db.transaction();
        q.prepare("INSERT INTO trade_calendar_list VALUES (?, '中国', '上海', 'SSE', ?)");
        for (int i = 0; i < kExtra; ++i) {
            const QString name = QString("CAL_%1").arg(i, 4, 10, QChar('0'));
            q.addBindValue(i == 1200 ? QVariant(QVariant::String) : QVariant(name));
            q.addBindValue(QDateTime(QDate(2023, 6, 1), QTime(9, 0)).addSecs(i).toString("yyyy-MM-dd hh:mm:ss"));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        db.commit();
    });
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    const int mark = Log::Mark();
    for (int start = 1; start <= 3; ++start) {
        if (start > 1) {
            ASSERT_TRUE(client.Restart());
        }
        PanelStart panel;
        RunUntilClosed(&panel);
    }
    EXPECT_EQ(client.Count("trade_calendar_list"), kExtra);
    EXPECT_EQ(client.Count("trade_calendar"), 3) << "the demo calendar's days still arrive";
    int skipped = 0;
    for (const QString& m : Log::MessagesSince(mark))
        if (m.contains("Skipped a 'trade_calendar_list' row that the local table refuses (key NULL)"))
            ++skipped;
    EXPECT_EQ(skipped, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, StartDialogRefusedRow, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

// Runs statements on the desk server's data file beside the running server.
void ChangeOnServer(ClientFixture& client, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_change");
        db.setDatabaseName(client.Desk().DataFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql : statements)
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase("desk_change");
}

int ServerCount(ClientFixture& client, const QString& table)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_count");
        db.setDatabaseName(client.Desk().DataFile());
        QSqlQuery q(db);
        if (db.open() && q.exec("select count(*) from " + table) && q.next())
            count = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("desk_count");
    return count;
}

int CountContaining(const QStringList& lines, const QString& text)
{
    int found = 0;
    for (const QString& line : lines)
        if (line.contains(text))
            ++found;
    return found;
}

// Calendar days whose list entry never reaches the local database (none on
// the server, or one the local list refuses: no region) are skipped with one
// line each where the local table enforces the reference (MariaDB), once the
// list's reply is empty; until then (the list brought rows, more may follow)
// only those days wait a start, said in one warning, and the days whose
// entry is there are stored at once: a planned wait is no failure. The good
// days, a new calendar's, and the later ones of the next starts all arrive.
class StartDialogOrphanDay : public ::testing::TestWithParam<Backend>
{
};

TEST_P(StartDialogOrphanDay, IsSkippedAndTheCalendarGoesOn)
{
    VELK_NEED_BACKEND(GetParam());
    const bool enforced = GetParam() == Backend::MariaDB;
    ClientFixture client(GetParam(), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        for (const char* sql :
             {"INSERT INTO trade_calendar_list VALUES ('CAL_NEW', '中国', '深圳', 'SZSE', '2024-01-05 09:00:00')",
              "INSERT INTO trade_calendar_list VALUES ('CAL_NOREGION', NULL, '上海', 'SSE', '2024-01-05 09:00:00')",
              "INSERT INTO trade_calendar VALUES ('CAL_NEW', '20240105', '是', '', '2024-01-05 10:00:00')",
              "INSERT INTO trade_calendar VALUES ('CAL_GONE', '20240105', '是', '', '2024-01-05 10:00:00')",
              "INSERT INTO trade_calendar VALUES ('CAL_NOREGION', '20240105', '是', '', '2024-01-05 10:00:00')",
              "INSERT INTO trade_calendar VALUES ('CAL_CNY', '20240104', '是', '', '2024-01-05 11:00:00')"})
            ASSERT_TRUE(q.exec(sql)) << sql << ": " << q.lastError().text().toStdString();
    });
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    const int serverDays = ServerCount(client, "trade_calendar");
    const int orphans = enforced ? 2 : 0;
    const int mark = Log::Mark();
    const auto start = [&] {
        PanelStart panel;
        RunUntilClosed(&panel);
    };

    start();
    // The list's reply held rows: where the reference is enforced the orphans wait.
    EXPECT_EQ(client.Count("trade_calendar"), serverDays - orphans);
    EXPECT_EQ(client.Select("select date from trade_calendar where calendarname = 'CAL_NEW'"),
              QStringList({"20240105"}));
    ASSERT_TRUE(client.Restart());
    start();
    EXPECT_EQ(client.Count("trade_calendar"), serverDays - orphans);
    EXPECT_EQ(client.Select("select date from trade_calendar where calendarname = 'CAL_NEW'"),
              QStringList({"20240105"}));
    EXPECT_EQ(client.Select("select count(*) from trade_calendar where calendarname = 'CAL_GONE'"),
              QStringList({enforced ? "0" : "1"}));

    ChangeOnServer(client, {"INSERT INTO trade_calendar VALUES ('CAL_CNY', '20240108', '是', '', '2024-01-08 09:00:00')",
                            "INSERT INTO trade_calendar VALUES ('CAL_NEW', '20240108', '是', '', '2024-01-08 09:00:00')"});
    for (int next = 3; next <= 4; ++next) {
        ASSERT_TRUE(client.Restart());
        start();
    }
    EXPECT_EQ(client.Count("trade_calendar"), serverDays + 2 - orphans);
    EXPECT_EQ(client.Select("select date from trade_calendar where calendarname = 'CAL_NEW' order by date"),
              QStringList({"20240105", "20240108"}));

    const QStringList lines = Log::MessagesSince(mark);
    EXPECT_EQ(CountContaining(lines, "Skipped a 'trade_calendar' row that the local table refuses (key "
                                     "'CAL_GONE','20240105')"),
              enforced ? 1 : 0);
    EXPECT_EQ(CountContaining(lines, "Skipped a 'trade_calendar' row that the local table refuses (key "
                                     "'CAL_NOREGION','20240105')"),
              enforced ? 1 : 0);
    EXPECT_EQ(CountContaining(lines, "2 'trade_calendar' rows name 'trade_calendar_list' rows this database lacks "
                                     "yet (the first, key 'CAL_GONE','20240105'): they wait for the next start"),
              enforced ? 1 : 0);
    EXPECT_EQ(CountContaining(lines, "[Fail] to load trade_calendar"), 0);
    EXPECT_EQ(CountContaining(lines, "[Success] to load trade_calendar["), 4);
    EXPECT_EQ(CountContaining(lines, "sql error"), 0) << lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, StartDialogOrphanDay, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

// A server that sends fewer rows than the client asks for (its own cap) and
// says nothing of it: rows sharing one change time still all arrive, a batch
// a start, each row once.
class StartDialogServerCap : public ::testing::TestWithParam<Backend>
{
};

TEST_P(StartDialogServerCap, EveryRowOfOneChangeTimeArrives)
{
    VELK_NEED_BACKEND(GetParam());
    constexpr int kCap = 6;
    constexpr int kExtra = 20;  // older than the demo rows, all changed at one time
    DeskServerOptions options;
    options.maxSyncRows = kCap;
    ClientFixture client(
        GetParam(),
        [](QSqlDatabase& db) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO secu_basic_info VALUES (?,?,?,?,?,?,?,?,?,?,?)");
            for (int i = 0; i < kExtra; ++i) {
                for (const QVariant& v : QVariantList{200000000000000000LL + kExtra - i, "股票",
                                                      QString::number(300000 + i), "SZ", QString("测试证券%1").arg(i),
                                                      "CS", 0.0, 1, 0.01, 0, "2023-06-01 09:00:00"})
                    q.addBindValue(v);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        },
        -1, options);
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    const int total = ServerCount(client, "secu_basic_info");
    ASSERT_GT(total, kExtra);
    const int starts = (total + kCap - 1) / kCap + 1;  // the last one finds nothing new
    for (int start = 1; start <= starts; ++start) {
        if (start > 1) {
            ASSERT_TRUE(client.Restart());
        }
        PanelStart panel;
        RunUntilClosed(&panel);
        EXPECT_EQ(client.Count("secu_basic_info"), std::min(total, start * kCap)) << "start " << start;
    }
    int received = 0;
    for (const QString& remark : client.Select("select Remark from sync_log where OpCode = 7"))
        received += remark.section(' ', -1).toInt();
    EXPECT_EQ(received, total);
}

INSTANTIATE_TEST_SUITE_P(Backends, StartDialogServerCap, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

// A server that caps its replies below the client's limit and a calendar
// list longer than one capped reply: a list reply with rows, however few,
// does not make the list whole. Days naming entries still to come (and days
// naming none at all) wait while the list brings rows; once its reply is
// empty the days arrive a batch a start, every good day, and the days without
// an entry are skipped where the local table enforces the reference.
class StartDialogCappedList : public ::testing::TestWithParam<Backend>
{
};

TEST_P(StartDialogCappedList, LeavesNoCalendarDayBehind)
{
    VELK_NEED_BACKEND(GetParam());
    const bool enforced = GetParam() == Backend::MariaDB;
    constexpr int kCap = 50;
    constexpr int kCalendars = 60;  // besides the demo's CAL_CNY: the list comes in 50 + 11 rows
    DeskServerOptions options;
    options.maxSyncRows = kCap;
    ClientFixture client(
        GetParam(),
        [](QSqlDatabase& db) {
            QSqlQuery q(db);
            db.transaction();
            // Entries older than the demo's; their days newer, the last entries' days first.
            for (int i = 0; i < kCalendars; ++i) {
                const QString name = QString("CAL_%1").arg(i, 4, 10, QChar('0'));
                const QDateTime listed = QDateTime(QDate(2023, 6, 1), QTime(9, 0)).addSecs(i);
                const QDateTime day = QDateTime(QDate(2023, 7, 1), QTime(9, 0)).addSecs(kCalendars - 1 - i);
                q.prepare("INSERT INTO trade_calendar_list VALUES (?, '中国', '上海', 'SSE', ?)");
                q.addBindValue(name);
                q.addBindValue(listed.toString("yyyy-MM-dd hh:mm:ss"));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                q.prepare("INSERT INTO trade_calendar VALUES (?, '20240105', '是', '', ?)");
                q.addBindValue(name);
                q.addBindValue(day.toString("yyyy-MM-dd hh:mm:ss"));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
            // Two days of a calendar the server does not list, among the first capped batch of days.
            for (const char* date : {"20240104", "20240105"}) {
                q.prepare("INSERT INTO trade_calendar VALUES ('CAL_GONE', ?, '是', '', '2023-07-01 09:00:30')");
                q.addBindValue(date);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
            db.commit();
        },
        -1, options);
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    const int listed = ServerCount(client, "trade_calendar_list");
    const int serverDays = ServerCount(client, "trade_calendar");
    ASSERT_EQ(listed, kCalendars + 1);
    const int goodDays = serverDays - 2;
    ASSERT_GT(goodDays, kCap);

    // The list in two capped replies and an empty one (the days wait), then
    // the days in two batches: five starts (the old rule, whole at fewer than
    // 2000 rows, dropped the days of the 11 entries of the second list reply).
    const int mark = Log::Mark();
    for (int start = 1; start <= 5; ++start) {
        if (start > 1) {
            ASSERT_TRUE(client.Restart());
        }
        PanelStart panel;
        RunUntilClosed(&panel);
    }
    EXPECT_EQ(client.Count("trade_calendar_list"), listed);
    EXPECT_EQ(client.Select("select count(*) from trade_calendar where calendarname <> 'CAL_GONE'"),
              QStringList({QString::number(goodDays)}));
    EXPECT_EQ(client.Select("select count(*) from trade_calendar where calendarname = 'CAL_GONE'"),
              QStringList({enforced ? "0" : "2"}));
    EXPECT_EQ(CountContaining(Log::MessagesSince(mark), "Skipped a 'trade_calendar' row that the local table "
                                                        "refuses (key 'CAL_GONE',"),
              enforced ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, StartDialogCappedList, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

// The desk server's calendar of market days (the last open day of 2022 to
// three years on, 1,800-odd days): a start takes every day of it. Its open
// days once went with no 备注 (NULL), which both local tables refuse: a desk
// knew only the days its own file held, and a term past them had no year.
class StartDialogMarketCalendar : public ::testing::TestWithParam<Backend>
{
};

TEST_P(StartDialogMarketCalendar, TakesEveryServedDay)
{
    VELK_NEED_BACKEND(GetParam());
    DeskServerOptions options;
    options.demoMarketDays = true;
    ClientFixture client(GetParam(), {}, -1, options);
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    const int serverDays = ServerCount(client, "trade_calendar");
    ASSERT_GT(serverDays, 1500);
    const int mark = Log::Mark();
    PanelStart panel;
    RunUntilClosed(&panel);
    EXPECT_EQ(client.Select("select count(*) from trade_calendar"), QStringList({QString::number(serverDays)}));
    EXPECT_EQ(CountContaining(Log::MessagesSince(mark), "Skipped a 'trade_calendar' row"), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, StartDialogMarketCalendar, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

// The server requires an update: the notice closes itself, UPDATER starts from
// the installation directory with the download address and the program name,
// and nothing is synchronised.
TEST(StartDialog, AnUpdateStartsTheUpdaterAndSkipsTheSynchronisation)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    client.Desk().Server().SetVersionReply(true, "http://127.0.0.1:9/releases/latest.zip");

    QTemporaryDir install;
    const QString record = install.filePath("updater-started.txt");
    {
        QFile script(install.filePath("UPDATER"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '%1.part'\n"
                             "mv '%1.part' '%1'\n")
                         .arg(record)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    PanelStart::SetInstallationDir(install.path());
    PanelStart::ForgetUpdaterStart();  // one start per process: this test's own

    ScriptedDialogs dialogs;
    dialogs.Then([](const Dialogs::Request& request) {
        auto* notice = qobject_cast<MessageBox_Timeout*>(request.dialog);
        EXPECT_NE(notice, nullptr);
        if (notice) {
            EXPECT_EQ(notice->text(), "检测到新版本，启动更新程序");
            EXPECT_EQ(notice->icon(), QMessageBox::Information);
            EXPECT_EQ(notice->standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(notice->Timeout(), 2);
            EXPECT_TRUE(notice->AutoClose());
            EXPECT_EQ(notice->parentWidget(), nullptr);
        }
        return Dialogs::Answer();
    });
    const int mark = Log::Mark();
    {
        PanelStart start;
        RunUntilClosed(&start);
        EXPECT_TRUE(start.WaitingForVersion());
        EXPECT_EQ(start.ProgressValue(), 100);
    }
    PanelStart::SetInstallationDir(QString());
    PanelStart::ForgetUpdaterStart();
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_FALSE(client.App().IsStartupAllowed());
    EXPECT_TRUE(OfKind(client.Desk().Server(), 15, 6).empty());
    EXPECT_TRUE(Log::Contains(mark, QString("Start %1/UPDATER with params: [http://127.0.0.1:9/releases/latest.zip]")
                                        .arg(install.path())));

    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }));
    QFile started(record);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(started.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({QDir(install.path()).canonicalPath(), "http://127.0.0.1:9/releases/latest.zip",
                                  "Velk_Personal"}));
}

// The server closes the link, or stops answering, after two of the seven
// tables: the start ends as a failed connect does (the error box, the login
// may follow), the two saved tables keep their sync_log, and the next start
// goes on from there without losing or doubling rows.
TEST_P(StartDialogSyncFailure, EndsTheStartAndTheNextStartGoesOn)
{
    const SyncFailure& c = GetParam();
    DeskFixture source;  // the failing server's data: the demo data, as the client's desk server has
    ASSERT_TRUE(source.ok());
    FailingSyncServer server(source.Server().Port(), 2, c.closes);
    ClientFixture client(Backend::SQLite, {}, server.Port());
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    server.Begin();
    PanelStart::SetWatchdogPeriodMs(c.watchdogMs);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    const int mark = Log::Mark();
    {
        PanelStart start;
        RunUntilClosed(&start, {}, 30000);
        EXPECT_EQ(start.WatchdogTimerId(), -1);
    }
    PanelStart::SetWatchdogPeriodMs(0);
    server.Finish();
    EXPECT_TRUE(server.Trouble().isEmpty()) << server.Trouble().toStdString();
    EXPECT_EQ(server.TablesAnswered(), 2);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
    EXPECT_TRUE(dialogs.Seen()[0].text.contains("连接服务器失败"));
    EXPECT_TRUE(Log::Contains(mark, "Update failed, Widget is auto closed."));
    EXPECT_TRUE(client.App().IsStartupAllowed());
    EXPECT_EQ(client.Select("select OpCode from sync_log order by OpCode"), QStringList({"7", "8"}));
    EXPECT_EQ(client.Count("secu_basic_info"), 6);
    EXPECT_EQ(client.Count("vanilla_evaluation"), 2);
    EXPECT_EQ(client.Count("daily_quote"), 0);

    DeskServer& desk = client.Desk().Server();
    desk.ClearReceived();
    // The next start finds the server back.
    {
        QFile config(client.WorkDir() + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(config.readAll());
        config.close();
        const QString link = "[OTC_KR]\nserver=127.0.0.1\nport=%1\n";
        text.replace(link.arg(server.Port()), link.arg(desk.Port()));
        ASSERT_TRUE(text.contains(QString("port=%1").arg(desk.Port())));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(text.toUtf8());
    }
    ASSERT_TRUE(client.Restart());
    {
        PanelStart again;
        RunUntilClosed(&again);
        EXPECT_EQ(again.StatusText(), "更新数据完成");
    }
    const std::vector<DeskReceived> requests = OfKind(desk, 15, 6);
    ASSERT_EQ(requests.size(), size_t(kTables.size()));
    EXPECT_EQ(requests[0].payload,
              RequestPayload(SyncRequest("secu_basic_info", NewestSecurity(source.DataFile()), 2000)));
    EXPECT_EQ(requests[2].payload, RequestPayload(SyncRequest("daily_quote", From("2020-01-01 00:00:00"), 2000)));
    const struct
    {
        const char* table;
        int rows;
    } counts[] = {{"secu_basic_info", 6}, {"vanilla_evaluation", 2}, {"daily_quote", 4}, {"daily_quote_index", 2},
                  {"correlation", 2},     {"trade_calendar_list", 1}, {"trade_calendar", 3}};
    for (const auto& t : counts)
        EXPECT_EQ(client.Count(t.table), t.rows) << t.table;
    // Every table has its log now (a table whose rows changed on the server
    // since the first start is logged again).
    EXPECT_EQ(client.Select("select count(distinct OpCode) from sync_log"), QStringList({"7"}));
}

const SyncFailure kSyncFailures[] = {
    {"LinkClosed", true, 0},
    {"ReplyMissing", false, 1500},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartDialogSyncFailure, ::testing::ValuesIn(kSyncFailures),
                         [](const ::testing::TestParamInfo<SyncFailure>& info) { return info.param.name; });

// A server that repeats its update-required reply: UPDATER starts once, and a
// second start dialog in the same process does not start it again.
TEST(StartDialog, RepeatedUpdateRepliesStartOneUpdater)
{
    ScriptedPeer peer;
    ClientFixture client(Backend::SQLite, {}, peer.Port());
    ASSERT_TRUE(client.ok()) << client.error().toStdString();

    QTemporaryDir install;
    const QString record = install.filePath("updater-starts.txt");
    {
        QFile script(install.filePath("UPDATER"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\necho started >> '%1'\n").arg(record).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    PanelStart::SetInstallationDir(install.path());
    PanelStart::ForgetUpdaterStart();

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);  // one update notice, no more
    const QByteArray update = Frame(0, 1, R"({"status":"1","isRequiredUpdated":"1","downloadurl":"http://127.0.0.1:9/latest.zip"})");
    const int mark = Log::Mark();
    {
        PanelStart start;
        ASSERT_TRUE(peer.Accept());
        QByteArray replies;
        for (int i = 0; i < 12; ++i)
            replies += update;
        // Logged by the client once every reply before it is handled.
        replies += Frame(13, 9, "end");
        ASSERT_TRUE(peer.Send(replies));
        RunUntilClosed(&start);
        ASSERT_TRUE(Log::WaitFor(mark, "NOT processed message:13 9"));
        ProcessUntil([] { return false; }, 300);
    }
    EXPECT_TRUE(PanelStart::UpdaterStarted());
    {
        // A second start in this process: the notice is answered, UPDATER is not run again.
        dialogs.Button(QMessageBox::Ok);
        PanelStart again;
        ASSERT_TRUE(peer.Send(update));
        RunUntilClosed(&again);
    }
    ProcessUntil([] { return false; }, 300);
    PanelStart::SetInstallationDir(QString());
    PanelStart::ForgetUpdaterStart();

    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }));
    // Any second run would have written by now (one shell line).
    ProcessUntil([] { return false; }, 500);
    QFile starts(record);
    ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
    EXPECT_EQ(starts.readAll(), QByteArray("started\n"));
    EXPECT_EQ(Log::MessagesSince(mark).filter("Start " + install.path()).size(), 1);
    EXPECT_FALSE(client.App().IsStartupAllowed());
}

// A server failure in the version reply: the version is unknown, the tables
// are synchronised all the same.
TEST(StartDialog, AFailedVersionCheckStillSynchronises)
{
    ClientFixture client;
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    client.Desk().Server().SetVersionReply(false, QString(), "版本服务暂停");
    {
        PanelStart start;
        RunUntilClosed(&start);
        EXPECT_EQ(start.StatusText(), "更新数据完成");
    }
    EXPECT_TRUE(client.App().IsStartupAllowed());
    EXPECT_EQ(OfKind(client.Desk().Server(), 15, 6).size(), size_t(kTables.size()));
    EXPECT_EQ(client.Count("sync_log"), 7);
}

// No server: the failed connect closes the dialog at once; the login may follow.
TEST(StartDialog, AFailedConnectClosesTheDialog)
{
    ClientFixture client(Backend::SQLite, {}, ClosedPort());
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    PanelStart start;
    RunUntilClosed(&start);
    EXPECT_TRUE(start.WaitingForVersion());
    EXPECT_EQ(start.WatchdogTimerId(), -1);
    EXPECT_TRUE(client.App().IsStartupAllowed());
    EXPECT_EQ(client.Count("sync_log"), 0);
}

// With the file locked, a table whose last synchronisation cannot be read is
// not asked for from 2020-01-01: the start leaves it for the next start and
// asks for the next table.
TEST(StartDialog, ATableWhoseLastSynchronisationCannotBeReadWaitsForTheNextStart)
{
    TestDb::InstalledDb db(Backend::SQLite, QStringLiteral(VELK_TEST_DATA_DIR), QStringList());
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ScriptedDialogs dialogs;  // any box fails the test
    PanelStart start;
    start.show();
    InstallStatementFaultHook([](const QString& statement, QSqlError& error) {
        if (!statement.contains(QLatin1String("sync_log")) || !statement.contains(QLatin1String("OpCode = '7'")))
            return false;
        error = QSqlError(QStringLiteral("database is locked"), QString(), QSqlError::StatementError);
        return true;
    });
    start.HandleCheckNew(false, QString());
    InstallStatementFaultHook(nullptr);
    EXPECT_EQ(start.CurrentTableIndex(), 2) << "secu_basic_info left for the next start";
    EXPECT_EQ(start.StatusText(), "更新香草期权理论估值...");
    start.HandleUpdateServerData(true, "vanilla_evaluation", 1, 0, QString());
    EXPECT_EQ(start.CurrentTableIndex(), 3);
}

// Without a reply (no application object: nothing is sent) the bar creeps to
// 99 and stays; each table raises the cap by 14.
TEST(StartDialog, ProgressCreepsUpToTheCapOfEachStep)
{
    // The flow reads where each table's synchronisation goes on: a database answers.
    TestDb::InstalledDb db(Backend::SQLite, QStringLiteral(VELK_TEST_DATA_DIR), QStringList());
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    PanelStart start;
    EXPECT_EQ(start.Tables(), kTables);
    EXPECT_EQ(start.TableNames(), QStringList({"证券基础信息", "香草期权理论估值", "日行情", "雪球行情", "资产相关性",
                                               "日历列表", "交易日历"}));
    EXPECT_EQ(start.windowTitle(), "Velk Personal 场外衍生品工作站 V1.0.1");
    EXPECT_EQ(start.LabelText(), "检测新版本");
    EXPECT_EQ(start.BarLabelText(), "Checking New Version...");
    EXPECT_TRUE(start.ProgressTimerActive());
    EXPECT_NE(start.WatchdogTimerId(), -1);
    // The bar lies inside the dialog, not in a window of its own.
    auto* bar = start.findChild<QProgressDialog*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isWindow());
    for (int second = 1; second <= 24; ++second)
        start.UpdateProgress();
    EXPECT_EQ(start.ProgressValue(), 96);
    start.UpdateProgress();
    EXPECT_EQ(start.ProgressValue(), 99);
    for (int second = 0; second < 100; ++second)
        start.UpdateProgress();
    EXPECT_EQ(start.ProgressValue(), 99);

    start.HandleCheckNew(false, QString());
    EXPECT_FALSE(start.WaitingForVersion());
    EXPECT_EQ(start.LabelText(), "更新数据");
    EXPECT_EQ(start.ProgressValue(), 0);
    EXPECT_EQ(start.CurrentTableIndex(), 1);
    EXPECT_EQ(start.ProgressCap(), 14);
    start.HandleUpdateServerData(true, "secu_basic_info", 1, 3, QString());
    start.HandleUpdateServerData(false, "vanilla_evaluation", 0, 0, "refused");
    EXPECT_EQ(start.StatusText(), "更新日行情...");
    EXPECT_EQ(start.ProgressCap(), 42);
    for (int second = 0; second < 100; ++second)
        start.UpdateProgress();
    EXPECT_EQ(start.ProgressValue(), 42);
    EXPECT_EQ(start.BarLabelText(), "更新日行情...");

    const int caps[] = {56, 70, 84, 98};
    for (int i = 0; i < 4; ++i) {
        start.HandleUpdateServerData(true, kTables[2 + i], 1, 0, QString());
        EXPECT_EQ(start.ProgressCap(), caps[i]);
    }
    start.show();
    start.HandleUpdateServerData(true, "trade_calendar", 1, 0, QString());
    EXPECT_EQ(start.StatusText(), "更新数据完成");
    EXPECT_EQ(start.ProgressValue(), 100);
    EXPECT_FALSE(start.ProgressTimerActive());
    EXPECT_FALSE(start.isVisible());
}

// No version reply within the watchdog's period: one error box, then close.
TEST(StartDialog, TheWatchdogClosesTheDialogWithoutAVersionReply)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    const int mark = Log::Mark();
    PanelStart start;
    start.show();
    const int watchdog = start.WatchdogTimerId();
    ASSERT_NE(watchdog, -1);
    QTimerEvent tick(watchdog);
    QCoreApplication::sendEvent(&start, &tick);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
    EXPECT_TRUE(dialogs.Seen()[0].text.contains("连接服务器失败"));
    EXPECT_FALSE(start.isVisible());
    EXPECT_EQ(start.WatchdogTimerId(), -1);
    EXPECT_TRUE(Log::Contains(mark, "Update failed, Widget is auto closed."));
}

// The watchdog guards every reply the start waits for: each table request
// starts its period afresh, and once the last reply is in it is stopped.
TEST(StartDialog, TheWatchdogIsQuietOnceNoReplyIsAwaited)
{
    // The flow reads where each table's synchronisation goes on: a database answers.
    TestDb::InstalledDb db(Backend::SQLite, QStringLiteral(VELK_TEST_DATA_DIR), QStringList());
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ScriptedDialogs dialogs;  // any box fails the test
    PanelStart start;
    start.show();
    EXPECT_NE(start.WatchdogTimerId(), -1);
    start.HandleCheckNew(false, QString());
    for (int table = 0; table < kTables.size(); ++table) {
        EXPECT_NE(start.WatchdogTimerId(), -1) << table;
        start.HandleUpdateServerData(true, kTables[table], 1, 0, QString());
    }
    EXPECT_EQ(start.WatchdogTimerId(), -1);
    EXPECT_EQ(start.StatusText(), "更新数据完成");
    EXPECT_FALSE(start.isVisible());
    // A version reply after the end changes nothing.
    start.HandleCheckNew(true, "http://127.0.0.1:9/latest.zip");
    EXPECT_TRUE(dialogs.Seen().empty());
}

// Only the reply of the table asked for moves the start on: a reply before
// any request, a repeated or an unasked one is dropped, and nothing is acted
// on once the watchdog has ended the start.
TEST(StartDialog, ActsOnlyOnTheReplyOfTheTableItAskedFor)
{
    // The flow reads where each table's synchronisation goes on: a database answers.
    TestDb::InstalledDb db(Backend::SQLite, QStringLiteral(VELK_TEST_DATA_DIR), QStringList());
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    PanelStart start;
    start.show();
    // While the version reply is awaited no table reply counts.
    start.HandleUpdateServerData(true, kTables[0], 1, 3, QString());
    EXPECT_EQ(start.CurrentTableIndex(), 0);
    EXPECT_TRUE(start.AwaitedTable().isEmpty());

    start.HandleCheckNew(false, QString());
    ASSERT_EQ(start.AwaitedTable(), kTables[0]);
    const struct
    {
        const char* table;
        const char* why;
    } strays[] = {{"vanilla_evaluation", "a later table"},
                  {"account_user_login", "not a table of the start"},
                  {"", "no table"},
                  {"SECU_BASIC_INFO", "another spelling"}};
    for (const auto& stray : strays) {
        start.HandleUpdateServerData(true, stray.table, 1, 0, QString());
        EXPECT_EQ(start.CurrentTableIndex(), 1) << stray.why;
        EXPECT_EQ(start.AwaitedTable(), kTables[0]) << stray.why;
    }
    start.HandleUpdateServerData(true, kTables[0], 1, 3, QString());
    ASSERT_EQ(start.AwaitedTable(), kTables[1]);
    // The same reply again (a repeated fragment set) skips nothing.
    start.HandleUpdateServerData(true, kTables[0], 1, 3, QString());
    EXPECT_EQ(start.CurrentTableIndex(), 2);
    EXPECT_EQ(start.AwaitedTable(), kTables[1]);
    EXPECT_EQ(start.StatusText(), "更新香草期权理论估值...");

    // The watchdog ends the start; the late reply then does nothing.
    QTimerEvent tick(start.WatchdogTimerId());
    QCoreApplication::sendEvent(&start, &tick);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_FALSE(start.isVisible());
    start.HandleUpdateServerData(true, kTables[1], 1, 3, QString());
    EXPECT_EQ(start.CurrentTableIndex(), 2);
    EXPECT_EQ(start.WatchdogTimerId(), -1);
    EXPECT_NE(start.StatusText(), "更新数据完成");
    EXPECT_EQ(dialogs.Seen().size(), 1u);
}

TEST(MessageBoxTimeout, ClosesItselfAfterItsTimeout)
{
    MessageBox_Timeout box;
    box.setText("检测到新版本，启动更新程序");
    box.SetTimeout(1);
    box.SetAutoClose(true);
    // A guard against a hang, not a measurement.
    QTimer guard;
    guard.setSingleShot(true);
    bool guarded = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guarded = true;
        box.done(99);
    });
    guard.start(30000);
    EXPECT_EQ(box.exec(), 0);
    EXPECT_FALSE(guarded);
    EXPECT_EQ(box.Elapsed(), 1);
}

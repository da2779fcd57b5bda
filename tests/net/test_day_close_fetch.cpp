#include "ClientTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "app/StatementFaults.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "net/ClientFacade.h"
#include "net/DayCloseFetch.h"
#include "net/OTCClient.h"
#include "support/FailingReads.h"
#include "stores/DeskDay.h"
#include "stores/SysInfoLog.h"
#include "tools/desk_server/DeskDemoMarket.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ClientTest;

namespace {

// Tuesday 2026-12-15, an open day; Wednesday the 16th the next one.
constexpr int32_t kDay1 = 20261215;
constexpr int32_t kDay2 = 20261216;
const QDate kDate1(2026, 12, 15);

int32_t Ms(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) * 1000;
}

void ClockAt(int32_t day, int32_t ms)
{
    SetToday(day);
    MoveClockTo(day, ms);
}

// The clock stands on day 1 before its close before the desk server opens
// its file: its market rows end with day 0's closes.
struct ClockBeforeTheClose
{
    // Minutes before the close: a slow set-up must not run the moved clock past it.
    ClockBeforeTheClose() { ClockAt(kDay1, Ms(14, 50, 0)); }
    ~ClockBeforeTheClose()
    {
        MoveClockTo(0, 0);
        SetToday(0);
    }
};

DeskServerOptions WithMarketDays()
{
    DeskServerOptions options;
    options.demoMarketDays = true;
    return options;
}

// Runs statements on the desk server's own file (a second connection).
void OnServerFile(const QString& file, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "close_fetch_server");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        for (const QString& sql : statements)
            ASSERT_TRUE(QSqlQuery(db).exec(sql)) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase("close_fetch_server");
}

QString ServerValue(const QString& file, const QString& sql)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "close_fetch_server");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            value = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("close_fetch_server");
    return value;
}

QString WorkstationValue(const QString& sql)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return QString();
    QSqlQuery q(db->Connection());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
}

// The system messages that name missing closes.
QStringList MissingNotices()
{
    QStringList texts;
    SysInfoLog::ForEach([&](const SysInfo& info) {
        const QString text = FromLocal8(info.Text);
        if (text.contains(QStringLiteral("收盘价/结算价尚未取到")))
            texts << text;
    });
    return texts;
}

// A running workstation on the desk server's link, its desk's day taken up
// on day 1 before the close; the desk server keeps its demo market's days.
class DayCloseFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        ClientOptions options;
        options.port = desk.Server().Port();
        env.reset(new ClientEnv(options));
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        // The program installs the start's saver: the fetch stores as it does.
        DispatchTargets::InstallTableSaver(&SaveServerTableData);
        // Replies still queued from earlier cases' links must not count here.
        PumpUntil([] { return false; }, 200);
        SysInfoLog::ClearForTests();
        DeskDay::Instance().ResetForTests();
        DayCloseFetch::Instance().ResetForTests();
        env->App().ConnectServer(OTCClient::VerificationMode);
        ASSERT_TRUE(env->WaitConnected());
        ASSERT_TRUE(desk.Server().WaitForReceived(3, 1, kWaitMs));
        future = DemoIndexFuture("000300.SH", kDate1);
        ASSERT_TRUE(future);
        DayCloseFetch::Instance().SetNeeds([this](int32_t) {
            return QStringList{QString::fromLatin1(future->code), QStringLiteral("000300.SH")};
        });
        announced = QObject::connect(&DeskDay::Instance(), &DeskDay::ClosesStored,
                                     [this](int32_t day) { announcedDays.push_back(day); });
        DeskDay::Instance().Start();
        DayCloseFetch::Instance().Start();
    }
    void TearDown() override
    {
        QObject::disconnect(announced);
        DayCloseFetch::Instance().ResetForTests();
        DeskDay::Instance().ResetForTests();
        DispatchTargets::InstallTableSaver(nullptr);
        env.reset();
    }
    size_t Requests()
    {
        size_t count = 0;
        for (const DeskReceived& r : desk.Server().Received())
            count += r.type == 15 && r.subtype == 6 ? 1 : 0;
        return count;
    }
    // Waits until the fetch's reply was taken.
    bool ReplyTaken()
    {
        return PumpUntil([] { return !DayCloseFetch::Instance().Awaiting(); });
    }
    // The day's closes come without the index's, which the day then waits
    // for; another workstation on the database stores it meanwhile.
    void IndexCloseStoredElsewhere()
    {
        ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
        OnServerFile(desk.DataFile(), {"delete from daily_quote where Date = '20261215' and SecuCode = '000300.SH'"});
        ClockAt(kDay1, Ms(15, 0, 1));
        EXPECT_TRUE(DeskDay::Instance().Check());
        ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
        ASSERT_TRUE(ReplyTaken());
        ASSERT_EQ(DayCloseFetch::Instance().Waiting().size(), 1u);

        QSqlQuery stored(GetDatabase()->Connection());
        ASSERT_TRUE(stored.exec("insert into daily_quote (Date, SecuCode, SecuName, Close) "
                                "values ('20261215', '000300.SH', '', 3500)"))
            << stored.lastError().text().toStdString();
    }
    int Announced(int32_t day) const
    {
        return static_cast<int>(std::count(announcedDays.begin(), announcedDays.end(), day));
    }

    ClockBeforeTheClose clock;
    NetTest::DeskFixture desk{WithMarketDays()};
    std::unique_ptr<ClientEnv> env;
    const DemoQuote* future = nullptr;
    QMetaObject::Connection announced;
    std::vector<int32_t> announcedDays;
};

} // namespace

// Moved across 15:00, a running workstation takes the day's closes and
// settlement prices the desk server stored into its daily_quote, recorded as
// a synchronisation, and announces them; nothing is asked before the close.
TEST_F(DayCloseFetchTest, TheSessionsClosesReachARunningWorkstation)
{
    EXPECT_FALSE(DeskDay::Instance().Check());
    EXPECT_EQ(Requests(), 0u) << "nothing before the close";
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    const QString where = QStringLiteral(" from daily_quote where Date = '20261215' and SecuCode = '%1'");
    const QString futureClose = ServerValue(desk.DataFile(), "select Close" + where.arg(future->code));
    const QString futureSettle = ServerValue(desk.DataFile(), "select Settle" + where.arg(future->code));
    const QString indexClose = ServerValue(desk.DataFile(), "select Close" + where.arg("000300.SH"));
    ASSERT_FALSE(futureClose.isEmpty());
    ASSERT_FALSE(indexClose.isEmpty());

    ClockAt(kDay1, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(WorkstationValue("select Close" + where.arg(future->code)), futureClose);
    EXPECT_EQ(WorkstationValue("select Settle" + where.arg(future->code)), futureSettle);
    EXPECT_EQ(WorkstationValue("select Close" + where.arg("000300.SH")), indexClose);
    EXPECT_EQ(WorkstationValue("select count(*) from sync_log where OpCode = 9"), "1");
    EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
    EXPECT_FALSE(DayCloseFetch::Instance().RetryTimer()->isActive()) << "every close came: no more asking";
    EXPECT_TRUE(MissingNotices().isEmpty());
    EXPECT_EQ(Announced(kDay1), 1);
}

// A close the server lacks is asked for again (within seconds after the first
// look, then each minute, and at the next trading day) and named once from the
// second look on; when it arrives the day is complete and its
// closes are announced again.
TEST_F(DayCloseFetchTest, AMissingCloseIsAskedForAgainAndNamedOnce)
{
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    OnServerFile(desk.DataFile(), {"create table held as select * from daily_quote where Date = '20261215' and "
                                   "SecuCode = '000300.SH'",
                                   "delete from daily_quote where Date = '20261215' and SecuCode = '000300.SH'"});

    ClockAt(kDay1, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; })) << "the closes that came are taken up";
    ASSERT_TRUE(ReplyTaken());
    const auto& waiting = DayCloseFetch::Instance().Waiting();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.begin()->first, kDay1);
    EXPECT_EQ(waiting.begin()->second, QStringList{"000300.SH"});
    // The first look after the session's end cannot tell yet: asked again within seconds.
    EXPECT_TRUE(MissingNotices().isEmpty());
    EXPECT_TRUE(DayCloseFetch::Instance().RetryTimer()->isActive());
    EXPECT_LE(DayCloseFetch::Instance().RetryTimer()->interval(), 10 * 1000);
    DayCloseFetch::Instance().RetryTimer()->stop();
    DayCloseFetch::Instance().Fetch();
    ASSERT_TRUE(ReplyTaken());
    EXPECT_EQ(Requests(), 2u);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.begin()->second, QStringList{"000300.SH"});
    EXPECT_TRUE(DayCloseFetch::Instance().RetryTimer()->isActive());
    EXPECT_EQ(DayCloseFetch::Instance().RetryTimer()->interval(), 60 * 1000);
    QStringList notices = MissingNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("20261215")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("000300.SH")) << notices[0].toStdString();
    EXPECT_FALSE(notices[0].contains(future->code)) << notices[0].toStdString();

    // The minute passes: asked again, still missing, not said again.
    DayCloseFetch::Instance().RetryTimer()->stop();
    DayCloseFetch::Instance().Fetch();
    ASSERT_TRUE(ReplyTaken());
    EXPECT_EQ(Requests(), 3u);
    EXPECT_EQ(MissingNotices().size(), 1);
    EXPECT_EQ(DayCloseFetch::Instance().Waiting().size(), 1u);

    // A change of user: the desk's notice, said once, stays for the next user.
    SysInfoLog::ForgetUser();
    EXPECT_EQ(MissingNotices().size(), 1) << "the next user never reads that the close is missing";

    // The next trading day asks again.
    ClockAt(kDay2, Ms(9, 0, 0));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 4u; }));
    ASSERT_TRUE(ReplyTaken());
    EXPECT_EQ(DayCloseFetch::Instance().Waiting().size(), 1u);
    EXPECT_EQ(MissingNotices().size(), 1);

    // The server stores the late close (stamped at its writing): the next ask completes the day.
    OnServerFile(desk.DataFile(), {"update held set OpDatetime = '2026-12-16 09:00:30'",
                                   "insert into daily_quote select * from held"});
    const int before = Announced(kDay1);
    DayCloseFetch::Instance().RetryTimer()->stop();
    DayCloseFetch::Instance().Fetch();
    ASSERT_TRUE(ReplyTaken());
    EXPECT_EQ(Announced(kDay1), before + 1);
    EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
    EXPECT_FALSE(DayCloseFetch::Instance().RetryTimer()->isActive());
    EXPECT_EQ(WorkstationValue("select Close from daily_quote where Date = '20261215' and SecuCode = '000300.SH'"),
              ServerValue(desk.DataFile(), "select Close from held"));
    EXPECT_EQ(MissingNotices().size(), 1);
}

// Another workstation on the same database stored the missing close (its
// download moved the shared mark past it): no reply of this desk's brings it,
// and the look that finds it announces the day's closes all the same, so that
// the running desk settles its lines and revalues at them.
TEST_F(DayCloseFetchTest, ACloseAnotherWorkstationStoredIsAnnouncedThoughNoReplyBringsIt)
{
    ASSERT_NO_FATAL_FAILURE(IndexCloseStoredElsewhere());
    const int before = Announced(kDay1);
    const size_t asked = Requests();
    DayCloseFetch::Instance().RetryTimer()->stop();
    DayCloseFetch::Instance().Fetch();
    ASSERT_TRUE(ReplyTaken());
    EXPECT_EQ(Requests(), asked + 1);
    EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
    EXPECT_EQ(Announced(kDay1), before + 1);

    // Asked no more, and nothing announced again.
    EXPECT_FALSE(DayCloseFetch::Instance().RetryTimer()->isActive());
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(Announced(kDay1), before + 1);
}

// As above, the close found while what the desk holds or values cannot be
// read: announced once, not again at each look while the day still waits.
TEST_F(DayCloseFetchTest, ACloseFoundWhileTheNeedsAreUnreadIsAnnouncedOnce)
{
    ASSERT_NO_FATAL_FAILURE(IndexCloseStoredElsewhere());
    DayCloseFetch::Instance().SetNeeds([](int32_t) { return std::optional<QStringList>(); });
    const int before = Announced(kDay1);
    for (int look = 1; look <= 3; ++look) {
        DayCloseFetch::Instance().RetryTimer()->stop();
        DayCloseFetch::Instance().Fetch();
        ASSERT_TRUE(ReplyTaken());
        EXPECT_EQ(Announced(kDay1), before + 1) << "look " << look;
        EXPECT_EQ(DayCloseFetch::Instance().Waiting().size(), 1u) << "look " << look;
    }
}

// A settlement price the desk server stores late (here at 09:45 of the next
// day, after the evening's tries and those of midnight) reaches the running
// desk at the fetch's slower pace, every 5 minutes, not at the next session's
// end: after each round of 30 tries a minute apart the fetch keeps asking.
TEST_F(DayCloseFetchTest, APriceStoredTheNextMorningReachesTheRunningDeskAtTheSlowerPace)
{
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    OnServerFile(desk.DataFile(), {"create table held as select * from daily_quote where Date = '20261215' and "
                                   "SecuCode = '000300.SH'",
                                   "delete from daily_quote where Date = '20261215' and SecuCode = '000300.SH'"});
    DayCloseFetch& fetch = DayCloseFetch::Instance();
    const auto tryAll = [&] {
        while (fetch.Tries() < DayCloseFetch::kMaxTries) {
            fetch.RetryTimer()->stop();
            fetch.Fetch();
            if (!ReplyTaken())
                return false;
        }
        return true;
    };
    ClockAt(kDay1, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
    ASSERT_TRUE(ReplyTaken());
    ASSERT_TRUE(tryAll());
    ASSERT_EQ(fetch.Waiting().size(), 1u);
    EXPECT_TRUE(fetch.RetryTimer()->isActive()) << "asked for again after the evening's tries";
    EXPECT_EQ(fetch.RetryTimer()->interval(), 5 * 60 * 1000);

    // Midnight: the next trading day's tries, then the slower pace again.
    const size_t asked = Requests();
    ClockAt(kDay2, Ms(0, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([&] { return Requests() == asked + 1; }));
    ASSERT_TRUE(ReplyTaken());
    ASSERT_TRUE(tryAll());
    EXPECT_TRUE(fetch.RetryTimer()->isActive()) << "asked for again after midnight's tries";
    EXPECT_EQ(fetch.RetryTimer()->interval(), 5 * 60 * 1000);

    // 09:45: the server stores the price; the next ask, at most 5 minutes later, takes it.
    OnServerFile(desk.DataFile(), {"update held set OpDatetime = '2026-12-16 09:45:00'",
                                   "insert into daily_quote select * from held"});
    ClockAt(kDay2, Ms(9, 47, 0));
    const int before = Announced(kDay1);
    fetch.RetryTimer()->stop();
    fetch.Fetch();
    ASSERT_TRUE(ReplyTaken());
    EXPECT_EQ(Announced(kDay1), before + 1);
    EXPECT_TRUE(fetch.Waiting().empty());
    EXPECT_FALSE(fetch.RetryTimer()->isActive());
    EXPECT_EQ(WorkstationValue("select Close from daily_quote where Date = '20261215' and SecuCode = '000300.SH'"),
              ServerValue(desk.DataFile(), "select Close from held"));
}

// The day's closes all came at 15:00 and the day waits for nothing; the
// next morning the server stores the future's settlement price of that day
// again at another figure (a price mended, or one it had late). The next
// day's fetch brings it among its rows and announces the day before too, so
// the desk's windows take it as they take a close that came late.
TEST_F(DayCloseFetchTest, APriceOfTheDayBeforeBroughtByTheNextDaysFetchIsAnnounced)
{
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    ClockAt(kDay1, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
    ASSERT_TRUE(ReplyTaken());
    ASSERT_TRUE(DayCloseFetch::Instance().Waiting().empty());
    ASSERT_EQ(Announced(kDay1), 1);

    ClockAt(kDay2, Ms(9, 0, 0));
    EXPECT_TRUE(DeskDay::Instance().Check());
    const QString mended = QStringLiteral("update daily_quote set Settle = Settle + 10, OpDatetime = "
                                          "'2026-12-16 09:45:00' where Date = '20261215' and SecuCode = '%1'")
                               .arg(QString::fromLatin1(future->code));
    OnServerFile(desk.DataFile(), {mended});
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(QDate(2026, 12, 16), QTime(15, 0, 0)), 77), 0);
    ClockAt(kDay2, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay2) > 0; }));
    ASSERT_TRUE(ReplyTaken());
    const QString where = QStringLiteral(" from daily_quote where Date = '20261215' and SecuCode = '%1'");
    EXPECT_EQ(WorkstationValue("select Settle" + where.arg(future->code)),
              ServerValue(desk.DataFile(), "select Settle" + where.arg(future->code)));
    EXPECT_EQ(Announced(kDay1), 2) << "the day before's price came with the day's closes";
}

// A daily_quote reply the fetch did not ask for (a user's 日行情 download,
// here refused by the server for want of a login) reaches the window while
// the fetch waits; the fetch takes its own reply only.
TEST_F(DayCloseFetchTest, TheFetchTakesOnlyItsOwnReplies)
{
    HubRecorder hub;
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    ClockAt(kDay1, Ms(15, 0, 1));
    DayCloseFetch& fetch = DayCloseFetch::Instance();
    // The user's download goes out first: its reply comes first, while the fetch waits.
    QJsonObject inner;
    inner.insert("table", "daily_quote");
    inner.insert("sql", "select * from daily_quote where Date = '20261215'");
    QJsonObject download;
    download.insert("sql", inner);
    SendJson(15, 0, download, true);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(hub.WaitFor("SigDataDownload5"));
    ASSERT_TRUE(ReplyTaken());
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
    EXPECT_TRUE(fetch.Waiting().empty()) << "the fetch's own reply brought every close";
    PumpUntil([] { return false; }, 200);
    const auto downloads = hub.Named("SigDataDownload5");
    ASSERT_EQ(downloads.size(), 1u) << "the fetch's reply is not the window's";
    EXPECT_EQ(downloads[0].args[1].toString(), "daily_quote");
    EXPECT_EQ(downloads[0].args[4].toString(), QStringLiteral("请先登录!")) << "the user's own reply";
}

// A start whose ended day misses a close here asks for it at once (the desk
// server holds day 0's closes, the workstation none), not at the next session's end.
TEST_F(DayCloseFetchTest, AStartWhoseEndedDayMissesACloseAsksForIt)
{
    const int32_t day0 = DeskDay::OpenDayAtOrBefore(kDay1 - 1);
    ASSERT_FALSE(ServerValue(desk.DataFile(), QStringLiteral("select Close from daily_quote where Date = '%1' and "
                                                             "SecuCode = '000300.SH'")
                                                  .arg(day0))
                     .isEmpty());
    EXPECT_EQ(Requests(), 0u);
    DayCloseFetch::Instance().AskForTheEndedDay();
    ASSERT_TRUE(PumpUntil([&] { return Announced(day0) > 0; }));
    ASSERT_TRUE(ReplyTaken());
    // Asked at once; a reply slower than the fetch's first pause (a loaded
    // machine) may have been asked for once more, and the server may list a
    // request after it answered it.
    EXPECT_TRUE(PumpUntil([&] { return Requests() >= 1u; }));
    EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
    // Every close here: a second start asks for nothing (a request would be
    // awaited from the moment it is sent).
    DayCloseFetch::Instance().AskForTheEndedDay();
    EXPECT_FALSE(DayCloseFetch::Instance().Awaiting());
    EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
}

// With the file locked the fetch cannot read where its last synchronisation
// of daily_quote ended: it sends nothing (not a request for every row since
// 2020-01-01) and asks again at its next try, from the time recorded.
TEST_F(DayCloseFetchTest, AFailedReadOfTheLastSynchronisationAsksAgainLaterNotFromTheBeginning)
{
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    QSqlQuery insert(GetDatabase()->Connection());
    ASSERT_TRUE(insert.exec("insert into sync_log values (9, '2026-12-14 16:00:00', '2026-12-14 16:00:00', 'x')"));
    DayCloseFetch& fetch = DayCloseFetch::Instance();
    InstallStatementFaultHook([](const QString& statement, QSqlError& error) {
        if (!statement.contains(QLatin1String("sync_log")))
            return false;
        error = QSqlError(QStringLiteral("database is locked"), QString(), QSqlError::StatementError);
        return true;
    });
    ClockAt(kDay1, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    PumpUntil([] { return false; }, 200);
    InstallStatementFaultHook(nullptr);
    for (const DeskReceived& r : desk.Server().Received())
        EXPECT_FALSE(r.payload.contains("2020-01-01")) << r.payload.toStdString();
    EXPECT_EQ(Requests(), 0u);
    EXPECT_FALSE(fetch.Awaiting());
    EXPECT_EQ(fetch.Waiting().count(kDay1), 1u);
    ASSERT_TRUE(fetch.RetryTimer()->isActive()) << "asked again later";
    EXPECT_EQ(fetch.RetryTimer()->interval(), DayCloseFetch::kRetryMs);

    fetch.RetryTimer()->stop();
    fetch.Fetch();
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
    ASSERT_TRUE(ReplyTaken());
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 1u; }));
    for (const DeskReceived& r : desk.Server().Received()) {
        if (r.type == 15 && r.subtype == 6) {
            EXPECT_TRUE(r.payload.contains("OpDatetime > '2026-12-14 16:00:00'")) << r.payload.toStdString();
        }
    }
    EXPECT_TRUE(fetch.Waiting().empty());
}

// The booked trades behind what the desk values cannot be read at the look
// after the reply: the day is not taken as needing no close (it would never
// be asked for again), it waits and is looked at again at the next ask.
TEST_F(DayCloseFetchTest, AFailedReadOfTheBookedTradesKeepsTheDayWaiting)
{
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    QSqlQuery insert(GetDatabase()->Connection());
    ASSERT_TRUE(insert.exec("insert into transaction_info (TradeID, UndrlygAssetContract, ExpirationDate) "
                            "values ('T1', '000300.SH', '20270615')"));
    DayCloseFetch& fetch = DayCloseFetch::Instance();
    fetch.SetNeeds(nullptr);  // the desk's own: its positions and booked trades
    int failed = 0;
    ClockAt(kDay1, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    {
        // From the ask to its reply's look.
        TestDb::FailingReads failing({"from transaction_info"});
        ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
        ASSERT_TRUE(ReplyTaken());
        failed = failing.Failed();
    }
    EXPECT_GT(failed, 0);
    EXPECT_EQ(fetch.Waiting().count(kDay1), 1u) << "taken as needing no close";
    EXPECT_TRUE(fetch.RetryTimer()->isActive());
    EXPECT_TRUE(MissingNotices().isEmpty()) << "nothing is known missing";

    fetch.RetryTimer()->stop();
    fetch.Fetch();
    ASSERT_TRUE(ReplyTaken());
    EXPECT_TRUE(fetch.Waiting().empty());
    EXPECT_EQ(WorkstationValue("select count(*) from daily_quote where Date = '20261215' and SecuCode = '000300.SH'"),
              "1");
}

// A start at 15:02, after the desk server stored the day's closes and before
// any synchronisation brought them: the desk's day is over at the start (no
// session end is announced), and the fetch asks for the day's own closes, so
// that the desk values at them as the desk left running does.
TEST_F(DayCloseFetchTest, AStartAfterTheCloseAsksForTheDaysCloses)
{
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    ClockAt(kDay1, Ms(15, 2, 0));
    DeskDay::Instance().ResetForTests();
    DeskDay::Instance().Start();
    EXPECT_TRUE(DeskDay::Instance().SessionOver());
    EXPECT_FALSE(DeskDay::Instance().Check()) << "a start announces no session end";
    DayCloseFetch::Instance().AskForTheEndedDay();
    ASSERT_TRUE(PumpUntil([&] { return Announced(kDay1) > 0; }));
    ASSERT_TRUE(ReplyTaken());
    const QString where = QStringLiteral(" from daily_quote where Date = '20261215' and SecuCode = '%1'");
    for (const QString& code : {QString::fromLatin1(future->code), QStringLiteral("000300.SH")})
        EXPECT_EQ(WorkstationValue("select Close" + where.arg(code)),
                  ServerValue(desk.DataFile(), "select Close" + where.arg(code)))
            << code.toStdString();
    EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
}

// Asked for at the session's end, before the desk server stored its closes (it
// stores them at its own session end, a moment later): that first empty look says
// nothing and asks again within seconds, not a minute later; a second look still
// without them says which are missing, once, and asks each minute from then on;
// when the server has them, they are taken and announced.
struct FirstLookCase
{
    const char* name;
    bool storedBeforeTheSecondLook;
    int noticesAfterTheSecondLook;
};

class DayCloseFetchFirstLook : public DayCloseFetchTest, public ::testing::WithParamInterface<FirstLookCase>
{
};

TEST_P(DayCloseFetchFirstLook, SaysNothingAndAsksAgainSoon)
{
    const FirstLookCase& c = GetParam();
    {
        const size_t asked = Requests();
        ClockAt(kDay1, Ms(15, 0, 1));
        EXPECT_TRUE(DeskDay::Instance().Check());
        ASSERT_TRUE(PumpUntil([&] { return Requests() == asked + 1; }));
        ASSERT_TRUE(ReplyTaken());
        EXPECT_TRUE(MissingNotices().isEmpty()) << "the first look cannot tell yet";
        EXPECT_EQ(Announced(kDay1), 0);
        ASSERT_EQ(DayCloseFetch::Instance().Waiting().size(), 1u);
        EXPECT_TRUE(DayCloseFetch::Instance().RetryTimer()->isActive());
        EXPECT_GT(DayCloseFetch::Instance().RetryTimer()->interval(), 0);
        EXPECT_LE(DayCloseFetch::Instance().RetryTimer()->interval(), 10 * 1000) << "asked again within seconds";

        if (c.storedBeforeTheSecondLook) {
            ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 2)), 77), 0);
        }
        // The seconds pass.
        DayCloseFetch::Instance().RetryTimer()->stop();
        DayCloseFetch::Instance().Fetch();
        ASSERT_TRUE(ReplyTaken());
        EXPECT_EQ(MissingNotices().size(), c.noticesAfterTheSecondLook);
        if (c.storedBeforeTheSecondLook) {
            EXPECT_EQ(Announced(kDay1), 1);
            EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
            EXPECT_FALSE(DayCloseFetch::Instance().RetryTimer()->isActive());
            return;
        }
        EXPECT_EQ(Announced(kDay1), 0);
        ASSERT_EQ(DayCloseFetch::Instance().Waiting().size(), 1u);
        EXPECT_EQ(DayCloseFetch::Instance().Waiting().begin()->second.size(), 2);
        EXPECT_TRUE(DayCloseFetch::Instance().RetryTimer()->isActive());
        EXPECT_EQ(DayCloseFetch::Instance().RetryTimer()->interval(), DayCloseFetch::kRetryMs);
        const QStringList notices = MissingNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains("20261215")) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains("000300.SH")) << notices[0].toStdString();

        // The minute passes with the closes stored by then.
        ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 2)), 77), 0);
        DayCloseFetch::Instance().RetryTimer()->stop();
        DayCloseFetch::Instance().Fetch();
        ASSERT_TRUE(ReplyTaken());
        EXPECT_EQ(Announced(kDay1), 1);
        EXPECT_TRUE(DayCloseFetch::Instance().Waiting().empty());
        EXPECT_FALSE(DayCloseFetch::Instance().RetryTimer()->isActive());
        EXPECT_EQ(MissingNotices().size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerStores, DayCloseFetchFirstLook,
                         ::testing::Values(FirstLookCase{"AMomentLater", true, 0}, FirstLookCase{"Late", false, 1}),
                         [](const ::testing::TestParamInfo<FirstLookCase>& info) { return std::string(info.param.name); });

// What the desk needs a close of, beside its positions: the underlyings of
// the booked trades still running on the day, once each (a trade that
// expired before the day needs none; one expiring that day needs its close;
// one without an expiry is taken as running).
TEST(DayCloseNeeds, TheBookedTradesStillRunningNeedTheirUnderlyingsClose)
{
    ClientOptions options;
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    DatabaseManager* db = GetDatabase();
    ASSERT_TRUE(db);
    const struct
    {
        const char* trade;
        const char* underlying;
        const char* expiry;
    } trades[] = {{"T1", "000905.SH", "2027-06-15"},
                  {"T2", "600000.SH", "2026-12-14"},
                  {"T3", "000905.SH", "20261215"},
                  {"T4", "510300.SH", ""}};
    for (const auto& t : trades) {
        QSqlQuery q(db->Connection());
        ASSERT_TRUE(q.prepare("insert into transaction_info (TradeID, UndrlygAssetContract, ExpirationDate) "
                              "values (?, ?, ?)"));
        q.addBindValue(t.trade);
        q.addBindValue(t.underlying);
        q.addBindValue(t.expiry);
        ASSERT_TRUE(q.exec());
    }
    const std::optional<QStringList> read = DayCloseFetch::HeldOrValuedCodes(kDay1);
    ASSERT_TRUE(read);
    QStringList codes = *read;
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"000905.SH", "510300.SH"}));
    // Trades that cannot be read are not trades that need nothing.
    TestDb::FailingReads failing({"from transaction_info"});
    EXPECT_FALSE(DayCloseFetch::HeldOrValuedCodes(kDay1));
    EXPECT_EQ(failing.Failed(), 1);
}

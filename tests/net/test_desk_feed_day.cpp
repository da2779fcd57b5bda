#include "DeskTestSupport.h"

#include "app/records/TradingRecords.h"
#include "foundation/DeskClock.h"
#include "foundation/PackedDateTime.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskFeed.h"
#include "tools/desk_server/DeskTradingFeed.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace NetTest;

namespace {

// Tuesday 2026-12-15 is day 1; Monday the 14th day 0, Wednesday the 16th day 2.
constexpr int32_t kDay1 = 20261215;
constexpr int32_t kDay2 = 20261216;
const QDate kDate1(2026, 12, 15);
const QDate kDate2(2026, 12, 16);

int32_t Ms(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) * 1000;
}

// The clock of the case, both the day and the time of day; put back at the end.
struct CaseClock
{
    void At(int32_t day, int32_t ms)
    {
        SetToday(day);
        MoveClockTo(day, ms);
    }
    ~CaseClock()
    {
        MoveClockTo(0, 0);
        SetToday(0);
    }
};

// The close a desk server's file holds for a code on a day, 0 without one.
double StoredClose(const QString& file, const char* code, const QDate& day)
{
    double close = 0.0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "feed_day_close");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.prepare("select Close from daily_quote where SecuCode = ? and Date = ?")) {
            q.addBindValue(QString::fromLatin1(code));
            q.addBindValue(day.toString("yyyyMMdd"));
            if (q.exec() && q.next())
                close = q.value(0).toDouble();
        }
    }
    QSqlDatabase::removeDatabase("feed_day_close");
    return close;
}

// The last tick pushed to the client for the instrument, false without one.
bool LastTick(RecordingClient& client, int64_t instrument, Tick* out)
{
    const std::vector<Tick> ticks = TicksOf(client, instrument);
    if (ticks.empty())
        return false;
    *out = ticks.back();
    return true;
}

} // namespace

// A desk server left running from day 1's session across its close and
// midnight: at day 2's open its ticks start from day 1's stored close and
// settlement (the order checks take the day's limits from them), as those of
// a server started that morning do, not from day 0's that it started with.
TEST(DeskFeedDay, AServerLeftRunningTicksFromThePreviousDaysClose)
{
    CaseClock clock;
    clock.At(kDay1, Ms(14, 59, 58));
    DeskServerOptions options;
    options.demoMarketDays = true;
    DeskFixture desk(options);
    ASSERT_TRUE(desk.ok());
    const DemoQuote* future = DemoIndexFuture("000300.SH", kDate1);
    const DemoQuote* index = FindDemoQuote("000300.SH", kDate1);
    ASSERT_TRUE(future && index);
    // The same contract both days: the month after December's trading days.
    ASSERT_EQ(DemoIndexFuture("000300.SH", kDate2), future);

    std::unique_ptr<RecordingClient> client = desk.Connect();
    ASSERT_TRUE(client);
    // Each tick of both in after the feed's second that pushed them: the
    // feed pushes every instrument the server was asked for (earlier cases'
    // too), and one still on its way would be taken for a later second's.
    const auto ticksIn = [&](size_t futures, size_t indexes) {
        return WaitUntil([&] {
            return TicksOf(*client, future->instrument).size() >= futures &&
                   TicksOf(*client, index->instrument).size() >= indexes;
        });
    };
    for (int64_t instrument : {future->instrument, index->instrument})
        ASSERT_TRUE(client->PushMessageInQueue(4, 1, sizeof instrument, &instrument));
    ASSERT_TRUE(ticksIn(1, 1));
    Tick tick;
    ASSERT_TRUE(LastTick(*client, future->instrument, &tick));
    const double day0Close = tick.PreClose;

    DeskFeedOptions feedOptions;
    feedOptions.tickFeed = true;
    feedOptions.marketDays = true;
    DeskFeed feed(desk.Server(), feedOptions);
    // The clock runs: the day's last second of trading again, however long the set-up took.
    clock.At(kDay1, Ms(14, 59, 58));
    feed.Second(ClockDateTime());
    ASSERT_TRUE(ticksIn(2, 2)) << "day 1's last";
    clock.At(kDay1, Ms(15, 0, 1));
    feed.Second(ClockDateTime());
    const double futureClose = StoredClose(desk.DataFile(), future->code, kDate1);
    const double indexClose = StoredClose(desk.DataFile(), index->code, kDate1);
    ASSERT_GT(futureClose, 0.0) << "day 1's closes are stored at its close";
    ASSERT_GT(indexClose, 0.0);
    ASSERT_NE(futureClose, day0Close) << "the case tells the two days apart";

    // Left running over the night into day 2's open.
    clock.At(kDay2, Ms(0, 0, 1));
    feed.Second(ClockDateTime());
    clock.At(kDay2, Ms(9, 30, 1));
    feed.Second(ClockDateTime());
    ASSERT_TRUE(ticksIn(3, 3)) << "day 2's first";
    ASSERT_TRUE(LastTick(*client, future->instrument, &tick));
    EXPECT_EQ(tick.PreClose, futureClose);
    EXPECT_EQ(tick.PreSettle, futureClose) << "a future settles at its close";
    EXPECT_EQ(tick.Open, futureClose);
    Tick indexTick;
    ASSERT_TRUE(LastTick(*client, index->instrument, &indexTick));
    EXPECT_EQ(indexTick.PreClose, indexClose);
    // A new day's range and volume start again with the day's first step.
    EXPECT_EQ(feed.Step(), 2);
    EXPECT_EQ(tick.Volume, 100000 + 2 * 1000);

    // A server started that morning ticks the same.
    client.reset();
    desk.Server().Stop();
    DeskServerOptions again = options;
    again.databaseFile = desk.DataFile();
    DeskServer restarted(again);
    ASSERT_TRUE(restarted.Start());
    Tick fresh;
    ASSERT_TRUE(DemoTick(future->instrument, 2, fresh));
    EXPECT_EQ(fresh.PreClose, tick.PreClose);
    EXPECT_EQ(fresh.Last, tick.Last);
    EXPECT_EQ(fresh.High, tick.High);
    EXPECT_EQ(fresh.Low, tick.Low);
    restarted.Stop();
}

// After its close the desk server's ticks carry the close it stored: a
// workstation that subscribes at 15:02 (a restart) reads the stored close as
// the last price, 收盘价 and, of a future, 结算价, whatever step the feed
// stands at, not a tick of the day's path (here the closes were stored at step
// 77, the feed stands at step 5).
TEST(DeskFeedDay, TicksAfterTheCloseCarryTheStoredClose)
{
    CaseClock clock;
    clock.At(kDay1, Ms(15, 0, 0));
    DeskServerOptions options;
    options.demoMarketDays = true;
    DeskFixture desk(options);
    ASSERT_TRUE(desk.ok());
    const DemoQuote* future = DemoIndexFuture("000300.SH", kDate1);
    const DemoQuote* index = FindDemoQuote("000300.SH", kDate1);
    ASSERT_TRUE(future && index);
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    SetDemoFeedStep(5);
    const double futureClose = StoredClose(desk.DataFile(), future->code, kDate1);
    const double indexClose = StoredClose(desk.DataFile(), index->code, kDate1);
    Tick path;
    ASSERT_TRUE(DemoTick(future->instrument, 5, path));
    ASSERT_NE(path.Last, futureClose) << "the case tells the path from the close";

    clock.At(kDay1, Ms(15, 2, 0));
    std::unique_ptr<RecordingClient> client = desk.Connect();
    ASSERT_TRUE(client);
    for (int64_t instrument : {future->instrument, index->instrument})
        ASSERT_TRUE(client->PushMessageInQueue(4, 1, sizeof instrument, &instrument));
    ASSERT_TRUE(WaitUntil([&] { return client->OfKind(4, 0).size() >= 2; }));
    Tick tick;
    ASSERT_TRUE(LastTick(*client, future->instrument, &tick));
    EXPECT_EQ(tick.Last, futureClose);
    EXPECT_EQ(tick.Close, futureClose);
    EXPECT_EQ(tick.Settle, futureClose) << "a future settles at its close";
    ASSERT_TRUE(LastTick(*client, index->instrument, &tick));
    EXPECT_EQ(tick.Last, indexClose);
    EXPECT_EQ(tick.Close, indexClose);
    SetDemoFeedStep(0);
}

// Before a day's first session step, after midnight, before the open and on a
// closed day, the desk server's ticks carry the latest close it stored, with
// nothing traded: a workstation started then marks a future at the settlement
// it was settled at, as the desk left running does, not at a price of a
// session that has not begun (3,526.4 against 3,519.4 at 00:02 on a Tuesday).
TEST(DeskFeedDay, TicksBeforeTheOpenCarryTheLatestStoredClose)
{
    CaseClock clock;
    clock.At(kDay1, Ms(15, 0, 0));
    DeskServerOptions options;
    options.demoMarketDays = true;
    DeskFixture desk(options);
    ASSERT_TRUE(desk.ok());
    const DemoQuote* future = DemoIndexFuture("000300.SH", kDate1);
    const DemoQuote* index = FindDemoQuote("000300.SH", kDate1);
    ASSERT_TRUE(future && index);
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(kDate1, QTime(15, 0, 0)), 77), 0);
    const double futureClose = StoredClose(desk.DataFile(), future->code, kDate1);
    const double indexClose = StoredClose(desk.DataFile(), index->code, kDate1);
    ASSERT_GT(futureClose, 0.0);
    const QDate saturday(2026, 12, 19);
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(QDate(2026, 12, 18), QTime(15, 0, 0)), 60), 0);
    const double fridayClose = StoredClose(desk.DataFile(), future->code, QDate(2026, 12, 18));
    ASSERT_GT(fridayClose, 0.0);

    const struct
    {
        const char* name;
        int32_t day, ms;
        double future, index;
    } cases[] = {
        {"day 2 after midnight", kDay2, Ms(0, 2, 0), futureClose, indexClose},
        {"day 2 before the open", kDay2, Ms(9, 0, 0), futureClose, indexClose},
        {"a Saturday", 20261219, Ms(10, 0, 0), fridayClose,
         StoredClose(desk.DataFile(), index->code, QDate(2026, 12, 18))},
    };
    ASSERT_EQ(saturday.dayOfWeek(), 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.At(c.day, c.ms);
        SetDemoFeedStep(0);
        Tick path;
        ASSERT_TRUE(DemoTick(future->instrument, 0, path));
        ASSERT_NE(path.Last, c.future) << "the case tells a session's price from the close";
        std::unique_ptr<RecordingClient> client = desk.Connect();
        ASSERT_TRUE(client);
        for (int64_t instrument : {future->instrument, index->instrument})
            ASSERT_TRUE(client->PushMessageInQueue(4, 1, sizeof instrument, &instrument));
        ASSERT_TRUE(WaitUntil([&] { return client->OfKind(4, 0).size() >= 2; }));
        Tick tick;
        ASSERT_TRUE(LastTick(*client, future->instrument, &tick));
        EXPECT_EQ(tick.Last, c.future);
        EXPECT_EQ(tick.Volume, 0) << "nothing traded before the open";
        EXPECT_TRUE(std::isnan(tick.Close)) << "the day's close is not known";
        EXPECT_TRUE(std::isnan(tick.Settle));
        ASSERT_TRUE(LastTick(*client, index->instrument, &tick));
        EXPECT_EQ(tick.Last, c.index);
        EXPECT_EQ(tick.Volume, 0);
    }
    SetDemoFeedStep(0);
}

// A desk server left running into a new month stores the close of every
// contract it quotes that day: on Monday 4 January 2027 the January index
// futures every account bought in December as well as February's (the list of
// the day), January's until their last day, the third Friday, 15 January;
// on Monday the 18th only February's.
TEST(DeskFeedDay, TheFrontMonthsCloseIsStoredUntilItExpires)
{
    CaseClock clock;
    clock.At(20261231, Ms(15, 0, 0));
    DeskServerOptions options;
    options.demoMarketDays = true;
    DeskFixture desk(options);
    ASSERT_TRUE(desk.ok());
    ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(QDate(2026, 12, 31), QTime(15, 0, 0)), 40), 0);
    const struct
    {
        QDate day;
        const char* code;
        bool stored;
    } cases[] = {
        {QDate(2027, 1, 4), "IF2701.CFE", true},   {QDate(2027, 1, 4), "IC2701.CFE", true},
        {QDate(2027, 1, 4), "IF2702.CFE", true},   {QDate(2027, 1, 4), "IC2702.CFE", true},
        {QDate(2027, 1, 15), "IF2701.CFE", true},  {QDate(2027, 1, 15), "IC2701.CFE", true},
        {QDate(2027, 1, 18), "IF2701.CFE", false}, {QDate(2027, 1, 18), "IC2701.CFE", false},
        {QDate(2027, 1, 18), "IF2702.CFE", true},
    };
    for (const QDate& day : {QDate(2027, 1, 4), QDate(2027, 1, 15), QDate(2027, 1, 18)}) {
        clock.At(day.toString("yyyyMMdd").toInt(), Ms(15, 0, 1));
        ASSERT_GT(desk.Server().WriteDemoCloses(QDateTime(day, QTime(15, 0, 1)), 40), 0) << day.toString().toStdString();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " on " + c.day.toString("yyyyMMdd").toStdString());
        const double close = StoredClose(desk.DataFile(), c.code, c.day);
        if (c.stored)
            EXPECT_GT(close, 0.0);
        else
            EXPECT_EQ(close, 0.0);
    }
}

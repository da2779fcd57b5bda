#include "DeskTestSupport.h"

#include "app/records/TradingRecords.h"
#include "stores/InstrumentIds.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskTradingFeed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace NetTest;

namespace {

const INSTRUMENT kPufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);
const INSTRUMENT kEtf = MakeInstrumentId("510050", "SSE", SECU_FUND);

bool Subscribe(RecordingClient& client, INSTRUMENT instrument)
{
    return client.PushMessageInQueue(4, 1, sizeof instrument, &instrument);
}

TEST(DeskTicks, SubscriptionAnswersOneDemoTick)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(Subscribe(*client, kPufa));
    ASSERT_TRUE(WaitUntil([&] { return TicksOf(*client, kPufa).size() == 1; }));
    const Tick tick = TicksOf(*client, kPufa)[0];
    EXPECT_EQ(tick.Status, MS_Normal);
    EXPECT_DOUBLE_EQ(tick.PreClose, 6.63);
    EXPECT_GT(tick.AskPrice[0], tick.BidPrice[0]);

    // An instrument without a demo quote gets nothing; cancel and supply get no reply.
    const INSTRUMENT unknown = MakeInstrumentId("600999", "SSE", SECU_STOCK);
    ASSERT_TRUE(Subscribe(*client, unknown));
    Order request;
    request.SourceOrderId = 5;
    client->PushMessageInQueue(6, 0, sizeof request, &request);
    ASSERT_TRUE(desk.Server().WaitForReceived(6, 0, kWaitMs));
    EXPECT_TRUE(TicksOf(*client, unknown).empty());
    EXPECT_TRUE(client->OfKind(6, 0).empty());
}

// Every demo tick is a bar a market could print: its low and high hold the
// open and the last price (the open is the previous close, often outside the
// first prices traded).
TEST(DeskTicks, DemoBarsHoldTheirOpenAndLast)
{
    for (const DemoQuote& quote : DemoQuotes()) {
        for (int step = 0; step < 40; ++step) {
            Tick tick;
            ASSERT_TRUE(DemoTick(quote.instrument, step, tick)) << quote.code;
            EXPECT_LE(tick.Low, tick.Open) << quote.code << " step " << step;
            EXPECT_LE(tick.Low, tick.Last) << quote.code << " step " << step;
            EXPECT_GE(tick.High, tick.Open) << quote.code << " step " << step;
            EXPECT_GE(tick.High, tick.Last) << quote.code << " step " << step;
        }
    }
}

// A day's high and low only widen: every tick's are the extremes of the
// open and of every last price fed up to it, over more than the feed's
// period (its prices repeat every 630 steps). A subscription made while the
// feed runs is answered at the feed's step, so it shows no narrower day than
// the ticks fed before it.
TEST(DeskTicks, ADaysHighAndLowOnlyWiden)
{
    for (const DemoQuote& quote : DemoQuotes()) {
        SCOPED_TRACE(quote.code);
        double high = 0;
        double low = 0;
        for (int step = 0; step < 1400; ++step) {
            Tick tick;
            ASSERT_TRUE(DemoTick(quote.instrument, step, tick));
            high = step == 0 ? std::max(tick.Open, tick.Last) : std::max(high, tick.Last);
            low = step == 0 ? std::min(tick.Open, tick.Last) : std::min(low, tick.Last);
            ASSERT_DOUBLE_EQ(tick.High, high) << "step " << step;
            ASSERT_DOUBLE_EQ(tick.Low, low) << "step " << step;
        }
        EXPECT_LT(low, high) << "the feed moves the price";
    }

    struct FeedStep
    {
        explicit FeedStep(int step) { SetDemoFeedStep(step); }
        ~FeedStep() { SetDemoFeedStep(0); }
    } feed(700);
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.Connect();
    ASSERT_TRUE(Subscribe(*client, kPufa));
    ASSERT_TRUE(WaitUntil([&] { return TicksOf(*client, kPufa).size() == 1; }));
    const Tick answered = TicksOf(*client, kPufa)[0];
    Tick fed;
    ASSERT_TRUE(DemoTick(kPufa, 700, fed));
    EXPECT_DOUBLE_EQ(answered.Last, fed.Last);
    EXPECT_DOUBLE_EQ(answered.High, fed.High);
    EXPECT_DOUBLE_EQ(answered.Low, fed.Low);
    EXPECT_EQ(answered.Volume, fed.Volume);
}

TEST(DeskTicks, DemoSecuritiesOnce)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    desk.Server().Stop();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_ticks_check");
        db.setDatabaseName(desk.DataFile());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // The index future is the month after the trading day's.
        const QString future = QString::fromUtf8(DemoIndexFuture("000300.SH")->code).left(6);
        ASSERT_TRUE(query.exec("select count(*) from secu_basic_info where SecuCode in ('510050','" + future +
                               "','10008000')"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 3);
    }
    QSqlDatabase::removeDatabase("desk_ticks_check");
}

// The demo market trades on the open days of its calendar, 9:30-11:30 and
// 13:00-15:00; the feed stands still outside, so its last tick of a day is the
// close it stores.
TEST(DeskTicks, TheDemoMarketKeepsTheExchangesHours)
{
    struct Case
    {
        QDate day;
        QTime time;
        bool open;
    };
    const QDate wednesday(2024, 3, 6);
    const Case cases[] = {
        {wednesday, QTime(9, 29, 59), false}, {wednesday, QTime(9, 30), true},
        {wednesday, QTime(11, 29, 59), true}, {wednesday, QTime(11, 30), false},
        {wednesday, QTime(13, 0), true},      {wednesday, QTime(14, 59, 59), true},
        {wednesday, QTime(15, 0), false},     {wednesday, QTime(20, 0), false},
        {QDate(2024, 3, 9), QTime(10, 0), false},   // a Saturday
        {QDate(2024, 10, 1), QTime(10, 0), false},  // National Day
    };
    for (const Case& c : cases)
        EXPECT_EQ(DemoMarketOpen(QDateTime(c.day, c.time)), c.open)
            << c.day.toString(Qt::ISODate).toStdString() << " " << c.time.toString().toStdString();
}

// --all-day-market: the demonstration's feed moves at any hour of the run.
TEST(DeskTicks, ProgramFeedsMovingTicksOfSubscribedInstruments)
{
    QTemporaryDir dir;
    QProcess process;
    process.start(QStringLiteral(VELK_DESK_SERVER_PROGRAM),
                  {"--port", "0", "--db", dir.filePath("desk.db"), "--log", dir.filePath("log/desk_server"),
                   "--tick-feed", "--all-day-market"});
    ASSERT_TRUE(process.waitForStarted(kWaitMs));
    static const QRegularExpression line(R"(^desk_server listening on 127\.0\.0\.1:(\d+)$)",
                                         QRegularExpression::MultilineOption);
    QByteArray out;
    uint16_t port = 0;
    while (port == 0 && process.waitForReadyRead(kWaitMs)) {
        out += process.readAllStandardOutput();
        const auto m = line.match(QString::fromUtf8(out));
        if (m.hasMatch())
            port = static_cast<uint16_t>(m.captured(1).toUInt());
    }
    ASSERT_NE(port, 0);

    RecordingClient client("127.0.0.1", port);
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
    ASSERT_TRUE(Subscribe(client, kEtf));
    // The feed's path holds a price for a step or two now and then (2.656 at
    // its fourth and fifth second): which two ticks a run sees depends on
    // when it subscribed, so the feed is watched until it moved the price.
    const auto moved = [&] {
        const std::vector<Tick> ticks = TicksOf(client, kEtf);
        for (size_t i = 2; i < ticks.size(); ++i)
            if (ticks[i].Last != ticks[1].Last)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(moved, 30000)) << "the feed moves the price";
    EXPECT_TRUE(TicksOf(client, kPufa).empty()) << "only subscribed instruments are fed";

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitCode(), 0);

    // Batches of the same size are one line, in the log file alone: no line
    // per tick and link, nor one a second, nothing of the log on standard output.
    out += process.readAllStandardOutput();
    EXPECT_FALSE(out.contains("Desk server:")) << out.toStdString();
    const QStringList logs = QDir(dir.filePath("log")).entryList({"desk_server*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(dir.filePath("log/" + logs[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    int batches = 0;
    for (const QByteArray& text : log.readAll().split('\n')) {
        EXPECT_FALSE(text.contains("PushMessageInQueue:type: 4,")) << text.toStdString();
        if (text.contains("Desk server: 1 ticks, 1 sent"))
            ++batches;
    }
    EXPECT_EQ(batches, 1);
}

} // namespace

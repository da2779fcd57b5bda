#include "DeskTestSupport.h"

#include "app/records/TradingRecords.h"
#include "support/TestLog.h"
#include "tools/desk_server/DeskDatabase.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskTradingFeed.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace NetTest;

namespace {

// A desk server's data file with its first demo data, open on a connection of
// the test's own.
class DemoMarketFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kConnection);
            db.setDatabaseName(dir.filePath("desk.db"));
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(DeskDatabase::CreateDemoData(db, nullptr));
            // The seed's valuations are of the real latest weekday; the cases
            // here run on days of their own.
            ASSERT_TRUE(QSqlQuery(db).exec("delete from vanilla_evaluation"));
        }
    }
    void TearDown() override
    {
        QSqlDatabase::database(kConnection).close();
        QSqlDatabase::removeDatabase(kConnection);
    }
    QSqlDatabase Db() { return QSqlDatabase::database(kConnection); }
    bool Fill(const QDate& today, const QString& now)
    {
        QSqlDatabase db = Db();
        QString error;
        const bool ok = AddDemoMarketDays(db, today, now, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    QStringList Rows(const QString& select)
    {
        QSqlQuery query(Db());
        QStringList rows;
        if (!query.exec(select))
            return {query.lastError().text()};
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            rows << values.join('|');
        }
        return rows;
    }
    QString Value(const QString& select)
    {
        const QStringList rows = Rows(select);
        return rows.isEmpty() ? QString() : rows.front();
    }

    static constexpr const char* kConnection = "demo_market_file";
    QTemporaryDir dir;
};

const QDate kWednesday(2026, 12, 9);

// Two weeks of weekdays of each underlying; a later start adds only its new
// days and changes none of the rows the desk sent already.
TEST_F(DemoMarketFile, ValuationsFollowTheCalendarAndLinksComeOnce)
{
    // A file of an older desk server: the placeholder valuation of the day.
    {
        QSqlQuery query(Db());
        QString values = "'20261209', '000300.SH', '沪深300'";
        for (int i = 0; i < 25; ++i)
            values += QString(", %1").arg(0.15 + 0.01 * i);
        ASSERT_TRUE(query.exec("insert into vanilla_evaluation values (" + values + ", '2026-12-09 08:00:00')"))
            << query.lastError().text().toStdString();
    }
    ASSERT_TRUE(Fill(kWednesday, "2026-12-09 10:00:00"));
    // 2026-11-26 .. 2026-12-09: ten weekdays.
    EXPECT_EQ(Value("select count(*), count(distinct Date), min(Date), max(Date) from vanilla_evaluation "
                    "where Date >= '20261126'"),
              "30|10|20261126|20261209");
    EXPECT_EQ(Value("select count(*) from vanilla_evaluation where OpDatetime <> '2026-12-09 10:00:00' and Date >= "
                    "'20261126'"),
              "0")
        << "the placeholder is replaced by the computed row";
    const std::vector<double> computed = DemoVanillaValues(DemoVanillaUnderlyings()[0]);
    const QStringList stored =
        Value("select * from vanilla_evaluation where Date = '20261209' and SecuCode = '000300.SH'").split('|');
    ASSERT_EQ(stored.size(), 29);
    for (int i = 0; i < 25; ++i)
        EXPECT_NEAR(stored[3 + i].toDouble(), computed[i], 1e-9) << i;

    EXPECT_EQ(Rows("select date, origin, target, is_default from correlation where date = '20261209' order by origin"),
              (QStringList{"20261209|000001.SZ|000300.SH|1", "20261209|000300.SH|000905.SH|1",
                           "20261209|600000.SH|000300.SH|1"}));
    // The desk changes a link; a start a week later sends the new days only.
    ASSERT_TRUE(QSqlQuery(Db()).exec("update correlation set corr = 0.7 where origin = '600000.SH'"));
    const QStringList linksBefore = Rows("select * from correlation order by date, origin, target");
    const QStringList closesBefore = Rows("select * from daily_quote order by Date, SecuCode");
    ASSERT_TRUE(Fill(kWednesday.addDays(7), "2026-12-16 10:00:00"));
    EXPECT_EQ(Rows("select * from correlation order by date, origin, target"), linksBefore);
    EXPECT_EQ(Value("select count(*), min(Date) from vanilla_evaluation where OpDatetime = '2026-12-16 10:00:00'"),
              "15|20261210");
    const QStringList closesAfter = Rows("select * from daily_quote where OpDatetime <> '2026-12-16 10:00:00' "
                                         "order by Date, SecuCode");
    EXPECT_EQ(closesAfter, closesBefore) << "closes of earlier days stay as they were";
}

// The close of the weekday before today is each quote's previous close (a
// Monday's is Friday's); the days before carry the close before them.
TEST_F(DemoMarketFile, ClosesLeadUpToTheTicksPreviousClose)
{
    const QDate monday(2026, 12, 14);
    ASSERT_TRUE(Fill(monday, "2026-12-14 09:00:00"));
    for (const DemoQuote& q : DemoQuotes()) {
        SCOPED_TRACE(q.code);
        const QStringList rows = Rows(QString("select Date, Close, PreClose from daily_quote where SecuCode = '%1' "
                                              "and Date >= '20261201' order by Date desc")
                                          .arg(q.code));
        if (QLatin1String(q.code) == QLatin1String("000905.SH")) {
            EXPECT_TRUE(rows.isEmpty()) << "the run database walks its own history";
            continue;
        }
        ASSERT_EQ(rows.size(), 9) << rows.join(' ').toStdString();  // Dec 1..11, weekdays
        const QStringList latest = rows[0].split('|');
        EXPECT_EQ(latest[0], "20261211");
        EXPECT_DOUBLE_EQ(latest[1].toDouble(), q.preClose);
        for (int i = 0; i + 1 < rows.size(); ++i)
            EXPECT_EQ(rows[i].split('|')[2], rows[i + 1].split('|')[1]) << rows[i].toStdString();
    }
}

// A desk file's first data holds the latest weekday's valuations of 000905.SH
// and 000300.SH: the closed-form values, never placeholders.
TEST(DeskDemoMarket, TheSeedsValuationsAreTheComputedOnes)
{
    QTemporaryDir dir;
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo_market_seed");
        db.setDatabaseName(dir.filePath("desk.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(DeskDatabase::CreateDemoData(db, nullptr));
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("select * from vanilla_evaluation"));
        while (query.next()) {
            ++rows;
            const QString code = query.value(1).toString();
            SCOPED_TRACE(code.toStdString());
            const DemoVanillaUnderlying* underlying = nullptr;
            for (const DemoVanillaUnderlying& u : DemoVanillaUnderlyings())
                if (code == QLatin1String(u.code))
                    underlying = &u;
            ASSERT_NE(underlying, nullptr);
            const std::vector<double> computed = DemoVanillaValues(*underlying);
            for (int i = 0; i < 25; ++i)
                EXPECT_NEAR(query.value(3 + i).toDouble(), computed[i], 1e-9) << "column " << 3 + i;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("demo_market_seed");
    EXPECT_EQ(rows, 2);
}

// Every instrument of the demo desk's hedge links ticks, so the hedge lines
// of a link can be valued.
TEST(DeskDemoMarket, EveryHedgeLinkTicks)
{
    for (const DemoHedgeLink& link : DemoHedgeLinks()) {
        for (const char* code : {link.origin, link.target}) {
            SCOPED_TRACE(code);
            const DemoQuote* quote = nullptr;
            for (const DemoQuote& q : DemoQuotes())
                if (QLatin1String(q.code) == QLatin1String(code))
                    quote = &q;
            ASSERT_NE(quote, nullptr);
            Tick tick;
            ASSERT_TRUE(DemoTick(quote->instrument, 3, tick));
            EXPECT_EQ(tick.Instrument, quote->instrument);
            EXPECT_GT(tick.Last, 0.0);
            EXPECT_NEAR(tick.Last, quote->last, quote->last * 0.01);
        }
    }
}

// A client that leaves between two messages has closed normally: logged as
// information, never as a receive error. One that leaves within a frame
// still logs the error (the malformed-input cases).
TEST(DeskDemoMarket, AClientsNormalCloseIsNoError)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    const int mark = Log::Mark();
    auto client = desk.ConnectAs("demo", "demo123");
    ASSERT_TRUE(client);
    ASSERT_TRUE(desk.Server().WaitForSessions(1, kWaitMs));
    client.reset();
    ASSERT_TRUE(WaitUntil([&] { return desk.Server().SessionCount() == 0; }));
    EXPECT_TRUE(Log::WaitFor(mark, "closed the link"));
    bool errors = false;
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(line, &level, &message) && message.startsWith("Handle recv error"))
            errors = true;
    }
    EXPECT_FALSE(errors) << Log::MessagesSince(mark).join('\n').toStdString();
}

} // namespace

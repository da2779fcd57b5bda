#include "../net/DeskTestSupport.h"
#include "marketdata_ui/editors/EditorPanels.h"
#include "marketdata_ui/editors/PanelAssetCorrelation.h"
#include "marketdata_ui/editors/PanelVanilla.h"
#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "pricing/closed_form/VanillaPricers.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/FeeMarginStore.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/InstrumentIds.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "support/InstalledDatabase.h"
#include "support/LayoutFit.h"
#include "tools/desk_server/DeskDemoCalendar.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskServer.h"
#include "tools/desk_server/DeskTradingFeed.h"
#include "trading/Shots.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using NetTest::DeskFixture;

const QStringList kMarketTables = {"secu_basic_info", "vanilla_evaluation", "daily_quote",
                                   "correlation",     "trade_calendar_list", "trade_calendar"};

// The start dialog's synchronisation of the market tables, table by table:
// the workstation's own statement from its sync_log, the reply saved as it
// saves it. With a time given, the tables are taken from that time instead.
void SyncMarketTables(uint16_t port, const QStringList& tables = kMarketTables, const QString& from = QString())
{
    NetTest::RecordingClient client("127.0.0.1", port);
    client.Connect();
    ASSERT_TRUE(NetTest::WaitUntil([&] { return client.IsConnected(); }));
    ZebOTCRspInfo login;
    ASSERT_TRUE(NetTest::Login(client, "demo", "demo123", &login));
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        SyncPoint start = SyncStartPoint(table, QDate::currentDate()).value();
        if (!from.isEmpty())
            start = SyncPoint{from, QString()};
        const QString sql = SyncStatement(table, start, kSyncRowLimit);
        QJsonObject reply;
        ASSERT_TRUE(NetTest::RequestTable(client, table, sql, &reply));
        QStringList out;
        EXPECT_TRUE(SaveServerTableData(reply, out)) << out.join(' ').toStdString();
    }
}

// A new run database and the local desk server on a data file of its own, as
// run.sh starts them; the first start's synchronisation has run.
class DemoRunMarketDays : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The calendar's holidays first, as run.sh writes them.
        const QString closes = seedDir.filePath("calendar_closes.sql");
        QFile file(closes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DemoCalendarClosesSql(QDate::currentDate()).toUtf8());
        file.close();
        db = std::make_unique<TestDb::InstalledDb>(
            TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
            QStringList{closes, "demo_accounts.sql", "demo_trades.sql", "demo_desk_risk.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        DeskServerOptions options;
        options.demoMarketDays = true;  // as run.sh starts it
        desk = std::make_unique<DeskFixture>(options);
        ASSERT_TRUE(desk->ok());
        SyncMarketTables(desk->Server().Port());
        ASSERT_TRUE(calendar.LoadFromDatabase(QStringLiteral("CAL_CNY")));
        InstallCalendar(&calendar);
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        InstallCalendar(nullptr);
        desk.reset();
        db.reset();
    }

    QTemporaryDir seedDir;
    std::unique_ptr<TestDb::InstalledDb> db;
    std::unique_ptr<DeskFixture> desk;
    Calendar calendar{0};
};

// The open days after the week's start (the Sunday before, or the one a week
// back on a Sunday) up to today: the days whose valuations a start's sync takes.
int OpenDaysOfTheWeek()
{
    const QDate today = QDate::currentDate();
    int count = 0;
    for (QDate d = today.addDays(-today.dayOfWeek() + 1); d <= today; d = d.addDays(1))
        count += DemoOpenDay(d) ? 1 : 0;
    return count;
}

// Waits until the clock has left the second of a stamp, so that a row
// written now is newer than it.
bool ClockPasses(const QString& stamp)
{
    return NetTest::WaitUntil(
        [&] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) > stamp; });
}

// On any day of the week, weekends too: the vanilla valuations (opening on the
// latest trading day) and the correlations (opening on the year up to today)
// show the desk's rows when queried as they open.
TEST_F(DemoRunMarketDays, TheValuationAndCorrelationWindowsShowRowsInTheirOpeningView)
{
    RegisterMarketDataEditorPanels();
    auto* vanilla = qobject_cast<PanelVanilla*>(GetPanel(135));
    ASSERT_NE(vanilla, nullptr);
    vanilla->on_pushButton_query_clicked();
    EXPECT_EQ(vanilla->Table()->rowCount(), 3);
    EXPECT_EQ(ColumnsCutShort(vanilla->Table()), QStringList());
    SaveShot(vanilla, "demo-135");

    auto* correlation = qobject_cast<PanelAssetCorrelation*>(GetPanel(18));
    ASSERT_NE(correlation, nullptr);
    correlation->on_pushButton_query_clicked();
    EXPECT_GE(correlation->Rows().size(), 3u);
    SaveShot(correlation, "demo-18");
}

// Every valuation is the closed form's price at the row's own volatility
// (2.5 % rate, no dividends), so calls fall and puts rise with the strike.
TEST_F(DemoRunMarketDays, ValuationsAreClosedFormPricesOrderedByStrike)
{
    // The sync takes valuations from the week's start: on a Monday only that
    // day's, one row for each of the three underlyings; none in a week of
    // holidays.
    ASSERT_EQ(db->Rows("select * from vanilla_evaluation").size(), 3 * OpenDaysOfTheWeek())
        << "this week's open days for three underlyings";
    // The prices are checked on every day, in such a week too: those of the
    // last close day are taken as well, from the start of its week.
    const QDate last = DemoLastCloseDay(QDate::currentDate());
    SyncMarketTables(desk->Server().Port(), {"vanilla_evaluation"},
                     last.addDays(-last.dayOfWeek()).toString("yyyy-MM-dd") + " 00:00:00");
    ASSERT_EQ(db->Rows("select * from vanilla_evaluation where Date = '" + last.toString("yyyyMMdd") + "'").size(), 3)
        << "the last close day's valuations";
    const QStringList rows = db->Rows("select * from vanilla_evaluation");
    struct Column
    {
        const char* name;
        int first;  // position of the 1M value, counted from 0
        double strike;
        bool isCall;
    };
    const Column columns[] = {
        {"call 100%", 8, 1.0, true}, {"call 110%", 13, 1.1, true}, {"put 100%", 18, 1.0, false},
        {"put 90%", 23, 0.9, false}};
    for (const QString& row : rows) {
        const QStringList v = row.split('|');
        ASSERT_EQ(v.size(), 29) << row.toStdString();
        for (int t = 0; t < 5; ++t) {
            const double vol = v[3 + t].toDouble();
            EXPECT_GT(vol, 0.05) << row.toStdString();
            for (const Column& c : columns) {
                VanillaInput leg;
                leg.S = 1.0;
                leg.K = c.strike;
                leg.sigma = vol;
                leg.r = 0.025;
                leg.q = 0.0;
                leg.T = kDemoVanillaTerms[t];
                leg.isCall = c.isCall;
                PricingResult expected;
                price_vanilla_leg(leg, expected);
                const double found = v[c.first + t].toDouble();
                EXPECT_NEAR(found, 100.0 * expected.price, 0.005 + 1e-9)
                    << v[0].toStdString() << ' ' << v[1].toStdString() << ' ' << c.name << " term " << t
                    << " vol " << vol << " T " << leg.T;
            }
            EXPECT_GT(v[8 + t].toDouble(), v[13 + t].toDouble()) << "calls fall with the strike: " << row.toStdString();
            EXPECT_GT(v[18 + t].toDouble(), v[23 + t].toDouble()) << "puts rise with the strike: " << row.toStdString();
            if (t > 0) {
                EXPECT_GT(v[8 + t].toDouble(), v[8 + t - 1].toDouble()) << "longer terms cost more";
            }
        }
    }
}

// The open day before the trading day has a close of every demo position and
// of the hedges, so the trading window's previous market values find them;
// it is the previous close of the desk's ticks.
TEST_F(DemoRunMarketDays, ThePreviousTradingDayHasTheClosesOfTheDemoInstruments)
{
    SecuInfoManager securities;
    ASSERT_TRUE(securities.Load());
    InstallSecuInfoManager(&securities);
    PrevDayQuoteStore quotes;
    EXPECT_GT(quotes.Load(), 0);
    for (const char* code : {"600000.SH", "000001.SZ", "000300.SH", "510050.SH", "000905.SH", "510300.SH",
                             "510500.SH", DemoIndexFuture("000300.SH")->code, DemoIndexFuture("000905.SH")->code}) {
        const DemoQuote* demo = nullptr;
        for (const DemoQuote& q : DemoQuotes())
            if (QLatin1String(q.code) == QLatin1String(code))
                demo = &q;
        ASSERT_NE(demo, nullptr) << code;
        const PrevDayQuote* found = quotes.Find(demo->instrument);
        ASSERT_NE(found, nullptr) << code;
        Tick tick;
        ASSERT_TRUE(DemoTick(demo->instrument, 0, tick));
        EXPECT_DOUBLE_EQ(found->Close, tick.PreClose) << code << ": the ticks' previous close";
    }
    InstallSecuInfoManager(nullptr);
}

// The desk's hedge links reach the workstation as a desk's own do: after the
// synchronisation the hedge map of the trading start holds, per underlying,
// a tradable hedge with its contract multiplier (an index future's from the
// product rows of the run database), an index's future as the default (a
// desk long an index's delta sells its future) and its ETF as the
// alternative.
TEST_F(DemoRunMarketDays, HedgeLinksReachTheHedgeMapWithTheirMultipliers)
{
    SecuInfoManager securities;
    ASSERT_TRUE(securities.Load());
    InstallSecuInfoManager(&securities);
    HedgeInstrumentMap map;
    map.Build();
    struct Case
    {
        const char* underlying;
        const char* hedge;
        bool isDefault;
        double multiplier;
        bool derivative;
    };
    const Case cases[] = {
        {"000300.SH", "510300.SH", false, 1, false},
        {"000300.SH", DemoIndexFuture("000300.SH")->code, true, 300, true},
        {"000905.SH", "510500.SH", false, 1, false},
        {"000905.SH", DemoIndexFuture("000905.SH")->code, true, 200, true},
        {"600000.SH", "600000.SH", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.underlying) + " -> " + c.hedge);
        const DemoQuote* underlying = FindDemoQuote(c.underlying);
        const DemoQuote* hedge = FindDemoQuote(c.hedge);
        ASSERT_NE(underlying, nullptr);
        ASSERT_NE(hedge, nullptr);
        const HedgeLink* link = map.Find(underlying->instrument, hedge->instrument);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Multiplier, c.multiplier);
        EXPECT_EQ(IsDerivative(hedge->instrument), c.derivative);
        EXPECT_NE(GetSecurityClass(hedge->instrument), SECU_INDEX) << "an index cannot be ordered";
        if (c.isDefault) {
            ASSERT_NE(map.FindDefault(underlying->instrument), nullptr);
            EXPECT_EQ(map.FindDefault(underlying->instrument)->Hedge, hedge->instrument);
        }
    }
    InstallSecuInfoManager(nullptr);
}

// The demo desk's index lines hedge in their own book accounts through the
// index future: each account has a futures fund and the contract's margin
// (12 %), and the contracts for the book's whole notional on 000300.SH (more
// than its delta) fit its futures funds. By hand, at a contract of about
// 3,496 x 300 = 1,048,800 and 12 % of it, 125,856 a contract: 10001 (DH003,
// 5,000,000) 5 contracts, 629,280 of 2,000,000; 10002 (DH004, 10,000,000) 10,
// 1,258,560 of 3,000,000; 20001 (DC002, 8,000,000) 8, 1,006,848 of 2,000,000.
// The 600000.SH line hedges with the stock its account 10001 holds 1,000 of.
TEST_F(DemoRunMarketDays, TheIndexLinesHedgeThroughTheirFutureWithinTheirFunds)
{
    SecuInfoManager securities;
    ASSERT_TRUE(securities.Load());
    InstallSecuInfoManager(&securities);
    HedgeInstrumentMap map;
    map.Build();
    FeeMarginStore margins;
    margins.Load();
    AccountManager accounts(QStringLiteral("demo"), false);
    accounts.LoadAccounts();
    accounts.LoadFundsAndPositions(0);

    const DemoQuote* future = DemoIndexFuture("000300.SH");
    const HedgeLink* link = map.FindDefault(FindDemoQuote("000300.SH")->instrument);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Hedge, future->instrument);
    EXPECT_EQ(link->Multiplier, 300);
    ASSERT_NE(map.FindDefault(FindDemoQuote("000905.SH")->instrument), nullptr);
    EXPECT_EQ(map.FindDefault(FindDemoQuote("000905.SH")->instrument)->Hedge,
              DemoIndexFuture("000905.SH")->instrument);
    Tick tick;
    ASSERT_TRUE(DemoTick(future->instrument, 0, tick));
    const double contract = tick.PreClose * 300;
    EXPECT_NEAR(contract, 1048800, 1048800 * 0.1);

    const QStringList books = db->Rows("select BookID, sum(NotinalPrincipleAmt) from transaction_info where "
                                       "UndrlygAssetContract = '000300.SH' group by BookID");
    ASSERT_EQ(books.size(), 3) << books.join(' ').toStdString();
    for (const QString& row : books) {
        SCOPED_TRACE(row.toStdString());
        const int32_t book = row.section('|', 0, 0).toInt();
        const double notional = row.section('|', 1, 1).toDouble();
        const double rate = GetMarginRate(future->instrument, book);
        EXPECT_DOUBLE_EQ(rate, 0.12);
        Fund* fund = accounts.LocalAccounts().FindFund(book, AT_Futures);
        ASSERT_NE(fund, nullptr) << "the book's account trades futures";
        const double contracts = std::ceil(notional / contract);
        EXPECT_LE(contracts * contract * rate, accounts.LocalAccounts().Read(*fund).Available);
    }

    const INSTRUMENT pufa = FindDemoQuote("600000.SH")->instrument;
    ASSERT_NE(map.FindDefault(pufa), nullptr);
    EXPECT_EQ(map.FindDefault(pufa)->Hedge, pufa);
    TradeAccount* own = accounts.LocalAccounts().Find(10001);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetNetPosition(pufa), 1000);
    InstallSecuInfoManager(nullptr);
    OpenDiskInfoLog::ResetForTests();
}

// The demo desk's trades start on an open day at their underlying's close
// of that day (DH001 at 6.60, DH003 at 3500), so their first figures can be
// checked against the closes.
TEST_F(DemoRunMarketDays, TradesStartAtTheirUnderlyingsClose)
{
    const QStringList rows = db->Rows(
        "select t.TradeID, t.StartDate, s.UndrlygAssetInitialPrice, q.Close from transaction_info t join "
        "option_structure s on s.TradeID = t.TradeID left join daily_quote q on q.SecuCode = "
        "t.UndrlygAssetContract and q.Date = t.StartDate order by t.TradeID");
    ASSERT_EQ(rows.size(), 6);
    for (const QString& row : rows) {
        const QStringList v = row.split('|');
        ASSERT_EQ(v.size(), 4);
        EXPECT_TRUE(DemoOpenDay(QDate::fromString(v[1], "yyyyMMdd"))) << row.toStdString();
        ASSERT_FALSE(v[3].isEmpty()) << "a close on the start day: " << row.toStdString();
        EXPECT_DOUBLE_EQ(v[3].toDouble(), v[2].toDouble()) << row.toStdString();
    }
}

// A later start of both: the desk sends nothing new of the days it sent, so a
// correlation the user edited and one the user deleted stay as the user left
// them.
TEST_F(DemoRunMarketDays, ASecondStartLeavesTheUsersOwnRowsAlone)
{
    ASSERT_TRUE(db->Exec("update correlation set corr = 0.5, beta = 0.7 where origin = '600000.SH' and target = "
                         "'600000.SH'"));
    ASSERT_TRUE(db->Exec("delete from correlation where origin = '000001.SZ' and target = '000001.SZ'"));
    const QStringList before = db->Rows("select origin, target, corr, beta, is_default from correlation");
    desk->Server().Stop();
    DeskServerOptions options;
    options.databaseFile = desk->DataFile();
    options.demoMarketDays = true;
    DeskServer again(options);
    ASSERT_TRUE(again.Start());
    SyncMarketTables(again.Port());
    again.Stop();
    EXPECT_EQ(db->Rows("select origin, target, corr, beta, is_default from correlation"), before);
    EXPECT_TRUE(before.contains("600000.SH|600000.SH|0.5|0.7|1"));
}

// The workstation's calendar after the start's sync closes the exchanges'
// holidays, so a one-year leg counts the open days of the exchanges' year
// (242 in 2026, not its 261 weekdays), and the demo desk's snowballs
// observe on open days only.
TEST_F(DemoRunMarketDays, TheCalendarClosesTheHolidaysAndAYearCountsOpenDays)
{
    for (int32_t day : {20260101, 20260102, 20260217, 20261001, 20261002})
        EXPECT_FALSE(calendar.IsTradingDay(day)) << day;
    EXPECT_TRUE(calendar.IsTradingDay(20261009));
    EXPECT_EQ(db->Rows("select count(*) from trade_calendar where calendarname = 'CAL_CNY' and TradeDayOrNot = '是' "
                       "and date like '2026%'"),
              QStringList{"242"});
    EXPECT_EQ(db->Rows("select Remark from trade_calendar where calendarname = 'CAL_CNY' and date = '20261001'"),
              QStringList{QString::fromUtf8("国庆节")});

    const QDate start = DemoTradingDay(QDate::currentDate());
    const QDate end = start.addYears(1);
    int open = 0;
    int weekdays = 0;
    for (QDate d = start; d < end; d = d.addDays(1)) {
        open += DemoOpenDay(d) ? 1 : 0;
        weekdays += d.dayOfWeek() <= 5 ? 1 : 0;
    }
    // At least the statutory days closed (a year by rule closes as the
    // published years do: 2027 has 243 open days, they 242 or 243).
    EXPECT_GE(open, 240);
    EXPECT_LE(open, weekdays - 11);
    const int32_t a = start.toString("yyyyMMdd").toInt();
    const int32_t b = end.toString("yyyyMMdd").toInt();
    EXPECT_DOUBLE_EQ(TradingYearsBetween(a, b, 252) * 252, open);

    const QStringList observations =
        db->Rows(QString::fromUtf8("select ParamValue from option_structure_tier where ParamName = '敲出观察日'"));
    ASSERT_FALSE(observations.isEmpty());
    for (const QString& dates : observations)
        for (const QString& date : dates.split('_'))
            EXPECT_TRUE(DemoOpenDay(QDate::fromString(date, "yyyyMMdd"))) << date.toStdString();
}

// A valuation the desk replaces after the workstation's sync arrives at the
// next: the replacement is stamped at its writing, not at its day's close.
TEST_F(DemoRunMarketDays, AReplacedValuationReachesAWorkstationSynchronisedBefore)
{
    const QString day = DemoLastCloseDay(QDate::currentDate()).toString("yyyyMMdd");
    const QString close = DemoLastCloseDay(QDate::currentDate()).toString("yyyy-MM-dd") + " 15:00:00";
    desk->Server().Stop();
    {
        // The file and the workstation hold the valuation an older server made.
        QSqlDatabase server = QSqlDatabase::addDatabase("QSQLITE", "older_desk");
        server.setDatabaseName(desk->DataFile());
        ASSERT_TRUE(server.open());
        QSqlQuery query(server);
        ASSERT_TRUE(query.exec("update vanilla_evaluation set C100_1Y = 99, OpDatetime = '" + close +
                               "' where SecuCode = '600000.SH' and Date = '" + day + "'"));
        ASSERT_EQ(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase("older_desk");
    ASSERT_TRUE(db->Exec("insert or replace into vanilla_evaluation (Date, SecuCode, SecuName, C100_1Y, OpDatetime) "
                         "values ('" + day + "', '600000.SH', '浦发银行', 99, '" + close + "')"));
    ASSERT_TRUE(ClockPasses(GetLatestSyncTime(GetSyncTableCode("vanilla_evaluation"), "%Y-%m-%d %H:%i:%s")));

    DeskServerOptions options;
    options.databaseFile = desk->DataFile();
    options.demoMarketDays = true;
    DeskServer again(options);
    ASSERT_TRUE(again.Start());
    SyncMarketTables(again.Port());
    again.Stop();
    const QStringList row = db->Rows("select C100_1Y, OpDatetime from vanilla_evaluation where SecuCode = '600000.SH' "
                                     "and Date = '" + day + "'");
    ASSERT_EQ(row.size(), 1);
    EXPECT_NE(row[0].section('|', 0, 0), "99") << "the replacement arrived";
    EXPECT_GT(row[0].section('|', 1, 1), close);
}

// A desk server without market days adds the month's index future when it
// opens a file that lacks it (a server that ran last month): the row is
// stamped at its adding, so a workstation that synchronised before receives it.
TEST(DemoMarketDays, ANewMonthsFutureReachesAWorkstationSynchronisedBefore)
{
    TestDb::InstalledDb db(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"), {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    const QString innerCode = QString::number(future->instrument);
    auto desk = std::make_unique<DeskFixture>();
    ASSERT_TRUE(desk->ok());
    {
        QSqlDatabase server = QSqlDatabase::addDatabase("QSQLITE", "last_month_desk");
        server.setDatabaseName(desk->DataFile());
        ASSERT_TRUE(server.open());
        QSqlQuery query(server);
        ASSERT_TRUE(query.exec("delete from secu_basic_info where InnerCode = " + innerCode));
        ASSERT_EQ(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase("last_month_desk");
    SyncMarketTables(desk->Server().Port());
    ASSERT_EQ(db.Rows("select count(*) from secu_basic_info where InnerCode = " + innerCode), QStringList{"0"});
    const QString synced = GetLatestSyncTime(GetSyncTableCode("secu_basic_info"), "%Y-%m-%d %H:%i:%s");
    ASSERT_FALSE(synced.isEmpty());
    desk->Server().Stop();
    ASSERT_TRUE(ClockPasses(synced));

    DeskServerOptions options;
    options.databaseFile = desk->DataFile();
    DeskServer again(options);
    ASSERT_TRUE(again.Start());
    SyncMarketTables(again.Port());
    again.Stop();
    const QStringList row = db.Rows("select SecuCode, OpDatetime from secu_basic_info where InnerCode = " + innerCode);
    ASSERT_EQ(row.size(), 1) << "the new contract arrived";
    EXPECT_GT(row[0].section('|', 1, 1), synced);
}

// Each open day's session ends with its closes: from 15:00 on the desk server
// stores every demo quote's last price of the feed as the day's close (a
// future settles at it), once, and a workstation's synchronisation over the
// link takes them. Before 15:00, and on a closed day, nothing is stored.
TEST_F(DemoRunMarketDays, AnOpenDaysClosesComeAfterThreeAndReachTheWorkstation)
{
    // A day after every stored row, as the feed's next session: the first
    // open day of next month, before its third Friday.
    const QDate today = QDate::currentDate();
    const QDate day = DemoTradingDay(QDate(today.year(), today.month(), 1).addMonths(1));
    const QDate closedDay = day.addDays(6 - day.dayOfWeek());  // its week's Saturday
    ASSERT_FALSE(DemoOpenDay(closedDay));
    DeskServer& server = desk->Server();
    const int step = 123;
    EXPECT_EQ(server.WriteDemoCloses(QDateTime(day, QTime(14, 59, 59)), step), 0);
    EXPECT_EQ(server.WriteDemoCloses(QDateTime(closedDay, QTime(16, 0)), step), 0);

    const std::vector<DemoQuote>& quotes = DemoQuotes(day);
    // Every quote of the day (its futures are next month's), and the front
    // month's IF and IC as well, which trade until their third Friday (their
    // own cases are the feed's).
    const int written = server.WriteDemoCloses(QDateTime(day, QTime(15, 0, 30)), step);
    EXPECT_EQ(written, static_cast<int>(quotes.size()) + 2);
    EXPECT_EQ(server.WriteDemoCloses(QDateTime(day, QTime(15, 10)), step + 60), 0) << "the day's closes stay";

    SyncMarketTables(server.Port(), {"daily_quote"});
    const QString date = day.toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(db->Rows("select count(*) from daily_quote where Date = '" + date + "'"),
              QStringList{QString::number(written)});
    EXPECT_TRUE(db->Rows("select * from daily_quote where Date = '" + closedDay.toString("yyyyMMdd") + "'").isEmpty());
    for (const DemoQuote& quote : quotes) {
        SCOPED_TRACE(quote.code);
        Tick tick;
        ASSERT_TRUE(DemoTick(quote.instrument, step, tick));
        const QStringList row = db->Rows("select Close, PreClose, Settle, OpDatetime from daily_quote where Date = '" +
                                         date + "' and SecuCode = '" + QString::fromLatin1(quote.code) + "'");
        ASSERT_EQ(row.size(), 1);
        const QStringList v = row[0].split('|');
        EXPECT_EQ(v[0].toDouble(), tick.Last);
        EXPECT_EQ(v[1].toDouble(), tick.PreClose);
        EXPECT_EQ(v[2], quote.settles ? v[0] : QStringLiteral("NULL"));
        EXPECT_EQ(v[3], day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 15:00:00"));
    }
}

} // namespace

/*
 * Follows a price series from bare closes to what the panel shows: first the scoring, row-text,
 * curve and SQL functions on hand-made vectors, then reading and scoring rows stored in a
 * database, and last the panel driven through its widgets. Much of it rests on one pair of series,
 * kMarket and the doubled returns derived from it, so that expected figures can be worked out by
 * hand. The database fixture installs a database, a calendar and a fixed today as global state,
 * its panel subclass adds the registry and the working directory, and both undo this in TearDown.
 */
#include "quotes/PanelIndex_Snowball500.h"
#include "quotes/QuotePanels.h"
#include "quotes/SnowballIndexData.h"

#include "app/DataDirs.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "support/FailingReads.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDatabases.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/CDateEdit.h"
#include "ui/widgets/TradingdayPlot.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <qwt_plot_curve.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Trading days: the weekdays of 2024-01-02 .. 2024-01-12 (2024-01-01 is a holiday).
std::vector<int32_t> TradingDays()
{
    // Later tests count on the positions in this list: 20240102 is 0, 20240105 is 3 and, with the
    // weekend absent, 20240108 is 4.
    return {20240102, 20240103, 20240104, 20240105, 20240108, 20240109, 20240110, 20240111, 20240112};
}

// Writes the day list as a CSV file in dir, a header line and then one day per line, and has the
// calendar read it back. Returns false if the file cannot be opened or the calendar refuses it,
// and callers assert on that before scoring.
bool LoadDays(Calendar& calendar, const QTemporaryDir& dir)
{
    QFile file(dir.filePath("days.csv"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("iTradeDay\n");
    for (int32_t day : TradingDays())
        file.write(QByteArray::number(day) + '\n');
    // Closing flushes what QFile still buffers; LoadCsv gets only the file name and could
    // otherwise find lines missing.
    file.close();
    return calendar.LoadCsv(file.fileName());
}

// The CSI 500 closes, and a benchmark whose daily returns are exactly twice
// the index's (so beta is 2 and alpha is annS - 2 annM).
const double kMarket[] = {100, 102, 101, 104};
// Runs in step with kMarket and Doubled(): entry i is the day of close i in both, so the three
// have to keep the same length.
const int32_t kDays4[] = {20240102, 20240103, 20240104, 20240105};

// Compounds twice each daily return of kMarket from a start of 1. The first +2% becomes +4% and
// gives 1.04, the fall from 102 to 101 gives about 1.0196, and the rise to 104 gives about 1.0802.
// Only the daily returns are doubled, so the total is not exactly twice the index's 4%.
std::vector<double> Doubled()
{
    std::vector<double> s = {1.0};
    for (int i = 1; i < 4; ++i)
        s.push_back(s.back() * (1 + 2 * (kMarket[i] - kMarket[i - 1]) / kMarket[i - 1]));
    return s;
}

// Seventeen significant digits bring a double back unchanged, so closes written into SQL with this
// text can be compared with Doubled() under tight tolerances.
QString Num(double x)
{
    return QString::number(x, 'g', 17);
}

// Repeats the percent format of the statistics table, 0.0802 giving 8.02%, so the panel test can
// derive its expected cells from Doubled().
QString Percent(double x)
{
    return QString::number(x * 100, 'f', 2) + "%";
}

// ScoreSeries judges the scored series before the index: where both have a single close the answer
// is SeriesShort, not MarketShort. A first close of zero counts as too short, since returns divide
// by it. Equal length is not enough either: with 20240108 against 20240105 in last place the days
// differ and the answer is MarketShort.
TEST(SnowballIndexScore, RefusesShortOrMisalignedSeries)
{
    QTemporaryDir dir;
    Calendar calendar(0);
    ASSERT_TRUE(LoadDays(calendar, dir));
    const std::vector<int32_t> d4(std::begin(kDays4), std::end(kDays4));
    const std::vector<double> m(std::begin(kMarket), std::end(kMarket));
    const struct
    {
        const char* name;
        std::vector<int32_t> sDates;
        std::vector<double> s;
        std::vector<int32_t> mDates;
        std::vector<double> m;
        StatisticsStatus expected;
    } cases[] = {
        {"one close", {20240102}, {1.0}, d4, m, StatisticsStatus::SeriesShort},
        {"first close zero", d4, {0.0, 1, 1, 1}, d4, m, StatisticsStatus::SeriesShort},
        {"market one close", {20240102}, {1.0}, {20240102}, {100}, StatisticsStatus::SeriesShort},
        {"market short", d4, {1, 1.1, 1.2, 1.3}, {20240102}, {100}, StatisticsStatus::MarketShort},
        {"market first zero", d4, {1, 1.1, 1.2, 1.3}, d4, {0, 1, 2, 3}, StatisticsStatus::MarketShort},
        {"lengths differ", {20240102, 20240103, 20240105}, {1, 1.1, 1.2}, d4, m, StatisticsStatus::MarketShort},
        {"same length, other days", {20240102, 20240103, 20240104, 20240108}, {1, 1.1, 1.2, 1.3}, d4, m,
         StatisticsStatus::MarketShort},
        {"aligned", d4, Doubled(), d4, m, StatisticsStatus::Ok},
    };
    for (const auto& c : cases) {
        IndexStatistics stats;
        EXPECT_EQ(ScoreSeries(c.sDates, c.s, c.mDates, c.m, &calendar, 0.02, stats), c.expected) << c.name;
    }
    // The panel tests below expect this same wording in the error box when a series does not match
    // the index day for day.
    EXPECT_EQ(StatisticsStatusText(StatisticsStatus::MarketShort), "大盘数据不足！");
    EXPECT_EQ(StatisticsStatusText(StatisticsStatus::SeriesShort), "标的数据不足！");
    EXPECT_EQ(StatisticsStatusText(StatisticsStatus::QueryFailed), "查询失败，请再试一次！");
}

TEST(SnowballIndexScore, FiguresOfABenchmarkWithTwiceTheIndexReturns)
{
    QTemporaryDir dir;
    Calendar calendar(0);
    ASSERT_TRUE(LoadDays(calendar, dir));
    const std::vector<int32_t> d4(std::begin(kDays4), std::end(kDays4));
    const std::vector<double> m(std::begin(kMarket), std::end(kMarket));
    const std::vector<double> s = Doubled();
    IndexStatistics stats;
    ASSERT_EQ(ScoreSeries(d4, s, d4, m, &calendar, 0.02, stats), StatisticsStatus::Ok);

    // Three trading days from the first to the last close.
    const double annS = std::pow(s[3] / s[0], 252.0 / 3) - 1;
    // The index goes from 100 to 104 in three steps, so 1.04 is raised to 252 / 3 = 84. The
    // divisor counts the steps between closes, not the four closes.
    const double annM = std::pow(1.04, 252.0 / 3) - 1;
    // Raising 1.0802 to the power 84 gives a figure in the hundreds, so the tolerance is relative
    // to annS; a fixed 1e-9 would be needlessly close to rounding error.
    EXPECT_NEAR(stats.annualized, annS, 1e-9 * annS);
    EXPECT_NEAR(stats.beta, 2.0, 1e-12);
    EXPECT_NEAR(stats.alpha, annS - 2 * annM, 1e-9 * annS);
    // The 0.02 handed to ScoreSeries is taken off both annualized returns, and the index's
    // remainder is weighted by the beta of 2. Treynor on the next line divides the series' own
    // remainder by that beta.
    EXPECT_NEAR(stats.jensen, annS - 0.02 - (annM - 0.02) * 2, 1e-9 * annS);
    EXPECT_NEAR(stats.treynor, (annS - 0.02) / 2, 1e-9 * annS);
    // The one fall: day 2 to day 3.
    EXPECT_NEAR(stats.drawdown, (s[1] - s[2]) / s[1], 1e-12);
    EXPECT_GT(stats.sharpe, 0);

    // A weekend inside the range is no trading day: 2024-01-04 .. 2024-01-08 is two days.
    const std::vector<int32_t> span = {20240104, 20240105, 20240108};
    // Three closes make two steps, so 1.02 is raised to 252 / 2 = 126; counting calendar days
    // would make it four. With the same closes on both sides beta is 1, and alpha cancels to 0.
    ASSERT_EQ(ScoreSeries(span, {1, 1.01, 1.02}, span, {1, 1.01, 1.02}, &calendar, 0.02, stats),
              StatisticsStatus::Ok);
    EXPECT_NEAR(stats.annualized, std::pow(1.02, 252.0 / 2) - 1, 1e-9);
    EXPECT_NEAR(stats.alpha, 0, 1e-9);
}

// A range chosen wider than the data (the form's 20150416 over closes from
// 20240104) reads as the days the figures were made of, not the form's dates.
TEST(SnowballIndexScore, TheRowSaysTheDaysItsFiguresCover)
{
    QTemporaryDir dir;
    Calendar calendar(0);
    ASSERT_TRUE(LoadDays(calendar, dir));
    const std::vector<int32_t> span = {20240104, 20240105, 20240108};
    IndexStatistics stats;
    ASSERT_EQ(ScoreSeries(span, {1, 1.01, 1.02}, span, {1, 1.01, 1.02}, &calendar, 0.02, stats),
              StatisticsStatus::Ok);
    // These two dates play the form's part. Scored statistics carry their own first and last day,
    // and those win over the arguments; the next test shows statistics that were never scored
    // letting the arguments through.
    const QStringList cells = StatisticsRowTexts(20150416, 20991231, stats);
    ASSERT_GE(cells.size(), 2);
    EXPECT_EQ(cells[0], "20240104");
    EXPECT_EQ(cells[1], "20240108");
}

// Pins the column order: start, end, drawdown, annualized, Sharpe, Jensen, Treynor, alpha, beta,
// then the six period returns. Percent cells get two decimals, so 0.012345 reads 1.23%, while
// Sharpe, Treynor and beta get four, so 1.23456 reads 1.2346. The panel tests rely on this order
// when they read beta at index 8 and the periods from index 9.
TEST(SnowballIndexScore, RowTextsArePercentsAndRatios)
{
    IndexStatistics stats;
    stats.drawdown = 0.012345;
    stats.annualized = -0.5;
    stats.sharpe = 1.23456;
    stats.jensen = 0.001;
    stats.treynor = -0.1;
    stats.alpha = 0;
    stats.beta = 2;
    // The NaN is what PeriodReturn gives for a period without closes; it has to show as nan% and
    // not pass for a return of zero.
    const double periods[6] = {0, 0.1, -0.25, 1.5, std::nan(""), 0.33333};
    std::copy(std::begin(periods), std::end(periods), stats.periods);
    EXPECT_EQ(StatisticsRowTexts(0, 20240105, stats),
              (QStringList{"0", "20240105", "1.23%", "-50.00%", "1.2346", "0.10%", "-0.1000", "0.00%", "2.0000",
                           "0.00%", "10.00%", "-25.00%", "150.00%", "nan%", "33.33%"}));
}

TEST(SnowballIndexCurve, PointsSkipDaysOffTheCalendarAndStartAtOne)
{
    QTemporaryDir dir;
    Calendar calendar(0);
    ASSERT_TRUE(LoadDays(calendar, dir));
    std::vector<double> xs, ys;
    // Dates are accepted with or without dashes. The Saturday 20240106 has no trading-day
    // position, so it is dropped together with its close of 3.0. The y values are closes over the
    // first one, 2.5 / 2.0 = 1.25.
    IndexCurvePoints({"2024-01-02", "20240106", "20240108"}, {2.0, 3.0, 2.5}, &calendar, xs, ys);
    EXPECT_EQ(xs, (std::vector<double>{0, 4}));
    EXPECT_EQ(ys, (std::vector<double>{1.0, 1.25}));
    // Emptied first, so that points left from the call above cannot be taken for points made
    // without a calendar.
    xs.clear();
    ys.clear();
    IndexCurvePoints({"20240102"}, {2.0}, nullptr, xs, ys);
    EXPECT_TRUE(xs.empty());
}

TEST(SnowballIndexSql, StatementsKeepTheirShapeAndQuoteOnce)
{
    // The inner union yields the latest date of each series, and the outer min picks the earlier
    // of them, the last day that both can reach.
    EXPECT_EQ(ResetQuerySql(),
              "select min(h.c) from (select max(date) as c from daily_quote where SecuCode = '000905.SH' union "
              "select max(date)as c  from daily_quote_index where SecuCode = 'SB500') h;");
    EXPECT_EQ(SeriesSelectSql("daily_quote_index", "SB500", "20240102", "20240105"),
              "select * from daily_quote_index  where SecuCode='SB500' and date between '20240102' and "
              "'20240105' order by Date");
    // The apostrophe is doubled to stay inside the SQL literal, and the %1 in the code has to
    // survive, which a further QString::arg over the finished statement would break. An empty
    // start leaves just the upper bound.
    EXPECT_EQ(SeriesSelectSql("daily_quote", "O'Neil %1", "", "20240105"),
              "select * from daily_quote  where SecuCode='O''Neil %1' and date<= '20240105' order by Date");
    EXPECT_EQ(SeriesSelectSql("daily_quote", "A", "", ""), "select * from daily_quote  where SecuCode='A' order by Date");
    // A table that holds no quotes is refused with an empty statement; LoadCloseSeries answers
    // false for the same name in the database tests.
    EXPECT_TRUE(SeriesSelectSql("account_user_login", "A", "", "").isEmpty());
}

// The fixture rows of both backends.
const char* const kFixtures[] = {
    "insert into daily_quote (Date, SecuCode, SecuName, Close) values ('20240102','000905.SH','中证500',100),"
    "('20240103','000905.SH','中证500',102),('20240104','000905.SH','中证500',101),"
    "('20240105','000905.SH','中证500',104)",
    // A stock with a Saturday row and a worthless first day of another.
    "insert into daily_quote (Date, SecuCode, SecuName, Close) values ('20240102','600000.SH','浦发银行',10),"
    "('20240103','600000.SH','浦发银行',10.5),('20240104','600000.SH','浦发银行',10.2),"
    "('20240105','600000.SH','浦发银行',10.4),('20240106','600000.SH','浦发银行',10.4),"
    "('20240102','ZERO.SH','零',0),('20240103','ZERO.SH','零',1)",
    // One day short of the index, and the same count of days but one of them another day.
    "insert into daily_quote_index (Date, SecuCode, Close, OpDatetime) values ('20240102','SB_SHORT',1,''),"
    "('20240103','SB_SHORT',1.01,''),('20240105','SB_SHORT',1.02,''),"
    "('20240102','SB_SHIFT',1,''),('20240103','SB_SHIFT',1.01,''),('20240104','SB_SHIFT',1.02,''),"
    "('20240108','SB_SHIFT',1.03,''),('20240102','SB_ZERO',0,''),('20240103','SB_ZERO',1,'')",
    // Written newest first, as a later synchronisation can leave them.
    "insert into daily_quote_index (Date, SecuCode, Close, OpDatetime) values ('20240104','SB_LATE',1.2,'')",
    "insert into daily_quote_index (Date, SecuCode, Close, OpDatetime) values ('20240102','SB_LATE',1,'')",
    "insert into daily_quote_index (Date, SecuCode, Close, OpDatetime) values ('20240103','SB_LATE',1.1,'')",
};

// Gives each test a scratch database on the backend named by the parameter, holding kFixtures and
// the doubled series under the code SB500. The code under test finds the database, calendar and
// today through global setters, so tests of this class cannot share a process in parallel.
class SnowballIndexDb : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam());
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        manager = std::make_unique<DatabaseManager>();
        TestDb::Configure(*manager, *scratch);
        ASSERT_TRUE(manager->Connect());
        InstallDatabase(manager.get());
        for (const char* sql : kFixtures)
            ASSERT_TRUE(manager->Exec(QString::fromUtf8(sql))) << sql;
        const std::vector<double> s = Doubled();
        // The statement has no column list, so the values depend on the table's order of date,
        // code, close and operation time. Num keeps the closes exact.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(manager->Exec(QString("insert into daily_quote_index values ('%1','SB500',%2,'')")
                                          .arg(kDays4[i])
                                          .arg(Num(s[i]))));
        ASSERT_TRUE(LoadDays(calendar, dir));
        InstallCalendar(&calendar);
        // Fixed, and later than the last stored close, so that periods counted back from today do
        // not depend on the day of the run: a week back meets only 20240105, a month back all four
        // closes.
        SetToday(20240112);
    }

    // GoogleTest also calls this after a SetUp that skipped or failed, when manager and scratch
    // may still be null, and resetting a null pointer does nothing. The installed pointers are
    // withdrawn before their objects go, and the connection goes before the scratch database it
    // uses.
    void TearDown() override
    {
        SetToday(0);
        InstallCalendar(nullptr);
        InstallDatabase(nullptr);
        manager.reset();
        scratch.reset();
    }

    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<DatabaseManager> manager;
    QTemporaryDir dir;
    // Installed by address, so it has to be withdrawn before the fixture is destroyed.
    Calendar calendar{0};
};

// Separates an empty answer from a refused one. An unknown code gives true with no rows, while a
// reversed range or a foreign table gives false. The SB_ZERO case shows that a close of 0 is left
// out with its date, so the two vectors stay equally long, and SB_LATE shows that days come back
// ascending whatever order they were stored in.
TEST_P(SnowballIndexDb, CloseSeriesHonourBoundsAndSkipWorthlessCloses)
{
    const struct
    {
        const char* name;
        const char* table;
        const char* code;
        // Zero leaves that side of the range open; both ends are inclusive, as the one-day case
        // shows.
        int32_t from, to;
        bool ok;
        std::vector<int32_t> dates;
    } cases[] = {
        {"whole range", "daily_quote_index", "SB500", 20240101, 20240131, true,
         {20240102, 20240103, 20240104, 20240105}},
        {"open start", "daily_quote_index", "SB500", 0, 20240103, true, {20240102, 20240103}},
        {"zero close left out", "daily_quote_index", "SB_ZERO", 0, 20240131, true, {20240103}},
        {"one day", "daily_quote", "600000.SH", 20240104, 20240104, true, {20240104}},
        {"end before start", "daily_quote", "600000.SH", 20240105, 20240104, false, {}},
        {"quote in the code stays data", "daily_quote", "600000.SH' or '1'='1", 0, 20240131, true, {}},
        {"unknown table", "account_user_login", "SB500", 0, 20240131, false, {}},
        {"stored out of order, no bounds", "daily_quote_index", "SB_LATE", 0, 0, true, {20240102, 20240103, 20240104}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> dates;
        std::vector<double> closes;
        EXPECT_EQ(LoadCloseSeries(c.table, c.code, c.from, c.to, dates, closes), c.ok) << c.name;
        EXPECT_EQ(dates, c.dates) << c.name;
        EXPECT_EQ(dates.size(), closes.size()) << c.name;
    }
}

// The return is the last close in the range over the first, less 1. A single close is its own
// first and last and gives 0.0, whereas a range without closes gives NaN, so the two can be told
// apart.
TEST_P(SnowballIndexDb, PeriodReturnsRunFromFirstToLastCloseInRange)
{
    const std::vector<double> s = Doubled();
    const struct
    {
        const char* name;
        int32_t from, to;
        double expected; // NaN: no return
    } cases[] = {
        {"whole range", 20231201, 20240112, s[3] / s[0] - 1},
        {"since inception", 0, 20240112, s[3] / s[0] - 1},
        {"single day", 20240105, 20240112, 0.0},
        {"no day", 20240106, 20240112, std::nan("")},
        {"empty period", 20240112, 20240112, std::nan("")},
        {"inside", 20240103, 20240104, s[2] / s[1] - 1},
    };
    for (const auto& c : cases) {
        const double r = PeriodReturn(c.from, c.to, "daily_quote_index", "SB500");
        // NaN compares unequal even to itself, so EXPECT_NEAR could not accept it.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(r)) << c.name << " gave " << r;
        else
            EXPECT_NEAR(r, c.expected, 1e-12) << c.name;
    }

    // The statistics' period returns end on the configured today, not on the chosen end.
    IndexStatistics stats;
    ASSERT_EQ(ComputeIndexStatistics("daily_quote_index", "SB500", 20240102, 20240104, 0.02, stats),
              StatisticsStatus::Ok);
    // The chosen end is 20240104, yet the month's return is about 0.0802, which takes in the close
    // of 20240105. The week's return is 0 because only that one close lies in it.
    EXPECT_NEAR(stats.periods[1], s[3] / s[0] - 1, 1e-12);
    EXPECT_NEAR(stats.periods[0], 0.0, 1e-12);
    // Moving today back to 20240104 removes the last close from the periods: the return since the
    // first close falls from about 0.0802 to 0.0196.
    SetToday(20240104);
    ASSERT_EQ(ComputeIndexStatistics("daily_quote_index", "SB500", 20240102, 20240104, 0.02, stats),
              StatisticsStatus::Ok);
    EXPECT_NEAR(stats.periods[5], s[2] / s[0] - 1, 1e-12);
}

// The index series is read for the same range and has to match day for day. The stock passes up to
// 20240105, but a later end brings in its row of 20240106, for which the index has none. An
// unknown code is a successful read of nothing, hence SeriesShort, while a reversed range fails at
// the read, hence QueryFailed.
TEST_P(SnowballIndexDb, StatisticsCasesOnStoredSeries)
{
    const struct
    {
        const char* name;
        const char* table;
        const char* code;
        int32_t start, end;
        StatisticsStatus expected;
    } cases[] = {
        {"benchmark", "daily_quote_index", "SB500", 0, 20240105, StatisticsStatus::Ok},
        {"stock up to the index's last day", "daily_quote", "600000.SH", 20240102, 20240105, StatisticsStatus::Ok},
        {"stock with a Saturday", "daily_quote", "600000.SH", 20240102, 20240131, StatisticsStatus::MarketShort},
        {"a day short", "daily_quote_index", "SB_SHORT", 0, 20240131, StatisticsStatus::MarketShort},
        {"same count, other days", "daily_quote_index", "SB_SHIFT", 20240102, 20240108,
         StatisticsStatus::MarketShort},
        {"unknown code", "daily_quote_index", "NONE", 0, 20240131, StatisticsStatus::SeriesShort},
        {"end before start", "daily_quote_index", "SB500", 20240105, 20240102, StatisticsStatus::QueryFailed},
    };
    for (const auto& c : cases) {
        IndexStatistics stats;
        EXPECT_EQ(ComputeIndexStatistics(c.table, c.code, c.start, c.end, 0.02, stats), c.expected) << c.name;
    }
    IndexStatistics stats;
    ASSERT_EQ(ComputeIndexStatistics("daily_quote_index", "SB500", 0, 20240105, 0.02, stats), StatisticsStatus::Ok);
    EXPECT_NEAR(stats.beta, 2.0, 1e-9);
}

TEST_P(SnowballIndexDb, ResetFindsTheLastDayBothSeriesHave)
{
    EXPECT_EQ(LastCommonQuoteDate(), "20240105");
    // Only the benchmark moves on, to 20240108, so the index's 20240105 remains the earlier of the
    // two latest days.
    ASSERT_TRUE(manager->Exec("insert into daily_quote_index values ('20240108','SB500',1.1,'')"));
    EXPECT_EQ(LastCommonQuoteDate(), "20240105");
    // Now the index ends on 20240103 and the benchmark on 20240108, so the answer follows the
    // index back.
    ASSERT_TRUE(manager->Exec("delete from daily_quote where SecuCode='000905.SH' and Date>'20240103'"));
    EXPECT_EQ(LastCommonQuoteDate(), "20240103");
    // With both tables empty the query has no date to return, and that has to arrive as an empty
    // string.
    ASSERT_TRUE(manager->Exec("delete from daily_quote_index"));
    ASSERT_TRUE(manager->Exec("delete from daily_quote"));
    EXPECT_EQ(LastCommonQuoteDate(), "");
}

// The panel through the registry, on the same fixtures.
class SnowballIndexPanel : public SnowballIndexDb
{
protected:
    void SetUp() override
    {
        SnowballIndexDb::SetUp();
        // A skip or a failed assertion in the base only returns from the base's SetUp, so without
        // this check the panel would be built on a database that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterQuotePanels();
        panel = qobject_cast<PanelIndex_Snowball500*>(GetPanel(81));
        ASSERT_NE(panel, nullptr);
        oldDir = QDir::currentPath();
        // The table export writes Snowball_500.csv to the current directory, so each test works in
        // a temporary one.
        QDir::setCurrent(work.path());
    }
    void TearDown() override
    {
        // oldDir stays empty when SetUp stopped early; the working directory was not changed then
        // and must not be set.
        if (!oldDir.isEmpty())
            QDir::setCurrent(oldDir);
        ResetPanelRegistryForTests();
        SnowballIndexDb::TearDown();
    }

    QStringList Row(QTableWidget* table, int row) const
    {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(row, c) ? table->item(row, c)->text() : QString("<none>"));
        return cells;
    }
    int Curves() const { return static_cast<int>(panel->Chart()->Curves().size()); }

    // Handed out by the registry, where a second GetPanel(81) gives the same object, so the
    // fixture does not delete it.
    PanelIndex_Snowball500* panel = nullptr;
    QTemporaryDir work;
    QString oldDir;
};

TEST_P(SnowballIndexPanel, AddingTheBenchmarkDrawsItAndScoresIt)
{
    EXPECT_EQ(panel->windowTitle(), "中证500指数雪球价格基准");
    EXPECT_EQ(GetPanel(81), panel);
    EXPECT_EQ(panel->CodeBox()->currentText(), "SB500");
    EXPECT_EQ(panel->StartEdit()->date(), QDate(2015, 4, 16));
    EXPECT_EQ(panel->EndEdit()->date(), QDate(2024, 1, 5));
    EXPECT_EQ(panel->StatisticsTable()->columnCount(), 15);
    EXPECT_EQ(panel->StatisticsTable()->horizontalHeaderItem(9)->text(), "近一\n周收\n益率");

    ScriptedDialogs dialogs;
    QPushButton* add = nullptr;
    // Looks the button up by its caption and clicks it, which also covers the wiring from button
    // to slot; the later tests call the slots directly.
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == "增加")
            add = button;
    ASSERT_NE(add, nullptr);
    add->click();
    EXPECT_TRUE(dialogs.Seen().empty());

    QTableWidget* values = panel->ValuesTable();
    ASSERT_EQ(values->rowCount(), 4);
    // Rows run newest first, the reverse of the curve's points, and closes show six significant
    // digits, here 1.08018.
    EXPECT_EQ(Row(values, 0), (QStringList{"20240105", "SB500", QString::number(Doubled()[3], 'g', 6)}));
    EXPECT_EQ(Row(values, 3), (QStringList{"20240102", "SB500", "1"}));
    ASSERT_EQ(Curves(), 1);
    const QwtPlotCurve* curve = panel->Chart()->Curves()[0];
    EXPECT_EQ(curve->title().text(), "行情_SB500");
    ASSERT_EQ(curve->dataSize(), 4u);
    // The x value is the trading-day position, 3 for 20240105, and not a date.
    EXPECT_EQ(curve->sample(3).x(), 3.0);
    EXPECT_NEAR(curve->sample(3).y(), Doubled()[3], 1e-12);

    QTableWidget* stats = panel->StatisticsTable();
    ASSERT_EQ(stats->rowCount(), 1);
    const QStringList row = Row(stats, 0);
    // The days of the closes scored, not the form's 20150416.
    EXPECT_EQ(row[0], "20240102");
    EXPECT_EQ(row[1], "20240105");
    EXPECT_EQ(row[8], "2.0000");
    // Today is 2024-01-12: the last week holds one day, the month all four.
    EXPECT_EQ(row[9], "0.00%");
    EXPECT_EQ(row[10], Percent(Doubled()[3] - 1));
    EXPECT_EQ(row[14], Percent(Doubled()[3] - 1));
}

TEST_P(SnowballIndexPanel, SeriesThatCannotBeScoredOrShown)
{
    ScriptedDialogs dialogs;
    // A day short of the index: the curve comes, the statistics do not.
    panel->CodeBox()->setEditText("SB_SHORT");
    // Answers are queued before the action, since the box opens and has to be answered inside the
    // slot call.
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_add_from_database_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "大盘数据不足！");
    EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
    EXPECT_EQ(Curves(), 1);
    EXPECT_EQ(panel->StatisticsTable()->rowCount(), 0);

    // A worthless first day adds nothing.
    panel->CodeBox()->setEditText("SB_ZERO");
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_add_from_database_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "首日行情收盘价为0.");
    EXPECT_EQ(Curves(), 1);
    // The three rows are still those of SB_SHORT: a refused series leaves the previous table and
    // curve standing.
    EXPECT_EQ(panel->ValuesTable()->rowCount(), 3);

    // An end before the start finds nothing and names both dates.
    panel->CodeBox()->setEditText("SB500");
    panel->StartEdit()->setDate(QDate(2024, 1, 5));
    panel->EndEdit()->setDate(QDate(2024, 1, 2));
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_add_from_database_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "不存在的品种或标的代码，或时间段'20240105'-'20240102'内没有数据.");

    // A stock: its Saturday is listed but not drawn.
    panel->KindBox()->setCurrentIndex(1);
    EXPECT_EQ(panel->CodeBox()->currentText(), "");
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_add_from_database_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "请先填写品种或标的代码！");
    EXPECT_EQ(dialogs.Seen().back().title, "警告：");
    // The surrounding blanks have to be trimmed, or no stored code would match.
    panel->CodeBox()->setEditText(" 600000.SH ");
    panel->StartEdit()->setDate(QDate());
    const size_t boxes = dialogs.Seen().size();
    panel->on_pushButton_add_from_database_clicked();
    EXPECT_EQ(dialogs.Seen().size(), boxes);
    // The rows reach 20240105 although this test last set the end to 2024-01-02, so choosing the
    // other kind has moved the end as well.
    EXPECT_EQ(panel->ValuesTable()->rowCount(), 4);
    EXPECT_EQ(panel->ValuesTable()->item(0, 0)->text(), "20240105");
    ASSERT_EQ(Curves(), 2);
    // Index 1, because the curve of SB_SHORT is still there as index 0.
    EXPECT_EQ(panel->Chart()->Curves()[1]->dataSize(), 4u);
    ASSERT_EQ(panel->StatisticsTable()->rowCount(), 1);
    // An open start reads as the first day scored.
    EXPECT_EQ(panel->StatisticsTable()->item(0, 0)->text(), "20240102");

    panel->EndEdit()->setDate(QDate(2024, 1, 31));
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_add_from_database_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "大盘数据不足！");
    // Five rows but four points: the Saturday row is listed, has no place on the trading-day axis,
    // and also breaks the match with the index.
    EXPECT_EQ(panel->ValuesTable()->rowCount(), 5);
    EXPECT_EQ(panel->Chart()->Curves()[2]->dataSize(), 4u);
    EXPECT_EQ(dialogs.Pending(), 0);

    panel->on_tableWidget_cellDoubleClicked(0, 1);
    EXPECT_EQ(panel->CodeBox()->currentText(), "20240106");
}

// A series whose read fails says so, not that the code or the days hold no
// data, and adds nothing; the same series read whole afterwards is added.
TEST_P(SnowballIndexPanel, ASeriesWhoseReadFailedIsNotTakenForNoData)
{
    struct Case
    {
        const char* name;
        int kind;             // 0 the index table, 1 the stocks'
        const char* code;
        // The trailing blank matters: without it, the text for daily_quote would match statements
        // on daily_quote_index too.
        const char* failing;  // statement text made to fail
        int rows;             // the days stored, 20240102 to 20240105
    };
    const Case cases[] = {
        {"the benchmark", 0, "SB500", "from daily_quote_index ", 4},
        {"a stock", 1, "600000.SH", "from daily_quote ", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form is set up before the failure is armed, because the reset's own query also reads
        // from daily_quote. In the second round the four rows of the first must be gone by now, or
        // the check for 0 rows below would not hold.
        panel->on_pushButton_reset_clicked();
        panel->KindBox()->setCurrentIndex(c.kind);
        panel->CodeBox()->setEditText(c.code);
        panel->StartEdit()->setDate(QDate(2024, 1, 2));
        panel->EndEdit()->setDate(QDate(2024, 1, 5));
        const int curves = Curves();
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        {
            TestDb::FailingReads failing({c.failing});
            panel->on_pushButton_add_from_database_clicked();
            // One failure means the panel stopped at the first read. For the stock, going on to
            // load the index would have hit daily_quote again and raised the count.
            EXPECT_EQ(failing.Failed(), 1);
        }
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
        EXPECT_EQ(dialogs.Seen()[0].text, QString(c.code) + "的行情读取失败，请稍后重试.");
        EXPECT_EQ(Curves(), curves);
        EXPECT_EQ(panel->ValuesTable()->rowCount(), 0);

        // The failing scope has ended, so the same unchanged form now succeeds, showing that the
        // failed attempt left nothing behind that blocks a second one.
        panel->on_pushButton_add_from_database_clicked();
        EXPECT_EQ(panel->ValuesTable()->rowCount(), c.rows);
        EXPECT_EQ(Curves(), curves + 1);
    }
}

TEST_P(SnowballIndexPanel, ExportsReportOnlyWhatWasWritten)
{
    ScriptedDialogs dialogs;
    // Nothing loaded: the empty table is refused and no success box follows.
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_export_table_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "试图导出空表。");

    panel->on_pushButton_add_from_database_clicked();
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_export_table_clicked();
    const QString csv = QDir(work.path()).filePath("Snowball_500.csv");
    EXPECT_TRUE(QFileInfo(csv).size() > 0);
    EXPECT_EQ(dialogs.Seen().back().text, "已导出表中数据至" + QDir::toNativeSeparators(csv));

    const struct
    {
        const char* name;
        QString chosen;  // empty: cancelled
        QString written; // empty: nothing written
    } cases[] = {
        {"png", work.filePath("图.png"), work.filePath("图.png")},
        {"no suffix gets png", work.filePath("Snowball_500"), work.filePath("Snowball_500.png")},
        {"pdf", work.filePath("a.pdf"), work.filePath("a.pdf")},
        {"svg", work.filePath("a.svg"), work.filePath("a.svg")},
        {"unknown format", work.filePath("a.xyz"), ""},
        {"no such directory", work.filePath("none/a.png"), ""},
        {"cancelled", "", ""},
    };
    for (const auto& c : cases) {
        const size_t before = dialogs.Seen().size();
        // The second argument says whether the file dialog is accepted. A message box follows only
        // an accepted choice, so an answer for one is queued only then; the check on Pending at
        // the end would reveal one left over.
        dialogs.Text(c.chosen, !c.chosen.isEmpty());
        if (!c.chosen.isEmpty())
            dialogs.Button(QMessageBox::Ok);
        panel->on_pushButton_export_plot_clicked();
        ASSERT_GT(dialogs.Seen().size(), before) << c.name;
        EXPECT_EQ(dialogs.Seen()[before].kind, Dialogs::Request::SaveFile) << c.name;
        EXPECT_EQ(dialogs.Seen()[before].text, "Snowball_500") << c.name;
        // Cancelling ends the export silently: the file dialog is the only one seen.
        if (c.chosen.isEmpty()) {
            EXPECT_EQ(dialogs.Seen().size(), before + 1) << c.name;
            continue;
        }
        ASSERT_EQ(dialogs.Seen().size(), before + 2) << c.name;
        const Dialogs::Request& box = dialogs.Seen().back();
        if (c.written.isEmpty()) {
            EXPECT_EQ(box.icon, QMessageBox::Critical) << c.name;
            EXPECT_FALSE(QFileInfo::exists(c.chosen)) << c.name;
        } else {
            EXPECT_EQ(box.title, "提示：") << c.name;
            EXPECT_EQ(box.text, "已导出图片至：" + QDir::toNativeSeparators(c.written)) << c.name;
            EXPECT_GT(QFileInfo(c.written).size(), 0) << c.name;
        }
    }
    // Reads the first case's file back, which shows that a real image was written and under a name
    // outside ASCII.
    QImage image(work.filePath("图.png"));
    EXPECT_EQ(image.size(), QSize(1004, 669));
    EXPECT_EQ(dialogs.Pending(), 0);
}

TEST_P(SnowballIndexPanel, AboutBoxShowsThePictureAndTheLinkWhenThePictureLoads)
{
    const QString oldRoot = GetRootDir();
    SetRootDir(work.path());
    ScriptedDialogs dialogs;
    // Two dialogs will open, as the temporary root holds no picture yet: the failure message takes
    // Ok, and the about dialog, which opens all the same, takes the result 0.
    dialogs.Button(QMessageBox::Ok).Result(0);
    panel->on_pushButton_about_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, "打开图像失败");
    EXPECT_EQ(dialogs.Seen()[0].text, "打开图像失败!");

    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(work.filePath("qrcode_snowball_index.jpg"), "JPG"));
    // The checks run while the dialog is being answered, because the pointer in the request may be
    // gone once the click returns.
    dialogs.Then([](const Dialogs::Request& request) {
        auto* about = qobject_cast<DialogSnowballAbout*>(request.dialog);
        EXPECT_NE(about, nullptr);
        if (about) {
            EXPECT_TRUE(about->HasPicture());
            EXPECT_EQ(about->windowTitle(), "关于雪球指数");
            EXPECT_EQ(about->size(), QSize(280, 350));
            QLabel* link = about->findChild<QLabel*>("link");
            EXPECT_TRUE(link && link->text().contains("指数编制说明") && link->openExternalLinks());
        }
        return Dialogs::Answer();
    });
    panel->on_pushButton_about_clicked();
    // Only one more than before, so no failure message preceded the dialog this time.
    EXPECT_EQ(dialogs.Seen().size(), 3u);
    SetRootDir(oldRoot);
}

INSTANTIATE_TEST_SUITE_P(Backends, SnowballIndexDb,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });
// A derived fixture is a suite of its own for GoogleTest and does not inherit the instantiation
// above.
INSTANTIATE_TEST_SUITE_P(Backends, SnowballIndexPanel,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

} // namespace

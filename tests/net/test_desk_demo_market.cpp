#include "DeskTestSupport.h"

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/HistoricalVolatility.h"
#include "support/TestLog.h"
#include "tools/desk_server/DeskDatabase.h"
#include "tools/desk_server/DeskDemoCalendar.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskExtensions.h"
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
#include <map>
#include <string>
#include <vector>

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
            for (const DeskHandlers::DemoData& fill : Extensions().demoData) {
                QString error;
                ASSERT_TRUE(fill(db, &error)) << error.toStdString();
            }
            // The seed's valuations are of the real latest open day; the
            // cases here run on days of their own.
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

int DemoOpenDayCount(const QDate& first, const QDate& last)
{
    int count = 0;
    for (QDate d = first; d <= last; d = d.addDays(1))
        count += DemoOpenDay(d) ? 1 : 0;
    return count;
}

// Two weeks of open days of each underlying; a later start adds only its new
// days and changes none of the rows the desk sent already.
TEST_F(DemoMarketFile, ValuationsFollowTheCalendarAndLinksComeOnce)
{
    // A file of an older desk server: a placeholder valuation of the day.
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
    // Each row is stamped when its data were made: a day's at that day's
    // close, the day of the start's own at the start (the placeholder of the
    // day is replaced by the computed row).
    EXPECT_EQ(Rows("select distinct Date, OpDatetime from vanilla_evaluation where Date >= '20261207'"),
              (QStringList{"20261207|2026-12-07 15:00:00", "20261208|2026-12-08 15:00:00",
                           "20261209|2026-12-09 10:00:00"}));

    // One default hedge per underlying: an index's future (the month after
    // the trading day's), a stock itself.
    const QString future300 = DemoIndexFuture("000300.SH", kWednesday)->code;
    const QString future500 = DemoIndexFuture("000905.SH", kWednesday)->code;
    EXPECT_EQ(future300, "IF2701.CFE");
    EXPECT_EQ(Rows("select date, origin, target, is_default from correlation where date = '20261209' order by origin, "
                   "target"),
              (QStringList{"20261209|000001.SZ|000001.SZ|1", "20261209|000300.SH|510300.SH|0",
                           "20261209|000300.SH|" + future300 + "|1", "20261209|000905.SH|510500.SH|0",
                           "20261209|000905.SH|" + future500 + "|1", "20261209|600000.SH|600000.SH|1"}));
    // The desk changes a link; a start a week later sends the new days only.
    ASSERT_TRUE(QSqlQuery(Db()).exec("update correlation set corr = 0.7 where origin = '600000.SH'"));
    const QStringList linksBefore = Rows("select * from correlation order by date, origin, target");
    const QStringList closesBefore = Rows("select * from daily_quote order by Date, SecuCode");
    ASSERT_TRUE(Fill(kWednesday.addDays(7), "2026-12-16 10:00:00"));
    EXPECT_EQ(Rows("select * from correlation order by date, origin, target"), linksBefore);
    EXPECT_EQ(Value("select count(*), min(Date) from vanilla_evaluation where OpDatetime > '2026-12-09 10:00:00'"),
              "15|20261210");
    const QStringList closesAfter = Rows("select * from daily_quote where Date <= '20261208' "
                                         "order by Date, SecuCode");
    EXPECT_EQ(closesAfter, closesBefore) << "closes of earlier days stay as they were";
}

// The close of the open day before the trading day is each quote's previous
// close (a Monday's is Friday's); every day carries the close before it.
TEST_F(DemoMarketFile, ClosesLeadUpToTheTicksPreviousClose)
{
    const QDate monday(2026, 12, 14);
    ASSERT_TRUE(Fill(monday, "2026-12-14 09:00:00"));
    for (const DemoQuote& q : DemoQuotes(monday)) {
        SCOPED_TRACE(q.code);
        const QStringList rows = Rows(QString("select Date, Close, PreClose from daily_quote where SecuCode = '%1' "
                                              "and Date >= '20261201' order by Date desc")
                                          .arg(q.code));
        ASSERT_EQ(rows.size(), 9) << rows.join(' ').toStdString();  // Dec 1..11, weekdays
        const QStringList latest = rows[0].split('|');
        EXPECT_EQ(latest[0], "20261211");
        EXPECT_DOUBLE_EQ(latest[1].toDouble(), q.preClose);
        for (int i = 0; i + 1 < rows.size(); ++i)
            EXPECT_EQ(rows[i].split('|')[2], rows[i + 1].split('|')[1]) << rows[i].toStdString();
    }
}

// One market: on a Sunday and on a Wednesday, every demo instrument's close
// of the last open day is its tick's previous close, the demo trades start at
// their underlying's close, a tracker ticks with its
// index, every hedge link's instrument ticks and can be ordered (no index),
// no market row stands on a closed day, and every stored volatility is what
// the historical volatility window (STD) computes from the stored closes
// before the row's day, within 0.00005 (the rows keep four decimals).
TEST_F(DemoMarketFile, ClosesTicksVolatilitiesAndLinksAgree)
{
    for (const QDate& today : {QDate(2026, 12, 13), QDate(2026, 12, 16)}) {
        SCOPED_TRACE(today.toString("yyyy-MM-dd ddd").toStdString());
        ASSERT_TRUE(Fill(today, today.toString("yyyy-MM-dd") + " 08:30:00"));
        const QString lastClose = DemoLastCloseDay(today).toString("yyyyMMdd");
        EXPECT_EQ(lastClose, today.dayOfWeek() == 7 ? "20261211" : "20261215");
        for (const DemoQuote& q : DemoQuotes(today)) {
            SCOPED_TRACE(q.code);
            Tick tick;
            ASSERT_TRUE(DemoTick(q.instrument, 5, tick));
            EXPECT_EQ(Value(QString("select Close from daily_quote where SecuCode = '%1' and Date = '%2'")
                                .arg(q.code, lastClose))
                          .toDouble(),
                      tick.PreClose);
            if (q.follows) {
                Tick index;
                ASSERT_TRUE(DemoTick(FindDemoQuote(q.follows)->instrument, 5, index));
                EXPECT_NEAR(tick.Last, index.Last * q.ratio + q.basis, q.step);
                EXPECT_NEAR(tick.PreClose, index.PreClose * q.ratio + q.basis, q.step);
            }
        }

        if (today.dayOfWeek() == 7) {
            // A new file: the paths pass through the demo trades' initial
            // prices on their start, the last open day thirty days back.
            const QString start = DemoLatestOpenDay(today.addDays(-30)).toString("yyyyMMdd");
            EXPECT_EQ(start, "20261113");
            EXPECT_EQ(Value("select Close from daily_quote where SecuCode = '600000.SH' and Date = '" + start + "'"),
                      "6.6");
            EXPECT_EQ(Value("select Close from daily_quote where SecuCode = '000300.SH' and Date = '" + start + "'"),
                      "3500");
        }

        for (const DemoHedgeLink& link : DemoHedgeLinks(today)) {
            SCOPED_TRACE(std::string(link.origin) + " -> " + link.target);
            const DemoQuote* hedge = FindDemoQuote(link.target, today);
            ASSERT_NE(hedge, nullptr) << "the hedge ticks";
            const QStringList security =
                Value(QString("select ProductClass, Exchange, Multiplier from secu_basic_info where InnerCode = %1")
                          .arg(hedge->instrument))
                    .split('|');
            ASSERT_EQ(security.size(), 3) << "the hedge is a security the workstation learns of";
            EXPECT_NE(security[0], "指数") << "an index cannot be ordered";
            if (QString(link.target).endsWith(".CFE")) {
                EXPECT_EQ(security[0], "期货");
                EXPECT_EQ(security[1], "CFFEX");
                EXPECT_EQ(security[2], QString(link.target).startsWith("IF") ? "300" : "200");
            }
        }
        EXPECT_EQ(Rows("select origin from correlation where is_default = 1 group by origin having count(*) > 1"),
                  QStringList())
            << "one default hedge per underlying";

        for (const char* table : {"daily_quote", "daily_quote_index", "vanilla_evaluation", "correlation",
                                  "volatility_surface", "dividend_rate", "risk_free_rate"}) {
            for (const QString& date : Rows(QString("select distinct Date from %1").arg(table)))
                EXPECT_TRUE(DemoOpenDay(QDate::fromString(date, "yyyyMMdd"))) << table << " row on " << date.toStdString();
        }

        int checked = 0;
        for (const QString& row : Rows("select Date, SecuCode, HV_1M, HV_2M, HV_3M, HV_6M, HV_1Y from vanilla_evaluation")) {
            const QStringList v = row.split('|');
            std::vector<HistVolBar> bars;
            for (const QString& bar : Rows(QString("select Date, PreClose, Close from daily_quote where SecuCode = '%1' "
                                                   "and Date < '%2' order by Date")
                                               .arg(v[1], v[0]))) {
                const QStringList b = bar.split('|');
                HistVolBar one;
                one.tradeDay = b[0].toInt();
                one.preClose = b[1].toDouble();
                one.close = b[2].toDouble();
                bars.push_back(one);
            }
            bars.push_back({v[0].toInt(), 1, 1, 1, 1, 1});  // the day the volatility is dated
            const int windows[] = {21, 42, 63, 126, 252};
            for (int t = 0; t < 5; ++t) {
                std::vector<double> days;
                std::vector<double> vols;
                calc_hist_vol_bars(0, bars, static_cast<int>(bars.size()), windows[t], days, vols,
                                   [](int day) { return day; });
                ASSERT_FALSE(vols.empty()) << row.toStdString();
                EXPECT_NEAR(v[2 + t].toDouble(), vols.back(), 5e-5) << row.toStdString() << " term " << t;
                EXPECT_GT(vols.back(), 0.1);
                EXPECT_LT(vols.back(), 0.35);
                ++checked;
            }
        }
        EXPECT_GE(checked, 3 * 10 * 5);
    }
}

// Ten daily starts, one a day: each adds the close of the open day before
// it, moved from the close before by a return drawn from its own date, so the
// volatility the valuations read keeps the paths' own (with every path
// ending at a fixed close, nine of ten returns were 0 and the 1M volatility
// of 000300.SH sank from 0.182 to 0.138). The ticks' previous close is the
// close each start added.
TEST_F(DemoMarketFile, EachDaysCloseMovesFromTheCloseBefore)
{
    QDate day(2026, 11, 30);  // a Monday
    ASSERT_TRUE(Fill(day, "2026-11-30 08:30:00"));
    const char* const codes[] = {"000300.SH", "000905.SH", "600000.SH", "000001.SZ"};
    std::map<std::string, std::vector<double>> closes;
    for (const char* code : codes)
        closes[code].push_back(
            Value(QString("select Close from daily_quote where SecuCode = '%1' and Date = '20261127'").arg(code))
                .toDouble());
    for (int start = 0; start < 10; ++start) {
        do
            day = day.addDays(1);
        while (!DemoOpenDay(day));
        ASSERT_TRUE(Fill(day, day.toString("yyyy-MM-dd") + " 08:30:00"));
        const QString lastClose = DemoLastCloseDay(day).toString("yyyyMMdd");
        for (const char* code : codes) {
            SCOPED_TRACE(std::string(code) + " " + lastClose.toStdString());
            const QStringList row = Value(QString("select Close, PreClose from daily_quote where SecuCode = '%1' and "
                                                  "Date = '%2'")
                                              .arg(code, lastClose))
                                        .split('|');
            ASSERT_EQ(row.size(), 2);
            EXPECT_DOUBLE_EQ(row[1].toDouble(), closes[code].back()) << "the day before's close";
            closes[code].push_back(row[0].toDouble());
            Tick tick;
            ASSERT_TRUE(DemoTick(FindDemoQuote(code, day)->instrument, 0, tick));
            EXPECT_DOUBLE_EQ(tick.PreClose, row[0].toDouble());
        }
    }
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        const std::vector<double>& c = closes[code];
        ASSERT_EQ(c.size(), 11u);
        std::vector<double> returns;
        for (size_t i = 1; i < c.size(); ++i)
            returns.push_back(std::log(c[i] / c[i - 1]));
        double mean = 0;
        for (double r : returns)
            mean += r / returns.size();
        double sum = 0;
        for (double r : returns)
            sum += (r - mean) * (r - mean);
        const double vol = std::sqrt(sum / (returns.size() - 1) * 252.0);
        // Ten returns of a path of yearly volatility v: a sample deviation
        // within 0.3 v and 2.5 v (0 when the closes stand still).
        const double own = FindDemoQuote(code)->vol;
        EXPECT_GT(vol, 0.3 * own);
        EXPECT_LT(vol, 2.5 * own);
        if (QString(code).startsWith("000")) {
            for (double r : returns)
                EXPECT_NE(r, 0.0) << "an index close equal to the one before";
        }
    }
}

// A start writes each day's rows stamped at that day's close (15:00), and
// today's valuation, made before the close, at the start: a row the user
// stored for a day after its close stays newer than the desk's of that day.
TEST_F(DemoMarketFile, ADaysRowsAreStampedAtItsClose)
{
    ASSERT_TRUE(Fill(QDate(2026, 12, 7), "2026-12-07 09:00:00"));
    ASSERT_TRUE(Fill(QDate(2026, 12, 10), "2026-12-10 08:30:00"));
    EXPECT_EQ(Rows("select distinct Date, OpDatetime from daily_quote where Date >= '20261207' order by Date"),
              (QStringList{"20261207|2026-12-07 15:00:00", "20261208|2026-12-08 15:00:00",
                           "20261209|2026-12-09 15:00:00"}));
    EXPECT_EQ(Rows("select distinct Date, OpDatetime from daily_quote_index where Date >= '20261207' order by Date"),
              (QStringList{"20261207|2026-12-07 15:00:00", "20261208|2026-12-08 15:00:00",
                           "20261209|2026-12-09 15:00:00"}));
    EXPECT_EQ(Rows("select distinct Date, OpDatetime from vanilla_evaluation where Date >= '20261207' order by Date"),
              (QStringList{"20261207|2026-12-07 09:00:00", "20261208|2026-12-08 15:00:00",
                           "20261209|2026-12-09 15:00:00", "20261210|2026-12-10 08:30:00"}));
    EXPECT_EQ(DemoRowStamp(QDate(2026, 12, 8), "2026-12-10 08:30:00"), "2026-12-08 15:00:00");
    EXPECT_EQ(DemoRowStamp(QDate(2026, 12, 10), "2026-12-10 15:30:00"), "2026-12-10 15:00:00");
}

// The futures month is the given day's (the month after its trading day's),
// not the machine's: a start in January adds February's contracts, their
// closes and links, and the new contract's link takes the default of its
// index from the one before, so one default stays.
TEST_F(DemoMarketFile, ANewFuturesMonthComesWithTheGivenDayAndTakesTheDefault)
{
    ASSERT_TRUE(Fill(QDate(2026, 12, 16), "2026-12-16 10:00:00"));
    const QDate january(2027, 1, 20);
    ASSERT_TRUE(Fill(january, "2027-01-20 09:00:00"));
    const DemoQuote* february = DemoIndexFuture("000300.SH", january);
    ASSERT_NE(february, nullptr);
    EXPECT_STREQ(february->code, "IF2702.CFE");
    EXPECT_STREQ(DemoIndexFuture("000905.SH", january)->code, "IC2702.CFE");
    EXPECT_EQ(Value(QString("select SecuCode, Multiplier, OpDatetime from secu_basic_info where InnerCode = %1")
                        .arg(february->instrument)),
              "IF2702|300|2027-01-20 09:00:00");
    EXPECT_FALSE(Value("select Close from daily_quote where SecuCode = 'IF2702.CFE' and Date = '20270119'").isEmpty());
    // Contracts carry their last day: a future the third Friday of its month,
    // the ETF option the fourth Wednesday of the coming June.
    EXPECT_EQ(Rows("select SecuCode, DeliveryDate from secu_basic_info where SecuCode in ('IF2701', 'IF2702', "
                   "'IC2702', '10008000', '510300', '000300') order by SecuCode"),
              (QStringList{"000300|0", "10008000|20270623", "510300|0", "IC2702|20270219", "IF2701|20270115",
                           "IF2702|20270219"}));
    EXPECT_EQ(Rows("select target, is_default, OpDatetime from correlation where origin = '000300.SH' order by target"),
              (QStringList{"510300.SH|0|2026-12-16 10:00:00", "IF2401.CFE|0|2024-01-02 17:00:00",
                           "IF2701.CFE|0|2027-01-20 09:00:00", "IF2702.CFE|1|2027-01-20 09:00:00"}));
    EXPECT_EQ(Rows("select origin from correlation where is_default = 1 group by origin having count(*) > 1"),
              QStringList());
    Tick tick;
    ASSERT_TRUE(DemoTick(february->instrument, 0, tick)) << "the new contract ticks";
    EXPECT_DOUBLE_EQ(tick.PreClose,
                     Value("select Close from daily_quote where SecuCode = 'IF2702.CFE' and Date = '20270119'").toDouble());
}

// The file made by a server started at a day and time of the case's own (the
// securities of the day's contracts with it), not the machine's.
template <int32_t Day, int32_t Hour>
class DemoMarketFileOn : public DemoMarketFile
{
protected:
    void SetUp() override
    {
        SetToday(Day);
        MoveClockTo(Day, Hour * 3600 * 1000);
        DemoMarketFile::SetUp();
    }
    void TearDown() override
    {
        DemoMarketFile::TearDown();
        MoveClockTo(0, 0);
        SetToday(0);
    }
    // The close stored for a code on a day, "" without one.
    QString Close(const char* code, const char* day)
    {
        return Value(QString("select Close from daily_quote where SecuCode = '%1' and Date = '%2'").arg(code, day));
    }
};

using DemoMarketFileFromDecember = DemoMarketFileOn<20261216, 10>;
using DemoMarketFileFromJanuary = DemoMarketFileOn<20270104, 10>;

// A server left running in December stores the January index futures'
// closes; one that is down over New Year fills the days it missed at its next
// start, on Wednesday 6 January 2027, with January's contracts as well as
// February's (January's trade until their last day, Friday the 15th), and
// after that day no January close is made (a start on the 20th). Each
// futures close is its index's close + its basis on the 0.2 step: IF 300
// - 4, IC 500 - 12.
TEST_F(DemoMarketFileFromDecember, AGapOfDaysFilledAtAStartHoldsTheFrontMonthsCloses)
{
    ASSERT_TRUE(Fill(QDate(2026, 12, 16), "2026-12-16 10:00:00"));
    ASSERT_TRUE(Fill(QDate(2027, 1, 6), "2027-01-06 09:00:00"));
    ASSERT_TRUE(Fill(QDate(2027, 1, 20), "2027-01-20 09:00:00"));
    const struct
    {
        const char* code;
        const char* day;
        bool stored;
    } cases[] = {
        {"IF2701.CFE", "20261231", true},  {"IF2701.CFE", "20270104", true},  {"IC2701.CFE", "20270104", true},
        {"IF2701.CFE", "20270105", true},  {"IC2701.CFE", "20270105", true},  {"IF2702.CFE", "20270105", true},
        {"IF2701.CFE", "20270115", true},  {"IC2701.CFE", "20270115", true},  {"IF2701.CFE", "20270118", false},
        {"IC2701.CFE", "20270119", false}, {"IF2702.CFE", "20270119", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " on " + c.day);
        const QString close = Close(c.code, c.day);
        if (!c.stored) {
            EXPECT_TRUE(close.isEmpty()) << close.toStdString();
            continue;
        }
        const bool if300 = QString(c.code).startsWith("IF");
        const double index = Close(if300 ? "000300.SH" : "000905.SH", c.day).toDouble();
        ASSERT_GT(index, 0.0);
        EXPECT_DOUBLE_EQ(close.toDouble(), DemoOnStep(index + (if300 ? -4.0 : -12.0), 0.2)) << "index " << index;
    }
}

// A server started afresh on Monday 4 January 2027 before the close knows
// the January contracts the desk bought in December, live until the 15th:
// their securities (300 and 200 a point), a quote of the day, and the last
// close before the day (Thursday 31 December) to tick from.
TEST_F(DemoMarketFileFromJanuary, AFreshStartInJanuaryKnowsTheMonthsLiveContracts)
{
    ASSERT_TRUE(Fill(QDate(2027, 1, 4), "2027-01-04 10:00:00"));
    EXPECT_EQ(Rows("select SecuCode, Multiplier, DeliveryDate from secu_basic_info where SecuCode in ('IF2701', "
                   "'IC2701', 'IF2702', 'IC2702') order by SecuCode"),
              (QStringList{"IC2701|200|20270115", "IC2702|200|20270219", "IF2701|300|20270115",
                           "IF2702|300|20270219"}));
    for (const char* code : {"IF2701.CFE", "IC2701.CFE"}) {
        SCOPED_TRACE(code);
        const DemoQuote* quote = FindDemoQuote(code, QDate(2027, 1, 4));
        ASSERT_NE(quote, nullptr) << "quoted on the 4th";
        EXPECT_FALSE(Close(code, "20261231").isEmpty());
        Tick tick;
        ASSERT_TRUE(DemoTick(quote->instrument, 0, tick));
        EXPECT_DOUBLE_EQ(tick.PreClose, Close(code, "20261231").toDouble());
    }
}

// IC2701's Thursday (31 December) closed at its last price and a settlement
// price 3.8 above it (5,548.2 and 5,552.0 on the desk) was stored on Monday
// 4 January at 09:45, after the day's rows were made: Monday's 昨结算 is the
// stored settlement, in the ticks from then on and in Monday's row, whether
// the server left running stores the row at the close or a start the next
// day fills it in. Its 昨收盘 stays the close.
struct LateSettleCase
{
    const char* name;
    bool runningServer;  // else a start on Tuesday fills Monday's row
};

class LateSettlement : public DemoMarketFileFromJanuary, public ::testing::WithParamInterface<LateSettleCase>
{
};

TEST_P(LateSettlement, IsTheNextDaysPreviousSettlement)
{
    const QDate monday(2027, 1, 4);
    ASSERT_TRUE(Fill(monday, "2027-01-04 09:00:00"));
    const DemoQuote* quote = FindDemoQuote("IC2701.CFE", monday);
    ASSERT_NE(quote, nullptr);
    const double close = Close("IC2701.CFE", "20261231").toDouble();
    ASSERT_GT(close, 0.0);
    Tick tick;
    ASSERT_TRUE(DemoTick(quote->instrument, 0, tick));
    EXPECT_DOUBLE_EQ(tick.PreSettle, close) << "settled at its close until a settlement is stored";

    const double settled = DemoOnStep(close + 3.8, quote->step);
    ASSERT_TRUE(QSqlQuery(Db()).exec(QString("update daily_quote set Settle = %1 where SecuCode = 'IC2701.CFE' and "
                                             "Date = '20261231'")
                                         .arg(settled, 0, 'f', 1)));
    QSqlDatabase db = Db();
    QString error;
    if (GetParam().runningServer) {
        ASSERT_GT(AddDemoTodaysCloses(db, QDateTime(monday, QTime(15, 0, 30)), 77, &error), 0)
            << error.toStdString();
        ASSERT_TRUE(DemoTick(quote->instrument, 77, tick));
        EXPECT_DOUBLE_EQ(tick.PreSettle, settled) << "the ticks after it was stored";
        EXPECT_DOUBLE_EQ(tick.PreClose, close);
    } else {
        ASSERT_TRUE(Fill(QDate(2027, 1, 5), "2027-01-05 09:00:00"));
    }
    EXPECT_EQ(Rows("select PreClose, PreSettle from daily_quote where SecuCode = 'IC2701.CFE' and Date = '20270104'"),
              QStringList{QString::number(close) + "|" + QString::number(settled)});
}

INSTANTIATE_TEST_SUITE_P(Roads, LateSettlement,
                         ::testing::Values(LateSettleCase{"TheRunningServersClose", true},
                                           LateSettleCase{"AStartTheNextDay", false}),
                         [](const ::testing::TestParamInfo<LateSettleCase>& info) { return info.param.name; });

// A valuation the market days replace is new at its writing: stamped at the
// past day's close, a workstation synchronised since would never receive it.
// A row that stays keeps its stamp.
TEST_F(DemoMarketFile, AReplacedValuationIsStampedAtItsWriting)
{
    ASSERT_TRUE(Fill(QDate(2026, 12, 9), "2026-12-09 16:00:00"));
    ASSERT_TRUE(QSqlQuery(Db()).exec("update vanilla_evaluation set C100_1Y = 99 where Date = '20261208' and "
                                     "SecuCode = '000300.SH'"));
    ASSERT_TRUE(Fill(QDate(2026, 12, 10), "2026-12-10 09:00:00"));
    EXPECT_EQ(Rows("select SecuCode, OpDatetime from vanilla_evaluation where Date = '20261208' order by SecuCode"),
              (QStringList{"000300.SH|2026-12-10 09:00:00", "000905.SH|2026-12-08 15:00:00",
                           "600000.SH|2026-12-08 15:00:00"}));
    EXPECT_NE(Value("select C100_1Y from vanilla_evaluation where Date = '20261208' and SecuCode = '000300.SH'"), "99");
}

// The demo calendar closes the exchanges' holidays: as published for 2023 to
// 2026 (their trading days 242, 242, 243 and 242), and the market rows stand
// on none of them.
TEST_F(DemoMarketFile, TheCalendarClosesTheHolidaysAndTheMarketHasNoCloseOnThem)
{
    struct Day
    {
        QDate day;
        const char* holiday;  // null: open
    };
    const Day days[] = {
        {QDate(2026, 1, 1), "元旦"},      {QDate(2026, 1, 2), "元旦"},      {QDate(2026, 1, 5), nullptr},
        {QDate(2026, 2, 13), nullptr},    {QDate(2026, 2, 16), "春节"},     {QDate(2026, 2, 17), "春节"},
        {QDate(2026, 2, 20), "春节"},     {QDate(2026, 2, 23), "春节"},     {QDate(2026, 2, 24), nullptr},
        {QDate(2026, 4, 6), "清明节"},    {QDate(2026, 5, 1), "劳动节"},    {QDate(2026, 5, 5), "劳动节"},
        {QDate(2026, 6, 19), "端午节"},   {QDate(2026, 9, 25), "中秋节"},   {QDate(2026, 10, 1), "国庆节"},
        {QDate(2026, 10, 7), "国庆节"},   {QDate(2026, 10, 8), nullptr},    {QDate(2024, 1, 1), "元旦"},
        {QDate(2024, 2, 9), "春节"},      {QDate(2025, 10, 6), "中秋节"},   {QDate(2025, 10, 9), nullptr},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(d.day.toString("yyyy-MM-dd").toStdString());
        EXPECT_EQ(DemoOpenDay(d.day), d.holiday == nullptr);
        EXPECT_EQ(QString::fromUtf8(DemoHolidayOf(d.day) ? DemoHolidayOf(d.day) : ""),
                  QString::fromUtf8(d.holiday ? d.holiday : ""));
    }
    const std::map<int, int> openDays = {{2023, 242}, {2024, 242}, {2025, 243}, {2026, 242}};
    for (const auto& year : openDays) {
        int open = 0;
        for (QDate d(year.first, 1, 1); d.year() == year.first; d = d.addDays(1))
            open += DemoOpenDay(d) ? 1 : 0;
        EXPECT_EQ(open, year.second) << year.first;
        EXPECT_TRUE(DemoHolidaysPublished(year.first)) << year.first;
    }

    ASSERT_TRUE(Fill(QDate(2026, 12, 14), "2026-12-14 09:00:00"));
    EXPECT_EQ(Rows("select Date, SecuCode from daily_quote where Date in ('20260101', '20260102', '20260216', "
                   "'20260406', '20261001', '20261007') union all select Date, SecuCode from daily_quote_index where "
                   "Date in ('20260101', '20261001')"),
              QStringList());
    // 000905.SH has a close on every open day from 2024 on.
    EXPECT_EQ(Value("select count(*) from daily_quote where SecuCode = '000905.SH' and Date between '20260101' and "
                    "'20261211'"),
              QString::number(DemoOpenDayCount(QDate(2026, 1, 1), QDate(2026, 12, 11))));
}

// Years the exchanges have not published close by rule as the published
// years under the present holiday law were closed: the lunar holidays on
// their dates (2027: Spring Festival 6 February, a Saturday, so its week
// from the eve 5 February; Dragon Boat 9 June, Mid-Autumn 15 September),
// Qingming on 5 April, Labour Day 1 to 5 May, National Day 1 to 7 October.
// 2027 then has 243 open days, as the published years 242 or 243.
TEST(DemoCalendar, YearsByRuleCloseAsTheExchangesDo)
{
    EXPECT_FALSE(DemoHolidaysPublished(2027));
    QStringList closes;
    for (const DemoHoliday& h : DemoHolidays(2027))
        closes << h.day.toString("MMdd") + QString::fromUtf8(h.name);
    EXPECT_EQ(closes, (QStringList{"0101元旦", "0205春节", "0208春节", "0209春节", "0210春节", "0211春节",
                                   "0212春节", "0405清明节", "0503劳动节", "0504劳动节", "0505劳动节",
                                   "0609端午节", "0915中秋节", "1001国庆节", "1004国庆节", "1005国庆节",
                                   "1006国庆节", "1007国庆节"}));
    for (const QDate& day : {QDate(2028, 1, 25), QDate(2028, 1, 28), QDate(2028, 4, 3), QDate(2028, 4, 4),
                             QDate(2028, 10, 3), QDate(2029, 2, 12), QDate(2029, 2, 15), QDate(2029, 4, 4),
                             QDate(2029, 9, 24)})
        EXPECT_FALSE(DemoOpenDay(day)) << day.toString("yyyy-MM-dd").toStdString();
    for (int year = 2027; year <= 2029; ++year) {
        int open = 0;
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
            open += DemoOpenDay(d) ? 1 : 0;
        EXPECT_GE(open, 241) << year;
        EXPECT_LE(open, 245) << year;
    }
    // The rule gives the published years' closes: to the day under the
    // present law (2025, 2026), and no open day before it.
    for (int year = 2023; year <= 2026; ++year) {
        QStringList rule;
        for (const DemoHoliday& h : DemoStatutoryCloses(year)) {
            EXPECT_FALSE(DemoOpenDay(h.day)) << h.day.toString("yyyy-MM-dd").toStdString() << " " << h.name;
            rule << h.day.toString("yyyyMMdd") + QString::fromUtf8(h.name);
        }
        if (year < 2025)
            continue;
        QStringList published;
        for (const DemoHoliday& h : DemoHolidays(year))
            published << h.day.toString("yyyyMMdd") + QString::fromUtf8(h.name);
        EXPECT_EQ(rule, published) << year;
    }
}

// A Mid-Autumn next to or inside the National Day week makes one holiday of
// eight days: neither loses a closed day to the other (2028: 3 October, a
// Tuesday; 2031: 1 October, a Wednesday).
TEST(DemoCalendar, MidAutumnInsideNationalDayKeepsEveryClose)
{
    struct Case
    {
        int year;
        QStringList closed;  // the closed weekdays of 28 September to 12 October
    };
    const Case cases[] = {
        {2028, {"1002国庆节", "1003中秋节", "1004国庆节", "1005国庆节", "1006国庆节"}},
        {2031, {"1001中秋节", "1002国庆节", "1003国庆节", "1006国庆节", "1007国庆节", "1008国庆节"}},
    };
    for (const Case& c : cases) {
        QStringList closed;
        for (QDate d(c.year, 9, 28); d <= QDate(c.year, 10, 12); d = d.addDays(1))
            if (const char* name = DemoHolidayOf(d))
                closed << d.toString("MMdd") + QString::fromUtf8(name);
        EXPECT_EQ(closed, c.closed) << c.year;
    }
}

// A future whose third Friday the exchanges close ends on the next open day:
// IF2602's third Friday, 20 February 2026, is in the Spring Festival week.
TEST_F(DemoMarketFile, AFuturesLastDayIsAnOpenDay)
{
    ASSERT_TRUE(Fill(QDate(2026, 1, 20), "2026-01-20 09:00:00"));
    ASSERT_STREQ(DemoIndexFuture("000300.SH", QDate(2026, 1, 20))->code, "IF2602.CFE");
    EXPECT_EQ(Rows("select SecuCode, DeliveryDate from secu_basic_info where SecuCode in ('IF2602', 'IC2602')"
                   " order by SecuCode"),
              (QStringList{"IC2602|20260224", "IF2602|20260224"}));
}

// A file an older server wrote holds the demo's rows of days the calendar
// now closes: the next start drops them and keeps every row of its own.
TEST_F(DemoMarketFile, AStartDropsTheDemosRowsOfClosedDays)
{
    ASSERT_TRUE(Fill(QDate(2026, 12, 14), "2026-12-14 09:00:00"));
    QSqlQuery write(Db());
    for (const char* sql : {
             "insert into daily_quote values ('20261001', '000300.SH', '沪深300', 1, 1, 1, 1, 1, NULL, NULL, "
             "NULL, 1, 1, 1, 0, '2026-10-01 16:00:00', 'demo')",
             "insert into daily_quote values ('20261002', '000300.SH', '沪深300', 1, 1, 1, 1, 1, NULL, NULL, "
             "NULL, 1, 1, 1, 0, '2026-10-02 16:00:00', 'own')",
             "insert into daily_quote_index values ('20261001', 'SB500', 1.1, '2026-10-01 16:30:00')",
             "insert into vanilla_evaluation (Date, SecuCode, SecuName, OpDatetime) values ('20261001', "
             "'000300.SH', '沪深300', '2026-10-01 15:00:00')"})
        ASSERT_TRUE(write.exec(QString::fromUtf8(sql))) << write.lastError().text().toStdString();
    ASSERT_TRUE(Fill(QDate(2026, 12, 15), "2026-12-15 09:00:00"));
    EXPECT_EQ(Rows("select Date, Source from daily_quote where Date in ('20261001', '20261002') union all "
                   "select Date, SecuCode from daily_quote_index where Date = '20261001' union all "
                   "select Date, SecuCode from vanilla_evaluation where Date = '20261001'"),
              QStringList{"20261002|own"});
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
            // Around the day's first price, which stands to the latest close
            // as the quote's last to its previous close.
            const double first = tick.PreClose * quote->last / quote->preClose;
            EXPECT_NEAR(tick.Last, first, first * 0.01);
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

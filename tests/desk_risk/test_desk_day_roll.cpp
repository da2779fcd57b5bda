// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "LineFigures.h"

#include "app/Facade.h"
#include "app/StatementFaults.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/LegConversion.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/DeskDay.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SysInfoLog.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>

using TradingTest::kEtf;
using TradingTest::kStock;

// A desk left running across the close and midnight, for a week with a
// weekend, reads as a desk started each morning. The hedge manager of the
// desk's own book 10001 (desk_hedge_books.sql: the call H1 on 600000.SH
// ending 20240906) with the snowball S1 booked beside it runs
// from Monday 2024-03-11; the desk's day announces the close and each new
// day; the closes come from a stand-in of the daily quotes.
namespace {

constexpr int32_t kBook = 10001;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int32_t At(int hour, int minute = 0)
{
    return (hour * 60 + minute) * 60 * 1000;
}

// A few turns of the event loop: what was queued, and what that queued.
void Turns()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

using linefigures::ExpectSame;
using linefigures::LineFigures;
using linefigures::TradeFigures;

class DeskDayRoll : public HedgeBooksCase
{
protected:
    void SetUp() override
    {
        HedgeBooksCase::SetUp();
        TodaysFixing::SetCloseSource([this](std::int64_t, std::int32_t date) {
            const auto it = closes.find(date);
            return it == closes.end() ? kNaN : it->second;
        });
        TodaysFixing::ForgetReadCloses();
        DeskDay::Instance().ResetForTests();
    }
    void TearDown() override
    {
        DeskRisk::InstallHedgeManager(0, nullptr);
        DeskDay::Instance().ResetForTests();
        TodaysFixing::SetCloseSource({});
        TodaysFixing::ForgetReadCloses();
        MoveClockTo(0, 0);
        HedgeBooksCase::TearDown();
    }

    // The snowball S1 on 1,000,000 at 10: knock-out 10.30 observed on
    // 20240318 and three later dates, knock-in 7.50, coupon 15 %, bought.
    static void BookSnowball(legtest::LegDatabase& db)
    {
        const char* legs[][2] = {{"交易", "买"},          {"名义本金", "1000000"}, {"期初价格", "10"},
                                 {"起始日", "20240102"},  {"到期日", "20240617"},  {"结构", "雪球"},
                                 {"标的物", "600000.SH"}, {"敲出障碍价", "10.3"},  {"敲入障碍价", "7.5"},
                                 {"敲出票息", "0.15"},    {"波动率", "0.2"},       {"无风险利率", "0.03"},
                                 {"分红率", "0"},         {"已经敲入", "否"},          {"价格模式", "数值"},
                                 {"敲出观察日", "20240318_20240415_20240515_20240617"}};
        for (const auto& leg : legs)
            ASSERT_TRUE(db.Exec(QStringLiteral("insert into option_structure_tier values ('S1', '%1', '%2')")
                                    .arg(QString::fromUtf8(leg[0]), QString::fromUtf8(leg[1]))));
        ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) "
                                           "values ('S1', '10001', '买', 'SELF')")));
    }

    // The morning of the week's first day: closes of the Friday before,
    // 100,000 held, the desk's day taken up as a start does.
    void StartTheWeek(int32_t day)
    {
        ASSERT_NO_FATAL_FAILURE(hedgetest::LoadPreviousCloses(quotes, {{"600000.SH", 9.8}}));
        hedgetest::Hold(desk, kStock, 100000, kBook);
        GoTo(day, At(9, 0));
        DeskDay::Instance().Start();
        // Driven by the case, not by the watch's timer.
        DeskDay::Instance().Stop();
    }

    // The clock moved under the running desk, whose watch then looks at it.
    void GoTo(int32_t day, int32_t ms)
    {
        SetToday(day);
        MoveClockTo(day, ms);
        DeskDay::Instance().Check();
        // The managers take up what was announced on the next turn of the loop.
        Turns();
    }

    // What the server's synchronisation does once it stored a day's close.
    void StoreClose(int32_t day, double close)
    {
        closes[day] = close;
        DeskDay::Instance().AnnounceClosesStored(day);
        Turns();
    }

    // Calculators built, then a tick at last valued on them.
    void Value(HedgeManager_OTC& manager, double last)
    {
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        hedgetest::Feed(desk, manager, hedgetest::MakeTick(kStock, last, 9.8));
        manager.WaitForQueuedSolves();
        hedgetest::Feed(desk, manager, hedgetest::MakeTick(kStock, last, 9.8));
    }

    static LineFigures Read(HedgeManager_OTC& manager) { return linefigures::Read(manager, kBook, kStock); }

    static void ExpectSame(const LineFigures& running, const LineFigures& fresh, const char* when)
    {
        SCOPED_TRACE(when);
        ASSERT_TRUE(running.found);
        ASSERT_TRUE(fresh.found);
        linefigures::ExpectSame(running, fresh);
    }

    // A manager started at this moment, as the desk started afresh would load it.
    LineFigures Fresh(double last)
    {
        HedgeManager_OTC fresh("src", 0);
        fresh.SetMonitoring(true);
        Value(fresh, last);
        const LineFigures figures = Read(fresh);
        fresh.SetMonitoring(false);
        return figures;
    }

    void TakeUpThePreviousClosesOwed(const std::function<bool()>& readAgain);

    std::map<std::int32_t, double> closes;
};

struct Moment
{
    const char* name;
    int32_t day;
    int32_t ms;
    double close;     // stored for the day at this moment; 0 none
    double last;      // the tick the figures are read at
    bool compare;     // the figures are read against a fresh start
    // By hand, of the running manager.
    int h1DaysLeft;   // open days to 20240906 counted with the day
    int s1DaysLeft;   // open days to 20240617
    bool closeIn;     // the day's close applied: a day less of life
    bool knockedIn;
    bool knockedOut;
};

// Days left counted by hand on the weekday calendar: from Monday 2024-03-11 to
// 2024-09-06 there are 130 weekdays with both ends, to 2024-06-17 71; each
// open day takes one. The close of an open day takes the day from the years
// left (129/252 on Monday after its close); a closed day counts from the open
// day after it, Friday already gone (125 and 66 on Saturday), no close its own.
const Moment kWeek[] = {
    {"Monday 10:00", 20240311, At(10), 0, 10.0, true, 130, 71, false, false, false},
    {"Monday 15:05, closed at 10.00", 20240311, At(15, 5), 10.0, 10.0, true, 130, 71, true, false, false},
    {"Tuesday 10:00", 20240312, At(10), 0, 9.0, true, 129, 70, false, false, false},
    {"Tuesday 15:05, closed at 7.40 (knock-in)", 20240312, At(15, 5), 7.40, 7.40, true, 129, 70, true, true, false},
    {"Wednesday 10:00", 20240313, At(10), 0, 7.6, true, 128, 69, false, true, false},
    {"Wednesday 15:05, closed at 7.80", 20240313, At(15, 5), 7.80, 7.80, true, 128, 69, true, true, false},
    {"Friday 10:00", 20240315, At(10), 0, 9.5, true, 126, 67, false, true, false},
    {"Friday 15:05, closed at 9.90", 20240315, At(15, 5), 9.90, 9.90, true, 126, 67, true, true, false},
    {"Saturday 10:00", 20240316, At(10), 0, 9.9, true, 125, 66, false, true, false},
    {"Monday 10:00 after the weekend", 20240318, At(10), 0, 10.2, true, 125, 66, false, true, false},
    {"Monday 15:05, closed at 10.40 on an observation (knock-out)", 20240318, At(15, 5), 10.40, 10.40, true, 125,
     66, true, true, true},
    {"Tuesday 10:00 after the knock-out", 20240319, At(10), 0, 10.5, true, 124, 65, false, true, true},
};

// S1's knock-out at the close of 20240318 pays (1 + 15 % x 54 / Y) x 10 a
// unit, 54 open days from 20240102 to the observation, Y the trade's year
// (its 119 open days over 5 months and 15 days: 259.96): 10.3115863, on
// 100,000 units 1,031,158.63, with no Greeks whatever the spot.
double KnockOutPaid()
{
    return (1 + 0.15 * 54 / TradeYearDays(20240102, 20240617)) * 10 * 100000;
}

TEST_P(DeskDayRoll, AManagerLeftRunningForAWeekReadsAsOneStartedEachMorning)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(BookSnowball(db));
    ASSERT_NO_FATAL_FAILURE(StartTheWeek(20240311));
    GoTo(20240311, At(10));
    HedgeManager_OTC running("src", 0);
    DeskRisk::InstallHedgeManager(0, &running);
    running.SetMonitoring(true);

    for (const Moment& m : kWeek) {
        SCOPED_TRACE(m.name);
        GoTo(m.day, m.ms);
        if (m.close > 0)
            StoreClose(m.day, m.close);
        Value(running, m.last);
        const LineFigures now = Read(running);
        ASSERT_TRUE(now.found);
        ASSERT_EQ(now.trades.size(), 2u);
        const TradeFigures& h1 = now.trades.at("H1");
        const TradeFigures& s1 = now.trades.at("S1");
        EXPECT_EQ(h1.daysLeft, m.h1DaysLeft);
        EXPECT_EQ(s1.daysLeft, m.s1DaysLeft);
        // H1's year: its open days from 20240102 to 20240906 over the term in years.
        EXPECT_DOUBLE_EQ(h1.yearsLeft, (m.h1DaysLeft - (m.closeIn ? 1 : 0)) /
                                           static_cast<double>(TradeYearDays(20240102, 20240906)));
        EXPECT_EQ(h1.closeApplied, m.closeIn);
        EXPECT_EQ(s1.knockedIn, m.knockedIn);
        EXPECT_EQ(s1.knockedOut, m.knockedOut);
        if (m.knockedOut) {
            EXPECT_NEAR(s1.value, KnockOutPaid(), 0.01);
            EXPECT_EQ(s1.delta, 0);
        }
        if (m.compare)
            ExpectSame(now, Fresh(m.last), m.name);
    }
    running.SetMonitoring(false);
}

// Tuesday's close of 7.40 knocked S1 in; on Wednesday morning it is mended to
// 7.90 (above the knock-in level of 7.50): the running manager takes the
// mended close at once, S1 is no longer knocked in, as a start now reads it.
TEST_P(DeskDayRoll, AMendedCloseReachesTheRunningManager)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(BookSnowball(db));
    ASSERT_NO_FATAL_FAILURE(StartTheWeek(20240312));
    GoTo(20240312, At(10));
    HedgeManager_OTC running("src", 0);
    DeskRisk::InstallHedgeManager(0, &running);
    running.SetMonitoring(true);

    GoTo(20240312, At(15, 5));
    StoreClose(20240312, 7.40);
    Value(running, 7.40);
    EXPECT_TRUE(Read(running).trades.at("S1").knockedIn);

    GoTo(20240313, At(10));
    Value(running, 7.6);
    EXPECT_TRUE(Read(running).trades.at("S1").knockedIn) << "knocked in at Tuesday's close";
    ExpectSame(Read(running), Fresh(7.6), "Wednesday 10:00");

    GoTo(20240313, At(10, 30));
    StoreClose(20240312, 7.90);
    Value(running, 7.6);
    const LineFigures mended = Read(running);
    EXPECT_FALSE(mended.trades.at("S1").knockedIn) << "Tuesday's close mended to 7.90";
    ExpectSame(mended, Fresh(7.6), "Wednesday 10:30, Tuesday's close mended");

    // Today's close stored again at another figure reaches it the same way.
    GoTo(20240313, At(15, 5));
    StoreClose(20240313, 7.40);
    Value(running, 7.40);
    EXPECT_TRUE(Read(running).trades.at("S1").knockedIn) << "Wednesday's close of 7.40";
    StoreClose(20240313, 7.80);
    Value(running, 7.80);
    const LineFigures again = Read(running);
    EXPECT_FALSE(again.trades.at("S1").knockedIn) << "Wednesday's close mended to 7.80";
    ExpectSame(again, Fresh(7.80), "Wednesday 15:05, its close mended");
    running.SetMonitoring(false);
}

// The line's day figures start at 0 on the new day: Monday's buy of 1,000 at
// 10.00 (买入金额 10,000, 成交量 1,000) is still in the running order store on
// Tuesday, and is no part of Tuesday; Tuesday's buy of 500 at 10.10 is
// (5,050, 500). No line values or decides on Tuesday before the day is taken up.
TEST_P(DeskDayRoll, EachLineStartsTheNewDayAtNoFigures)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(StartTheWeek(20240311));
    GoTo(20240311, At(10));
    HedgeManager_OTC running("src", 0);
    DeskRisk::InstallHedgeManager(0, &running);
    running.SetMonitoring(true);
    Value(running, 10.0);

    const auto fill = [&](int32_t quantity, double price, int64_t number) {
        Trade trade;
        trade.Account = kBook;
        trade.Instrument = kStock;
        trade.Direction = Side_Buy;
        trade.MatchedQuantity = quantity;
        trade.MatchedPrice = price;
        trade.TradeNo = number;
        trade.TradeTime = PackedDateTime::NowOnToday();
        desk.orders.AddTrade(trade);
        AccountInstrumentHedge* line = nullptr;
        EXPECT_TRUE(running.OnTrade(trade, line));
    };
    fill(1000, 10.0, 1);
    LineFigures monday = Read(running);
    EXPECT_DOUBLE_EQ(monday.buy, 10000);
    EXPECT_EQ(monday.traded, 1000);
    EXPECT_DOUBLE_EQ(monday.bookBuy, 10000);

    // Past midnight, before the desk's watch looked at the clock: the line
    // stands still on a tick.
    SetToday(20240312);
    MoveClockTo(20240312, At(9, 30));
    const double before = Read(running).value;
    hedgetest::Feed(desk, running, hedgetest::MakeTick(kStock, 11.0, 9.8));
    EXPECT_EQ(running.ValuationDate(), 20240311);
    EXPECT_DOUBLE_EQ(Read(running).value, before) << "valued on a day not taken up";

    Turns();
    EXPECT_EQ(running.ValuationDate(), 20240312);
    Value(running, 10.1);
    LineFigures tuesday = Read(running);
    EXPECT_DOUBLE_EQ(tuesday.buy, 0);
    EXPECT_EQ(tuesday.traded, 0);
    EXPECT_DOUBLE_EQ(tuesday.bookBuy, 0);
    EXPECT_EQ(tuesday.position, tuesday.initialPosition);
    fill(500, 10.1, 2);
    tuesday = Read(running);
    EXPECT_DOUBLE_EQ(tuesday.buy, 5050);
    EXPECT_EQ(tuesday.traded, 500);
    EXPECT_DOUBLE_EQ(tuesday.bookBuy, 5050);
    EXPECT_EQ(tuesday.position, tuesday.initialPosition + 500);
    running.SetMonitoring(false);
}

// A close missing from the previous day is said once a day: again on the
// next day of a desk left running, as a start that morning says it.
TEST_P(DeskDayRoll, AMissingCloseIsSaidOnceEachDay)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(StartTheWeek(20240311));
    GoTo(20240311, At(10));
    HedgeManager_OTC running("src", 0);
    DeskRisk::InstallHedgeManager(0, &running);
    ResetMissingDataForTests();

    const size_t start = SysInfoLog::Count();
    WarnMissingPreviousClose(kEtf, QStringLiteral("对冲盈亏不计"));
    WarnMissingPreviousClose(kEtf, QStringLiteral("对冲盈亏不计"));
    EXPECT_EQ(SysInfoLog::Count(), start + 1) << "Monday";

    GoTo(20240312, At(9));
    const size_t tuesday = SysInfoLog::Count();
    WarnMissingPreviousClose(kEtf, QStringLiteral("对冲盈亏不计"));
    WarnMissingPreviousClose(kEtf, QStringLiteral("对冲盈亏不计"));
    EXPECT_EQ(SysInfoLog::Count(), tuesday + 1) << "Tuesday";
}

// The previous closes could not be read when the desk started on Monday
// 2024-03-11 (daily_quote locked): the store holds none, owes the read, and
// the manager takes its day up without a close for the line (NaN). The read
// goes through later (readAgain: true once read), and the manager holds
// Friday 2024-03-08's close, 9.90, as a start now would.
void DeskDayRoll::TakeUpThePreviousClosesOwed(const std::function<bool()>& readAgain)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(StartTheWeek(20240311));
    GoTo(20240311, At(10));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close, Settle) values "
                                       "('20240308', '600000.SH', 'PFYH', 9.90, 9.90)")));
    InstallStatementFaultHook([](const QString& statement, QSqlError& error) {
        if (!statement.contains(QLatin1String("daily_quote")))
            return false;
        error = QSqlError(QStringLiteral("database is locked"), QString(), QSqlError::StatementError);
        return true;
    });
    auto unread = std::make_shared<PrevDayQuoteStore>();
    EXPECT_FALSE(unread->Load().has_value());
    PrevDayQuoteStore::Install(unread);
    PrevDayQuoteStore::TakeUpDesksDay(unread.get());
    HedgeManager_OTC running("src", 0);
    DeskRisk::InstallHedgeManager(0, &running);
    ASSERT_EQ(running.ValuationDate(), 20240311);
    const AccountInstrumentHedge* line = running.Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(std::isnan(line->PreClose)) << "taken up without the closes";
    EXPECT_FALSE(PrevDayQuoteStore::TakeUpOwed()) << "still locked";
    InstallStatementFaultHook(nullptr);

    ASSERT_TRUE(readAgain());
    Turns();
    line = running.Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->PreClose, 9.90);
    PrevDayQuoteStore::SetInstance(nullptr);
}

// The store's own retry reads them; the manager is told.
TEST_P(DeskDayRoll, AManagerTakesUpThePreviousClosesOnceTheOwedReadGoesThrough)
{
    TakeUpThePreviousClosesOwed([] { return PrevDayQuoteStore::TakeUpOwed(); });
}

// The database answers first to the day's own take-up (the simulated
// exchange's owed day taken up, which takes up the managers' day): it reads
// the owed closes, and the manager already on the day takes its trades again
// on them, as the store's retry would have it do.
TEST_P(DeskDayRoll, AManagerOnTheDayTakesUpThePreviousClosesTheDaysTakeUpRead)
{
    TakeUpThePreviousClosesOwed([] {
        DeskRisk::TakeUpNewDay(20240311);
        return !PrevDayQuoteStore::Owed();
    });
}

// Book 10002 (by account value, H2 on 600000.SH) holds 1,000 600000.SH
// (Friday 2024-03-08's close 9.80) and 2 IF2106 long, whose Friday
// settlement, 3,500, is stored late, at 10:30 on Monday. Until then the
// line's 场内盈亏 is not known (no figure, never the contracts' whole value of
// 2 x 3,510 x 300 = 2,106,000 taken as the day's gain); once stored, the
// running desk reads as a start now: (10.00 - 9.80) x 1,000 + (3,510 -
// 3,500) x 2 x 300 = 200 + 6,000 = 6,200, 市值 10,000 + 2,106,000.
TEST_P(DeskDayRoll, ALateSettlementGivesTheAccountValueLineItsDayPL)
{
    HEDGE_BOOKS_DB(db);
    constexpr int32_t kValueBook = 10002;
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close, Settle) values "
                                       "('20240308', '600000.SH', 'PFYH', 9.80, 9.80)")));
    hedgetest::Hold(desk, kStock, 1000, kValueBook);
    hedgetest::Hold(desk, TradingTest::kFutures, 2, kValueBook, PS_LongSpeculation);
    GoTo(20240311, At(9));
    DeskDay::Instance().Start();
    DeskDay::Instance().Stop();
    auto previous = std::make_shared<PrevDayQuoteStore>();
    ASSERT_TRUE(previous->Load().has_value());
    PrevDayQuoteStore::Install(previous);
    PrevDayQuoteStore::TakeUpDesksDay(previous.get());
    GoTo(20240311, At(10));
    desk.ticks->Update(hedgetest::MakeTick(TradingTest::kFutures, 3510, 3500));

    struct Reading
    {
        double marketValue = kNaN;
        double hedgePL = kNaN;
    };
    auto read = [&](HedgeManager_OTC& manager) {
        hedgetest::Feed(desk, manager, hedgetest::MakeTick(kStock, 10.0, 9.8));
        Reading r;
        AccountInstrumentHedge line;
        if (manager.CopyLine(kValueBook, kStock, line)) {
            r.marketValue = line.MarketValue;
            r.hedgePL = line.HedgePL;
        }
        return r;
    };
    HedgeManager_OTC running("src", 0);
    DeskRisk::InstallHedgeManager(0, &running);
    running.SetMonitoring(true);
    const Reading before = read(running);
    EXPECT_DOUBLE_EQ(before.marketValue, 10000 + 2106000.0);
    EXPECT_TRUE(std::isnan(before.hedgePL)) << "without Friday's settlement: " << before.hedgePL;

    // Friday's closes stored meanwhile, IF's settlement still missing: the
    // underlying's close is the one taken.
    GoTo(20240311, At(10, 15));
    StoreClose(20240308, 9.80);
    EXPECT_TRUE(std::isnan(read(running).hedgePL));

    GoTo(20240311, At(10, 30));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close, Settle) values "
                                       "('20240308', 'IF2106.CFE', 'IF', 3498, 3500)")));
    StoreClose(20240308, 9.80);
    const Reading after = read(running);
    EXPECT_DOUBLE_EQ(after.marketValue, 10000 + 2106000.0);
    EXPECT_NEAR(after.hedgePL, 6200, 1e-6);

    HedgeManager_OTC fresh("src", 0);
    fresh.SetMonitoring(true);
    const Reading started = read(fresh);
    fresh.SetMonitoring(false);
    EXPECT_EQ(started.marketValue, after.marketValue);
    EXPECT_EQ(started.hedgePL, after.hedgePL);
    running.SetMonitoring(false);
    PrevDayQuoteStore::SetInstance(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, DeskDayRoll, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

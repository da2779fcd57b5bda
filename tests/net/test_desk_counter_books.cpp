#include "DeskTestSupport.h"

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"
#include "net/ProtocolRecords.h"
#include "stores/InstrumentIds.h"
#include "support/SetClock.h"
#include "tools/desk_server/DeskCounterBooks.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskTradingFeed.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

using namespace NetTest;

namespace {

// The demo counter keeps its futures books as a futures counter does. The
// figures are worked by hand: IF's multiplier is 300 and its margin 12 % of a
// contract's value (the demo desk's rate, db/demo_desk_risk.sql), so one
// contract at 3,400 takes 3,400 x 300 x 0.12 = 122,400. Its fee (the same
// file) is 0.00005 of a fill's amount, 0.0003 for a close of contracts opened
// today (the financial futures exchange closes today's first): an opening of
// 1 at 3,400 pays 1,020,000 x 0.00005 = 51.00. Start of day: 10002
// 3,000,000.00, 20001 2,000,000.00.

// A local fill as the workstation sends it to the counter.
bool SendFill(RecordingClient& client, int32_t account, INSTRUMENT instrument, uint8_t direction, uint8_t offset,
              double price, int32_t quantity, int32_t tradeNo, uint8_t splitFrom = 0)
{
    Trade t = LocalFill(tradeNo, account, instrument, direction, offset, price, quantity);
    t.SplitFrom = splitFrom;
    return client.PushMessageInQueue(10, 10, sizeof t, &t);
}

// The counter's fund of the account: the query follows the fills on the one
// link, so it is answered with them booked.
bool QueryFund(RecordingClient& client, int32_t account, uint8_t kind, Fund* fund)
{
    CounterQuery query;
    query.Account = account;
    query.Kind = kind;
    const size_t before = client.OfKind(9, 4).size();
    if (!client.PushMessageInQueue(9, 0, sizeof query, &query) ||
        !WaitUntil([&] { return client.OfKind(9, 4).size() > before; }))
        return false;
    const QByteArray payload = client.OfKind(9, 4)[before].payload;
    if (payload.size() != static_cast<int>(sizeof *fund))
        return false;
    std::memcpy(fund, payload.constData(), sizeof *fund);
    return true;
}

struct Step
{
    enum Kind { Fill, Mark } kind;
    uint8_t direction;
    uint8_t offset;
    double price;  // the fill's, or the tick's last price
    int32_t quantity;
    int32_t tradeNo;  // parts of one close-first fill share theirs
};

Step Fill(uint8_t direction, uint8_t offset, double price, int32_t quantity, int32_t tradeNo)
{
    return {Step::Fill, direction, offset, price, quantity, tradeNo};
}

Step MarkAt(double price)
{
    return {Step::Mark, 0, 0, price, 0, 0};
}

struct Expected
{
    double balance;  // start + 平仓盈亏
    double margin;
    double available;
    double dynamicEquity;
    double todayPL;
};

void ExpectFund(const Fund& fund, const Expected& e)
{
    const double tolerance = 1e-6;
    EXPECT_NEAR(fund.Balance, e.balance, tolerance) << "静态权益 + 平仓盈亏 - 手续费";
    EXPECT_NEAR(fund.Margin, e.margin, tolerance) << "占用保证金";
    EXPECT_NEAR(fund.Available, e.available, tolerance) << "可用资金";
    EXPECT_NEAR(fund.DynamicEquity, e.dynamicEquity, tolerance) << "动态权益";
    EXPECT_NEAR(fund.TodayPL, e.todayPL, tolerance) << "今日盈亏";
}

struct BooksCase
{
    const char* name;
    int32_t account;
    std::vector<Step> steps;
    Expected fund;
};

void PrintTo(const BooksCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<BooksCase>& Cases()
{
    static const std::vector<BooksCase> cases = {
        // Buy 1 at 3,400 (122,400 taken, 51.00 of fee), sell it at 3,600:
        // 200 x 300 = 60,000 of profit, 1,080,000 x 0.0003 = 324.00 of fee
        // closing today's, the margin given back; nothing held.
        {"RoundTripAtTwoPrices",
         10002,
         {Fill(Side_Buy, OF_Open, 3400, 1, 1), Fill(Side_Sell, OF_Close, 3600, 1, 2)},
         {3059625, 0, 3059625, 3059625, 59625}},
        // 1 long at 3,400 marked at 3,450: 50 x 300 = 15,000 of 持仓盈亏;
        // 3,014,949 - 122,400 = 2,892,549 free.
        {"OpenLongMarkedAtTheLastPushedPrice",
         10002,
         {Fill(Side_Buy, OF_Open, 3400, 1, 1), MarkAt(3450)},
         {2999949, 122400, 2892549, 3014949, 14949}},
        // 2 short at 3,500 take 2 x 3,500 x 300 x 0.12 = 252,000 and pay
        // 2,100,000 x 0.00005 = 105.00; marked at 3,480 then 3,530 they lose
        // 30 x 600 = 18,000: 1,981,895, and 1,981,895 - 252,000 = 1,729,895 free.
        {"OpenShortFollowsTheLatestMark",
         20001,
         {Fill(Side_Sell, OF_Open, 3500, 2, 1), MarkAt(3480), MarkAt(3530)},
         {1999895, 252000, 1729895, 1981895, -18105}},
        // Bought 1 at 3,400 and 1 at 3,500 (average 3,450; 122,400 +
        // 126,000 = 248,400 taken; 51.00 + 52.50 of fee), 1 sold at 3,600:
        // 150 x 300 = 45,000 at the average, 324.00 of fee, half the margin
        // given back (124,200 stays); the other at 3,450 marked at 3,460:
        // 3,000. Fees 427.50.
        {"ACloseTakesTheLinesAverage",
         10002,
         {Fill(Side_Buy, OF_Open, 3400, 1, 1), Fill(Side_Buy, OF_Open, 3500, 1, 2),
          Fill(Side_Sell, OF_Close, 3600, 1, 3), MarkAt(3460)},
         {3044572.5, 124200, 2923372.5, 3047572.5, 47572.5}},
        // 2 short at 3,400 (244,800 taken, 102.00 of fee); a buy 先平 of 3 at
        // 3,450 closes them, losing 50 x 600 = 30,000, giving back 244,800 and
        // paying 2,070,000 x 0.0003 = 621.00, and opens 1 long at 3,450
        // (124,200 taken, 51.75 of fee), marked at 3,460: 3,000. Fees 774.75:
        // 3,000,000 - 30,000 + 3,000 - 774.75 = 2,972,225.25; less 124,200:
        // 2,848,025.25 free. Sent as the exchange split it: two parts, one number.
        {"CloseFirstFillAsItsParts",
         10002,
         {Fill(Side_Sell, OF_Open, 3400, 2, 1), Fill(Side_Buy, OF_Close, 3450, 2, 2),
          Fill(Side_Buy, OF_Open, 3450, 1, 2), MarkAt(3460)},
         {2969225.25, 124200, 2848025.25, 2972225.25, -27774.75}},
        // The same sent whole: the counter splits it by what it holds.
        {"CloseFirstFillWhole",
         10002,
         {Fill(Side_Sell, OF_Open, 3400, 2, 1), Fill(Side_Buy, OF_CloseOldFirst, 3450, 3, 2), MarkAt(3460)},
         {2969225.25, 124200, 2848025.25, 2972225.25, -27774.75}},
    };
    return cases;
}

class CounterBooks : public ::testing::TestWithParam<BooksCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        client = desk.ConnectAs("demo", "demo123");
        ASSERT_NE(client, nullptr);
        const DemoQuote* future = DemoIndexFuture("000300.SH");
        ASSERT_NE(future, nullptr);
        instrument = future->instrument;
    }

    void Send(const Step& step, int32_t account)
    {
        if (step.kind == Step::Mark) {
            Tick tick;
            ASSERT_TRUE(DemoTick(instrument, 0, tick));
            tick.Last = step.price;
            desk.Server().PushTick(tick);
            return;
        }
        ASSERT_TRUE(SendFill(*client, account, instrument, step.direction, step.offset, step.price, step.quantity,
                             800000 + step.tradeNo));
    }

    DeskFixture desk;
    std::unique_ptr<RecordingClient> client;
    INSTRUMENT instrument = 0;
};

TEST_P(CounterBooks, FuturesFundFollowsTheFillsAndTheMark)
{
    const BooksCase& c = GetParam();
    for (const Step& step : c.steps)
        Send(step, c.account);
    Fund fund;
    ASSERT_TRUE(QueryFund(*client, c.account, AT_Futures, &fund));
    EXPECT_EQ(fund.Account, c.account);
    EXPECT_EQ(int(fund.AccountType), int(AT_Futures));
    const double tolerance = 1e-6;
    ExpectFund(fund, c.fund);
    EXPECT_NEAR(fund.Frozen, 0.0, tolerance);
    EXPECT_NEAR(fund.InitialEquity, c.account == 20001 ? 2000000 : 3000000, tolerance) << "start of day";
}

INSTANTIATE_TEST_SUITE_P(HandWorked, CounterBooks, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BooksCase>& info) { return info.param.name; });

// With no tick sent of the contract, the counter marks it at its demo
// market's price now (what a subscription would be sent): 1 long bought at
// 3,400 gains (last - 3,400) x 300, less its 51.00 of fee.
TEST(CounterBooksMark, WithoutATickSentTheDemoMarketsPriceMarks)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.ConnectAs("demo", "demo123");
    ASSERT_NE(client, nullptr);
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    Tick now;
    ASSERT_TRUE(DemoTick(future->instrument, DemoFeedStep(), now));
    ASSERT_TRUE(SendFill(*client, 10002, future->instrument, Side_Buy, OF_Open, 3400, 1, 800101));
    Fund fund;
    ASSERT_TRUE(QueryFund(*client, 10002, AT_Futures, &fund));
    EXPECT_NEAR(fund.DynamicEquity, 3000000 + (now.Last - 3400) * 300 - 51, 1e-6) << "demo last " << now.Last;
    EXPECT_NEAR(fund.Margin, 122400, 1e-6);
}

// The counter from one trading day to the next, as a futures counter settles
// it (逐日盯市) at its first activity on the new day. Figures worked by hand
// (IF: 300 a point, margin 12 %, fee 0.00005 of the amount, 0.0003 closing
// today's): 10002's futures fund starts with 1,000,000; 1 bought on Thursday
// at 3,400 takes 122,400 and pays 51.00. Settled at 3,500 it gains 30,000 and
// takes 3,500 x 300 x 0.12 = 126,000: the next day starts from 1,029,949.00,
// 903,949.00 free.
struct DayCase
{
    const char* name;
    // Closes stored: Thursday's and Friday's (0: none).
    double thursdayClose;
    double fridayClose;
    bool untilMonday;  // the counter's next activity on Monday, not Friday
    double closeAt;    // a close of the line on that day at this price (0: none)
    Expected fund;
    double initialEquity;
};

void PrintTo(const DayCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<DayCase>& DayCases()
{
    static const std::vector<DayCase> cases = {
        // Marked at 3,500 on Friday: nothing floats; 今日盈亏 0.
        {"SettlesAtTheCloseOfTheDayBefore", 3500, 0, false, 0, {1029949, 126000, 903949, 1029949, 0}, 1029949},
        // Closed on Friday at 3,600: 100 x 300 = 30,000 from the settlement
        // (not 60,000 from the opening), 1,080,000 x 0.00005 = 54.00 of fee
        // (an earlier day's contract), the margin given back.
        {"ACloseTheNextDayBooksFromTheSettlement",
         3500,
         0,
         false,
         3600,
         {1059895, 0, 1059895, 1059895, 29946},
         1029949},
        // Thursday closed at 3,450, Friday at 3,500, the counter next busy on
        // Monday: one settlement, at Friday's close.
        {"ADaySkippedSettlesOnceAtTheLastClose", 3450, 3500, true, 0, {1029949, 126000, 903949, 1029949, 0}, 1029949},
        // No close stored for Thursday: the line keeps its cost (3,400) and
        // its margin, and floats at the mark: 30,000; nothing taken as 0.
        {"AMissingSettlementKeepsTheCostAndTheMark",
         0,
         0,
         false,
         0,
         {999949, 122400, 907549, 1029949, 30000},
         999949},
    };
    return cases;
}

// A Thursday from today on whose Friday and next Monday are open too, and
// whose Friday's trading day closes Thursday, Monday's Friday.
QDate OpenThursday()
{
    QDate day = QDate::currentDate();
    for (int i = 0; i < 400; ++i, day = day.addDays(1))
        if (day.dayOfWeek() == Qt::Thursday && DemoOpenDay(day) && DemoOpenDay(day.addDays(1)) &&
            DemoOpenDay(day.addDays(4)))
            return day;
    return QDate();
}

int32_t Ymd(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd")).toInt();
}

class CounterDayBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        thursday = OpenThursday();
        ASSERT_TRUE(thursday.isValid());
        SetToday(Ymd(thursday));
        ASSERT_TRUE(desk.ok());
        Fund futures;
        futures.Account = 10002;
        futures.AccountType = AT_Futures;
        futures.InitialEquity = futures.Balance = futures.Available = futures.DynamicEquity = 1000000;
        ASSERT_TRUE(desk.Server().SetCounterLines("demo", {futures}, {}));
        client = desk.ConnectAs("demo", "demo123");
        ASSERT_NE(client, nullptr);
        future = DemoIndexFuture("000300.SH");
        ASSERT_NE(future, nullptr);
    }
    void TearDown() override { SetToday(0); }

    void Send(uint8_t direction, uint8_t offset, double price, int32_t tradeNo, uint8_t splitFrom = 0)
    {
        ASSERT_TRUE(SendFill(*client, 10002, future->instrument, direction, offset, price, 1, tradeNo, splitFrom));
    }

    bool QueryFutures(Fund* fund) { return QueryFund(*client, 10002, AT_Futures, fund); }

    // A day's close of the contract, as the demo server writes it after 15:00.
    void StoreClose(const QDate& day, double price)
    {
        const QString connection = QStringLiteral("counter_days_closes");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(desk.DataFile());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close, Settle, "
                                     "OpDatetime, Source) values (?, ?, '', ?, ?, ?, 'demo')"));
            for (const QVariant& v : {QVariant(day.toString(QStringLiteral("yyyyMMdd"))),
                                      QVariant(QString::fromUtf8(future->code)), QVariant(price), QVariant(price),
                                      QVariant(day.toString(QStringLiteral("yyyy-MM-dd 15:00:00")))})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // A statement on the counter's file, beside the server.
    void OnServerFile(const QString& sql)
    {
        const QString connection = QStringLiteral("counter_days_file");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(desk.DataFile());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    void MarkAt(double price)
    {
        Tick tick;
        ASSERT_TRUE(DemoTick(future->instrument, 0, tick));
        tick.Last = price;
        desk.Server().PushTick(tick);
    }

    QDate thursday;
    DeskFixture desk;
    std::unique_ptr<RecordingClient> client;
    const DemoQuote* future = nullptr;
};

class CounterDays : public CounterDayBase, public ::testing::WithParamInterface<DayCase>
{
};

TEST_P(CounterDays, FuturesFundOfTheNextDay)
{
    const DayCase& c = GetParam();
    Send(Side_Buy, OF_Open, 3400, 810001);
    Fund fund;
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_NEAR(fund.Margin, 122400, 1e-6) << "Thursday";
    if (c.thursdayClose > 0) {
        ASSERT_NO_FATAL_FAILURE(StoreClose(thursday, c.thursdayClose));
    }
    if (c.fridayClose > 0) {
        ASSERT_NO_FATAL_FAILURE(StoreClose(thursday.addDays(1), c.fridayClose));
    }
    SetToday(Ymd(thursday.addDays(c.untilMonday ? 4 : 1)));
    ASSERT_NO_FATAL_FAILURE(MarkAt(3500));
    if (c.closeAt > 0)
        Send(Side_Sell, OF_Close, c.closeAt, 810002);
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_TRUE(QueryFutures(&fund)) << "a second activity the same day settles nothing again";
    const double tolerance = 1e-6;
    EXPECT_NEAR(fund.InitialEquity, c.initialEquity, tolerance) << "期初权益";
    ExpectFund(fund, c.fund);
}

class CounterDayTakeUp : public CounterDayBase
{
};

// A counter file that kept no settled day (its first day, a file of an
// earlier version) settles what it holds at its first activity of the next
// day all the same: Thursday's contract settles at 3,500 on Friday,
// 期初权益 1,029,949.00, 126,000 taken.
TEST_F(CounterDayTakeUp, AFileWithoutASettledDaySettlesWhatItHolds)
{
    Send(Side_Buy, OF_Open, 3400, 830001);
    Fund fund;
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_NO_FATAL_FAILURE(OnServerFile(QStringLiteral("delete from counter_settled_day")));
    ASSERT_NO_FATAL_FAILURE(StoreClose(thursday, 3500));
    SetToday(Ymd(thursday.addDays(1)));
    ASSERT_NO_FATAL_FAILURE(MarkAt(3500));
    ASSERT_TRUE(QueryFutures(&fund));
    EXPECT_NEAR(fund.InitialEquity, 1029949, 1e-6) << "期初权益";
    EXPECT_NEAR(fund.Margin, 126000, 1e-6) << "占用保证金";
}

// A stock fund a counter file of an earlier version kept with its equity
// behind its balance (its share fills moved only the balance) starts the next
// day at its balance, 500,000.00, as a futures fund does.
TEST_F(CounterDayTakeUp, AStockFundStartsTheNextDayAtItsBalance)
{
    ASSERT_NO_FATAL_FAILURE(OnServerFile(QStringLiteral(
        "insert or replace into counter_fund (User, Account, Kind, InitialEquity, TodayPL, Balance, Available, "
        "Frozen, Margin, DynamicEquity) values ('demo', 10002, 0, 499000, 0, 500000, 500000, 0, 0, 499000)")));
    SetToday(Ymd(thursday.addDays(1)));
    Fund fund;
    ASSERT_TRUE(QueryFund(*client, 10002, AT_Stock, &fund));
    EXPECT_NEAR(fund.InitialEquity, 500000, 1e-6) << "期初权益";
    EXPECT_NEAR(fund.DynamicEquity, 500000, 1e-6) << "动态权益";
}

// A fill whose day the counter cannot take up is not booked (the workstation
// sends the day's fills again at its next login): nothing of it reaches the
// futures fund, never a fill settled later with an earlier day's lines.
TEST_F(CounterDayTakeUp, AFillIsNotBookedWhenItsDayCannotBeTakenUp)
{
    ASSERT_NO_FATAL_FAILURE(OnServerFile(QStringLiteral("drop table counter_settled_day")));
    Send(Side_Buy, OF_Open, 3400, 830011);
    Fund fund;
    ASSERT_TRUE(QueryFutures(&fund));
    EXPECT_NEAR(fund.Margin, 0, 1e-6) << "占用保证金";
    EXPECT_NEAR(fund.Balance, 1000000, 1e-6) << "no fee booked";
}

// The close-today fee is the exchange's for contracts opened on the close's
// own trading day, whether or not a close was settled between: a contract
// bought on a closed date (the book filled it on a Saturday, after Friday's
// close was taken up) is an earlier one on Monday, as the workstation
// charges it. By hand: 1 bought on Saturday at 3,500 pays 1,050,000 x
// 0.00005 = 52.50 (999,947.50); sold at 3,500 the same date it pays the
// close-today 1,050,000 x 0.0003 = 315.00 (999,632.50), on Monday 52.50
// (999,895.00); nothing taken after.
struct CloseTodayCase
{
    const char* name;
    int closeAfterDays;  // the close's date, days after Saturday
    double balance;
};

void PrintTo(const CloseTodayCase& c, std::ostream* os)
{
    *os << c.name;
}

class CounterCloseToday : public CounterDayBase, public ::testing::WithParamInterface<CloseTodayCase>
{
};

TEST_P(CounterCloseToday, TodaysContractsAreThoseOfTheClosesOwnDay)
{
    const CloseTodayCase& c = GetParam();
    const QDate saturday = thursday.addDays(2);
    ASSERT_FALSE(DemoOpenDay(saturday));
    SetToday(Ymd(saturday));
    Send(Side_Buy, OF_Open, 3500, 850001);
    Fund fund;
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_NEAR(fund.Balance, 999947.50, 1e-6) << "Saturday's opening fee";
    SetToday(Ymd(saturday.addDays(c.closeAfterDays)));
    Send(Side_Sell, OF_Close, 3500, 850002);
    ASSERT_TRUE(QueryFutures(&fund));
    EXPECT_NEAR(fund.Balance, c.balance, 1e-6) << "静态权益 - 手续费";
    EXPECT_NEAR(fund.Margin, 0, 1e-6) << "占用保证金";
}

INSTANTIATE_TEST_SUITE_P(HandWorked, CounterCloseToday,
                         ::testing::Values(CloseTodayCase{"ClosedTheSameDate", 0, 999632.50},
                                           CloseTodayCase{"ClosedOnMonday", 2, 999895.00}),
                         [](const ::testing::TestParamInfo<CloseTodayCase>& info) { return info.param.name; });

// A settlement price stored after the counter settled its day without it
// settles that day at the counter's next activity, as the workstation
// settles late, once. By hand: 1 bought on Thursday at 3,400 (51.00 of fee,
// 122,400 taken) stays at its cost on Friday for want of Thursday's price
// (期初权益 999,949.00). Thursday's 3,500 then comes: +30,000 into the
// balance and 期初权益 (1,029,949.00), 3,500 x 300 x 0.12 = 126,000 taken;
// marked at 3,500 nothing floats. With 1 bought on Friday at 3,520 before
// the price (52.80 of fee, 126,720 taken), that one stays at its price:
// balance 1,029,896.20, margin 252,720, -6,000 floating at 3,500: 动态权益
// 1,023,896.20, 可用 771,176.20, 今日盈亏 -6,052.80.
struct LateCase
{
    const char* name;
    bool buysOnFriday;
    Expected fund;
};

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

class CounterLatePrice : public CounterDayBase, public ::testing::WithParamInterface<LateCase>
{
};

TEST_P(CounterLatePrice, ALatePriceSettlesTheDayAtTheCounter)
{
    const LateCase& c = GetParam();
    Send(Side_Buy, OF_Open, 3400, 860001);
    Fund fund;
    ASSERT_TRUE(QueryFutures(&fund));
    SetToday(Ymd(thursday.addDays(1)));
    ASSERT_NO_FATAL_FAILURE(MarkAt(3500));
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_NEAR(fund.InitialEquity, 999949, 1e-6) << "settled without a price: at its cost";
    if (c.buysOnFriday) {
        Send(Side_Buy, OF_Open, 3520, 860002);
        // Answered after the fill: it is booked before the close is written
        // beside the server (else the two race for the file).
        ASSERT_TRUE(QueryFutures(&fund));
    }
    ASSERT_NO_FATAL_FAILURE(StoreClose(thursday, 3500));
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_TRUE(QueryFutures(&fund)) << "a second activity settles nothing again";
    const double tolerance = 1e-6;
    EXPECT_NEAR(fund.InitialEquity, 1029949, tolerance) << "期初权益";
    ExpectFund(fund, c.fund);
    EXPECT_EQ(fund.SettledDay, Ymd(thursday)) << "the account settled at Thursday's close";
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, CounterLatePrice,
    ::testing::Values(LateCase{"TheEndedDaysContract", false, {1029949, 126000, 903949, 1029949, 0}},
                      LateCase{"TodaysContractStaysAtItsPrice", true,
                               {1029896.20, 252720, 771176.20, 1023896.20, -6052.80}}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return info.param.name; });

// A night session's fill (IF trading 21:00-02:30 by the counter's info_type)
// belongs to the next trading day. By hand: Thursday 1 bought at 3,400 by
// day (51.00 of fee), settling at 3,500; at 21:30 1 bought at 3,520 (52.80 of
// fee, 126,720 taken); Friday marked at 3,500.
// - Alone, the night's contract stays out of Thursday's settlement, today's
//   part at its own price, its fee Friday's: 期初权益 1,000,000 - 51 + 30,000
//   = 1,029,949.00, balance 1,029,896.20, margin 126,000 + 126,720 = 252,720,
//   今日盈亏 -52.80 - 20 x 300 = -6,052.80, 动态权益 1,023,896.20.
// - A close of 1 at 3,530 after it in the night is Friday's too: Thursday
//   settles its own contract (期初权益 1,029,949.00), the night's fills then
//   apply to the settled line: the close takes today's first, the night's
//   3,520: +10 x 300 = 3,000 at 0.0003 (317.70), its 126,720 given back;
//   balance 1,029,949 - 52.80 + 3,000 - 317.70 = 1,032,578.50, 126,000
//   taken for the one left at 3,500, 今日盈亏 2,629.50, nothing floats.
// - Closing Thursday's contract at 3,530 in the night, nothing opened there:
//   Thursday settles it; the close books 30 x 300 = 9,000 from 3,500 at
//   0.00005 (52.95, an earlier day's contract) and gives back 126,000:
//   1,029,949 + 9,000 - 52.95 = 1,038,896.05, nothing taken.
struct NightCase
{
    const char* name;
    bool opensInTheNight;
    bool closesInTheNight;
    double initialEquity;
    Expected fund;
};

void PrintTo(const NightCase& c, std::ostream* os)
{
    *os << c.name;
}

class CounterNight : public CounterDayBase, public ::testing::WithParamInterface<NightCase>
{
};

TEST_P(CounterNight, ANightsFillIsTheNextTradingDays)
{
    const NightCase& c = GetParam();
    const auto at = [](int hour, int minute) { return (hour * 60 + minute) * 60 * 1000; };
    SetClock clock(Ymd(thursday), at(10, 0));
    {
        const QString connection = QStringLiteral("counter_night_hours");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(desk.DataFile());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("update info_type set TradingTime=? where ClassCode='F_IF'"));
            q.addBindValue(QStringLiteral("9:30-11:30,13:00-15:00,21:00-02:30"));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            ASSERT_EQ(q.numRowsAffected(), 1);
        }
        QSqlDatabase::removeDatabase(connection);
    }
    Send(Side_Buy, OF_Open, 3400, 840001);
    Fund fund;
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_NO_FATAL_FAILURE(StoreClose(thursday, 3500));
    MoveClockTo(Ymd(thursday), at(21, 30));
    if (c.opensInTheNight)
        Send(Side_Buy, OF_Open, 3520, 840002);
    if (c.closesInTheNight)
        Send(Side_Sell, OF_Close, 3530, 840003);
    ASSERT_TRUE(QueryFutures(&fund));
    SetToday(Ymd(thursday.addDays(1)));
    MoveClockTo(Ymd(thursday.addDays(1)), at(9, 0));
    ASSERT_NO_FATAL_FAILURE(MarkAt(3500));
    ASSERT_TRUE(QueryFutures(&fund));
    const double tolerance = 1e-6;
    EXPECT_NEAR(fund.InitialEquity, c.initialEquity, tolerance) << "期初权益";
    ExpectFund(fund, c.fund);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, CounterNight,
    ::testing::Values(NightCase{"AnOpeningStaysOutOfTheEndedDay", true, false, 1029949,
                                {1029896.20, 252720, 771176.20, 1023896.20, -6052.80}},
                      NightCase{"AClosingIsTheNewDaysToo", true, true, 1029949,
                                {1032578.50, 126000, 906578.50, 1032578.50, 2629.50}},
                      NightCase{"AClosingOfTheEndedDaysContractBooksFromItsSettlement", false, true, 1029949,
                                {1038896.05, 0, 1038896.05, 1038896.05, 8947.05}}),
    [](const ::testing::TestParamInfo<NightCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(HandWorked, CounterDays, ::testing::ValuesIn(DayCases()),
                         [](const ::testing::TestParamInfo<DayCase>& info) { return info.param.name; });

// Which contracts a close takes on the financial futures exchange, as the
// workstation takes them: a plain close today's first, the closing part of a
// 先平 (sent whole, or split with its mark) the earlier ones first. By hand:
// Friday starts from 1,029,949.00 with 1 earlier contract settled at 3,500;
// 1 bought at 3,520 (52.80 of fee, 126,720 taken); 1 sold at 3,530. Today's
// closes: 10 x 300 = 3,000 at 0.0003 (317.70), the earlier one stays
// (126,000 taken): 1,032,578.50. The earlier one closes: 30 x 300 = 9,000 at
// 0.00005 (52.95), today's stays: 1,038,843.25.
struct ClosePartCase
{
    const char* name;
    uint8_t offset;
    uint8_t splitFrom;
    double balance;
    double margin;
};

void PrintTo(const ClosePartCase& c, std::ostream* os)
{
    *os << c.name;
}

class CounterCloseParts : public CounterDayBase, public ::testing::WithParamInterface<ClosePartCase>
{
};

TEST_P(CounterCloseParts, FinancialFuturesCloseTakesItsPart)
{
    const ClosePartCase& c = GetParam();
    Send(Side_Buy, OF_Open, 3400, 820001);
    Fund fund;
    ASSERT_TRUE(QueryFutures(&fund));
    ASSERT_NO_FATAL_FAILURE(StoreClose(thursday, 3500));
    SetToday(Ymd(thursday.addDays(1)));
    Send(Side_Buy, OF_Open, 3520, 820002);
    Send(Side_Sell, c.offset, 3530, 820003, c.splitFrom);
    ASSERT_TRUE(QueryFutures(&fund));
    EXPECT_NEAR(fund.InitialEquity, 1029949, 1e-6) << "期初权益";
    EXPECT_NEAR(fund.Balance, c.balance, 1e-6) << "静态权益 + 平仓盈亏 - 手续费";
    EXPECT_NEAR(fund.Margin, c.margin, 1e-6) << "占用保证金";
}

INSTANTIATE_TEST_SUITE_P(HandWorked, CounterCloseParts,
                         ::testing::Values(ClosePartCase{"PlainCloseTakesTodaysFirst", OF_Close, 0, 1032578.5, 126000},
                                           ClosePartCase{"CloseFirstWholeTakesTheEarlierFirst", OF_CloseOldFirst, 0,
                                                         1038843.25, 126720},
                                           ClosePartCase{"CloseFirstsClosingPartTakesTheEarlierFirst", OF_Close,
                                                         OF_CloseOldFirst, 1038843.25, 126720}),
                         [](const ::testing::TestParamInfo<ClosePartCase>& info) { return info.param.name; });

// A share's fee comes off the stock fund: 100 of 600000 bought at 6.65 pay
// 665 x 0.0003 = 0.1995, booked 0.20: 1,000,000 - 665.20 = 999,334.80. The
// stock fund's equity is its cash, as the workstation's is, so it moves with
// the balance: a sale at 6.70 of 100 of the 1,000 held from before brings
// 670 - 0.20 = 669.80 back, 1,000,004.60 in all.
TEST(CounterFees, AShareFillPaysItsFeeFromTheStockFund)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.ConnectAs("demo", "demo123");
    ASSERT_NE(client, nullptr);
    const INSTRUMENT share = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    ASSERT_TRUE(SendFill(*client, 10001, share, Side_Buy, OF_Open, 6.65, 100, 800201));
    Fund fund;
    ASSERT_TRUE(QueryFund(*client, 10001, AT_Stock, &fund));
    EXPECT_NEAR(fund.Balance, 999334.80, 1e-6);
    EXPECT_NEAR(fund.Available, 999334.80, 1e-6);
    EXPECT_NEAR(fund.DynamicEquity, 999334.80, 1e-6) << "动态权益 of the stock fund";
    ASSERT_TRUE(SendFill(*client, 10001, share, Side_Sell, OF_Close, 6.70, 100, 800202));
    ASSERT_TRUE(QueryFund(*client, 10001, AT_Stock, &fund));
    EXPECT_NEAR(fund.Balance, 1000004.60, 1e-6);
    EXPECT_NEAR(fund.DynamicEquity, 1000004.60, 1e-6) << "动态权益 of the stock fund";
}


// A file of an earlier counter whose lines lack today's part, a night's part
// or the day of a settlement owed gains the columns it lacks, at 0, its line
// kept; the next start adds nothing again.
TEST(CounterFile, AnEarlierCountersLinesGainTheColumnsTheyLack)
{
    const QString kept = QStringLiteral(
        "User TEXT NOT NULL, Account INTEGER NOT NULL, Slot INTEGER NOT NULL, Instrument INTEGER NOT NULL, "
        "Quantity INTEGER NOT NULL, Cost REAL NOT NULL, Margin REAL NOT NULL, Multiplier REAL NOT NULL, "
        "LastFill REAL NOT NULL");
    const QString today = QStringLiteral(
        ", TodayQuantity INTEGER NOT NULL DEFAULT 0, TodayCost REAL NOT NULL DEFAULT 0, "
        "TodayMargin REAL NOT NULL DEFAULT 0");
    const QString night = QStringLiteral(
        ", NightDay INTEGER NOT NULL DEFAULT 0, NightQuantity INTEGER NOT NULL DEFAULT 0, "
        "NightCost REAL NOT NULL DEFAULT 0, NightMargin REAL NOT NULL DEFAULT 0, NightFee REAL NOT NULL DEFAULT 0");
    const struct
    {
        const char* name;
        QString columns;
    } cases[] = {{"no part of today", kept}, {"no night's part", kept + today}, {"no day owed", kept + today + night}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString connection = QStringLiteral("earlier_counter_file");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(QStringLiteral(":memory:"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE counter_line_cost (%1, PRIMARY KEY (User, Account, Slot, "
                                              "Instrument))")
                                   .arg(c.columns)))
                << q.lastError().text().toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral("insert into counter_line_cost (User, Account, Slot, Instrument, "
                                              "Quantity, Cost, Margin, Multiplier, LastFill) values ('demo', 10002, "
                                              "2, 7, 2, 3400, 244800, 300, 3400)")));
            QString error;
            ASSERT_TRUE(::CounterBooks::AddTables(db, &error)) << error.toStdString();
            ASSERT_TRUE(::CounterBooks::AddTables(db, &error)) << "the next start: " << error.toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral("select Quantity, TodayQuantity, TodayCost, TodayMargin, NightDay, "
                                              "NightQuantity, NightCost, NightMargin, NightFee, TodayDay, "
                                              "UnsettledDay, UnsettledQuantity from counter_line_cost")))
                << q.lastError().text().toStdString();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 2);
            for (int column = 1; column <= 11; ++column)
                EXPECT_EQ(q.value(column).toDouble(), 0.0) << column;
            EXPECT_FALSE(q.next());
        }
        QSqlDatabase::removeDatabase(connection);
    }
}

} // namespace

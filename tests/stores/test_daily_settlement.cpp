// The futures account from one trading day to the next, as a counter settles
// it (逐日盯市). Figures worked by hand: IF2106 has multiplier 300 and a
// margin rate of 12 % for account 10001 (margin_rates.sql). Day 1 starts with
// 1,000,000; one contract bought at 3,400 takes 122,400; the day settles at
// 3,500: the 30,000 it gained enters the balance, and at 3,500 the contract
// takes 126,000.
#include "AccountLines.h"
#include "FreshStart.h"
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/StatementFaults.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/DailySettlement.h"
#include "stores/DeskDay.h"
#include "stores/FeeMarginStore.h"
#include "stores/FillHours.h"
#include "stores/FillFees.h"
#include "stores/MarkSaving.h"
#include "stores/OrderStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"
#include "stores/TradingHours.h"
#include "stores/TurnGate.h"
#include "support/AwayDatabase.h"
#include "support/CutProxy.h"
#include "support/FailingReads.h"
#include "support/OtherDesk.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace TradingTest;
using StoreTest::InstalledDb;
using TestDb::Backend;

namespace {

constexpr int32_t kAccount = 10001;
constexpr int32_t kOtherAccount = 10002;
constexpr int32_t kThursday = 20210603;
constexpr int32_t kFriday = 20210604;
constexpr int32_t kMonday = 20210607;

Order IfOrder(uint8_t direction, uint8_t offset, double price, int32_t quantity)
{
    Order order;
    order.Account = kAccount;
    order.Instrument = kFutures;
    order.Direction = direction;
    order.Offset = offset;
    order.Price = price;
    order.Quantity = quantity;
    order.HedgeFlag = HF_Speculation;
    return order;
}

// System messages holding every one of the texts (the history orders
// messages by their time of day, so earlier cases' stamps may stand anywhere).
int Said(const QStringList& texts)
{
    int count = 0;
    SysInfoLog::ForEach([&](const SysInfo& info) {
        const QString message = FromLocal8(info.Text);
        bool all = true;
        for (const QString& text : texts)
            all = all && message.contains(text);
        count += all ? 1 : 0;
    });
    return count;
}

// Runs `step` once, just before the next transaction this thread begins (the
// store of a settlement, after it settled the lines): where another
// workstation may store the same day between the two. With linkLost the
// connection is gone then and the store fails.
class BeforeNextStore
{
public:
    explicit BeforeNextStore(std::function<void()> step, bool linkLost = false)
    {
        InstallStatementFaultHook([this, step, linkLost](const QString& statement, QSqlError& error) {
            if (done || statement != QLatin1String("begin"))
                return false;
            done = true;
            step();
            if (!linkLost)
                return false;
            GetDatabase()->Connection().close();
            error = QSqlError(QStringLiteral("link lost"), QString(), QSqlError::ConnectionError);
            return true;
        });
    }
    ~BeforeNextStore() { InstallStatementFaultHook(nullptr); }
    BeforeNextStore(const BeforeNextStore&) = delete;
    BeforeNextStore& operator=(const BeforeNextStore&) = delete;

private:
    bool done = false;
};

// A start of the program: a new order store and account store, the running
// lines loaded as at login, then the day taken up.
struct Start
{
    Start()
    {
        accounts.LoadAccountFundsAndPositions(0, kAccount, QString());
        RestoreSimulatedDay();
    }
    Fund Futures() { return AccountLines::FundOf(accounts, kAccount, AT_Futures); }
    Position1 Line(uint8_t slot) { return AccountLines::PositionOf(accounts, kAccount, kFutures, slot); }

    OrderStore orders;
    AccountManager accounts{QString(), false};
};

// Which store of a settled day fails (see AFailedStoreKeepsItsClaim).
enum class FailedStore
{
    TakeUpAtTheAnnouncement,
    TakeUpAtAStart,
    LateSettlement,
};

struct NightFill;
struct UnsavedFill;
struct ClosedConnectionFill;
struct ManualDealCase;
enum class BesideTheTurn;
enum class EndedDaysMark;
enum class CutCommit;

// Day 1 on a desk of its own: the stores, 1,000,000 on the futures line.
class DailySettlement : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<InstalledDb>(GetParam(), QStringList{"margin_rates.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        ASSERT_TRUE(rates.LoadMargins());
        SetToday(kThursday);
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Futures;
        fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 1000000.0;
        ASSERT_TRUE(accounts.LocalAccounts().AddFund(fund));
    }
    void TearDown() override
    {
        SetToday(0);
        MoveClockTo(0, 0);
        ResetExchangeHandlers();
    }

    void Fill(Order order)
    {
        MockSubmitOrder(order);
        ASSERT_EQ(order.Status, OS_Reported);
        MockOrderSuccess(order);
    }
    // The close (and settlement) of IF2106 on a day, as the desk server writes it.
    void Close(int32_t day, double price)
    {
        QSqlQuery query(GetDatabase()->Connection());
        query.prepare(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close) values (?,?,'',?)"));
        query.addBindValue(QString::number(day));
        query.addBindValue(FromLocal8(GetSecuCode(kFutures)));
        query.addBindValue(price);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    Fund Futures() { return AccountLines::FundOf(accounts, kAccount, AT_Futures); }
    // 10002 beside 10001: a futures line of 3,000,000 (no margin rate there: rate 1).
    void AddTheOtherAccount()
    {
        Fund other;
        other.Account = kOtherAccount;
        other.AccountType = AT_Futures;
        other.InitialEquity = other.Balance = other.Available = other.DynamicEquity = 3000000.0;
        ASSERT_TRUE(accounts.LocalAccounts().AddFund(other));
    }
    // 10002 beside 10001, each buying an IF at 3,400.
    void BuyAnIfInBothAccounts()
    {
        ASSERT_NO_FATAL_FAILURE(AddTheOtherAccount());
        RestoreSimulatedDay();
        Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
        Order second = IfOrder(Side_Buy, OF_Open, 3400.0, 1);
        second.Account = kOtherAccount;
        Fill(second);
    }
    void SettleOverAWeekend(uint8_t direction, uint8_t slot, double balance);
    void CrossMidnightRunning(const std::function<void()>& firstActivity);
    void DayTwoWithoutASettlementPrice();
    // Day 1 buys 1 IF at 3,400 (122,400 taken) and turns to day 2 without a
    // settlement price: nothing settled.
    void FridayWithoutThursdaysPrice()
    {
        RestoreSimulatedDay();
        DeskDay::Instance().Start();
        Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
        SetToday(kFriday);
        EXPECT_TRUE(DeskDay::Instance().Check());
        ASSERT_EQ(SettledDayOf(kAccount), 0);
    }
    void TwoDesksSettleOneDayLate(bool atOnce);
    // Day 1 buys 1 IF at 3,400, marked at 3,480; day 2 taken up with no
    // settlement price yet (期初权益 1,000,000).
    void HoldAnIfIntoDayTwoUnpriced();
    void AFailedStoreKeepsItsClaim(FailedStore which);
    // Day 1 buys 1 IF at 3,400 (122,400 taken) and settles at 3,500; the
    // turn to Friday met a closed connection, so its take-up is owed.
    void OweFridaysTakeUp();
    // What 10001 holds and stores of its day, as one text (RowsOf).
    static QString StoredDayRows();
    // A failed statement's server back: a link dropped leaves the connection
    // open on a dead session, so it takes a new one.
    static void Reconnect(TestDb::FailingStatement::Kind kind);
    // The desk as day 1 left it, held and stored, the day 2 owed.
    void ExpectDayOneHeld(const std::string& stored, const char* why);
    void TakeUpWithFailingReads(TestDb::FailingStatement::Kind kind);
    void TakeUpWithAFailingStatement(TestDb::FailingStatement::Kind kind);
    void NightFillIsTheNextDays(const NightFill& fill, bool running);
    void UnsavedFillKeptAfterAnotherWorkstation(const UnsavedFill& fill);
    void FillWhileTheConnectionIsClosed(const ClosedConnectionFill& row);
    void TurnAfterACutCommit(CutCommit cutAt);
    void StartWithAFailingStatement(TestDb::FailingStatement::Kind kind);
    void DayOrdersEndThoughTheTakeUpCannotRun(bool databaseClosed);
    // Day 1 on a running desk buys 1 IF at 3,400 (122,400 taken), settled at
    // 3,500, and leaves a buy of 1 at 3,450 working (124,200 frozen).
    void LeaveADayOrderWorking(Order& working);
    void ManualDealWhen(const ManualDealCase& row);
    void StepBesideTheTurn(BesideTheTurn step);
    void SettleLateAfterTheEndedDaysMark(EndedDaysMark when);

    // Day 1 fills `bought` IF at 3,400 (stored), then `second` whose save
    // fails (its first statement refused); the counter hears of the stored
    // one only. By default the second buys 1 at 3,450.
    void FillTwoTheSecondUnsaved(const std::vector<int32_t>& told, int32_t bought = 1,
                                 Order second = IfOrder(Side_Buy, OF_Open, 3450.0, 1))
    {
        RestoreSimulatedDay();
        DeskDay::Instance().Start();
        Fill(IfOrder(Side_Buy, OF_Open, 3400.0, bought));
        MockSubmitOrder(second);
        ASSERT_EQ(second.Status, OS_Reported);
        {
            TestDb::FailingStatement fault(1);
            MockOrderSuccess(second);
            ASSERT_TRUE(fault.Failed());
        }
        ASSERT_EQ(told.size(), 1u) << "not told before it is stored";
    }

    // Another workstation on the database takes day 2 up first from the
    // stored `lots` IF of 10001 bought at 3,400: each settled at 3,500
    // ((3,500 - 3,400) x 300 = 30,000), standing at 1,050,000, taking 126,000.
    void AnotherWorkstationTakesDayTwoUp(int lots)
    {
        const double balance = 1000000.0 + 30000.0 * lots;
        const double cost = 1050000.0 * lots;
        const double margin = 126000.0 * lots;
        TestDb::OtherDesk elsewhere;
        ASSERT_TRUE(elsewhere.ok());
        ASSERT_TRUE(elsewhere.Run(
            {QStringLiteral("update position_fut_opt set Cost=%1, Margin=%2, MarketValue=%1, FloatingPLDeal=0 "
                            "where Account='10001'")
                 .arg(cost, 0, 'f', 2)
                 .arg(margin, 0, 'f', 2),
             QStringLiteral("update fund_account_fut_opt set BalanceBeginPerDay=%1, BalanceClosePerDay=%1, "
                            "MarginOccupied=%2, ClientEquity=%1, FundAvail=%3, PLPerDay=0, Commission=0 "
                            "where Account=10001")
                 .arg(balance, 0, 'f', 2)
                 .arg(margin, 0, 'f', 2)
                 .arg(balance - margin, 0, 'f', 2),
             QStringLiteral("update sim_running_day set TradeDate=20210604, SettledDay=20210603 where Account=10001")}));
    }

    // Another workstation on the database, which has not taken `day` up,
    // buys 1 IF at 3,520 in 10001 at `ms` of `day` and stores its lines, still
    // day 1's: its fill and 2 lots costing 1,020,000 + 1,056,000 = 2,076,000,
    // margin 122,400 + 126,720 = 249,120, marked at 3,520 (2,112,000).
    void AnotherWorkstationBuysAt3520(int32_t day, int32_t ms)
    {
        MoveClockTo(day, ms);
        Trade others;
        others.TradingDay = day;
        others.TradeNo = 9001;
        others.OrderId = 9001;
        others.Account = kAccount;
        others.Source = FS_Local;
        others.Instrument = kFutures;
        others.MatchedQuantity = 1;
        others.MatchedPrice = 3520.0;
        others.Direction = Side_Buy;
        others.Offset = OF_Open;
        others.HedgeFlag = HF_Speculation;
        others.TradeTime = PackedDateTime::NowOnToday();
        const QByteArray record(reinterpret_cast<const char*>(&others), sizeof others);
        TestDb::OtherDesk elsewhere;
        ASSERT_TRUE(elsewhere.ok());
        ASSERT_TRUE(elsewhere.Run(
            {QStringLiteral("update position_fut_opt set Position=2, Available=2, Cost=2076000, Margin=249120, "
                            "MarketValue=2112000 where Account='10001'"),
             QStringLiteral("update fund_account_fut_opt set MarginOccupied=249120, ClientEquity=1036000, "
                            "FundAvail=786880 where Account=10001"),
             QStringLiteral("insert into sim_day_trade (TradeDate, Source, TradeNo, OrderId, Account, Record, "
                            "ForCounter, Closed, UserName) values (%1, %2, 9001, 9001, 10001, X'%3', 0, -1, '')")
                 .arg(day)
                 .arg(static_cast<int>(FS_Local))
                 .arg(QString::fromLatin1(record.toHex())),
             QStringLiteral("insert into sim_day_line (TradeDate, Account, Instrument, Slot, Quantity, Cost, Margin) "
                            "values (%1, 10001, %2, %3, 1, 1056000, 126720)")
                 .arg(day)
                 .arg(kFutures)
                 .arg(static_cast<int>(PS_LongSpeculation))}));
    }

    FreshStart start;
    Securities securities;
    std::unique_ptr<InstalledDb> db;
    FeeMarginStore rates;
    OrderStore orders;
    AccountManager accounts{QString(), false};
};

void ExpectFund(const Fund& fund, double initial, double balance, double dynamic, double margin, double available,
                const std::string& when)
{
    EXPECT_NEAR(fund.InitialEquity, initial, 0.005) << when << ": 期初权益";
    EXPECT_NEAR(fund.Balance, balance, 0.005) << when << ": 静态权益 + 平仓盈亏";
    EXPECT_NEAR(fund.DynamicEquity, dynamic, 0.005) << when << ": 动态权益";
    EXPECT_NEAR(fund.TodayPL, dynamic - initial, 0.005) << when << ": 今日盈亏";
    EXPECT_NEAR(fund.Margin, margin, 0.005) << when << ": 占用保证金";
    EXPECT_NEAR(fund.Available, available, 0.005) << when << ": 可用";
}

// 10001's futures fund (its 期初权益 and 静态权益 alike) and its long IF line.
struct LongIf
{
    double initial;
    double dynamic;
    double margin;
    double available;
    int32_t lots;
    double cost;
};

void ExpectLongIf(AccountManager& held, const LongIf& expected, const std::string& when)
{
    ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), expected.initial, expected.initial,
               expected.dynamic, expected.margin, expected.available, when);
    EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, expected.lots) << when;
    EXPECT_NEAR(held.ReadLineCost(kAccount, kFutures, PS_LongSpeculation).cost, expected.cost, 0.005) << when;
}

} // namespace

// Day 2: 期初权益 1,030,000, 占用保证金 126,000, 可用 904,000, 今日盈亏 0.
// A close at 3,600 books 平仓盈亏 (3,600 - 3,500) x 300 = 30,000 from the
// settlement, not 60,000 from the opening. A second start the same day
// settles nothing again, even when the close it read has changed since.
TEST_P(DailySettlement, TheNextDayStartsFromTheSettlement)
{
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1000000.0, 122400.0, 877600.0, "day 1");
    Close(kThursday, 3500.0);

    SetToday(kFriday);
    start.Restart();
    Start day2;
    ExpectFund(day2.Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "day 2 at its start");
    EXPECT_EQ(day2.Line(PS_LongSpeculation).Total, 1);
    EXPECT_EQ(day2.Line(PS_LongSpeculation).Available, 1);

    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("update daily_quote set Close = 3550")));
    start.Restart();
    Start again;
    ExpectFund(again.Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "a second start of day 2");

    Order close = IfOrder(Side_Sell, OF_Close, 3600.0, 1);
    MockSubmitOrder(close);
    ASSERT_EQ(close.Status, OS_Reported);
    MockOrderSuccess(close);
    ExpectFund(again.Futures(), 1030000.0, 1060000.0, 1060000.0, 0.0, 1060000.0, "day 2 after the close at 3,600");
}

// One settlement however many days lie between: bought (or sold) on Thursday
// at 3,400, Thursday closing at 3,450 and Friday at 3,500, the desk starts
// again on Monday and settles once, at Friday's close; a close at that price
// books nothing more.
void DailySettlement::SettleOverAWeekend(uint8_t direction, uint8_t slot, double balance)
{
    Fill(IfOrder(direction, OF_Open, 3400.0, 1));
    Close(kThursday, 3450.0);
    Close(kFriday, 3500.0);
    SetToday(kMonday);
    start.Restart();
    Start monday;
    ExpectFund(monday.Futures(), balance, balance, balance, 126000.0, balance - 126000.0, "Monday");
    EXPECT_EQ(monday.Line(slot).Total, 1);
    Order close = IfOrder(direction == Side_Buy ? Side_Sell : Side_Buy, OF_Close, 3500.0, 1);
    MockSubmitOrder(close);
    ASSERT_EQ(close.Status, OS_Reported);
    MockOrderSuccess(close);
    ExpectFund(monday.Futures(), balance, balance, balance, 0.0, balance, "closed on Monday");
}

// The long gains 30,000, the short loses them.
TEST_P(DailySettlement, ADaySkippedSettlesOnceAtTheLastCloseLong)
{
    SettleOverAWeekend(Side_Buy, PS_LongSpeculation, 1030000.0);
}

TEST_P(DailySettlement, ADaySkippedSettlesOnceAtTheLastCloseShort)
{
    SettleOverAWeekend(Side_Sell, PS_ShortSpeculation, 970000.0);
}

// No settlement price for the day: said, never taken as 0; the line keeps
// what it was opened at and its last mark (3,480, saved on day 1), so its
// 24,000 stays 持仓盈亏 (in 今日盈亏, as the counter counts it) and the margin
// the one it took: 期初权益 the balance, 1,000,000; 动态权益 1,024,000;
// 可用 1,024,000 - 122,400 = 901,600.
TEST_P(DailySettlement, AMissingSettlementPriceIsSaidAndTheLineKeepsItsLastMark)
{
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    std::vector<Fund*> changed;
    ASSERT_TRUE(accounts.MarkPrice(kFutures, 3480.0, changed));
    SaveLocalFundsAndPositions();
    const QStringList missing{QStringLiteral("IF2106"), QStringLiteral("缺少"), QStringLiteral("3480.00")};
    const int before = Said(missing);

    SetToday(kFriday);
    start.Restart();
    Start day2;
    ExpectFund(day2.Futures(), 1000000.0, 1000000.0, 1024000.0, 122400.0, 901600.0, "day 2 without a settlement");
    EXPECT_EQ(Said(missing), before + 1);

    // A close then books from the opening price: (3,500 - 3,400) x 300.
    Order close = IfOrder(Side_Sell, OF_Close, 3500.0, 1);
    MockSubmitOrder(close);
    MockOrderSuccess(close);
    EXPECT_NEAR(day2.Futures().Balance, 1030000.0, 0.005);
}

// A working order of day 1 is gone on day 2, and the start says so with
// what it released: a buy of 2 at 3,400 froze 2 x 122,400 = 244,800.
TEST_P(DailySettlement, DayOrdersExpireWithTheirDayAndTheStartSaysSo)
{
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Order working = IfOrder(Side_Buy, OF_Open, 3400.0, 2);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);
    EXPECT_NEAR(Futures().Frozen, 244800.0, 0.005);
    Close(kThursday, 3500.0);
    const QStringList expired{QStringLiteral("委托%1（").arg(working.OrderId), QStringLiteral("20210603交易日结束失效"),
                              QStringLiteral("释放冻结资金244800.00")};
    const int before = Said(expired);

    SetToday(kFriday);
    start.Restart();
    Start day2;
    Order gone;
    EXPECT_FALSE(day2.orders.CopyOrder(working.OrderId, gone));
    EXPECT_NEAR(day2.Futures().Frozen, 0.0, 0.005);
    EXPECT_NEAR(day2.Futures().Available, 904000.0, 0.005);
    EXPECT_EQ(Said(expired), before + 1);

    // Said once: a second start of day 2 finds nothing of day 1 left.
    start.Restart();
    Start again;
    EXPECT_EQ(Said(expired), before + 1);
}

// A desk left running across midnight takes the new day up when the desk's
// day announces it, at the latest at its first tick, fill, order or save
// (each asks the desk's day first), as a start would. By hand (IF x 300, 12 %, no
// fees): day 1 buys 1 at 3,400 (122,400 taken) and leaves a buy of 2 at
// 3,300 working (2 x 3,300 x 300 x 0.12 = 237,600 frozen); the day settles at
// 3,500. On day 2 the working order has expired, nothing is frozen, the line
// settled: 期初权益 1,030,000, margin 126,000. A buy of 1 at 3,520 costs
// 1,056,000 (126,720 taken): the line 1,050,000 + 1,056,000 = 2,106,000,
// marked at 3,520 it floats 2,112,000 - 2,106,000 = 6,000: 动态权益 1,036,000,
// 可用 1,036,000 - 252,720 = 783,280. A restart later that day settles nothing.
void DailySettlement::CrossMidnightRunning(const std::function<void()>& firstActivity)
{
    // With the buy as the first activity there is nothing to see before it.
    const bool before = static_cast<bool>(firstActivity);
    RestoreSimulatedDay();  // day 1's start
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Order working = IfOrder(Side_Buy, OF_Open, 3300.0, 2);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1000000.0, 122400.0, 877600.0 - 237600.0, "day 1");
    Close(kThursday, 3500.0);

    SetToday(kFriday);  // the clock crosses midnight; no restart
    if (before) {
        firstActivity();
        ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "the first activity of day 2");
    }
    Fill(IfOrder(Side_Buy, OF_Open, 3520.0, 1));
    Order gone;
    ASSERT_TRUE(orders.CopyOrder(working.OrderId, gone));
    EXPECT_EQ(gone.Status, OS_Cancelled) << "a day order ends with its day";
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "day 2 after the buy at 3,520");
    LineCost line = accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
    EXPECT_EQ(line.quantity, 2);
    EXPECT_NEAR(line.cost, 2106000.0, 0.005);
    EXPECT_EQ(line.todayQuantity, 1);
    EXPECT_NEAR(line.todayCost, 1056000.0, 0.005) << "the new contract at its own cost";

    start.Restart();
    Start later;
    ExpectFund(later.Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "a restart on day 2");
    line = later.accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 2106000.0, 0.005) << "the 3,520 contract is not re-based";
    EXPECT_NEAR(line.todayCost, 1056000.0, 0.005);
    Order again;
    EXPECT_FALSE(later.orders.CopyOrder(working.OrderId, again)) << "day 1's order is not day 2's";
}

TEST_P(DailySettlement, ARunningDeskSettlesAtTheNewDaysFirstOrder)
{
    CrossMidnightRunning(nullptr);  // the buy at 3,520 is the first activity
}

TEST_P(DailySettlement, ARunningDeskSettlesAtTheDesksAnnouncement)
{
    CrossMidnightRunning([] { EXPECT_TRUE(DeskDay::Instance().Check()); });  // the watch's second
}

TEST_P(DailySettlement, ARunningDeskSettlesAtTheNewDaysFirstSave)
{
    CrossMidnightRunning([] { SaveLocalFundsAndPositions(); });
}

TEST_P(DailySettlement, ARunningDeskSettlesAtTheNewDaysFirstManualFill)
{
    // A ready-made fill of another contract (CU2107, 70,000 taken).
    CrossMidnightRunning([] {
        Trade deal;
        deal.Account = kAccount;
        deal.Instrument = kBareFutures;
        deal.Direction = Side_Sell;
        deal.Offset = OF_Open;
        deal.HedgeFlag = HF_Speculation;
        deal.MatchedPrice = 70000.0;
        deal.MatchedQuantity = 1;
        deal.TradeNo = 990001;
        deal.TradeTime = PackedDateTime::NowOnToday();
        ASSERT_TRUE(ApplyManualTrade(deal));
        Trade back = deal;
        back.Direction = Side_Buy;
        back.Offset = OF_CloseToday;
        back.TradeNo = 990002;
        ASSERT_TRUE(ApplyManualTrade(back));
    });
}

namespace {

// The rows' values to the cent, "a|b" each, rows joined by ";".
std::string RowsOf(const QString& select)
{
    QStringList rows;
    QSqlQuery query(GetDatabase()->Connection());
    if (!query.exec(select))
        return query.lastError().text().toStdString();
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << QString::number(query.value(i).toDouble(), 'f', 2);
        rows << values.join('|');
    }
    return rows.join(';').toStdString();
}

void Mark(AccountManager& accounts, double price)
{
    std::vector<Fund*> changed;
    ASSERT_TRUE(accounts.MarkPrice(kFutures, price, changed));
    NoteMarksMoved();
    SaveMovedMarks();  // as the timer does
}

} // namespace

// Two workstations on one database hold the same accounts. This one bought
// an IF at 3,400 in 10001 and in 10002 (no margin rate there: rate 1), then
// started again; the other then bought a second one in 10002 at 3,500 and
// stored it (2 lots, cost 2,070,000, margin 2,070,000, marked at 3,500). Marks
// moving here on both lines, the timed save stores this desk's mark of 10001
// (3,450: 持仓盈亏 15,000, 客户权益 1,015,000) and leaves every row of 10002 as
// the other stored it; so does a fill here in 10001.
TEST_P(DailySettlement, ASaveLeavesTheLinesAnotherWorkstationMovedAlone)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());

    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());
    RestoreSimulatedDay();
    ASSERT_EQ(AccountLines::PositionOf(desk, kOtherAccount, kFutures, PS_LongSpeculation).Total, 1);

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run({"update position_fut_opt set Position=2, Available=2, Cost=2070000, "
                               "Margin=2070000, MarketValue=2100000, FloatingPLDeal=30000 where Account='10002'",
                               "update fund_account_fut_opt set MarginOccupied=2070000, ClientEquity=3030000, "
                               "FundAvail=960000 where Account=10002"}));
    const QString otherLine = QStringLiteral(
        "select Position, Cost, Margin, MarketValue, FloatingPLDeal from position_fut_opt where Account='10002'");
    const QString otherFund = QStringLiteral("select BalanceClosePerDay, MarginOccupied, ClientEquity, FundAvail "
                                             "from fund_account_fut_opt where Account=10002");
    const std::string line = "2.00|2070000.00|2070000.00|2100000.00|30000.00";
    const std::string fund = "3000000.00|2070000.00|3030000.00|960000.00";

    Mark(desk, 3450.0);
    EXPECT_EQ(RowsOf(otherLine), line) << "after the timed save";
    EXPECT_EQ(RowsOf(otherFund), fund) << "after the timed save";
    EXPECT_EQ(RowsOf("select Position, MarketValue, FloatingPLDeal from position_fut_opt where Account='10001'"),
              "1.00|1035000.00|15000.00");
    EXPECT_EQ(RowsOf("select ClientEquity, FundAvail from fund_account_fut_opt where Account=10001"),
              "1015000.00|892600.00");

    Fill(IfOrder(Side_Buy, OF_Open, 3450.0, 1));
    EXPECT_EQ(RowsOf(otherLine), line) << "after a fill";
    EXPECT_EQ(RowsOf(otherFund), fund) << "after a fill";
    EXPECT_EQ(RowsOf("select Position from position_fut_opt where Account='10001'"), "2.00");
}

// A line held under another session's lock is said once a run, not at every
// timed save; the mark the locked saves could not store goes with the first
// save after the lock: 3,460 floats (3,460 - 3,400) x 300 = 18,000.
TEST_P(DailySettlement, ALockedLineIsToldOnceARun)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only MariaDB waits for another session's row lock";
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);  // a second box finds no answer and fails the test
    {
        TestDb::OtherDeskWriting holding({"update fund_account_fut_opt set PLPerDay=PLPerDay where Account=10001"},
                                         13000);
        ASSERT_TRUE(holding.Held());
        Mark(accounts, 3450.0);
        Mark(accounts, 3460.0);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text,
                  QString::fromUtf8("持仓记录正被一个已中断的早先连接锁定，本次持仓未能保存，请稍后再试。"));
        EXPECT_TRUE(holding.Committed());
    }
    NoteMarksMoved();  // the same mark, still waiting to be stored
    SaveMovedMarks();
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(RowsOf("select ClientEquity from fund_account_fut_opt where Account=10001"),
              "1018000.00");
}

// Running lines that carry no day (an earlier version kept none) are taken
// as today's only by the account's own records of today. Thursday: 10001 and
// 10002 each buy an IF at 3,400 (10002 has no margin rate: rate 1); the close
// is 3,500. Friday's start takes up 10001 alone (settled: 期初权益 1,030,000)
// and leaves it a working order; 10002's lines stay Thursday's. Then the
// close is corrected to 3,550 and the day stamps are lost. The next start
// leaves 10001 as it stands (its order is Friday's) and settles 10002 at
// 3,550: 3,000,000 + (3,550 - 3,400) x 300 = 3,045,000.
TEST_P(DailySettlement, WithoutADayStampOnlyAnAccountsOwnRecordsMakeItsLinesToday)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    Close(kThursday, 3500.0);

    SetToday(kFriday);
    start.Restart();
    {
        Start friday;  // 10001's lines alone
        ExpectFund(friday.Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "Friday's start");
        Order working = IfOrder(Side_Buy, OF_Open, 3000.0, 1);
        MockSubmitOrder(working);
        ASSERT_EQ(working.Status, OS_Reported);
    }
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("update daily_quote set Close = 3550")));
    ASSERT_TRUE(query.exec(QStringLiteral("delete from sim_running_day")));

    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());
    RestoreSimulatedDay();
    EXPECT_NEAR(AccountLines::FundOf(desk, kAccount, AT_Futures).InitialEquity, 1030000.0, 0.005)
        << "10001's order is Friday's: its lines are not settled again";
    EXPECT_NEAR(AccountLines::FundOf(desk, kOtherAccount, AT_Futures).InitialEquity, 3045000.0, 0.005)
        << "10002 has no record of Friday: its Thursday lines are settled";
}

// An order placed on the link's thread on day 2 before the desk took the day
// up (the tick's hedge decision at 09:30:00) keeps what it froze through the
// take-up and stores it as shown. By hand (IF x 300, 12 %, no fees): day 1
// buys 1 at 3,400 and settles at 3,500: day 2 starts at 1,030,000 with
// 126,000 taken. Selling 3 at 3,520 freezes 3 x 3,520 x 300 x 0.12 = 380,160:
// 可用 1,030,000 - 126,000 - 380,160 = 523,840, before and after the take-up.
// Filled, the 380,160 moves from 冻结 to margin (506,160): 冻结 0, 可用 523,840.
TEST_P(DailySettlement, AnOrderOfTheNewDayKeepsItsFreezeThroughTheTakeUp)
{
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);

    SetToday(0);  // the clock's own date from here
    MoveClockTo(kFriday, (9 * 60 + 30) * 60 * 1000);
    Order sell = IfOrder(Side_Sell, OF_Open, 3520.0, 3);
    std::thread link([&sell] { MockSubmitOrder(sell); });  // the take-up only waits there
    link.join();
    ASSERT_EQ(sell.Status, OS_Reported);
    EXPECT_NEAR(Futures().Frozen, 380160.0, 0.005);
    QCoreApplication::processEvents();  // the take-up, on the application's thread
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 523840.0, "day 2 taken up");
    EXPECT_NEAR(Futures().Frozen, 380160.0, 0.005);
    EXPECT_EQ(RowsOf("select FrozenFund, FundAvail from fund_account_fut_opt where Account=10001"),
              "380160.00|523840.00");

    MockOrderSuccess(sell);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 506160.0, 523840.0, "day 2 after the fill");
    EXPECT_NEAR(Futures().Frozen, 0.0, 0.005);
    EXPECT_EQ(RowsOf("select FrozenFund, FundAvail from fund_account_fut_opt where Account=10001"),
              "0.00|523840.00");
}

// Two workstations on one database hold 10001 and 10002. On day 1 this one
// bought an IF at 3,400 in each (10002 has no margin rate: rate 1); the other
// bought a second one in 10002 at 3,450. The close is 3,500. The other took
// day 2 up first and stored 10002 settled: 3,000,000 + (3,500 - 3,400) x 300
// + (3,500 - 3,450) x 300 = 3,045,000, 2 lots at 3,500 taking 2,100,000,
// 可用 945,000. This desk then takes the day up: it settles 10001 itself
// (1,030,000) and loads 10002 as stored instead of settling its own copy of
// one lot (3,030,000) and writing that over the other's rows.
TEST_P(DailySettlement, TwoWorkstationsTakeUpOneDayWithoutOverwritingEachOther)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    DeskDay::Instance().Start();
    Close(kThursday, 3500.0);

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run(
        {"update position_fut_opt set Position=2, Available=2, Cost=2100000, Margin=2100000, MarketValue=2100000, "
         "FloatingPLDeal=0 where Account='10002'",
         "update fund_account_fut_opt set BalanceBeginPerDay=3045000, BalanceClosePerDay=3045000, "
         "MarginOccupied=2100000, ClientEquity=3045000, FundAvail=945000, PLPerDay=0, Commission=0 "
         "where Account=10002",
         "delete from sim_running_day where Account=10002",
         "insert into sim_running_day (Account, TradeDate, SettledDay) values (10002, 20210604, 20210603)"}));
    const QString otherFund = QStringLiteral("select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied, "
                                             "ClientEquity, FundAvail from fund_account_fut_opt where Account=10002");
    const std::string stored = "3045000.00|3045000.00|2100000.00|3045000.00|945000.00";

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "10001 settled here");
    ExpectFund(AccountLines::FundOf(accounts, kOtherAccount, AT_Futures), 3045000.0, 3045000.0, 3045000.0,
               2100000.0, 945000.0, "10002 as the other stored it");
    EXPECT_EQ(AccountLines::PositionOf(accounts, kOtherAccount, kFutures, PS_LongSpeculation).Total, 2);
    EXPECT_EQ(SettledDayOf(kOtherAccount), kThursday);
    EXPECT_EQ(RowsOf(otherFund), stored) << "after the take-up";
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied from fund_account_fut_opt where Account=10001"),
              "1030000.00|126000.00");

    Fill(IfOrder(Side_Buy, OF_Open, 3500.0, 1));
    EXPECT_EQ(RowsOf(otherFund), stored) << "after a fill in 10001";
}

namespace {

const char* const kOtherFundRow = "select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied, ClientEquity, "
                                  "FundAvail, Commission from fund_account_fut_opt where Account=10002";

// The other workstation's day 2 (see below): both accounts settled and
// claimed, then a second IF bought in 10002 at 3,520.
QStringList OthersDayTwo()
{
    return {"update position_fut_opt set Cost=1050000, Margin=126000, MarketValue=1050000, FloatingPLDeal=0 "
            "where Account='10001'",
            "update fund_account_fut_opt set BalanceBeginPerDay=1030000, BalanceClosePerDay=1030000, "
            "MarginOccupied=126000, ClientEquity=1030000, FundAvail=904000, PLPerDay=0, Commission=0 "
            "where Account=10001",
            "update position_fut_opt set Position=2, Available=2, Cost=2106000, Margin=2106000, "
            "MarketValue=2112000, FloatingPLDeal=6000 where Account='10002'",
            "update fund_account_fut_opt set BalanceBeginPerDay=3030000, BalanceClosePerDay=3030000, "
            "MarginOccupied=2106000, ClientEquity=3036000, FundAvail=930000, PLPerDay=0, Commission=0 "
            "where Account=10002",
            "update sim_running_day set TradeDate=20210604, SettledDay=20210603",
            QStringLiteral("insert into sim_day_line (TradeDate, Account, Instrument, Slot, Quantity, Cost, Margin) "
                           "values (20210604, 10002, %1, %2, 1, 1056000, 1056000)")
                .arg(kFutures)
                .arg(static_cast<int>(PS_LongSpeculation))};
}

// The rows and the desk's 资金 hold the other's day 2 as it stored it.
void ExpectOthersDayTwo(AccountManager& desk)
{
    EXPECT_EQ(RowsOf(kOtherFundRow), "3030000.00|3030000.00|2106000.00|3036000.00|930000.00|0.00")
        << "the other's take-up and fill stand";
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10002'"),
              "2.00|2106000.00|2106000.00");
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|126000.00|904000.00");
    ExpectFund(AccountLines::FundOf(desk, kOtherAccount, AT_Futures), 3030000.0, 3030000.0, 3036000.0, 2106000.0,
               930000.0, "10002 on this desk");
    EXPECT_EQ(AccountLines::PositionOf(desk, kOtherAccount, kFutures, PS_LongSpeculation).Total, 2);
    EXPECT_EQ(desk.ReadLineCost(kOtherAccount, kFutures, PS_LongSpeculation).todayQuantity, 1);
    ExpectFund(AccountLines::FundOf(desk, kAccount, AT_Futures), 1030000.0, 1030000.0, 1030000.0, 126000.0,
               904000.0, "10001 on this desk");
}

} // namespace

// Two workstations on one database hold 10001 and 10002; this one bought an
// IF at 3,400 in each on day 1 (10002 has no margin rate: rate 1) and never
// loaded again. The other then bought a second one in 10002 at 3,400 with a
// fee of 51 and stored it: 2 lots, cost and margin 2,040,000, 结存
// 3,000,000 - 51 = 2,999,949, 可用 959,949. The close is 3,500. This desk
// takes day 2 up first, from the stored lines and not from its stale copy of
// one lot: 10002 settles (3,500 - 3,400) x 300 x 2 = 60,000 into 2,999,949:
// 期初权益 3,059,949, 2 lots taking 2 x 3,500 x 300 = 2,100,000, 可用
// 959,949; 10001 as ever 1,030,000 with 126,000 taken. The other reads the
// same rows, and a start of day 2 settles nothing again.
TEST_P(DailySettlement, AStaleWorkstationTakesUpTheDayFromTheStoredLines)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    DeskDay::Instance().Start();
    Close(kThursday, 3500.0);

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run(
        {"update position_fut_opt set Position=2, Available=2, Cost=2040000, Margin=2040000, MarketValue=2040000, "
         "FloatingPLDeal=0 where Account='10002'",
         "update fund_account_fut_opt set BalanceClosePerDay=2999949, MarginOccupied=2040000, "
         "ClientEquity=2999949, FundAvail=959949, Commission=51 where Account=10002"}));

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    const std::string stored = "3059949.00|3059949.00|2100000.00|3059949.00|959949.00|0.00";
    EXPECT_EQ(RowsOf(kOtherFundRow), stored) << "the stored fund row";
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10002'"),
              "2.00|2100000.00|2100000.00");
    ExpectFund(AccountLines::FundOf(accounts, kOtherAccount, AT_Futures), 3059949.0, 3059949.0, 3059949.0,
               2100000.0, 959949.0, "10002 on this desk");
    EXPECT_EQ(AccountLines::PositionOf(accounts, kOtherAccount, kFutures, PS_LongSpeculation).Total, 2);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "10001 on this desk");

    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());
    RestoreSimulatedDay();
    ExpectFund(AccountLines::FundOf(desk, kOtherAccount, AT_Futures), 3059949.0, 3059949.0, 3059949.0, 2100000.0,
               959949.0, "10002 as the other reads it");
    ExpectFund(AccountLines::FundOf(desk, kAccount, AT_Futures), 1030000.0, 1030000.0, 1030000.0, 126000.0,
               904000.0, "10001 as the other reads it");
    EXPECT_EQ(RowsOf(kOtherFundRow), stored) << "after a start of day 2";
}

// Both workstations take day 2 up at once: each found the database on day 1.
// The other stores first (10001 settled at 1,030,000 with 126,000 taken,
// 10002 at 3,030,000 with 1,050,000 taken) and buys a second IF in 10002 at
// 3,520 (1,056,000 taken, rate 1): 2 lots costing 2,106,000, marked at 3,520
// they float 2,112,000 - 2,106,000 = 6,000: 动态权益 3,036,000, 可用
// 3,036,000 - 2,106,000 = 930,000. This desk's store then finds the day
// taken: it writes nothing and reads the accounts as stored, the day settled
// once, as a start of day 2 reads them.
TEST_P(DailySettlement, TwoTakeUpsAtOnceSettleTheDayOnce)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    DeskDay::Instance().Start();
    Close(kThursday, 3500.0);

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    bool otherStored = false;
    BeforeNextStore otherFirst([&] { otherStored = elsewhere.Run(OthersDayTwo()); });

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(otherStored);
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    ExpectOthersDayTwo(accounts);

    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());
    RestoreSimulatedDay();
    ExpectFund(AccountLines::FundOf(desk, kOtherAccount, AT_Futures), 3030000.0, 3030000.0, 3036000.0, 2106000.0,
               930000.0, "a start of day 2");
    ExpectFund(AccountLines::FundOf(desk, kAccount, AT_Futures), 1030000.0, 1030000.0, 1030000.0, 126000.0,
               904000.0, "a start of day 2");
}

// The same when this desk starts on day 2 while the other takes it up: the
// start found the database on day 1, the other stores first; the start then
// writes nothing and reads the accounts as stored.
TEST_P(DailySettlement, AStartBesideATakeUpSettlesTheDayOnce)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    Close(kThursday, 3500.0);

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    bool otherStored = false;
    BeforeNextStore otherFirst([&] { otherStored = elsewhere.Run(OthersDayTwo()); });

    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());
    RestoreSimulatedDay();
    ASSERT_TRUE(otherStored);
    ExpectOthersDayTwo(desk);
}

// The other workstation takes day 2 up for 10002 alone (and buys its second
// IF at 3,520) after this desk's login loaded the lines and before its start
// reads them. The start settles 10001 and stores it; 10002's lines, taken as
// stored, are not written again over the other's (3,030,000, 2 lots).
TEST_P(DailySettlement, AStartStoresNoLinesItTakesAsStoredOverAnotherWorkstations)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    Close(kThursday, 3500.0);
    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    QStringList others;
    for (const QString& statement : OthersDayTwo())
        if (statement.contains(QLatin1String("10002")) || statement.contains(QLatin1String("sim_day_line")))
            others << statement;
    others << QStringLiteral("update sim_running_day set TradeDate=20210604, SettledDay=20210603 "
                             "where Account=10002");
    ASSERT_TRUE(elsewhere.Run(others));
    RestoreSimulatedDay();
    EXPECT_FALSE(SimulatedDayOwed());
    EXPECT_EQ(RowsOf(kOtherFundRow), "3030000.00|3030000.00|2106000.00|3036000.00|930000.00|0.00")
        << "the other's take-up and fill stand";
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10002'"),
              "2.00|2106000.00|2106000.00");
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|126000.00|904000.00")
        << "10001 settled here and stored";
}

// A claim of an account the desk no longer holds (a former user's, from a
// store whose answer was lost), which another workstation has taken up
// since, does not hold back the start of the user now logged in: the start
// settles 10001 and stores it. The next save drops the claim and reads
// nothing of 10002 onto this desk.
TEST_P(DailySettlement, AFormerUsersClaimDoesNotHoldTheStartBack)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    Close(kThursday, 3500.0);
    SetToday(kFriday);
    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run(
        {QStringLiteral("update sim_running_day set TradeDate=20210604, SettledDay=20210603 where Account=10002")}));
    KeepClaimPending({kOtherAccount}, kFriday, kThursday, false);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, kAccount, QString());
    RestoreSimulatedDay();
    EXPECT_FALSE(SimulatedDayOwed());
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|126000.00|904000.00");
    SaveLocalFundsAndPositions();
    EXPECT_EQ(PendingClaims().count(kOtherAccount), 0u);
    EXPECT_EQ(AccountLines::FundOf(desk, kOtherAccount, AT_Futures).Account, 0) << "no line of 10002 read in";
    EXPECT_EQ(AccountLines::PositionOf(desk, kOtherAccount, kFutures, PS_LongSpeculation).Total, 0);
}

// Without an open database the announced day is not taken up: nothing could
// store its settlement. It is owed, and taken up once, when the database is
// open again: 期初权益 1,030,000 as ever.
TEST_P(DailySettlement, WithoutADatabaseTheDayWaitsAndIsTakenUpOnce)
{
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);

    GetDatabase()->Connection().close();
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    EXPECT_EQ(SimulatedRunningDay(), kThursday) << "not consumed";
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1000000.0, 122400.0, 877600.0, "no database");

    ASSERT_TRUE(GetDatabase()->Connection().open());
    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_EQ(SimulatedRunningDay(), kFriday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "the database back");
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");
    EXPECT_FALSE(TakeUpOwedTradingDay()) << "once";
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "taken up once");
}

namespace {

// The fills the counter is told of, by trade number.
void TellCounterInto(std::vector<int32_t>& told)
{
    ExchangeHandlers handlers;
    handlers.filled = [&told](const Trade& trade, int32_t) { told.push_back(trade.TradeNo); };
    InstallExchangeHandlers(handlers);
}

std::vector<int32_t> QueuedForCounter()
{
    std::vector<CounterFill> fills;
    LoadDayFillsForCounter(fills);
    std::vector<int32_t> numbers;
    for (const CounterFill& fill : fills)
        numbers.push_back(fill.trade.TradeNo);
    return numbers;
}

} // namespace

// The database gone at midnight, the desk tries to fill a buy of 1 IF at
// 3,520 on the owed day 2: the book refuses it while the day is owed (lines
// not taken up would store or settle it as the wrong day's) and says why; it
// stays working, its 126,720 frozen. The database back, the day is taken up,
// and the fill goes then, as on a desk that never lost the database
// (CrossMidnightRunning): day 1's contract settled at 3,500 (30,000: 期初权益
// 1,030,000), the 3,520 one at its own cost: 2 lots costing 1,050,000 +
// 1,056,000 = 2,106,000, margin 126,000 + 126,720 = 252,720, marked at 3,520
// floating 2,112,000 - 2,106,000 = 6,000: 动态权益 1,036,000, 可用 783,280. The
// counter hears of it once; a restart reads the same and keeps it for the
// counter, beside day 1's fill, which no counter has answered here either.
TEST_P(DailySettlement, AFillOnAnOwedDayIsRefusedAndGoesOnceTheDayIsTakenUp)
{
    std::vector<int32_t> told;
    TellCounterInto(told);
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    ASSERT_EQ(told.size(), 1u);
    const int32_t first = told.back();

    GetDatabase()->Connection().close();
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(SimulatedDayOwed());
    Order owedDay = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(owedDay);
    ASSERT_EQ(owedDay.Status, OS_Reported);
    const QString why = MockOrderSuccess(owedDay);
    EXPECT_TRUE(why.contains(QStringLiteral("新交易日尚未接续"))) << why.toStdString();
    Order held;
    ASSERT_TRUE(orders.CopyOrder(owedDay.OrderId, held));
    EXPECT_EQ(held.Status, OS_Reported) << "left working";
    EXPECT_EQ(told.size(), 1u) << "nothing filled, nothing told";
    EXPECT_NEAR(Futures().Frozen, 126720.0, 0.005);

    ASSERT_TRUE(GetDatabase()->Connection().open());
    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_NEAR(Futures().Frozen, 126720.0, 0.005) << "frozen again on the day taken up";
    EXPECT_TRUE(MockOrderSuccess(owedDay).isEmpty());
    ASSERT_EQ(told.size(), 2u);
    const int32_t owed = told.back();
    const auto expectDayTwo = [](AccountManager& held, const std::string& when) {
        ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), 1030000.0, 1030000.0, 1036000.0, 252720.0,
                   783280.0, when);
        EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, 2) << when;
        const LineCost line = held.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
        EXPECT_NEAR(line.cost, 2106000.0, 0.005) << when;
        EXPECT_NEAR(line.todayCost, 1056000.0, 0.005) << when << ": the 3,520 contract at its own cost";
    };
    expectDayTwo(accounts, "the owed day taken up, then filled");
    const std::vector<int32_t> waiting{first, owed};
    EXPECT_EQ(QueuedForCounter(), waiting);
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");

    start.Restart();
    Start later;
    expectDayTwo(later.accounts, "a restart on day 2");
    EXPECT_EQ(QueuedForCounter(), waiting);
}

// Day 1 holds 1 IF bought at 3,400 (122,400 taken) and a buy of 1 at 3,450
// left working (3,450 x 300 x 12 % = 124,200 frozen: 可用 1,000,000 - 122,400
// - 124,200 = 753,400). At midnight the take-up cannot run (the database
// closed, or its first read failing): the day is owed, yet the day order ends
// with its day all the same: cancelled, said, its 124,200 given back (可用
// 877,600), and nothing fills it. Once the day is taken up, day 2 stands as
// ever (期初权益 1,030,000, 126,000 taken, 可用 904,000, nothing frozen, as
// stored) and the order stays ended.
void DailySettlement::LeaveADayOrderWorking(Order& working)
{
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    working = IfOrder(Side_Buy, OF_Open, 3450.0, 1);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);
    ASSERT_NEAR(Futures().Frozen, 124200.0, 0.005);
}

void DailySettlement::DayOrdersEndThoughTheTakeUpCannotRun(bool databaseClosed)
{
    Order working;
    ASSERT_NO_FATAL_FAILURE(LeaveADayOrderWorking(working));
    ASSERT_NEAR(Futures().Available, 753400.0, 0.005);
    const QStringList expired{QStringLiteral("委托%1（").arg(working.OrderId),
                              QStringLiteral("已随20210603交易日结束失效，释放冻结资金124200.00")};
    const int before = Said(expired);

    SetToday(kFriday);
    {
        std::unique_ptr<TestDb::FailingStatement> fault;
        if (databaseClosed)
            GetDatabase()->Connection().close();
        else
            fault = std::make_unique<TestDb::FailingStatement>(1);
        EXPECT_TRUE(DeskDay::Instance().Check());
        ASSERT_TRUE(SimulatedDayOwed());
        QCoreApplication::sendPostedEvents();  // the book's turn after the take-up's
    }
    Order held;
    ASSERT_TRUE(orders.CopyOrder(working.OrderId, held));
    EXPECT_EQ(held.Status, OS_Cancelled) << "ended with its day";
    EXPECT_NEAR(Futures().Frozen, 0.0, 0.005);
    EXPECT_NEAR(Futures().Available, 877600.0, 0.005);
    EXPECT_EQ(Said(expired), before + 1) << "said once";
    EXPECT_FALSE(MockOrderSuccess(working).isEmpty());
    ASSERT_TRUE(orders.CopyOrder(working.OrderId, held));
    EXPECT_EQ(held.Status, OS_Cancelled) << "never filled";

    ASSERT_TRUE(GetDatabase()->Connection().isOpen() || GetDatabase()->Connection().open());
    EXPECT_TRUE(TakeUpOwedTradingDay());
    QCoreApplication::sendPostedEvents();
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "the day taken up");
    EXPECT_NEAR(Futures().Frozen, 0.0, 0.005);
    EXPECT_EQ(RowsOf("select FrozenFund, FundAvail from fund_account_fut_opt where Account=10001"),
              "0.00|904000.00");
    ASSERT_TRUE(orders.CopyOrder(working.OrderId, held));
    EXPECT_EQ(held.Status, OS_Cancelled);
    EXPECT_EQ(Said(expired), before + 1) << "not said again";
}

TEST_P(DailySettlement, ADayOrderEndsWithItsDayWhileTheDatabaseIsClosed)
{
    DayOrdersEndThoughTheTakeUpCannotRun(true);
}

TEST_P(DailySettlement, ADayOrderEndsWithItsDayWhileTheTakeUpsReadFails)
{
    DayOrdersEndThoughTheTakeUpCannotRun(false);
}

// Day 1 holds 1 IF bought at 3,400 (122,400 taken) and a buy of 1 at 3,450
// left working (124,200 frozen). A login again that day loads the
// lines, and its start's read fails: the lines in place hold nothing of the
// order's freeze yet (可用 877,600). At midnight the order ends with its day
// and gives back only what the lines hold frozen: 冻结 0, 可用 877,600 while
// the start is owed, never -124,200 and 1,001,800. The start made on day 2:
// 冻结 0, 可用 1,030,000 - 126,000 = 904,000, held and stored.
TEST_P(DailySettlement, ADayOrderEndingWhileTheStartIsOwedGivesBackOnlyWhatTheLinesHold)
{
    Order working;
    ASSERT_NO_FATAL_FAILURE(LeaveADayOrderWorking(working));

    accounts.LoadAccountFundsAndPositions(0, kAccount, QString());
    {
        TestDb::FailingStatement fault(1);
        RestoreSimulatedDay();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedStartOwed());
    ASSERT_NEAR(Futures().Frozen, 0.0, 0.005);
    ASSERT_NEAR(Futures().Available, 877600.0, 0.005);

    SetToday(kFriday);
    DeskDay::Instance().Check();
    QCoreApplication::sendPostedEvents();  // the book's turn after the take-up's
    Order held;
    ASSERT_TRUE(orders.CopyOrder(working.OrderId, held));
    EXPECT_EQ(held.Status, OS_Cancelled) << "ended with its day";
    EXPECT_NEAR(Futures().Frozen, 0.0, 0.005) << "while the start is owed";
    EXPECT_NEAR(Futures().Available, 877600.0, 0.005) << "while the start is owed";

    EXPECT_TRUE(TakeUpOwedTradingDay());
    ASSERT_FALSE(SimulatedStartOwed());
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "the start made on day 2");
    EXPECT_NEAR(Futures().Frozen, 0.0, 0.005);
    EXPECT_EQ(RowsOf("select FrozenFund, FundAvail from fund_account_fut_opt where Account=10001"),
              "0.00|904000.00");
}

// Day 1 buys 1 IF at 3,400; its settlement price 3,500. A start on day 2
// whose read fails leaves the start owed: an order then is refused and says
// so (the start made again reads the stored lines, without its hold). Once
// the start is made, it fills as on day 2: 期初权益 1,030,000, margin
// 126,000 + 126,720, 可用 1,036,000 - 252,720 = 783,280.
TEST_P(DailySettlement, AnOrderWhileTheStartIsOwedIsRefused)
{
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);

    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, kAccount, QString());
    {
        TestDb::FailingStatement fault(1);
        RestoreSimulatedDay();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedStartOwed());
    std::vector<QString> said;
    ExchangeHandlers telling;
    telling.orderError = [&said](const TradeError& error) { said.push_back(FromLocal8(error.ErrorText)); };
    InstallExchangeHandlers(telling);
    Order order = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(order);
    ResetExchangeHandlers();
    EXPECT_EQ(order.Status, OS_Invalid);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].contains(QStringLiteral("启动时的交易日接续尚未完成"))) << said[0].toStdString();
    EXPECT_EQ(AccountLines::PositionOf(desk, kAccount, kFutures, PS_LongSpeculation).Total, 1);

    EXPECT_TRUE(TakeUpOwedTradingDay());
    ASSERT_FALSE(SimulatedStartOwed());
    order = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(order);
    ASSERT_EQ(order.Status, OS_Reported);
    EXPECT_TRUE(MockOrderSuccess(order).isEmpty());
    const Fund fund = AccountLines::FundOf(desk, kAccount, AT_Futures);
    EXPECT_NEAR(fund.InitialEquity, 1030000.0, 0.005);
    EXPECT_NEAR(fund.Margin, 126000.0 + 126720.0, 0.005);
    EXPECT_NEAR(fund.Available, 783280.0, 0.005);
    EXPECT_EQ(AccountLines::PositionOf(desk, kAccount, kFutures, PS_LongSpeculation).Total, 2);
}

// A buy of 1 IF at 3,400 works on day 1; a second login that day cannot
// read its start (owed). Its replacement at 3,410 is a new order on lines
// the start could not read: refused with the new order's words, the original
// left working with its 126,720 held (it went through: the original came off
// and the replacement took funds on lines the start made again would read
// without it). Once the start is made, the replacement goes.
TEST_P(DailySettlement, AReplacementWhileTheStartIsOwedIsRefusedAsAnOrderIs)
{
    RestoreSimulatedDay();
    Order original = IfOrder(Side_Buy, OF_Open, 3400.0, 1);
    MockSubmitOrder(original);
    ASSERT_EQ(original.Status, OS_Reported);
    const double held = Futures().Frozen;
    {
        TestDb::FailingStatement fault(1);
        RestoreSimulatedDay();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedStartOwed());
    Order refusedNew = IfOrder(Side_Buy, OF_Open, 3410.0, 1);
    std::vector<QString> said;
    ExchangeHandlers telling;
    telling.orderError = [&said](const TradeError& error) { said.push_back(FromLocal8(error.ErrorText)); };
    InstallExchangeHandlers(telling);
    MockSubmitOrder(refusedNew);
    ResetExchangeHandlers();
    ASSERT_EQ(said.size(), 1u);

    Order fresh = IfOrder(Side_Buy, OF_Open, 3410.0, 1);
    EXPECT_EQ(MockReplaceOrder(original.OrderId, fresh), said[0]);
    Order stored;
    ASSERT_TRUE(orders.CopyOrder(original.OrderId, stored));
    EXPECT_EQ(stored.Status, OS_Reported) << "the original stays working";
    EXPECT_NEAR(Futures().Frozen, held, 0.005);

    EXPECT_TRUE(TakeUpOwedTradingDay());
    ASSERT_FALSE(SimulatedStartOwed());
    fresh = IfOrder(Side_Buy, OF_Open, 3410.0, 1);
    EXPECT_EQ(MockReplaceOrder(original.OrderId, fresh), QString());
    ASSERT_TRUE(orders.CopyOrder(original.OrderId, stored));
    EXPECT_EQ(stored.Status, OS_Cancelled);
}

// A deal typed by hand (补充成交, or deals imported) records a fill made
// elsewhere at a time of its own: the market's hours are not the book's to
// apply to it. But while the desk's day or its start is owed the lines are not
// the day's yet, and a deal booked on them would be stored or settled as the
// wrong day's: it is refused, said, nothing booked, and goes once the day is
// taken up. Day 1 holds 1 IF at 3,400 (122,400 taken), settled at 3,500; the
// deal buys 1 IF at 3,520 (3,520 x 300 x 12 % = 126,720 taken).
namespace {
struct ManualDealCase
{
    enum Owed { Nothing, Day, Start } owed;
    const char* said;      // the refusal, empty when the deal is booked at once
    double marginAtOnce;   // 占用 right after the deal, booked or not (a start owed: not read)
    int32_t lotsAtOnce;
};

using ManualDeal = ManualDealCase;
// Day owed: day 1's lines unchanged, 1 lot, 122,400. Taken up: 126,000 at
// 3,500 + 126,720 = 252,720, 2 lots (as a fill of the book on that day).
// Nothing owed, at 20:00 after IF's last session on day 1: booked at once,
// 122,400 + 126,720 = 249,120.
const ManualDeal kManualDeals[] = {
    {ManualDeal::Day, "新交易日尚未接续（数据库不可用），暂不补充成交，接续完成后再试", 122400.0, 1},
    {ManualDeal::Start, "启动时的交易日接续尚未完成（数据库未读全），暂不补充成交，接续完成后再试", 0.0, 1},
    {ManualDeal::Nothing, "", 249120.0, 2},
};
} // namespace

void DailySettlement::ManualDealWhen(const ManualDealCase& row)
{
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);

    std::unique_ptr<OrderStore> deskOrders;
    std::unique_ptr<AccountManager> desk;
    AccountManager* held = &accounts;
    if (row.owed == ManualDeal::Day) {
        GetDatabase()->Connection().close();
        SetToday(kFriday);
        EXPECT_TRUE(DeskDay::Instance().Check());
        ASSERT_TRUE(SimulatedDayOwed());
    } else if (row.owed == ManualDeal::Start) {
        SetToday(kFriday);
        start.Restart();
        deskOrders = std::make_unique<OrderStore>();
        desk = std::make_unique<AccountManager>(QString(), false);
        desk->LoadAccountFundsAndPositions(0, kAccount, QString());
        held = desk.get();
        {
            TestDb::FailingStatement fault(1);
            RestoreSimulatedDay();
            ASSERT_TRUE(fault.Failed());
        }
        ASSERT_TRUE(SimulatedStartOwed());
    } else {
        SetFillHoursForTests(nullptr);  // the real hours: the book would not fill now
        MoveClockTo(kThursday, 20 * 3600 * 1000);
        ASSERT_FALSE(FillRefusal(kFutures, PackedDateTime::NowOnToday()).isEmpty());
    }

    Trade deal;
    deal.Account = kAccount;
    deal.Instrument = kFutures;
    deal.Direction = Side_Buy;
    deal.Offset = OF_Open;
    deal.HedgeFlag = HF_Speculation;
    deal.MatchedPrice = 3520.0;
    deal.MatchedQuantity = 1;
    deal.TradeNo = 990001;
    deal.TradeTime = PackedDateTime::NowOnToday();
    QString why;
    Trade typed = deal;
    EXPECT_EQ(ApplyManualTrade(typed, &why), std::string(row.said).empty());
    EXPECT_EQ(why.toStdString(), row.said);
    EXPECT_EQ(AccountLines::PositionOf(*held, kAccount, kFutures, PS_LongSpeculation).Total, row.lotsAtOnce);
    if (row.owed != ManualDeal::Start) {  // a start owed holds no day's figures yet
        EXPECT_NEAR(AccountLines::FundOf(*held, kAccount, AT_Futures).Margin, row.marginAtOnce, 0.005);
    }
    if (row.owed == ManualDeal::Nothing)
        return;

    ASSERT_TRUE(GetDatabase()->Connection().isOpen() || GetDatabase()->Connection().open());
    EXPECT_TRUE(TakeUpOwedTradingDay());
    typed = deal;
    EXPECT_TRUE(ApplyManualTrade(typed, &why)) << "the same deal, the day taken up";
    EXPECT_EQ(AccountLines::PositionOf(*held, kAccount, kFutures, PS_LongSpeculation).Total, 2);
    EXPECT_NEAR(AccountLines::FundOf(*held, kAccount, AT_Futures).Margin, 252720.0, 0.005);
}

TEST_P(DailySettlement, AManualDealWhileTheDayIsOwedIsRefusedAndGoesOnceTheDayIsTakenUp)
{
    ManualDealWhen(kManualDeals[0]);
}

TEST_P(DailySettlement, AManualDealWhileTheStartIsOwedIsRefusedAndGoesOnceTheStartIsMade)
{
    ManualDealWhen(kManualDeals[1]);
}

TEST_P(DailySettlement, AManualDealKeepsItsOwnTimeOutsideTheMarketsHours)
{
    ManualDealWhen(kManualDeals[2]);
}

// What working orders freeze is stored as shown: a buy of 1 IF at 3,520
// freezes 3,520 x 300 x 12 % = 126,720 (可用 1,000,000 - 126,720 =
// 873,280); its cancel frees it again. Each save stores FrozenFund with 可用.
TEST_P(DailySettlement, TheFrozenFundIsStoredAsShown)
{
    RestoreSimulatedDay();
    SaveLocalFundsAndPositions();
    const QString sql = QStringLiteral("select FrozenFund, FundAvail from fund_account_fut_opt where Account=10001");
    ASSERT_EQ(RowsOf(sql), "0.00|1000000.00");
    Order working = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);
    ASSERT_NEAR(Futures().Frozen, 126720.0, 0.005);
    SaveLocalFundsAndPositions();
    EXPECT_EQ(RowsOf(sql), "126720.00|873280.00") << "frozen by the working order";
    ASSERT_TRUE(MockCancelOrder(working.OrderId));
    SaveLocalFundsAndPositions();
    EXPECT_EQ(RowsOf(sql), "0.00|1000000.00") << "its cancel";
}

// Day 1 buys 1 IF at 3,400 (stored) and 1 at 3,450 whose save fails (its
// first statement refused) and is not tried again before midnight: the
// counter waits for the store. The take-up keeps it: both settle at 3,500,
// (3,500 - 3,400) x 300 + (3,500 - 3,450) x 300 = 45,000: 期初权益 1,045,000,
// 2 x 126,000 = 252,000 taken, 可用 793,000. The counter hears of it with the
// stored take-up; its record is day 1's, so a restart on day 2 reads the
// same lines and applies nothing again.
TEST_P(DailySettlement, AFillWhoseSaveFailedBeforeMidnightIsKeptThroughTheTakeUp)
{
    std::vector<int32_t> told;
    TellCounterInto(told);
    ASSERT_NO_FATAL_FAILURE(FillTwoTheSecondUnsaved(told));
    EXPECT_EQ(RowsOf("select Position from position_fut_opt where Account='10001'"), "1.00");
    Close(kThursday, 3500.0);

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    const auto expectDayTwo = [](AccountManager& held, const std::string& when) {
        ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), 1045000.0, 1045000.0, 1045000.0, 252000.0,
                   793000.0, when);
        EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, 2) << when;
        EXPECT_EQ(held.ReadLineCost(kAccount, kFutures, PS_LongSpeculation).todayQuantity, 0) << when;
    };
    expectDayTwo(accounts, "day 2 taken up");
    ASSERT_EQ(told.size(), 2u) << "told with the take-up's store";
    EXPECT_EQ(RowsOf("select Position, Margin from position_fut_opt where Account='10001'"), "2.00|252000.00");
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"), "0.00");

    start.Restart();
    Start later;
    expectDayTwo(later.accounts, "a restart on day 2");
}

// 10001 buys 1 IF at 3,400 (stored); a second at 3,450 fills while the link
// is cut at its save's commit: before the commit reaches the server (nothing
// of it stored), or after, its answer lost (all stored); the desk cannot
// tell which. The day turns at 3,500 before any save: the turn reads which
// and counts the fill once either way, as after a save that failed (long 2:
// 期初权益 1,000,000 + 100 x 300 + 50 x 300 = 1,045,000, 2 x 3,500 x 300 x
// 12 % = 252,000 taken, 可用 793,000). Before, a fill whose commit stored
// nothing was taken as stored and the turn dropped the lot.
//
// A fill whose row may have gone is not read as unstored: stored, answered
// by the counter (a login) and its day then taken up by another workstation
// (whose clean-up removes every account's answered rows of the ended day),
// it is not applied again, whether that workstation settled 10001's lines or
// only another account's.
namespace {

enum class CutCommit
{
    NeverReached,
    AnswerLost,
    AnswerLostRowGoneElsewhere,
    AnswerLostRowGoneWithAnotherAccountsDay,
};

} // namespace

void DailySettlement::TurnAfterACutCommit(CutCommit cutAt)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString why;
    ASSERT_TRUE(TestDb::ConnectThrough(db->manager(), proxy.port(), &why)) << why.toStdString();
    std::vector<int32_t> told;
    TellCounterInto(told);
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    proxy.Arm("commit", cutAt == CutCommit::NeverReached ? TestDb::CutProxy::Cut::CloseBefore
                                                        : TestDb::CutProxy::Cut::DropReply);
    Fill(IfOrder(Side_Buy, OF_Open, 3450.0, 1));
    ASSERT_TRUE(proxy.CutDone());
    ASSERT_TRUE(db->manager().Reopen());
    ASSERT_EQ(RowsOf("select Position from position_fut_opt where Account='10001'"),
              cutAt == CutCommit::NeverReached ? "1.00" : "2.00");
    Close(kThursday, 3500.0);
    if (cutAt == CutCommit::AnswerLostRowGoneWithAnotherAccountsDay) {
        TestDb::OtherDesk elsewhere;
        ASSERT_TRUE(elsewhere.ok());
        ASSERT_TRUE(elsewhere.Run(
            {QStringLiteral("update sim_day_trade set ForCounter=2"),
             QStringLiteral("insert into sim_running_day (Account, TradeDate, SettledDay) values (10002, 20210604, "
                            "20210603)"),
             QStringLiteral("delete from sim_day_trade where TradeDate<20210604 and ForCounter<>1")}));
    }
    if (cutAt == CutCommit::AnswerLostRowGoneElsewhere) {
        TestDb::OtherDesk elsewhere;
        ASSERT_TRUE(elsewhere.ok());
        ASSERT_TRUE(elsewhere.Run(
            {QStringLiteral("update sim_day_trade set ForCounter=2"),
             QStringLiteral("update position_fut_opt set Cost=2100000, Margin=252000, MarketValue=2100000, "
                            "FloatingPLDeal=0 where Account='10001'"),
             QStringLiteral("update fund_account_fut_opt set BalanceBeginPerDay=1045000, BalanceClosePerDay=1045000, "
                            "MarginOccupied=252000, ClientEquity=1045000, FundAvail=793000, PLPerDay=0, "
                            "Commission=0 where Account=10001"),
             QStringLiteral("update sim_running_day set TradeDate=20210604, SettledDay=20210603 where Account=10001"),
             QStringLiteral("delete from sim_day_trade where TradeDate<20210604 and ForCounter<>1")}));
    }

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    const auto expectDayTwo = [](AccountManager& held, const std::string& when) {
        ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), 1045000.0, 1045000.0, 1045000.0, 252000.0,
                   793000.0, when);
        EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, 2) << when;
    };
    expectDayTwo(accounts, "day 2 taken up");
    EXPECT_EQ(RowsOf("select Position, Margin from position_fut_opt where Account='10001'"), "2.00|252000.00");
    if (cutAt == CutCommit::NeverReached || cutAt == CutCommit::AnswerLost) {
        EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210603"), "2.00");
        EXPECT_EQ(told.size(), 2u) << "the counter told of both";
    }

    start.Restart();
    Start later;
    expectDayTwo(later.accounts, "a restart on day 2");
}

TEST_P(DailySettlement, AFillWhoseCommitNeverReachedTheServerIsInTheTurn)
{
    TurnAfterACutCommit(CutCommit::NeverReached);
}

TEST_P(DailySettlement, AFillWhoseCommitsAnswerWasLostIsInTheTurnOnce)
{
    TurnAfterACutCommit(CutCommit::AnswerLost);
}

TEST_P(DailySettlement, AFillWhoseCommitsAnswerWasLostIsNotAppliedAgainWhereItsRowWentElsewhere)
{
    TurnAfterACutCommit(CutCommit::AnswerLostRowGoneElsewhere);
}

TEST_P(DailySettlement, AFillWhoseCommitsAnswerWasLostIsNotAppliedAgainWhereItsRowWentWithAnotherAccountsDay)
{
    TurnAfterACutCommit(CutCommit::AnswerLostRowGoneWithAnotherAccountsDay);
}

namespace {

// What stores a fill made while the connection was closed, once it is back,
// and where the day turns after.
enum class StoringRoad
{
    NextRecord, // a cancel
    TimedSave,  // the saves of marks moving with the ticks
    Exit,       // the exit's save, with no mark moved
};
struct ClosedConnectionFill
{
    StoringRoad road;
    bool restart;     // the day turns at a start of the program; else on the running desk
    bool serverAway;  // MariaDB's link lost with the server away, and the server back with
                      // nothing run meanwhile; else the connection closed and opened again
};

} // namespace

// 10001 buys 1 IF at 3,400 (stored) and puts a buy at 3,300 on the book; the
// connection closes mid-day (the day not owed) and a second buy fills at
// 3,420, told to the counter at once. The connection back, the waiting fill
// is stored with the lines it changed. The day settles at 3,500: long 2,
// (3,500 - 3,400) x 300 + (3,500 - 3,420) x 300 = 54,000: 期初权益
// 1,054,000, 2 x 3,500 x 300 x 12 % = 252,000 taken, 可用 802,000 (the buy at
// 3,300 ended, nothing frozen); the rows the same, the counter told of both.
void DailySettlement::FillWhileTheConnectionIsClosed(const ClosedConnectionFill& row)
{
    if (row.serverAway && GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "a server to lose the link to is MariaDB's";
    std::unique_ptr<TestDb::AwayDatabase> away;
    if (row.serverAway) {
        away = std::make_unique<TestDb::AwayDatabase>(*GetDatabase(), db->scratch());
        ASSERT_TRUE(away->ok());
        ASSERT_TRUE(GetDatabase()->Connect());
    }
    std::vector<int32_t> told;
    TellCounterInto(told);
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Order working = IfOrder(Side_Buy, OF_Open, 3300.0, 1);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);

    if (row.serverAway) {
        away->GoAway();
    } else {
        GetDatabase()->Connection().close();
    }
    Fill(IfOrder(Side_Buy, OF_Open, 3420.0, 1));
    ASSERT_EQ(told.size(), 2u) << "told at once without a database";
    if (row.serverAway) {
        // No statement of the test's meets it: the desk's own roads find it back.
        ASSERT_NO_FATAL_FAILURE(away->ServerBack());
    } else {
        ASSERT_TRUE(GetDatabase()->Connection().open());
    }
    switch (row.road) {
    case StoringRoad::NextRecord:
        ASSERT_TRUE(MockCancelOrder(working.OrderId));
        break;
    case StoringRoad::TimedSave:
        // A tick moves the marks before each save; the server's answer is
        // waited for between them, as the interval between saves does.
        NoteMarksMoved();
        SaveMovedMarks();
        GetDatabase()->WaitForServerProbe();
        NoteMarksMoved();
        SaveMovedMarks();
        break;
    case StoringRoad::Exit:
        SaveLinesAtExit();
        // The program ends: nothing of this run waits any more.
        DropWaitingDayRecordsForTests();
        ClearSimulatedBookForTests();
        break;
    }
    EXPECT_EQ(RowsOf("select Position, Cost from position_fut_opt where Account='10001'"), "2.00|2046000.00")
        << "the fill's lines stored with its record";
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210603"), "2.00");
    Close(kThursday, 3500.0);

    SetToday(kFriday);
    const auto expectDayTwo = [](AccountManager& held, const std::string& when) {
        ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), 1054000.0, 1054000.0, 1054000.0, 252000.0,
                   802000.0, when);
        EXPECT_NEAR(AccountLines::FundOf(held, kAccount, AT_Futures).Frozen, 0.0, 0.005) << when;
        EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, 2) << when;
    };
    if (row.restart) {
        start.Restart();
        Start later;
        expectDayTwo(later.accounts, "a start on day 2");
    } else {
        EXPECT_TRUE(DeskDay::Instance().Check());
        expectDayTwo(accounts, "the running desk on day 2");
    }
    EXPECT_EQ(RowsOf("select Position, Margin from position_fut_opt where Account='10001'"), "2.00|252000.00");
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1054000.00|252000.00|802000.00");
    EXPECT_EQ(told.size(), 2u) << "the counter holds both, each told once";
}

TEST_P(DailySettlement, AFillWhileTheConnectionIsClosedIsStoredWithItsLinesByTheNextRecord)
{
    FillWhileTheConnectionIsClosed({StoringRoad::NextRecord, false, false});
}

TEST_P(DailySettlement, AFillWhileTheConnectionIsClosedIsStoredWithItsLinesAtTheExit)
{
    FillWhileTheConnectionIsClosed({StoringRoad::Exit, true, false});
}

// The server back, no window reads anything: the ticks' saves find it.
TEST_P(DailySettlement, AFillWhileTheServerIsAwayIsStoredWithItsLinesByTheTimedSave)
{
    FillWhileTheConnectionIsClosed({StoringRoad::TimedSave, false, true});
}

TEST_P(DailySettlement, AFillWhileTheServerIsAwayIsStoredWithItsLinesAtTheExit)
{
    FillWhileTheConnectionIsClosed({StoringRoad::Exit, true, true});
}

namespace {

// Day 1's fill whose save failed, kept when another workstation took day 2
// up first from the stored lots, and how day 2 reads then.
struct UnsavedFill
{
    int32_t bought;     // IF bought at 3,400 by day 1, stored
    Order unsaved;      // filled next, its save failing
    int storedLots;     // the lots the other workstation settles
    double margin;      // day 2: 占用保证金
    double available;   // 可用
    int32_t held;       // the lots held
    const char* lines;  // the stored line: Position, Cost, Margin
};

} // namespace

// Two workstations on one database hold 10001; day 1's close is 3,500. The
// other takes day 2 up first from the stored lines (AnotherWorkstationTakesDayTwoUp),
// the stamp day 2's. This desk's take-up then reads the account as the other
// stored it and keeps its fill, day 1's, as its own take-up keeps it: the
// figures of a desk that took the day up itself, 期初权益 1,045,000 and
// 动态权益 1,045,000 (the lots at 3,500, no price of day 2 yet), no 平仓盈亏 of
// day 2. The rows hold it, the counter hears of it, and a restart on day 2
// reads the same.
void DailySettlement::UnsavedFillKeptAfterAnotherWorkstation(const UnsavedFill& fill)
{
    std::vector<int32_t> told;
    TellCounterInto(told);
    ASSERT_NO_FATAL_FAILURE(FillTwoTheSecondUnsaved(told, fill.bought, fill.unsaved));
    Close(kThursday, 3500.0);
    ASSERT_NO_FATAL_FAILURE(AnotherWorkstationTakesDayTwoUp(fill.storedLots));

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    const auto expectDayTwo = [&fill](AccountManager& held, const std::string& when) {
        ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), 1045000.0, 1045000.0, 1045000.0, fill.margin,
                   fill.available, when);
        EXPECT_NEAR(held.ReadDayFigures(kAccount, AT_Futures).closeProfit, 0.0, 0.005) << when << ": 平仓盈亏";
        EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, fill.held) << when;
        const LineCost line = held.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
        EXPECT_NEAR(line.cost, 1050000.0 * fill.held, 0.005) << when << ": the lots at 3,500";
        EXPECT_EQ(line.todayQuantity, 0) << when;
    };
    expectDayTwo(accounts, "day 2 taken up after the other");
    EXPECT_EQ(told.size(), 2u) << "told with the take-up's store";
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10001'"), fill.lines);
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, PLPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              QStringLiteral("1045000.00|0.00|%1|%2").arg(fill.margin, 0, 'f', 2).arg(fill.available, 0, 'f', 2)
                  .toStdString());
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");

    start.Restart();
    Start later;
    expectDayTwo(later.accounts, "a restart on day 2");
}

// Two workstations on one database hold 10001. Day 1 this one buys 1 IF at
// 3,400 (stored) and 1 at 3,450 whose save fails (its first statement
// refused) and is not tried again; the close is 3,500. The other takes day 2
// up first from the stored lines: 1 lot settled, (3,500 - 3,400) x 300 =
// 30,000: 期初权益 1,030,000, 126,000 taken, the stamp day 2's. This desk's
// take-up then reads the account as the other stored it and keeps its 3,450
// contract, settled at 3,500 as its own take-up settles it: + (3,500 - 3,450)
// x 300 = 15,000: 期初权益 1,045,000, 2 x 126,000 = 252,000 taken, 可用
// 793,000, as a desk that took the day up itself reads it. The rows hold it,
// the counter hears of it, and a restart on day 2 reads the same.
TEST_P(DailySettlement, AFillWhoseSaveFailedIsKeptWhenAnotherWorkstationTookTheDayUpFirst)
{
    UnsavedFillKeptAfterAnotherWorkstation(
        {1, IfOrder(Side_Buy, OF_Open, 3450.0, 1), 1, 252000.0, 793000.0, 2, "2.00|2100000.00|252000.00"});
}

// As above, with a close: day 1 buys 2 IF at 3,400 (stored) and sells 1 to
// close at 3,450 whose save fails (not tried again); the close is 3,500. The
// other workstation takes day 2 up first from the stored 2 lots: (3,500 -
// 3,400) x 300 x 2 = 60,000, 期初权益 1,060,000, 252,000 taken. This desk
// keeps its close, day 1's: against the lot settled at 3,500 it books
// (3,450 - 3,500) x 300 = -15,000 and gives back 126,000, so day 1 reads
// +15,000 closed and +30,000 settled: 期初权益 1,045,000 (as a desk that
// took the day up itself reads it), 平仓盈亏 of day 2 0, 126,000 taken, the
// lot left at 1,050,000 marked at 3,500 (no price of day 2 yet): 动态权益
// 1,045,000, 可用 919,000; the rows and a restart on day 2 read the same.
TEST_P(DailySettlement, AnEarlierDaysCloseWhoseSaveFailedIsThatDaysWhenAnotherWorkstationTookTheDayUpFirst)
{
    UnsavedFillKeptAfterAnotherWorkstation(
        {2, IfOrder(Side_Sell, OF_Close, 3450.0, 1), 2, 126000.0, 919000.0, 1, "1.00|1050000.00|126000.00"});
}

// Day 1 buys 1 IF at 3,400; its settlement price is 3,500. A buy of 1 at
// 3,520 on day 2 is stored before the running desk took the day up (an order
// from another thread): the stored lines of day 1 hold a contract of day 2.
// The take-up takes it off, settles day 1 as it stood at its end and applies
// it again, as the counter settles it: (3,500 - 3,400) x 300 = 30,000,
// 期初权益 1,030,000; the 3,520 contract keeps its own price (not re-based to
// 3,500): 2 lots costing 1,050,000 + 1,056,000 = 2,106,000, margin 126,000 +
// 126,720 = 252,720, marked at 3,520 floating 2,112,000 - 2,106,000 = 6,000:
// 动态权益 1,036,000, 可用 783,280; a start of day 2 reads the same.
TEST_P(DailySettlement, ANewDaysFillStoredBeforeTheTakeUpIsNotSettledAtTheEarlierPrice)
{
    RestoreSimulatedDay();  // the desk's day not started: nothing takes day 2 up before the buy
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    SetToday(kFriday);
    Fill(IfOrder(Side_Buy, OF_Open, 3520.0, 1));
    ASSERT_EQ(SimulatedRunningDay(), kThursday);

    EXPECT_TRUE(TakeUpNewTradingDay(kFriday));
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "taken up");
    const LineCost line = accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 2106000.0, 0.005);
    EXPECT_NEAR(line.todayCost, 1056000.0, 0.005) << "the 3,520 contract at its own price";
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");

    start.Restart();
    Start later;
    ExpectFund(later.Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "a start of day 2");
}

// As above, the buy made on a closed date (Saturday 00:00:43, as a book
// whose day order's expiry waited for the database filled it) by another
// workstation that stored it with day 1's lines: the take-up of the date
// settles day 1 as it stood at its end and keeps the fill as the new date's,
// with the figures above.
TEST_P(DailySettlement, AFillOnAClosedDateStoredBeforeItsTakeUpIsNotSettledAtTheEarlierPrice)
{
    constexpr int32_t kSaturday = 20210605;
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    SetToday(kSaturday);
    ASSERT_NO_FATAL_FAILURE(AnotherWorkstationBuysAt3520(kSaturday, 43000));
    ASSERT_EQ(SimulatedRunningDay(), kThursday);

    EXPECT_TRUE(TakeUpNewTradingDay(kSaturday));
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "the date taken up");
    EXPECT_NEAR(accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation).todayCost, 1056000.0, 0.005);
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210605.00|20210603.00");
}

// Two workstations on one database hold 10001. Day 1 this one buys 1 IF at
// 3,400 (stored) and 1 at 3,450 whose save fails and is not tried again; the
// close is 3,500. On day 2 at 09:30 the other, which has not taken day 2 up,
// buys 1 at 3,520 and stores its lines, still day 1's: 2 lots costing
// 1,020,000 + 1,056,000 = 2,076,000 with its fill. This desk's take-up keeps
// its own 3,450 with day 1 and takes the other's 3,520 off before day 1
// settles: (3,500 - 3,400) x 300 + (3,500 - 3,450) x 300 = 45,000, 期初权益
// 1,045,000, 2 lots at 1,050,000 taking 2 x 126,000; the 3,520 applied again
// at its own price: 3 lots costing 2,100,000 + 1,056,000 = 3,156,000, margin
// 252,000 + 126,720 = 378,720, marked at 3,520 they float 3 x 1,056,000 -
// 3,156,000 = 12,000: 动态权益 1,057,000, 可用 678,280. The 3,450 is stored
// with them and told to the counter once.
TEST_P(DailySettlement, AFillWhoseSaveFailedIsKeptBesideANewDaysFillAnotherWorkstationStored)
{
    std::vector<int32_t> told;
    TellCounterInto(told);
    ASSERT_NO_FATAL_FAILURE(FillTwoTheSecondUnsaved(told));
    Close(kThursday, 3500.0);
    SetToday(kFriday);
    ASSERT_NO_FATAL_FAILURE(AnotherWorkstationBuysAt3520(kFriday, (9 * 60 + 30) * 60 * 1000));

    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    ExpectFund(Futures(), 1045000.0, 1045000.0, 1057000.0, 378720.0, 678280.0, "day 2 taken up");
    EXPECT_EQ(AccountLines::PositionOf(accounts, kAccount, kFutures, PS_LongSpeculation).Total, 3);
    const LineCost line = accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 3156000.0, 0.005);
    EXPECT_NEAR(line.todayCost, 1056000.0, 0.005) << "the other's 3,520 at its own price";
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10001'"),
              "3.00|3156000.00|378720.00");
    EXPECT_EQ(told.size(), 2u) << "the 3,450 told once stored";
}

// Day 1 buys 1 IF at 3,400; its settlement price is 3,500; the database is
// gone at midnight, so day 2 is owed. Back, a buy of 1 at 3,520 is placed
// (the book fills nothing while the day is owed) and a save meets the
// take-up failing at its first read: it stores nothing over day 1's lines.
// The take-up then reads as a desk that never failed and the buy fills as
// day 2's: 期初权益 1,030,000, 动态权益 1,036,000, margin 252,720, 可用
// 783,280, stored so.
TEST_P(DailySettlement, ASaveAfterAFailedOwedTakeUpStoresNothingOverTheEndedDay)
{
    std::vector<int32_t> told;
    TellCounterInto(told);
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    const QString stored = QStringLiteral(
        "select f.BalanceBeginPerDay, f.MarginOccupied, p.Position, p.Cost, d.TradeDate from fund_account_fut_opt f, "
        "position_fut_opt p, sim_running_day d where f.Account=10001 and p.Account='10001' and d.Account=10001");
    const std::string day1 = RowsOf(stored);
    ASSERT_EQ(day1, "1000000.00|122400.00|1.00|1020000.00|20210603.00");

    GetDatabase()->Connection().close();
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(SimulatedDayOwed());
    ASSERT_TRUE(GetDatabase()->Connection().open());
    Order buy = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(buy);
    ASSERT_EQ(buy.Status, OS_Reported);
    EXPECT_FALSE(MockOrderSuccess(buy).isEmpty()) << "no fill while the day is owed";
    {
        TestDb::FailingStatement fault(1);
        SaveLocalFundsAndPositions();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedDayOwed());
    EXPECT_EQ(RowsOf(stored), day1) << "nothing of day 2 over day 1's lines";
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"), "0.00");

    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_TRUE(MockOrderSuccess(buy).isEmpty());
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "the owed day taken up");
    EXPECT_EQ(RowsOf(stored), "1030000.00|252720.00|2.00|2106000.00|20210604.00");
    EXPECT_EQ(told.size(), 2u) << "the fill told once stored";

    start.Restart();
    Start later;
    ExpectFund(later.Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "a restart on day 2");
}

// Day 1 buys 1 IF at 3,400; its settlement price is 3,500. A start on day 2
// cannot read the prices (owed); a buy of 1 at 3,520 meanwhile is refused
// and nothing of day 2 is written. The start made again settles day 1 and
// the buy placed then fills as day 2's: 期初权益 1,030,000, 动态权益
// 1,036,000, margin 252,720, 可用 783,280 (as above), 2 lots costing
// 2,106,000; stored so, once told.
TEST_P(DailySettlement, AnOrderAfterAnOwedStartFillsAsDayTwos)
{
    std::vector<int32_t> told;
    TellCounterInto(told);
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    ASSERT_EQ(told.size(), 1u);

    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, kAccount, QString());
    // The settlement prices cannot be read until the table is back.
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("alter table daily_quote rename to daily_quote_away")));
    // The prices are those of the day before: which one, the read did not tell.
    const QStringList pricesNotRead{QStringLiteral("20210604交易日未能接续"),
                                    QStringLiteral("读取20210604前一交易日的结算价失败")};
    const int before = Said(pricesNotRead);
    RestoreSimulatedDay();
    ASSERT_TRUE(SimulatedStartOwed());
    EXPECT_EQ(Said(pricesNotRead), before + 1);
    Order buy = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(buy);
    EXPECT_EQ(buy.Status, OS_Invalid) << "no order on lines the start could not read";
    SaveLocalFundsAndPositions();
    EXPECT_TRUE(SimulatedStartOwed()) << "the save tried the start again";
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"), "0.00")
        << "nothing of day 2 written";
    ASSERT_TRUE(query.exec(QStringLiteral("alter table daily_quote_away rename to daily_quote")));

    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_FALSE(SimulatedDayOwed());
    buy = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(buy);
    ASSERT_EQ(buy.Status, OS_Reported);
    EXPECT_TRUE(MockOrderSuccess(buy).isEmpty());
    const auto expectDayTwo = [](AccountManager& held, const std::string& when) {
        ExpectLongIf(held, {1030000.0, 1036000.0, 252720.0, 783280.0, 2, 2106000.0}, when);
    };
    expectDayTwo(desk, "the start made again");
    EXPECT_EQ(RowsOf("select Position, Cost from position_fut_opt where Account='10001'"), "2.00|2106000.00");
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"), "1.00");
    EXPECT_EQ(told.size(), 2u) << "told once stored";

    start.Restart();
    Start later;
    expectDayTwo(later.accounts, "a restart on day 2");
}

void DailySettlement::OweFridaysTakeUp()
{
    ASSERT_TRUE(rates.LoadMargins(kThursday));  // the take-up reads the rates of day 2
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    GetDatabase()->Connection().close();
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(SimulatedDayOwed());
    ASSERT_TRUE(GetDatabase()->Connection().open());
}

QString DailySettlement::StoredDayRows()
{
    return QStringLiteral(
        "select f.BalanceBeginPerDay, f.BalanceClosePerDay, f.MarginOccupied, f.FundAvail, p.Position, p.Cost, "
        "p.Margin, d.TradeDate from fund_account_fut_opt f, position_fut_opt p, sim_running_day d "
        "where f.Account=10001 and p.Account='10001' and d.Account=10001");
}

void DailySettlement::Reconnect(TestDb::FailingStatement::Kind kind)
{
    DatabaseManager* db = GetDatabase();
    if (kind == TestDb::FailingStatement::Kind::ServerAway)
        ASSERT_TRUE(db->Reopen());
    else
        ASSERT_TRUE(db->Connection().isOpen() || db->Reopen());
}

void DailySettlement::ExpectDayOneHeld(const std::string& stored, const char* why)
{
    EXPECT_TRUE(SimulatedDayOwed()) << why;
    EXPECT_EQ(SimulatedRunningDay(), kThursday) << why;
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1000000.0, 122400.0, 877600.0, why);
    EXPECT_EQ(AccountLines::PositionOf(accounts, kAccount, kFutures, PS_LongSpeculation).Total, 1) << why;
    EXPECT_NEAR(accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation).cost, 1020000.0, 0.005) << why;
    EXPECT_EQ(RowsOf(StoredDayRows()), stored) << why;
}

// Day 1 buys 1 IF at 3,400 (122,400 taken); its settlement price is 3,500;
// the database is gone at midnight, so day 2 is owed. Its take-up then meets
// a failed statement at each of its reads in turn (an error; on MariaDB also
// a link dropped there with the server away for the layer's retry too): each
// leaves day 1 as it was (期初权益 1,000,000,
// margin 122,400, 可用 877,600, the rows and the stamp as stored), the day
// owed, said once. Once a take-up runs through, the day stands with the
// figures of a desk that never failed: 30,000 settled, 期初权益 1,030,000,
// 126,000 taken at 3,500, 可用 904,000.
void DailySettlement::TakeUpWithFailingReads(TestDb::FailingStatement::Kind kind)
{
    if (kind == TestDb::FailingStatement::Kind::ServerAway && GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "a link to drop is MariaDB's";
    ASSERT_NO_FATAL_FAILURE(OweFridaysTakeUp());
    const QString stored = StoredDayRows();
    const std::string day1 = RowsOf(stored);
    ASSERT_EQ(day1, "1000000.00|1000000.00|122400.00|877600.00|1.00|1020000.00|122400.00|20210603.00");
    const QStringList notRead{QStringLiteral("20210604交易日未能接续")};
    const int before = Said(notRead);
    int failedReads = 0;
    for (int n = 1; n < 200; ++n) {
        auto fault = std::make_unique<TestDb::FailingStatement>(n, kind, GetDatabase());
        if (TakeUpOwedTradingDay())
            break;  // the nth statement was none of the reads: the day is taken up
        ASSERT_TRUE(fault->Failed()) << "statement " << n;
        SCOPED_TRACE("statement " + std::to_string(n) + ": " + fault->Statements().value(n - 1).toStdString());
        ++failedReads;
        fault.reset();  // the server back
        ASSERT_NO_FATAL_FAILURE(Reconnect(kind));
        ExpectDayOneHeld(day1, "a failed read");
    }
    ASSERT_TRUE(GetDatabase()->Connection().isOpen() || GetDatabase()->Reopen());
    // The server stays away for the layer's retry: every read fails as with an error.
    EXPECT_GE(failedReads, 8) << "the stamp, lines, costs, day figures and prices are read";
    EXPECT_EQ(Said(notRead), before + (failedReads > 0 ? 1 : 0)) << "said once";
    SysInfoLog::ForgetUser();
    EXPECT_EQ(Said(notRead), before + (failedReads > 0 ? 1 : 0)) << "a notice of the desk stays for the next user";
    if (SimulatedDayOwed()) {
        EXPECT_TRUE(TakeUpOwedTradingDay());
    }
    SaveLocalFundsAndPositions();  // a store that failed is claimed again
    EXPECT_EQ(SimulatedRunningDay(), kFriday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "taken up");
    EXPECT_EQ(RowsOf(stored), "1030000.00|1030000.00|126000.00|904000.00|1.00|1050000.00|126000.00|20210604.00");
}

TEST_P(DailySettlement, ATakeUpWhoseReadFailsChangesNothingAndIsTriedAgain)
{
    TakeUpWithFailingReads(TestDb::FailingStatement::Kind::Error);
}

TEST_P(DailySettlement, ATakeUpWhoseLinkDropsAtAReadChangesNothingAndIsTriedAgain)
{
    TakeUpWithFailingReads(TestDb::FailingStatement::Kind::ServerAway);
}

// As above, a failed statement at each statement of the owed take-up in
// turn, its writes too: the turn is computed on a copy and stored in one
// transaction before it is put in place, so that a take-up that did not go
// through leaves the desk with day 1 (期初权益 1,000,000, margin 122,400,
// 可用 877,600), the rows and the stamp as stored and the day owed, and one
// that went through has day 2 both held and stored (1,030,000, 126,000 taken,
// 可用 904,000) with no save after it. Before, a store that failed left the
// settlement held and the rows day 1's.
void DailySettlement::TakeUpWithAFailingStatement(TestDb::FailingStatement::Kind kind)
{
    if (kind == TestDb::FailingStatement::Kind::ServerAway && GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "a link to drop is MariaDB's";
    ASSERT_NO_FATAL_FAILURE(OweFridaysTakeUp());
    const QString stored = StoredDayRows();
    const std::string day1 = RowsOf(stored);
    ASSERT_EQ(day1, "1000000.00|1000000.00|122400.00|877600.00|1.00|1020000.00|122400.00|20210603.00");
    const std::string day2 = "1030000.00|1030000.00|126000.00|904000.00|1.00|1050000.00|126000.00|20210604.00";
    int failedWrites = 0;
    bool takenUp = false;
    for (int n = 1; n < 400 && !takenUp; ++n) {
        auto fault = std::make_unique<TestDb::FailingStatement>(n, kind, GetDatabase());
        takenUp = TakeUpOwedTradingDay();
        const bool failedOne = fault->Failed();
        const QString statement = fault->Statements().value(n - 1);
        fault.reset();  // the server back
        ASSERT_NO_FATAL_FAILURE(Reconnect(kind));
        SCOPED_TRACE("statement " + std::to_string(n) + ": " + statement.toStdString());
        if (!takenUp) {
            ASSERT_TRUE(failedOne);
            if (!statement.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
                ++failedWrites;
            ExpectDayOneHeld(day1, "a take-up that failed");
            continue;
        }
        // Taken up: held and stored alike, at once (a cleanup after the store
        // may fail); a commit whose answer was lost may have stored it or
        // not: its claim waits for the next save.
        EXPECT_FALSE(SimulatedDayOwed());
        EXPECT_EQ(SimulatedRunningDay(), kFriday);
        ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "taken up");
        if (!failedOne || statement != QLatin1String("commit")) {
            EXPECT_EQ(RowsOf(stored), day2) << "stored by the take-up itself";
        }
    }
    EXPECT_TRUE(takenUp);
    EXPECT_GE(failedWrites, 3) << "the store's begin, its claim and its lines";
    SaveLocalFundsAndPositions();
    EXPECT_EQ(RowsOf(stored), day2);
}

// An order another thread sends while the take-up stores its turn (a hedge
// line's, on a tick) would take its hold on lines the turn's copy then
// replaces: the order working, its 122,400 held nowhere. The book takes none
// until the turn is in place; one sent after goes and holds its margin.
TEST_P(DailySettlement, AnOrderSentWhileTheTakeUpStoresItsTurnIsRefusedNotLost)
{
    ASSERT_NO_FATAL_FAILURE(OweFridaysTakeUp());

    Order during = IfOrder(Side_Buy, OF_Open, 3500.0, 1);
    bool sent = false;
    InstallStatementFaultHook([&](const QString& statement, QSqlError&) {
        if (!sent && statement == QLatin1String("begin")) {
            sent = true;
            std::thread tick([&during] { MockSubmitOrder(during); });
            tick.join();
        }
        return false;
    });
    const bool takenUp = TakeUpOwedTradingDay();
    InstallStatementFaultHook({});
    ASSERT_TRUE(takenUp);
    ASSERT_TRUE(sent) << "the take-up stores in a transaction";
    EXPECT_EQ(during.Status, OS_Invalid) << "refused while the turn is put in place";
    // Day 2 as settled: 1,030,000, 126,000 taken at 3,500, 可用 904,000.
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "taken up");

    Order after = IfOrder(Side_Buy, OF_Open, 3500.0, 1);
    MockSubmitOrder(after);
    EXPECT_EQ(after.Status, OS_Reported);
    EXPECT_NEAR(Futures().Available, 904000.0 - 126000.0, 0.5) << "its margin at 3,500 held";
}

namespace {

// What a tick thread does to the book beside the take-up of Friday.
enum class EndedDaysMark
{
    PriceBeforeTheTakeUp,  // another workstation took day 2 up unsettled; the price before this desk takes it up
    PriceAfterTheTakeUp,   // the same, the price after this desk took the day up as stored
    PriceAfterARestart,    // this desk took day 2 up unsettled and started again
};

enum class BesideTheTurn
{
    Order,   // sends a buy of 1 IF at 3,500
    Cancel,  // cancels Friday's working buy of 1 at 3,500
    Fill,    // fills it
};

thread_local bool onTick = false;

} // namespace

// Day 1 holds 1 IF bought at 3,400 and settles at 3,500; on Friday, before
// the day is taken up, a tick thread passes the book's checks and reaches it
// only once the take-up has computed on its copy of the lines. The turn
// settles: 期初权益 1,030,000, 1 lot at 3,500 taking 126,000. A buy of 1 at
// 3,500 freezes 3,500 x 300 x 12 % = 126,000. Before, the step landed on the
// lines the copy then replaced: the order worked with nothing frozen, the
// cancelled order's 126,000 stayed frozen, the filled lot was gone while its
// fill was stored with the copy's one lot. Now the step either lands before
// the copy or finds the turn running and is refused (asked again later), and
// made again after it lands on the new lines.
void DailySettlement::StepBesideTheTurn(BesideTheTurn step)
{
    ASSERT_TRUE(rates.LoadMargins(kThursday));
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    SetToday(kFriday);
    Order working = IfOrder(Side_Buy, OF_Open, 3500.0, 1);
    if (step != BesideTheTurn::Order) {
        MockSubmitOrder(working);
        ASSERT_EQ(working.Status, OS_Reported);
    }
    ASSERT_EQ(SimulatedRunningDay(), kThursday);

    std::mutex mutex;
    std::condition_variable changed;
    bool atTheBook = false;
    bool go = false;
    SetBookStepHookForTests([&] {
        if (!onTick || atTheBook)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        atTheBook = true;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
    });
    Order sent = IfOrder(Side_Buy, OF_Open, 3500.0, 1);
    bool cancelled = false;
    QString notFilled;
    std::thread tick([&] {
        onTick = true;
        Order filling = working;
        switch (step) {
        case BesideTheTurn::Order:
            MockSubmitOrder(sent);
            break;
        case BesideTheTurn::Cancel:
            cancelled = MockCancelOrder(working.OrderId);
            break;
        case BesideTheTurn::Fill:
            notFilled = MockOrderSuccess(filling);
            break;
        }
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return atTheBook; });
    }
    bool copied = false;
    SetTurnCopiedHookForTests([&] {
        if (copied)
            return;
        copied = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            go = true;
        }
        changed.notify_all();
        tick.join();
    });
    const bool takenUp = TakeUpNewTradingDay(kFriday);
    SetTurnCopiedHookForTests({});
    SetBookStepHookForTests({});
    if (tick.joinable())
        tick.join();
    ASSERT_TRUE(takenUp);
    ASSERT_TRUE(copied);

    // What the book did is on the lines put in place, and a fill's record is
    // stored with lines that hold it.
    int workingNow = 0;
    for (const Order& order : {sent, working}) {
        Order held;
        if (order.OrderId > 0 && orders.CopyOrder(order.OrderId, held) && IsWorkingStatus(held.Status))
            ++workingNow;
    }
    EXPECT_NEAR(Futures().Frozen, 126000.0 * workingNow, 0.005) << "冻结 of the orders working on the book";
    Order filled;
    const int32_t lots = orders.CopyOrder(working.OrderId, filled) && filled.Status == OS_Filled ? 2 : 1;
    EXPECT_EQ(AccountLines::PositionOf(accounts, kAccount, kFutures, PS_LongSpeculation).Total, lots)
        << "the lots the book filled";
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"),
              RowsOf("select Position - 1 from position_fut_opt where Account='10001'"));
    const double frozenAtTheTurn = step == BesideTheTurn::Order ? 0.0 : 126000.0;
    ExpectLongIf(accounts, {1030000.0, 1030000.0, 126000.0, 904000.0 - frozenAtTheTurn, 1, 1050000.0},
                 "taken up beside the step");
    EXPECT_NEAR(Futures().Frozen, frozenAtTheTurn, 0.005) << "冻结 as the book's working orders hold it";

    // Made again on the new lines.
    switch (step) {
    case BesideTheTurn::Order:
        EXPECT_EQ(sent.Status, OS_Invalid) << "refused while the turn held its copy";
        sent = IfOrder(Side_Buy, OF_Open, 3500.0, 1);
        MockSubmitOrder(sent);
        ASSERT_EQ(sent.Status, OS_Reported);
        ExpectLongIf(accounts, {1030000.0, 1030000.0, 126000.0, 778000.0, 1, 1050000.0}, "sent again");
        EXPECT_NEAR(Futures().Frozen, 126000.0, 0.005);
        break;
    case BesideTheTurn::Cancel:
        EXPECT_FALSE(cancelled) << "asked again later";
        EXPECT_TRUE(MockCancelOrder(working.OrderId));
        ExpectLongIf(accounts, {1030000.0, 1030000.0, 126000.0, 904000.0, 1, 1050000.0}, "cancelled again");
        EXPECT_NEAR(Futures().Frozen, 0.0, 0.005);
        break;
    case BesideTheTurn::Fill:
        EXPECT_TRUE(notFilled.contains(QStringLiteral("新交易日接续中"))) << notFilled.toStdString();
        EXPECT_TRUE(MockOrderSuccess(working).isEmpty());
        // 2 lots at 3,500: 252,000 taken, 可用 1,030,000 - 252,000.
        ExpectLongIf(accounts, {1030000.0, 1030000.0, 252000.0, 778000.0, 2, 2100000.0}, "filled again");
        EXPECT_NEAR(Futures().Frozen, 0.0, 0.005);
        EXPECT_EQ(RowsOf("select Position, Margin from position_fut_opt where Account='10001'"), "2.00|252000.00");
        EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"), "1.00");
        break;
    }
}

TEST_P(DailySettlement, AnOrderBesideTheTurnHoldsOnTheLinesPutInPlace)
{
    StepBesideTheTurn(BesideTheTurn::Order);
}

TEST_P(DailySettlement, ACancelBesideTheTurnReleasesOnTheLinesPutInPlace)
{
    StepBesideTheTurn(BesideTheTurn::Cancel);
}

TEST_P(DailySettlement, AFillBesideTheTurnIsStoredAndHeldWithItsLines)
{
    StepBesideTheTurn(BesideTheTurn::Fill);
}

// A save run inside the take-up's store (the mark timer, from the event loop
// of a box the store shows when it meets a lock) would store the lines the
// turn is about to replace, under the turn's claim: day 2 stamped on day 1's
// unsettled lines, its settlement lost. It stores nothing; the take-up stores
// day 2 settled (1,030,000, 126,000 taken, 可用 904,000).
TEST_P(DailySettlement, ASaveWithinTheTakeUpsStoreStoresNothing)
{
    ASSERT_NO_FATAL_FAILURE(OweFridaysTakeUp());
    bool nested = false;
    bool inSave = false;
    int statementsOfTheSave = 0;
    InstallStatementFaultHook([&](const QString& statement, QSqlError&) {
        if (inSave) {
            ++statementsOfTheSave;
        } else if (!nested && statement == QLatin1String("begin")) {
            nested = true;
            inSave = true;
            SaveLocalFundsAndPositions();
            inSave = false;
        }
        return false;
    });
    const bool takenUp = TakeUpOwedTradingDay();
    InstallStatementFaultHook({});
    ASSERT_TRUE(takenUp);
    ASSERT_TRUE(nested) << "the take-up stores in a transaction";
    EXPECT_EQ(statementsOfTheSave, 0);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "taken up");
    EXPECT_EQ(RowsOf(StoredDayRows()),
              "1030000.00|1030000.00|126000.00|904000.00|1.00|1050000.00|126000.00|20210604.00");
}

// While a start is owed (a login again whose reads failed) the lines hold
// nothing of this run's working orders: a cancel would free what they never
// froze. It is refused and said, the order works on; once the start goes
// through the cancel goes.
TEST_P(DailySettlement, ACancelWhileTheStartIsOwedIsRefusedAndSaid)
{
    RestoreSimulatedDay();
    Order order = IfOrder(Side_Buy, OF_Open, 3400.0, 1);
    MockSubmitOrder(order);
    ASSERT_EQ(order.Status, OS_Reported);
    {
        TestDb::FailingStatement fault(1);
        RestoreSimulatedDay();
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_TRUE(SimulatedStartOwed());
    const QStringList refused{QStringLiteral("暂不撤单")};
    const int before = Said(refused);
    EXPECT_FALSE(MockCancelOrder(order.OrderId));
    EXPECT_EQ(Said(refused), before + 1);
    Order now;
    ASSERT_TRUE(OrderStore::Instance()->CopyOrder(order.OrderId, now));
    EXPECT_EQ(now.Status, OS_Reported);
    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_TRUE(MockCancelOrder(order.OrderId));
}

TEST_P(DailySettlement, ATakeUpWhoseStatementFailsChangesNothingHeldOrStored)
{
    TakeUpWithAFailingStatement(TestDb::FailingStatement::Kind::Error);
}

TEST_P(DailySettlement, ATakeUpWhoseLinkDropsAtAStatementChangesNothingHeldOrStored)
{
    TakeUpWithAFailingStatement(TestDb::FailingStatement::Kind::ServerAway);
}

// Day 1 buys 1 IF at 3,400 (122,400 taken); its settlement price is 3,500.
// A start on day 2 meets a failed statement at each of its statements in
// turn, its reads and its store (an error; on MariaDB also a link dropped
// there with the server away for the layer's retry too): the failing start
// first, then each try again. The start computes its turn on a copy and
// stores it in one transaction before it puts it in place or clears the
// ended day's rows, so each leaves the lines as the login loaded them
// (1,000,000, 可用 877,600), the rows, records and stamp as stored (a save
// meanwhile stores nothing), the day owed, said once. Once a try runs
// through, day 2 stands, held and stored by the start itself, as at a start
// that never failed: (3,500 - 3,400) x 300 = 30,000 settled, 期初权益
// 1,030,000, 126,000 taken at 3,500, 可用 904,000; a later start reads the
// same. Before, a store that failed left the settlement held and the rows
// day 1's, waiting for a save.
void DailySettlement::StartWithAFailingStatement(TestDb::FailingStatement::Kind kind)
{
    if (kind == TestDb::FailingStatement::Kind::ServerAway && GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "a link to drop is MariaDB's";
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    const QString stored = StoredDayRows();
    const std::string day1 = RowsOf(stored);
    ASSERT_EQ(day1, "1000000.00|1000000.00|122400.00|877600.00|1.00|1020000.00|122400.00|20210603.00");
    const std::string day1Records = RowsOf("select count(*) from sim_day_order where TradeDate=20210603");
    ASSERT_EQ(day1Records, "1.00");

    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, kAccount, QString());
    const Fund loaded = AccountLines::FundOf(desk, kAccount, AT_Futures);
    ASSERT_NEAR(loaded.Balance, 1000000.0, 0.005);
    ASSERT_NEAR(loaded.Available, 877600.0, 0.005);
    const QStringList notRead{QStringLiteral("20210604交易日未能接续")};
    const int before = Said(notRead);
    const std::string day2 = "1030000.00|1030000.00|126000.00|904000.00|1.00|1050000.00|126000.00|20210604.00";
    int failedReads = 0;
    int failedWrites = 0;
    for (int n = 1; n < 400; ++n) {
        auto fault = std::make_unique<TestDb::FailingStatement>(n, kind, GetDatabase());
        if (n == 1)
            RestoreSimulatedDay();
        else
            TakeUpOwedTradingDay();
        const QString statement = fault->Statements().value(n - 1);
        if (!SimulatedDayOwed()) {
            // The nth statement was none of the turn's: the day is taken up,
            // and stored (a cleanup after the store may have failed; a commit
            // whose answer was lost may have stored it or not).
            const bool lostCommit = fault->Failed() && statement == QLatin1String("commit");
            fault.reset();
            ASSERT_NO_FATAL_FAILURE(Reconnect(kind));
            if (!lostCommit) {
                EXPECT_EQ(RowsOf(stored), day2) << "stored by the start itself";
            }
            break;
        }
        ASSERT_TRUE(fault->Failed()) << "statement " << n;
        SCOPED_TRACE("statement " + std::to_string(n) + ": " + statement.toStdString());
        ++(statement.startsWith(QLatin1String("select"), Qt::CaseInsensitive) ? failedReads : failedWrites);
        fault.reset();  // the server back
        ASSERT_NO_FATAL_FAILURE(Reconnect(kind));
        const Fund held = AccountLines::FundOf(desk, kAccount, AT_Futures);
        ExpectFund(held, loaded.InitialEquity, loaded.Balance, loaded.DynamicEquity, loaded.Margin, loaded.Available,
                   "a failed statement: as loaded");
        EXPECT_EQ(AccountLines::PositionOf(desk, kAccount, kFutures, PS_LongSpeculation).Total, 1);
        EXPECT_EQ(RowsOf(stored), day1);
        EXPECT_EQ(RowsOf("select count(*) from sim_day_order where TradeDate=20210603"), day1Records);
        {
            // A save meanwhile, its try of the start failing again, stores nothing.
            TestDb::FailingStatement again(1);
            SaveLocalFundsAndPositions();
            ASSERT_TRUE(again.Failed());
        }
        EXPECT_TRUE(SimulatedDayOwed());
        EXPECT_EQ(RowsOf(stored), day1) << "after a save";
    }
    EXPECT_GE(failedReads, 6) << "the orders, fills, refusals, costs, stamp, day figures and prices are read";
    // On MariaDB the store's lock-wait setting, whose failure it outlives,
    // comes after its begin: the start goes through there.
    EXPECT_GE(failedWrites, GetParam() == Backend::MariaDB ? 1 : 3) << "the store's begin, its claim and its lines";
    EXPECT_EQ(Said(notRead), before + 1) << "said once";
    SaveLocalFundsAndPositions();
    EXPECT_FALSE(SimulatedDayOwed());
    EXPECT_EQ(SimulatedRunningDay(), kFriday);
    ExpectFund(AccountLines::FundOf(desk, kAccount, AT_Futures), 1030000.0, 1030000.0, 1030000.0, 126000.0,
               904000.0, "taken up");
    EXPECT_EQ(RowsOf(stored), day2);

    start.Restart();
    Start later;
    ExpectFund(later.Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "a start after it");
}

TEST_P(DailySettlement, AStartWhoseStatementFailsChangesNothingAndIsMadeAgain)
{
    StartWithAFailingStatement(TestDb::FailingStatement::Kind::Error);
}

TEST_P(DailySettlement, AStartWhoseLinkDropsChangesNothingAndIsMadeAgain)
{
    StartWithAFailingStatement(TestDb::FailingStatement::Kind::ServerAway);
}

// Day 1 buys 1 IF at 3,400 (122,400 taken), settled at 3,500. Friday's login
// could not read the margin and fee rates (their first read failed): the
// start reads them among its reads, so it is owed. It stores nothing at the
// 100 % a missing rate stands for (3,500 x 300 = 1,050,000, 可用 -20,000),
// the lines stay as loaded, and nothing fills. Once the rates read, the
// start is made: 期初权益 1,030,000, 3,500 x 300 x 12 % = 126,000 taken,
// 可用 904,000, held and stored.
TEST_P(DailySettlement, AStartWhoseRatesFailStoresNoFullMarginAndFillsNothing)
{
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    const QString stored = StoredDayRows();
    const std::string day1 = RowsOf(stored);
    ASSERT_EQ(day1, "1000000.00|1000000.00|122400.00|877600.00|1.00|1020000.00|122400.00|20210603.00");

    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, kAccount, QString());
    const Fund loaded = AccountLines::FundOf(desk, kAccount, AT_Futures);
    FeeMarginStore unread;
    {
        // The rates away, the start's own reads going through.
        TestDb::FailingReads away({QStringLiteral("info_margin"), QStringLiteral("info_fee")});
        EXPECT_FALSE(unread.Load());
        ASSERT_TRUE(unread.Owed());
        RestoreSimulatedDay();
    }
    ASSERT_TRUE(SimulatedStartOwed());
    ExpectFund(AccountLines::FundOf(desk, kAccount, AT_Futures), loaded.InitialEquity, loaded.Balance,
               loaded.DynamicEquity, loaded.Margin, loaded.Available, "the rates unread: as loaded");
    EXPECT_NEAR(loaded.Available, 877600.0, 0.005);
    EXPECT_EQ(RowsOf(stored), day1) << "nothing stored at 100 %";
    std::vector<QString> said;
    ExchangeHandlers telling;
    telling.orderError = [&said](const TradeError& error) { said.push_back(FromLocal8(error.ErrorText)); };
    InstallExchangeHandlers(telling);
    Order order = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(order);
    ResetExchangeHandlers();
    EXPECT_EQ(order.Status, OS_Invalid) << "an order while the rates are owed";
    EXPECT_EQ(said.size(), 1u);
    EXPECT_NE(MockOrderSuccess(order), QString()) << "a fill while the rates are owed";
    EXPECT_EQ(AccountLines::PositionOf(desk, kAccount, kFutures, PS_LongSpeculation).Total, 1);

    EXPECT_TRUE(TakeUpOwedTradingDay());
    ASSERT_FALSE(SimulatedStartOwed());
    EXPECT_FALSE(unread.Owed()) << "read by the start";
    ExpectFund(AccountLines::FundOf(desk, kAccount, AT_Futures), 1030000.0, 1030000.0, 1030000.0, 126000.0,
               904000.0, "the start made");
    EXPECT_EQ(RowsOf(stored), "1030000.00|1030000.00|126000.00|904000.00|1.00|1050000.00|126000.00|20210604.00");
}

// Day 1 buys 1 IF at 3,400 and is marked at 3,480; its settlement price is
// not stored by midnight. The desk left running takes day 2 up without it
// (said): 期初权益 1,000,000, the line floating 24,000. Day 2 buys 1 at 3,520
// (126,720 taken): the line 2 at 1,020,000 + 1,056,000 = 2,076,000, marked
// at 3,520 it floats 2,112,000 - 2,076,000 = 36,000: 动态权益 1,036,000,
// margin 249,120, 可用 786,880.
void DailySettlement::DayTwoWithoutASettlementPrice()
{
    ASSERT_NO_FATAL_FAILURE(HoldAnIfIntoDayTwoUnpriced());
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1024000.0, 122400.0, 901600.0, "day 2 without a settlement");
    EXPECT_EQ(SettledDayOf(kAccount), 0);
    Fill(IfOrder(Side_Buy, OF_Open, 3520.0, 1));
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1036000.0, 249120.0, 786880.0, "day 2 after the buy at 3,520");
}

// The settlement price of day 1 (3,500) stored at 09:45 settles day 1's
// contract when it is said: (3,500 - 3,400) x 300 = 30,000 enters the balance
// and 期初权益; the contract takes 126,000 at 3,500, the 3,520 one keeps its
// own cost and margin: 期初权益 1,030,000, 动态权益 1,036,000, margin 252,720,
// 可用 783,280, as a desk started that morning with the price reads. Said
// again, and at a restart, nothing is settled twice.
TEST_P(DailySettlement, ASettlementPriceArrivingLateSettlesTheDayOnce)
{
    ASSERT_NO_FATAL_FAILURE(DayTwoWithoutASettlementPrice());
    Close(kThursday, 3500.0);
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "the price stored");
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);
    LineCost line = accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 2106000.0, 0.005);
    EXPECT_NEAR(line.todayCost, 1056000.0, 0.005);
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|1030000.00|252720.00");

    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("update daily_quote set Close = 3550")));  // a later mend
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "said again");

    start.Restart();
    Start later;
    ExpectFund(later.Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "a restart on day 2");
}

// Day 2 taken up without day 1's price, as above; another workstation then
// buys 1 IF at 3,520 in 10001 at 09:30 and stores it with the lines (2 lots
// costing 1,020,000 + 1,056,000, margin 249,120, today's part the 3,520 one)
// while this desk still holds 1. The late price (3,500) settles the lines as
// stored, not this desk's copy: day 1's lot books (3,500 - 3,400) x 300 =
// 30,000: 期初权益 1,030,000; 2 lots costing 1,050,000 + 1,056,000 =
// 2,106,000, margin 126,000 + 126,720 = 252,720; marked at 3,520 they float
// 2,112,000 - 2,106,000 = 6,000: 动态权益 1,036,000, 可用 783,280. Settled on
// the held lines it would store 1 lot over the other's buy.
TEST_P(DailySettlement, ALateSettlementSettlesTheLinesAsStoredNotTheDesksCopy)
{
    ASSERT_NO_FATAL_FAILURE(HoldAnIfIntoDayTwoUnpriced());
    ASSERT_NO_FATAL_FAILURE(AnotherWorkstationBuysAt3520(kFriday, (9 * 60 + 30) * 60 * 1000));
    ASSERT_EQ(AccountLines::PositionOf(accounts, kAccount, kFutures, PS_LongSpeculation).Total, 1);
    Close(kThursday, 3500.0);
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    ExpectLongIf(accounts, {1030000.0, 1036000.0, 252720.0, 783280.0, 2, 2106000.0}, "settled late");
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10001'"),
              "2.00|2106000.00|252720.00");
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, ClientEquity, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|252720.00|1036000.00|783280.00");
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");

    start.Restart();
    Start later;
    ExpectLongIf(later.accounts, {1030000.0, 1036000.0, 252720.0, 783280.0, 2, 2106000.0}, "a restart on day 2");
}

// The same late price whose store fails (the fund line's write refused): the
// desk shows nothing of it (期初权益 1,000,000, margin 249,120, 可用 786,880 as
// before), settles nothing in memory and owes it; the next save makes it
// again and stores it, with the figures above, once. Before, the desk showed
// the settlement while the rows held none of it.
TEST_P(DailySettlement, ALateSettlementWhoseStoreFailsShowsNothingAndIsMadeAgainAtTheNextSave)
{
    ASSERT_NO_FATAL_FAILURE(DayTwoWithoutASettlementPrice());
    Close(kThursday, 3500.0);
    const QString fundRow = QStringLiteral("select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied from "
                                           "fund_account_fut_opt where Account=10001");
    const std::string before = RowsOf(fundRow);
    {
        TestDb::FailingReads away({QStringLiteral("update fund_account_fut_opt")});
        DeskDay::Instance().AnnounceClosesStored(kThursday);
        EXPECT_GE(away.Failed(), 1);
    }
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1036000.0, 249120.0, 786880.0, "the late store failed");
    EXPECT_EQ(SettledDayOf(kAccount), 0);
    EXPECT_TRUE(LateSettlementOwed());
    EXPECT_EQ(RowsOf(fundRow), before);

    SaveLocalFundsAndPositions();
    EXPECT_FALSE(LateSettlementOwed());
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "the next save");
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);
    EXPECT_EQ(RowsOf(fundRow), "1030000.00|1030000.00|252720.00");
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "said again");
}

// Day 1 buys 1 IF at 3,400 (122,400 taken) and turns to day 2 without a
// settlement price; 3,500 is stored at 09:45 and said, but the desk's read of
// the prices fails: nothing settles (期初权益 1,000,000, 122,400, 可用
// 877,600) and the settlement is owed. The next try after the read answers
// again settles it as a desk started that morning: (3,500 - 3,400) x 300 =
// 30,000 in: 期初权益 1,030,000, 126,000 taken at 3,500, 可用 904,000,
// stored so. Before, the failed read was forgotten and nothing settled.
TEST_P(DailySettlement, ALatePriceWhoseReadFailedSettlesOnceTheReadGoesThrough)
{
    ASSERT_NO_FATAL_FAILURE(FridayWithoutThursdaysPrice());
    Close(kThursday, 3500.0);
    {
        TestDb::FailingReads away({QStringLiteral("daily_quote")});
        DeskDay::Instance().AnnounceClosesStored(kThursday);
        ASSERT_GE(away.Failed(), 1);
    }
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1000000.0, 122400.0, 877600.0, "the read failed");
    EXPECT_EQ(SettledDayOf(kAccount), 0);
    EXPECT_TRUE(LateSettlementOwed()) << "owed, as a take-up whose read failed";

    SaveLocalFundsAndPositions();  // a try after the read answers again
    EXPECT_FALSE(LateSettlementOwed());
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "the read went through");
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|126000.00|904000.00");
}

// A restart on the day of lines settled at the day before reads no
// settlement price, so one whose read fails leaves the start made (it was
// owed whenever that read failed: a stamp's settled day is always before the
// day it is of). 1 IF bought at 3,400 and settled at 3,500: 1,030,000,
// 126,000 taken, 可用 904,000.
TEST_P(DailySettlement, ASameDayRestartOfSettledLinesNeedsNoPriceRead)
{
    // The desk's calendar says which day's price the lines wait for.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile days(dir.filePath(QStringLiteral("days.csv")));
    ASSERT_TRUE(days.open(QIODevice::WriteOnly));
    days.write("iTradeDay\n20210601\n20210602\n20210603\n20210604\n20210607\n");
    days.close();
    Calendar calendar(0);
    ASSERT_TRUE(calendar.LoadCsv(days.fileName()));
    InstallCalendar(&calendar);
    const std::shared_ptr<void> uninstall(nullptr, [](void*) { InstallCalendar(nullptr); });
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    SetToday(kFriday);
    ASSERT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SettledDayOf(kAccount), kThursday);
    start.Restart();
    TestDb::FailingReads away({QStringLiteral("daily_quote")});
    Start again;
    EXPECT_FALSE(SimulatedStartOwed());
    ExpectFund(again.Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "as stored");
}

// Day 2 taken up without day 1's price (1 IF bought at 3,400); the price
// (3,500) is stored, then the desk starts again under a calendar that ends
// before day 2 (days past it run as weekdays): the start reads the price all
// the same and settles the line, 期初权益 1,030,000, 126,000 taken, 可用
// 904,000.
TEST_P(DailySettlement, AStartPastTheCalendarsEndSettlesAPriceStoredSince)
{
    ASSERT_NO_FATAL_FAILURE(FridayWithoutThursdaysPrice());
    Close(kThursday, 3500.0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile days(dir.filePath(QStringLiteral("days.csv")));
    ASSERT_TRUE(days.open(QIODevice::WriteOnly));
    days.write("iTradeDay\n20210601\n20210602\n20210603\n");
    days.close();
    Calendar calendar(0);
    ASSERT_TRUE(calendar.LoadCsv(days.fileName()));
    InstallCalendar(&calendar);
    const std::shared_ptr<void> uninstall(nullptr, [](void*) { InstallCalendar(nullptr); });
    start.Restart();
    Start again;
    EXPECT_FALSE(SimulatedStartOwed());
    ExpectFund(again.Futures(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "settled at the start");
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);
}

// The late store writes what waits of every account with its lines: 10002
// holds nothing of day 1 and buys an IF at 3,500 on day 2 whose save fails
// (its fill's record and its line wait). The late price of day 1 settles
// 10001 only; its store takes 10002's waiting fill with 10002's line, not the
// record alone.
TEST_P(DailySettlement, ALateStoreWritesAnotherAccountsWaitingFillWithItsLine)
{
    ASSERT_NO_FATAL_FAILURE(AddTheOtherAccount());
    ASSERT_NO_FATAL_FAILURE(FridayWithoutThursdaysPrice());
    Order waiting = IfOrder(Side_Buy, OF_Open, 3500.0, 1);
    waiting.Account = kOtherAccount;
    MockSubmitOrder(waiting);
    ASSERT_EQ(waiting.Status, OS_Reported);
    {
        TestDb::FailingStatement fault(1);
        MockOrderSuccess(waiting);
        ASSERT_TRUE(fault.Failed());
    }
    ASSERT_EQ(RowsOf("select count(*) from position_fut_opt where Account='10002'"), "0.00");

    Close(kThursday, 3500.0);
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay from fund_account_fut_opt where Account=10001"), "1030000.00");
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"), "1.00");
    EXPECT_EQ(RowsOf("select Position, Cost from position_fut_opt where Account='10002'"), "1.00|1050000.00")
        << "the fill's line with its record";
}

// The price stored while no desk runs: the next start settles day 1's
// contract as above, once.
TEST_P(DailySettlement, ASettlementPriceStoredWhileNoDeskRanSettlesAtTheNextStartOnce)
{
    ASSERT_NO_FATAL_FAILURE(DayTwoWithoutASettlementPrice());
    Close(kThursday, 3500.0);
    start.Restart();
    {
        Start later;
        ExpectFund(later.Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "the next start");
        LineCost line = later.accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
        EXPECT_NEAR(line.cost, 2106000.0, 0.005);
    }
    start.Restart();
    Start again;
    ExpectFund(again.Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "a second start");
}

namespace {

// The other workstation's late settlement of 10001 (see below), then its buy
// of a second IF at 3,520.
QStringList OthersLateSettlement()
{
    return {"update position_fut_opt set Position=2, Available=2, Cost=2106000, Margin=252720, "
            "MarketValue=2112000, FloatingPLDeal=6000 where Account='10001'",
            "update fund_account_fut_opt set BalanceBeginPerDay=1030000, BalanceClosePerDay=1030000, "
            "MarginOccupied=252720, ClientEquity=1036000, FundAvail=783280, PLPerDay=0, Commission=0 "
            "where Account=10001",
            "update sim_running_day set SettledDay=20210603 where Account=10001",
            QStringLiteral("insert into sim_day_line (TradeDate, Account, Instrument, Slot, Quantity, Cost, Margin) "
                           "values (20210604, 10001, %1, %2, 1, 1056000, 126720)")
                .arg(kFutures)
                .arg(static_cast<int>(PS_LongSpeculation))};
}

} // namespace

void DailySettlement::HoldAnIfIntoDayTwoUnpriced()
{
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Mark(accounts, 3480.0);
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
}

// Two workstations on one database hold 10001, one IF bought at 3,400 on day
// 1 and marked at 3,480; both took day 2 up without a settlement price
// (期初权益 1,000,000). The price (3,500) is stored and both settle late. The
// other stores first: (3,500 - 3,400) x 300 = 30,000 booked once, 期初权益
// 1,030,000, and then it buys a second IF at 3,520 (126,720 taken): 2 lots
// costing 1,050,000 + 1,056,000 = 2,106,000, margin 126,000 + 126,720 =
// 252,720; marked at 3,520 they float 2,112,000 - 2,106,000 = 6,000:
// 动态权益 1,036,000, 可用 1,036,000 - 252,720 = 783,280. This desk's late
// settlement finds the day settled: it writes nothing of its own copy (one
// lot, 904,000 可用) over it and reads the account as stored. atOnce: the
// other stores between this desk's settling and its store.
void DailySettlement::TwoDesksSettleOneDayLate(bool atOnce)
{
    ASSERT_NO_FATAL_FAILURE(HoldAnIfIntoDayTwoUnpriced());
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1024000.0, 122400.0, 901600.0, "day 2 without a settlement");
    ASSERT_EQ(SettledDayOf(kAccount), 0);
    Close(kThursday, 3500.0);

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    bool otherStored = false;
    std::unique_ptr<BeforeNextStore> otherFirst;
    if (atOnce)
        otherFirst = std::make_unique<BeforeNextStore>([&] { otherStored = elsewhere.Run(OthersLateSettlement()); });
    else
        otherStored = elsewhere.Run(OthersLateSettlement());
    ASSERT_TRUE(atOnce || otherStored);

    DeskDay::Instance().AnnounceClosesStored(kThursday);
    ASSERT_TRUE(otherStored);
    const QString fundRow = QStringLiteral("select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied, "
                                           "ClientEquity, FundAvail from fund_account_fut_opt where Account=10001");
    const std::string stored = "1030000.00|1030000.00|252720.00|1036000.00|783280.00";
    EXPECT_EQ(RowsOf(fundRow), stored) << "the other's settlement and buy stand";
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10001'"),
              "2.00|2106000.00|252720.00");
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "10001 on this desk");
    EXPECT_EQ(AccountLines::PositionOf(accounts, kAccount, kFutures, PS_LongSpeculation).Total, 2);
    EXPECT_EQ(accounts.ReadLineCost(kAccount, kFutures, PS_LongSpeculation).todayQuantity, 1);
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);

    DeskDay::Instance().AnnounceClosesStored(kThursday);
    SaveLocalFundsAndPositions();
    EXPECT_EQ(RowsOf(fundRow), stored) << "said again and saved";

    start.Restart();
    Start other;
    ExpectFund(other.Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "10001 as the other reads it");
    EXPECT_EQ(RowsOf(fundRow), stored) << "after a start of day 2";
}

// A store of a settled day that fails (here the link is lost while the other
// workstation stores the same day) keeps its claim: the next save claims the
// day again in its own transaction, finds it stored by the other and reads
// the accounts as stored, instead of writing this desk's copy over them.
void DailySettlement::AFailedStoreKeepsItsClaim(FailedStore which)
{
    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    bool otherStored = false;
    std::unique_ptr<BeforeNextStore> linkLost;
    const auto linkLostWhileOtherStores = [&](const QStringList& statements) {
        linkLost = std::make_unique<BeforeNextStore>([&, statements] { otherStored = elsewhere.Run(statements); },
                                                     true);
    };
    const auto nextSave = [&] {
        ASSERT_TRUE(otherStored);
        ASSERT_TRUE(GetDatabase()->Connection().open());
        SaveLocalFundsAndPositions();
    };

    if (which == FailedStore::LateSettlement) {
        // The figures of TwoDesksSettleOneDayLate: the other's settlement books
        // 30,000 once and its buy at 3,520 makes 2 lots, 252,720 taken.
        ASSERT_NO_FATAL_FAILURE(HoldAnIfIntoDayTwoUnpriced());
        ASSERT_EQ(SettledDayOf(kAccount), 0);
        Close(kThursday, 3500.0);
        linkLostWhileOtherStores(OthersLateSettlement());
        DeskDay::Instance().AnnounceClosesStored(kThursday);
        ASSERT_NO_FATAL_FAILURE(nextSave());
        const std::string stored = "1030000.00|1030000.00|252720.00|1036000.00|783280.00";
        const QString fundRow = QStringLiteral("select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied, "
                                               "ClientEquity, FundAvail from fund_account_fut_opt where Account=10001");
        EXPECT_EQ(RowsOf(fundRow), stored) << "the next save after the failed store";
        EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10001'"),
                  "2.00|2106000.00|252720.00");
        ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "10001 on this desk");
        SaveLocalFundsAndPositions();
        EXPECT_EQ(RowsOf(fundRow), stored) << "a later save";
        return;
    }

    // The figures of TwoTakeUpsAtOnceSettleTheDayOnce: the other settled both
    // accounts and bought a second IF in 10002 at 3,520.
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    Close(kThursday, 3500.0);
    linkLostWhileOtherStores(OthersDayTwo());
    if (which == FailedStore::TakeUpAtTheAnnouncement) {
        DeskDay::Instance().Start();
        SetToday(kFriday);
        EXPECT_TRUE(DeskDay::Instance().Check());
        ASSERT_NO_FATAL_FAILURE(nextSave());
        ExpectOthersDayTwo(accounts);
        SaveLocalFundsAndPositions();
        ExpectOthersDayTwo(accounts);
        return;
    }
    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());
    RestoreSimulatedDay();
    ASSERT_NO_FATAL_FAILURE(nextSave());
    ExpectOthersDayTwo(desk);
    SaveLocalFundsAndPositions();
    ExpectOthersDayTwo(desk);
}

TEST_P(DailySettlement, AFailedTakeUpKeepsItsClaimForTheNextSave)
{
    AFailedStoreKeepsItsClaim(FailedStore::TakeUpAtTheAnnouncement);
}

TEST_P(DailySettlement, AFailedStartKeepsItsClaimForTheNextSave)
{
    AFailedStoreKeepsItsClaim(FailedStore::TakeUpAtAStart);
}

TEST_P(DailySettlement, AFailedLateSettlementKeepsItsClaimForTheNextSave)
{
    AFailedStoreKeepsItsClaim(FailedStore::LateSettlement);
}

// 10001 and 10002 each hold an IF bought at 3,400 on day 1 and take day 2 up
// without a settlement price. The price (3,500) is stored; the other
// workstation settles 10001 late first (and buys a second IF there, as
// above). This desk's store meets that claim: 10001 is read as the other
// stored it, and 10002 is settled here in the round after: (3,500 - 3,400) x
// 300 = 30,000, 期初权益 3,030,000, 1,050,000 taken at rate 1, 可用
// 1,980,000.
TEST_P(DailySettlement, ALateSettlementThatMeetsAnotherWorkstationsClaimSettlesTheOtherAccountsStill)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    DeskDay::Instance().Start();
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SettledDayOf(kAccount), 0);
    ASSERT_EQ(SettledDayOf(kOtherAccount), 0);
    Close(kThursday, 3500.0);
    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run(OthersLateSettlement()));

    DeskDay::Instance().AnnounceClosesStored(kThursday);
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036000.0, 252720.0, 783280.0, "10001 as the other stored it");
    const Fund other = AccountLines::FundOf(accounts, kOtherAccount, AT_Futures);
    ExpectFund(other, 3030000.0, 3030000.0, 3030000.0, 1050000.0, 1980000.0, "10002 settled here");
    EXPECT_EQ(SettledDayOf(kOtherAccount), kThursday);
    EXPECT_FALSE(LateSettlementOwed());
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10002"),
              "3030000.00|1050000.00|1980000.00");
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|252720.00|783280.00");
}

TEST_P(DailySettlement, ALateSettlementStoredByAnotherWorkstationIsReadNotBookedAgain)
{
    TwoDesksSettleOneDayLate(false);
}

TEST_P(DailySettlement, TwoLateSettlementsAtOnceBookTheDayOnce)
{
    TwoDesksSettleOneDayLate(true);
}

namespace {

const char* const kFundRow = "select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied, ClientEquity, "
                             "FundAvail from fund_account_fut_opt where Account=10001";

// 10001 as the other settled it late and bought in (OthersLateSettlement),
// stored and read so on this desk.
void ExpectOthersLateSettlementRead(AccountManager& desk, const std::string& when)
{
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00")
        << when;
    EXPECT_EQ(SettledDayOf(kAccount), kThursday) << when;
    EXPECT_EQ(RowsOf(kFundRow), "1030000.00|1030000.00|252720.00|1036000.00|783280.00")
        << when << ": the other's settlement and buy stand";
    ExpectFund(AccountLines::FundOf(desk, kAccount, AT_Futures), 1030000.0, 1030000.0, 1036000.0, 252720.0,
               783280.0, when + ": 10001 on this desk");
    EXPECT_EQ(AccountLines::PositionOf(desk, kAccount, kFutures, PS_LongSpeculation).Total, 2) << when;
}

} // namespace

// The figures of TwoDesksSettleOneDayLate, with this desk started again on
// day 2 before the price came: its lines are day 2's already, so the start
// settles nothing and its day stamp (settled day unknown) waits for the next
// save. The other then stores its late settlement and its buy at 3,520
// (期初权益 1,030,000, 2 lots, 252,720 taken, 可用 783,280). This desk's save
// keeps the settled day the other stored instead of writing its own 0 over it,
// and reads the account as stored; so does the next start.
TEST_P(DailySettlement, AStartsDayStampKeepsASettlementStoredElsewhereSince)
{
    ASSERT_NO_FATAL_FAILURE(HoldAnIfIntoDayTwoUnpriced());
    ASSERT_EQ(SettledDayOf(kAccount), 0);

    start.Restart();
    Start desk;
    ExpectFund(desk.Futures(), 1000000.0, 1000000.0, 1024000.0, 122400.0, 901600.0, "a start of day 2");
    ASSERT_EQ(SettledDayOf(kAccount), 0);
    Close(kThursday, 3500.0);
    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run(OthersLateSettlement()));

    SaveLocalFundsAndPositions();
    ExpectOthersLateSettlementRead(desk.accounts, "the save");

    DeskDay::Instance().AnnounceClosesStored(kThursday);
    SaveLocalFundsAndPositions();
    ExpectOthersLateSettlementRead(desk.accounts, "said and saved again: nothing booked twice");

    start.Restart();
    Start again;
    ExpectOthersLateSettlementRead(again.accounts, "a start after it");
}

// The start of AStartsDayStampKeepsASettlementStoredElsewhereSince; after the
// other's settlement and buy (2 lots costing 2,106,000, 252,720 taken, 期初权益
// 1,030,000) this desk buys 1 IF at 3,520 (126,720). Its save meets the later
// settled day and reads the account as stored, with this run's fill on it: 3
// lots costing 3,162,000, 252,720 + 126,720 = 379,440 taken, marked at 3,520
// (3,168,000) they float 6,000: 动态权益 1,036,000, 可用 656,560. The rows
// hold it, the counter hears of it once, and a restart reads the same.
TEST_P(DailySettlement, AReloadOfAnAccountTakenUpElsewhereKeepsThisRunsFill)
{
    ASSERT_NO_FATAL_FAILURE(HoldAnIfIntoDayTwoUnpriced());

    start.Restart();
    Start desk;
    std::vector<int32_t> told;
    TellCounterInto(told);
    Close(kThursday, 3500.0);
    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run(OthersLateSettlement()));

    Fill(IfOrder(Side_Buy, OF_Open, 3520.0, 1));
    const auto expectThree = [](AccountManager& held, const std::string& when) {
        ExpectLongIf(held, {1030000.0, 1036000.0, 379440.0, 656560.0, 3, 3162000.0}, when);
    };
    expectThree(desk.accounts, "read as stored with the fill");
    EXPECT_EQ(RowsOf("select Position, Cost, Margin from position_fut_opt where Account='10001'"),
              "3.00|3162000.00|379440.00");
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|379440.00|656560.00");
    EXPECT_EQ(RowsOf("select count(*) from sim_day_trade where TradeDate=20210604"), "1.00");
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");
    EXPECT_EQ(told.size(), 1u) << "told once stored";

    SaveLocalFundsAndPositions();
    expectThree(desk.accounts, "a save after it");
    EXPECT_EQ(told.size(), 1u);
    start.Restart();
    Start later;
    expectThree(later.accounts, "a restart on day 2");
}

// The same when the start settles another account and stores at once: 10002
// (IF at 3,400, rate 1) kept Thursday's lines and settles at 3,500: 3,000,000
// + 30,000 = 3,030,000, 1,050,000 taken, 可用 1,980,000. The other stores its
// late settlement of 10001 between this start's reading and its store; the
// store keeps the other's settled day of 10001, reads 10001 as stored and
// claims 10002's day for itself.
TEST_P(DailySettlement, AStartsDayStampBesideAClaimKeepsASettlementStoredElsewhere)
{
    ASSERT_NO_FATAL_FAILURE(BuyAnIfInBothAccounts());
    DeskDay::Instance().Start();
    Mark(accounts, 3480.0);
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SettledDayOf(kAccount), 0);
    // 10002's day was not stored with it: its lines stay Thursday's.
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("update sim_running_day set TradeDate=20210603 where Account=10002")));
    Close(kThursday, 3500.0);

    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    bool otherStored = false;
    BeforeNextStore otherFirst([&] { otherStored = elsewhere.Run(OthersLateSettlement()); });
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, 0, QString());
    RestoreSimulatedDay();
    ASSERT_TRUE(otherStored);
    ExpectOthersLateSettlementRead(desk, "the start");
    ExpectFund(AccountLines::FundOf(desk, kOtherAccount, AT_Futures), 3030000.0, 3030000.0, 3030000.0, 1050000.0,
               1980000.0, "10002 settled here");
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10002"),
              "20210604.00|20210603.00");
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied from fund_account_fut_opt where Account=10002"),
              "3030000.00|1050000.00");

    SaveLocalFundsAndPositions();
    ExpectOthersLateSettlementRead(desk, "a save after the start");
}

namespace {

// A line held across a night whose settlement price comes late, one account
// each, all on one desk: figures by hand after the price is stored.
struct LateLine
{
    const char* name;
    int32_t account;
    INSTRUMENT instrument;
    uint8_t direction;   // of the one contract opened on Thursday
    double price;        // its price
    int32_t callsSold;   // IO calls sold at 50 beside it
    double initial;      // 期初权益 (= 静态权益)
    double dynamic;      // 动态权益
    double margin;       // 占用保证金
    double available;    // 可用
};

// Each account starts with 1,000,000. IF (x 300, 12 %) is marked at 3,480 on
// Thursday, CU (x 1, rate 1) at 70,400; neither has a settlement price by
// midnight. On Friday a CU price of 70,600 comes; then Thursday's settlement
// prices, IF 3,500 and CU 70,500, are stored.
// - long IF at 3,400: 30,000 booked, 1,030,000; at 3,500 the contract floats
//   nothing; margin 3,500 x 300 x 0.12 = 126,000, 可用 904,000;
// - short IF at 3,400: -30,000, 970,000; margin 126,000, 可用 844,000;
// - short IF beside 2 IO calls sold at 50 (premium 2 x 50 x 100 = 10,000,
//   margin 2 x 8,000 = 16,000 whatever the price): 1,010,000 - 30,000 =
//   980,000, margin 142,000, 可用 838,000;
// - long CU at 70,000: 500 booked, 1,000,500; Friday's 70,600 stays its mark:
//   it floats 100, 动态权益 1,000,600, margin 70,500, 可用 930,100.
const LateLine kLateLines[] = {
    {"long IF, no price of the new day", 10001, kFutures, Side_Buy, 3400.0, 0, 1030000.0, 1030000.0, 126000.0,
     904000.0},
    {"short IF, no price of the new day", 10003, kFutures, Side_Sell, 3400.0, 0, 970000.0, 970000.0, 126000.0,
     844000.0},
    {"short IF and two short calls", 10004, kFutures, Side_Sell, 3400.0, 2, 980000.0, 980000.0, 142000.0,
     838000.0},
    {"long CU, priced on the new day", 10005, kBareFutures, Side_Buy, 70000.0, 0, 1000500.0, 1000600.0, 70500.0,
     930100.0},
};

void StoreSettlement(int32_t day, INSTRUMENT instrument, double price)
{
    QSqlQuery query(GetDatabase()->Connection());
    query.prepare(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close) values (?,?,'',?)"));
    query.addBindValue(QString::number(day));
    query.addBindValue(FromLocal8(GetSecuCode(instrument)));
    query.addBindValue(price);
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
}

} // namespace

// A line no price of the new day reached stands at the settlement price once
// it is settled late, as on a desk started after the price came: 今日盈亏 0.
// Short lines take their margin again at it; a short option's margin is the
// take-up's. A line a price of the new day reached keeps that mark.
TEST_P(DailySettlement, ALateSettlementStandsTheLinesAtTheSettlementPrice)
{
    QSqlQuery query(GetDatabase()->Connection());
    for (const char* row : {"(10003, 20210601, 'IF2106', 0.12, 0.12)", "(10004, 20210601, 'IF2106', 0.12, 0.12)",
                            "(0, 20210601, 'IO2106-C-5000', 8000, 8000)"})
        ASSERT_TRUE(query.exec(QStringLiteral("insert into info_margin (Account, Date, Instrument, Margin1, Margin2) "
                                              "values %1")
                                   .arg(QLatin1String(row))))
            << query.lastError().text().toStdString();
    ASSERT_TRUE(rates.LoadMargins());
    for (const LateLine& line : kLateLines) {
        if (line.account == kAccount)
            continue;
        Fund fund;
        fund.Account = line.account;
        fund.AccountType = AT_Futures;
        fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 1000000.0;
        ASSERT_TRUE(accounts.LocalAccounts().AddFund(fund));
    }
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    for (const LateLine& line : kLateLines) {
        SCOPED_TRACE(line.name);
        Order order = IfOrder(line.direction, OF_Open, line.price, 1);
        order.Account = line.account;
        order.Instrument = line.instrument;
        ASSERT_NO_FATAL_FAILURE(Fill(order));
        if (line.callsSold > 0) {
            Order calls = IfOrder(Side_Sell, OF_Open, 50.0, line.callsSold);
            calls.Account = line.account;
            calls.Instrument = kCfOption;
            ASSERT_NO_FATAL_FAILURE(Fill(calls));
        }
    }
    const auto mark = [this](INSTRUMENT instrument, double price) {
        std::vector<Fund*> changed;
        return accounts.MarkPrice(instrument, price, changed);
    };
    ASSERT_TRUE(mark(kFutures, 3480.0));
    ASSERT_TRUE(mark(kBareFutures, 70400.0));
    SaveLocalFundsAndPositions();

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(mark(kBareFutures, 70600.0));
    ASSERT_NO_FATAL_FAILURE(StoreSettlement(kThursday, kFutures, 3500.0));
    ASSERT_NO_FATAL_FAILURE(StoreSettlement(kThursday, kBareFutures, 70500.0));
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    for (const LateLine& line : kLateLines) {
        const Fund fund = AccountLines::FundOf(accounts, line.account, AT_Futures);
        ExpectFund(fund, line.initial, line.initial, line.dynamic, line.margin, line.available,
                   std::string(line.name) + ", the price stored");
        EXPECT_EQ(SettledDayOf(line.account), kThursday) << line.name;
    }

    // A start now reads the lines as stored.
    start.Restart();
    OrderStore laterOrders;
    AccountManager later{QString(), false};
    for (const LateLine& line : kLateLines)
        later.LoadAccountFundsAndPositions(0, line.account, QString());
    RestoreSimulatedDay();
    for (const LateLine& line : kLateLines)
        ExpectFund(AccountLines::FundOf(later, line.account, AT_Futures), line.initial, line.initial, line.dynamic,
                   line.margin, line.available, std::string(line.name) + ", a start after the price");
}

// Day 1 buys 1 IF at 3,400 (122,400 taken) and the feed marks it at 3,520;
// day 2 is stored before day 1's price, the line carried at 3,520. When the
// price (3,500) comes, before any price of day 2, the line settles late:
// (3,500 - 3,400) x 300 = 30,000 booked, 期初权益 1,030,000, the line at
// 3,500 taking 126,000, 动态权益 1,030,000, 可用 904,000, stored so. Day 1's
// mark is no price of day 2: kept, it floats 6,000 (动态权益 1,036,000, 可用
// 910,000).
TEST_P(DailySettlement, ALatePriceBeforeTheTakeUpLeavesTheEndedDaysMarkBehind)
{
    SettleLateAfterTheEndedDaysMark(EndedDaysMark::PriceBeforeTheTakeUp);
}

TEST_P(DailySettlement, ALatePriceAfterTheTakeUpLeavesTheEndedDaysMarkBehind)
{
    SettleLateAfterTheEndedDaysMark(EndedDaysMark::PriceAfterTheTakeUp);
}

TEST_P(DailySettlement, ALatePriceAfterARestartLeavesTheEndedDaysMarkBehind)
{
    SettleLateAfterTheEndedDaysMark(EndedDaysMark::PriceAfterARestart);
}

void DailySettlement::SettleLateAfterTheEndedDaysMark(EndedDaysMark when)
{
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Mark(accounts, 3520.0);
    if (when != EndedDaysMark::PriceAfterARestart) {
        TestDb::OtherDesk elsewhere;
        ASSERT_TRUE(elsewhere.ok());
        ASSERT_TRUE(elsewhere.Run({"update sim_running_day set TradeDate=20210604 where Account=10001"}));
    }
    if (when == EndedDaysMark::PriceBeforeTheTakeUp)
        Close(kThursday, 3500.0);

    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    AccountManager* held = &accounts;
    std::unique_ptr<Start> later;
    if (when == EndedDaysMark::PriceAfterARestart) {
        ASSERT_EQ(SettledDayOf(kAccount), 0);
        start.Restart();
        later = std::make_unique<Start>();
        held = &later->accounts;
    }
    if (when != EndedDaysMark::PriceBeforeTheTakeUp) {
        ExpectFund(AccountLines::FundOf(*held, kAccount, AT_Futures), 1000000.0, 1000000.0, 1036000.0, 122400.0,
                   913600.0, "day 2 waiting for the price");
        Close(kThursday, 3500.0);
        DeskDay::Instance().AnnounceClosesStored(kThursday);
    }
    ExpectFund(AccountLines::FundOf(*held, kAccount, AT_Futures), 1030000.0, 1030000.0, 1030000.0, 126000.0,
               904000.0, "settled late");
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);
    EXPECT_NEAR(held->ReadLineCost(kAccount, kFutures, PS_LongSpeculation).mark, 3500.0, 0.005);
    EXPECT_EQ(RowsOf("select BalanceBeginPerDay, MarginOccupied, ClientEquity, FundAvail from fund_account_fut_opt "
                     "where Account=10001"),
              "1030000.00|126000.00|1030000.00|904000.00");
}

// Two workstations on one database hold 10001: an IF bought at 3,400 (12 %:
// 122,400 taken) and a CU at 70,000 (rate 1: 70,000 taken) on day 1, marked
// at 3,480 and 70,400; both took day 2 up without settlement prices, and CU
// is marked at 70,600 on day 2. IF's price (3,500) is stored, CU's not yet:
// the IF line settles late alone. The other stores first: (3,500 - 3,400) x
// 300 = 30,000 booked once, 期初权益 1,030,000; then it buys a second IF at
// 3,520 (126,720 taken): IF 2 lots costing 2,106,000, floating 2,112,000 -
// 2,106,000 = 6,000, CU floating 600: 动态权益 1,036,600, margin 126,000 +
// 126,720 + 70,000 = 322,720, 可用 713,880. This desk's settlement of the IF
// line finds it settled: it writes nothing of its own copy (one IF, 196,000
// taken) and reads the account as stored; the account's settled day stays
// where it was while CU waits. CU's price (70,500) then settles the CU line
// here: 500 booked, 期初权益 1,030,500, CU costing 70,500 floats 100 and
// takes 70,500: 动态权益 1,036,600, margin 323,220, 可用 713,380; the
// settled day moves to day 1.
TEST_P(DailySettlement, ALineSettledLateByAnotherWorkstationIsReadNotBookedAgain)
{
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Order cu = IfOrder(Side_Buy, OF_Open, 70000.0, 1);
    cu.Instrument = kBareFutures;
    ASSERT_NO_FATAL_FAILURE(Fill(cu));
    for (const auto& mark : {std::make_pair(kFutures, 3480.0), std::make_pair(kBareFutures, 70400.0)}) {
        std::vector<Fund*> changed;
        ASSERT_TRUE(accounts.MarkPrice(mark.first, mark.second, changed));
    }
    SaveLocalFundsAndPositions();
    SetToday(kFriday);
    EXPECT_TRUE(DeskDay::Instance().Check());
    {
        std::vector<Fund*> changed;
        ASSERT_TRUE(accounts.MarkPrice(kBareFutures, 70600.0, changed));
    }
    SaveLocalFundsAndPositions();
    ExpectFund(Futures(), 1000000.0, 1000000.0, 1024600.0, 192400.0, 832200.0, "day 2 without settlements");
    ASSERT_NO_FATAL_FAILURE(StoreSettlement(kThursday, kFutures, 3500.0));

    const QString ifCode = FromLocal8(GetSecuCode(kFutures));
    TestDb::OtherDesk elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_TRUE(elsewhere.Run(
            {QStringLiteral("update position_fut_opt set Position=2, Available=2, Cost=2106000, Margin=252720, "
                            "MarketValue=2112000, FloatingPLDeal=6000 where Account='10001' and SecuCode='%1'")
                 .arg(ifCode),
             "update fund_account_fut_opt set BalanceBeginPerDay=1030000, BalanceClosePerDay=1030000, "
             "MarginOccupied=322720, ClientEquity=1036600, FundAvail=713880, PLPerDay=0, Commission=0 "
             "where Account=10001",
             QStringLiteral("insert into sim_day_line (TradeDate, Account, Instrument, Slot, Quantity, Cost, Margin) "
                            "values (20210604, 10001, %1, %2, 1, 1056000, 126720)")
                 .arg(kFutures)
                 .arg(static_cast<int>(PS_LongSpeculation))}));
    // The other's claim of the IF line's settlement (a desk that claims none stores none).
    elsewhere.Run({QStringLiteral("insert into sim_late_line (TradeDate, Account, Instrument, Slot, SettledDay) "
                                  "values (20210604, 10001, %1, %2, 20210603)")
                       .arg(kFutures)
                       .arg(static_cast<int>(PS_LongSpeculation))});
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    const QString fundRow = QStringLiteral("select BalanceBeginPerDay, BalanceClosePerDay, MarginOccupied, "
                                           "ClientEquity, FundAvail from fund_account_fut_opt where Account=10001");
    const QString ifLine =
        QStringLiteral("select Position, Cost, Margin from position_fut_opt where Account='10001' and SecuCode='%1'")
            .arg(ifCode);
    EXPECT_EQ(RowsOf(fundRow), "1030000.00|1030000.00|322720.00|1036600.00|713880.00") << "the other's stand";
    EXPECT_EQ(RowsOf(ifLine), "2.00|2106000.00|252720.00");
    EXPECT_EQ(RowsOf("select SettledDay from sim_running_day where Account=10001"), "0.00") << "CU still waits";
    ExpectFund(Futures(), 1030000.0, 1030000.0, 1036600.0, 322720.0, 713880.0, "10001 on this desk");
    EXPECT_EQ(SettledDayOf(kAccount), 0);
    SaveLocalFundsAndPositions();
    EXPECT_EQ(RowsOf(fundRow), "1030000.00|1030000.00|322720.00|1036600.00|713880.00") << "saved again";

    ASSERT_NO_FATAL_FAILURE(StoreSettlement(kThursday, kBareFutures, 70500.0));
    DeskDay::Instance().AnnounceClosesStored(kThursday);
    const std::string settled = "1030500.00|1030500.00|323220.00|1036600.00|713380.00";
    EXPECT_EQ(RowsOf(fundRow), settled) << "CU settled here";
    EXPECT_EQ(RowsOf(ifLine), "2.00|2106000.00|252720.00");
    EXPECT_EQ(RowsOf("select SettledDay from sim_running_day where Account=10001"), "20210603.00");
    ExpectFund(Futures(), 1030500.0, 1030500.0, 1036600.0, 323220.0, 713380.0, "10001 settled in full");
    EXPECT_EQ(SettledDayOf(kAccount), kThursday);

    start.Restart();
    Start later;
    ExpectFund(later.Futures(), 1030500.0, 1030500.0, 1036600.0, 323220.0, 713380.0, "a restart on day 2");
    EXPECT_EQ(RowsOf(fundRow), settled) << "after a restart";
}

// A view holds the names of two day tables, so that a start cannot make them.
static void DayTablesHeldByViews()
{
    QSqlQuery query(GetDatabase()->Connection());
    for (const char* table : {"sim_running_day", "sim_day_line"}) {
        ASSERT_TRUE(query.exec(QStringLiteral("drop table %1").arg(QLatin1String(table))))
            << query.lastError().text().toStdString();
        ASSERT_TRUE(query.exec(QStringLiteral("create view %1 as select 1 as Account").arg(QLatin1String(table))))
            << query.lastError().text().toStdString();
    }
}

// Day tables that cannot be made (a view holds each name) are said at the
// start, each with the database's reason; the run goes on without them and a
// fill still stores its lines.
TEST_P(DailySettlement, DayTablesThatCannotBeMadeAreSaidAtTheStart)
{
    ASSERT_NO_FATAL_FAILURE(DayTablesHeldByViews());
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    RestoreSimulatedDay();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const QString text = dialogs.Seen()[0].text;
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(
        "模拟交易所当日记录表无法建立，本次运行的委托与成交不会保存，重新启动后不能恢复：\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nsim_running_day: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nsim_day_line: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("sim_day_order")) << "the tables made are not named";

    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    EXPECT_EQ(RowsOf("select Position, Cost from position_fut_opt"), "1.00|1020000.00");
}

// Without the day tables the day's turn is stored as the lines are, from the
// copy, and put in place only once stored. Day 1 buys 1 IF at 3,400 (122,400
// taken), settled at 3,500; a start on day 2 whose fund line's write fails
// keeps day 1 as loaded (期初权益 1,000,000, 可用 877,600), the start owed
// and said; made again: 30,000 settled, 期初权益 1,030,000, 126,000 taken at
// 3,500, 可用 904,000. Day 2 settles at 3,600; the running desk's take-up of
// day 3 fails the same way and keeps day 2; taken up again: 1,060,000, 129,600
// taken, 可用 930,400. Before, each turn stood in memory over rows of the day
// before, and the start and the take-up said nothing.
TEST_P(DailySettlement, WithoutTheDayTablesATurnWhoseStoreFailsLeavesTheDeskAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(DayTablesHeldByViews());
    ASSERT_TRUE(rates.LoadMargins(kThursday));
    ScriptedDialogs dialogs;  // each start says the tables it could not make, an owed one made again not
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    RestoreSimulatedDay();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    const QString fundRow = QStringLiteral("select BalanceBeginPerDay, FundAvail from fund_account_fut_opt "
                                           "where Account=10001");
    ASSERT_EQ(RowsOf(fundRow), "1000000.00|877600.00");

    SetToday(kFriday);
    start.Restart();
    OrderStore deskOrders;
    AccountManager desk{QString(), false};
    desk.LoadAccountFundsAndPositions(0, kAccount, QString());
    const auto held = [&] { return AccountLines::FundOf(desk, kAccount, AT_Futures); };
    const Fund loaded = held();
    ASSERT_NEAR(loaded.Balance, 1000000.0, 0.005);
    ASSERT_NEAR(loaded.Available, 877600.0, 0.005);
    const QStringList friday{QStringLiteral("20210604交易日未能接续")};
    const int fridayBefore = Said(friday);
    {
        TestDb::FailingReads away({QStringLiteral("update fund_account_fut_opt")});
        RestoreSimulatedDay();
        EXPECT_GE(away.Failed(), 1);
    }
    EXPECT_TRUE(SimulatedDayOwed());
    ExpectFund(held(), loaded.InitialEquity, loaded.Balance, loaded.DynamicEquity, loaded.Margin, loaded.Available,
               "the start's store failed: as loaded");
    EXPECT_EQ(RowsOf(fundRow), "1000000.00|877600.00");
    EXPECT_EQ(Said(friday), fridayBefore + 1);
    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_FALSE(SimulatedDayOwed());
    ExpectFund(held(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "the start made again");
    EXPECT_EQ(RowsOf(fundRow), "1030000.00|904000.00");
    DeskDay::Instance().Start();

    Close(kFriday, 3600.0);
    SetToday(kMonday);
    const QStringList monday{QStringLiteral("20210607交易日未能接续")};
    const int mondayBefore = Said(monday);
    {
        TestDb::FailingReads away({QStringLiteral("update fund_account_fut_opt")});
        DeskDay::Instance().Check();
        EXPECT_GE(away.Failed(), 1);
    }
    EXPECT_TRUE(SimulatedDayOwed());
    ExpectFund(held(), 1030000.0, 1030000.0, 1030000.0, 126000.0, 904000.0, "the take-up's store failed");
    EXPECT_EQ(RowsOf(fundRow), "1030000.00|904000.00");
    EXPECT_EQ(Said(monday), mondayBefore + 1);
    EXPECT_TRUE(TakeUpOwedTradingDay());
    EXPECT_FALSE(SimulatedDayOwed());
    ExpectFund(held(), 1060000.0, 1060000.0, 1060000.0, 129600.0, 930400.0, "taken up again");
    EXPECT_EQ(RowsOf(fundRow), "1060000.00|930400.00");
}

// A fill the counter has not answered outlives its day, whoever's it is: the
// take-up of the next day and a start on it keep it for the counter, and a
// later start drops it only once the counter answered it. An answered fill
// goes with its day. Day 1 buys 1 IF at 3,400 and 1 at 3,410; the counter
// answers the second.
TEST_P(DailySettlement, AFillTheCounterHasNotAnsweredOutlivesItsDay)
{
    RestoreSimulatedDay();  // day 1's start
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Fill(IfOrder(Side_Buy, OF_Open, 3410.0, 1));
    const auto kept = [] {
        std::vector<CounterFill> fills;
        LoadDayFillsForCounter(fills);
        std::vector<std::pair<int32_t, double>> days;
        for (const CounterFill& fill : fills)
            days.emplace_back(fill.day, fill.trade.MatchedPrice);
        return days;
    };
    const auto rowsOfDay1 = [] {
        QSqlQuery q(GetDatabase()->Connection());
        q.prepare(QStringLiteral("select count(*) from sim_day_trade where TradeDate=?"));
        q.addBindValue(kThursday);
        EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toInt();
    };
    std::vector<CounterFill> fills;
    LoadDayFillsForCounter(fills);
    ASSERT_EQ(fills.size(), 2u);
    RecordCounterAnswered(kThursday, fills[1].trade);
    EXPECT_EQ(kept(), (std::vector<std::pair<int32_t, double>>{{kThursday, 3400.0}}));
    Close(kThursday, 3500.0);

    SetToday(kFriday);  // the running desk takes Friday up
    EXPECT_TRUE(DeskDay::Instance().Check());
    EXPECT_EQ(kept(), (std::vector<std::pair<int32_t, double>>{{kThursday, 3400.0}}));
    EXPECT_EQ(rowsOfDay1(), 1) << "the answered fill went with its day";
    start.Restart();
    {
        Start friday;
        EXPECT_EQ(kept(), (std::vector<std::pair<int32_t, double>>{{kThursday, 3400.0}}));
        RecordCounterAnswered(kThursday, fills[0].trade);
        EXPECT_TRUE(kept().empty());
    }
    SetToday(kMonday);
    start.Restart();
    Start monday;
    EXPECT_EQ(rowsOfDay1(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, DailySettlement, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

namespace {

// CU2107 of 上期所 has no class record here: multiplier 1, margin rate 1,
// so a lot at 70,000 takes 70,000.
Order CuOrder(uint8_t direction, uint8_t offset, double price, int32_t quantity)
{
    Order order = IfOrder(direction, offset, price, quantity);
    order.Instrument = kBareFutures;
    return order;
}

QString ReasonOf(OrderStore& orders, ORDER_ID id)
{
    OrderEntryCopy entry;
    return orders.CopyEntry(id, entry) && entry.hasError ? FromLocal8(entry.error.ErrorText) : QString();
}

} // namespace

// 上期所 keeps today's contracts apart. Two bought on Thursday at 70,000 and
// settled at 70,500 (1,000 gained, margin 141,000), one bought on Friday at
// 71,000: 平今 closes only Friday's one, 平 (平昨) only the two of Thursday,
// across a restart of Friday too. Closed at 71,200, today's books
// 71,200 - 71,000 = 200 from its price, the earlier one 71,200 - 70,500 = 700
// from the settlement.
TEST_P(DailySettlement, CloseTodayAndCloseEarlierEachCloseTheirOwnPart)
{
    Fill(CuOrder(Side_Buy, OF_Open, 70000.0, 2));
    QSqlQuery query(GetDatabase()->Connection());
    query.prepare(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close) values (?,?,'',?)"));
    query.addBindValue(QString::number(kThursday));
    query.addBindValue(FromLocal8(GetSecuCode(kBareFutures)));
    query.addBindValue(70500.0);
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();

    SetToday(kFriday);
    start.Restart();
    Start friday;
    ExpectFund(friday.Futures(), 1001000.0, 1001000.0, 1001000.0, 141000.0, 860000.0, "Friday's start");
    Fill(CuOrder(Side_Buy, OF_Open, 71000.0, 1));
    start.Restart();
    Start later;

    struct Refused
    {
        uint8_t offset;
        int32_t quantity;
        const char* reason;
    };
    for (const Refused& c : {Refused{OF_CloseToday, 2, "可平今数量不足：可平今1，委托2"},
                             Refused{OF_Close, 3, "可平昨数量不足：可平昨2，委托3"}}) {
        Order order = CuOrder(Side_Sell, c.offset, 71200.0, c.quantity);
        MockSubmitOrder(order);
        EXPECT_EQ(order.Status, OS_Invalid) << c.reason;
        EXPECT_EQ(ReasonOf(later.orders, order.OrderId), QString::fromUtf8(c.reason));
    }

    Order today = CuOrder(Side_Sell, OF_CloseToday, 71200.0, 1);
    MockSubmitOrder(today);
    ASSERT_EQ(today.Status, OS_Reported);
    // A second 平今 finds today's one held by the first.
    Order again = CuOrder(Side_Sell, OF_CloseToday, 71200.0, 1);
    MockSubmitOrder(again);
    EXPECT_EQ(ReasonOf(later.orders, again.OrderId), QString::fromUtf8("可平今数量不足：可平今0，委托1"));
    MockOrderSuccess(today);
    EXPECT_NEAR(later.Futures().Balance, 1001200.0, 0.005) << "today's close books from its price";
    Fill(CuOrder(Side_Sell, OF_Close, 71200.0, 1));
    EXPECT_NEAR(later.Futures().Balance, 1001900.0, 0.005) << "the earlier one from the settlement";
    EXPECT_NEAR(later.Futures().Margin, 70500.0, 0.005);
    EXPECT_EQ(AccountLines::PositionOf(later.accounts, kAccount, kBareFutures, PS_LongSpeculation).Total, 1);
}

// 600000.SH: 300 bought on Thursday at 10.00 sell on Friday; 100 more bought
// on Friday at 10.50 sell only from Monday: 400 held, 300 sellable, the
// stock fund at 1,000,000 - 3,000 - 1,050 = 995,950, across a restart. When
// the last save missed Friday's buy (the stored line and fund as before it,
// its fill stored), the restart applies the fill again rather than taking
// its shares from the sellable ones.
TEST_P(DailySettlement, TodaysBuysSellFromTheNextDayAcrossARestart)
{
    Fund stockFund;
    stockFund.Account = kAccount;
    stockFund.AccountType = AT_Stock;
    stockFund.InitialEquity = stockFund.Balance = stockFund.Available = 1000000.0;
    ASSERT_TRUE(accounts.LocalAccounts().AddFund(stockFund));
    Order old = IfOrder(Side_Buy, OF_Open, 10.0, 300);
    old.Instrument = kStock;
    Fill(old);

    SetToday(kFriday);
    start.Restart();
    Start friday;
    Order buy = IfOrder(Side_Buy, OF_Open, 10.5, 100);
    buy.Instrument = kStock;
    Fill(buy);

    const auto expect = [](Start& s, const char* when) {
        const Position1 line = AccountLines::PositionOf(s.accounts, kAccount, kStock, PS_Stock);
        EXPECT_EQ(line.Total, 400) << when;
        EXPECT_EQ(line.Available, 300) << when;
        EXPECT_NEAR(AccountLines::FundOf(s.accounts, kAccount, AT_Stock).Balance, 995950.0, 0.005) << when;
    };
    start.Restart();
    {
        Start again;
        expect(again, "a restart on Friday");
    }

    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("update position_stock set Position=300, Available=300")));
    ASSERT_TRUE(query.exec(QStringLiteral("update fund_account_stock set FundBalanceCurrent=997000, "
                                          "FundAvail=997000")));
    ASSERT_TRUE(query.exec(QStringLiteral("delete from sim_day_line")));
    start.Restart();
    Start missed;
    expect(missed, "a restart after a save that missed the buy");
}

// 600000.SH: 1,000 bought on Thursday at 10.00 sell on Friday; 100 more
// bought on Friday at 10.50 sell only from Monday: 1,100 held, 1,000
// sellable. A login again reads the lines and the day again: each of three
// leaves 1,000 sellable (the day's 100 held back once), as a restart does.
TEST_P(DailySettlement, ALoginAgainHoldsBackTheDaysBuysOnce)
{
    Fund stockFund;
    stockFund.Account = kAccount;
    stockFund.AccountType = AT_Stock;
    stockFund.InitialEquity = stockFund.Balance = stockFund.Available = 1000000.0;
    ASSERT_TRUE(accounts.LocalAccounts().AddFund(stockFund));
    Order old = IfOrder(Side_Buy, OF_Open, 10.0, 1000);
    old.Instrument = kStock;
    Fill(old);

    SetToday(kFriday);
    start.Restart();
    Start friday;
    Order buy = IfOrder(Side_Buy, OF_Open, 10.5, 100);
    buy.Instrument = kStock;
    Fill(buy);
    const auto expect = [](AccountManager& held, const std::string& when) {
        const Position1 line = AccountLines::PositionOf(held, kAccount, kStock, PS_Stock);
        EXPECT_EQ(line.Total, 1100) << when;
        EXPECT_EQ(line.Available, 1000) << when;
        EXPECT_EQ(line.Frozen, 0) << when;
    };
    expect(friday.accounts, "after the buy");
    for (int login = 1; login <= 3; ++login) {
        friday.accounts.LoadAccountFundsAndPositions(0, kAccount, QString());
        RestoreSimulatedDay();
        expect(friday.accounts, "login again " + std::to_string(login));
    }
    start.Restart();
    Start later;
    expect(later.accounts, "a restart");
}

// Each fill books its 手续费 from the fee table into its fund line: IF2106 at
// 0.000023 of the amount, a close of a contract opened today at 0.00023;
// 600000.SH at 0.00025. Opened at 3,400: 3,400 x 300 x 0.000023 = 23.46;
// closed the same day at 3,500 (the financial futures exchange closes
// today's first): 3,500 x 300 x 0.00023 = 241.50 beside the 30,000 平仓盈亏.
// 1,000 shares at 10.00: 2.50. CU2107 has no fee row: its fills book none,
// said once. The day's figures stay across a restart.
TEST_P(DailySettlement, AFillBooksItsFeeIntoTheFund)
{
    ResetFeeNoticesForTests();
    QSqlQuery query(GetDatabase()->Connection());
    for (const char* row : {"(10001, '20210601', 0, 'IF2106', 0, 0.000023, 0, 0.00023)",
                            "(10001, '20210601', 0, '600000', 0, 0.00025, 0, 0)"})
        ASSERT_TRUE(query.exec(QStringLiteral("insert into info_fee (Account, Date, Type, Security, Method, Fee1, "
                                              "Fee2, Fee3) values %1").arg(QLatin1String(row))))
            << query.lastError().text().toStdString();
    ASSERT_TRUE(rates.LoadFees());
    Fund stockFund;
    stockFund.Account = kAccount;
    stockFund.AccountType = AT_Stock;
    stockFund.InitialEquity = stockFund.Balance = stockFund.Available = 1000000.0;
    ASSERT_TRUE(accounts.LocalAccounts().AddFund(stockFund));

    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    ExpectFund(Futures(), 1000000.0, 999976.54, 999976.54, 122400.0, 877576.54, "opened");
    Fill(IfOrder(Side_Sell, OF_Close, 3500.0, 1));
    ExpectFund(Futures(), 1000000.0, 1029735.04, 1029735.04, 0.0, 1029735.04, "closed today");
    FundDayFigures day = accounts.ReadDayFigures(kAccount, AT_Futures);
    EXPECT_NEAR(day.closeProfit, 30000.0, 0.005);
    EXPECT_NEAR(day.fees, 264.96, 0.005);

    Order stock = IfOrder(Side_Buy, OF_Open, 10.0, 1000);
    stock.Instrument = kStock;
    Fill(stock);
    EXPECT_NEAR(AccountLines::FundOf(accounts, kAccount, AT_Stock).Balance, 1000000.0 - 10000.0 - 2.5, 0.005);
    EXPECT_NEAR(accounts.ReadDayFigures(kAccount, AT_Stock).fees, 2.5, 0.005);

    const QStringList noFee{QStringLiteral("CU2107"), QStringLiteral("无手续费设置")};
    const int before = Said(noFee);
    Fill(CuOrder(Side_Buy, OF_Open, 70000.0, 1));
    Fill(CuOrder(Side_Sell, OF_CloseToday, 70100.0, 1));
    EXPECT_EQ(Said(noFee), before + 1);
    day = accounts.ReadDayFigures(kAccount, AT_Futures);
    EXPECT_NEAR(day.closeProfit, 30100.0, 0.005);
    EXPECT_NEAR(day.fees, 264.96, 0.005);

    start.Restart();
    Start again;
    day = again.accounts.ReadDayFigures(kAccount, AT_Futures);
    EXPECT_NEAR(day.closeProfit, 30100.0, 0.005);
    EXPECT_NEAR(day.fees, 264.96, 0.005);
    EXPECT_NEAR(again.accounts.ReadDayFigures(kAccount, AT_Stock).fees, 2.5, 0.005);
    ExpectFund(again.Futures(), 1000000.0, 1029835.04, 1029835.04, 0.0, 1029835.04, "after a restart");
}

// Marks are stored with the lines between fills (on a timer, and at exit),
// so that the next start values the line at the last mark: bought at 3,400,
// marked at 3,450 and stored, a restart the same day shows 15,000 of
// 持仓盈亏 (1,015,000) before any tick. A tick that is no trade's price (a
// hand-made row at 1.00 in state 255, an auction's) marks nothing.
TEST_P(DailySettlement, MarksAreStoredAndOnlyTradesMark)
{
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Tick manual;
    manual.Instrument = kFutures;
    manual.Last = 1.0;
    manual.Status = MS_NotInitialised;
    EXPECT_FALSE(MarksPositions(manual));
    manual.Status = MS_CallAuction;
    EXPECT_FALSE(MarksPositions(manual));
    manual.Status = MS_Normal;
    EXPECT_TRUE(MarksPositions(manual));

    std::vector<Fund*> changed;
    ASSERT_TRUE(accounts.MarkPrice(kFutures, 3450.0, changed));
    NoteMarksMoved();
    SaveMovedMarks();  // as the timer or the exit does
    // The row keeps the balance (结存) and the equity (客户权益) apart.
    QSqlQuery saved(GetDatabase()->Connection());
    ASSERT_TRUE(saved.exec(QStringLiteral("select BalanceClosePerDay, ClientEquity from fund_account_fut_opt")));
    ASSERT_TRUE(saved.next());
    EXPECT_DOUBLE_EQ(saved.value(0).toDouble(), 1000000.0);
    EXPECT_DOUBLE_EQ(saved.value(1).toDouble(), 1015000.0);
    saved.finish();
    start.Restart();
    Start again;
    EXPECT_NEAR(again.Futures().DynamicEquity, 1015000.0, 0.005);
    EXPECT_NEAR(again.Futures().Available, 1015000.0 - 122400.0, 0.005);
}

namespace {

constexpr int32_t kSaturday = 20210605;
constexpr int32_t kSunday = 20210606;

int32_t At(int hour, int minute)
{
    return (hour * 60 + minute) * 60 * 1000;
}

// IF trades a night session too (21:00-02:30) for the scope, as a product
// whose 交易时间段 holds one.
struct NightSession
{
    NightSession()
    {
        const SecuInfo* security = GetSecuInfoManager()->Find(kFutures);
        EXPECT_NE(security, nullptr);
        if (security)
            TradingHours::SetProductHours(SecuTypeOf(*security),
                                          QStringLiteral("9:30-11:30,13:00-15:00,21:00-02:30"));
    }
    ~NightSession() { TradingHours::ClearProductHours(); }
    NightSession(const NightSession&) = delete;
    NightSession& operator=(const NightSession&) = delete;
};

// The day after a night fill, by hand: 1 IF held from 3,400 settles at 3,500,
// (3,500 - 3,400) x 300 = 30,000: 期初权益 1,030,000; it stands at 1,050,000
// taking 126,000. The night's 1 at 3,520 keeps its price as today's part:
// 1,056,000 taking 126,720. Margin 252,720; both marked at 3,520 float
// 2 x 1,056,000 - 2,106,000 = 6,000: 动态权益 1,036,000, 可用 783,280.
void ExpectTheNightsTradingDay(AccountManager& held, const std::string& when)
{
    ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), 1030000.0, 1030000.0, 1036000.0, 252720.0,
               783280.0, when);
    EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, 2) << when;
    const LineCost line = held.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 2106000.0, 0.005) << when;
    EXPECT_EQ(line.todayQuantity, 1) << when;
    EXPECT_NEAR(line.todayCost, 1056000.0, 0.005) << when << ": the night's contract at its own price";
}

} // namespace

// Thursday 23:59, in IF's night session, a buy of 1 at 3,520 is left working
// (it freezes 126,720). The night belongs to Friday: the take-up at midnight
// settles Thursday's contract and leaves the order working; it fills at
// 00:30 into Friday (its record Friday's), the figures those of a night fill
// (ExpectTheNightsTradingDay), running and after a restart.
TEST_P(DailySettlement, ANightOrderPlacedAt2359WorksAfterMidnightAndFillsIntoItsTradingDay)
{
    NightSession night;
    MoveClockTo(kThursday, At(10, 0));
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kThursday, 3500.0);
    MoveClockTo(kThursday, At(23, 59));
    Order working = IfOrder(Side_Buy, OF_Open, 3520.0, 1);
    MockSubmitOrder(working);
    ASSERT_EQ(working.Status, OS_Reported);

    SetToday(kFriday);
    MoveClockTo(kFriday, At(0, 30));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_EQ(SimulatedRunningDay(), kFriday);
    Order held;
    ASSERT_TRUE(orders.CopyOrder(working.OrderId, held));
    EXPECT_EQ(held.Status, OS_Reported) << "still working after midnight";
    EXPECT_NEAR(Futures().Frozen, 126720.0, 0.005);
    EXPECT_NEAR(Futures().InitialEquity, 1030000.0, 0.005) << "Thursday settled";

    MockOrderSuccess(working);
    ASSERT_TRUE(orders.CopyOrder(working.OrderId, held));
    EXPECT_EQ(held.Status, OS_Filled);
    ExpectTheNightsTradingDay(accounts, "filled at 00:30");
    EXPECT_EQ(RowsOf("select TradeDate from sim_day_trade order by TradeNo"), "20210603.00;20210604.00")
        << "the night's fill kept under Friday";

    start.Restart();
    MoveClockTo(kFriday, At(0, 40));
    Start later;
    ExpectTheNightsTradingDay(later.accounts, "a restart at 00:40");
}

namespace {

// The day after a night close, by hand: Thursday settles both lots as they
// stood at its end, (3,500 - 3,400) x 300 x 2 = 60,000: 期初权益 1,060,000.
// The night's close is Friday's, from the settlement price: 平仓盈亏
// (3,520 - 3,500) x 300 = 6,000, balance 1,066,000; it gives back the
// 126,000 its lot took at 3,500: 占用保证金 126,000. The lot left stands at
// 1,050,000, marked at 3,520 it floats 6,000: 动态权益 1,072,000, 可用
// 1,066,000 - 126,000 + 6,000 = 946,000.
void ExpectTheNightsCloseDay(AccountManager& held, const std::string& when)
{
    ExpectFund(AccountLines::FundOf(held, kAccount, AT_Futures), 1060000.0, 1066000.0, 1072000.0, 126000.0,
               946000.0, when);
    EXPECT_NEAR(held.ReadDayFigures(kAccount, AT_Futures).closeProfit, 6000.0, 0.005) << when << ": 平仓盈亏";
    EXPECT_EQ(AccountLines::PositionOf(held, kAccount, kFutures, PS_LongSpeculation).Total, 1) << when;
    const LineCost line = held.ReadLineCost(kAccount, kFutures, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 1050000.0, 0.005) << when << ": the lot left at 3,500";
    EXPECT_EQ(line.todayQuantity, 0) << when;
}

// A Thursday with a fill in the night that belongs to Friday.
struct NightFill
{
    int32_t boughtByDay;  // IF bought at 3,400 by day
    Order night;          // filled at 21:30
    double closedThursday;  // the 平仓盈亏 the night's fill booked before midnight
    const char* kept;     // each fill's day and what its close took off its line
    void (*expectFriday)(AccountManager&, const std::string&);
};

// 1 bought at 3,520 (ExpectTheNightsTradingDay).
const NightFill kNightBuy{1, IfOrder(Side_Buy, OF_Open, 3520.0, 1), 0.0,
                          "20210603.00|0.00|0.00|0.00;20210604.00|0.00|0.00|0.00", &ExpectTheNightsTradingDay};
// Of 2, 1 sold to close at 3,520 (ExpectTheNightsCloseDay); before midnight
// the close met a lot of the day at its open price: (3,520 - 3,400) x 300 =
// 36,000, taking off 1,020,000 and its 122,400.
const NightFill kNightClose{2, IfOrder(Side_Sell, OF_Close, 3520.0, 1), 36000.0,
                            "20210603.00|0.00|0.00|0.00;20210604.00|1.00|1020000.00|122400.00",
                            &ExpectTheNightsCloseDay};

} // namespace

// Thursday: IF bought at 3,400 by day, settling at 3,500; a fill at 21:30,
// in the night that belongs to Friday, kept under Friday. Thursday settles
// its lines as they stood at its end and the night's fill is Friday's: on the
// desk left running at its take-up and after a restart, and at a start on
// Friday morning of a desk that did not run over midnight.
void DailySettlement::NightFillIsTheNextDays(const NightFill& fill, bool running)
{
    NightSession night;
    MoveClockTo(kThursday, At(10, 0));
    RestoreSimulatedDay();
    if (running)
        DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, fill.boughtByDay));
    Close(kThursday, 3500.0);
    MoveClockTo(kThursday, At(21, 30));
    Fill(fill.night);
    EXPECT_NEAR(accounts.ReadDayFigures(kAccount, AT_Futures).closeProfit, fill.closedThursday, 0.005);
    EXPECT_EQ(RowsOf("select TradeDate, CloseQuantity, CloseCost, CloseMargin from sim_day_trade order by TradeNo"),
              fill.kept)
        << "the night's fill kept under Friday";

    SetToday(kFriday);
    if (running) {
        MoveClockTo(kFriday, At(0, 0));
        EXPECT_TRUE(DeskDay::Instance().Check());
        fill.expectFriday(accounts, "taken up at midnight");
    }
    start.Restart();
    MoveClockTo(kFriday, At(9, 0));
    Start friday;
    fill.expectFriday(friday.accounts, running ? "a restart on Friday" : "a start on Friday");
    EXPECT_EQ(RowsOf("select TradeDate, SettledDay from sim_running_day where Account=10001"),
              "20210604.00|20210603.00");
}

TEST_P(DailySettlement, ANightFillIsNotInTheEndedDaysSettlementOnTheRunningDesk)
{
    NightFillIsTheNextDays(kNightBuy, true);
}

TEST_P(DailySettlement, ANightFillIsNotInTheEndedDaysSettlementAtTheNextStart)
{
    NightFillIsTheNextDays(kNightBuy, false);
}

TEST_P(DailySettlement, ANightCloseIsTheNewDaysOnTheRunningDesk)
{
    NightFillIsTheNextDays(kNightClose, true);
}

TEST_P(DailySettlement, ANightCloseIsTheNewDaysAtTheNextStart)
{
    NightFillIsTheNextDays(kNightClose, false);
}

// A Friday's night belongs to Monday: 1 IF held from 3,400 settles at
// Friday's 3,500 when the date moves on to Saturday; the 3,520 bought at
// 21:30 stays Monday's part through Saturday's, Sunday's and Monday's
// take-ups (none settles it at Friday's price), and a restart on Monday
// reads the same (ExpectTheNightsTradingDay each time).
TEST_P(DailySettlement, AFridaysNightFillBelongsToMonday)
{
    NightSession night;
    SetToday(kFriday);
    MoveClockTo(kFriday, At(10, 0));
    RestoreSimulatedDay();
    DeskDay::Instance().Start();
    Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1));
    Close(kFriday, 3500.0);
    MoveClockTo(kFriday, At(21, 30));
    Fill(IfOrder(Side_Buy, OF_Open, 3520.0, 1));
    EXPECT_EQ(RowsOf("select TradeDate from sim_day_trade order by TradeNo"), "20210604.00;20210607.00")
        << "the night's fill kept under Monday";

    for (const int32_t day : {kSaturday, kSunday, kMonday}) {
        SetToday(day);
        MoveClockTo(day, At(0, 5));
        EXPECT_TRUE(DeskDay::Instance().Check()) << day;
        EXPECT_EQ(SimulatedRunningDay(), day);
        ExpectTheNightsTradingDay(accounts, "taken up on " + std::to_string(day));
    }
    start.Restart();
    MoveClockTo(kMonday, At(9, 0));
    Start monday;
    ExpectTheNightsTradingDay(monday.accounts, "a restart on Monday");
}

// A storm of ticks moving two fund lines before the application turns shows
// each line once, at that turn (the turn the quote row of the last tick is
// drawn in); the next storm, once again.
TEST(MarkedFunds, AStormOfMarksShowsEachLineOnceATurn)
{
    Fund first;
    Fund second;
    std::vector<Fund*> shown;
    const auto show = [&shown](Fund* fund) { shown.push_back(fund); };
    for (size_t storm = 1; storm <= 2; ++storm) {
        for (int tick = 0; tick < 1000; ++tick)
            ShowMarkedFunds({&first, tick % 2 ? &second : &first}, show);
        EXPECT_EQ(shown.size(), 2 * (storm - 1)) << "nothing before the turn";
        QCoreApplication::processEvents();
        ASSERT_EQ(shown.size(), 2 * storm);
        EXPECT_NE(shown[shown.size() - 2], shown.back());
    }
}

// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"
#include "net/OTCClient.h"

#include "AccountLines.h"
#include "DeskFixture.h"
#include "HedgeTestSupport.h"
#include "LegTestSupport.h"
#include "LineFigures.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/PanelEvaluation.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/LegConversion.h"
#include "stores/AccountManager.h"
#include "stores/DeskDay.h"
#include "stores/FeeMarginStore.h"
#include "stores/FillFees.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using TradingTest::kFutures;
using TradingTest::kStock;

// A week of the desk, with a weekend and a holiday (Thursday 2024-03-14) in
// it, played twice on a database of its own: once by one desk left running
// (its clock moved through the week, the desk's day looking at it after each
// move), once by a desk started afresh each open morning. Each day the desk
// server's fetch stores the closes; the snowball S1 (book 10001, read in 105)
// and its client twin S2 (book 20001, read in 107 and in the valuation
// monitor 134) are knocked in at a close,
// the close is mended a day later, they are knocked in again and knocked out
// at the close of an observation day; the futures account 10001 orders and
// fills IF each open day, Wednesday's settlement price arriving only on
// Friday morning. Both desks read the same, to the cent, at every moment.
namespace {

constexpr int32_t kOwnBook = 10001;
constexpr int32_t kClientBook = 20001;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int32_t kMon = 20240311;
constexpr int32_t kTue = 20240312;
constexpr int32_t kWed = 20240313;
constexpr int32_t kHoliday = 20240314;
constexpr int32_t kFri = 20240315;
constexpr int32_t kSat = 20240316;
constexpr int32_t kSun = 20240317;
constexpr int32_t kMon2 = 20240318;
constexpr int32_t kTue2 = 20240319;

constexpr int32_t At(int hour, int minute = 0)
{
    return (hour * 60 + minute) * 60 * 1000;
}

// A few turns of the event loop: what was queued, and what that queued.
void Turns()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

using linefigures::LineFigures;
using linefigures::TradeFigures;

struct FundFigures
{
    double initial = kNaN;     // 期初权益
    double margin = kNaN;      // 占用保证金
    double frozen = kNaN;      // 冻结
    double available = kNaN;   // 可用
    double todayPL = kNaN;     // 今日盈亏
    double closeProfit = kNaN; // 平仓盈亏
    double fees = kNaN;        // 手续费
    double balance = kNaN;
    double dynamic = kNaN;
};

struct Moment
{
    std::string name;
    FundFigures fund;
    FundFigures stock;
    LineFigures own;     // 105
    LineFigures client;  // 107
    std::map<std::string, TradeFigures> monitor;  // 134's primary book
    // What each window's label says was valued (盘中估值 / 收盘后估值).
    std::string ownLabel;
    std::string clientLabel;
    std::string monitorLabel;
};

// A start of the program: a new order store and account store, the lines
// loaded as at login, the day taken up, the previous day's closes read.
struct Start
{
    Start()
    {
        accounts.LoadAccountFundsAndPositions(0, DeskTest::kAccount, QString());
        RestoreSimulatedDay();
        quotes.Load();
        PrevDayQuoteStore::SetInstance(&quotes);
        PrevDayQuoteStore::TakeUpDesksDay(&quotes);
    }
    ~Start()
    {
        if (PrevDayQuoteStore::Instance() == &quotes)
            PrevDayQuoteStore::SetInstance(nullptr);
    }
    OrderStore orders;
    AccountManager accounts{QString(), false};
    PrevDayQuoteStore quotes;
};

Order IfOrder(uint8_t direction, uint8_t offset, double price, int32_t quantity)
{
    Order order = DeskTest::MakeOrder(kFutures, direction, offset, price, quantity);
    order.HedgeFlag = HF_Speculation;
    return order;
}

class DeskWeek : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void TearDown() override
    {
        DeskRisk::InstallHedgeManager(0, nullptr);
        DeskRisk::InstallHedgeManager(1, nullptr);
        DeskDay::Instance().ResetForTests();
        TodaysFixing::ForgetReadCloses();
        PrevDayQuoteStore::SetInstance(nullptr);
        MoveClockTo(0, 0);
        SetToday(0);
    }

    void PlayTheWeek(bool restartEachMorning, std::vector<Moment>& moments);
    void PlayTheOwedDay(bool restartEachMorning, std::vector<Moment>& moments);
    void PlayTheOwedClosedDate(bool restartEachMorning, std::vector<Moment>& moments);
    void PlayTheClose(bool restartAfterTheClose, std::vector<Moment>& moments);

    legtest::WeekdayCalendar calendar{kHoliday};
};

// One play of the week on a database of its own.
class WeekPlay
{
public:
    WeekPlay(TestDb::Backend backend, bool restart, std::vector<Moment>& out)
        : db(backend, {QStringLiteral("desk_hedge_books.sql")}),
          restartEachMorning(restart), moments(out)
    {
    }
    ~WeekPlay()
    {
        StopManagers();
        starts.clear();
    }

    bool Ready(std::string& why)
    {
        if (!db.ok()) {
            why = db.error().toStdString();
            return false;
        }
        return true;
    }

    void SetUp()
    {
        dictionary = std::make_unique<legtest::LoadedDictionary>();
        SetToday(kMon);
        MoveClockTo(kMon, At(8, 30));
        desk.UseTickStore();
        HedgeLineDays::ResetForTests();
        TodaysFixing::SetCloseSource({});
        TodaysFixing::ForgetReadCloses();
        DeskDay::Instance().ResetForTests();
        ResetFeeNoticesForTests();
        ExchangeHandlers handlers;
        handlers.order = [this](const Order& order) {
            submitted.push_back(order);
            if (OrderStore* store = OrderStore::Instance())
                store->UpdateOrder(order);
        };
        // A fill reaches the order store and the desk's hedge manager, as the
        // dispatch hands it on.
        handlers.trade = [this](const Trade& trade) {
            OrderStore* store = OrderStore::Instance();
            if (store && !store->AddTrade(trade))
                return false;
            AccountInstrumentHedge* line = nullptr;
            if (own)
                own->OnTrade(trade, line);
            return true;
        };
        InstallExchangeHandlers(handlers);

        ASSERT_NO_FATAL_FAILURE(BookSnowballs());
        QSqlQuery query(GetDatabase()->Connection());
        // IF2106 opens at 0.000023 of the amount, a close of today's contract
        // pays 0.00023, an earlier one nothing.
        ASSERT_TRUE(query.exec(QStringLiteral("insert into info_fee (Account, Date, Type, Security, Method, Fee1, "
                                              "Fee2, Fee3) values (10001, '20210601', 0, 'IF2106', 0, 0.000023, 0, "
                                              "0.00023)")))
            << query.lastError().text().toStdString();
        // IF2106 takes 12 % of its value as margin in 10001.
        ASSERT_TRUE(query.exec(QStringLiteral("insert into info_margin (Account, Date, Instrument, Margin1, Margin2) "
                                              "values (10001, 20210601, 'IF2106', 0.12, 0.12)")))
            << query.lastError().text().toStdString();
        ASSERT_TRUE(rates.LoadMargins());
        ASSERT_TRUE(rates.LoadFees());
        // Friday's closes before the week: the funds of desk's fixture stored.
        ASSERT_NO_FATAL_FAILURE(StoreClose(20240308, "600000.SH", 9.80, false));
        ASSERT_NO_FATAL_FAILURE(StoreClose(20240308, std::string(GetSecuCode(kFutures)).c_str(), 3400.0, false));
        // 100,000 shares held in 10001, which its line hedges with.
        hedgetest::Hold(desk, kStock, 100000, DeskTest::kAccount);
        RestoreSimulatedDay();
        SaveLocalFundsAndPositions();
    }

    // The snowball S1 on 1,000,000 at 10 (knock-out 10.30 observed on
    // 20240318 and three later dates, knock-in 7.50, coupon 15 %) bought in
    // the desk's book; S2 the same sold to a client.
    static void BookSnowballs()
    {
        QSqlQuery query(GetDatabase()->Connection());
        const char* legs[][2] = {{"名义本金", "1000000"}, {"期初价格", "10"},    {"起始日", "20240102"},
                                 {"到期日", "20240617"},  {"结构", "雪球"},        {"标的物", "600000.SH"},
                                 {"敲出障碍价", "10.3"},  {"敲入障碍价", "7.5"},   {"敲出票息", "0.15"},
                                 {"波动率", "0.2"},       {"无风险利率", "0.03"}, {"分红率", "0"},
                                 {"已经敲入", "否"},          {"价格模式", "数值"},
                                 {"敲出观察日", "20240318_20240415_20240515_20240617"}};
        for (const char* trade : {"S1", "S2"}) {
            for (const auto& leg : legs) {
                query.prepare(QStringLiteral("insert into option_structure_tier values (?, ?, ?)"));
                query.addBindValue(QString::fromLatin1(trade));
                query.addBindValue(QString::fromUtf8(leg[0]));
                query.addBindValue(QString::fromUtf8(leg[1]));
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            }
        }
        for (const char* row : {"('S1', '交易', '买')", "('S2', '交易', '卖')"})
            ASSERT_TRUE(query.exec(QStringLiteral("insert into option_structure_tier values %1")
                                       .arg(QString::fromUtf8(row))));
        ASSERT_TRUE(query.exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, "
                                              "OperationType) values ('S1', '10001', '买', 'SELF')")));
        ASSERT_TRUE(query.exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, "
                                              "OperationType) values ('S2', '20001', '卖', '-')")));
    }

    // A close (the settlement price with it) as the desk server's fetch
    // stores it; announced to the running desk unless told otherwise.
    static void StoreClose(int32_t day, const char* code, double close, bool announce = true)
    {
        QSqlQuery q(GetDatabase()->Connection());
        q.prepare(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, PreClose, "
                                 "Settle, PreSettle, IOPV, Volume, Amount, Deal, Interest, OpDatetime, Source) values "
                                 "(?, ?, 'x', 0, 0, 0, ?, 0, ?, 0, 0, 0, 0, 0, 0, ?, 'desk')"));
        q.addBindValue(QString::number(day));
        q.addBindValue(QString::fromLatin1(code));
        q.addBindValue(close);
        q.addBindValue(close);
        q.addBindValue(QStringLiteral("%1 15:00:00").arg(day));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        if (announce) {
            DeskDay::Instance().AnnounceClosesStored(day);
            Turns();
        }
    }
    // A stored close corrected.
    static void MendClose(int32_t day, const char* code, double close)
    {
        QSqlQuery q(GetDatabase()->Connection());
        q.prepare(QStringLiteral("update daily_quote set Close = ?, Settle = ? where Date = ? and SecuCode = ?"));
        q.addBindValue(close);
        q.addBindValue(close);
        q.addBindValue(QString::number(day));
        q.addBindValue(QString::fromLatin1(code));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        DeskDay::Instance().AnnounceClosesStored(day);
        Turns();
    }

    // The clock moved under the desk, whose watch then looks at it.
    static void GoTo(int32_t day, int32_t ms)
    {
        SetToday(day);
        MoveClockTo(day, ms);
        DeskDay::Instance().Check();
        Turns();
    }

    void StopManagers()
    {
        DeskRisk::InstallHedgeManager(0, nullptr);
        DeskRisk::InstallHedgeManager(1, nullptr);
        for (HedgeManager_OTC* manager : {own.get(), client.get()})
            if (manager)
                manager->SetMonitoring(false);
        own.reset();
        client.reset();
        monitor.reset();
    }

    // The program started at 09:00 of an open day (or at `ms`), as a user starts it.
    void StartTheDesk(int32_t day, int32_t ms = At(9))
    {
        StopManagers();
        SetToday(day);
        MoveClockTo(day, ms);
        DeskDay::Instance().ResetForTests();
        desk.start.Restart();
        TodaysFixing::ForgetReadCloses();
        starts.push_back(std::make_unique<Start>());
        DeskDay::Instance().Start();
        DeskDay::Instance().Stop();  // the case drives the watch
        own = std::make_unique<HedgeManager_OTC>("src", 0);
        client = std::make_unique<HedgeManager_OTC>("src", 1);
        DeskRisk::InstallHedgeManager(0, own.get());
        DeskRisk::InstallHedgeManager(1, client.get());
        own->SetMonitoring(true);
        client->SetMonitoring(true);
        monitor = std::make_unique<PanelEvaluation>();
    }

    // An open morning: the running desk crosses the night, the other starts.
    void Morning(int32_t day)
    {
        if (restartEachMorning || !own)
            StartTheDesk(day);
        else
            GoTo(day, At(9));
    }

    void Value(HedgeManager_OTC& manager, double last)
    {
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        hedgetest::Feed(desk, manager, hedgetest::MakeTick(kStock, last, 9.8));
        manager.WaitForQueuedSolves();
        hedgetest::Feed(desk, manager, hedgetest::MakeTick(kStock, last, 9.8));
    }

    static LineFigures Read(HedgeManager_OTC& manager, int32_t book)
    {
        return linefigures::Read(manager, book, kStock);
    }

    // 105, 107 and 134 valued at a tick of `last`, their labels, and the 资金 row, kept.
    void Note(const std::string& name, double last)
    {
        Moment m;
        m.name = name;
        Value(*own, last);
        Value(*client, last);
        m.own = Read(*own, kOwnBook);
        m.client = Read(*client, kClientBook);
        ValuationBooks& books = monitor->Books();
        books.StartEvaluation();
        books.WaitForEvaluation();
        ValuationBooks::Snapshot snapshot;
        if (books.Refresh(snapshot) && books.Primary()) {
            for (const char* no : {"C1", "S2"}) {
                const TradeEval_OTC* record = books.Primary()->FindTrade(no);
                if (!record)
                    continue;
                m.monitor[no] = linefigures::FiguresOf(*record);
            }
        }
        monitor->on_pushButton_calc_and_refresh_clicked();
        if (const QLabel* label = monitor->findChild<QLabel*>(QStringLiteral("fixingLabel")))
            m.monitorLabel = label->text().toStdString();
        m.ownLabel = DeskRisk::FixingState({own.get()}).toStdString();
        m.clientLabel = DeskRisk::FixingState({client.get(), own.get()}).toStdString();
        AccountManager& accounts = *AccountManager::Instance();
        const Fund fund = AccountLines::FundOf(accounts, DeskTest::kAccount, AT_Futures);
        const FundDayFigures day = accounts.ReadDayFigures(DeskTest::kAccount, AT_Futures);
        m.fund = {fund.InitialEquity, fund.Margin,       fund.Frozen,  fund.Available,     fund.TodayPL,
                  day.closeProfit,    day.fees,          fund.Balance, fund.DynamicEquity};
        const Fund stock = AccountLines::FundOf(accounts, DeskTest::kAccount, AT_Stock);
        const FundDayFigures stockDay = accounts.ReadDayFigures(DeskTest::kAccount, AT_Stock);
        m.stock = {stock.InitialEquity, stock.Margin,     stock.Frozen,  stock.Available,     stock.TodayPL,
                   stockDay.closeProfit, stockDay.fees,   stock.Balance, stock.DynamicEquity};
        moments.push_back(m);
    }

    void Fill(Order order)
    {
        MockSubmitOrder(order);
        ASSERT_EQ(order.Status, OS_Reported) << "refused";
        MockOrderSuccess(order);
    }
    // 1,000 shares bought by hand in 10001, the line's account.
    void BuyShares(double price)
    {
        Order order = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, price, 1000);
        ASSERT_NO_FATAL_FAILURE(Fill(order));
    }
    void Work(Order order)
    {
        MockSubmitOrder(order);
        ASSERT_EQ(order.Status, OS_Reported) << "refused";
    }

    // A closed morning: the running desk crosses the night, the other starts
    // on the closed day.
    void ClosedMorning(int32_t day)
    {
        if (restartEachMorning)
            StartTheDesk(day);
        else
            GoTo(day, At(9));
    }

    // A tick on a closed day reaches lines on 自动对冲 and sends nothing; on
    // an open day the same sends the line's order.
    void ClosedDay(int32_t day, double last, bool open = false)
    {
        GoTo(day, At(10));
        const size_t before = submitted.size();
        for (HedgeManager_OTC* manager : {own.get(), client.get()}) {
            const int32_t book = manager == own.get() ? kOwnBook : kClientBook;
            AccountInstrumentHedge* line = manager->Find(book, kStock);
            ASSERT_NE(line, nullptr);
            hedgetest::AutoHedgeOnTheBand(*manager, *line);
            hedgetest::Feed(desk, *manager, hedgetest::MakeTick(kStock, last, last));
            hedgetest::Feed(desk, *manager, hedgetest::MakeTick(kStock, last + 0.1, last));
            std::lock_guard<std::mutex> guard(manager->Lock());
            line->AutoHedge = 0;
        }
        if (open)
            EXPECT_GT(submitted.size(), before) << "no order on the open day " << day;
        else
            EXPECT_EQ(submitted.size(), before) << "an order on the closed day " << day;
    }

    void Play();
    void PlayOwedDay();
    void PlayOwedClosedDate();
    void PlayTheClose();

private:
    legtest::LegDatabase db;
    std::unique_ptr<legtest::LoadedDictionary> dictionary;
    DeskTest::Desk desk;
    FeeMarginStore rates;
    bool restartEachMorning;
    std::vector<Moment>& moments;
    std::vector<Order> submitted;
    std::vector<std::unique_ptr<Start>> starts;
    std::unique_ptr<HedgeManager_OTC> own;
    std::unique_ptr<HedgeManager_OTC> client;
    std::unique_ptr<PanelEvaluation> monitor;
};

const char* const kStockCode = "600000.SH";

void WeekPlay::Play()
{
    // A copy: the security table hands its codes in a buffer of its own.
    const std::string ifCodeText = GetSecuCode(kFutures);
    const char* ifCode = ifCodeText.c_str();

    Morning(kMon);
    Note("Monday 09:00", 10.0);
    GoTo(kMon, At(10));
    ASSERT_NO_FATAL_FAILURE(Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1)));
    ASSERT_NO_FATAL_FAILURE(BuyShares(10.0));
    Note("Monday 10:00, bought 1 IF at 3,400 and 1,000 shares at 10.00", 10.0);
    GoTo(kMon, At(15, 5));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon, kStockCode, 10.0));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon, ifCode, 3450.0));
    Note("Monday 15:05, closed", 10.0);

    Morning(kTue);
    Note("Tuesday 09:00", 9.0);
    GoTo(kTue, At(10));
    ASSERT_NO_FATAL_FAILURE(Fill(IfOrder(Side_Buy, OF_Open, 3500.0, 1)));
    ASSERT_NO_FATAL_FAILURE(BuyShares(9.1));
    Note("Tuesday 10:00, bought 1 IF at 3,500 and 1,000 shares at 9.10", 9.0);
    GoTo(kTue, At(15, 5));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kTue, kStockCode, 7.40));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kTue, ifCode, 3480.0));
    Note("Tuesday 15:05, closed at 7.40 (knock-in)", 7.40);

    Morning(kWed);
    Note("Wednesday 09:00", 7.6);
    GoTo(kWed, At(10));
    ASSERT_NO_FATAL_FAILURE(Fill(IfOrder(Side_Sell, OF_Close, 3500.0, 1)));
    ASSERT_NO_FATAL_FAILURE(Work(IfOrder(Side_Buy, OF_Open, 3300.0, 1)));
    ASSERT_NO_FATAL_FAILURE(BuyShares(7.6));
    Note("Wednesday 10:00, sold 1 IF at 3,500, a buy at 3,300 working", 7.6);
    GoTo(kWed, At(10, 30));
    ASSERT_NO_FATAL_FAILURE(MendClose(kTue, kStockCode, 7.90));
    Note("Wednesday 10:30, Tuesday's close mended to 7.90", 7.6);
    GoTo(kWed, At(15, 5));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kWed, kStockCode, 7.30));
    Note("Wednesday 15:05, closed at 7.30 (knock-in), no settlement price of IF", 7.30);

    ClosedMorning(kHoliday);
    Note("Thursday 09:00, the holiday, Wednesday without its settlement price", 7.3);
    ASSERT_NO_FATAL_FAILURE(ClosedDay(kHoliday, 7.3));
    GoTo(kHoliday, At(16));
    Note("Thursday 16:00, the holiday", 7.3);

    Morning(kFri);
    Note("Friday 09:00, Wednesday not settled", 8.5);
    GoTo(kFri, At(9, 45));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kWed, ifCode, 3490.0));
    Note("Friday 09:45, Wednesday's settlement price stored", 8.5);
    // Said again (the fetch's next round): nothing is settled twice.
    DeskDay::Instance().AnnounceClosesStored(kWed);
    Turns();
    Note("Friday 09:45 again, Wednesday's prices said again", 8.5);
    GoTo(kFri, At(10));
    ASSERT_NO_FATAL_FAILURE(Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1)));
    ASSERT_NO_FATAL_FAILURE(BuyShares(7.9));
    Note("Friday 10:00, bought 1 IF at 3,400 and 1,000 shares at 7.90", 8.5);
    GoTo(kFri, At(15, 5));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kFri, kStockCode, 9.90));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kFri, ifCode, 3530.0));
    Note("Friday 15:05, closed", 9.90);

    ClosedMorning(kSat);
    Note("Saturday 09:00", 9.9);
    ASSERT_NO_FATAL_FAILURE(ClosedDay(kSat, 9.9));
    GoTo(kSat, At(16));
    Note("Saturday 16:00", 9.9);
    ClosedMorning(kSun);
    Note("Sunday 09:00", 9.9);

    Morning(kMon2);
    Note("Monday 09:00 after the weekend", 10.2);
    GoTo(kMon2, At(10));
    ASSERT_NO_FATAL_FAILURE(Fill(IfOrder(Side_Sell, OF_Close, 3560.0, 2)));
    ASSERT_NO_FATAL_FAILURE(BuyShares(10.2));
    Note("Monday 10:00, sold 2 IF at 3,560", 10.2);
    GoTo(kMon2, At(15, 5));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon2, kStockCode, 10.40));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon2, ifCode, 3550.0));
    Note("Monday 15:05, closed at 10.40 on an observation (knock-out)", 10.40);

    Morning(kTue2);
    Note("Tuesday 09:00 after the knock-out", 10.5);
    ASSERT_NO_FATAL_FAILURE(ClosedDay(kTue2, 10.4, true));
}

// Monday buys 1 IF at 3,400 and 1,000 shares; the desk server stores the
// day's closes at 15:00 (600000.SH 10.20, IF 3,450). The desk left running
// takes them as they are announced; the other is started again at 15:02 on
// the same stored rows, the server's ticks carrying the closes from then on.
void WeekPlay::PlayTheClose()
{
    const std::string ifCodeText = GetSecuCode(kFutures);
    Morning(kMon);
    GoTo(kMon, At(10));
    ASSERT_NO_FATAL_FAILURE(Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1)));
    ASSERT_NO_FATAL_FAILURE(BuyShares(10.0));
    Note("Monday 10:00", 10.1);
    GoTo(kMon, At(15, 0));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon, kStockCode, 10.2));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon, ifCodeText.c_str(), 3450.0));
    if (restartEachMorning)
        StartTheDesk(kMon, At(15, 2));
    GoTo(kMon, At(15, 5));
    Note("Monday 15:05, closed", 10.2);
}

// Monday buys 1 IF at 3,400 and settles at 3,450. The database is lost
// across midnight: Tuesday is owed. A price of IF (3,500) and ticks of
// 600000.SH with the line on 自动对冲 reach the desk meanwhile: the fund keeps
// Monday's figures and no line orders. With the database back the day is
// taken up, as a start that morning takes it.
// Friday closes; the database is gone when the date moves on to Saturday and
// back at 10:00: the take-up then takes the closed date up in the managers
// too, as a desk started on Saturday has it.
void WeekPlay::PlayOwedClosedDate()
{
    const std::string ifCodeText = GetSecuCode(kFutures);
    Morning(kFri);
    GoTo(kFri, At(15, 5));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kFri, kStockCode, 9.9));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kFri, ifCodeText.c_str(), 3480.0));
    Note("Friday 15:05, closed", 9.9);
    if (restartEachMorning) {
        StartTheDesk(kSat, At(10));
        Note("Saturday 10:00", 9.9);
        return;
    }
    GetDatabase()->Connection().close();
    GoTo(kSat, At(0, 1));
    EXPECT_TRUE(SimulatedDayOwed()) << "the date's move waits for the database";
    ASSERT_TRUE(GetDatabase()->Connection().open());
    GoTo(kSat, At(10));
    EXPECT_TRUE(TakeUpOwedTradingDay());
    Turns();
    EXPECT_FALSE(SimulatedDayOwed());
    Note("Saturday 10:00", 9.9);
}

void WeekPlay::PlayOwedDay()
{
    const std::string ifCodeText = GetSecuCode(kFutures);
    Morning(kMon);
    GoTo(kMon, At(10));
    ASSERT_NO_FATAL_FAILURE(Fill(IfOrder(Side_Buy, OF_Open, 3400.0, 1)));
    GoTo(kMon, At(15, 5));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon, kStockCode, 10.0));
    ASSERT_NO_FATAL_FAILURE(StoreClose(kMon, ifCodeText.c_str(), 3450.0));
    Note("Monday 15:05, closed", 10.0);
    if (restartEachMorning) {
        StartTheDesk(kTue);
        MoveClockTo(kTue, At(10));
        Note("Tuesday 10:00, the day taken up", 10.0);
        return;
    }
    const Fund monday = AccountLines::FundOf(*AccountManager::Instance(), DeskTest::kAccount, AT_Futures);
    AccountInstrumentHedge* line = own->Find(kOwnBook, kStock);
    ASSERT_NE(line, nullptr);
    hedgetest::AutoHedgeOnTheBand(*own, *line);

    GetDatabase()->Connection().close();
    GoTo(kTue, At(10));
    EXPECT_EQ(SimulatedRunningDay(), kMon) << "the day is owed";
    const size_t before = submitted.size();
    OTCClient::HandleTick(hedgetest::MakeTick(kFutures, 3500.0, 3450.0));
    hedgetest::Feed(desk, *own, hedgetest::MakeTick(kStock, 10.4, 10.4));
    hedgetest::Feed(desk, *own, hedgetest::MakeTick(kStock, 10.5, 10.4));
    Turns();
    const Fund owed = AccountLines::FundOf(*AccountManager::Instance(), DeskTest::kAccount, AT_Futures);
    EXPECT_NEAR(owed.DynamicEquity, monday.DynamicEquity, 0.005) << "no price of the owed day marks the line";
    EXPECT_NEAR(owed.TodayPL, monday.TodayPL, 0.005) << "no price of the owed day marks the line";
    EXPECT_NEAR(owed.Available, monday.Available, 0.005) << "no price of the owed day marks the line";
    QString why;
    EXPECT_FALSE(own->Flat(kOwnBook, kStock, 100, HO_Flat, &why)) << "a flat decided on the owed day";
    EXPECT_EQ(why.toStdString(), "新交易日尚未接续，对冲暂停");
    EXPECT_EQ(submitted.size(), before) << "a line decided on the owed day";

    ASSERT_TRUE(GetDatabase()->Connection().open());
    EXPECT_TRUE(TakeUpOwedTradingDay());
    Turns();
    EXPECT_EQ(SimulatedRunningDay(), kTue);
    line = own->Find(kOwnBook, kStock);
    ASSERT_NE(line, nullptr);
    {
        std::lock_guard<std::mutex> guard(own->Lock());
        line->AutoHedge = 0;
    }
    Note("Tuesday 10:00, the day taken up", 10.0);

    // Taken up, the same ticks let the line decide.
    hedgetest::AutoHedgeOnTheBand(*own, *line);
    hedgetest::Feed(desk, *own, hedgetest::MakeTick(kStock, 10.4, 10.4));
    hedgetest::Feed(desk, *own, hedgetest::MakeTick(kStock, 10.5, 10.4));
    EXPECT_GT(submitted.size(), before) << "no order once the day is taken up";
    std::lock_guard<std::mutex> guard(own->Lock());
    line->AutoHedge = 0;
}

void DeskWeek::PlayTheWeek(bool restartEachMorning, std::vector<Moment>& moments)
{
    WeekPlay play(GetParam(), restartEachMorning, moments);
    std::string why;
    ASSERT_TRUE(play.Ready(why)) << why;
    ASSERT_NO_FATAL_FAILURE(play.SetUp());
    ASSERT_NO_FATAL_FAILURE(play.Play());
}

void DeskWeek::PlayTheClose(bool restartAfterTheClose, std::vector<Moment>& moments)
{
    WeekPlay play(GetParam(), restartAfterTheClose, moments);
    std::string why;
    ASSERT_TRUE(play.Ready(why)) << why;
    ASSERT_NO_FATAL_FAILURE(play.SetUp());
    ASSERT_NO_FATAL_FAILURE(play.PlayTheClose());
}

void DeskWeek::PlayTheOwedClosedDate(bool restartEachMorning, std::vector<Moment>& moments)
{
    WeekPlay play(GetParam(), restartEachMorning, moments);
    std::string why;
    ASSERT_TRUE(play.Ready(why)) << why;
    ASSERT_NO_FATAL_FAILURE(play.SetUp());
    ASSERT_NO_FATAL_FAILURE(play.PlayOwedClosedDate());
}

void DeskWeek::PlayTheOwedDay(bool restartEachMorning, std::vector<Moment>& moments)
{
    WeekPlay play(GetParam(), restartEachMorning, moments);
    std::string why;
    ASSERT_TRUE(play.Ready(why)) << why;
    ASSERT_NO_FATAL_FAILURE(play.SetUp());
    ASSERT_NO_FATAL_FAILURE(play.PlayOwedDay());
}

using linefigures::ExpectSame;

void ExpectSame(const FundFigures& running, const FundFigures& fresh)
{
    const std::pair<const char*, double FundFigures::*> rows[] = {
        {"期初权益", &FundFigures::initial},   {"占用保证金", &FundFigures::margin}, {"冻结", &FundFigures::frozen},
        {"可用", &FundFigures::available},     {"今日盈亏", &FundFigures::todayPL},  {"平仓盈亏", &FundFigures::closeProfit},
        {"手续费", &FundFigures::fees},        {"静态权益", &FundFigures::balance},  {"动态权益", &FundFigures::dynamic}};
    for (const auto& row : rows)
        EXPECT_NEAR(running.*row.second, fresh.*row.second, 0.005)
            << row.first << ": running " << running.*row.second << ", started " << fresh.*row.second;
}

const Moment* Find(const std::vector<Moment>& moments, const std::string& prefix)
{
    for (const Moment& m : moments)
        if (m.name.compare(0, prefix.size(), prefix) == 0)
            return &m;
    return nullptr;
}

TEST_P(DeskWeek, ADeskLeftRunningForAWeekReadsAsADeskStartedEachMorning)
{
    VELK_NEED_BACKEND(GetParam());
    std::vector<Moment> running;
    std::vector<Moment> started;
    ASSERT_NO_FATAL_FAILURE(PlayTheWeek(false, running));
    ASSERT_NO_FATAL_FAILURE(PlayTheWeek(true, started));
    ASSERT_EQ(running.size(), started.size());
    for (size_t i = 0; i < running.size(); ++i) {
        SCOPED_TRACE(running[i].name);
        // Closed days too: both books' lines are there and valued: H1 and S1 in 105, C1 and S2 in 107.
        ASSERT_EQ(running[i].own.trades.size(), 2u);
        ASSERT_EQ(running[i].client.trades.size(), 2u);
        EXPECT_TRUE(std::isfinite(running[i].own.value));
        EXPECT_TRUE(std::isfinite(running[i].client.value));
        EXPECT_TRUE(std::isfinite(running[i].own.trades.at("H1").value));
        EXPECT_TRUE(std::isfinite(running[i].monitor.at("C1").value));
        EXPECT_TRUE(std::isfinite(running[i].monitor.at("S2").value));
        ExpectSame(running[i].fund, started[i].fund);
        {
            SCOPED_TRACE("stock fund");
            ExpectSame(running[i].stock, started[i].stock);
        }
        {
            SCOPED_TRACE("105");
            ExpectSame(running[i].own, started[i].own);
            EXPECT_EQ(running[i].ownLabel, started[i].ownLabel);
        }
        {
            SCOPED_TRACE("107");
            ExpectSame(running[i].client, started[i].client);
            EXPECT_EQ(running[i].clientLabel, started[i].clientLabel);
        }
        {
            SCOPED_TRACE("134");
            EXPECT_FALSE(running[i].monitorLabel.empty());
            EXPECT_EQ(running[i].monitorLabel, started[i].monitorLabel);
            ASSERT_EQ(running[i].monitor.size(), 2u);
            ASSERT_EQ(started[i].monitor.size(), 2u);
            for (const auto& entry : started[i].monitor) {
                SCOPED_TRACE(entry.first);
                ExpectSame(running[i].monitor.at(entry.first), entry.second);
            }
        }
    }

    // By hand, of the desk left running (IF x 300, margin 12 %, fee 0.000023
    // of the amount on opening and on closing an earlier day's contract).
    // Monday buys at 3,400 (fee 23.46) and settles at 3,450: Tuesday starts
    // at 2,000,000 - 23.46 + 50 x 300 = 2,014,976.54, margin 3,450 x 300 x
    // 0.12 = 124,200. Tuesday buys at 3,500 (fee 24.15) and settles at 3,480:
    // Wednesday starts at 2,014,976.54 - 24.15 + 30 x 300 - 20 x 300 =
    // 2,017,952.39, margin 2 x 3,480 x 300 x 0.12 = 250,560. Wednesday sells
    // one at 3,500: 平仓盈亏 20 x 300 = 6,000 from the settlement, fee 24.15.
    // Its settlement price (3,490) comes on Friday at 09:45: the contract
    // left gains 10 x 300, Friday starts at 2,017,952.39 + 6,000 - 24.15 +
    // 3,000 = 2,026,928.24, margin 3,490 x 300 x 0.12 = 125,640. On the
    // holiday, Wednesday's price still missing, the day starts from Wednesday's
    // balance, 2,017,952.39 + 6,000 - 24.15 = 2,023,928.24, the contract left
    // keeping Tuesday's settlement: 3,480 x 300 x 0.12 = 125,280. No price
    // of Friday has reached the contract, so it stands at the settlement:
    // 今日盈亏 0 and 可用 2,026,928.24 - 125,640 = 1,901,288.24, not 3,000 more
    // from Wednesday's fill at 3,500 kept as its mark. Friday buys
    // at 3,400 (23.46) and settles at 3,530: Monday starts at 2,026,928.24 -
    // 23.46 + 40 x 300 + 130 x 300 = 2,077,904.78, margin 2 x 3,530 x 300 x
    // 0.12 = 254,160, on Saturday and Sunday already. Monday sells both at
    // 3,560: 平仓盈亏 2 x 30 x 300 =
    // 18,000, fee 2 x 3,560 x 300 x 0.000023 = 49.13; Tuesday starts at
    // 2,095,855.65 with nothing held.
    struct Row
    {
        const char* moment;
        double initial;
        double margin;
        double todayPL;
    };
    const Row rows[] = {{"Tuesday 09:00", 2014976.54, 124200.0, 0.0},
                        {"Wednesday 09:00", 2017952.39, 250560.0, 0.0},
                        {"Thursday 09:00, the holiday", 2023928.24, 125280.0, kNaN},
                        {"Saturday 09:00", 2077904.78, 254160.0, 0.0},
                        {"Sunday 09:00", 2077904.78, 254160.0, 0.0},
                        {"Friday 09:45", 2026928.24, 125640.0, 0.0},
                        {"Monday 09:00 after the weekend", 2077904.78, 254160.0, 0.0},
                        {"Tuesday 09:00 after the knock-out", 2095855.65, 0.0, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.moment);
        const Moment* m = Find(running, row.moment);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->fund.initial, row.initial, 0.005) << "期初权益";
        EXPECT_NEAR(m->fund.margin, row.margin, 0.005) << "占用保证金";
        if (!std::isnan(row.todayPL)) {
            EXPECT_NEAR(m->fund.available, row.initial + row.todayPL - row.margin, 0.005) << "可用";
            EXPECT_NEAR(m->fund.todayPL, row.todayPL, 0.005) << "今日盈亏";
        }
        EXPECT_NEAR(m->fund.frozen, 0.0, 0.005) << "冻结";
    }
    const Moment* wednesday = Find(running, "Wednesday 10:00");
    EXPECT_NEAR(wednesday->fund.closeProfit, 6000.0, 0.005);
    EXPECT_NEAR(wednesday->fund.fees, 24.15, 0.005);
    const Moment* again = Find(running, "Friday 09:45 again");
    EXPECT_NEAR(again->fund.initial, 2026928.24, 0.005) << "settled once";
    EXPECT_NEAR(again->fund.balance, Find(running, "Friday 09:45")->fund.balance, 0.005);
    const Moment* monday = Find(running, "Monday 10:00, sold");
    EXPECT_NEAR(monday->fund.closeProfit, 18000.0, 0.005);
    EXPECT_NEAR(monday->fund.fees, 49.13, 0.005);

    // S1 knocked in at Tuesday's 7.40, not once it is mended to 7.90, again
    // at Wednesday's 7.30; knocked out at the close of 10.40 on 20240318, its
    // observation, it pays (1 + 15 % x 53 / Y) x 1,000,000 (53 open days
    // from 20240102, the holiday not one of them; Y the trade's year, its
    // 118 open days to 20240617 over 5 months and 15 days: 257.78, exact, no
    // longer rounded to 258): 1,030,840.78,
    // with no Greeks, on the day after as well. Days left to 20240906 for H1: 129
    // weekdays from Monday 20240311 counted with both ends, less the holiday;
    // five open days later, on 20240319, 124.
    const double paid = (1 + 0.15 * 53 / TradeYearDays(20240102, 20240617)) * 1000000;
    EXPECT_NEAR(paid, 1030840.78, 0.005);
    EXPECT_TRUE(Find(running, "Tuesday 15:05")->own.trades.at("S1").knockedIn);
    EXPECT_FALSE(Find(running, "Wednesday 10:30")->own.trades.at("S1").knockedIn);
    EXPECT_TRUE(Find(running, "Wednesday 15:05")->own.trades.at("S1").knockedIn);
    EXPECT_EQ(Find(running, "Monday 09:00")->own.trades.at("H1").daysLeft, 129);
    // A closed day values the open days after it: on the holiday 129 less
    // Monday to Wednesday, 126; on the weekend less Friday too, 125. After the
    // hour of the close as before it: no close of a closed day counts.
    const std::pair<const char*, int> closedTtm[] = {{"Thursday 09:00", 126}, {"Thursday 16:00", 126},
                                                     {"Saturday 09:00", 125}, {"Saturday 16:00", 125},
                                                     {"Sunday 09:00", 125}};
    for (const auto& day : closedTtm) {
        SCOPED_TRACE(day.first);
        const Moment* m = Find(running, day.first);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->own.trades.at("H1").ttm, day.second) << "105";
        EXPECT_EQ(m->own.trades.at("H1").daysLeft, day.second) << "105";
        EXPECT_FALSE(m->own.trades.at("H1").closeApplied) << "105";
        EXPECT_EQ(m->monitor.at("C1").ttm, day.second) << "134";
        // No close of the day is to come: the label says what was valued.
        for (const std::string* label : {&m->ownLabel, &m->clientLabel, &m->monitorLabel})
            EXPECT_EQ(*label, "非交易日估值：按上一交易日收盘，今日无收盘及观察");
    }

    // The line's day figures: Monday's 1,000 shares at 10.00 (买入金额 10,000,
    // 成交量 1,000) are no part of Tuesday, which starts at none and buys
    // 1,000 at 9.10 (9,100), on 101,000 held from Monday.
    const LineFigures& monday10 = Find(running, "Monday 10:00")->own;
    EXPECT_NEAR(monday10.buy, 10000.0, 1e-6);
    EXPECT_EQ(monday10.traded, 1000);
    EXPECT_EQ(monday10.position, 101000);
    const LineFigures& tuesday9 = Find(running, "Tuesday 09:00")->own;
    EXPECT_NEAR(tuesday9.buy, 0.0, 1e-6);
    EXPECT_EQ(tuesday9.traded, 0);
    EXPECT_NEAR(tuesday9.bookBuy, 0.0, 1e-6);
    EXPECT_EQ(tuesday9.initialPosition, 101000);
    const LineFigures& tuesday10 = Find(running, "Tuesday 10:00")->own;
    EXPECT_NEAR(tuesday10.buy, 9100.0, 1e-6);
    EXPECT_EQ(tuesday10.traded, 1000);
    EXPECT_EQ(tuesday10.position, 102000);
    for (const char* moment : {"Monday 15:05, closed at 10.40", "Tuesday 09:00 after the knock-out"}) {
        SCOPED_TRACE(moment);
        const Moment* m = Find(running, moment);
        ASSERT_NE(m, nullptr);
        const TradeFigures& s1 = m->own.trades.at("S1");
        EXPECT_TRUE(s1.knockedOut);
        EXPECT_NEAR(s1.value, paid, 0.01);
        EXPECT_EQ(s1.delta, 0);
        const TradeFigures& s2 = m->client.trades.at("S2");
        EXPECT_TRUE(s2.knockedOut);
        EXPECT_NEAR(std::fabs(s2.value), paid, 0.01);
        EXPECT_EQ(s2.delta, 0);
        const TradeFigures& shown = m->monitor.at("S2");
        EXPECT_TRUE(shown.knockedOut) << "134";
        EXPECT_NEAR(std::fabs(shown.value), paid, 0.01) << "134";
        EXPECT_EQ(shown.delta, 0) << "134";
    }
    EXPECT_EQ(Find(running, "Tuesday 09:00 after")->own.trades.at("H1").daysLeft, 129 - 5);
    EXPECT_EQ(Find(running, "Tuesday 09:00 after")->monitor.at("C1").daysLeft, 129 - 5) << "134";
}

// Nothing is valued or decided on a day before it is taken up: owed for want
// of the database, the day reads, once taken up, as a desk started then reads
// it. By hand: 期初权益 2,000,000 - 23.46 + (3,450 - 3,400) x 300 = 2,014,976.54,
// margin 3,450 x 300 x 0.12 = 124,200, 今日盈亏 0.
TEST_P(DeskWeek, AnOwedDayIsValuedAndDecidedOnlyOnceItIsTakenUp)
{
    VELK_NEED_BACKEND(GetParam());
    std::vector<Moment> running;
    std::vector<Moment> started;
    ASSERT_NO_FATAL_FAILURE(PlayTheOwedDay(false, running));
    ASSERT_NO_FATAL_FAILURE(PlayTheOwedDay(true, started));
    ASSERT_EQ(running.size(), 2u);
    ASSERT_EQ(started.size(), 2u);
    const Moment& taken = running[1];
    ExpectSame(taken.fund, started[1].fund);
    {
        SCOPED_TRACE("105");
        ASSERT_EQ(taken.own.trades.size(), 2u);
        ExpectSame(taken.own, started[1].own);
    }
    EXPECT_NEAR(taken.fund.initial, 2014976.54, 0.005) << "期初权益";
    EXPECT_NEAR(taken.fund.margin, 124200.0, 0.005) << "占用保证金";
    EXPECT_NEAR(taken.fund.todayPL, 0.0, 0.005) << "今日盈亏";
    EXPECT_NEAR(taken.fund.available, 2014976.54 - 124200.0, 0.005) << "可用";
}

// A closed date taken up late (no database at midnight) reads, once taken
// up, as a desk started that morning: H1 counts 125 open days from Saturday
// (129 from Monday less Monday to Friday, the holiday not one of them).
TEST_P(DeskWeek, AClosedDateTakenUpLateReadsAsADeskStartedThatMorning)
{
    VELK_NEED_BACKEND(GetParam());
    std::vector<Moment> running;
    std::vector<Moment> started;
    ASSERT_NO_FATAL_FAILURE(PlayTheOwedClosedDate(false, running));
    ASSERT_NO_FATAL_FAILURE(PlayTheOwedClosedDate(true, started));
    ASSERT_EQ(running.size(), 2u);
    ASSERT_EQ(started.size(), 2u);
    const Moment& taken = running[1];
    EXPECT_EQ(taken.own.trades.at("H1").ttm, 125);
    EXPECT_EQ(taken.ownLabel, started[1].ownLabel);
    ExpectSame(taken.fund, started[1].fund);
    {
        SCOPED_TRACE("105");
        ASSERT_EQ(taken.own.trades.size(), 2u);
        ExpectSame(taken.own, started[1].own);
    }
    {
        SCOPED_TRACE("107");
        ExpectSame(taken.client, started[1].client);
    }
}

// A desk started at 15:02, after the day's closes are stored, values at them
// as the desk left running across the close does: every trade of 105, 107
// and 134 figure for figure, under the after-close label. By hand, H1 (ends
// 20240906) has 129 open days with Monday, 128 once Monday's close is in.
TEST_P(DeskWeek, ADeskStartedAfterTheCloseValuesAtTheStoredClosesAsTheDeskLeftRunning)
{
    VELK_NEED_BACKEND(GetParam());
    std::vector<Moment> running;
    std::vector<Moment> started;
    ASSERT_NO_FATAL_FAILURE(PlayTheClose(false, running));
    ASSERT_NO_FATAL_FAILURE(PlayTheClose(true, started));
    ASSERT_EQ(running.size(), 2u);
    ASSERT_EQ(started.size(), 2u);
    const Moment& left = running[1];
    const Moment& fresh = started[1];
    const std::string afterClose = "收盘后估值：已计入今日收盘及今日观察";
    for (const std::string* label : {&left.ownLabel, &left.clientLabel, &left.monitorLabel, &fresh.ownLabel,
                                     &fresh.clientLabel, &fresh.monitorLabel})
        EXPECT_EQ(*label, afterClose);
    EXPECT_EQ(left.own.trades.at("H1").ttm, 128);
    EXPECT_TRUE(left.own.trades.at("H1").closeApplied);
    ExpectSame(left.fund, fresh.fund);
    {
        SCOPED_TRACE("105");
        ASSERT_EQ(left.own.trades.size(), 2u);
        ExpectSame(left.own, fresh.own);
    }
    {
        SCOPED_TRACE("107");
        ASSERT_EQ(left.client.trades.size(), 2u);
        ExpectSame(left.client, fresh.client);
    }
    {
        SCOPED_TRACE("134");
        ASSERT_EQ(left.monitor.size(), 2u);
        ASSERT_EQ(fresh.monitor.size(), 2u);
        for (const auto& entry : fresh.monitor) {
            SCOPED_TRACE(entry.first);
            ExpectSame(left.monitor.at(entry.first), entry.second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DeskWeek, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

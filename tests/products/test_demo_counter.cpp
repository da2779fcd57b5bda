#include "ClientTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "app/records/TradingRecords.h"
#include "foundation/Md5.h"
#include "foundation/PackedDateTime.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "net/ProtocolRecords.h"
#include "products/PanelComparePosition.h"
#include "products/ProductPanels.h"
#include "stores/AccountManager.h"
#include "stores/DeskDay.h"
#include "stores/InstrumentIds.h"
#include "stores/MarkSaving.h"
#include "stores/OrderStore.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "stores/TradingHours.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "support/SetClock.h"
#include "tools/desk_server/DeskCounterBooks.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskTradingFeed.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <QDate>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using namespace ClientTest;
using NetTest::LocalFill;

namespace {

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// Every row of a table as "cell|cell|...".
QStringList TableRows(const QTableWidget* table, int columns)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << Cell(table, r, c);
        rows << cells.join('|');
    }
    return rows;
}

// A date as the desk's clock takes it (yyyyMMdd), a time of day in ms of the day.
int32_t Ymd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd")).toInt();
}

int32_t At(int hour, int minute)
{
    return (hour * 60 + minute) * 60 * 1000;
}

// The run command's demo desk: a workstation database made as run.sh makes it
// (the demo user's account 10001, the desk's books 10002 and 20001 with their
// trades and margins), a desk server with its demo counter, the start's
// synchronisation of the securities, and the demo user logged in with the
// accounts, funds and positions the login loads.
class DemoCounter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new start of the program: nothing of an earlier test waits to be written.
        DropWaitingDayRecordsForTests();
        ASSERT_TRUE(desk.ok());
        ClientOptions options;
        options.port = desk.Server().Port();
        // From the test data folder to the repository's demo data.
        for (const char* file : {"demo_accounts.sql", "demo_trades.sql", "demo_desk_risk.sql"})
            options.fixtures << QStringLiteral("../../../db/") + QLatin1String(file);
        env = std::make_unique<ClientEnv>(options);
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        {
            NetTest::RecordingClient sync("127.0.0.1", desk.Server().Port());
            sync.Connect();
            ASSERT_TRUE(NetTest::WaitUntil([&] { return sync.IsConnected(); }));
            QJsonObject reply;
            const QString table = QStringLiteral("secu_basic_info");
            ASSERT_TRUE(NetTest::RequestTable(
                sync, table, SyncStatement(table, SyncStartPoint(table, QDate::currentDate()).value(), kSyncRowLimit),
                &reply));
            QStringList out;
            ASSERT_TRUE(SaveServerTableData(reply, out)) << out.join(' ').toStdString();
        }
        env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
        env->App().Login();
        ASSERT_TRUE(env->WaitConnected());
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
        env->App().InitAfterLogin();
        RegisterProductPanels();
        window = qobject_cast<PanelComparePosition*>(GetPanel(110));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        MoveClockTo(0, 0);
        SetToday(0);
        TradingHours::ClearProductHours();
        ResetPanelRegistryForTests();
    }

    // The workstation started again, on the day GetToday gives, and logged in.
    void StartAgain()
    {
        env->Restart();
        env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
        env->App().Login();
        ASSERT_TRUE(env->WaitConnected());
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
        env->App().InitAfterLogin();
    }

    // A user logs in on the running workstation (重新登录): the login is
    // answered (and what it sends is sent) before the session is set up.
    void LogInAgain(const char* user, const char* password)
    {
        std::atomic<int> answered{0};
        DispatchTargets::LoginResult().Install([&answered](const ZebOTCRspInfo&) { ++answered; });
        env->App().SetLoginRequest(MakeLoginRequest(user, password));
        env->App().Login();
        const bool loggedIn = env->WaitConnected() && PumpUntil([&answered] { return answered > 0; });
        DispatchTargets::LoginResult().Clear();
        ASSERT_TRUE(loggedIn);
        ASSERT_TRUE(PumpUntil([user] { return CurrentUserInfo().UserID == QLatin1String(user); }));
        env->App().InitAfterLogin();
    }

    // A day's close and settlement of a contract, as the demo server writes
    // it after 15:00, in its file and (as the start's synchronisation brings
    // it) in the workstation's.
    void StoreClose(const QDate& day, const char* code, double price, bool workstationToo = true)
    {
        const QString connection = QStringLiteral("demo_counter_closes");
        {
            QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            server.setDatabaseName(desk.DataFile());
            ASSERT_TRUE(server.open());
            std::vector<QSqlDatabase> sides{server};
            if (workstationToo)
                sides.push_back(GetDatabase()->Connection());
            for (QSqlDatabase db : sides) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close, Settle, "
                                         "OpDatetime, Source) values (?, ?, '', ?, ?, ?, 'demo')"));
                for (const QVariant& v : {QVariant(day.toString(QStringLiteral("yyyyMMdd"))),
                                          QVariant(QString::fromUtf8(code)), QVariant(price), QVariant(price),
                                          QVariant(day.toString(QStringLiteral("yyyy-MM-dd 15:00:00")))})
                    q.addBindValue(v);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // "查询柜台资金", "查询柜台持仓" and, once the counter's replies are in,
    // "核对". The queries follow a fill's report on the one link, so the
    // counter answers with the fill booked.
    void QueryAndCompare(size_t funds, size_t positions)
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        window->on_pushButton_fund_clicked();
        window->on_pushButton_pos_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已发送查询至柜台"));
        AccountMap& counter = AccountManager::Instance()->CounterAccounts();
        ASSERT_TRUE(PumpUntil([&] {
            std::vector<Fund> f;
            std::vector<Position1> p;
            counter.CopyFunds(f);
            counter.CopyPositions(p);
            return f.size() == funds && p.size() == positions;
        }));
        window->on_pushButton_compare_clicked();
    }

    // The 柜台比对 row of 10002's futures fund, or -1.
    int FuturesFundRow() const
    {
        for (int r = 0; r < window->tableWidget_fund->rowCount(); ++r)
            if (Cell(window->tableWidget_fund, r, 0) == "10002" && Cell(window->tableWidget_fund, r, 1) == "期货")
                return r;
        return -1;
    }

    // 调整 of a row that differs only by the mark sends no correction and
    // books no movement; the comparison after it follows the link's later
    // messages, so a correction would be before them.
    void AdjustSendsAndBooksNothing(int row, size_t positions)
    {
        desk.Server().ClearReceived();
        auto* adjust = qobject_cast<QPushButton*>(window->tableWidget_fund->cellWidget(row, 6));
        ASSERT_NE(adjust, nullptr);
        adjust->click();
        QueryAndCompare(6, positions);
        for (const DeskReceived& r : desk.Server().Received())
            EXPECT_FALSE(r.type == 8 && r.subtype == 3) << "no fund correction sent";
        QSqlQuery booked(GetDatabase()->Connection());
        ASSERT_TRUE(booked.exec(QStringLiteral("select count(*) from other_fund")));
        ASSERT_TRUE(booked.next());
        EXPECT_EQ(booked.value(0).toInt(), 0) << "no movement booked";
    }

    // Buys 600000.SH in 10001 on the workstation's own exchange, filled whole.
    Order BuyFilled(double price, int32_t quantity)
    {
        Order o;
        o.Account = 10001;
        o.Instrument = MakeInstrumentId("600000", "SSE", SECU_STOCK);
        o.Direction = Side_Buy;
        o.Offset = OF_Open;
        o.Price = price;
        o.Quantity = quantity;
        MockSubmitOrder(o);
        MockOrderSuccess(o);
        EXPECT_EQ(o.Status, OS_Filled);
        return o;
    }

    // Another workstation's link: logged in as the user, its login naming
    // its own machine by the adapter's address.
    std::unique_ptr<NetTest::RecordingClient> Workstation(const char* user, const char* password, const char* mac)
    {
        std::unique_ptr<NetTest::RecordingClient> client = desk.Connect();
        if (!client)
            return nullptr;
        LoginRequest request = MakeLoginRequest(user, password);
        SetRecordText(request.MacAddress, QByteArray(mac));
        const size_t before = client->OfKind(0, 5).size();
        client->PushMessageInQueue(0, 4, sizeof request, &request);
        if (!NetTest::WaitUntil([&] { return client->OfKind(0, 5).size() > before; }))
            return nullptr;
        return client;
    }

    // Sends records on the link and waits until the server has handled them:
    // the link's messages are handled in order, and a login is always answered.
    static bool SendAndWait(NetTest::RecordingClient& client, uint8_t type, uint8_t subtype,
                            const std::vector<QByteArray>& records, const char* user, const char* password,
                            const char* mac)
    {
        for (const QByteArray& record : records)
            if (!client.PushMessageInQueue(type, subtype, record.size(), record.constData()))
                return false;
        LoginRequest request = MakeLoginRequest(user, password);
        SetRecordText(request.MacAddress, QByteArray(mac));
        const size_t before = client.OfKind(0, 5).size();
        return client.PushMessageInQueue(0, 4, sizeof request, &request)
            && NetTest::WaitUntil([&] { return client.OfKind(0, 5).size() > before; });
    }

    template <typename Record>
    static QByteArray Bytes(const Record& record)
    {
        return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
    }

    // The counter's column (柜台持仓量) of the comparison row of one kind and code.
    QString CounterHolding(const QString& kind, const QString& code) const
    {
        for (int r = 0; r < window->tableWidget_position->rowCount(); ++r)
            if (Cell(window->tableWidget_position, r, 1) == kind && Cell(window->tableWidget_position, r, 2) == code)
                return Cell(window->tableWidget_position, r, 3);
        return QStringLiteral("<none>");
    }

    // The local numbers of the fills the server received, in order.
    // An order of the account placed on the workstation's own exchange and
    // filled whole there; its status.
    static uint8_t FillOnExchange(int32_t account, INSTRUMENT instrument, uint8_t direction, uint8_t offset,
                                  double price, int32_t quantity)
    {
        Order o;
        o.Account = account;
        o.Instrument = instrument;
        o.Direction = direction;
        o.Offset = offset;
        o.Price = price;
        o.Quantity = quantity;
        MockSubmitOrder(o);
        MockOrderSuccess(o);
        return o.Status;
    }

    // 柜台比对's futures row of 10002 shows no 权益差值.
    void ExpectNoEquityDifference()
    {
        const int row = FuturesFundRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(Cell(window->tableWidget_fund, row, 4), "0.00");
    }

    // The counter's tick of instrument at last, pushed to the workstation.
    void PushMark(INSTRUMENT instrument, double last)
    {
        Tick tick;
        ASSERT_TRUE(DemoTick(instrument, 0, tick));
        tick.Last = last;
        ASSERT_GE(desk.Server().PushTick(tick), 1);
    }

    // Day 2 of HoldIntoTheNextDay's IF bought at 3,400 and settled: the
    // counter's tick at 3,520 marks the system's futures fund of 10002 to a
    // 动态权益 of 3,035,949.00.
    void MarkDay2At3520(const DemoQuote* future, Fund*& local)
    {
        AccountManager* accounts = AccountManager::Instance();
        local = accounts->LocalAccounts().FindFund(10002, AT_Futures);
        ASSERT_NE(local, nullptr);
        ASSERT_NO_FATAL_FAILURE(PushMark(future->instrument, 3520));
        Fund* const marked = local;
        ASSERT_TRUE(PumpUntil([&] { return std::abs(accounts->LocalAccounts().Read(*marked).DynamicEquity - 3035949) < 0.005; }))
            << "the system marks at the tick: " << accounts->LocalAccounts().Read(*marked).DynamicEquity;
    }

    // Day 2 marked at 3,520 (MarkDay2At3520), then 柜台比对 queried: the
    // counter's and the system's futures fund of 10002.
    void CompareDay2At3520(const DemoQuote* future, Fund& counter, Fund& system)
    {
        Fund* local = nullptr;
        ASSERT_NO_FATAL_FAILURE(MarkDay2At3520(future, local));
        QueryAndCompare(6, 3);
        counter = CounterFutures();
        system = AccountManager::Instance()->LocalAccounts().Read(*local);
    }

    // The day of futures fills of FuturesEquityReconcilesAtOneMark in 10002,
    // then the counter's tick at 3,500, which the system takes too.
    void FuturesDayMarkedAt3500(const DemoQuote*& future, Fund*& local)
    {
        future = DemoIndexFuture("000300.SH");
        ASSERT_NE(future, nullptr);
        const INSTRUMENT instrument = future->instrument;
        auto fill = [&](uint8_t direction, uint8_t offset, double price, int32_t quantity) {
            return FillOnExchange(10002, instrument, direction, offset, price, quantity);
        };
        ASSERT_EQ(fill(Side_Buy, OF_Open, 3400, 2), OS_Filled);
        ASSERT_EQ(fill(Side_Sell, OF_Close, 3600, 1), OS_Filled);
        ASSERT_EQ(fill(Side_Sell, OF_CloseOldFirst, 3550, 3), OS_Filled);
        ASSERT_NO_FATAL_FAILURE(PushMark(instrument, 3500));
        AccountManager* accounts = AccountManager::Instance();
        local = accounts->LocalAccounts().FindFund(10002, AT_Futures);
        ASSERT_NE(local, nullptr);
        Fund* const marked = local;
        ASSERT_TRUE(PumpUntil([&] { return std::abs(accounts->LocalAccounts().Read(*marked).DynamicEquity - 3134148) < 0.005; }))
            << "the system marks at the tick: " << accounts->LocalAccounts().Read(*local).DynamicEquity;
    }

    // Day 1 of the demo desk's account 10002 (an open day whose next weekday
    // is open too: the workstation's calendar holds every weekday): IF bought
    // to open on the workstation's exchange, the counter told, and the day's
    // close and settlement stored; then the workstation started on day 2.
    // Where day 1's close is stored, and how day 2 begins.
    enum class CloseStored { Both, CounterOnly, Nowhere };
    // Day2::LeftRunningIntoSaturday: day 1 is an open Friday, the desk left
    // running into the Saturday after it.
    enum class Day2 { Restart, LeftRunning, LeftRunningIntoSaturday };
    void HoldIntoTheNextDay(const DemoQuote*& future, double price, int32_t quantity, double settlement,
                            CloseStored stored = CloseStored::Both, Day2 day2 = Day2::Restart,
                            double lastMark = 0)
    {
        QDate day1 = QDate::currentDate();
        const bool saturday = day2 == Day2::LeftRunningIntoSaturday;
        const auto nextWeekday = [saturday](const QDate& d) {
            return d.addDays(d.dayOfWeek() == Qt::Friday && !saturday ? 3 : 1);
        };
        while (!(DemoOpenDay(day1) && (saturday ? day1.dayOfWeek() == Qt::Friday : DemoOpenDay(nextWeekday(day1)))))
            day1 = day1.addDays(1);
        firstDay = day1;
        const auto ymd = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")).toInt(); };
        SetToday(ymd(day1));
        ASSERT_NO_FATAL_FAILURE(StartAgain());
        future = DemoIndexFuture("000300.SH");
        ASSERT_NE(future, nullptr);
        ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Buy, OF_Open, price, quantity), OS_Filled);
        QueryAndCompare(6, 3);
        if (lastMark > 0) {
            // The day's last tick marks both sides; the workstation stores its mark.
            ASSERT_NO_FATAL_FAILURE(PushMark(future->instrument, lastMark));
            AccountManager* accounts = AccountManager::Instance();
            const LineCost before = accounts->ReadLineCost(10002, future->instrument, PS_LongSpeculation);
            ASSERT_TRUE(PumpUntil([&] {
                return accounts->ReadLineCost(10002, future->instrument, PS_LongSpeculation).mark == lastMark;
            })) << "marked at " << before.mark;
            SaveMovedMarks();
        }
        if (stored != CloseStored::Nowhere) {
            ASSERT_NO_FATAL_FAILURE(StoreClose(day1, future->code, settlement, stored == CloseStored::Both));
        }
        SetToday(ymd(nextWeekday(day1)));
        if (day2 == Day2::Restart) {
            ASSERT_NO_FATAL_FAILURE(StartAgain());
        }
    }
    QDate firstDay;

    // IF trades a night session too (21:00-02:30), on both sides: its
    // product's 交易时间段 in the workstation's info_type (read at its next
    // start) and in the counter's.
    void NightSessionOnBothSides()
    {
        const QString connection = QStringLiteral("demo_counter_hours");
        {
            QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            server.setDatabaseName(desk.DataFile());
            ASSERT_TRUE(server.open());
            for (QSqlDatabase db : {server, GetDatabase()->Connection()}) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("update info_type set TradingTime=? where ClassCode='F_IF'"));
                q.addBindValue(QStringLiteral("9:30-11:30,13:00-15:00,21:00-02:30"));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                ASSERT_EQ(q.numRowsAffected(), 1);
            }
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // IF's night session on both sides, the workstation started again; the
    // IF future it trades.
    void StartWithNightSession(const DemoQuote*& future)
    {
        ASSERT_NO_FATAL_FAILURE(NightSessionOnBothSides());
        ASSERT_NO_FATAL_FAILURE(StartAgain());
        future = DemoIndexFuture("000300.SH");
        ASSERT_NE(future, nullptr);
    }

    // The futures fund of 10002 as the counter answered the last query.
    Fund CounterFutures() const
    {
        std::vector<Fund> funds;
        AccountManager::Instance()->CounterAccounts().CopyFunds(funds);
        for (const Fund& f : funds)
            if (f.Account == 10002 && f.AccountType == AT_Futures)
                return f;
        ADD_FAILURE() << "the counter sent no futures fund of 10002";
        return Fund();
    }

    std::vector<int32_t> ReceivedFills()
    {
        std::vector<int32_t> numbers;
        for (const DeskReceived& r : desk.Server().Received())
            if (r.type == 10 && r.subtype == 10 && r.payload.size() == static_cast<int>(sizeof(Trade))) {
                Trade t;
                std::memcpy(&t, r.payload.constData(), sizeof t);
                numbers.push_back(t.TradeNo);
            }
        return numbers;
    }

    NetTest::DeskFixture desk;
    std::unique_ptr<ClientEnv> env;
    PanelComparePosition* window = nullptr;
};

const QStringList kFundColumns = {"交易账号", "资金类型", "柜台权益", "系统权益", "权益差值"};

// The counter holds what the demo accounts hold: the comparison shows the two
// differences the demo means to show (a futures equity of 2,050,000 against
// 2,000,000 in 10001, 500 shares of 000001 against 300) and nothing else.
// Orders of the workstation's own exchange reach the counter when they fill:
// a working order moves nothing there, a filled one moves both sides alike.
TEST_F(DemoCounter, HoldsWhatTheDemoAccountsHoldAndBooksEveryLocalFill)
{
    QueryAndCompare(6, 2);
    // 资金余额对账: 交易账号, 资金类型, 柜台权益, 系统权益, 权益差值.
    EXPECT_EQ(TableRows(window->tableWidget_fund, 5),
              (QStringList{"10001|股票|1,000,000.00|1,000,000.00|0.00",
                           "10001|期货|2,050,000.00|2,000,000.00|50,000.00",
                           "10002|股票|5,000,000.00|5,000,000.00|0.00", "10002|期货|3,000,000.00|3,000,000.00|0.00",
                           "20001|股票|2,000,000.00|2,000,000.00|0.00", "20001|期货|2,000,000.00|2,000,000.00|0.00"}));
    // 证券余额对账: 交易账号, 持仓类型, 证券代码, 柜台持仓量, 系统持仓量, 差值.
    EXPECT_EQ(TableRows(window->tableWidget_position, 6),
              (QStringList{"10001|股票|600000|1,000|1,000|0", "10001|股票|000001|500|300|200"}));

    // Buy 100 600000.SH at 6.65 in 10001: working, then filled at 6.65; then
    // sell 300 at 6.70; then sell 2 IF at 3,502.80 to open.
    const INSTRUMENT pufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    auto order = [](INSTRUMENT instrument, uint8_t direction, double price, int32_t quantity) {
        Order o;
        o.Account = 10001;
        o.Instrument = instrument;
        o.Direction = direction;
        o.Offset = OF_Open;
        o.Price = price;
        o.Quantity = quantity;
        return o;
    };
    desk.Server().ClearReceived();
    Order buy = order(pufa, Side_Buy, 6.65, 100);
    MockSubmitOrder(buy);
    ASSERT_EQ(buy.Status, OS_Reported);
    QueryAndCompare(6, 2);
    EXPECT_EQ(Cell(window->tableWidget_position, 0, 3), "1,000") << "a working order is no fill";
    for (const DeskReceived& r : desk.Server().Received())
        EXPECT_NE(r.type, 10) << "nothing is reported before a fill";

    // 100 x 6.65 = 665.00 paid and 665 x 0.0003 = 0.1995 of fee, booked
    // 0.20: 1,000,000.00 - 665.20 = 999,334.80 on both sides; 1,000 + 100 =
    // 1,100 shares.
    MockOrderSuccess(buy);
    ASSERT_EQ(buy.Status, OS_Filled);
    QueryAndCompare(6, 2);
    EXPECT_EQ(TableRows(window->tableWidget_position, 6),
              (QStringList{"10001|股票|600000|1,100|1,100|0", "10001|股票|000001|500|300|200"}));
    EXPECT_EQ(TableRows(window->tableWidget_fund, 5)[0], "10001|股票|999,334.80|999,334.80|0.00");

    // 300 x 6.70 = 2,010.00 received, 0.60 of fee: 999,334.80 + 2,009.40 =
    // 1,001,344.20; 1,100 - 300 = 800 shares.
    Order sell = order(pufa, Side_Sell, 6.70, 300);
    sell.Offset = OF_Close;
    MockSubmitOrder(sell);
    MockOrderSuccess(sell);
    // A futures fill opens its short slot on both sides; it moves the futures
    // equity by its fee alone (margin is taken from what is free), 2 x
    // 3,502.8 x 300 x 0.00005 = 105.084, booked 105.08, so the intended
    // difference of 50,000 stays the only one.
    Order hedge = order(future->instrument, Side_Sell, 3502.8, 2);
    MockSubmitOrder(hedge);
    MockOrderSuccess(hedge);
    ASSERT_EQ(hedge.Status, OS_Filled);
    QueryAndCompare(6, 3);
    EXPECT_EQ(TableRows(window->tableWidget_position, 6),
              (QStringList{"10001|股票|600000|800|800|0", "10001|股票|000001|500|300|200",
                           "10001|空仓投机|" + QString::fromUtf8(future->code).left(6) + "|2|2|0"}));
    EXPECT_EQ(TableRows(window->tableWidget_fund, 5).mid(0, 2),
              (QStringList{"10001|股票|1,001,344.20|1,001,344.20|0.00",
                           "10001|期货|2,049,894.92|1,999,894.92|50,000.00"}));

    // 先平: a buy of 3 against the 2 short closes them and opens 1 long, as
    // one order, on both sides alike.
    Order closeFirst = order(future->instrument, Side_Buy, 3502.8, 3);
    closeFirst.Offset = OF_CloseOldFirst;
    MockSubmitOrder(closeFirst);
    MockOrderSuccess(closeFirst);
    ASSERT_EQ(closeFirst.Status, OS_Filled);
    QueryAndCompare(6, 4);
    const QString code = QString::fromUtf8(future->code).left(6);
    EXPECT_EQ(TableRows(window->tableWidget_position, 6),
              (QStringList{"10001|股票|600000|800|800|0", "10001|股票|000001|500|300|200",
                           "10001|多仓投机|" + code + "|1|1|0", "10001|空仓投机|" + code + "|0|0|0"}));
}

// A manual deal (手工补成交) is a fill the counter made and the system missed:
// it is never told to the counter again.
TEST_F(DemoCounter, AManualDealIsNotBookedTwice)
{
    desk.Server().ClearReceived();
    Trade deal;
    deal.TradeNo = 900001;
    deal.OrderId = 900001;
    deal.Account = 10001;
    deal.Instrument = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    deal.Direction = Side_Buy;
    deal.Offset = OF_Open;
    deal.MatchedQuantity = 100;
    deal.MatchedPrice = 6.65;
    ASSERT_TRUE(ApplyManualTrade(deal));
    const INSTRUMENT pufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    Order buy;
    buy.Account = 10001;
    buy.Instrument = pufa;
    buy.Direction = Side_Buy;
    buy.Offset = OF_Open;
    buy.Price = 6.60;
    buy.Quantity = 100;  // a whole lot: an exchange takes no buy of 10 shares
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    // The deal paid 665.00 and 0.20 of fee in the system alone, the fill 100 x
    // 6.60 = 660.00 and 0.20 on both sides: the counter 1,000,000.00 - 660.20 =
    // 999,339.80, the system 1,000,000.00 - 665.20 - 660.20 = 998,674.60;
    // 1,000 + 100 shares at the counter, 1,000 + 100 + 100 in the system.
    QueryAndCompare(6, 2);
    EXPECT_EQ(TableRows(window->tableWidget_fund, 5)[0], "10001|股票|999,339.80|998,674.60|665.20");
    EXPECT_EQ(TableRows(window->tableWidget_position, 6)[0], "10001|股票|600000|1,100|1,200|-100");
    int reported = 0;
    for (const DeskReceived& r : desk.Server().Received())
        reported += r.type == 10 && r.subtype == 10;
    EXPECT_EQ(reported, 1);
}

// The counter books each local fill once, by its number: a report repeated
// (a resend after a lost link) changes nothing there. A fill made while the
// link is down waits on the workstation and is booked once the link is back.
TEST_F(DemoCounter, BooksARepeatedFillOnceAndAFillMadeWhileTheLinkWasDown)
{
    // 100 x 6.65 = 665.00 and 0.20 of fee: 999,334.80 and 1,100 shares on
    // both sides, the report sent twice.
    const Order first = BuyFilled(6.65, 100);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(first.OrderId, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    env->App().ReportLocalFill(entry.trades[0]);
    QueryAndCompare(6, 2);
    EXPECT_EQ(TableRows(window->tableWidget_position, 6)[0], "10001|股票|600000|1,100|1,100|0");
    EXPECT_EQ(TableRows(window->tableWidget_fund, 5)[0], "10001|股票|999,334.80|999,334.80|0.00");

    // The link drops; 200 x 6.60 = 1,320.00 fill meanwhile, 0.40 of fee:
    // 998,014.40 and 1,300 shares in the system alone.
    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !env->App().IsConnected(); }));
    const Order second = BuyFilled(6.60, 200);
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(second.OrderId, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    const int32_t waited = entry.trades[0].TradeNo;
    // Back and logged in again: the waiting fill reaches the counter once. The
    // link counts as logged in just before the waiting fills go: the query
    // waits until the server has the fill.
    env->App().Login();
    ASSERT_TRUE(PumpUntil([this, waited] {
        const std::vector<int32_t> fills = ReceivedFills();
        return std::find(fills.begin(), fills.end(), waited) != fills.end();
    }));
    QueryAndCompare(6, 2);
    EXPECT_EQ(TableRows(window->tableWidget_position, 6)[0], "10001|股票|600000|1,300|1,300|0");
    EXPECT_EQ(TableRows(window->tableWidget_fund, 5)[0], "10001|股票|998,014.40|998,014.40|0.00");
}

// A fill made while the link is down outlives a restart of the workstation:
// the day store keeps it, and the login of the new run (a new application
// over the same database) sends the day's fills to the counter, which books
// the one it missed once and the one it booked before not again.
TEST_F(DemoCounter, AFillThatWaitedIsBookedOnceAfterARestart)
{
    // 100 x 6.65 = 665.00 and 0.20 of fee booked on both sides: 999,334.80
    // and 1,100 shares.
    BuyFilled(6.65, 100);
    QueryAndCompare(6, 2);
    ASSERT_EQ(TableRows(window->tableWidget_position, 6)[0], "10001|股票|600000|1,100|1,100|0");

    // The link drops, 200 x 6.60 = 1,320.00 fills meanwhile, and the
    // workstation stops before the link is back.
    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !env->App().IsConnected(); }));
    BuyFilled(6.60, 200);
    env->Restart();
    desk.Server().ClearReceived();
    env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
    env->App().Login();
    ASSERT_TRUE(env->WaitConnected());
    ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
    env->App().InitAfterLogin();

    // 1,000 + 100 + 200 = 1,300 shares and 1,000,000.00 - 665.20 - 1,320.40
    // = 998,014.40 on both sides: the first fill not booked twice.
    QueryAndCompare(6, 2);
    EXPECT_EQ(TableRows(window->tableWidget_position, 6)[0], "10001|股票|600000|1,300|1,300|0");
    EXPECT_EQ(TableRows(window->tableWidget_fund, 5)[0], "10001|股票|998,014.40|998,014.40|0.00");
    int reported = 0;
    for (const DeskReceived& r : desk.Server().Received())
        reported += r.type == 10 && r.subtype == 10;
    EXPECT_EQ(reported, 1) << "the fill that waited, once; the one the counter answered before not again";
}

// The counter books a close-first (先平) fill as the exchange split it at
// acceptance, not by what the counter holds when the fill comes: with 2 IF
// short at both, a close of 1 working froze one of them, so a buy 先平 of 3
// closed 1 and opened 2. The counter then holds 2 - 1 = 1 short and 2 long
// (split by its holdings it would hold 0 short and 3 - 2 = 1 long).
TEST_F(DemoCounter, BooksACloseFirstFillAsTheExchangeSplitIt)
{
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    const QString code = QString::fromUtf8(future->code).left(6);
    Order open;
    open.Account = 10001;
    open.Instrument = future->instrument;
    open.Direction = Side_Sell;
    open.Offset = OF_Open;
    open.Price = 3502.8;
    open.Quantity = 2;
    MockSubmitOrder(open);
    MockOrderSuccess(open);
    ASSERT_EQ(open.Status, OS_Filled);
    QueryAndCompare(6, 3);
    ASSERT_EQ(CounterHolding("空仓投机", code), "2");

    env->App().ReportLocalFill(
        LocalFill(700001, 10001, future->instrument, Side_Buy, OF_CloseOldFirst, 3500.0, 3), 1);
    QueryAndCompare(6, 4);
    EXPECT_EQ(CounterHolding("空仓投机", code), "1");
    EXPECT_EQ(CounterHolding("多仓投机", code), "2");
    // Sent as its two parts, the closing one first, under the fill's number.
    int parts = 0;
    for (const DeskReceived& r : desk.Server().Received())
        if (r.type == 10 && r.subtype == 10) {
            Trade t;
            std::memcpy(&t, r.payload.constData(), sizeof t);
            if (t.TradeNo == 700001) {
                EXPECT_EQ(int(t.Offset), parts == 0 ? int(OF_Close) : int(OF_Open));
                ++parts;
            }
        }
    EXPECT_EQ(parts, 2);

    // The same fill again, whole (the day's fills after a restart): nothing
    // booked twice.
    env->App().ReportLocalFill(
        LocalFill(700001, 10001, future->instrument, Side_Buy, OF_CloseOldFirst, 3500.0, 3));
    QueryAndCompare(6, 4);
    EXPECT_EQ(CounterHolding("空仓投机", code), "1");
    EXPECT_EQ(CounterHolding("多仓投机", code), "2");
}

// The simulated exchange hands its own split on: the system holds 1 short
// (2 sold to open, 1 bought back in a manual deal the counter does not book),
// the counter 2. A buy 先平 of 3 closes 1 and opens 2 in the system, and the
// counter books it so: 2 - 1 = 1 short, 2 long (by its own holdings it would
// close 2 and open 1).
TEST_F(DemoCounter, TheExchangesCloseFirstSplitReachesTheCounter)
{
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    const QString code = QString::fromUtf8(future->code).left(6);
    auto order = [&](uint8_t direction, uint8_t offset, double price, int32_t quantity) {
        return FillOnExchange(10001, future->instrument, direction, offset, price, quantity);
    };
    ASSERT_EQ(order(Side_Sell, OF_Open, 3502.8, 2), OS_Filled);
    Trade deal = LocalFill(900101, 10001, future->instrument, Side_Buy, OF_Close, 3500.0, 1);
    ASSERT_TRUE(ApplyManualTrade(deal));
    QueryAndCompare(6, 3);
    ASSERT_EQ(CounterHolding("空仓投机", code), "2");

    ASSERT_EQ(order(Side_Buy, OF_CloseOldFirst, 3503.0, 3), OS_Filled);
    QueryAndCompare(6, 4);
    EXPECT_EQ(CounterHolding("空仓投机", code), "1");
    EXPECT_EQ(CounterHolding("多仓投机", code), "2");
}

// A day of futures fills in 10002 on the workstation's own exchange, then
// one tick of the contract: both sides mark at it, and 柜台比对 shows no
// 权益差值 on the futures row; the counter's 占用保证金 and 可用资金 are the
// system's. By hand (IF: 300 a point, margin 12 %): buy 2 at 3,400 (2 x
// 3,400 x 300 x 0.12 = 244,800 taken); sell 1 at 3,600 (+200 x 300 = 60,000,
// 122,400 back); sell 3 先平 at 3,550: 1 closed (+150 x 300 = 45,000, 122,400
// back), 2 short opened (2 x 3,550 x 300 x 0.12 = 255,600 taken); the tick at
// 3,500: the 2 short gain 50 x 600 = 30,000. Fees (0.00005 of the amount,
// 0.0003 closing today's): 102.00 + 324.00 + 319.50 + 106.50 = 852.00.
// 动态权益 3,000,000 + 60,000 + 45,000 + 30,000 - 852 = 3,134,148; 可用
// 3,134,148 - 255,600 = 2,878,548.
TEST_F(DemoCounter, FuturesEquityReconcilesAtOneMark)
{
    const DemoQuote* future = nullptr;
    Fund* local = nullptr;
    ASSERT_NO_FATAL_FAILURE(FuturesDayMarkedAt3500(future, local));
    AccountManager* accounts = AccountManager::Instance();

    QueryAndCompare(6, 4);
    const QStringList rows = TableRows(window->tableWidget_fund, 5);
    EXPECT_TRUE(rows.contains("10002|期货|3,134,148.00|3,134,148.00|0.00")) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows.contains("10002|股票|5,000,000.00|5,000,000.00|0.00")) << rows.join(' ').toStdString();
    const Fund counter = CounterFutures();
    const Fund system = accounts->LocalAccounts().Read(*local);
    EXPECT_NEAR(counter.Margin, 255600, 1e-6);
    EXPECT_NEAR(system.Margin, 255600, 1e-6);
    EXPECT_NEAR(counter.Available, 2878548, 1e-6);
    EXPECT_NEAR(system.Available, 2878548, 1e-6);
    EXPECT_NEAR(counter.Balance, 3104148, 1e-6) << "静态权益 + 平仓盈亏 - 手续费";
    EXPECT_NEAR(system.Balance, 3104148, 1e-6) << "静态权益 + 平仓盈亏 - 手续费";
}

// A fill made while fills wait for the link goes after them: one made as the
// link logs in (before the waiting ones went) does not overtake them.
TEST_F(DemoCounter, AFillNeverOvertakesTheFillsThatWait)
{
    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !env->App().IsConnected(); }));
    const INSTRUMENT pufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    env->App().ReportLocalFill(LocalFill(700011, 10001, pufa, Side_Buy, OF_Open, 6.65, 100));
    desk.Server().ClearReceived();
    // The login's answer is heard before the waiting fills go: a fill made
    // then is the later one.
    DispatchTargets::LoginResult().Install([this, pufa](const ZebOTCRspInfo&) {
        env->App().ReportLocalFill(LocalFill(700012, 10001, pufa, Side_Sell, OF_Close, 6.70, 100));
    });
    env->App().Login();
    ASSERT_TRUE(PumpUntil([this] { return ReceivedFills().size() >= 2; }));
    DispatchTargets::LoginResult().Clear();
    const std::vector<int32_t> sent = ReceivedFills();
    const auto first = std::find(sent.begin(), sent.end(), 700011);
    const auto second = std::find(sent.begin(), sent.end(), 700012);
    ASSERT_NE(first, sent.end());
    ASSERT_NE(second, sent.end());
    EXPECT_LT(first - sent.begin(), second - sent.begin());
}

// Two workstations of one user number their fills alike: the counter books
// each workstation's own, and one workstation's fill again (after its
// restart) not twice. Workstation 1 buys 100 at 6.65, workstation 2 under
// the same number 200 at 6.60: 1,000 + 100 + 200 = 1,300 shares and
// 1,000,000.00 - 665.20 - 1,320.40 = 998,014.40 at the counter (fees 0.20
// and 0.40).
TEST_F(DemoCounter, TwoWorkstationsOfOneUserAreBothBooked)
{
    const Order first = BuyFilled(6.65, 100);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(first.OrderId, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    Trade other = entry.trades[0];
    other.MatchedQuantity = 200;
    other.MatchedPrice = 6.60;
    for (int run = 0; run < 2; ++run) {
        // The second run: the other workstation started again.
        auto station = Workstation("demo", "demo123", "02-00-00-00-00-02");
        ASSERT_NE(station, nullptr);
        ASSERT_TRUE(SendAndWait(*station, 10, 10, {Bytes(other)}, "demo", "demo123", "02-00-00-00-00-02"));
    }
    QueryAndCompare(6, 2);
    EXPECT_EQ(CounterHolding("股票", "600000"), "1,300");
    EXPECT_EQ(Cell(window->tableWidget_fund, 0, 2), "998,014.40");
}

// The counter books only fills of the accounts the logged-in user holds
// there: trader2 holds none, and his fill of the demo user's 10001 is refused
// (nothing booked for him, nothing for the demo user). The workstation sends
// no fill of an account that is not the user's.
TEST_F(DemoCounter, AFillOfAnotherUsersAccountIsRefused)
{
    auto station = Workstation("trader2", "trader2pw", "02-00-00-00-00-03");
    ASSERT_NE(station, nullptr);
    const INSTRUMENT pufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    CounterQuery query;
    query.Account = 10001;
    query.Kind = 0;
    ASSERT_TRUE(SendAndWait(*station, 10, 10, {Bytes(LocalFill(700021, 10001, pufa, Side_Buy, OF_Open, 6.65, 100))},
                            "trader2", "trader2pw", "02-00-00-00-00-03"));
    ASSERT_TRUE(SendAndWait(*station, 9, 1, {Bytes(query)}, "trader2", "trader2pw", "02-00-00-00-00-03"));
    EXPECT_TRUE(station->OfKind(9, 5).empty()) << "nothing booked under trader2";

    desk.Server().ClearReceived();
    env->App().ReportLocalFill(LocalFill(700022, 99999, pufa, Side_Buy, OF_Open, 6.65, 100));
    // Nor of the day's fills on this workstation that another user made
    // (another user's fills that waited when the logins changed included).
    RecordDayTrade(LocalFill(700023, 99999, pufa, Side_Buy, OF_Open, 6.65, 100), true);
    env->App().QueueDayFillsForCounter();
    QueryAndCompare(6, 2);
    EXPECT_EQ(CounterHolding("股票", "600000"), "1,000");
    EXPECT_TRUE(ReceivedFills().empty()) << "a fill of account 99999 is not the demo user's to send";
}

// A fill sent just before the link drops may never have been read: the next
// login sends it again, and the counter books it once. 100 x 6.65 = 665.00
// and 0.20 of fee: 1,100 shares and 999,334.80 at the counter.
TEST_F(DemoCounter, AFillSentBeforeTheLinkDroppedGoesAgainAndIsBookedOnce)
{
    // The counter's answer is lost with the link.
    ASSERT_TRUE(desk.Server().SetChaos(QStringLiteral("delay:10/12:600000")));
    const Order bought = BuyFilled(6.65, 100);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(bought.OrderId, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    ASSERT_TRUE(desk.Server().WaitForReceived(10, 10, 5000));
    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !env->App().IsConnected(); }));
    desk.Server().ClearReceived();
    env->App().Login();
    ASSERT_TRUE(PumpUntil([this] {
        OTCClient* link = env->App().MainLink();
        return link && link->IsLoggedIn();
    }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<int32_t> sent = ReceivedFills();
        return std::find(sent.begin(), sent.end(), entry.trades[0].TradeNo) != sent.end();
    })) << "sent again after the drop";
    QueryAndCompare(6, 2);
    EXPECT_EQ(CounterHolding("股票", "600000"), "1,100");
    EXPECT_EQ(Cell(window->tableWidget_fund, 0, 2), "999,334.80");
}

// A counter file of the earlier key (user, day, number) keeps what it
// booked: its rows stand for any workstation and part of the fill, so a
// resend of a fill it booked books nothing again. 1,000 shares of 600000
// stay 1,000; a fill it did not book, 50 more, is booked: 1,050.
TEST_F(DemoCounter, ACounterFileOfTheEarlierKeyKeepsWhatItBooked)
{
    const int32_t today = PackedDateTime::NowOnToday().GetDate();
    NetTest::DeskFixture earlier([today](QSqlDatabase& db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE counter_booked_fill (User TEXT NOT NULL, Day INTEGER NOT NULL, TradeNo "
                           "INTEGER NOT NULL, PRIMARY KEY (User, Day, TradeNo))"));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into counter_booked_fill values ('demo', %1, 700031)").arg(today)));
    });
    ASSERT_TRUE(earlier.ok());
    std::unique_ptr<NetTest::RecordingClient> station = earlier.Connect();
    ASSERT_NE(station, nullptr);
    const char* mac = "02-00-00-00-00-04";
    LoginRequest request = MakeLoginRequest("demo", "demo123");
    SetRecordText(request.MacAddress, QByteArray(mac));
    ASSERT_TRUE(station->PushMessageInQueue(0, 4, sizeof request, &request));
    ASSERT_TRUE(NetTest::WaitUntil([&] { return station->OfKind(0, 5).size() == 1; }));

    const INSTRUMENT pufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    CounterQuery query;
    query.Account = 10001;
    query.Kind = 0;
    ASSERT_TRUE(SendAndWait(*station, 10, 10,
                            {Bytes(LocalFill(700031, 10001, pufa, Side_Buy, OF_Open, 6.65, 100)),
                             Bytes(LocalFill(700032, 10001, pufa, Side_Buy, OF_Open, 6.60, 50))},
                            "demo", "demo123", mac));
    ASSERT_TRUE(SendAndWait(*station, 9, 1, {Bytes(query)}, "demo", "demo123", mac));
    const auto lines = station->OfKind(9, 5);
    int32_t held = -1;
    for (const auto& line : lines) {
        Position1 p;
        ASSERT_EQ(line.payload.size(), static_cast<int>(sizeof p));
        std::memcpy(&p, line.payload.constData(), sizeof p);
        if (p.Instrument == pufa)
            held = p.Total;
    }
    EXPECT_EQ(held, 1050);
}

// The counter hears of a fill only once the workstation stored it: a fill
// whose save rolled back never reaches it, neither then nor at the login
// after a restart (the fill was never kept; its order comes back working).
// The counter keeps its 1,000 shares of 600000 and 1,000,000.00.
TEST_F(DemoCounter, AFillWhoseSaveRolledBackNeverReachesTheCounter)
{
    QString error;
    ASSERT_TRUE(TestDb::RefuseWrites(*GetDatabase(), "INSERT", "sim_day_trade", &error)) << error.toStdString();
    desk.Server().ClearReceived();
    BuyFilled(6.65, 100);
    QueryAndCompare(6, 2);
    EXPECT_TRUE(ReceivedFills().empty());
    EXPECT_EQ(CounterHolding("股票", "600000"), "1,000");

    env->Restart();
    DropWaitingDayRecordsForTests();  // what waited in the run ends with it
    env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
    env->App().Login();
    ASSERT_TRUE(env->WaitConnected());
    ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
    env->App().InitAfterLogin();
    QueryAndCompare(6, 2);
    EXPECT_TRUE(ReceivedFills().empty());
    EXPECT_EQ(CounterHolding("股票", "600000"), "1,000");
    EXPECT_EQ(Cell(window->tableWidget_fund, 0, 2), "1,000,000.00");
}

// A login through another adapter (another address and MAC, as a Wi-Fi or a
// VPN gives) is the same workstation: the fills it sends again at the login
// are booked nothing twice. 100 x 6.65 = 665.00 and 0.20 of fee: 1,100
// shares and 999,334.80 at the counter, before and after.
TEST_F(DemoCounter, ALoginThroughAnotherAdapterBooksNothingTwice)
{
    // The counter books the fill, and its answer is lost with the link: the
    // fill goes again at the next login.
    ASSERT_TRUE(desk.Server().SetChaos(QStringLiteral("delay:10/12:600000")));
    const int mark = NetTest::Log::Mark();
    const Order bought = BuyFilled(6.65, 100);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(bought.OrderId, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    ASSERT_TRUE(
        NetTest::Log::WaitFor(mark, QStringLiteral("counter booked local fill %1").arg(entry.trades[0].TradeNo)));

    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !env->App().IsConnected(); }));
    desk.Server().ClearReceived();
    LoginRequest other = MakeLoginRequest("demo", "demo123");
    SetRecordText(other.IpAddress, QByteArray("192.168.7.20"));
    SetRecordText(other.MacAddress, QByteArray("02-00-00-00-07-20"));
    SetRecordText(other.DiskSerial, QByteArray("WD-0720"));
    env->App().SetLoginRequest(other);
    env->App().Login();
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<int32_t> sent = ReceivedFills();
        return std::find(sent.begin(), sent.end(), entry.trades[0].TradeNo) != sent.end();
    })) << "sent again at the login";
    QueryAndCompare(6, 2);
    EXPECT_EQ(CounterHolding("股票", "600000"), "1,100");
    EXPECT_EQ(Cell(window->tableWidget_fund, 0, 2), "999,334.80");
}

// A close-first fill that waited for the link when the workstation stopped
// goes after the restart as the exchange split it, from the day's stored
// fill: the system holds 1 short (2 sold, 1 bought back in a manual deal the
// counter does not book), the counter 2; a buy 先平 of 3 closed 1 and opened
// 2. The counter books 2 - 1 = 1 short and 2 long (split by its own holdings
// it would close 2 and open 1).
TEST_F(DemoCounter, ACloseFirstFillSentAfterARestartIsBookedAsTheExchangeSplitIt)
{
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    const QString code = QString::fromUtf8(future->code).left(6);
    auto order = [&](uint8_t direction, uint8_t offset, double price, int32_t quantity) {
        return FillOnExchange(10001, future->instrument, direction, offset, price, quantity);
    };
    ASSERT_EQ(order(Side_Sell, OF_Open, 3502.8, 2), OS_Filled);
    Trade deal = LocalFill(900111, 10001, future->instrument, Side_Buy, OF_Close, 3500.0, 1);
    ASSERT_TRUE(ApplyManualTrade(deal));
    QueryAndCompare(6, 3);
    ASSERT_EQ(CounterHolding("空仓投机", code), "2");

    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !env->App().IsConnected(); }));
    ASSERT_EQ(order(Side_Buy, OF_CloseOldFirst, 3503.0, 3), OS_Filled);
    env->Restart();
    env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
    env->App().Login();
    ASSERT_TRUE(env->WaitConnected());
    ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
    env->App().InitAfterLogin();
    QueryAndCompare(6, 4);
    EXPECT_EQ(CounterHolding("空仓投机", code), "1");
    EXPECT_EQ(CounterHolding("多仓投机", code), "2");
}

// Both sides marked at different ticks: the counter at the tick it sent
// (3,500), the system at a later price of its own (3,480). 柜台比对 compares
// at the counter's marks and shows each side's: no 权益差值, and 调整 books
// nothing. By hand, the fills of FuturesEquityReconcilesAtOneMark: 静态权益,
// 平仓盈亏 and fees 3,104,148 on both sides; the 2 short opened at 3,550 gain
// 50 x 600 = 30,000 at 3,500 and 70 x 600 = 42,000 at 3,480.
TEST_F(DemoCounter, FuturesEquityComparesAtTheCountersMarks)
{
    const DemoQuote* future = nullptr;
    Fund* local = nullptr;
    ASSERT_NO_FATAL_FAILURE(FuturesDayMarkedAt3500(future, local));
    AccountManager* accounts = AccountManager::Instance();
    std::vector<Fund*> changed;
    ASSERT_TRUE(accounts->MarkPrice(future->instrument, 3480, changed));
    ASSERT_NEAR(accounts->LocalAccounts().Read(*local).DynamicEquity, 3146148, 0.005);

    QueryAndCompare(6, 4);
    const int row = FuturesFundRow();
    ASSERT_GE(row, 0);
    // 柜台权益, 系统权益 at the counter's marks, 权益差值, 调整数量; the marks.
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 2), "3,134,148.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 3), "3,134,148.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 4), "0.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 5), "0.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 7), "30,000.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 8), "42,000.00");

    AdjustSendsAndBooksNothing(row, 4);
}

// The counter takes the margin rate in force today, as the workstation does:
// today's row, else the latest before today; a later row only when there is
// no other. IF at 12 % today, 10 % a year ago, 15 % from next month.
TEST(CounterMargin, TheRateInForceTodayStands)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("counter_margin"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE secu_basic_info (InnerCode INTEGER, SecuCode TEXT, Multiplier REAL)"));
        ASSERT_TRUE(q.exec("INSERT INTO secu_basic_info VALUES (77, 'IF2612', 300)"));
        ASSERT_TRUE(q.exec("INSERT INTO secu_basic_info VALUES (78, 'IC2612', 200)"));
        ASSERT_TRUE(q.exec("CREATE TABLE info_margin (Account INTEGER, Date INTEGER, Instrument TEXT, Margin1 REAL, "
                           "Margin2 REAL)"));
        const QDate today = QDate::currentDate();
        const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); };
        for (const QString& row : {QStringLiteral("(0, %1, 'IF2612.CFE', 0.15, 0)").arg(day(today.addMonths(1))),
                                   QStringLiteral("(0, %1, 'IF2612.CFE', 0.10, 0)").arg(day(today.addYears(-1))),
                                   QStringLiteral("(0, %1, 'IF2612.CFE', 0.12, 0)").arg(day(today)),
                                   QStringLiteral("(0, %1, 'IC2612', 0.18, 0)").arg(day(today.addMonths(2))),
                                   QStringLiteral("(0, %1, 'IC2612', 0.16, 0)").arg(day(today.addMonths(1)))})
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO info_margin VALUES ") + row)) << row.toStdString();
    }
    EXPECT_DOUBLE_EQ(CounterBooks::MarginRate(db, 10002, 77), 0.12);
    EXPECT_DOUBLE_EQ(CounterBooks::MarginRate(db, 10002, 78), 0.16) << "no row in force: the earliest later one";
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("counter_margin"));
}

// The counter takes the fee row in force today too, as the workstation does.
// IF2612's Fee1: 0.00003 a year ago, 0.00005 today, 0.0001 from next month;
// IC2612's: only later rows, the earliest (0.00007) stands. A fill of 1 at
// 4,000 pays 4,000 x 300 x 0.00005 = 60.00 and 4,000 x 200 x 0.00007 = 56.00.
TEST(CounterFees, TheRowInForceTodayStands)
{
    const INSTRUMENT indexFuture = MakeInstrumentId("IF2612", "CFFEX", SECU_FUTURES);
    const INSTRUMENT smallCaps = MakeInstrumentId("IC2612", "CFFEX", SECU_FUTURES);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("counter_fees"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE secu_basic_info (InnerCode INTEGER, SecuCode TEXT, Multiplier REAL)"));
        q.prepare(QStringLiteral("INSERT INTO secu_basic_info VALUES (?, ?, ?)"));
        for (const auto& row : {std::make_tuple(indexFuture, "IF2612", 300), std::make_tuple(smallCaps, "IC2612", 200)}) {
            q.addBindValue(static_cast<qlonglong>(std::get<0>(row)));
            q.addBindValue(QString::fromLatin1(std::get<1>(row)));
            q.addBindValue(std::get<2>(row));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        ASSERT_TRUE(q.exec("CREATE TABLE info_fee (Account INTEGER, Date TEXT, Type INTEGER, Security TEXT, "
                           "Method INTEGER, Fee1 REAL, Fee2 REAL, Fee3 REAL)"));
        const QDate today = QDate::currentDate();
        const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); };
        for (const QString& row :
             {QStringLiteral("(0, '%1', 0, 'IF2612.CFE', 0, 0.0001, 0, 0)").arg(day(today.addMonths(1))),
              QStringLiteral("(0, '%1', 0, 'IF2612.CFE', 0, 0.00003, 0, 0)").arg(day(today.addYears(-1))),
              QStringLiteral("(0, '%1', 0, 'IF2612.CFE', 0, 0.00005, 0, 0)").arg(day(today)),
              QStringLiteral("(0, '%1', 0, 'IC2612', 0, 0.00009, 0, 0)").arg(day(today.addMonths(2))),
              QStringLiteral("(0, '%1', 0, 'IC2612', 0, 0.00007, 0, 0)").arg(day(today.addMonths(1)))})
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO info_fee VALUES ") + row)) << row.toStdString();
    }
    Trade fill;
    fill.Account = 10002;
    fill.MatchedPrice = 4000;
    fill.MatchedQuantity = 1;
    const std::pair<INSTRUMENT, double> cases[] = {{indexFuture, 60.0}, {smallCaps, 56.0}};
    for (const auto& c : cases) {
        fill.Instrument = c.first;
        EXPECT_DOUBLE_EQ(CounterBooks::FillFee(db, fill, 1, 0), c.second) << "instrument " << c.first;
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("counter_fees"));
}

// A fill's fee is booked alike on both sides, from the demo desk's rates: 100
// of 600000 at 6.65 pay 665 x 0.0003 = 0.1995, booked 0.20 (999,334.80); IF
// bought at 3,400 and sold at 3,600 the same day pay 3,400 x 300 x 0.00005 =
// 51.00 and, closing today's, 3,600 x 300 x 0.0003 = 324.00: 3,000,000 +
// 60,000 - 375 = 3,059,625.00.
TEST_F(DemoCounter, AFillsFeeIsBookedAlikeOnBothSides)
{
    BuyFilled(6.65, 100);
    const DemoQuote* future = DemoIndexFuture("000300.SH");
    ASSERT_NE(future, nullptr);
    ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Buy, OF_Open, 3400, 1), OS_Filled);
    ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Sell, OF_Close, 3600, 1), OS_Filled);
    QueryAndCompare(6, 3);
    const QStringList rows = TableRows(window->tableWidget_fund, 5);
    EXPECT_TRUE(rows.contains("10001|股票|999,334.80|999,334.80|0.00")) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows.contains("10002|期货|3,059,625.00|3,059,625.00|0.00")) << rows.join(' ').toStdString();
}

// Two days of the demo desk's account 10002 on both sides, the counter
// settling at its first activity of the new day as the workstation does at
// its first start. By hand (IF: 300 a point, margin 12 %, fee 0.00005 of the
// amount): day 1 from 3,000,000, 1 bought at 3,400 (122,400 taken, 51.00 of
// fee), the day's close and settlement 3,500. Day 2 starts on both sides from
// 3,000,000 - 51 + 30,000 = 3,029,949.00 (期初权益), 3,500 x 300 x 0.12 =
// 126,000 taken; marked at 3,520 both float 20 x 300 = 6,000: 动态权益
// 3,035,949.00, 可用 2,909,949.00; 柜台比对 shows no 权益差值 and 调整 books
// nothing.
TEST_F(DemoCounter, TheNextDayStartsFromTheSettlementOnBothSides)
{
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldIntoTheNextDay(future, 3400, 1, 3500));
    Fund counter;
    Fund system;
    ASSERT_NO_FATAL_FAILURE(CompareDay2At3520(future, counter, system));
    for (const auto& side : {std::make_pair("counter", counter), std::make_pair("system", system)}) {
        const Fund& f = side.second;
        EXPECT_NEAR(f.InitialEquity, 3029949, 0.005) << side.first << ": 期初权益";
        EXPECT_NEAR(f.Margin, 126000, 0.005) << side.first << ": 占用保证金";
        EXPECT_NEAR(f.DynamicEquity, 3035949, 0.005) << side.first << ": 动态权益";
        EXPECT_NEAR(f.Available, 2909949, 0.005) << side.first << ": 可用";
    }
    const int row = FuturesFundRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 2), "3,035,949.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 3), "3,035,949.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 4), "0.00");

    AdjustSendsAndBooksNothing(row, 3);
}


// The counter's fund reply says the day of its line and, apart from it, the
// close its lines settled at: on day 2, day 1 settled at 3,500 on both
// sides, its line is day 2's and its lines settled at day 1, and 柜台比对
// shows day 1 as the one settled day of both.
TEST_F(DemoCounter, TheCountersReplySaysItsSettledDayApartFromItsLinesDay)
{
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldIntoTheNextDay(future, 3400, 1, 3500));
    QueryAndCompare(6, 3);
    const int32_t day1 = firstDay.toString(QStringLiteral("yyyyMMdd")).toInt();
    const Fund counter = CounterFutures();
    EXPECT_EQ(counter.LineDate, GetToday());
    EXPECT_NE(counter.LineDate, day1);
    EXPECT_EQ(counter.SettledDay, day1);
    const int row = FuturesFundRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 9), QString::number(day1));
}

// A 先平 closes the line's earlier contracts first on both sides, though a
// plain close of the financial futures exchange takes today's first. By hand
// (IF: 300 a point, margin 12 %, fee 0.00005 of the amount, 0.0003 closing
// today's): day 1 bought 2 at 3,400 (102.00 of fee), settled at 3,500, so day
// 2 starts from 3,059,898.00. Day 2 buys 1 at 3,520 (52.80; 126,720 taken),
// then sells 2 先平 at 3,530: the 2 earlier close from the settlement, 2 x 30
// x 300 = 18,000 平仓盈亏 at 105.90 of fee, and 1 of today stays (balance
// 3,077,739.30, 126,720 taken); today's first would book 3,000 + 9,000 at
// 317.70 + 52.95 and keep an earlier one. A second 先平 of 2 at 3,530 closes
// today's 1 (+3,000, 317.70) and opens 1 short (52.95; 127,080 taken):
// balance 3,080,368.65.
TEST_F(DemoCounter, ACloseFirstFillClosesTheEarlierContractsFirstOnBothSides)
{
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldIntoTheNextDay(future, 3400, 2, 3500));
    const INSTRUMENT instrument = future->instrument;
    ASSERT_EQ(FillOnExchange(10002, instrument, Side_Buy, OF_Open, 3520, 1), OS_Filled);
    AccountManager* accounts = AccountManager::Instance();
    Fund* local = accounts->LocalAccounts().FindFund(10002, AT_Futures);
    ASSERT_NE(local, nullptr);

    struct Step
    {
        double closeProfit, fees, balance, margin;
        size_t positions;
    };
    const Step steps[] = {{18000, 52.80 + 105.90, 3077739.30, 126720, 3},
                          {21000, 52.80 + 105.90 + 317.70 + 52.95, 3080368.65, 127080, 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.closeProfit);
        ASSERT_EQ(FillOnExchange(10002, instrument, Side_Sell, OF_CloseOldFirst, 3530, 2), OS_Filled);
        QueryAndCompare(6, step.positions);
        const FundDayFigures day = accounts->ReadDayFigures(10002, AT_Futures);
        EXPECT_NEAR(day.closeProfit, step.closeProfit, 0.005) << "system: 平仓盈亏";
        EXPECT_NEAR(day.fees, step.fees, 0.005) << "system: 手续费";
        const Fund counter = CounterFutures();
        EXPECT_NEAR(counter.InitialEquity, 3059898, 0.005) << "counter: 期初权益";
        EXPECT_NEAR(counter.Balance - counter.InitialEquity, step.closeProfit - step.fees, 0.005)
            << "counter: 平仓盈亏 - 手续费";
        for (const auto& side :
             {std::make_pair("counter", counter), std::make_pair("system", accounts->LocalAccounts().Read(*local))}) {
            EXPECT_NEAR(side.second.Balance, step.balance, 0.005) << side.first << ": 静态权益 + 平仓盈亏 - 手续费";
            EXPECT_NEAR(side.second.Margin, step.margin, 0.005) << side.first << ": 占用保证金";
        }
    }
}

// A desk left running across midnight, the workstation and the counter each
// settling at their first activity of day 2 (the workstation's order, the
// counter's booking of its fill). By hand (IF: 300 a point, margin 12 %, fee
// 0.00005 of the amount): day 1 buys 1 at 3,400 (51.00 of fee), settles at
// 3,500; day 2 starts on both sides from 3,029,949.00 (期初权益) and buys 1 at
// 3,520: it costs 1,056,000 (52.80 of fee, 126,720 taken): balance
// 3,029,896.20, margin 126,000 + 126,720 = 252,720. A restart later that day
// settles nothing again: the 3,520 contract keeps its cost.
TEST_F(DemoCounter, ADeskLeftRunningSettlesAtTheFirstActivityOfTheNextDay)
{
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldIntoTheNextDay(future, 3400, 1, 3500, CloseStored::Both, Day2::LeftRunning));
    ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Buy, OF_Open, 3520, 1), OS_Filled);
    AccountManager* accounts = AccountManager::Instance();
    LineCost line = accounts->ReadLineCost(10002, future->instrument, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 1050000 + 1056000, 0.005);
    EXPECT_NEAR(line.todayCost, 1056000, 0.005) << "the new contract at its own cost";
    QueryAndCompare(6, 3);
    const Fund counter = CounterFutures();
    const Fund system = accounts->LocalAccounts().Read(*accounts->LocalAccounts().FindFund(10002, AT_Futures));
    for (const auto& side : {std::make_pair("counter", counter), std::make_pair("system", system)}) {
        EXPECT_NEAR(side.second.InitialEquity, 3029949, 0.005) << side.first << ": 期初权益";
        EXPECT_NEAR(side.second.Balance, 3029896.20, 0.005) << side.first << ": 静态权益 - 手续费";
        EXPECT_NEAR(side.second.Margin, 252720, 0.005) << side.first << ": 占用保证金";
    }
    const int row = FuturesFundRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 4), "0.00");

    ASSERT_NO_FATAL_FAILURE(StartAgain());
    accounts = AccountManager::Instance();
    line = accounts->ReadLineCost(10002, future->instrument, PS_LongSpeculation);
    EXPECT_NEAR(line.cost, 1050000 + 1056000, 0.005) << "a restart on day 2 re-bases nothing";
    const Fund again = accounts->LocalAccounts().Read(*accounts->LocalAccounts().FindFund(10002, AT_Futures));
    EXPECT_NEAR(again.InitialEquity, 3029949, 0.005);
    EXPECT_NEAR(again.Balance, 3029896.20, 0.005);
}

// A desk left running from an open Friday into the Saturday after it settles
// Friday when the date moves on, as a start on Saturday would and as the
// counter does at its first activity: with the figures of
// TheNextDayStartsFromTheSettlementOnBothSides (bought 1 at 3,400, 51.00 of
// fee, settled at 3,500) both sides start Saturday from 3,000,000 - 51 +
// 100 x 300 = 3,029,949.00 (期初权益) with 3,500 x 300 x 0.12 = 126,000
// taken, and 柜台比对 shows Friday as the one settled day of both, no 权益差值.
TEST_F(DemoCounter, ADeskLeftRunningSettlesWhenTheDateMovesOnToAClosedDay)
{
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        HoldIntoTheNextDay(future, 3400, 1, 3500, CloseStored::Both, Day2::LeftRunningIntoSaturday));
    DeskDay::Instance().Check();  // the desk's watch sees the date move on
    QueryAndCompare(6, 3);
    AccountManager* accounts = AccountManager::Instance();
    const Fund counter = CounterFutures();
    const Fund system = accounts->LocalAccounts().Read(*accounts->LocalAccounts().FindFund(10002, AT_Futures));
    for (const auto& side : {std::make_pair("counter", counter), std::make_pair("system", system)}) {
        EXPECT_NEAR(side.second.InitialEquity, 3029949, 0.005) << side.first << ": 期初权益";
        EXPECT_NEAR(side.second.Margin, 126000, 0.005) << side.first << ": 占用保证金";
    }
    const int row = FuturesFundRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 4), "0.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 9), firstDay.toString(QStringLiteral("yyyyMMdd")));
}

// No settlement price of day 1 on either side (a 日行情 that never came), the
// day's last mark 3,480: both keep the line's cost (3,400) and margin
// (122,400) and start day 2 from the balance, 3,000,000 - 51 = 2,999,949.00
// (期初权益), not from the 24,000 floating at the last mark; marked at 3,520
// both float 120 x 300 = 36,000 from the cost: 动态权益 3,035,949.00; no
// 权益差值.
TEST_F(DemoCounter, AMissingSettlementPriceStartsTheDayAlikeOnBothSides)
{
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        HoldIntoTheNextDay(future, 3400, 1, 0, CloseStored::Nowhere, Day2::Restart, 3480));
    Fund counter;
    Fund system;
    ASSERT_NO_FATAL_FAILURE(CompareDay2At3520(future, counter, system));
    for (const auto& side : {std::make_pair("counter", counter), std::make_pair("system", system)}) {
        EXPECT_NEAR(side.second.InitialEquity, 2999949, 0.005) << side.first << ": 期初权益";
        EXPECT_NEAR(side.second.Margin, 122400, 0.005) << side.first << ": 占用保证金";
        EXPECT_NEAR(side.second.DynamicEquity, 3035949, 0.005) << side.first << ": 动态权益";
    }
    ExpectNoEquityDifference();
}

// Day 1's close reached the counter but not the workstation (its 日行情 never
// synchronised): the counter settled at 3,500 and holds 30,000 more in its
// balance. 柜台比对 shows the 30,000 as the settlement it is, and 调整
// refuses it with the reason: nothing sent to the counter, nothing booked.
TEST_F(DemoCounter, AdjustIsRefusedWhileTheSettledDaysDiffer)
{
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldIntoTheNextDay(future, 3400, 1, 3500, CloseStored::CounterOnly));
    QueryAndCompare(6, 3);
    const int row = FuturesFundRow();
    ASSERT_GE(row, 0);
    const QString day1 = firstDay.toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 4), "30,000.00");
    EXPECT_TRUE(Cell(window->tableWidget_fund, row, 9).startsWith(QStringLiteral("结算差：柜台") + day1))
        << Cell(window->tableWidget_fund, row, 9).toStdString();

    desk.Server().ClearReceived();
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        auto* adjust = qobject_cast<QPushButton*>(window->tableWidget_fund->cellWidget(row, 6));
        ASSERT_NE(adjust, nullptr);
        adjust->click();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("两边结算日不同")));
        EXPECT_TRUE(dialogs.Seen()[0].text.contains(day1));
    }
    QueryAndCompare(6, 3);
    for (const DeskReceived& r : desk.Server().Received())
        EXPECT_FALSE(r.type == 8 && r.subtype == 3) << "no fund correction sent";
    QSqlQuery booked(GetDatabase()->Connection());
    ASSERT_TRUE(booked.exec(QStringLiteral("select count(*) from other_fund")));
    ASSERT_TRUE(booked.next());
    EXPECT_EQ(booked.value(0).toInt(), 0) << "no movement booked";
}

// A night fill belongs to the next trading day on both sides: with IF
// trading 21:00-02:30 (NightSessionOnBothSides), the counter settles the
// ended day without it, as the workstation does, the next day being a
// weekday (started anew) or a Friday night's Saturday (the desk left
// running; the fill is Monday's and no Saturday settles it). By hand (IF: 300
// a point, margin 12 %, fee 0.00005 of the amount): day 1 buys 1 at 3,400 by
// day (51.00 of fee), its close settles at 3,500; at 21:30 it buys 1 at
// 3,520 (52.80 of fee, 3,520 x 300 x 0.12 = 126,720 taken). The next day
// starts on both sides from 3,000,000 - 51 + 100 x 300 = 3,029,949.00
// (期初权益; the night's fee is the new day's), balance 3,029,896.20, margin
// 3,500 x 300 x 0.12 + 126,720 = 252,720, 2 held; settled with it, the
// counter would start from 3,023,896.20 (the night's contract -6,000 at
// 3,500) and take 252,000.
// A night that closes: day 1 buys 2 at 3,400 (102.00 of fee), at 21:30 sells
// 1 of them at 3,530. Day 1 settles both at 3,500: 3,000,000 - 102 + 60,000 =
// 3,059,898.00 (期初权益); the close is the new day's, from the settlement:
// 30 x 300 = 9,000 at 0.00005 (52.95), 126,000 given back: balance
// 3,068,845.05, 126,000 taken for the 1 left. Settled with the night, the
// counter would book 39,000 from the cost at 0.0003 (317.70, day 1's
// contract still today's in the night) and start from 3,068,580.30.
struct NightCase
{
    const char* name;
    bool friday;
    int32_t dayLots;   // bought on day 1 at 3,400
    bool nightCloses;  // the night sells 1 at 3,530 to close, else buys 1 at 3,520
    double initialEquity;
    double balance;
    double margin;
    int32_t held;
};

void PrintTo(const NightCase& c, std::ostream* os)
{
    *os << c.name;
}

class DemoCounterNight : public DemoCounter, public ::testing::WithParamInterface<NightCase>
{
};

TEST_P(DemoCounterNight, ANightFillIsTheNextTradingDaysOnBothSides)
{
    const NightCase& c = GetParam();
    const bool friday = c.friday;
    const auto nextOpen = [friday](const QDate& d) { return d.addDays(friday ? 3 : 1); };
    QDate day1 = QDate::currentDate();
    while (!(DemoOpenDay(day1) && DemoOpenDay(nextOpen(day1)) && (day1.dayOfWeek() == Qt::Friday) == friday))
        day1 = day1.addDays(1);
    const QDate day2 = day1.addDays(1);
    SetClock clock(Ymd(day1), At(10, 0));
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithNightSession(future));
    const QString code = QString::fromUtf8(future->code).left(6);
    ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Buy, OF_Open, 3400, c.dayLots), OS_Filled);
    QueryAndCompare(6, 3);
    ASSERT_NO_FATAL_FAILURE(StoreClose(day1, future->code, 3500));
    MoveClockTo(Ymd(day1), At(21, 30));
    if (c.nightCloses)
        ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Sell, OF_Close, 3530, 1), OS_Filled);
    else
        ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Buy, OF_Open, 3520, 1), OS_Filled);
    QueryAndCompare(6, 3);
    ASSERT_EQ(CounterHolding("多仓投机", code), QString::number(c.held));

    SetToday(Ymd(day2));
    if (friday) {
        MoveClockTo(Ymd(day2), At(10, 0));
        DeskDay::Instance().Check();  // the desk's watch sees the date move on
    } else {
        MoveClockTo(Ymd(day2), At(9, 0));
        ASSERT_NO_FATAL_FAILURE(StartAgain());
    }
    QueryAndCompare(6, 3);
    AccountManager* accounts = AccountManager::Instance();
    const Fund counter = CounterFutures();
    const Fund system = accounts->LocalAccounts().Read(*accounts->LocalAccounts().FindFund(10002, AT_Futures));
    for (const auto& side : {std::make_pair("counter", counter), std::make_pair("system", system)}) {
        EXPECT_NEAR(side.second.InitialEquity, c.initialEquity, 0.005) << side.first << ": 期初权益";
        EXPECT_NEAR(side.second.Balance, c.balance, 0.005) << side.first << ": 期初权益 + the night's";
        EXPECT_NEAR(side.second.Margin, c.margin, 0.005) << side.first << ": 占用保证金";
    }
    const QString held = QString::number(c.held);
    EXPECT_TRUE(TableRows(window->tableWidget_position, 6)
                    .contains("10002|多仓投机|" + code + "|" + held + "|" + held + "|0"))
        << TableRows(window->tableWidget_position, 6).join(' ').toStdString();
    const int row = FuturesFundRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 4), "0.00");
    EXPECT_EQ(Cell(window->tableWidget_fund, row, 9), QString::number(Ymd(day1))) << "day 1 settled on both sides";
}

INSTANTIATE_TEST_SUITE_P(
    NextDay, DemoCounterNight,
    ::testing::Values(NightCase{"AWeekday", false, 1, false, 3029949, 3029896.20, 252720, 2},
                      NightCase{"AFridayNightsSaturday", true, 1, false, 3029949, 3029896.20, 252720, 2},
                      NightCase{"AWeekdaysNightClose", false, 2, true, 3059898, 3068845.05, 126000, 1},
                      NightCase{"AFridayNightsCloseOnSaturday", true, 2, true, 3059898, 3068845.05, 126000, 1}),
    [](const ::testing::TestParamInfo<NightCase>& info) { return info.param.name; });

// The counter's answer to a night fill goes to the fill's own record: the
// fill made at 21:30 of day 1 is kept under day 2 (its trading day), and once
// the counter holds it a restart of the workstation that evening sends it no
// more (kept under day 1, the answer would miss the record and the next
// login would send the fill again).
TEST_F(DemoCounter, TheAnswerToANightFillGoesToItsOwnRecord)
{
    QDate day1 = QDate::currentDate();
    while (!(DemoOpenDay(day1) && DemoOpenDay(day1.addDays(1)) && day1.dayOfWeek() != Qt::Friday))
        day1 = day1.addDays(1);
    SetClock clock(Ymd(day1), At(10, 0));
    const DemoQuote* future = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithNightSession(future));
    MoveClockTo(Ymd(day1), At(21, 30));
    desk.Server().ClearReceived();
    ASSERT_EQ(FillOnExchange(10002, future->instrument, Side_Buy, OF_Open, 3520, 1), OS_Filled);
    QueryAndCompare(6, 3);
    ASSERT_EQ(ReceivedFills().size(), 1u) << "the night fill told the counter once";

    desk.Server().ClearReceived();
    MoveClockTo(Ymd(day1), At(21, 40));
    ASSERT_NO_FATAL_FAILURE(StartAgain());
    QueryAndCompare(6, 3);
    EXPECT_TRUE(ReceivedFills().empty()) << "the answered night fill went again at the next login";
    QSqlQuery kept(GetDatabase()->Connection());
    ASSERT_TRUE(kept.exec(QStringLiteral("select TradeDate, ForCounter from sim_day_trade")));
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(kept.value(0).toInt(), Ymd(day1.addDays(1))) << "kept under its trading day";
    EXPECT_EQ(kept.value(1).toInt(), 2) << "answered";
    EXPECT_FALSE(kept.next());
}

} // namespace

namespace {

// The rows the workstation keeps for the counter: (day, number, ForCounter, user).
std::vector<std::tuple<int, int, int, QString>> KeptForCounter()
{
    std::vector<std::tuple<int, int, int, QString>> rows;
    QSqlQuery q(GetDatabase()->Connection());
    if (!q.exec(QStringLiteral("select TradeDate, TradeNo, ForCounter, UserName from sim_day_trade where "
                               "ForCounter<>0 order by TradeDate, TradeNo")))
        ADD_FAILURE() << q.lastError().text().toStdString();
    while (q.next())
        rows.emplace_back(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString());
    return rows;
}

} // namespace

// A fill made while the link was down stays queued under its own user until
// the counter answers it: the login of another user sends nothing of it, the
// next day's take-up keeps it, and the demo user's next login sends it once.
// Once answered nothing goes again: neither it, nor a fill booked before,
// nor one the counter refused (a fill of no quantity). The counter holds
// 1,000 + 100 + 200 = 1,300 shares of 600000.
TEST_F(DemoCounter, AFillMadeWhileTheLinkWasDownGoesUnderItsOwnUserAfterAnotherLoginAndATakeUp)
{
    QDate day1 = QDate::currentDate();
    const auto nextWeekday = [](const QDate& d) { return d.addDays(d.dayOfWeek() == Qt::Friday ? 3 : 1); };
    while (!(DemoOpenDay(day1) && DemoOpenDay(nextWeekday(day1))))
        day1 = day1.addDays(1);
    const auto ymd = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")).toInt(); };
    SetToday(ymd(day1));
    ASSERT_NO_FATAL_FAILURE(StartAgain());
    const INSTRUMENT pufa = MakeInstrumentId("600000", "SSE", SECU_STOCK);

    int mark = NetTest::Log::Mark();
    BuyFilled(6.65, 100);
    env->App().ReportLocalFill(LocalFill(700041, 10001, pufa, Side_Buy, OF_Open, 6.65, 0));
    ASSERT_TRUE(NetTest::Log::WaitFor(mark, QStringLiteral("The counter refused local fill 700041")));
    ASSERT_TRUE(PumpUntil([] {
        const auto rows = KeptForCounter();
        return rows.size() == 1 && std::get<2>(rows[0]) == 2;
    })) << "the booked fill answered";

    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !env->App().IsConnected(); }));
    const Order waiting = BuyFilled(6.60, 200);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(waiting.OrderId, entry));
    ASSERT_EQ(entry.trades.size(), 1u);
    const int32_t waited = entry.trades[0].TradeNo;

    // A user registered since logs in: nothing of demo's goes under him.
    {
        const QString connection = QStringLiteral("demo_counter_register");
        {
            QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            server.setDatabaseName(desk.DataFile());
            ASSERT_TRUE(server.open());
            QSqlQuery q(server);
            q.prepare(QStringLiteral("INSERT INTO account_user_login (UserID, UserName, password, Disabled, "
                                     "UserKind, Account) VALUES ('13900000041', '13900000041', ?, '0', 1, 20002)"));
            q.addBindValue(*Md5Hex(QByteArray("newpass-41")));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    desk.Server().ClearReceived();
    ASSERT_NO_FATAL_FAILURE(LogInAgain("13900000041", "newpass-41"));
    env->App().QueryCounterDeals(10001);
    ASSERT_TRUE(desk.Server().WaitForReceived(9, 3, 5000));
    EXPECT_TRUE(ReceivedFills().empty()) << "a fill of demo's sent under the registered user";

    // The next day is taken up on the running desk: the fill the counter
    // never answered stays, under demo; the answered one goes with its day.
    SetToday(ymd(nextWeekday(day1)));
    DeskDay::Instance().Check();
    ASSERT_EQ(SimulatedRunningDay(), ymd(nextWeekday(day1)));
    EXPECT_EQ(KeptForCounter(), (std::vector<std::tuple<int, int, int, QString>>{
                                    std::make_tuple(ymd(day1), waited, 1, QStringLiteral("demo"))}));

    // demo logs in again: the fill goes, once, and the counter answers it.
    // Its row reads answered, or is gone already when the answer came before
    // this login's start cleared the day before's answered rows.
    desk.Server().ClearReceived();
    mark = NetTest::Log::Mark();
    ASSERT_NO_FATAL_FAILURE(LogInAgain("demo", "demo123"));
    ASSERT_TRUE(NetTest::Log::WaitFor(mark, QStringLiteral("The counter holds local fill %1").arg(waited)))
        << "answered";
    ASSERT_TRUE(PumpUntil([&] {
        const auto rows = KeptForCounter();
        return rows.empty() || rows == std::vector<std::tuple<int, int, int, QString>>{
                                           std::make_tuple(ymd(day1), waited, 2, QStringLiteral("demo"))};
    })) << "answered, not waiting";
    EXPECT_EQ(ReceivedFills(), (std::vector<int32_t>{waited}));
    QueryAndCompare(6, 2);
    EXPECT_EQ(CounterHolding("股票", "600000"), "1,300");

    // A login once answered sends nothing again.
    desk.Server().ClearReceived();
    mark = NetTest::Log::Mark();
    ASSERT_NO_FATAL_FAILURE(LogInAgain("demo", "demo123"));
    env->App().QueryCounterDeals(10001);
    ASSERT_TRUE(desk.Server().WaitForReceived(9, 3, 5000));
    EXPECT_TRUE(ReceivedFills().empty());
    EXPECT_FALSE(NetTest::Log::Contains(mark, QStringLiteral("waiting local fills sent to the counter")));
    EXPECT_TRUE(KeptForCounter().empty()) << "the answered fill of the day before went with the start";
}

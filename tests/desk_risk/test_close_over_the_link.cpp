// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "ClientTestSupport.h"
#include "LineFigures.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/PanelDeskHedge.h"
#include "desk_risk/PanelEvaluation.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "desk_risk/ValuationBooks.h"
#include "foundation/DateNumbers.h"
#include "foundation/PackedDateTime.h"
#include "net/ClientFacade.h"
#include "net/DayCloseFetch.h"
#include "net/DispatchTargets.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/DeskDay.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedDay.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"
#include "support/SetClock.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskFeed.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/RTableWidget.h"

#include "support/ScriptedDialogs.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ClientTest;
using linefigures::TradeFigures;

// The desk server of the run command (its demo market's days, the demo trades
// on its file) and the demo user's workstation over 127.0.0.1, the clock moved
// by the case. One workstation is left running across the day's close: the
// server's feed ticks to 14:59:59, stores the day's closes at 15:00, the
// desk's day ends the session and its fetch brings them over the link. A second
// workstation, on a database of its own, starts at 15:02: the start's
// synchronisation, the login and the trading start, its ticks subscribed from
// the server after its close. Both value every trade of 105 and 107 (DH003 among
// them) and of 134 at the same stored closes.
namespace {

const QStringList kMarketTables = {"secu_basic_info", "vanilla_evaluation", "daily_quote",
                                   "correlation",     "trade_calendar_list", "trade_calendar"};

int32_t Ms(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) * 1000;
}

// What a desk showed at 15:02: the trades of 105 (mode 0) and 107 (mode 1),
// 134's primary book, and what each window's label said was valued.
struct Reading
{
    std::map<std::string, TradeFigures> own;
    std::map<std::string, TradeFigures> clients;
    std::map<std::string, TradeFigures> monitor;
    std::string ownLabel;
    std::string clientLabel;
    std::string monitorLabel;
    double indexClose = 0;  // the 000300.SH tick the desk valued at
};

class CloseOverTheLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        RegisterDeskRiskPanels();
    }
    void TearDown() override
    {
        StopDesk();
        ResetPanelRegistryForTests();
        // The trading start built the demo desk's hedge links.
        HedgeInstrumentMap::Instance().Clear();
    }

    // The program started on a database of its own at `ms` of the day: the
    // start's synchronisation of the market tables, the demo user's login and
    // what follows it, the trading start with both hedge managers.
    void StartDesk(int32_t ms, bool monitor = true)
    {
        clock = std::make_unique<SetClock>(day, ms);
        DropWaitingDayRecordsForTests();
        DeskDay::Instance().ResetForTests();
        DayCloseFetch::Instance().ResetForTests();
        TodaysFixing::ForgetReadCloses();
        ClientOptions options;
        options.port = desk.Server().Port();
        for (const char* file : {"demo_accounts.sql", "demo_trades.sql", "demo_desk_risk.sql"})
            options.fixtures << QStringLiteral("../../../db/") + QLatin1String(file);
        env = std::make_unique<ClientEnv>(options);
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        // The program's saver of synchronised tables: the fetch stores as the start does.
        DispatchTargets::InstallTableSaver(&SaveServerTableData);
        ASSERT_NO_FATAL_FAILURE(Synchronise());
        env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
        env->App().Login();
        ASSERT_TRUE(env->WaitConnected());
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
        env->App().InitAfterLogin();
        // A start after the close asks for the ended day's closes: let the reply land.
        ASSERT_TRUE(PumpUntil([] { return !DayCloseFetch::Instance().Awaiting(); }));
        env->App().StartTrading();
        own = DeskRisk::HedgeManager(0);
        clients = DeskRisk::HedgeManager(1);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(clients, nullptr);
        ASSERT_NE(own->FindTrade("DH003"), nullptr);
        if (!monitor)
            return;
        // 105 and 107 monitoring: the lines' ticks are subscribed at the server.
        DeskHedge::StartMonitoring(*own);
        DeskHedge::StartMonitoring(*clients);
    }

    // The start dialog's synchronisation, table by table, over a link of its own.
    void Synchronise()
    {
        NetTest::RecordingClient client("127.0.0.1", desk.Server().Port());
        client.Connect();
        ASSERT_TRUE(NetTest::WaitUntil([&] { return client.IsConnected(); }));
        ZebOTCRspInfo login;
        ASSERT_TRUE(NetTest::Login(client, "demo", "demo123", &login));
        for (const QString& table : kMarketTables) {
            SCOPED_TRACE(table.toStdString());
            const QString sql =
                SyncStatement(table, SyncStartPoint(table, QDate::currentDate()).value(), kSyncRowLimit);
            QJsonObject reply;
            ASSERT_TRUE(NetTest::RequestTable(client, table, sql, &reply));
            QStringList out;
            ASSERT_TRUE(SaveServerTableData(reply, out)) << out.join(' ').toStdString();
        }
    }

    void StopDesk()
    {
        // The run's managers are never freed (a link may still call them);
        // kept reachable here, the next start makes its own.
        static auto* const finished = new std::vector<HedgeManager_OTC*>;
        for (int mode = 0; mode < 2; ++mode) {
            if (HedgeManager_OTC* manager = DeskRisk::HedgeManager(mode)) {
                manager->SetMonitoring(false);
                finished->push_back(manager);
            }
            DispatchTargets::SetHedgeManager(mode, nullptr);
            DeskRisk::InstallHedgeManager(mode, nullptr);
        }
        own = clients = nullptr;
        monitor.reset();
        DispatchTargets::InstallTableSaver(nullptr);
        DayCloseFetch::Instance().ResetForTests();
        DeskDay::Instance().ResetForTests();
        env.reset();
        clock.reset();
        SysInfoLog::ClearForTests();
    }

    // One second of the server's feed, the desk's clock moved with it.
    void Second(int32_t ms)
    {
        MoveClockTo(day, ms);
        feed.Second(QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms)));
        PumpUntil([] { return false; }, 50);
    }

    // The 000300.SH tick the workstation holds, 0 without one.
    static double IndexLast()
    {
        Tick tick;
        const TickStore* ticks = TickStore::Instance();
        return ticks && ticks->Get(GetInstrumentId("000300.SH"), tick) ? tick.Last : 0;
    }

    // Each line valued at the tick the workstation holds, as a tick of the link
    // values it, once its trades' grids are built.
    static void Value(HedgeManager_OTC& manager)
    {
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<AccountInstrumentHedge*> lines;
            manager.ListLines(lines);
            std::set<INSTRUMENT> underlyings;
            {
                std::lock_guard<std::mutex> guard(manager.Lock());
                for (const AccountInstrumentHedge* line : lines)
                    underlyings.insert(line->Underlying);
            }
            for (INSTRUMENT underlying : underlyings) {
                Tick tick;
                if (!TickStore::Instance()->Get(underlying, tick))
                    continue;
                std::vector<AccountInstrumentHedge*> changed;
                manager.OnTick(tick, 0, changed);
            }
            manager.WaitForQueuedSolves();
        }
    }

    static std::map<std::string, TradeFigures> TradesOf(HedgeManager_OTC& manager)
    {
        std::map<std::string, TradeFigures> out;
        std::vector<AccountInstrumentHedge*> lines;
        manager.ListLines(lines);
        std::lock_guard<std::mutex> guard(manager.Lock());
        std::lock_guard<std::mutex> records(manager.Mutex());
        for (const AccountInstrumentHedge* line : lines)
            for (const Trade_OTC* trade : line->Trades)
                out[trade->tradeNo] = linefigures::FiguresOf(*static_cast<const TradeEval_OTC*>(trade));
        return out;
    }

    Reading Read()
    {
        Reading r;
        r.indexClose = IndexLast();
        Value(*own);
        Value(*clients);
        r.own = TradesOf(*own);
        r.clients = TradesOf(*clients);
        r.ownLabel = DeskRisk::FixingState({own}).toStdString();
        r.clientLabel = DeskRisk::FixingState({clients, own}).toStdString();
        monitor = std::make_unique<PanelEvaluation>();
        ValuationBooks& books = monitor->Books();
        books.StartEvaluation();
        books.WaitForEvaluation();
        monitor->on_pushButton_calc_and_refresh_clicked();
        if (const PDE_Evaluator* primary = books.Primary())
            for (const char* no : {"DC001", "DC002"})
                if (const TradeEval_OTC* record = primary->FindTrade(no))
                    r.monitor[no] = linefigures::FiguresOf(*record);
        if (const QLabel* label = monitor->findChild<QLabel*>(QStringLiteral("fixingLabel")))
            r.monitorLabel = label->text().toStdString();
        return r;
    }

    // The last open day up to today: the demo data's dates run from the date.
    const QDate date = DemoLatestOpenDay(QDate::currentDate());
    const int32_t day = DateToInt(date);
    // Before the server opens its file: its rows end with the day before's closes.
    SetClock serverClock{day, Ms(14, 50, 0)};
    NetTest::DeskFixture desk{[] {
        DeskServerOptions options;
        options.demoMarketDays = true;  // as run.sh starts it
        return options;
    }()};
    DeskFeed feed{desk.Server(), DeskFeedOptions{true, false, true}};
    std::unique_ptr<SetClock> clock;
    std::unique_ptr<ClientEnv> env;
    HedgeManager_OTC* own = nullptr;
    HedgeManager_OTC* clients = nullptr;
    std::unique_ptr<PanelEvaluation> monitor;
};

// The desk server's stored close of `code` on `day`, read from its file.
QString ServerClose(NetTest::DeskFixture& desk, const QString& code, int32_t day)
{
    QString close;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("close_over_the_link"));
        db.setDatabaseName(desk.DataFile());
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select Close from daily_quote where Date = ? and SecuCode = ?"));
            q.addBindValue(QString::number(day));
            q.addBindValue(code);
            if (q.exec() && q.next())
                close = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("close_over_the_link"));
    return close;
}

} // namespace

// A desk started at 15:02, after the desk server stored the day's closes,
// values DH003 and every trade of 105, 107 and 134 at those closes exactly as
// the desk left running across the close does: value, delta, the TTM valued,
// and "收盘后估值：已计入今日收盘及今日观察" in every window of both.
TEST_F(CloseOverTheLink, ADeskStartedAfterTheCloseValuesAsTheDeskLeftRunningAcrossIt)
{
    // Left running: started minutes before the close (a slow start must not run
    // the moved clock past it), the feed ticking to the close.
    ASSERT_NO_FATAL_FAILURE(StartDesk(Ms(14, 50, 0)));
    for (int s = 55; s <= 59; ++s)
        Second(Ms(14, 59, s));
    Second(Ms(15, 0, 0));
    // The server's close of the index is its last tick, stored at 15:00.
    const QString stored = ServerClose(desk, QStringLiteral("000300.SH"), day);
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return IndexLast() == stored.toDouble(); })) << "the feed's last tick";
    // The desk's day ends the session a second later; its fetch brings the closes.
    MoveClockTo(day, Ms(15, 0, 1));
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_TRUE(PumpUntil([] {
        return !DayCloseFetch::Instance().Awaiting() && DayCloseFetch::Instance().Waiting().empty();
    }));
    PumpUntil([] { return false; }, 200);
    {
        QSqlQuery q(GetDatabase()->Connection());
        q.prepare(QStringLiteral("select Close from daily_quote where Date = ? and SecuCode = '000300.SH'"));
        q.addBindValue(QString::number(day));
        ASSERT_TRUE(q.exec() && q.next()) << "the day's closes came over the link";
        EXPECT_EQ(q.value(0).toDouble(), stored.toDouble());
    }
    MoveClockTo(day, Ms(15, 2, 0));
    const Reading left = Read();
    StopDesk();

    // Started afresh at 15:02 on a database of its own.
    ASSERT_NO_FATAL_FAILURE(StartDesk(Ms(15, 2, 0)));
    ASSERT_TRUE(PumpUntil([&] { return IndexLast() == stored.toDouble(); })) << "the server's tick after its close";
    const Reading fresh = Read();

    // Both valued at the server's stored close of the index.
    EXPECT_EQ(left.indexClose, stored.toDouble());
    EXPECT_EQ(fresh.indexClose, stored.toDouble());

    const std::string afterClose = "收盘后估值：已计入今日收盘及今日观察";
    for (const Reading* r : {&left, &fresh}) {
        SCOPED_TRACE(r == &left ? "left running" : "started at 15:02");
        EXPECT_EQ(r->ownLabel, afterClose);
        EXPECT_EQ(r->clientLabel, afterClose);
        EXPECT_EQ(r->monitorLabel, afterClose);
        ASSERT_TRUE(r->own.count("DH003"));
        EXPECT_TRUE(r->own.at("DH003").closeApplied);
        EXPECT_TRUE(std::isfinite(r->own.at("DH003").value));
    }
    struct Window
    {
        const char* name;
        const std::map<std::string, TradeFigures>& left;
        const std::map<std::string, TradeFigures>& fresh;
    };
    for (const Window& w : {Window{"105", left.own, fresh.own}, Window{"107", left.clients, fresh.clients},
                            Window{"134", left.monitor, fresh.monitor}}) {
        SCOPED_TRACE(w.name);
        ASSERT_FALSE(w.fresh.empty());
        ASSERT_EQ(w.left.size(), w.fresh.size());
        for (const auto& entry : w.fresh) {
            SCOPED_TRACE(entry.first);
            ASSERT_TRUE(w.left.count(entry.first));
            linefigures::ExpectSame(w.left.at(entry.first), entry.second);
        }
    }
}

namespace {

QPushButton* ButtonNamed(QWidget* window, const QString& text)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The column of a table by its header, -1 when it has none.
int Column(QTableWidget* table, const QString& header)
{
    for (int c = 0; c < table->columnCount(); ++c)
        if (const QTableWidgetItem* item = table->horizontalHeaderItem(c))
            if (item->text() == header)
                return c;
    return -1;
}

// The row of a table whose column `column` reads `text`, -1 when none does.
int RowOf(QTableWidget* table, int column, const QString& text)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (const QTableWidgetItem* item = table->item(r, column))
            if (item->text() == text)
                return r;
    return -1;
}

} // namespace

// A desk started at 22:48, long after the server stored the day's closes and
// its feed stopped: the user opens 134 and then 105, presses "计算风险指标" and
// "开始监控" in each, and nothing comes over the link but the answers to the
// subscriptions (no tick is fed by hand). 134 shows the server's stored closes
// as 最新价 at its refresh; every line of 105 stands at them with every
// trade valued.
TEST_F(CloseOverTheLink, ADeskStartedLateAfterTheCloseShowsEveryLineAtTheStoredClose)
{
    // The server's day runs to its close with nobody connected.
    for (int s = 58; s <= 59; ++s)
        Second(Ms(14, 59, s));
    Second(Ms(15, 0, 0));
    ASSERT_NO_FATAL_FAILURE(StartDesk(Ms(22, 48, 0), false));
    std::map<INSTRUMENT, double> closes;
    for (const char* code : {"000300.SH", "600000.SH"}) {
        const QString stored = ServerClose(desk, QString::fromLatin1(code), day);
        ASSERT_FALSE(stored.isEmpty()) << code;
        closes[GetInstrumentId(code)] = stored.toDouble();
    }
    ScriptedDialogs dialogs;

    // 134 first, from the main page: its monitor's subscriptions are the
    // only ones; once their answers are in, its refresh shows the closes.
    OpenPanel(134);
    auto* valuation = qobject_cast<PanelEvaluation*>(GetPanel(134));
    ASSERT_NE(valuation, nullptr);
    QPushButton* calcAll = ButtonNamed(valuation, QStringLiteral("计算风险指标"));
    ASSERT_NE(calcAll, nullptr);
    calcAll->click();
    valuation->Books().WaitForEvaluation();
    ButtonStartStop* monitorButton = nullptr;
    for (ButtonStartStop* button : valuation->findChildren<ButtonStartStop*>())
        monitorButton = button;
    ASSERT_NE(monitorButton, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return valuation->Books().BothEvaluated(); }));
    PumpUntil([] { return false; }, 200);
    monitorButton->click();
    ASSERT_TRUE(monitorButton->IsRunning());
    const auto shown = [&] {
        for (QTableWidget* table : valuation->findChildren<QTableWidget*>()) {
            const int code = Column(table, QStringLiteral("标的代码"));
            const int price = Column(table, QStringLiteral("最新价"));
            if (code < 0 || price < 0 || table->rowCount() == 0)
                continue;
            for (const auto& close : closes) {
                const int row = RowOf(table, code, QString::fromLatin1(GetSecuCode2(close.first)));
                if (row < 0 || !table->item(row, price) ||
                    table->item(row, price)->text().remove(QLatin1Char(',')).toDouble() != close.second)
                    return false;
            }
            return true;
        }
        return false;
    };
    const auto answered = [&] {
        for (const auto& close : closes) {
            Tick tick;
            if (!TickStore::Instance()->Get(close.first, tick) || tick.Last != close.second)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(PumpUntil(answered)) << "the server's ticks at its stored closes";
    valuation->on_pushButton_calc_and_refresh_clicked();
    EXPECT_TRUE(shown()) << "134's 最新价";

    // 105, as the user works it.
    OpenPanel(105);
    auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
    ASSERT_NE(hedge, nullptr);
    QPushButton* calc = ButtonNamed(hedge, QStringLiteral("计算风险指标"));
    ASSERT_NE(calc, nullptr);
    dialogs.Button(QMessageBox::Ok);  // "风险矩阵计算完毕"
    calc->click();
    own->WaitForEvaluation();
    PumpUntil([] { return false; }, 200);
    hedge->MonitorButton()->click();
    ASSERT_TRUE(hedge->MonitorButton()->IsRunning());
    // Only the subscriptions' answers come: nothing is fed by hand.
    const auto ownLinesValued = [&] {
        std::vector<AccountInstrumentHedge*> lines;
        own->ListLines(lines);
        std::lock_guard<std::mutex> guard(own->Lock());
        for (const AccountInstrumentHedge* line : lines)
            if (!closes.count(line->Underlying) || line->ValuedLast != closes.at(line->Underlying))
                return false;
        return !lines.empty();
    };
    EXPECT_TRUE(PumpUntil(ownLinesValued)) << "105's lines at the stored closes";
    own->WaitForQueuedSolves();
    PumpUntil([] { return false; }, 200);
    for (const auto& trade : TradesOf(*own)) {
        SCOPED_TRACE(trade.first);
        EXPECT_TRUE(std::isfinite(trade.second.value));
        EXPECT_TRUE(std::isfinite(trade.second.delta));
    }
    std::vector<AccountInstrumentHedge*> lines;
    own->ListLines(lines);
    ASSERT_FALSE(lines.empty());
    hedge->ShowBookLines(lines.front()->Account);
    QTableWidget* underliers = hedge->Underliers();
    const int last = Column(underliers, QStringLiteral("最新价"));
    ASSERT_GE(last, 0);
    ASSERT_GT(underliers->rowCount(), 0);
    for (int r = 0; r < underliers->rowCount(); ++r)
        EXPECT_NE(underliers->item(r, last) ? underliers->item(r, last)->text() : QString(), QStringLiteral("-"))
            << "105's 最新价, row " << r;

}

// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"
#include "RiskWindowsFixture.h"

#include "app/Facade.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/PanelDeskHedge.h"
#include "desk_risk/PanelRiskMonitor.h"
#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/TradeOTC.h"
#include "stores/DeskDay.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/TickStore.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/RTableWidget.h"

#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using TradingTest::kEtf;
using TradingTest::kStock;

namespace {

using riskwindows::ColumnOf;
using riskwindows::Cell;

const int kToday = 20240306;
const int kNextDay = 20240307;
const int32_t kOwnBook = 23;     // "复制一号": the desk's own manager (105)
const int32_t kClientBook = 21;  // "客户一号": the clients' manager (107)

const QString kSession = QStringLiteral("盘中估值：今日收盘未定，今日观察待计");
const QString kAfterClose = QStringLiteral("收盘后估值：已计入今日收盘及今日观察");

QDate DateOf(int yyyymmdd)
{
    return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

// The valuations' clock, moved by the case.
QDateTime clockNow;

// One period of a panel's close watch.
void Fire(QTimer* watch)
{
    ASSERT_NE(watch, nullptr);
    QMetaObject::invokeMethod(watch, "timeout", Qt::DirectConnection);
}

QString LabelText(QWidget* panel)
{
    auto* label = panel->findChild<QLabel*>(QStringLiteral("fixingLabel"));
    return label ? label->text() : QStringLiteral("<no fixing label>");
}

class TodaysCloseTest : public RiskWindowsTest
{
protected:
    void SetUp() override
    {
        RiskWindowsTest::SetUp();
        // The stock hedges through itself: its quantities are shares.
        HedgeInstrumentMap::Instance().Clear();
        clockNow = QDateTime(DateOf(kToday), QTime(10, 0));
        TodaysFixing::SetClock([] { return clockNow; });
        TodaysFixing::SetCloseSource({});
        TodaysFixing::ForgetReadCloses();
    }
    void TearDown() override
    {
        TodaysFixing::SetClock({});
        TodaysFixing::ForgetReadCloses();
        HedgeInstrumentMap::Instance().Clear();
        RiskWindowsTest::TearDown();
    }

    // A call on 600000.SH struck at 10, 100,000 shares, ending 120 open days
    // after today: 121 days counted with today, 120 from today's close.
    Trade_OTC Call(const std::string& no, int32_t book)
    {
        Trade_OTC t = booktest::VanillaCall(no, book, calendar.After(kToday, 120), 120 / 252.0, kStock);
        t.initialPrice = 10;
        t.notional = 1000000;
        t.quantity = 100000;
        set_param(t.values, ParamId::Spot, 10);
        set_param(t.values, ParamId::Strike, 10);
        return t;
    }

    // A close in the daily quotes, as the day's synchronisation brings it.
    static bool StoreClose(legtest::LegDatabase& db, int date, const char* code, double close)
    {
        QString error;
        const bool ok = db.Exec(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close, OpDatetime, "
                                               "Source) values ('%1', '%2', '', %3, '%4 15:00:00', 'test')")
                                    .arg(date)
                                    .arg(QLatin1String(code))
                                    .arg(close, 0, 'f', 4)
                                    .arg(DateOf(date).toString(QStringLiteral("yyyy-MM-dd"))),
                                &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
};

// 105 and 107 left open past the close take today's close at their next
// revaluation, without "重新加载", and say which figures they show. The call
// at 10.5, Black-Scholes at 20 % and 3 %: with 121 open days left (T =
// 121/252) N(d1) = 0.70031, so Delta Std 0.7003 and Delta数量 70,031 shares;
// from the close (T = 120/252) d1 = (ln 1.05 + 0.05 x 0.47619) /
// (0.2 x 0.69007) = 0.52602, N(d1) = 0.70057: 0.7006 and 70,057.
TEST_P(TodaysCloseTest, DeskHedgeAndRiskMonitorSwitchToTheCloseWithoutReload)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    ScriptedDialogs dialogs;

    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    ASSERT_EQ(own.AddTrade(Call("OWN1", kOwnBook)), 0);
    ASSERT_EQ(clients.AddTrade(Call("CLI1", kClientBook)), 0);
    InstallManagers(own, clients);
    RegisterDeskRiskPanels();

    OpenPanel(105);
    auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
    ASSERT_NE(hedge, nullptr);
    hedge->MonitorButton()->click();
    ASSERT_TRUE(own.Monitoring());
    OpenPanel(107);
    auto* monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(monitor, nullptr);
    monitor->Button(QStringLiteral("开始监控"))->click();
    ASSERT_TRUE(clients.Monitoring());

    RiskWindowsTest::Deliver(riskwindows::StillTick(kStock, 10.5), 3);
    hedge->ShowBookLines(kOwnBook);
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(kClientBook), 2);

    struct Window
    {
        const char* name;
        QWidget* panel;
        QTableWidget* lines;
        QTableWidget* legs;
        QTimer* watch;
    };
    const Window windows[] = {
        {"105", hedge, hedge->Underliers(), hedge->Legs(), hedge->CloseWatch()},
        {"107", monitor, monitor->UnderlierTable(), monitor->LegTable(), monitor->CloseWatch()},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(w.legs->rowCount(), 1);
        EXPECT_EQ(Cell(w.legs, 0, QStringLiteral("Delta\nStd")), QStringLiteral("0.7003"));
        EXPECT_EQ(Cell(w.lines, 0, QStringLiteral("Delta\n数量")), QStringLiteral("70,030.9"));
        EXPECT_EQ(LabelText(w.panel), kSession);
        ASSERT_NE(w.watch, nullptr);
        EXPECT_TRUE(w.watch->isActive());
    }

    // Past three, nothing is known until the close is in the daily quotes.
    clockNow = QDateTime(DateOf(kToday), QTime(15, 5));
    Fire(hedge->CloseWatch());
    EXPECT_EQ(LabelText(hedge), kSession);
    EXPECT_EQ(Cell(hedge->Legs(), 0, QStringLiteral("Delta\nStd")), QStringLiteral("0.7003"));

    ASSERT_TRUE(StoreClose(db, kToday, "600000.SH", 10.5));
    clockNow = QDateTime(DateOf(kToday), QTime(15, 6, 1));  // a minute after it was asked for
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        Fire(w.watch);
        QCoreApplication::processEvents();
        EXPECT_EQ(Cell(w.legs, 0, QStringLiteral("Delta\nStd")), QStringLiteral("0.7006"));
        EXPECT_EQ(Cell(w.lines, 0, QStringLiteral("Delta\n数量")), QStringLiteral("70,056.8"));
        EXPECT_EQ(LabelText(w.panel), kAfterClose);
    }
    EXPECT_EQ(own.CloseAppliedCount(), 1u);
    EXPECT_EQ(clients.CloseAppliedCount(), 1u);
}

// The close stored while 105 and 107 are open reaches them at once: the desk's
// day says so, the windows take it without waiting for their watch (the close
// asked for at 15:05 and not found would be asked again only a minute later).
// Figures as in the case above: Delta Std 0.7006, 70,056.8 shares.
TEST_P(TodaysCloseTest, AStoredCloseReachesTheOpenWindowsAtOnce)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    ScriptedDialogs dialogs;

    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    ASSERT_EQ(own.AddTrade(Call("OWN1", kOwnBook)), 0);
    ASSERT_EQ(clients.AddTrade(Call("CLI1", kClientBook)), 0);
    InstallManagers(own, clients);
    RegisterDeskRiskPanels();
    OpenPanel(105);
    auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
    ASSERT_NE(hedge, nullptr);
    hedge->MonitorButton()->click();
    OpenPanel(107);
    auto* monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(monitor, nullptr);
    monitor->Button(QStringLiteral("开始监控"))->click();
    RiskWindowsTest::Deliver(riskwindows::StillTick(kStock, 10.5), 3);
    hedge->ShowBookLines(kOwnBook);
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(kClientBook), 2);

    clockNow = QDateTime(DateOf(kToday), QTime(15, 5));
    Fire(hedge->CloseWatch());
    EXPECT_EQ(LabelText(hedge), kSession);

    ASSERT_TRUE(StoreClose(db, kToday, "600000.SH", 10.5));
    clockNow = QDateTime(DateOf(kToday), QTime(15, 5, 10));
    DeskDay::Instance().AnnounceClosesStored(kToday);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(LabelText(hedge), kAfterClose);
    EXPECT_EQ(LabelText(monitor), kAfterClose);
    EXPECT_EQ(Cell(hedge->Legs(), 0, QStringLiteral("Delta\nStd")), QStringLiteral("0.7006"));
    EXPECT_EQ(Cell(monitor->LegTable(), 0, QStringLiteral("Delta\nStd")), QStringLiteral("0.7006"));
    EXPECT_EQ(Cell(hedge->Underliers(), 0, QStringLiteral("Delta\n数量")), QStringLiteral("70,056.8"));
    EXPECT_EQ(own.CloseAppliedCount(), 1u);
    EXPECT_EQ(clients.CloseAppliedCount(), 1u);
}

// A snowball needs its grid solved before it has a value. Taken again on the
// stored close when no tick follows (the market has closed), its line is
// valued once the solve is done, not left blank until the next day's first tick.
TEST_P(TodaysCloseTest, ASnowballTakenAgainOnTheCloseIsValuedWithoutAnotherTick)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    ScriptedDialogs dialogs;

    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    Trade_OTC snowball = booktest::Snowball("SB1", kOwnBook, calendar.After(kToday, 60), 60 / 252.0, kStock);
    ASSERT_EQ(own.AddTrade(snowball), 0);
    InstallManagers(own, clients);
    RegisterDeskRiskPanels();
    OpenPanel(105);
    auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
    ASSERT_NE(hedge, nullptr);
    hedge->MonitorButton()->click();
    RiskWindowsTest::Deliver(riskwindows::StillTick(kStock, 100.5), 3);
    own.WaitForQueuedSolves();
    RiskWindowsTest::Deliver(riskwindows::StillTick(kStock, 100.5), 1);
    hedge->ShowBookLines(kOwnBook);
    const QString column = QStringLiteral("Delta\n数量");
    ASSERT_NE(Cell(hedge->Underliers(), 0, column), QStringLiteral("-"));

    ASSERT_TRUE(StoreClose(db, kToday, "600000.SH", 100.5));
    clockNow = QDateTime(DateOf(kToday), QTime(15, 5, 10));
    DeskDay::Instance().AnnounceClosesStored(kToday);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(LabelText(hedge), kAfterClose);
    EXPECT_EQ(own.CloseAppliedCount(), 1u);
    EXPECT_NE(Cell(hedge->Underliers(), 0, column), QStringLiteral("-"));
}

// A desk whose lines are not monitored takes nothing (its rows stand at what
// they were last valued at) and says so; its monitoring takes the close at once.
TEST_P(TodaysCloseTest, AnUnmonitoredDeskTakesTheCloseWhenItsMonitoringStarts)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    ScriptedDialogs dialogs;

    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    ASSERT_EQ(own.AddTrade(Call("OWN1", kOwnBook)), 0);
    InstallManagers(own, clients);
    RegisterDeskRiskPanels();
    OpenPanel(105);
    auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
    ASSERT_NE(hedge, nullptr);
    desk.ticks->Update(riskwindows::StillTick(kStock, 10.5));

    clockNow = QDateTime(DateOf(kToday), QTime(15, 30));
    ASSERT_TRUE(StoreClose(db, kToday, "600000.SH", 10.5));
    Fire(hedge->CloseWatch());
    EXPECT_EQ(own.CloseAppliedCount(), 0u);
    EXPECT_EQ(LabelText(hedge), kSession);

    hedge->MonitorButton()->click();
    EXPECT_EQ(own.CloseAppliedCount(), 1u);
    EXPECT_EQ(LabelText(hedge), kAfterClose);
    hedge->ShowBookLines(kOwnBook);
    EXPECT_EQ(Cell(hedge->Legs(), 0, QStringLiteral("Delta\nStd")), QStringLiteral("0.7006"));
}

// The fixing query reads the daily quotes by date: a second day (as
// `[global] today` makes it) takes its own close, never the first day's; a
// close not in yet is asked for again a minute later, one found is kept.
TEST_P(TodaysCloseTest, EachDayTakesItsOwnCloses)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    ASSERT_TRUE(StoreClose(db, kToday, "600000.SH", 10.5));

    clockNow = QDateTime(DateOf(kToday), QTime(15, 5));
    std::vector<double> closes = TodaysFixing::KnownCloses({kStock, kEtf}, kToday);
    EXPECT_EQ(closes[0], 10.5);
    EXPECT_TRUE(std::isnan(closes[1])) << "510050.SH has no close yet";
    ASSERT_TRUE(StoreClose(db, kToday, "510050.SH", 2.651));
    EXPECT_TRUE(std::isnan(TodaysFixing::KnownClose(kEtf, kToday))) << "asked for a minute ago";
    clockNow = clockNow.addSecs(61);
    EXPECT_EQ(TodaysFixing::KnownClose(kEtf, kToday), 2.651);

    // The next day, by configuration.
    SetToday(kNextDay);
    clockNow = QDateTime(DateOf(kNextDay), QTime(15, 5));
    PDE_Manager manager("src", kNextDay, 2);
    TradeEval_OTC* record = manager.AddTrade(Call("T1", kOwnBook));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->closeApplied) << "the first day's close is not the second's";
    ASSERT_TRUE(StoreClose(db, kNextDay, "600000.SH", 10.8));
    EXPECT_EQ(manager.ApplyTodaysClose(), 0) << "asked for a minute ago";
    clockNow = clockNow.addSecs(61);
    EXPECT_EQ(manager.ApplyTodaysClose(), 1);
    EXPECT_EQ(TodaysFixing::KnownClose(kStock, kNextDay), 10.8);
    EXPECT_EQ(TodaysFixing::KnownClose(kStock, kToday), 10.5) << "the first day keeps its own";
}

INSTANTIATE_TEST_SUITE_P(Backends, TodaysCloseTest,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

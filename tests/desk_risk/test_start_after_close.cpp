// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"
#include "RiskWindowsFixture.h"

#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/PanelDeskHedge.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "net/DispatchTargets.h"
#include "pricing/params/TradeOTC.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/TickStore.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/RTableWidget.h"

#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using TradingTest::kStock;

namespace {

using riskwindows::ColumnOf;
using riskwindows::Cell;

const int kToday = 20240306;
const int32_t kOwnBook = 23;  // "复制一号": the desk's own manager (105)
const double kClose = 100.5;  // the day's stored close of 600000.SH

QPushButton* ButtonNamed(QWidget* panel, const QString& text)
{
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void Events()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// A desk started after the close (15:00:57), its snowball on 600000.SH
// already on the day's stored close. After the close the desk server sends one
// snapshot a subscription and nothing more: whenever that snapshot came, the
// line is valued from it once its grid is built, as the desk left running is.
class StartAfterCloseTest : public RiskWindowsTest
{
protected:
    void SetUp() override
    {
        RiskWindowsTest::SetUp();
        HedgeInstrumentMap::Instance().Clear();
        TodaysFixing::SetClock([] { return QDateTime(QDate(2024, 3, 6), QTime(15, 0, 57)); });
        TodaysFixing::SetCloseSource([](std::int64_t underlying, std::int32_t date) {
            return underlying == kStock && date == kToday ? kClose : std::numeric_limits<double>::quiet_NaN();
        });
        TodaysFixing::ForgetReadCloses();
    }
    void TearDown() override
    {
        TodaysFixing::SetClock({});
        TodaysFixing::SetCloseSource({});
        TodaysFixing::ForgetReadCloses();
        HedgeInstrumentMap::Instance().Clear();
        RiskWindowsTest::TearDown();
    }
};

struct SnapshotCase
{
    const char* name;
    // What the case does from the click on "开始监控" until the line is read.
    std::function<void(HedgeManager_OTC& own, PanelDeskHedge& panel)> run;
};

TEST_P(StartAfterCloseTest, EveryLineIsValuedFromTheSnapshotTheDeskHas)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    SetClock clock(kToday, (15 * 3600 + 57) * 1000);

    const SnapshotCase cases[] = {
        // The subscription's answer finds the snowball without its grid; the
        // grid is built after it and no tick follows.
        {"snapshot before the grid",
         [](HedgeManager_OTC& own, PanelDeskHedge&) {
             RiskWindowsTest::Deliver(riskwindows::StillTick(kStock, kClose), 3);
             own.WaitForQueuedSolves();
         }},
        // The snapshot came before the window (the holdings' subscriptions at
        // the login) and none comes while it monitors: "计算风险指标" builds
        // the grid.
        {"snapshot before the window, then the evaluation",
         [](HedgeManager_OTC& own, PanelDeskHedge& panel) {
             ScriptedDialogs done;
             done.Button(QMessageBox::Ok);  // "风险矩阵计算完毕"
             QPushButton* calc = ButtonNamed(&panel, QStringLiteral("计算风险指标"));
             ASSERT_NE(calc, nullptr);
             calc->click();
             own.WaitForEvaluation();
             own.WaitForQueuedSolves();
             Events();
         }},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        desk.ticks->Update(riskwindows::StillTick(kStock, kClose));
        HedgeManager_OTC own("src", 0, false);
        HedgeManager_OTC clients("src", 1, false);
        ASSERT_EQ(own.AddTrade(booktest::Snowball("SB1", kOwnBook, calendar.After(kToday, 60), 60 / 252.0, kStock)),
                  0);
        // Loaded after the close: the trade stands on the stored close already.
        own.ApplyTodaysClose();
        ASSERT_EQ(own.CloseAppliedCount(), 1u);
        InstallManagers(own, clients);
        RegisterDeskRiskPanels();
        OpenPanel(105);
        auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
        ASSERT_NE(hedge, nullptr);
        hedge->MonitorButton()->click();
        c.run(own, *hedge);
        Events();
        hedge->ShowBookLines(kOwnBook);
        const QString delta = Cell(hedge->Underliers(), 0, QStringLiteral("Delta\n数量"));
        const QString last = Cell(hedge->Underliers(), 0, QStringLiteral("最新价"));
        EXPECT_NE(delta, QStringLiteral("-"));
        EXPECT_NE(last, QStringLiteral("-"));

        // The desk left running: the same snapshot once more, the grid built.
        RiskWindowsTest::Deliver(riskwindows::StillTick(kStock, kClose), 3);
        hedge->ShowBookLines(kOwnBook);
        EXPECT_EQ(delta, Cell(hedge->Underliers(), 0, QStringLiteral("Delta\n数量")));
        EXPECT_EQ(last, Cell(hedge->Underliers(), 0, QStringLiteral("最新价")));

        ResetPanelRegistryForTests();
        for (int mode : {0, 1}) {
            DeskRisk::InstallHedgeManager(mode, nullptr);
            DispatchTargets::SetHedgeManager(mode, nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StartAfterCloseTest,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

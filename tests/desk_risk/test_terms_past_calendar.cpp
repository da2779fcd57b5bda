// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"
#include "RiskWindowsFixture.h"

#include "app/Facade.h"
#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/PanelDeskHedge.h"
#include "desk_risk/PanelEvaluation.h"
#include "desk_risk/PanelRiskMonitor.h"
#include "desk_risk/ValuationBooks.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/TradeOTC.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SysInfoLog.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/RTableWidget.h"

#include "support/ScriptedDialogs.h"

#include <QDateTime>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

using TradingTest::kStock;
using riskwindows::Cell;

namespace {

const int kToday = 20240306;
const int32_t kOwnBook = 23;     // "复制一号": the desk's own manager (105, 107's 复制)
const int32_t kClientBook = 21;  // "客户一号": the clients' manager (107) and 134
// Past the fixture calendar's last day, 20251231.
const int kPastCalendar = 20260115;

QDateTime clockNow;

int RowOf(QTableWidget* table, int column, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (Cell(table, row, column) == text)
            return row;
    return -1;
}

// A call on 600000.SH struck at 10, 100,000 shares, ending at `end`.
Trade_OTC Call(const std::string& no, int32_t book, int end)
{
    Trade_OTC t = booktest::VanillaCall(no, book, end, 120 / 252.0, kStock);
    t.initialPrice = 10;
    t.notional = 1000000;
    t.quantity = 100000;
    set_param(t.values, ParamId::Spot, 10);
    set_param(t.values, ParamId::Strike, 10);
    return t;
}

class TermsPastCalendar : public RiskWindowsTest
{
protected:
    void SetUp() override
    {
        RiskWindowsTest::SetUp();
        HedgeInstrumentMap::Instance().Clear();
        clockNow = QDateTime(QDate(2024, 3, 6), QTime(10, 0));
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
};

} // namespace

// A stored trade whose term runs past the desk calendar cannot be valued (its
// open days cannot be counted): every risk window counts it among the trades
// it did not value, as any other, and its totals are those of the other trades
// alone. Each book holds a call ending 120 open days after today (valued at
// 10.5) and one ending 20260115, past the calendar's 20251231: 105 and 107 read
// "- (1笔未估值)" as the line's exposure, the line's value is the first call's;
// 134 reads the first call's value "(1笔未估值)".
TEST_P(TermsPastCalendar, EveryRiskWindowCountsItAmongTheUnvaluedTrades)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    ScriptedDialogs dialogs;
    const std::vector<Trade_OTC> own{Call("OWN1", kOwnBook, calendar.After(kToday, 120)),
                                     Call("OWNX", kOwnBook, kPastCalendar)};
    const std::vector<Trade_OTC> clientTrades{Call("CLI1", kClientBook, calendar.After(kToday, 120)),
                                              Call("CLIX", kClientBook, kPastCalendar)};

    HedgeManager_OTC ownManager("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    for (const Trade_OTC& trade : own)
        ownManager.AddTrade(trade);
    for (const Trade_OTC& trade : clientTrades)
        clients.AddTrade(trade);
    InstallManagers(ownManager, clients);
    RegisterDeskRiskPanels();

    OpenPanel(105);
    auto* hedge = qobject_cast<PanelDeskHedge*>(GetPanel(105));
    ASSERT_NE(hedge, nullptr);
    hedge->MonitorButton()->click();
    OpenPanel(107);
    auto* monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
    ASSERT_NE(monitor, nullptr);
    monitor->Button(QStringLiteral("开始监控"))->click();
    Deliver(riskwindows::StillTick(kStock, 10.5), 3);
    hedge->ShowBookLines(kOwnBook);
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(kClientBook), 2);

    struct Window
    {
        const char* name;
        HedgeManager_OTC* manager;
        int32_t book;
        QTableWidget* lines;
        const char* valued;
    };
    const Window windows[] = {{"105", &ownManager, kOwnBook, hedge->Underliers(), "OWN1"},
                              {"107", &clients, kClientBook, monitor->UnderlierTable(), "CLI1"}};
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(w.lines->rowCount(), 1);
        EXPECT_EQ(Cell(w.lines, 0, 16), QStringLiteral("- (1笔未估值)"));
        AccountInstrumentHedge line;
        ASSERT_TRUE(w.manager->CopyLine(w.book, kStock, line));
        EXPECT_EQ(line.TradeCount, 2);
        EXPECT_EQ(line.UnvaluedTrades, 1);
        const TradeEval_OTC* valued = w.manager->FindTrade(w.valued);
        ASSERT_NE(valued, nullptr);
        ASSERT_TRUE(std::isfinite(valued->risk.value));
        EXPECT_EQ(line.OptionValue, valued->risk.value) << "the line's value is the valued call's alone";
        EXPECT_EQ(line.Delta, valued->risk.delta);
    }
    // 105's legs list it with no count of days and no value.
    QTableWidget* legs = hedge->Legs();
    const int unvaluedLeg = RowOf(legs, 1, QStringLiteral("OWNX"));
    ASSERT_GE(unvaluedLeg, 0);
    EXPECT_EQ(Cell(legs, unvaluedLeg, 8), "-");

    // 134 on the clients' trades at the same tick.
    PanelEvaluation valuation([&clientTrades](std::vector<Trade_OTC>& out) { out = clientTrades; });
    valuation.Books().StartEvaluation();
    valuation.Books().WaitForEvaluation();
    valuation.on_pushButton_calc_and_refresh_clicked();
    ASSERT_EQ(valuation.SelectedAccount(), kClientBook);
    QTableWidget* underliers = valuation.UnderlierTable();
    const int underlier = RowOf(underliers, 3, QStringLiteral("600000.SH"));
    ASSERT_GE(underlier, 0);
    const TradeEval_OTC* valued = valuation.Books().Primary()->FindTrade("CLI1");
    ASSERT_NE(valued, nullptr);
    ASSERT_TRUE(std::isfinite(valued->risk.value));
    EXPECT_EQ(Cell(underliers, underlier, 14),
              FormatThousands(valued->risk.value, 0) + QStringLiteral(" (1笔未估值)"));
    EXPECT_TRUE(Cell(valuation.DeskTable(), 0, 8).endsWith(QStringLiteral(" (1笔未估值)")))
        << Cell(valuation.DeskTable(), 0, 8).toStdString();
    emit underliers->cellDoubleClicked(underlier, 3);
    QTableWidget* trades = valuation.TradeTable();
    const int unvaluedRow = RowOf(trades, 1, QStringLiteral("CLIX"));
    ASSERT_GE(unvaluedRow, 0);
    EXPECT_EQ(Cell(trades, unvaluedRow, 7), "-");
    EXPECT_EQ(Cell(trades, unvaluedRow, 15), "-");

    EXPECT_EQ(dialogs.Pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, TermsPastCalendar,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

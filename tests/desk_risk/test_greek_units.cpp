// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"
#include "RiskWindowsFixture.h"

#include "app/Facade.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/PanelEvaluation.h"
#include "desk_risk/PanelRiskMonitor.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/params/TradeOTC.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/RTableWidget.h"

#include "support/ScriptedDialogs.h"

#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

using TradingTest::kEtf;
using TradingTest::kFutures;
using TradingTest::kIndex;
using TradingTest::kStock;

namespace {

const int kToday = 20240306;
const int32_t kBook = 21;  // a client ("交易") book of risk_monitor_books.sql

QString Cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

int RowOf(QTableWidget* table, int column, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (Cell(table, row, column) == text)
            return row;
    return -1;
}

// A one-decimal quantity cell to the unit, for figures worked by hand to the unit.
QString Whole(QString text)
{
    return text == QStringLiteral("-") ? text : QString::number(text.remove(',').toDouble(), 'f', 0);
}

// One book of the clients with a call on the index, hedged through the ETF,
// and a call on the stock without a hedge link: the risk monitor (107) reads
// them from the clients' hedge manager, the valuation monitor (134) from its
// own evaluators; both price with the trades' own 20 % volatility and 3 %
// rate at the same ticks.
class GreekUnits : public RiskWindowsTest
{
protected:
    void SetUp() override
    {
        RiskWindowsTest::SetUp();
        // In the store before the link is made: the link keeps the ETF's record.
        desk.ticks->Update(riskwindows::StillTick(kEtf, 3.6));
        desk.ticks->Update(riskwindows::StillTick(kIndex, 3600));
        desk.ticks->Update(riskwindows::StillTick(kStock, 10.5));
        HedgeInstrumentMap::Instance().Clear();
        HedgeInstrumentMap::Instance().Add({IndexLinkTo(kEtf, 0.99)});
    }
    void TearDown() override
    {
        HedgeInstrumentMap::Instance().Clear();
        RiskWindowsTest::TearDown();
    }
    // The index's default hedge link of the day to `target`, beta 1.
    static CorrelationRecord IndexLinkTo(INSTRUMENT target, double correlation)
    {
        CorrelationRecord link;
        link.Date = kToday;
        link.Origin = kIndex;
        link.Target = target;
        link.Correlation = correlation;
        link.Beta = 1;
        link.IsDefault = 1;
        return link;
    }
    // 107 open and monitoring.
    void OpenMonitoring(PanelRiskMonitor*& monitor)
    {
        RegisterDeskRiskPanels();
        OpenPanel(107);
        monitor = qobject_cast<PanelRiskMonitor*>(GetPanel(107));
        ASSERT_NE(monitor, nullptr);
        monitor->Button(QStringLiteral("开始监控"))->click();
    }

    // A call struck at its initial price.
    Trade_OTC Call(const std::string& no, INSTRUMENT underlying, double initialPrice, double notional)
    {
        Trade_OTC t = booktest::VanillaCall(no, kBook, calendar.After(kToday, 120), 120 / 252.0, underlying);
        t.initialPrice = initialPrice;
        t.notional = notional;
        t.quantity = notional / initialPrice;
        set_param(t.values, ParamId::Spot, initialPrice);
        set_param(t.values, ParamId::Strike, initialPrice);
        return t;
    }
    std::vector<Trade_OTC> Trades()
    {
        // 1,000 index units and 100,000 shares.
        return {Call("G1", kIndex, 3500, 3500000), Call("G2", kStock, 10, 1000000)};
    }
    static void Deliver(const Tick& tick) { RiskWindowsTest::Deliver(tick, 3); }
};

// "Delta数量" and "Gamma%1UDR数量" of one trade read alike in 107 and 134: in
// units of the instrument the hedge orders trade, and per 1 % move of the
// underlying. The trades end 121 open days after the valuation day (counted
// with it): T = 121/252 = 0.48016, sqrt(T) = 0.69293.
//
// G1, a call on 000300.SH at 3,600 (1,000 index units, struck at 3,500),
// hedged through 510050.SH at 3.6 (multiplier 1): one index unit is worth
// 3,600 / 3.6 = 1,000 ETF units. Black-Scholes at 20 %, 3 %, no dividend:
// d1 = (ln(3600/3500) + 0.05 x 0.48016) / (0.2 x 0.69293) = 0.37651,
// delta N(d1) = 0.64673, gamma n(d1) / (3,600 x 0.138586) = 0.00074491 per
// index point. So
//   Delta数量 = 1,000 x 0.64673 x 1,000 = 646,730 ETF units (134 showed 647,
//   index units);
//   Gamma%1UDR数量 = 1,000 x 0.00074491 x 36 (1 % of 3,600) x 1,000 = 26,817
//   ETF units (134 showed 1, per index point).
// G2, a call on 600000.SH at 10.5 (100,000 shares, struck at 10), without a
// hedge link (its own units): d1 = (ln(1.05) + 0.024008) / 0.138586 =
// 0.52529, delta 0.70031, gamma n(d1) / (10.5 x 0.138586) = 0.23883 per yuan.
// So
//   Delta数量 = 100,000 x 0.70031 = 70,031 shares;
//   Gamma%1UDR数量 = 100,000 x 0.23883 x 0.105 = 2,508 shares (134 and 107
//   showed 23,883, per 1 yuan).
TEST_P(GreekUnits, RiskMonitorAndValuationMonitorCountOneTradeAlike)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());

    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    for (const Trade_OTC& trade : Trades())
        ASSERT_EQ(clients.AddTrade(trade), 0);
    InstallManagers(own, clients);

    // 107: monitored, the two ticks revalue the lines.
    ScriptedDialogs dialogs;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenMonitoring(monitor));
    Deliver(riskwindows::StillTick(kIndex, 3600));
    Deliver(riskwindows::StillTick(kStock, 10.5));
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(kBook), 2);
    ITableWidget* lines = monitor->UnderlierTable();
    ASSERT_EQ(lines->rowCount(), 2);
    const int indexLine = RowOf(lines, 4, QStringLiteral("000300.SH"));
    const int stockLine = RowOf(lines, 4, QStringLiteral("600000.SH"));
    ASSERT_TRUE(indexLine >= 0 && stockLine >= 0);
    EXPECT_EQ(Cell(lines, indexLine, 18), QStringLiteral("510050.SH"));

    // 134 on the same trades and ticks.
    PanelEvaluation valuation([this](std::vector<Trade_OTC>& out) { out = Trades(); });
    ASSERT_EQ(valuation.SelectedAccount(), kBook);
    ITableWidget* underliers = valuation.UnderlierTable();
    QTableWidget* trades = valuation.TradeTable();

    struct Expected
    {
        const char* code;
        int line;
        const char* trade;
        QString delta, gamma;
    };
    const Expected cases[] = {{"000300.SH", indexLine, "G1", "646,730", "26,817"},
                              {"600000.SH", stockLine, "G2", "70,031", "2,508"}};
    for (const Expected& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        // The line's sums (one trade each): 107's columns 20 and 21, 134's 17 and 19.
        const QString delta = QString(c.delta).remove(',');
        const QString gamma = QString(c.gamma).remove(',');
        EXPECT_EQ(Whole(Cell(lines, c.line, 20)), delta) << c.code;
        EXPECT_EQ(Whole(Cell(lines, c.line, 21)), gamma) << c.code;
        const int underlier = RowOf(underliers, 3, code);
        ASSERT_GE(underlier, 0) << c.code;
        EXPECT_EQ(Whole(Cell(underliers, underlier, 17)), delta) << c.code;
        EXPECT_EQ(Whole(Cell(underliers, underlier, 19)), gamma) << c.code;
        // And the two windows show the same figures, to the decimal they show.
        EXPECT_EQ(Cell(underliers, underlier, 17), Cell(lines, c.line, 20)) << c.code;
        EXPECT_EQ(Cell(underliers, underlier, 19), Cell(lines, c.line, 21)) << c.code;

        // The trade itself: 107's legs (one decimal) and 134's trades.
        emit lines->cellDoubleClicked(c.line, 4);
        QTableWidget* legs = monitor->LegTable();
        ASSERT_EQ(legs->rowCount(), 1) << c.code;
        EXPECT_EQ(Cell(legs, 0, 1), QString::fromLatin1(c.trade));
        EXPECT_EQ(QString::number(Cell(legs, 0, 25).remove(',').toDouble(), 'f', 0),
                  QString(c.delta).remove(','))
            << c.code << " " << Cell(legs, 0, 25).toStdString();
        EXPECT_EQ(QString::number(Cell(legs, 0, 27).remove(',').toDouble(), 'f', 0),
                  QString(c.gamma).remove(','))
            << c.code << " " << Cell(legs, 0, 27).toStdString();
        emit underliers->cellDoubleClicked(underlier, 3);
        ASSERT_EQ(trades->rowCount(), 1) << c.code;
        EXPECT_EQ(Cell(trades, 0, 1), QString::fromLatin1(c.trade));
        EXPECT_EQ(Whole(Cell(trades, 0, 16)), delta) << c.code;
        EXPECT_EQ(Whole(Cell(trades, 0, 19)), gamma) << c.code;
        EXPECT_EQ(Cell(trades, 0, 16), Cell(legs, 0, 25)) << c.code;
        EXPECT_EQ(Cell(trades, 0, 19), Cell(legs, 0, 27)) << c.code;
    }

    // 134's monitor keeps the hedge instrument's price coming, as the
    // underlyings'.
    std::vector<int64_t> subscribed;
    InstallTickSubscriber([&subscribed](int64_t id) {
        subscribed.push_back(id);
        return 0;
    });
    valuation.Books().StartEvaluation();
    valuation.Books().WaitForEvaluation();
    valuation.MonitorButton()->click();
    InstallTickSubscriber({});
    EXPECT_TRUE(valuation.MonitorButton()->IsRunning());
    EXPECT_EQ(subscribed, (std::vector<int64_t>{std::min(kStock, kIndex), std::max(kStock, kIndex), kEtf}));
    valuation.MonitorButton()->click();

    // The hedge instrument without a price: its units are unknown ("-") in
    // both windows, while the trade keeps its value.
    desk.ticks->Update(riskwindows::StillTick(kEtf, 0));
    valuation.on_pushButton_calc_and_refresh_clicked();
    const int underlier = RowOf(underliers, 3, QStringLiteral("000300.SH"));
    ASSERT_GE(underlier, 0);
    EXPECT_EQ(Cell(underliers, underlier, 17), "-");
    EXPECT_EQ(Cell(underliers, underlier, 19), "-");
    EXPECT_NE(Cell(underliers, underlier, 14), "-");
    EXPECT_NE(Cell(underliers, underlier, 18), "-");
    Deliver(riskwindows::StillTick(kIndex, 3600));
    EXPECT_EQ(Cell(lines, indexLine, 20), "-");
    EXPECT_EQ(Cell(lines, indexLine, 21), "-");
    EXPECT_EQ(dialogs.Pending(), 0);
}

// Two lines that 134 counted apart from 105 and 107: F2, a call on the index
// future IF2106 (multiplier 300) without a hedge link, counted in its
// contracts; and F1, a call on 000300.SH hedged through IF2106 by a link made
// before the future's first tick, whose price is then read from the tick
// store. Both at 3,600 with the terms of G1 (1,000 index units struck at
// 3,500): delta 0.64673, gamma 0.00074491, so in contracts of 300
//   Delta数量 = 1,000 x 0.64673 x 3,600 / (3,600 x 300) = 2.156 ("2.2"; 134
//   showed 647 for F2 and "-" for F1);
//   Gamma%1UDR数量 = 1,000 x 0.00074491 x 36 / 300 = 0.0894 ("0.1").
// The gamma amount, scaled by the underlying's multiplier, reads alike too.
TEST_P(GreekUnits, AFutureWithoutLinkAndALinkPricedFromTheStoreReadAlike)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    ASSERT_TRUE(IsDerivative(kFutures));
    ASSERT_EQ(GetContractMultiplier(kFutures), 300);
    HedgeInstrumentMap::Instance().Clear();
    HedgeInstrumentMap::Instance().Add({IndexLinkTo(kFutures, 0.99)});
    ASSERT_EQ(HedgeInstrumentMap::Instance().FindDefault(kIndex)->HedgeTick, nullptr);
    desk.ticks->Update(riskwindows::StillTick(kFutures, 3600));
    const std::vector<Trade_OTC> trades{Call("F1", kIndex, 3500, 3500000), Call("F2", kFutures, 3500, 3500000)};

    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    for (const Trade_OTC& trade : trades)
        ASSERT_EQ(clients.AddTrade(trade), 0);
    InstallManagers(own, clients);
    ScriptedDialogs dialogs;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenMonitoring(monitor));
    Deliver(riskwindows::StillTick(kIndex, 3600));
    Deliver(riskwindows::StillTick(kFutures, 3600));
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(kBook), 2);
    ITableWidget* lines = monitor->UnderlierTable();

    PanelEvaluation valuation([&trades](std::vector<Trade_OTC>& out) { out = trades; });
    ITableWidget* underliers = valuation.UnderlierTable();
    QTableWidget* tradeRows = valuation.TradeTable();
    ASSERT_EQ(lines->rowCount(), 2);
    for (int line = 0; line < 2; ++line) {
        const std::string code = Cell(lines, line, 4).toStdString();
        const int row = RowOf(underliers, 3, Cell(lines, line, 4));
        ASSERT_GE(row, 0) << code;
        EXPECT_EQ(Cell(lines, line, 20).toStdString(), "2.2") << code;
        EXPECT_EQ(Cell(lines, line, 21).toStdString(), "0.1") << code;
        EXPECT_EQ(Cell(underliers, row, 17).toStdString(), "2.2") << code;
        EXPECT_EQ(Cell(underliers, row, 19).toStdString(), "0.1") << code;
        EXPECT_NE(Cell(lines, line, 22), "-") << code;
        EXPECT_EQ(Cell(underliers, row, 20), Cell(lines, line, 22)) << code;
        emit underliers->cellDoubleClicked(row, 3);
        ASSERT_EQ(tradeRows->rowCount(), 1) << code;
        EXPECT_EQ(Cell(tradeRows, 0, 16).toStdString(), "2.2") << code;
        EXPECT_EQ(Cell(tradeRows, 0, 19).toStdString(), "0.1") << code;
    }
    EXPECT_EQ(dialogs.Pending(), 0);
}

// F1, the call on 000300.SH hedged through the index future IF2106 (as
// 10001/000300.SH through IF2701.CFE on the desk). The link is edited (0.95 /
// 1.2) and the user logs in again, which makes a new tick store: the link
// made before kept the old store's record of the future, which no tick
// reaches any more, so 105 read 敞口股数 and Delta数量 "-" with the future in
// red and 134 Delta数量 "-" while the future ticked. Valued at once at the
// future's first tick after it: at 3,600 with the future at 3,700,
//   Delta数量 = 1,000 x 0.64673 x 3,600 / (3,700 x 300) = 2.0975 ("2.1").
TEST_P(GreekUnits, AnEditedLinkIsValuedAtItsFirstTickAfterANewLogin)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    HedgeInstrumentMap& map = HedgeInstrumentMap::Instance();
    map.Clear();
    map.Build();  // nothing stored: the one link below
    desk.ticks->Update(riskwindows::StillTick(kFutures, 3600));
    CorrelationRecord future = IndexLinkTo(kFutures, 0.998);
    map.Add({future});
    const HedgeLink* link = map.FindDefault(kIndex);
    ASSERT_NE(link, nullptr);

    HedgeManager_OTC clients("src", 1, false);
    ASSERT_EQ(clients.AddTrade(Call("F1", kIndex, 3500, 3500000)), 0);
    DispatchTargets::SetHedgeManager(1, &clients);
    clients.SetMonitoring(true);
    AccountInstrumentHedge* line = clients.Find(kBook, kIndex);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->HedgeRef, link);

    // The saved edit takes effect in the running map, on the same link.
    future.Correlation = 0.95;
    future.Beta = 1.2;
    map.Update(future);
    EXPECT_EQ(map.FindDefault(kIndex), link);
    EXPECT_EQ(line->HedgeRef, link);

    // A new login: a new tick store, where the ticks go from now on.
    TickStore fresh;
    struct Back
    {
        TickStore* store;
        ~Back()
        {
            TickStore::SetInstance(store);
            DispatchTargets::SetHedgeManager(1, nullptr);
        }
    } back{desk.ticks.get()};
    TickStore::SetInstance(&fresh);
    Deliver(riskwindows::StillTick(kFutures, 3700));
    Deliver(riskwindows::StillTick(kIndex, 3600));
    Tick read;
    EXPECT_TRUE(ReadHedgeTick(*link, read));  // not red
    EXPECT_DOUBLE_EQ(read.Last, 3700);
    EXPECT_DOUBLE_EQ(HedgeLinkLast(link), 3700);  // 134 counts in the same unit
    {
        std::lock_guard<std::mutex> guard(clients.Lock());
        EXPECT_NEAR(line->DeltaQuantity, 1000 * 0.64673 * 3600 / (3700.0 * 300), 0.002);
        EXPECT_FALSE(std::isnan(line->DeltaUnits));
    }
}

// The index's default moved from 510050.SH to IF2106 while 107 and 134 run:
// G1, counted in ETF units (646,730, see above), counts in contracts of the
// future from the next valuation on, 1,000 x 0.64673 x 3,600 / (3,600 x 300)
// = 2.156 ("2.2"), in both windows, and the future's ticks are asked for. A
// default row of the ETF pair dated before its link afterwards moves nothing.
TEST_P(GreekUnits, AMovedDefaultIsSeenByRunningLinesAndTheValuationMonitor)
{
    VELK_NEED_BACKEND(GetParam());
    RISK_BOOKS_DB(GetParam());
    HedgeInstrumentMap& map = HedgeInstrumentMap::Instance();
    map.Clear();
    map.Build();  // nothing stored: the two links below
    CorrelationRecord etf = IndexLinkTo(kEtf, 0.99);
    CorrelationRecord future = IndexLinkTo(kFutures, 0.99);
    future.IsDefault = 0;
    map.Add({etf, future});
    desk.ticks->Update(riskwindows::StillTick(kFutures, 3600));
    const std::vector<Trade_OTC> trades{Call("G1", kIndex, 3500, 3500000)};

    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    ASSERT_EQ(clients.AddTrade(trades[0]), 0);
    InstallManagers(own, clients);
    ScriptedDialogs dialogs;
    PanelRiskMonitor* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenMonitoring(monitor));
    Deliver(riskwindows::StillTick(kIndex, 3600));
    emit monitor->BookTable()->cellDoubleClicked(monitor->BookTable()->FindRow(kBook), 2);
    ITableWidget* lines = monitor->UnderlierTable();
    ASSERT_EQ(lines->rowCount(), 1);
    EXPECT_EQ(Whole(Cell(lines, 0, 20)).toStdString(), "646730");
    PanelEvaluation valuation([&trades](std::vector<Trade_OTC>& out) { out = trades; });
    ITableWidget* underliers = valuation.UnderlierTable();
    const int row = RowOf(underliers, 3, QStringLiteral("000300.SH"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Whole(Cell(underliers, row, 17)).toStdString(), "646730");

    std::vector<int64_t> subscribed;
    InstallTickSubscriber([&subscribed](int64_t id) {
        subscribed.push_back(id);
        return 0;
    });
    future.IsDefault = 1;
    map.Update(future);
    InstallTickSubscriber({});
    EXPECT_EQ(subscribed, std::vector<int64_t>{kFutures});
    AccountInstrumentHedge* line = clients.Find(kBook, kIndex);
    ASSERT_NE(line, nullptr);
    Deliver(riskwindows::StillTick(kIndex, 3600));
    {
        std::lock_guard<std::mutex> guard(clients.Lock());
        ASSERT_NE(line->HedgeRef, nullptr);
        EXPECT_EQ(line->HedgeRef->Hedge, kFutures);
    }
    EXPECT_EQ(Cell(lines, 0, 20).toStdString(), "2.2");
    valuation.on_pushButton_calc_and_refresh_clicked();
    EXPECT_EQ(Cell(underliers, row, 17).toStdString(), "2.2");

    etf.Date = kToday - 1;
    map.Update(etf);
    EXPECT_EQ(map.FindDefault(kIndex)->Hedge, kFutures);
    Deliver(riskwindows::StillTick(kIndex, 3600));
    EXPECT_EQ(Cell(lines, 0, 20).toStdString(), "2.2");
    valuation.on_pushButton_calc_and_refresh_clicked();
    EXPECT_EQ(Cell(underliers, row, 17).toStdString(), "2.2");
    EXPECT_EQ(dialogs.Pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, GreekUnits, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

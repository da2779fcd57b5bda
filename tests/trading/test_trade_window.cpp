/*
 * Checks the trading window and the panels reached by number, going in through
 * RegisterTradingPanels and then ShowTradeWindow, GetPanel or the account panel makers.
 * Registration has to come first in a test, because the fixture empties the registry and the
 * makers again afterwards. The window is then found among Qt's top-level widgets, and its docks,
 * tabs and shortcuts are read through findChildren.
 */
#include "DeskFixture.h"

#include "net/ApplicationOTC_Client.h"
#include "trading/AccountViews.h"
#include "trading/MainWindow_trade.h"
#include "trading/PanelDeal.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelPlayTick.h"
#include "trading/PanelTrust.h"
#include "trading/TradingPanels.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/shell/AccountPanels.h"

#include <QApplication>
#include <QDockWidget>
#include <QShortcut>
#include <QTabBar>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace DeskTest;

namespace {

// Returns null when no such window exists; with several, the last one in Qt's list wins.
MainWindow_trade* FindTradeWindow()
{
    MainWindow_trade* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow_trade*>(widget))
            found = window;
    return found;
}

class TradeWindowRegistry : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the registry and makers are cleared while desk and
    // the client still exist.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        SetAccountPanelMakers({});
    }
    Desk desk;
    ApplicationOTC_Client running;
};

TEST_F(TradeWindowRegistry, OneWindowWithItsDocksAndTradesInFront)
{
    RegisterTradingPanels();
    ShowTradeWindow();
    MainWindow_trade* window = FindTradeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "交易管理主界面");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(PanelDetailOrder::Instance(), window->Orders());
    EXPECT_EQ(PanelDeal::Instance(), window->Deals());

    // The titles are sorted so that the order of findChildren does not matter; by code unit 成
    // (6210) comes before 持 (6301), 系 (7CFB) and 资 (8D44).
    QStringList bottom;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        if (window->dockWidgetArea(dock) == Qt::BottomDockWidgetArea)
            bottom << dock->windowTitle();
    bottom.sort();
    EXPECT_EQ(bottom, QStringList({"成交(F3)", "持仓(F5)", "系统日志", "资金(F4)"}));
    QStringList tabs;
    QString current;
    // Four docks sit at the bottom but only three share a tab bar, 系统日志 standing apart, so the bar
    // is picked by its count of 3.
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (bar->count() != 3)
            continue;
        for (int i = 0; i < bar->count(); ++i)
            tabs << bar->tabText(i);
        current = bar->tabText(bar->currentIndex());
    }
    EXPECT_EQ(tabs, QStringList({"成交(F3)", "持仓(F5)", "资金(F4)"}));
    EXPECT_EQ(current, "成交(F3)");
    EXPECT_EQ(window->Funds()->findChild<QTableWidget*>()->rowCount(), 2) << "the fund dock lists the store";

    // F4 brings the fund tab to the front.
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::Key_F4))
            emit shortcut->activated();
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        if (bar->count() == 3) {
            EXPECT_EQ(bar->tabText(bar->currentIndex()), "资金(F4)");
        }

    // Showing again must bring back the window already made.
    ShowTradeWindow();
    EXPECT_EQ(FindTradeWindow(), window);
    EXPECT_EQ(GetPanel(104), nullptr);
}

TEST_F(TradeWindowRegistry, ManualDealsAndSimulatedExchangeOpen)
{
    RegisterTradingPanels();
    QWidget* manual = GetPanel(106);
    ASSERT_NE(qobject_cast<PanelDeal_Manual*>(manual), nullptr);
    EXPECT_EQ(manual->windowTitle(), "补录成交");
    QWidget* exchange = GetPanel(109);
    ASSERT_NE(qobject_cast<PanelSimuExchange*>(exchange), nullptr);
    EXPECT_EQ(exchange->windowTitle(), "本地模拟交易所");
    EXPECT_NE(exchange->findChild<PanelPlayTick*>(), nullptr);
    // A second request hands back the panel made by the first.
    EXPECT_EQ(GetPanel(109), exchange);

    const AccountPanelMakers& makers = GetAccountPanelMakers();
    ASSERT_TRUE(makers.funds && makers.positions);
    QWidget parent;
    // The maker delivers the fund panel already filled: two rows without a load call here.
    QWidget* funds = makers.funds(&parent);
    EXPECT_EQ(funds->findChild<QTableWidget*>()->rowCount(), 2);
}

} // namespace

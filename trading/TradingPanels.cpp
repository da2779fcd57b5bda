#include "trading/TradingPanels.h"

#include "trading/AccountViews.h"
#include "trading/MainWindow_trade.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelPlayTick.h"
#include "trading/algo/Algo_Trader.h"
#include "trading/algo/PanelAlgo.h"
#include "trading/combo/DialogComboOrder.h"
#include "trading/combo/PanelComboTimed.h"
#include "net/ApplicationOTC_Client.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/shell/AccountPanels.h"

void RegisterTradingPanels()
{
    SetTradeWindowFactory([] { return new MainWindow_trade(nullptr); });
    RegisterPanelFactory(106, [] { return new PanelDeal_Manual(); });
    RegisterPanelFactory(109, [] { return new PanelSimuExchange(); });
    RegisterPanelFactory(101, [] { return new DialogComboOrder(nullptr); });
    RegisterPanelFactory(102, [] { return new PanelComboTimed(nullptr); });
    RegisterPanelFactory(103, [] { return new PanelAlgo(); });
    ApplicationOTC_Client::AddStartTradingHook([] { Algo_Trader::Ensure(); });

    AccountPanelMakers makers;
    makers.positions = [](QWidget* parent) {
        auto* panel = new PanelPosition(parent);
        PanelPosition::LoadAllPositions(panel);
        return static_cast<QWidget*>(panel);
    };
    makers.funds = [](QWidget* parent) {
        auto* panel = new PanelFund(parent);
        PanelFund::LoadAllFunds(panel);
        return static_cast<QWidget*>(panel);
    };
    SetAccountPanelMakers(makers);
}

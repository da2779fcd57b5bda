/*
 * Connects the trading windows to the rest of the program by handing over factories and callbacks.
 * The registration builds no window itself: each lambda creates its widget when it is called.
 * Panels are found by number, so a number given here must match the one used to ask for the panel.
 */
#include "trading/TradingPanels.h"

#include "trading/AccountViews.h"
#include "trading/MainWindow_trade.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelPlayTick.h"
#include "trading/algo/Algo_Trader.h"
#include "trading/algo/ExitNote.h"
#include "trading/algo/PanelAlgo.h"
#include "trading/combo/DialogComboOrder.h"
#include "trading/combo/PanelComboTimed.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "ui/mainwindow/ExitNotes.h"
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
    // The user name is read when the hook runs, not at registration; the quitting callback below
    // does the same.
    ApplicationOTC_Client::AddStartTradingHook([] {
        Algo_Trader::Ensure();
        ExitNote::TellKeptNote(CurrentUserName());
    });
    ExitNotes exitNotes;
    exitNotes.running = &ExitNote::RunningLines;
    exitNotes.quitting = [](const QStringList& lines) { ExitNote::KeepForNextStart(CurrentUserName(), lines); };
    SetExitNotes(exitNotes);

    AccountPanelMakers makers;
    // Creates the panel under the given parent and then loads its rows. The cast makes the lambda
    // return QWidget* instead of the concrete panel type.
    makers.positions = [](QWidget* parent) {
        auto* panel = new PanelPosition(parent);
        PanelPosition::LoadAllPositions(panel);
        return static_cast<QWidget*>(panel);
    };
    makers.funds = [](QWidget* parent) {
        auto* panel = new PanelFund(parent);
        // Follow comes before the first load; the position panel has no such step.
        PanelFund::Follow(panel);
        PanelFund::LoadAllFunds(panel);
        return static_cast<QWidget*>(panel);
    };
    SetAccountPanelMakers(makers);
}

/*
 * Binds panel numbers to lambdas that create a new widget without a parent on each call, so the
 * code that runs a factory has to take charge of the widget's lifetime.
 */
#include "refdata_ui/RefDataPanels.h"

#include "refdata_ui/PanelCounterParty.h"
#include "refdata_ui/PanelLists.h"
#include "refdata_ui/PanelMarket.h"
#include "refdata_ui/PanelSecurityInfo.h"
#include "refdata_ui/PanelTradeCalendar.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterRefDataPanels()
{
    RegisterPanelFactory(12, [] { return new PanelTradeCalendar; });
    RegisterPanelFactory(15, [] { return new PanelMarket; });
    RegisterPanelFactory(76, [] { return new PanelCounterParty; });
    RegisterPanelFactory(120, [] { return new PanelSecurityInfo; });
    RegisterPanelFactory(121, [] { return new PanelMargin; });
}

#include "products/ProductPanels.h"

#include "products/PanelInputTradeOptionOTC.h"
#include "products/PanelTradeOTC_Simple.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterProductPanels()
{
    // "场外交易" and "成交簿记": one list window each.
    RegisterPanelFactory(86, [] { return new PanelTradeOTC_Simple; });
    RegisterPanelFactory(131, [] { return new PanelTradeOTC_Simple; });
    RegisterPanelFactory(133, [] { return PanelInputTradeOptionOTC::Instance(); });
}

#pragma once

// Every window library registers its windows and hooks; the user interface's
// own come first. The program and the every-window test register the same set.

#include "admin/AdminPanels.h"
#include "desk_risk/DeskRiskPanels.h"
#include "marketdata_ui/MarketDataPanels.h"
#include "pricing_ui/PricingUiPanels.h"
#include "products/ProductPanels.h"
#include "quotes/QuotePanels.h"
#include "refdata_ui/RefDataPanels.h"
#include "trading/TradingPanels.h"
#include "ui/mainwindow/UiPanels.h"

inline void RegisterAllPanels()
{
    RegisterUiPanels();
    RegisterProductPanels();
    RegisterPricingUiPanels();
    RegisterMarketDataPanels();
    RegisterRefDataPanels();
    RegisterQuotePanels();
    RegisterTradingPanels();
    RegisterDeskRiskPanels();
    RegisterAdminPanels();
}

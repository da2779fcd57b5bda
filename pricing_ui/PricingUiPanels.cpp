#include "pricing_ui/PricingUiPanels.h"

#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/volatility/DialogVolatility.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterPricingUiPanels()
{
    // One calculator per process, whichever road builds it first.
    RegisterPanelFactory(84, [] { return static_cast<QWidget*>(DialogCalculatorPDE::GetOrCreate()); });
    RegisterPanelFactory(29, [] { return static_cast<QWidget*>(new DialogVolatility(nullptr)); });
}

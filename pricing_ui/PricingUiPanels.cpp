#include "pricing_ui/PricingUiPanels.h"

void RegisterPricingUiPanels()
{
}

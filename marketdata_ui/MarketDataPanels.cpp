#include "marketdata_ui/MarketDataPanels.h"

void RegisterMarketDataPanels()
{
}

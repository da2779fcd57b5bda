#include "trading/TradingPanels.h"

void RegisterTradingPanels()
{
}

#include "DeskExtensions.h"

// The market data messages of the desk server.
void AddMarketDataHandlers(DeskHandlers& handlers)
{
    (void)handlers;
}

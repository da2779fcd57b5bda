#include "DeskExtensions.h"

// The trading desk messages of the desk server.
void AddTradingHandlers(DeskHandlers& handlers)
{
    (void)handlers;
}

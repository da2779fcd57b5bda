#include "DeskExtensions.h"

// The desk risk messages of the desk server.
void AddDeskRiskHandlers(DeskHandlers& handlers)
{
    (void)handlers;
}

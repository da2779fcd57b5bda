#include "DeskExtensions.h"

// The reference data messages of the desk server.
void AddRefDataHandlers(DeskHandlers& handlers)
{
    (void)handlers;
}

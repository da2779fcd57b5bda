#include "DeskExtensions.h"

// The administration messages of the desk server.
void AddAdminHandlers(DeskHandlers& handlers)
{
    (void)handlers;
}

#include "DeskExtensions.h"

// The products messages of the desk server.
void AddProductsHandlers(DeskHandlers& handlers)
{
    (void)handlers;
}

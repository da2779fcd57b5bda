#include "DeskExtensions.h"

// The quotes, inquiries and chat messages of the desk server.
void AddQuotesHandlers(DeskHandlers& handlers)
{
    (void)handlers;
}

/*
 * Collects the subsystems' handlers into one constant table for the process.
 */
#include "DeskExtensions.h"

const DeskHandlers& Extensions()
{
    static const DeskHandlers handlers = [] {
        DeskHandlers h;
        // Order matters: a later On with the same type and subtype replaces the earlier handler.
        AddProductsHandlers(h);
        AddMarketDataHandlers(h);
        AddRefDataHandlers(h);
        AddQuotesHandlers(h);
        AddTradingHandlers(h);
        AddDeskRiskHandlers(h);
        AddAdminHandlers(h);
        return h;
    }();
    return handlers;
}

/*
 * Holds the one never-deleted emitter through which Announce raises TradeChanged.
 */
#include "products/TradeBookEvents.h"

TradeBookEvents* TradeBookEvents::Instance()
{
    static TradeBookEvents* events = new TradeBookEvents;
    return events;
}

void TradeBookEvents::Announce(const QString& tradeId)
{
    emit Instance()->TradeChanged(tradeId);
}

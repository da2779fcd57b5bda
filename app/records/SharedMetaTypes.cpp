/*
 * Makes the record types known to Qt's meta-type system by name, so that a queued signal can copy
 * its arguments into an event. Qt can't queue an argument whose type is unregistered: it prints a
 * warning and the slot isn't called.
 */
#include "app/records/SharedMetaTypes.h"

#include "app/records/AccountInstrumentHedge.h"
#include "app/records/ComboTradeData.h"
#include "app/records/LogOperation.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "app/records/ZebOTCRspInfo.h"

void RegisterSharedMetaTypes()
{
    qRegisterMetaType<Trade>("Trade");
    qRegisterMetaType<Tick>("Tick");
    qRegisterMetaType<ComboTradeData>("ComboTradeData");
    // Registers "AccountInstrumentHedge" first, then the second name of the same type.
    qRegisterMetaType<AccountInstrumentHedge>("UnderlierStat");
    qRegisterMetaType<Order>("Order");
    qRegisterMetaType<Position1>("Position1");
    qRegisterMetaType<Fund>("Fund");
    qRegisterMetaType<SysInfo>("SysInfo");
    qRegisterMetaType<ZebOTCRspInfo>("ZebOTCRspInfo");
    qRegisterMetaType<log_operation>("log_operation");
}

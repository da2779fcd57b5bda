#include "app/records/AccountInstrumentHedge.h"

namespace {
std::atomic<uint8_t> defaultOffsetChoice{1};
} // namespace

uint8_t DefaultHedgeOffsetChoice()
{
    return defaultOffsetChoice.load();
}

void SetDefaultHedgeOffsetChoice(uint8_t offset)
{
    defaultOffsetChoice.store(offset);
}

AccountInstrumentHedge::AccountInstrumentHedge()
    : LastHedgeTime(PackedDateTime::Now())
{
}

AccountInstrumentHedge::AccountInstrumentHedge(const AccountInstrumentHedge& other)
    : HedgeLineValues(other)
{
    *this = other;
}

AccountInstrumentHedge& AccountInstrumentHedge::operator=(const AccountInstrumentHedge& other)
{
    if (this == &other)
        return *this;
    static_cast<HedgeLineValues&>(*this) = other;
    // A copy's limits are the copy values, not the line's: only the live
    // line held by the manager is read for them.
    Reserved0 = 0;
    MaxHedges = 10;
    ReservedLimit1 = 10;
    ReservedLimit2 = 10;
    MaxWorking = 400;
    ReservedAmountLimit = 3e10;
    ReservedLimit3 = 300;
    MinInterval = 5000;
    // A copy carries the int32 that precedes the limits here.
    Reserved1 = other.Reserved0;
    LastHedgeTime.Clear();
    HedgeCount = 0;
    WorkingAmount = 0.0;
    WorkingCount.store(0);
    Entry = other.Entry;
    Trades = other.Trades;
    return *this;
}

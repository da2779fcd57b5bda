#include "desk_risk/HedgeManager_OTC.h"

#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeLineOwners.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <cmath>

bool KeptHedgeStillQuoted(INSTRUMENT underlying, INSTRUMENT hedge)
{
    const HedgeLink* link = HedgeInstrumentMap::Instance().Find(underlying, hedge);
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(hedge) : nullptr;
    if (!link || !security)
        return false;
    // Past its last trading day a contract hedges nothing, though the links
    // table still names it and its last close still stands.
    if (security->DeliveryDate > 0 && security->DeliveryDate < GetToday())
        return false;
    Tick tick;
    if (ReadHedgeLinkTick(*link, tick) && tick.Last > 0)
        return true;
    const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold();
    const PrevDayQuote* quote = quotes ? quotes->Find(hedge) : nullptr;
    return quote && ((quote->Close > 0) || (quote->Settle > 0));
}

void HedgeManager_OTC::FollowDefaultLink(INSTRUMENT underlying, const HedgeLink* before, const HedgeLink* after,
                                         std::vector<AccountInstrumentHedge*>& changed)
{
    std::vector<std::pair<HedgeLineKey, KeptHedgeLine>> kept;
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto found = linesByUnderlying.find(underlying);
        if (found == linesByUnderlying.end())
            return;
        for (AccountInstrumentHedge* line : found->second) {
            if (line->HedgeRef != before)
                continue;
            // The old instrument's holding stays on the line until it is closed.
            SetHedgeLink(*line, after);
            // Name and units move together: the units of a line valued before
            // are counted in the new instrument's at once, not at the next tick.
            if (!loading && !std::isnan(line->ValuedLast))
                RevalueLocked(*line, nullptr);
            changed.push_back(line);
            // A start later today takes the line up on the new link, not on
            // the one its day was last kept with.
            kept.emplace_back(KeyOfLine(*line), KeepLine(*line));
            LOG_INFO("hedge line %d %s now hedges with the default %s", line->Account, GetSecuCode(underlying),
                     after ? GetSecuCode2(after->Hedge) : GetSecuCode2(underlying));
        }
        if (!changed.empty() && !loading)
            SumTotalsLocked();
    }
    HedgeLineDays::Keep(kept);
}

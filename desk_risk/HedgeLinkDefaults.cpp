#include "desk_risk/HedgeManager_OTC.h"

#include "foundation/Logger.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"

void HedgeManager_OTC::FollowDefaultLink(INSTRUMENT underlying, const HedgeLink* before, const HedgeLink* after)
{
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = linesByUnderlying.find(underlying);
    if (found == linesByUnderlying.end())
        return;
    for (AccountInstrumentHedge* line : found->second) {
        if (line->HedgeRef != before)
            continue;
        SetHedgeLink(*line, after);
        LOG_INFO("hedge line %d %s now hedges with the default %s", line->Account, GetSecuCode(underlying),
                 after ? GetSecuCode2(after->Hedge) : GetSecuCode2(underlying));
    }
}

#include "desk_risk/HedgeManager_OTC.h"

#include "desk_risk/HedgeLineOwners.h"
#include "foundation/Logger.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"

#include <cmath>

void HedgeManager_OTC::FollowDefaultLink(INSTRUMENT underlying, const HedgeLink* before, const HedgeLink* after,
                                         std::vector<AccountInstrumentHedge*>& changed)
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
        LOG_INFO("hedge line %d %s now hedges with the default %s", line->Account, GetSecuCode(underlying),
                 after ? GetSecuCode2(after->Hedge) : GetSecuCode2(underlying));
    }
    if (!changed.empty() && !loading)
        SumTotalsLocked();
}

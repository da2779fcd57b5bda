#include "desk_risk/HedgeManager_OTC.h"

#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeLineOwners.h"
#include "foundation/Logger.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"

#include <cmath>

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

#include "stores/SpotPrices.h"

#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <cmath>
#include <limits>

namespace {

bool Usable(double price)
{
    return std::isfinite(price) && price > 0;
}

} // namespace

double LastOrPrevClose(INSTRUMENT id)
{
    if (!id)
        return std::numeric_limits<double>::quiet_NaN();
    Tick tick;
    if (TickStore::Instance() && TickStore::Instance()->Get(id, tick)) {
        if (Usable(tick.Last))
            return tick.Last;
        if (Usable(tick.PreClose))
            return tick.PreClose;
    }
    if (const PrevDayQuoteStore* quotes = PrevDayQuoteStore::Instance())
        if (const PrevDayQuote* quote = quotes->Find(id))
            if (Usable(quote->Close))
                return quote->Close;
    return std::numeric_limits<double>::quiet_NaN();
}

double UnderlyingSpot(const QString& code)
{
    return LastOrPrevClose(GetInstrumentIdByCode(code.trimmed().toLatin1().constData()));
}

/*
 * Looks for a price by falling back from the tick's last to the tick's previous close to the
 * stored previous day's close. NaN means "no price" throughout, and Usable rejects it, so a
 * missing spot never marks an initial price as another underlying's.
 */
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
    // The shared pointer keeps the store alive while the quote found inside it is read.
    if (const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold())
        if (const PrevDayQuote* quote = quotes->Find(id))
            if (Usable(quote->Close))
                return quote->Close;
    return std::numeric_limits<double>::quiet_NaN();
}

double UnderlyingSpot(const QString& code)
{
    return LastOrPrevClose(GetInstrumentIdByCode(code.trimmed().toLatin1().constData()));
}

bool PlainlyAnotherUnderlyingsPrice(double initialPrice, double spot)
{
    if (!std::isfinite(initialPrice) || !Usable(spot))
        return false;
    // With a spot of 10, both 20.01 and 4.99 count as another's, while exactly 20 or 5 does not.
    return initialPrice > 2 * spot || initialPrice < 0.5 * spot;
}

double OtherUnderlyingsSpot(const QString& underlying, const QString& initialPrice)
{
    bool number = false;
    const double price = QString(initialPrice).remove(QLatin1Char(',')).trimmed().toDouble(&number);
    const double spot = number ? UnderlyingSpot(underlying) : std::numeric_limits<double>::quiet_NaN();
    return number && PlainlyAnotherUnderlyingsPrice(price, spot) ? spot : std::numeric_limits<double>::quiet_NaN();
}

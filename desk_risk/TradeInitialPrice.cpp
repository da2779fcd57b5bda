#include "desk_risk/TradeInitialPrice.h"

#include "app/OwnQuery.h"
#include "foundation/SqlText.h"
#include "pricing/params/TradeTerms.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <memory>

namespace {

// The first column of the first row as a number; NaN when the statement
// fails (ran then false), gives no row or no number.
double FirstNumber(const QString& sql, bool* ran = nullptr)
{
    const std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql);
    if (ran)
        *ran = query != nullptr;
    if (!query || !query->next() || query->value(0).isNull())
        return std::nan("");
    bool ok = false;
    const double value = query->value(0).toString().trimmed().toDouble(&ok);
    return ok ? value : std::nan("");
}

} // namespace

double BookedPremium(const QString& tradeId, bool* ran)
{
    return FirstNumber(QLatin1String("select InitialValue from option_structure where TradeID = ") +
                           SqlLiteral(tradeId),
                       ran);
}

bool StoreNewInitialPrice(const QString& tradeId, double price, INSTRUMENT underlying, double premium,
                          TermsFigures* written)
{
    TradeTerms terms;
    terms.initialPrice = price;
    terms.underlying = underlying;
    terms.premium = premium;
    return price > 0 && StoreTradeTerms(tradeId, terms, nullptr, written);
}

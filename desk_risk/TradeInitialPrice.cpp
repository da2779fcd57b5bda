#include "desk_risk/TradeInitialPrice.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/OwnQuery.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "pricing/params/TradeQuantity.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <memory>

bool UpdateTradeInitialPrice(const QString& tradeId, double underlyingQuantity, double initialPrice,
                             double initialValue, double valuePerShare)
{
    // The figures go in exactly as computed: a price typed as 10.123456789
    // must not come back from the database as 10.1235.
    const bool quantity = UpdateTradeUnderlyingQty(tradeId, underlyingQuantity);
    const bool structure = UpdateStructureInitialPriceExact(tradeId, initialPrice, initialValue, valuePerShare);
    const bool param = UpdateOptionStructureParam(tradeId, QStringLiteral("期初价格"),
                                                  StoredNumberText(initialPrice)) == 0;
    return quantity && structure && param;
}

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

bool StoreNewInitialPrice(const QString& tradeId, double price, INSTRUMENT underlying, double premium)
{
    DatabaseManager* db = GetDatabase();
    if (!db || !(price > 0))
        return false;
    // The booked notional, not what the close-outs left of it: they keep
    // their own quantities and are subtracted from this one.
    const double notional =
        FirstNumber(QLatin1String("select ParamValue from option_structure_tier where TradeID = ") +
                    SqlLiteral(tradeId) + QLatin1String(" and ParamName = ") + SqlLiteral(QStringLiteral("名义本金")));
    const double quantity = TradeQuantity(notional, price, underlying);
    if (std::isnan(quantity))
        return false;
    const bool typed = !std::isnan(premium);
    // A premium that could not be read is not written over with none.
    bool read = true;
    const double kept = typed ? premium : BookedPremium(tradeId, &read);
    if (!read || !db->Transaction())
        return false;
    const bool written =
        UpdateTradeUnderlyingQty(tradeId, quantity) &&
        UpdateStructureInitialPriceExact(tradeId, price, kept, PremiumPerUnit(kept, quantity)) &&
        UpdateOptionStructureParam(tradeId, QStringLiteral("期初价格"), StoredNumberText(price)) == 0 &&
        (!typed || UpdateOptionStructureParam(tradeId, QStringLiteral("权利金"), StoredAmountText(premium)) == 0);
    if (written && db->Commit())
        return true;
    db->Rollback();
    return false;
}

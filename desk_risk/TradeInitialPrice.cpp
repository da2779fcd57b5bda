#include "desk_risk/TradeInitialPrice.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/OwnQuery.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/params/PremiumUnits.h"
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
    // Everything the figures come from is read before anything is written.
    bool read = true;
    const double notional =
        FirstNumber(QLatin1String("select ParamValue from option_structure_tier where TradeID = ") +
                        SqlLiteral(tradeId) + QLatin1String(" and ParamName = ") + SqlLiteral(QStringLiteral("名义本金")),
                    &read);
    double closedQuantity = 0;
    double closedNotional = 0;
    if (!read || !SumClosedOut(tradeId, closedQuantity, closedNotional))
        return false;
    // What the close-outs left is the notional they left over the new price;
    // the units they took at the old one stay theirs.
    const double multiplier = UnderlyingMultiplier(underlying);
    const RepricedQuantities quantities =
        RepriceQuantities(notional, price, multiplier, closedQuantity, closedNotional);
    // The premium is agreed on the whole booked notional: per unit of it at the new price.
    const double wholeQuantity = TradeQuantity(notional, price, underlying);
    if (std::isnan(quantities.booked) || std::isnan(wholeQuantity))
        return false;
    const bool typed = !std::isnan(premium);
    // A premium that could not be read is not written over with none.
    const double kept = typed ? premium : BookedPremium(tradeId, &read);
    // A typed premium goes into the leg's 权利金 in the leg's units.
    QString premiumParam;
    if (typed) {
        const std::unique_ptr<QSqlQuery> mode =
            RunOwnQuery(QLatin1String("select ParamValue from option_structure_tier where TradeID = ") +
                        SqlLiteral(tradeId) + QLatin1String(" and ParamName = ") +
                        SqlLiteral(QStringLiteral("价格模式")));
        if (!mode)
            return false;
        const bool percentLeg =
            mode->next() && mode->value(0).toString().trimmed() == QStringLiteral("百分比");
        premiumParam = PremiumParamText(premium, notional, percentLeg);
        if (premiumParam.isEmpty())
            return false;
    }
    if (!read || !db->Transaction())
        return false;
    const bool written =
        UpdateTradeUnderlyingQty(tradeId, quantities.booked) &&
        UpdateStructureInitialPriceExact(tradeId, price, kept, PremiumPerUnit(kept, wholeQuantity)) &&
        UpdateOptionStructureParam(tradeId, QStringLiteral("期初价格"), StoredNumberText(price)) == 0 &&
        (!typed || UpdateOptionStructureParam(tradeId, QStringLiteral("权利金"), premiumParam) == 0);
    if (written && db->Commit())
        return true;
    db->Rollback();
    return false;
}

/*
 * Changes the terms of a booked trade in three steps: read what is stored, count the new figures,
 * write them as SQL. StoreTradeTerms runs the whole chain with its own transaction, while the
 * counting and the statement list touch no database and can be used apart for a trade not yet
 * stored. NaN runs through all steps as "not given" or "not known", and an empty text means a
 * parameter row is left alone. The strike and premium rows follow the leg's price mode, whereas
 * the option_structure columns hold prices and amounts.
 */
#include "pricing/params/TradeTerms.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/OwnQuery.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/PremiumUnits.h"
#include "pricing/params/TradeQuantity.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <functional>
#include <memory>

bool IsTradeTermsParam(const QString& name)
{
    // The whole name must match, with no trimming.
    for (const char* term : {"名义本金", "期初价格", "权利金", "行权价", "价格模式"})
        if (name == QString::fromUtf8(term))
            return true;
    return false;
}

double LegStrikePrice(const OptionStructure& leg)
{
    bool ok = false;
    const double strike = leg.GetParam(QStringLiteral("行权价")).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(strike))
        return std::nan("");
    if (!IsPercentLeg(leg))
        return strike;
    bool priced = false;
    const double initial = leg.GetParam(QStringLiteral("期初价格")).trimmed().toDouble(&priced);
    // A percent leg with strike 105 and initial price 3,500 gives 3,675; without a positive
    // initial price the percent has no price to refer to.
    return priced && initial > 0 ? WithoutRoundingNoise(strike * initial / 100) : std::nan("");
}

namespace {

double NumberOf(const QVariant& value)
{
    bool ok = false;
    // A database null leaves ok false, so null and unreadable text both end as NaN and neither
    // passes for 0.
    const double number = value.isNull() ? std::nan("") : value.toString().trimmed().toDouble(&ok);
    return ok ? number : std::nan("");
}

} // namespace

bool ReadStoredTerms(const QString& tradeId, StoredTerms& out)
{
    // Collected in a local and copied to out only at the end, so a failed read leaves the caller's
    // terms untouched.
    StoredTerms read;
    const QString where = QLatin1String(" where TradeID = ") + SqlLiteral(tradeId);
    // Every row or none: a fetch that fails after the first rows is a failed read.
    const auto readRows = [](const QString& sql, const std::function<void(const QSqlQuery&)>& onRow) {
        QSqlError error;
        const std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql, &error);
        if (query && FetchEveryRow(*query, onRow, &error))
            return true;
        LogSqlError(sql, error);
        return false;
    };
    // A parameter without a row keeps its NaN default, which is not a failure; only a failing
    // statement is.
    const bool params =
        readRows(QLatin1String("select ParamName, ParamValue from option_structure_tier") + where,
                 [&read](const QSqlQuery& row) {
                     const QString name = row.value(0).toString();
                     if (name == QStringLiteral("名义本金"))
                         read.notional = NumberOf(row.value(1));
                     else if (name == QStringLiteral("期初价格"))
                         read.initialPrice = NumberOf(row.value(1));
                     else if (name == QStringLiteral("行权价"))
                         read.strikeParam = NumberOf(row.value(1));
                     else if (name == QStringLiteral("价格模式"))
                         read.percentLeg = row.value(1).toString().trimmed() == QStringLiteral("百分比");
                 });
    // Only the first option_structure row gives the premium; further rows are fetched but ignored.
    bool first = true;
    if (!params || !readRows(QLatin1String("select InitialValue from option_structure") + where,
                             [&](const QSqlQuery& row) {
                                 if (first)
                                     read.premium = NumberOf(row.value(0));
                                 first = false;
                             }))
        return false;
    if (!SumClosedOut(tradeId, read.closedQuantity, read.closedNotional))
        return false;
    out = read;
    return true;
}

TermsFigures CountTradeTerms(const TradeTerms& terms, const StoredTerms& read)
{
    TermsFigures out;
    // A save that changes the leg's 价格模式 gives its levels in the new units.
    StoredTerms stored = read;
    // From here on read holds the units the rows were stored in and stored the units to write. A
    // difference between their percentLeg flags is how the later steps notice a switch, so the two
    // must not be merged.
    if (terms.percentLeg && *terms.percentLeg != read.percentLeg) {
        stored.percentLeg = *terms.percentLeg;
        out.priceMode = stored.percentLeg ? QStringLiteral("百分比") : QStringLiteral("数值");
    }
    // NaN never equals anything, itself included, so "keep the stored value" has to be tested with
    // isnan.
    out.notional = std::isnan(terms.notional) ? stored.notional : terms.notional;
    out.initialPrice = std::isnan(terms.initialPrice) ? stored.initialPrice : terms.initialPrice;
    // Without a positive notional and price there is no quantity to count:
    // only a typed one is stored.
    const double whole = TradeQuantity(out.notional, out.initialPrice, terms.underlying);
    // A typed quantity wins over any counting, close-outs included.
    if (!std::isnan(terms.quantity)) {
        out.quantity = terms.quantity;
    } else if (std::isnan(whole)) {
        // Passed on as NaN without a refusal; StoreTradeTerms turns it away later, while a direct
        // caller of TradeTermsSql merely gets no quantity statement.
        out.quantity = whole;
    } else if (stored.closedQuantity != 0 || stored.closedNotional != 0) {
        // The units the close-outs took at their price stay theirs.
        out.quantity = RepriceQuantities(out.notional, out.initialPrice, UnderlyingMultiplier(terms.underlying),
                                         stored.closedQuantity, stored.closedNotional)
                           .booked;
        // Notional and price are known to be positive here because whole is a number, so the
        // message speaks of the closed notional.
        if (std::isnan(out.quantity)) {
            out.refusal = QStringLiteral("名义本金小于已了结的名义本金%1").arg(StoredAmountText(stored.closedNotional));
            return out;
        }
    } else {
        out.quantity = whole;
    }
    const bool typedPremium = !std::isnan(terms.premium);
    // The kept premium is the stored amount: with a new notional or price the amount stays and
    // only its value per unit moves.
    out.premium = typedPremium ? terms.premium : stored.premium;
    // The premium is agreed on the whole notional: per unit of it at this price.
    out.perUnit = PremiumPerUnit(out.premium, std::isnan(terms.quantity) ? whole : terms.quantity);
    // A switch of 价格模式 writes the stored premium again in the new units.
    if (typedPremium || (stored.percentLeg != read.percentLeg && std::isfinite(out.premium))) {
        out.premiumParam = PremiumParamText(out.premium, out.notional, stored.percentLeg);
        // Has to be refused, because TradeTermsSql takes an empty premiumParam as "leave the row"
        // and the old text would remain beside the new amount.
        if (out.premiumParam.isEmpty()) {
            out.refusal = QStringLiteral("权利金无法换算为百分比");
            return out;
        }
    }
    // A 百分比 strike is a share of the initial price: a new price moves its
    // price and keeps its percent. A price strike stays the price it is.
    if (!std::isnan(terms.strike)) {
        // The typed strike is a price in either mode; on a percent leg 3,675 at an initial price
        // of 3,500 is written to the row as 105.
        out.strikePrice = terms.strike;
        out.strikeParam = StoredNumberText(
            WithoutRoundingNoise(stored.percentLeg ? terms.strike / out.initialPrice * 100 : terms.strike));
    } else {
        // The stored row is in the units it was stored in; a switch of
        // 价格模式 writes it again in the new ones.
        out.strikePrice = read.percentLeg ? WithoutRoundingNoise(read.strikeParam * out.initialPrice / 100)
                                          : read.strikeParam;
        if (stored.percentLeg != read.percentLeg && std::isfinite(out.strikePrice))
            out.strikeParam = StoredNumberText(
                WithoutRoundingNoise(stored.percentLeg ? out.strikePrice / out.initialPrice * 100 : out.strikePrice));
    }
    return out;
}

QStringList TradeTermsSql(const QString& tradeId, const TermsFigures& figures)
{
    const QString where = QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1Char(';');
    // A figure that is no number (none given, none stored) leaves its column.
    const bool quantity = std::isfinite(figures.quantity);
    const bool notional = std::isfinite(figures.notional);
    const bool price = std::isfinite(figures.initialPrice);
    QStringList sqls;
    if (quantity)
        sqls << UpdateTradeUnderlyingQtySql(tradeId, figures.quantity);
    if (notional)
        sqls << QLatin1String("update transaction_info set NotinalPrincipleAmt = ") +
                    SqlQuotedAmount(figures.notional) + where;
    // Both branches store the premium and its value per unit; they differ in whether an initial
    // price goes with them.
    sqls << (price ? UpdateStructureInitialPriceExactSql(tradeId, figures.initialPrice, figures.premium,
                                                         figures.perUnit)
                   : QLatin1String("update option_structure set InitialValue = ") +
                         SqlQuotedShortest(figures.premium) + QLatin1String(", OptionValuePerShare = ") +
                         SqlQuotedShortest(figures.perUnit) + where);
    // A leg without a 行权价 row keeps the strike it was booked with.
    if (std::isfinite(figures.strikePrice))
        sqls << QLatin1String("update option_structure set ExercisePrice = ") +
                    SqlQuotedShortest(figures.strikePrice) + where;
    // Skips empty texts, which is how an unchanged premium, strike or price mode keeps its row.
    const auto setParam = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            sqls << UpdateOptionStructureParamSql(tradeId, QString::fromUtf8(name), value);
    };
    // Notional and initial price are held both in a column and in a parameter row, so both are
    // written under the same condition to stay equal.
    if (notional)
        setParam("名义本金", StoredAmountText(figures.notional));
    if (price)
        setParam("期初价格", StoredNumberText(figures.initialPrice));
    setParam("权利金", figures.premiumParam);
    setParam("行权价", figures.strikeParam);
    setParam("价格模式", figures.priceMode);
    return sqls;
}

bool WriteTradeTerms(const QString& tradeId, const TermsFigures& figures)
{
    DatabaseManager* db = GetDatabase();
    if (!figures.refusal.isEmpty() || !db)
        return false;
    // Stops at the first failure with earlier statements already executed, so the caller must have
    // a transaction open and roll it back.
    for (const QString& sql : TradeTermsSql(tradeId, figures))
        if (!db->Exec(sql))
            return false;
    return true;
}

StoredTerms TermsOfLeg(const OptionStructure& leg)
{
    // As the stored rows read: a text that is no number is none.
    const auto number = [&leg](const char* name) { return NumberOf(leg.GetParam(QString::fromUtf8(name))); };
    // The closed quantity and notional keep their default of 0, which makes CountTradeTerms count
    // the quantity from the whole notional.
    StoredTerms terms;
    terms.notional = number("名义本金");
    terms.initialPrice = number("期初价格");
    terms.strikeParam = number("行权价");
    terms.premium = LegPremiumAmount(leg);
    terms.percentLeg = IsPercentLeg(leg);
    return terms;
}

bool StoreTradeTerms(const QString& tradeId, const TradeTerms& terms, QString* why, TermsFigures* written)
{
    // Returns false itself, so each exit can set the reason and return in one statement.
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    DatabaseManager* db = GetDatabase();
    StoredTerms stored;
    if (!db || !ReadStoredTerms(tradeId, stored))
        return fail(QStringLiteral("未能读取已簿记的交易"));
    const TermsFigures figures = CountTradeTerms(terms, stored);
    if (!figures.refusal.isEmpty())
        return fail(figures.refusal);
    // Checked before the transaction opens, as WriteTradeTerms would skip the quantity and still
    // store the rest.
    if (std::isnan(figures.quantity))
        return fail(QStringLiteral("名义本金或期初价格不是正数"));
    if (!db->Transaction())
        return fail(QStringLiteral("未能写入数据库"));
    // Commit runs only after every statement succeeded, and a failed commit reaches the rollback
    // below just as a failed statement does.
    if (WriteTradeTerms(tradeId, figures) && db->Commit()) {
        // Filled only after the commit, so the holder of the trade does not take up figures that
        // were rolled back.
        if (written)
            *written = figures;
        return true;
    }
    db->Rollback();
    return fail(QStringLiteral("未能写入数据库"));
}

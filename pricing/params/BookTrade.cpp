#include "pricing/params/OptionStructure.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/HandedNumberWrite.h"
#include "app/ReferenceSql.h"
#include "app/records/OtcTradeRecords.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/TradeOTC.h"

#include <cmath>
#include <cstdio>

namespace {

const int kVolatilityId = 7;

// The premium of the leg: its "权利金", else its price; NaN when neither.
double Premium(const OptionStructure& leg, Trade_OTC& trade)
{
    const double premium = leg.GetParamDouble(QStringLiteral("权利金"));
    if (!std::isnan(premium))
        return premium;
    PricingResult result;
    if (price_product(trade.values, trade.series, result, -1.0, -1.0, false) == 0 && !std::isnan(result.price))
        return result.price;
    return std::nan("");
}

} // namespace

int OptionStructure::BookTrade(int external, unsigned book, const QString& clientName) const
{
    return WriteBooking(external, book, clientName, false, nullptr);
}

int OptionStructure::BookTradeUnderNewNumber(int external, unsigned book, const QString& clientName,
                                             const std::function<QString()>& next)
{
    int result = BookDealFailed;
    WriteUnderHandedNumber(
        [&](bool last) {
            bool taken = false;
            result = WriteBooking(external, book, clientName, !last, &taken);
            return taken ? HandedTry::Taken : HandedTry::Done;
        },
        [&] {
            // Another desk booked this number since it was handed out here.
            const QString taker = next();
            LOG_WARN("booking %s: the number is taken, booked again as %s", pricingNo.toUtf8().constData(),
                     taker.toUtf8().constData());
            SetTradeNo(taker);
        },
        next ? kBookNumberTries : 1);
    return result;
}

int OptionStructure::WriteBooking(int external, unsigned book, const QString& clientName, bool quietTaken,
                                  bool* taken) const
{
    if (taken)
        *taken = false;
    const QString structure = GetParam(QStringLiteral("结构"));
    if (params.find(QStringLiteral("结构")) == params.end())
        return BookNoStructure;
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        std::fflush(stdout);
        return BookNoDatabase;
    }

    Trade_OTC trade;
    StructureToTrade(*this, trade);

    TransactionInfoRow deal;
    trade.FillTransactionInfo(deal);
    deal.TradeID = pricingNo;
    deal.BookID = QString::number(book);
    deal.CounterpartyID = GetClientTextByName(clientName);
    deal.ClientAccount = GetClientAccountByName(clientName);
    deal.OperationType = external != 0 ? QStringLiteral("-") : QStringLiteral("SELF");
    deal.Direction = GetParam(QStringLiteral("交易"));
    // A leg without a usable initial price books no quantity rather than none.
    if (!deal.UndrlygAssetQty.isValid())
        deal.UndrlygAssetQty = QStringLiteral("0");
    if (deal.CounterpartyID == QLatin1String("-"))
        LOG_WARN("NOT found child counterpary:%s", clientName.toUtf8().constData());

    const double premium = Premium(*this, trade);
    OptionStructureRow leg;
    leg.TradeID = pricingNo;
    leg.UndrlygAssetInitialPrice = trade.initialPrice;
    leg.OptionStructureType = structure;
    leg.InitialValue = premium;
    leg.OptionValuePerShare = trade.quantity > 0 ? premium / trade.quantity : std::nan("");
    leg.Volatility = get_param(trade.values, kVolatilityId);

    TransactionAssoInfoRow side;
    side.TradeID = pricingNo;
    side.Currency = side.SettlementCurrency = QStringLiteral("Y");
    side.Channel = QStringLiteral("1");

    // One booking is all or nothing: a failed row must not leave the
    // parameter rows or an earlier row of the trade behind.
    const QString what = QStringLiteral("of a booking");
    if (!db->Transaction()) {
        BeginFailed(*db, what);
        return BookDealFailed;
    }
    // Under a handed-out number nothing stored is this leg's: its rows are
    // inserted, and a refused one tells that another desk has the number.
    QString paramsCode;
    if (taken ? !InsertAllDb(&paramsCode) : !UpdateDb()) {
        // Each failing row is logged by the manager.
        LOG_ERROR("booking %s: its parameter rows could not be written", pricingNo.toUtf8().constData());
        RollBackGroup(*db);
        // Taken only when another desk's rows hold the number: any refusal
        // has the same code on SQLite.
        if (taken && HandedNumberTaken(*db, {QStringLiteral("option_structure_tier")}, QStringLiteral("TradeID"),
                                       pricingNo)) {
            *taken = true;
            if (!quietTaken)
                ShowQuietInsertFailure(pricingNo, paramsCode, QString(), nullptr);
        }
        return BookParamsFailed;
    }
    const struct
    {
        QString sql;
        int failure;
        QString table;
    } steps[] = {{deal.InsertSql(), BookDealFailed, QStringLiteral("transaction_info")},
                 {leg.InsertSql(), BookLegFailed, QStringLiteral("option_structure")},
                 {side.InsertSql(), BookSideFailed, QStringLiteral("transaction_asso_info")}};
    for (const auto& step : steps) {
        QString code;
        if (!db->Exec(step.sql, &code)) {
            RollBackGroup(*db);
            const bool duplicate = HandedNumberTaken(*db, {step.table}, QStringLiteral("TradeID"), pricingNo);
            if (taken)
                *taken = duplicate;
            if (!(duplicate && quietTaken))
                ShowQuietInsertFailure(pricingNo, code, step.sql, nullptr);
            return step.failure;
        }
    }
    const CommitResult commit = CommitOrRollBack(*db, what);
    if (commit.Unknown())
        return BookOutcomeUnknown;
    return commit.Stored() ? Booked : BookCommitFailed;
}

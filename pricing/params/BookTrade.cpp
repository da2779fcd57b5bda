#include "pricing/params/OptionStructure.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/HandedNumberWrite.h"
#include "app/ReferenceSql.h"
#include "app/records/OtcTradeRecords.h"
#include "foundation/Logger.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/params/TradeQuantity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const int kVolatilityId = 7;
const int kStrikeId = 17;

// The premium of the leg: its "权利金", else the model's value of the whole
// trade (the pricer prices one unit: times the units the trade holds); NaN
// when neither can be told.
double Premium(const OptionStructure& leg, Trade_OTC& trade)
{
    const double premium = leg.GetParamDouble(QStringLiteral("权利金"));
    if (!std::isnan(premium))
        return premium;
    PricingResult result;
    if (price_product(trade.values, trade.series, result, -1.0, -1.0, false) == 0 && !std::isnan(result.price))
        return TradeModelValue(result.price, trade.notional, trade.initialPrice, trade.underlying);
    return std::nan("");
}

} // namespace

int OptionStructure::BookTrade(int external, unsigned book, const QString& clientName) const
{
    // A copy: the number does not move without next.
    OptionStructure leg = *this;
    return leg.WriteBooking(external, book, clientName, false, {});
}

int OptionStructure::BookTradeUnderNewNumber(int external, unsigned book, const QString& clientName,
                                             const std::function<QString()>& next)
{
    return WriteBooking(external, book, clientName, true, next);
}

int OptionStructure::WriteBooking(int external, unsigned book, const QString& clientName, bool handed,
                                  const std::function<QString()>& next)
{
    if (params.find(QStringLiteral("结构")) == params.end())
        return BookNoStructure;
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        std::fflush(stdout);
        return BookNoDatabase;
    }

    Trade_OTC trade;
    // Priced on the trade's own year (TradeYearDays), as every window prices it.
    StructureToTrade(*this, trade);
    const double premium = Premium(*this, trade);
    TransactionInfoRow deal;
    trade.FillTransactionInfo(deal);
    deal.BookID = QString::number(book);
    deal.CounterpartyID = GetClientTextByName(clientName);
    deal.ClientAccount = GetClientAccountByName(clientName);
    deal.OperationType = BookedOperationType(external == 0);
    deal.Direction = GetParam(QStringLiteral("交易"));
    // A leg without a usable initial price books no quantity rather than none.
    if (!deal.UndrlygAssetQty.isValid())
        deal.UndrlygAssetQty = QStringLiteral("0");
    if (deal.CounterpartyID == QLatin1String("-"))
        LOG_WARN("NOT found child counterpary:%s", clientName.toUtf8().constData());

    OptionStructureRow leg;
    leg.UndrlygAssetInitialPrice = trade.initialPrice;
    leg.OptionStructureType = GetParam(QStringLiteral("结构"));
    leg.InitialValue = premium;
    leg.OptionValuePerShare =
        PremiumPerUnit(premium, TradeQuantity(trade.notional, trade.initialPrice, trade.underlying));
    leg.Volatility = get_param(trade.values, kVolatilityId);
    // The strike as 保存 writes it: the trade lists and reports read it here.
    leg.ExercisePrice = get_param(trade.values, kStrikeId);

    TransactionAssoInfoRow side;
    side.Currency = side.SettlementCurrency = QStringLiteral("Y");
    side.Channel = QStringLiteral("1");

    // The rows under the number the leg holds at each try.
    int tierRows = 0;
    const auto statements = [&] {
        deal.TradeID = leg.TradeID = side.TradeID = pricingNo;
        // Under a handed-out number nothing stored is this leg's: its
        // parameter rows are inserted, so that another desk's are refused.
        QStringList all = TierRowsSql(!handed, true);
        tierRows = all.size();
        return all << deal.InsertSql() << leg.InsertSql() << side.InsertSql();
    };
    // A number another desk booked shows in any of the trade's tables. Under
    // the leg's own number (a stored draft) the parameter rows are the leg's
    // own: they make the number no one else's.
    QStringList keyTables{QStringLiteral("transaction_info"), QStringLiteral("option_structure"),
                          QStringLiteral("transaction_asso_info")};
    if (handed)
        keyTables.prepend(QStringLiteral("option_structure_tier"));
    HandedNumberWrite write{QStringLiteral("of a booking"), keyTables,
                            QStringLiteral("TradeID"),
                            [this] { return pricingNo; },
                            statements};
    if (next)
        write.takeNext = [&] {
            // Another desk booked this number since it was handed out here.
            const QString taker = next();
            LOG_WARN("booking %s: the number is taken, booked again as %s", pricingNo.toUtf8().constData(),
                     taker.toUtf8().constData());
            SetTradeNo(taker);
        };
    write.takenNamesNumber = true;
    HandedWriteFailure failure;
    switch (WriteRecordUnderHandedNumber(*db, write, &failure)) {
    case HandedWriteResult::Written:
        return Booked;
    case HandedWriteResult::Unknown:
        return BookOutcomeUnknown;
    case HandedWriteResult::Failed:
        break;
    }
    if (failure.stage == HandedWriteFailure::Commit)
        return BookCommitFailed;
    if (failure.stage != HandedWriteFailure::Statement)
        return BookDealFailed;
    if (failure.statement < tierRows)
        return BookParamsFailed;
    const int rowFailures[] = {BookDealFailed, BookLegFailed, BookSideFailed};
    return rowFailures[std::min(failure.statement - tierRows, 2)];
}

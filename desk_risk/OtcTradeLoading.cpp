#include "desk_risk/OtcTradeLoading.h"

#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/ReferenceSql.h"
#include "app/records/ObservationStateRow.h"
#include "app/records/TransactionInfoRow.h"
#include "desk_risk/HedgeOrders.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "pricing/evaluation/ObservedState.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "stores/Calendar.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"

#include <QStringList>

#include <cmath>
#include <map>

namespace {

const QString kYes = QStringLiteral("是");

QString SelectWhere(const char* table, const QStringList& values, const QStringList& columns)
{
    return QLatin1String("select * from ") + QLatin1String(table) + QLatin1String(" ")
           + BuildWhereClause(values, columns) + QLatin1String(";");
}

// What the stored closes before today decided for the trade (today's close is the
// valuation's own): a knock-out keeps the trade at its payment until its termination
// is booked, a knock-in stands only while the close that made it does.
void DecideFromStoredCloses(int previousDay, Trade_OTC& trade)
{
    const Calendar* calendar = GetCalendar();
    if (!calendar || previousDay <= 0 || !ObservedState::Observes(trade))
        return;
    const std::vector<ObservedState::DatedClose> closes =
        ObservedState::StoredCloses(trade.underlying, trade.startDate, previousDay);
    trade.decided = ObservedState::Decide(trade, closes, *calendar);
    for (const QString& notice : ObservedState::Reconcile(trade, trade.decided, closes, previousDay))
        PostRiskNotice(notice);
    if (trade.decided.knockInDate != 0) {
        trade.knockedIn = true;
        if (trade.values.count(ParamId::KnockedIn))
            set_param(trade.values, ParamId::KnockedIn, 1);
    }
}

// Fills the trade's booking, book check, observation and terminations; false
// when the trade is left out.
bool CompleteTrade(const QString& number, int today, int previousDay, Trade_OTC& trade)
{
    const std::string numberText = number.toStdString();
    TransactionInfoTable booking;
    booking.Query(SelectWhere("transaction_info", {number}, {QStringLiteral("tradeid")}));
    if (booking.empty()) {
        LOG_ERROR("NO book for %s", numberText.c_str());
        return false;
    }
    const TransactionInfoRow& row = booking.front();
    const int book = row.BookID.toInt();
    trade.direction = row.Direction == QStringLiteral("卖") ? -1 : 1;
    if (GetBookStatus(book) != QStringLiteral("正常")) {
        LOG_WARN("Book of trade %s: %d is NOT enabled.", numberText.c_str(), book);
        return false;
    }
    trade.book = book;

    DecideFromStoredCloses(previousDay, trade);
    if (trade.values.count(ParamId::KnockedIn)) {
        ObservationStateTable observations;
        observations.Query(SelectWhere("observation_state", {number, QString::number(previousDay)},
                                       {QStringLiteral("tradeid"), QStringLiteral("date")}));
        if (!observations.empty()) {
            const ObservationStateRow& observed = observations.front();
            if (observed.KnockedOut == kYes)
                return false;
            // A knock-in booked with the leg, or decided by the stored closes, stays.
            const bool knockedIn = observed.KnockedIn == kYes || trade.knockedIn;
            set_param(trade.values, ParamId::KnockedIn, knockedIn ? 1 : -1);
            // The valuation reads the knocked-in grids by this flag.
            trade.knockedIn = knockedIn;
        }
    }

    const double terminated = SumTerminatedNotional(number, today);
    if (!std::isnan(terminated)) {
        trade.notional -= terminated;
        if (trade.initialPrice > 0)
            trade.quantity = trade.notional / trade.initialPrice;
    }
    return true;
}

} // namespace

void LoadOTCTrades(int mode, std::vector<Trade_OTC>& out, int day)
{
    const int today = day > 0 ? day : GetToday();
    const Calendar* calendar = GetCalendar();
    const int previousDay = calendar ? calendar->PrevTradingDay(today) : 0;

    QStringList numbers;
    if (mode == 0)
        ListSelfTradeIds(numbers);
    else
        ListClientTradeIds(numbers);

    std::map<QString, OptionStructure> legs;
    for (const QString& number : numbers) {
        if (legs.count(number))
            continue;
        OptionStructure leg;
        if (LoadOptionStructure(number, leg))
            legs.emplace(number, std::move(leg));
    }

    for (const auto& entry : legs) {
        Trade_OTC trade;
        StructureToTrade(entry.second, trade);
        trade.tradeNo = entry.first.toStdString();
        if (CompleteTrade(entry.first, today, previousDay, trade))
            out.push_back(std::move(trade));
    }

    OpenDiskInfo info;
    info.Kind = ODI_OtcTrades;
    info.Source = "Database";
    info.Location = DatabaseLocation();
    info.Table = "transaction_info + option_structure_tier + transaction_asso_info";
    info.RowCount = static_cast<int64_t>(out.size());
    info.Filter = mode == 0 ? "SELF" : "PROD";
    OpenDiskInfoLog::Add(info);
}

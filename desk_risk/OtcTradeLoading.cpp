#include "desk_risk/OtcTradeLoading.h"

#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/ReferenceSql.h"
#include "app/RowTables.h"
#include "app/records/TransactionInfoRow.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/OtcTradeSet.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "pricing/evaluation/ObservedState.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "stores/Calendar.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "stores/AccountManager.h"
#include "stores/UserBooks.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

namespace {

QString SelectWhere(const char* table, const QStringList& values, const QStringList& columns)
{
    return QLatin1String("select * from ") + QLatin1String(table) + QLatin1String(" ")
           + BuildWhereClause(values, columns) + QLatin1String(";");
}

// How a trade came out of its load: taken, left out by its terms (no
// booking, a book not "正常", knocked out), or unread (a statement failed:
// nothing is known of it, which is not its absence).
enum class Completed { Taken, LeftOut, Unread, ClosedOut };

// Fills the trade's booking, book check, observation and terminations.
Completed CompleteTrade(const QString& number, int previousDay, const std::map<QString, double>& terminations,
                        Trade_OTC& trade)
{
    const std::string numberText = number.toStdString();
    TransactionInfoTable booking;
    if (!booking.Query(SelectWhere("transaction_info", {number}, {QStringLiteral("tradeid")})))
        return Completed::Unread;
    if (booking.empty()) {
        LOG_ERROR("NO book for %s", numberText.c_str());
        return Completed::LeftOut;
    }
    const TransactionInfoRow& row = booking.front();
    const int book = row.BookID.toInt();
    trade.direction = row.Direction == QStringLiteral("卖") ? -1 : 1;
    BookTable books;
    if (!books.Query(SelectWhere("book", {QString::number(book)}, {QStringLiteral("BookAccount")})))
        return Completed::Unread;
    if (books.empty() || books.front().Status != QStringLiteral("正常")) {
        LOG_WARN("Book of trade %s: %d is NOT enabled.", numberText.c_str(), book);
        return Completed::LeftOut;
    }
    trade.book = book;

    // What the stored closes before today decided (today's close is the valuation's
    // own), read as every valuation of a stored trade reads it.
    QStringList notices;
    const ObservedState::StoredState state = ObservedState::ApplyStoredState(trade, previousDay, notices);
    for (const QString& notice : notices)
        PostRiskNotice(notice);
    if (state == ObservedState::StoredState::Unread)
        return Completed::Unread;
    if (state == ObservedState::StoredState::KnockedOutByRow)
        return Completed::LeftOut;

    const auto terminated = terminations.find(number);
    if (terminated != terminations.end()) {
        const double booked = trade.notional;
        trade.notional -= terminated->second;
        // Closed out in full (to the cent): nothing is left to value or hedge.
        if (booked > 0 && trade.notional < kHalfCent) {
            LOG_INFO("Trade %s is closed out in full", numberText.c_str());
            return Completed::ClosedOut;
        }
        if (trade.initialPrice > 0)
            trade.quantity = trade.notional / trade.initialPrice;
    }
    return Completed::Taken;
}

// The stored leg of a trade number; false when its rows could not be read.
// A number without rows leaves leg without parameters.
bool ReadLeg(const QString& number, OptionStructure& leg)
{
    OptionStructureTierTable rows;
    if (!rows.Load(QStringLiteral("option_structure_tier"), QLatin1String("where TradeID =") + SqlLiteral(number)))
        return false;
    leg.SetPricingNo(number);
    for (const OptionStructureTierRow& row : rows)
        leg.AddParam(row.ParamName, row.ParamValue);
    return true;
}

} // namespace

bool LoadOTCTrades(int mode, std::vector<Trade_OTC>& out, int day, std::vector<Trade_OTC>* closedOut)
{
    const int today = day > 0 ? day : GetToday();
    const Calendar* calendar = GetCalendar();
    const int previousDay = calendar ? calendar->PrevTradingDay(today) : 0;

    // Every statement is checked: a lost link or a busy file reads as no
    // trade at all otherwise, and a running window would drop what it holds.
    bool whole = true;
    QStringList numbers;
    std::map<QString, double> terminations;
    if (!ListOtcTradeNumbers(mode, numbers) || !SumTerminatedNotionalByTrade(today, terminations))
        whole = false;

    std::map<QString, OptionStructure> legs;
    for (const QString& number : numbers) {
        if (!whole)
            break;
        if (legs.count(number))
            continue;
        OptionStructure leg;
        if (!ReadLeg(number, leg)) {
            whole = false;
            break;
        }
        if (!leg.Params().empty())
            legs.emplace(number, std::move(leg));
    }

    // Read into a scratch list: out gets the trades only when all were read.
    std::vector<Trade_OTC> read;
    std::vector<Trade_OTC> closed;
    for (const auto& entry : legs) {
        if (!whole)
            break;
        Trade_OTC trade;
        StoredLegToTrade(entry.second, trade);
        trade.tradeNo = entry.first.toStdString();
        switch (CompleteTrade(entry.first, previousDay, terminations, trade)) {
        case Completed::Taken:
            read.push_back(std::move(trade));
            break;
        case Completed::LeftOut:
            break;
        case Completed::ClosedOut:
            closed.push_back(std::move(trade));
            break;
        case Completed::Unread:
            whole = false;
            break;
        }
    }
    if (whole) {
        out.insert(out.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        if (closedOut)
            closedOut->insert(closedOut->end(), std::make_move_iterator(closed.begin()),
                              std::make_move_iterator(closed.end()));
    } else
        LOG_ERROR("OTC trades of %s not read whole: a statement failed", mode == 0 ? "SELF" : "PROD");

    OpenDiskInfo info;
    info.Kind = ODI_OtcTrades;
    info.Source = "Database";
    info.Location = DatabaseLocation();
    info.Table = "transaction_info + option_structure_tier + transaction_asso_info";
    info.RowCount = static_cast<int64_t>(out.size());
    info.Filter = mode == 0 ? "SELF" : "PROD";
    OpenDiskInfoLog::Add(info);
    return whole;
}

void KeepOwnTrades(std::vector<Trade_OTC>& trades)
{
    trades.erase(std::remove_if(trades.begin(), trades.end(),
                                [](const Trade_OTC& trade) { return !IsOwnTradeBook(QString::number(trade.book)); }),
                 trades.end());
}

bool OwnAccountsKnown()
{
    AccountManager* store = AccountManager::Instance();
    if (!store || store->UserAccountIdsRead())
        return true;
    return store->LoadUserAccountIds();
}

bool ReadBookExposureMode(int book, QString& out)
{
    QString mode = QStringLiteral("-");
    bool first = true;
    if (!QueryRows(QStringLiteral("select ModeExposure from book where BookAccount = ") +
                       SqlLiteral(QString::number(book)),
                   [&](const QSqlQuery& row) {
                       if (first)
                           mode = row.value(0).toString();
                       first = false;
                   }))
        return false;
    out = mode;
    return true;
}

bool ReadOtcClearValue(const QString& tradeNo, double& out)
{
    double value = std::numeric_limits<double>::quiet_NaN();
    bool first = true;
    if (!QueryRows(QStringLiteral("select CurrentValue from otc_clear_detail where TradeID = ") + SqlLiteral(tradeNo) +
                       QStringLiteral(" order by date desc"),
                   [&](const QSqlQuery& row) {
                       if (first)
                           value = row.value(0).toDouble();
                       first = false;
                   }))
        return false;
    out = value;
    return true;
}

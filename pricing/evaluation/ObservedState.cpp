/*
 * Decides from an underlying's stored closes whether a trade has knocked in or out, and keeps the
 * knock-in rows of observation_state in step. ApplyStoredState is the path of a trade about to be
 * valued: StoredCloses feeds Decide, Reconcile then undoes or adds the system's rows, and last the
 * previous day's row is read for what it marks. DecideBookedTrade runs the same closes and rule
 * for a trade loaded by its id and writes nothing. The order matters, because a row undone by
 * Reconcile must not count when the day's row is read afterwards.
 */
#include "pricing/evaluation/ObservedState.h"

#include "app/DailyQuotes.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/records/ObservationStateRow.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/SecuInfoManager.h"

#include <QSqlQuery>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ObservedState {

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
// The rows the system writes; a desk's own rows (another operator) are left alone.
const QString kSystem = QStringLiteral("系统");

int StructureOf(const Trade_OTC& trade)
{
    const double type = get_param(trade.values, ParamId::Structure);
    // A structure that is not a finite number becomes 0, which Observes does not list, so such a
    // trade observes nothing.
    return std::isfinite(type) ? static_cast<int>(type) : 0;
}

QString PriceText(double price)
{
    return std::isfinite(price) && price > 0 ? QString::number(price, 'g', 10) : QStringLiteral("（无收盘价）");
}

bool RunBound(const QString& sql, const QVariantList& values)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return false;
    QSqlQuery query(db->Connection());
    return RunPrepared(*db, query, sql, values);
}

} // namespace

bool Observes(const Trade_OTC& trade)
{
    switch (StructureOf(trade)) {
    case 11: case 12: case 13: case 22: case 23: case 24: case 25:
        return true;
    default:
        return false;
    }
}

Trade_OTC::ClosesDecided Decide(const Trade_OTC& trade, const std::vector<DatedClose>& closes,
                                const Calendar& calendar)
{
    Trade_OTC::ClosesDecided decided;
    if (!Observes(trade))
        return decided;
    // The closes must ascend: the first knock-in kept and the stop at the first knock-out both
    // depend on it.
    for (const DatedClose& c : closes) {
        // The start date itself is not observed, the end date is.
        if (c.date <= trade.startDate || c.date > trade.endDate || !calendar.IsTradingDay(c.date))
            continue;
        // The day's count to the end as the valuation of that day counts it.
        const int daysLeft = calendar.CountBetween(c.date, trade.endDate, 1);
        const TodaysFixing::Fixing fixing = TodaysFixing::Observe(trade, daysLeft, c.close);
        if (!fixing.applied)
            continue;
        // Knock-in is looked at before knock-out, so one close that does both sets both dates. The
        // date still being 0 marks that no earlier close knocked in; later ones leave the first in
        // place.
        if (fixing.knocksIn && decided.knockInDate == 0) {
            decided.knockInDate = c.date;
            decided.knockInClose = c.close;
        }
        if (fixing.knocksOut) {
            // Due on the observation day: from then on it is owed as it stands.
            decided.knockOutDate = c.date;
            decided.knockOutClose = c.close;
            decided.knockOutPayment = fixing.payment;
            break;
        }
    }
    return decided;
}

std::vector<DatedClose> StoredCloses(std::int64_t underlying, std::int32_t from, std::int32_t to, bool* read)
{
    if (read)
        *read = true;
    std::vector<DatedClose> closes;
    if (from > to)
        return closes;
    // With a source set the daily quotes are not queried. The days come in the calendar's own
    // order and a day without a usable close is left out, as with the stored quotes.
    if (const TodaysFixing::CloseSource source = TodaysFixing::CurrentCloseSource()) {
        const Calendar* calendar = GetCalendar();
        if (!calendar)
            return closes;
        for (std::int32_t day : calendar->Days()) {
            if (day < from || day > to)
                continue;
            const double close = source(underlying, day);
            if (close > 0 && std::isfinite(close))
                closes.push_back({day, close});
        }
        return closes;
    }
    const char* code = GetSecuCode(underlying);
    if (std::strcmp(code, "INV_SECU") == 0)
        return closes;
    DailyQuoteTable rows;
    rows.LoadDailyQuotes(QString::fromLatin1(code), QString::number(from), QString::number(to), read);
    for (const DailyQuoteRow& row : rows)
        if (row.Close > 0 && std::isfinite(row.Close))
            closes.push_back({row.Date.toInt(), row.Close});
    // Decide needs date order, which the loaded table is not relied on to give.
    std::sort(closes.begin(), closes.end(), [](const DatedClose& a, const DatedClose& b) { return a.date < b.date; });
    return closes;
}

QStringList Reconcile(const Trade_OTC& trade, const Trade_OTC::ClosesDecided& decided,
                      const std::vector<DatedClose>& closes, std::int32_t lastDay)
{
    QStringList notices;
    const QString number = QString::fromStdString(trade.tradeNo);
    ObservationStateTable rows;
    // Unread, the recorded rows are left for the next load to correct; no
    // figure comes from them (the trade's state is decided by the closes).
    if (!rows.Query(QStringLiteral("select * from observation_state") +
                    BuildWhereClause({number, kSystem}, {QStringLiteral("tradeid"), QStringLiteral("Operator")}) +
                    QStringLiteral(";")))
        return notices;
    bool recorded = false;
    for (const ObservationStateRow& row : rows) {
        const std::int32_t day = row.Date.toInt();
        // Rows past lastDay are passed over: the closes were read only up to that day, so they can
        // say nothing about a later one.
        if (row.KnockedIn != kYes || day > lastDay)
            continue;
        // A row on or after the decided day still holds, since the trade is knocked in by then;
        // only a row of that very day counts as the record. If the closes decide on Tuesday and
        // the one row is Wednesday's, it stays and a row for Tuesday is added after the loop.
        if (decided.knockInDate != 0 && decided.knockInDate <= day) {
            recorded = recorded || day == decided.knockInDate;
            continue;
        }
        const auto found = std::find_if(closes.begin(), closes.end(), [day](const DatedClose& c) { return c.date == day; });
        // A day whose close is gone altogether gives NaN, so the row is undone and the text says
        // there is none.
        const double now = found == closes.end() ? std::nan("") : found->close;
        const QString remark = QStringLiteral("收盘价更正：原%1，现%2").arg(PriceText(row.ClosePrice), PriceText(now));
        // Once the row reads 否 a later load skips it, so a correction is not told twice.
        RunBound(QStringLiteral("update observation_state set KnockedIn=?, Status=?, Remark=? where id=?"),
                 {kNo, QStringLiteral("敲入撤销"), remark, row.Id});
        notices << QStringLiteral("成交%1：%2的收盘价由%3更正为%4，该日的敲入已撤销")
                       .arg(number, row.Date, PriceText(row.ClosePrice), PriceText(now));
        LOG_WARN("Trade:%s knock-in at the close %g of %s undone: the close stored now is %g", trade.tradeNo.c_str(),
                 row.ClosePrice, row.Date.toUtf8().constData(), now);
    }
    if (decided.knockInDate != 0 && !recorded)
        RecordKnockIn(trade.tradeNo, decided.knockInDate, decided.knockInClose);
    return notices;
}

std::int32_t LastClosedDay()
{
    const std::int32_t today = GetToday();
    if (TodaysFixing::SessionOver(today))
        return today;
    const Calendar* calendar = GetCalendar();
    return calendar ? calendar->PrevTradingDay(today) : 0;
}

Trade_OTC::ClosesDecided DecideBookedTrade(const QString& tradeId, std::int32_t lastDay)
{
    const Calendar* calendar = GetCalendar();
    OptionStructure leg;
    if (!calendar || lastDay <= 0 || !LoadOptionStructure(tradeId, leg))
        return {};
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    trade.tradeNo = tradeId.toStdString();
    if (!Observes(trade))
        return {};
    return Decide(trade, StoredCloses(trade.underlying, trade.startDate, lastDay), *calendar);
}

StoredState ApplyStoredState(Trade_OTC& trade, std::int32_t previousDay, QStringList& notices)
{
    const Calendar* calendar = GetCalendar();
    if (calendar && previousDay > 0 && Observes(trade)) {
        bool read = true;
        const std::vector<DatedClose> closes = StoredCloses(trade.underlying, trade.startDate, previousDay, &read);
        // Going on with no closes would make Reconcile take each recorded knock-in for a corrected
        // one and undo it, so a failed read leaves here before rows or trade are changed.
        if (!read) {
            LOG_ERROR("Closes of trade %s unread: its knock-ins are left as recorded", trade.tradeNo.c_str());
            return StoredState::Unread;
        }
        // A knock-out keeps the trade at its payment until its termination is booked;
        // a knock-in stands only while the close that made it does.
        trade.decided = Decide(trade, closes, *calendar);
        notices << Reconcile(trade, trade.decided, closes, previousDay);
        // The flag is only ever raised here: a trade booked as knocked in keeps it when the closes
        // decide nothing.
        if (trade.decided.knockInDate != 0) {
            trade.knockedIn = true;
            if (trade.values.count(ParamId::KnockedIn))
                set_param(trade.values, ParamId::KnockedIn, 1);
        }
    }
    if (!trade.values.count(ParamId::KnockedIn))
        return StoredState::Applied;
    ObservationStateTable observations;
    // Asks for any operator's row, unlike Reconcile, so a mark the desk made itself counts too.
    if (!observations.Query(QStringLiteral("select * from observation_state") +
                            BuildWhereClause({QString::fromStdString(trade.tradeNo), QString::number(previousDay)},
                                             {QStringLiteral("tradeid"), QStringLiteral("date")}) +
                            QStringLiteral(";")))
        return StoredState::Unread;
    if (observations.empty())
        return StoredState::Applied;
    const ObservationStateRow& observed = observations.front();
    if (observed.KnockedOut == kYes)
        return StoredState::KnockedOutByRow;
    // A knock-in booked with the leg, or decided by the stored closes, stays; the
    // valuation reads the knocked-in grids by this flag.
    trade.knockedIn = observed.KnockedIn == kYes || trade.knockedIn;
    // The parameter is 1 for knocked in and -1 for not: a row of 否 on a trade with no other
    // knock-in gives -1.
    set_param(trade.values, ParamId::KnockedIn, trade.knockedIn ? 1 : -1);
    return StoredState::Applied;
}

bool RecordKnockIn(const std::string& tradeNo, std::int32_t date, double close)
{
    const QString number = QString::fromStdString(tradeNo);
    const QString day = QString::number(date);
    DatabaseManager* db = GetDatabase();
    if (!db)
        return false;
    QSqlQuery query(db->Connection());
    bool ran = false;
    const bool exists = RowExists(*db, QStringLiteral("select id from observation_state where tradeid=? and date=? and Operator=?"),
                                  {number, day, kSystem}, &ran);
    // Whether a row exists is unknown when the lookup failed, and inserting then could leave two
    // system rows for one day.
    if (!ran)
        return false;
    const QVariant price = std::isfinite(close) ? QVariant(close) : QVariant();
    // Updating clears the remark and turns a row that Reconcile had undone back into a knock-in,
    // should the close be corrected again.
    if (exists)
        return RunPrepared(*db, query,
                           QStringLiteral("update observation_state set KnockedIn=?, Status=?, Remark=?, ClosePrice=? "
                                          "where tradeid=? and date=? and Operator=?"),
                           {kYes, QStringLiteral("收盘敲入"), QString(QLatin1String("")), price, number, day, kSystem});
    return RunPrepared(*db, query,
                       QStringLiteral("insert into observation_state (tradeid, date, ObservationType, KnockedOut, "
                                      "KnockedIn, Status, Operator, ClosePrice) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {number, day, QStringLiteral("敲入"), kNo, kYes, QStringLiteral("收盘敲入"), kSystem, price});
}

QString StateText(bool knockedOut, bool knockedIn, double outstandingNotional)
{
    // Knock-out is tested first, so a trade that did both shows as knocked out, and the notional
    // still outstanding tells waiting from terminated.
    if (knockedOut)
        return outstandingNotional > 0 ? QStringLiteral("已敲出，待终止") : QStringLiteral("已敲出，已终止");
    return knockedIn ? QStringLiteral("已敲入") : QStringLiteral("未敲入");
}

} // namespace ObservedState

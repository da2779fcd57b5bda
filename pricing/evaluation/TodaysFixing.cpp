#include "pricing/evaluation/TodaysFixing.h"
#include "foundation/DateNumbers.h"
#include "pricing/params/LegConversion.h"
#include "pricing/evaluation/ObservedState.h"

#include "app/DailyQuotes.h"
#include "app/Facade.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "pricing/params/TradeOTC.h"
#include "stores/DeskDay.h"
#include "stores/Calendar.h"
#include "stores/SecuInfoManager.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace TodaysFixing {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::mutex& Guard()
{
    static std::mutex mutex;
    return mutex;
}

Clock& ClockSlot()
{
    static Clock clock;
    return clock;
}

CloseSource& SourceSlot()
{
    static CloseSource source;
    return source;
}

KnockInKeeper& KeeperSlot()
{
    static KnockInKeeper keeper;
    return keeper;
}

// Recorded with its day and close, not as the booked terms: the next load decides the
// knock-in again from the stored closes, so a close corrected since undoes it.
void StoreKnockIn(const std::string& tradeNo, std::int32_t date, double close)
{
    if (ObservedState::RecordKnockIn(tradeNo, date, close))
        LOG_INFO("Trade:%s knocked in at the close %g of %d: recorded", tradeNo.c_str(), close, date);
    else
        LOG_ERROR("Trade:%s knocked in at the close %g of %d: storing it failed", tradeNo.c_str(), close, date);
}

// The closes read from the daily quotes, by date: a close once found stays (the
// next day's valuation date is another key), an underlying not found yet is asked
// for again a minute after it was last asked.
struct AskedCloses
{
    std::unordered_map<std::int64_t, double> known;
    std::unordered_map<std::int64_t, QDateTime> missing;  // when last asked
};

std::mutex& CacheGuard()
{
    static std::mutex mutex;
    return mutex;
}

struct ReadCloses
{
    const DatabaseManager* database = nullptr;  // the closes are of this database's rows
    std::map<std::int32_t, AskedCloses> byDate;
};

// The caller holds CacheGuard(). Another database installed starts afresh.
std::map<std::int32_t, AskedCloses>& Cache()
{
    static ReadCloses cache;
    const DatabaseManager* database = GetDatabase();
    if (cache.database != database) {
        cache.database = database;
        cache.byDate.clear();
    }
    return cache.byDate;
}

constexpr qint64 kAskAgainMs = 60 * 1000;

// The underlyings of `wanted` not known yet and not asked within the minute,
// read in one statement for their codes on the date.
void ReadDailyQuoteCloses(const std::vector<std::int64_t>& wanted, std::int32_t date)
{
    const QDateTime now = Now();
    std::lock_guard<std::mutex> lock(CacheGuard());
    AskedCloses& day = Cache()[date];
    QStringList codes;
    std::unordered_map<std::string, std::int64_t> asked;  // by the code asked for
    for (std::int64_t underlying : wanted) {
        if (day.known.count(underlying))
            continue;
        const auto last = day.missing.find(underlying);
        if (last != day.missing.end() && last->second.isValid() && last->second.msecsTo(now) >= 0
            && last->second.msecsTo(now) < kAskAgainMs)
            continue;
        const char* code = GetSecuCode(underlying);
        if (std::strcmp(code, "INV_SECU") == 0)
            continue;
        codes << SqlLiteral(QString::fromLatin1(code));
        asked.emplace(code, underlying);
    }
    if (asked.empty())
        return;
    for (const auto& entry : asked)
        day.missing[entry.second] = now;
    DailyQuoteTable rows;
    // A failed read leaves the codes missing (no fixing, NaN), asked again after kAskAgainMs.
    rows.Query(QStringLiteral("select * from daily_quote where Date = ") + SqlLiteral(QString::number(date))
               + QStringLiteral(" and SecuCode in (") + codes.join(QLatin1Char(',')) + QStringLiteral(");"));
    for (const DailyQuoteRow& row : rows) {
        if (!(row.Close > 0) || !std::isfinite(row.Close))
            continue;
        const auto found = asked.find(row.SecuCode.toStdString());
        if (found == asked.end())
            continue;
        day.known[found->second] = row.Close;
        day.missing.erase(found->second);
    }
}

double CachedClose(std::int64_t underlying, std::int32_t date)
{
    std::lock_guard<std::mutex> lock(CacheGuard());
    const auto day = Cache().find(date);
    if (day == Cache().end())
        return kNaN;
    const auto it = day->second.known.find(underlying);
    return it == day->second.known.end() ? kNaN : it->second;
}

// Element k of a series of one level per observation, the last one past its end.
double LevelAt(const std::vector<double>& levels, size_t k)
{
    return levels.empty() ? kNaN : levels[std::min(k, levels.size() - 1)];
}

double Param(const Trade_OTC& trade, int id)
{
    return get_param(trade.values, id);
}

std::vector<double> SeriesOf(const Trade_OTC& trade, int id)
{
    const auto it = trade.series.find(id);
    return it == trade.series.end() ? std::vector<double>() : it->second;
}

// The cash a knock-out on observation k pays, as the structure's grid pays it on
// that observation's column (the coupon accrued over whole open days).
double KnockOutPayment(const Trade_OTC& trade, int type, size_t k, double close)
{
    const double S0 = Param(trade, ParamId::Spot);
    const std::vector<double> times = SeriesOf(trade, ParamId::ObservationTimes);
    if (k >= times.size())
        return kNaN;
    const double year = TradeYearDays(trade);
    const double years = TradeYears(trade, static_cast<int>(std::lround(times[k] * year)));
    const std::vector<double> coupons = SeriesOf(trade, ParamId::KnockOutCoupon);
    switch (type) {
    case 22:
        return coupons.empty() ? kNaN : (1 + coupons.front() * years) * S0;
    case 23: {
        if (coupons.empty())
            return kNaN;
        const double form = Param(trade, ParamId::Form);
        const double principal = form > 0.5 ? 0 : S0;
        double cash = LevelAt(coupons, k) * years * S0 + principal;
        const double strike = Param(trade, ParamId::CallStrike);
        const double participation = Param(trade, ParamId::CallParticipation);
        if (participation > 0 && strike > 0 && close > strike)
            cash += (close - strike) * participation;
        return cash;
    }
    case 24:
        return (1 + Param(trade, ParamId::PhoenixCoupon)) * S0;
    default:
        return kNaN;
    }
}

} // namespace

void SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(Guard());
    ClockSlot() = std::move(clock);
}

QDateTime Now()
{
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(Guard());
        clock = ClockSlot();
    }
    if (clock)
        return clock();
    // The desk's today (its override included) at the one clock's time of day.
    const PackedDateTime now = PackedDateTime::NowOnToday();
    return QDateTime(GetTodayDate(), now.ToQTime());
}

void SetCloseSource(CloseSource source)
{
    std::lock_guard<std::mutex> lock(Guard());
    SourceSlot() = std::move(source);
}

CloseSource CurrentCloseSource()
{
    std::lock_guard<std::mutex> lock(Guard());
    return SourceSlot();
}

bool SessionOver(std::int32_t valuationDate)
{
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(Guard());
        clock = ClockSlot();
    }
    std::int32_t today;
    std::int32_t msOfDay;
    if (clock) {
        const QDateTime now = clock();
        today = DateToInt(now.date());
        msOfDay = now.time().msecsSinceStartOfDay();
    } else {
        // Every revaluation asks: the packed clock, not a local QDateTime (slow to make).
        const PackedDateTime now = PackedDateTime::NowOnToday();
        today = now.GetDate();
        msOfDay = now.GetMsOfDay();
    }
    return valuationDate < today || (valuationDate == today && msOfDay >= kMarketCloseMs);
}

bool DayDone(std::int64_t underlying, std::int32_t date)
{
    const Calendar* calendar = GetCalendar();
    if (underlying == 0 || !calendar || !calendar->IsTradingDay(date))
        return false;
    return std::isfinite(KnownClose(underlying, date));
}

int DaysLeft(std::int32_t start, std::int32_t end, std::int32_t date, bool dayDone)
{
    const Calendar* calendar = GetCalendar();
    if (!calendar || calendar->Count() == 0)
        return -1;
    // Read after its end a trade has nothing left (a close-out booked late still prices).
    if (date > end)
        return 0;
    int days = calendar->CountBetween(date, end, dayDone && calendar->IsTradingDay(date) ? 0 : 1);
    if (days < 0)
        return -1;
    if (date <= start) {
        const int term = calendar->CountBetween(start, end, 0);
        if (term >= 0 && days > term)
            days = term;
    }
    return days;
}

int ReadDaysLeft(std::int32_t start, std::int32_t end, std::int32_t date, std::int64_t underlying)
{
    // The start's close observes nothing: no close need be read for it.
    return DaysLeft(start, end, date, date > start && date <= end && DayDone(underlying, date));
}

double KnownClose(std::int64_t underlying, std::int32_t valuationDate)
{
    return KnownCloses({underlying}, valuationDate).front();
}

std::vector<double> KnownCloses(const std::vector<std::int64_t>& underlyings, std::int32_t valuationDate)
{
    std::vector<double> closes(underlyings.size(), kNaN);
    if (underlyings.empty() || !SessionOver(valuationDate))
        return closes;
    CloseSource source;
    {
        std::lock_guard<std::mutex> lock(Guard());
        source = SourceSlot();
    }
    if (source) {
        for (size_t i = 0; i < underlyings.size(); ++i)
            closes[i] = source(underlyings[i], valuationDate);
        return closes;
    }
    ReadDailyQuoteCloses(underlyings, valuationDate);
    for (size_t i = 0; i < underlyings.size(); ++i)
        closes[i] = CachedClose(underlyings[i], valuationDate);
    return closes;
}

void ForgetReadCloses()
{
    std::lock_guard<std::mutex> lock(CacheGuard());
    Cache().clear();
}

void ForgetReadCloses(std::int32_t date)
{
    std::lock_guard<std::mutex> lock(CacheGuard());
    Cache().erase(date);
}

namespace {

// The rebate a double shark fin pays for a close past its barriers: the high one's
// at or above the high barrier, else the low one's.
int SharkFinRebateAt(const Trade_OTC& trade, double close)
{
    return close >= get_param(trade.values, ParamId::HighBarrier) ? ParamId::HighRebate : ParamId::LowRebate;
}

} // namespace

double RebateWorth(const Trade_OTC& trade, int daysToExpiry)
{
    return RebateWorth(trade, ParamId::Rebate, daysToExpiry);
}

double RebateWorth(const Trade_OTC& trade, int rebateId, int daysToExpiry)
{
    // A share of the booked price, as the pricer pays it.
    const double booked = Param(trade, ParamId::InitialPrice);
    const double cash = Param(trade, rebateId) * (std::isfinite(booked) ? booked : Param(trade, ParamId::Spot));
    // Paid at expiry ("到期支付") it is discounted to its pay date; at the hit (the
    // pricer's own rule, and the terms' default) it is due on the observation day.
    if (Param(trade, ParamId::RebatePayment) > 0.5)
        return cash * std::exp(-Param(trade, ParamId::Rate) * TradeYears(trade, std::max(0, daysToExpiry)));
    return cash;
}

double DecidedPaymentWorth(const Trade_OTC& trade, int daysLeft)
{
    if (trade.decided.knockOutDate == 0)
        return kNaN;
    switch (static_cast<int>(Param(trade, ParamId::Structure))) {
    case 11:
        return RebateWorth(trade, daysLeft);
    case 13:
        return RebateWorth(trade, SharkFinRebateAt(trade, trade.decided.knockOutClose), daysLeft);
    default:
        return trade.decided.knockOutPayment;
    }
}

Fixing Observe(const Trade_OTC& trade, int daysLeft, double close)
{
    Fixing f;
    if (!(close > 0) || !std::isfinite(close) || daysLeft < 1)
        return f;
    f.applied = true;
    f.close = close;
    const double type = get_param(trade.values, ParamId::Structure);
    auto series = [&](int id) {
        const auto it = trade.series.find(id);
        return it == trade.series.end() ? std::vector<double>() : it->second;
    };
    // Today's index in open days from the start: the life less the days after today.
    const double year = TradeYearDays(trade);
    const double life = get_param(trade.values, ParamId::Maturity) * year;
    const std::vector<double> times = series(ParamId::ObservationTimes);
    // Today's observation (knock-out) and the period today lies in (knock-in), as the
    // solvers map the dates: the first observation after today, the last once none is.
    bool observedToday = false;
    size_t observation = 0;
    size_t period = times.empty() ? 0 : times.size() - 1;
    if (std::isfinite(life)) {
        const long today = std::lround(life) - (daysLeft - 1);
        for (size_t k = 0; k < times.size(); ++k) {
            const long day = std::lround(times[k] * year);
            if (day == today) {
                observedToday = true;
                observation = k;
            }
            if (day > today) {
                period = k;
                break;
            }
        }
    }
    const std::vector<double> knockOut = series(ParamId::KnockOutLevel);
    const std::vector<double> knockIn = series(ParamId::KnockInLevel);
    switch (static_cast<int>(type)) {
    case 13: {
        // Both barriers of a double shark fin are watched on every close.
        const double low = get_param(trade.values, ParamId::LowBarrier);
        const double high = get_param(trade.values, ParamId::HighBarrier);
        const bool below = close <= low, above = close >= high;
        f.knocksOut = below || above;
        if (f.knocksOut)
            f.payment = RebateWorth(trade, SharkFinRebateAt(trade, close), daysLeft - 1);
        break;
    }
    case 11: {
        // A single knock-out barrier is watched on every close, from below (up) or
        // from above (down) as its direction says.
        const double level = LevelAt(knockOut, 0);
        const bool down = get_param(trade.values, ParamId::KnockOutDirection) > 0.5;
        f.knocksOut = down ? close <= level : close >= level;
        if (f.knocksOut)
            f.payment = RebateWorth(trade, daysLeft - 1);
        break;
    }
    case 22: case 23: case 24:
        f.knocksOut = observedToday && close >= LevelAt(knockOut, observation);
        if (f.knocksOut)
            f.payment = KnockOutPayment(trade, static_cast<int>(type), observation, close);
        break;
    default:
        break;
    }
    // The phoenix's coupon barrier is its (first) knock-in level, as its grid takes it.
    if (static_cast<int>(type) == 24 && observedToday && !f.knocksOut && close >= LevelAt(knockIn, 0))
        f.paid = Param(trade, ParamId::PhoenixCoupon) * Param(trade, ParamId::Spot);
    switch (static_cast<int>(type)) {
    case 12: {
        // A single knock-in barrier is watched on every close, from above (down) or
        // from below (up) as its direction says, as its knock-out sibling is.
        const double level = LevelAt(knockIn, 0);
        const bool down = get_param(trade.values, ParamId::KnockInDirection) > 0.5;
        f.knocksIn = down ? close <= level : close >= level;
        break;
    }
    case 23: case 24:
        f.knocksIn = close <= LevelAt(knockIn, period);
        break;
    case 25: {
        // A knock-in level at or above the start is watched from below.
        const double level = LevelAt(knockIn, 0);
        f.knocksIn = level >= get_param(trade.values, ParamId::Spot) ? close >= level : close <= level;
        break;
    }
    default:
        break;
    }
    return f;
}

void SetKnockInKeeper(KnockInKeeper keeper)
{
    std::lock_guard<std::mutex> lock(Guard());
    KeeperSlot() = std::move(keeper);
}

void KeepKnockIn(const std::string& tradeNo, std::int32_t date, double close)
{
    KnockInKeeper keeper;
    {
        std::lock_guard<std::mutex> lock(Guard());
        keeper = KeeperSlot();
    }
    if (keeper) {
        keeper(tradeNo, date, close);
        return;
    }
    // The database connection belongs to the application's thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        StoreKnockIn(tradeNo, date, close);
    else
        QMetaObject::invokeMethod(app, [tradeNo, date, close] { StoreKnockIn(tradeNo, date, close); },
                                  Qt::QueuedConnection);
}

QString StateText(size_t applied, size_t total)
{
    if (total == 0)
        return QString();
    if (applied == 0)
        return QStringLiteral("盘中估值：今日收盘未定，今日观察待计");
    if (applied >= total)
        return QStringLiteral("收盘后估值：已计入今日收盘及今日观察");
    return QStringLiteral("收盘后估值：%1/%2笔已计入今日收盘及今日观察，其余为盘中估值").arg(applied).arg(total);
}

QString StateTextOn(std::int32_t valuationDate, size_t closeApplied, size_t total)
{
    if (total > 0 && valuationDate > 0 && !DeskDay::IsOpenDay(valuationDate))
        return QStringLiteral("非交易日估值：按上一交易日收盘，今日无收盘及观察");
    return StateText(SessionOver(valuationDate) ? closeApplied : 0, total);
}

} // namespace TodaysFixing

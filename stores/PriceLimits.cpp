#include "stores/PriceLimits.h"

#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "foundation/ReturnStats.h"
#include "stores/DeskDay.h"
#include "stores/InstrumentIds.h"
#include "stores/LotAndTick.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Usable(double price)
{
    return std::isfinite(price) && price > 0.0;
}

bool StartsWith(const char* code, const char* prefix)
{
    return std::strncmp(code, prefix, std::strlen(prefix)) == 0;
}

bool ExchangeListed(const SecuInfo& security)
{
    return (security.Market == MARKET_SSE || security.Market == MARKET_SZSE) && !IsRepo(security.Id);
}

// The instrument's tick of the desk's day; false without one.
bool TodaysTick(INSTRUMENT instrument, Tick& tick)
{
    const TickStore* ticks = TickStore::Instance();
    const int32_t deskDay = DeskDay::Instance().Day();
    return ticks && ticks->Get(instrument, tick) && (deskDay == 0 || tick.UpdateTime.GetDate() >= deskDay);
}

// The previous close a limit is taken from: the previous settlement for
// futures and options, the previous close otherwise; today's tick's first,
// then the previous day's quotes. A tick of a day before the desk's
// (yesterday's, until today's first comes) carries the close before
// yesterday's: it is not asked. NaN without one.
double PreviousClose(const SecuInfo& security)
{
    const bool settles = security.SecurityClass == SECU_FUTURES || security.SecurityClass == SECU_OPTION;
    Tick tick;
    if (TodaysTick(security.Id, tick) && tick.Status != MS_NotInitialised) {
        if (settles && Usable(tick.PreSettle))
            return tick.PreSettle;
        if (Usable(tick.PreClose))
            return tick.PreClose;
    }
    const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold();
    const PrevDayQuote* quote = quotes ? quotes->Find(security.Id) : nullptr;
    if (quote) {
        if (settles && Usable(quote->Settle))
            return quote->Settle;
        if (Usable(quote->Close))
            return quote->Close;
    }
    return kNaN;
}

int PriceDecimals(const SecuInfo& security)
{
    if (security.Class && security.Class->Decimals >= 0)
        return security.Class->Decimals;
    return security.SecurityClass == SECU_FUND ? 3 : 2;
}

} // namespace

double BoardLimitRate(const SecuInfo& security)
{
    if (security.SecurityClass == SECU_STOCK && ExchangeListed(security)) {
        const bool growth = security.Market == MARKET_SZSE
            && (StartsWith(security.Code, "300") || StartsWith(security.Code, "301"));
        return growth || IsStarMarketStock(security) ? 0.20 : 0.10;
    }
    if (security.SecurityClass == SECU_FUND && ExchangeListed(security)) {
        const QString name = FromLocal8(security.Name);
        const bool growth = (security.Market == MARKET_SSE
                             && (StartsWith(security.Code, "588") || StartsWith(security.Code, "589")))
            || name.contains(QStringLiteral("科创")) || name.contains(QStringLiteral("创业"));
        return growth ? 0.20 : 0.10;
    }
    if (security.SecurityClass == SECU_FUTURES && security.Market == MARKET_CFFEX) {
        char letters[6] = {};
        FuturesLettersOfCode(security.Code, letters);
        const struct
        {
            const char* letters;
            double rate;
        } rates[] = {{"IF", 0.10}, {"IH", 0.10}, {"IC", 0.10}, {"IM", 0.10},
                     {"TS", 0.005}, {"TF", 0.012}, {"T", 0.02}, {"TL", 0.035}};
        for (const auto& rate : rates)
            if (std::strcmp(letters, rate.letters) == 0)
                return rate.rate;
    }
    return kNaN;
}

DayPriceLimits DayPriceLimitsOf(const SecuInfo& security)
{
    DayPriceLimits limits{kNaN, kNaN};
    const double rate = BoardLimitRate(security);
    const double close = PreviousClose(security);
    if (std::isfinite(rate) && Usable(close)) {
        if (security.SecurityClass == SECU_FUTURES) {
            // Futures limits go to whole ticks, inside the band.
            const double tick = security.Class ? security.Class->PriceStep : 0.0;
            limits.upper = close * (1.0 + rate);
            limits.lower = close * (1.0 - rate);
            if (tick > 0.0) {
                limits.upper = std::floor(limits.upper / tick + 1e-9) * tick;
                limits.lower = std::ceil(limits.lower / tick - 1e-9) * tick;
            }
        } else {
            // Stocks and funds round half up to the price's last decimal.
            const unsigned decimals = static_cast<unsigned>(PriceDecimals(security));
            limits.upper = RoundToDecimals(close * (1.0 + rate), decimals);
            limits.lower = RoundToDecimals(close * (1.0 - rate), decimals);
        }
    }
    // A tick at its limit gives that side itself (yesterday's limit is not today's).
    Tick tick;
    if (TodaysTick(security.Id, tick) && Usable(tick.Last)) {
        if (tick.Status == MS_LimitUp)
            limits.upper = tick.Last;
        else if (tick.Status == MS_LimitDown)
            limits.lower = tick.Last;
    }
    return limits;
}

QString PriceBeyondLimitsText(const SecuInfo& security, const Order& order)
{
    if (order.Direction != Side_Buy && order.Direction != Side_Sell)
        return QString();
    const DayPriceLimits limits = DayPriceLimitsOf(security);
    const int decimals = PriceDecimals(security);
    // Half a unit of the last decimal: a price typed at the limit is at it.
    const double slack = 0.5 * std::pow(10.0, -decimals);
    if (std::isfinite(limits.upper) && order.Price > limits.upper + slack)
        return QStringLiteral("委托价格%1高于涨停价%2")
            .arg(order.Price, 0, 'f', decimals)
            .arg(limits.upper, 0, 'f', decimals);
    if (std::isfinite(limits.lower) && order.Price < limits.lower - slack)
        return QStringLiteral("委托价格%1低于跌停价%2")
            .arg(order.Price, 0, 'f', decimals)
            .arg(limits.lower, 0, 'f', decimals);
    return QString();
}

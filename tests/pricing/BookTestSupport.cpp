/*
 * Builds trades for the book evaluation tests in layers. A common base sets the market and size,
 * the snowball and the call add their own terms to it, and the two failing trades start from a
 * finished snowball and spoil one input. Trades are returned by value, so a test may change its
 * own freely.
 */
#include "BookTestSupport.h"

#include <vector>

namespace booktest {

namespace {

Trade_OTC Base(const std::string& tradeNo, int book, int endDate, double years, int64_t underlying)
{
    Trade_OTC t;
    t.tradeNo = tradeNo;
    t.book = book;
    t.endDate = endDate;
    t.direction = 1;
    t.underlying = underlying;
    t.initialPrice = 100;
    t.notional = 1000000;
    // 1,000,000 / 100 gives 10,000 units; the initial price must be set before this line.
    t.quantity = t.notional / t.initialPrice;
    set_param(t.values, ParamId::Spot, 100);
    set_param(t.values, ParamId::Maturity, years);
    set_param(t.values, ParamId::Volatility, 0.2);
    set_param(t.values, ParamId::Rate, 0.03);
    set_param(t.values, ParamId::Dividend, 0);
    return t;
}

} // namespace

Trade_OTC Snowball(const std::string& tradeNo, int book, int endDate, double years, int64_t underlying)
{
    Trade_OTC t = Base(tradeNo, book, endDate, years, underlying);
    set_param(t.values, ParamId::Structure, 23);
    std::vector<double> times;
    // The half day added before the cast keeps a product just under a whole day from losing its
    // last month: 2.0 / 12 years is 42 days, so k stops at 2.
    for (int k = 1; k * 21 <= static_cast<int>(years * 252 + 0.5); ++k)
        times.push_back(k * 21 / 252.0);
    t.series[ParamId::ObservationTimes] = times;
    // The level and coupon series take their length from the times, one entry per observation.
    t.series[ParamId::KnockOutLevel] = std::vector<double>(times.size(), 103);
    t.series[ParamId::KnockOutCoupon] = std::vector<double>(times.size(), 0.15);
    t.series[ParamId::KnockInLevel] = std::vector<double>(times.size(), 75);
    return t;
}

SnowballMcTerms SnowballTermsAfterTheFirstObservation(double initial, double knockOut, double knockIn)
{
    SnowballMcTerms terms;
    terms.initialPrice = initial;
    // Days still count from the start of the trade, so day 21 is simply absent and the last
    // observation falls on the maturity day.
    terms.observationDays = {42, 63, 84};
    terms.knockOutLevels = {knockOut, knockOut, knockOut};
    terms.coupons = {0.15, 0.15, 0.15};
    terms.knockInLevels = {knockIn, knockIn, knockIn};
    terms.bonusCoupon = 0.15;
    terms.maturityDay = 84;
    return terms;
}

Trade_OTC VanillaCall(const std::string& tradeNo, int book, int endDate, double years, int64_t underlying)
{
    Trade_OTC t = Base(tradeNo, book, endDate, years, underlying);
    set_param(t.values, ParamId::Structure, 1);
    set_param(t.values, ParamId::Strike, 100);
    set_param(t.values, ParamId::OptionType, 0);
    set_param(t.values, ParamId::Exercise, 0);
    return t;
}

Trade_OTC UnsolvableSnowball(const std::string& tradeNo, int book, int endDate)
{
    Trade_OTC t = Snowball(tradeNo, book, endDate);
    // Changes the levels in place, so their number still matches the observation times.
    for (double& level : t.series[ParamId::KnockOutLevel])
        level = 300;
    return t;
}

Trade_OTC RefusedSnowball(const std::string& tradeNo, int book, int endDate)
{
    Trade_OTC t = Snowball(tradeNo, book, endDate);
    t.values.erase(ParamId::Spot);
    return t;
}

} // namespace booktest

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

struct Trade_OTC;

// Today's fixing of a trade once today's close is known. During the session a
// valuation counts today as a whole day left and reads the grid before today's
// observation: today's close is still to come. Once the close is known (after
// the market's close with the day's close in the daily quotes, or a valuation
// of a day already closed) today's observation is applied to the trade and it
// is valued from the close.
namespace TodaysFixing {

// The local date and time the valuations go by: the desk's one clock (today with
// its override, at the clock's time of day). A function set here stands in for it
// (an empty one gives the desk's clock back).
using Clock = std::function<QDateTime()>;
void SetClock(Clock clock);
QDateTime Now();

// The close of an underlying on a date from the daily quotes, NaN when it is
// not there (yet); a test sets its own source (an empty function gives the
// daily quotes back). The daily quotes are asked for the underlyings wanted
// only, an underlying not found again a minute later at the soonest by the
// clock above; a close found is kept for its date.
using CloseSource = std::function<double(std::int64_t underlying, std::int32_t date)>;
void SetCloseSource(CloseSource source);
// The source a test set; empty for the daily quotes.
CloseSource CurrentCloseSource();

// True once the session of the valuation date is over by the clock (its close may
// be in the daily quotes): a date before today, or today from the market's close on.
bool SessionOver(std::int32_t valuationDate);

// The one rule of a day done, every window's: an open day is done once the close of
// the underlying on it is known (KnownClose), not when the clock passes the close.
// An underlying of 0 (none given) has no close known.
bool DayDone(std::int64_t underlying, std::int32_t date);

// The open days a trade from start to end has left as it is read on `date`: the
// day counts until it is done (`dayDone`, by DayDone); on or before its start day
// it has its whole term (the start's close is its initial price); none after its
// end. -1 when the calendar cannot count them.
int DaysLeft(std::int32_t start, std::int32_t end, std::int32_t date, bool dayDone);
// The same with the day done by the known close of `underlying` on `date`.
int ReadDaysLeft(std::int32_t start, std::int32_t end, std::int32_t date, std::int64_t underlying);

// The close of the underlying on the valuation date when it is known by now,
// else NaN: a date before today once its close is in, today from the market's
// close on.
double KnownClose(std::int64_t underlying, std::int32_t valuationDate);
// The same for several underlyings, in one statement.
std::vector<double> KnownCloses(const std::vector<std::int64_t>& underlyings, std::int32_t valuationDate);
// Drops the closes read so far and when they were asked for (tests).
void ForgetReadCloses();
// Drops those of one date: its closes were stored (again) while the desk runs,
// and are read at the next asking, not a minute later.
void ForgetReadCloses(std::int32_t date);

// What today's close did to a trade.
struct Fixing
{
    bool applied = false;     // the close is known and applied
    double close = 0;
    bool knocksIn = false;    // the close knocked the trade in today
    bool knocksOut = false;   // the close knocked it out on today's observation
    // What today's knock-out pays, paid today, in the units the trade's grid is valued
    // in (its current price parameter as the initial price); NaN without a knock-out.
    double payment = std::numeric_limits<double>::quiet_NaN();
    // What today's observation pays without a knock-out (a phoenix's coupon on a close at
    // or above its coupon barrier), in the same units; 0 when nothing.
    double paid = 0;
};

// Today's observation of the trade at the close: knock-in for the structures
// watched every close (snowball, phoenix, airbag, a single knock-in barrier), knock-out when today is an
// observation date (snowball, phoenix, fixed-coupon note) and on every close (a
// double shark fin's two barriers, a single knock-out barrier). daysLeft counts
// today (the evaluation's count). A close on a level counts as reaching it: at or
// above a knock-out level (at or below a lower one) knocks out, at or below a
// knock-in level knocks in, as the grids and the Monte Carlo take it.
Fixing Observe(const Trade_OTC& trade, int daysLeft, double close);

// What a single knock-out barrier's rebate is worth with `daysToExpiry` open days
// left after the day it is valued on: due at once, or discounted from expiry when its
// terms pay it then; in the units of the trade's current price parameter.
double RebateWorth(const Trade_OTC& trade, int daysToExpiry);
// The same for the rebate of parameter rebateId (a double shark fin's low or high one).
double RebateWorth(const Trade_OTC& trade, int rebateId, int daysToExpiry);

// What the knock-out the stored closes decided is worth with `daysLeft` open days to
// the end (a rebate paid at expiry draws nearer); NaN without one.
double DecidedPaymentWorth(const Trade_OTC& trade, int daysLeft);

// Records a knock-in seen at a close with its day and close, so that a correction of
// that close can be told at the next load (which decides the knock-in from the stored
// closes again). The store's own (an empty function) writes the system's observation
// row, on the thread of the application's database connection; a test sets its own.
using KnockInKeeper = std::function<void(const std::string& tradeNo, std::int32_t date, double close)>;
void SetKnockInKeeper(KnockInKeeper keeper);
void KeepKnockIn(const std::string& tradeNo, std::int32_t date, double close);

// The mark a risk window shows beside its figures: whether they are of the
// session (today's observation still to come) or from today's close, of
// `applied` trades out of `total`.
QString StateText(size_t applied, size_t total);
// The same for trades valued on valuationDate, `closeApplied` of them on the
// day's close: before the session is over none counts, and on a closed day
// (no close or observation to come) it says so.
QString StateTextOn(std::int32_t valuationDate, size_t closeApplied, size_t total);

} // namespace TodaysFixing

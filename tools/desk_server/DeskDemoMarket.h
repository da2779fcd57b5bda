#pragma once

// The desk server's demo market: a quote per demo instrument (the tick feed
// moves around the latest close), one daily price path per instrument, the
// hedge links of the demo desk, the securities the demo names, and the market
// rows that the start-up synchronisation brings to a workstation (closes,
// vanilla valuations whose volatilities are those of the stored closes,
// correlations). Rows are dated on open days of the demo calendar only.

#include "foundation/PackedDateTime.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <vector>

class QSqlDatabase;

struct DemoQuote
{
    int64_t instrument;
    const char* code;  // with its market suffix, as the tables write it
    const char* name;
    // The close a new file's path ends at on its last close day; later days
    // move on from the stored closes (DemoPreviousClose).
    double preClose;
    // The first price of a day that opens at preClose: the feed moves around
    // last / preClose of the latest close.
    double last;
    double step;  // price step
    // A tracker (an ETF or an index future) follows the index of this code:
    // its price is that index's x ratio + basis. Null: a path of its own.
    const char* follows;
    double ratio;
    double basis;
    double vol;  // yearly volatility of its own path
    bool settles;  // futures and options: a settlement price beside the close
};

// The quotes of a day: its index futures are the contracts of the month after
// the day's trading day, so they never stand expired. The lists of every
// month asked for live until the process ends. Without a day: the clock's today.
const std::vector<DemoQuote>& DemoQuotes(const QDate& day);
const std::vector<DemoQuote>& DemoQuotes();
// Looked up in every month's list made so far.
const DemoQuote* FindDemoQuote(int64_t instrument);
const DemoQuote* FindDemoQuote(const char* code, const QDate& day = GetTodayDate());
// The index future that follows an index ("000300.SH": IF of the day's month).
const DemoQuote* DemoIndexFuture(const char* index, const QDate& day = GetTodayDate());

// The close of the open day before the trading day that the last
// AddDemoMarketDays of this process found stored (the ticks' previous
// close); the quote's own previous close before that ran.
double DemoPreviousClose(const DemoQuote& quote);
// The ticks' previous settlement of a quote that settles: the settlement
// price stored for the open day before the trading day (its Settle, else its
// Close) as ReadDemoPreviousSettles last found it; preClose without one.
double DemoPreviousSettle(const DemoQuote& quote, double preClose);
// Reads those settlement prices for the trading day of `today`: a settlement
// stored late (after the day's rows were made) is the day's 昨结算 from then
// on. False with a reason when the read fails (the prices held stay).
bool ReadDemoPreviousSettles(QSqlDatabase& db, const QDate& today, QString* error);

// The demo calendar: the calendar the desk server sends (DemoCalendarOpenDay,
// DeskDemoCalendar.h), so that it trades on the workstation's days.
bool DemoOpenDay(const QDate& day);
// Today when it is open, else the next open day.
QDate DemoTradingDay(const QDate& today);
// The open day before the trading day: the day of the ticks' previous close.
QDate DemoLastCloseDay(const QDate& today);
// The last open day up to today.
QDate DemoLatestOpenDay(const QDate& today);

// The moment a day's generated rows are stamped with: the day's close
// ("yyyy-MM-dd 15:00:00"), or `now` when that is earlier (today's valuation
// made before the close).
QString DemoRowStamp(const QDate& day, const QString& now);

// The annual volatility of the close-to-close log returns of the last
// `window` bars (sample deviation x sqrt(252)), as the historical volatility
// window computes it with the STD method; -1 with fewer bars.
double DemoHistoricalVol(const std::vector<double>& preCloses, const std::vector<double>& closes, int window);

// One underlying of the vanilla valuations.
struct DemoVanillaUnderlying
{
    const char* code;
    const char* name;
};

const std::vector<DemoVanillaUnderlying>& DemoVanillaUnderlyings();

// The valuation's terms in years and in trading days (the historical windows),
// and its rates (the demo desk's curves: 2.5 %, no dividends).
extern const double kDemoVanillaTerms[5];
extern const int kDemoVanillaWindows[5];
constexpr double kDemoVanillaRate = 0.025;
constexpr double kDemoVanillaDividend = 0.0;

// The 25 value columns of a vanilla_evaluation row: the five volatilities
// (1M, 2M, 3M, 6M, 1Y), then the call at 100 %, the call at 110 %, the put at
// 100 % and the put at 90 % by term, in percent of the spot, from the
// Black-Scholes-Merton closed form.
std::vector<double> DemoVanillaValues(const double vols[5]);

struct DemoHedgeLink
{
    const char* origin;
    const char* target;
    double corr;
    double beta;
    int isDefault;
};

// The hedges of each demo underlying on a day: a desk long an index's delta
// sells its future, so an index hedges by default through its index future
// (the day's contract), its ETF the alternative; a stock with itself. One
// default per underlying.
std::vector<DemoHedgeLink> DemoHedgeLinks(const QDate& day = GetTodayDate());

// A price on the price step, to the four decimals the stored closes keep.
double DemoOnStep(double price, double step);

// Adds the demo securities of these codes (quotes of the day) that the file's
// secu_basic_info lacks, stamped opDatetime; a futures month's contract is new
// when it is added and is stamped contractStamp (empty: the current time), so
// a workstation that synchronised before receives it. False with a reason on
// failure.
bool AddDemoSecurities(QSqlDatabase& db, std::initializer_list<const char*> codes, const QDate& day,
                       const QString& opDatetime, QString* error, const QString& contractStamp = QString());

// Adds the market rows up to `today` that the file lacks: the demo calendar's
// days (AddDemoCalendar, stamped `now`), the closes of every
// quoted instrument on the open days before the trading day (a year and more
// of the vanilla underlyings, 000905.SH and its snowball benchmark SB500 from
// 2024 on, two weeks of the others), a vanilla valuation per underlying and
// open day of the last two weeks from the stored closes (a stored row that
// differs is replaced, stamped `now`), the securities of the demo desk's hedges, and the
// demo hedge links dated the latest open day (a new default link, as a new
// futures month's, takes the default from the underlying's other links).
// Stored closes stay as they are; a day after them moves on from the close
// before it by a return drawn from its date. A new file's paths pass through
// the demo desk's trades' initial prices on their start (db/demo_trades.sql).
// Each day's rows are stamped DemoRowStamp(day, now), links and securities
// `now` ("yyyy-MM-dd hh:mm:ss"). False with a reason on failure.
bool AddDemoMarketDays(QSqlDatabase& db, const QDate& today, const QString& now, QString* error);

// The day's close of every quote of `now`'s day once its session is over (an
// open day of the demo calendar, from 15:00 on), the index futures of its
// trading day's own month too until their last day: its tick at the feed's step
// `step` (the price the feed moved it to last), written into daily_quote as
// the day's row (a futures contract settles at its close), stamped
// DemoRowStamp. A quote whose day has a row already keeps it. The number of
// rows written, -1 with a reason on failure.
int AddDemoTodaysCloses(QSqlDatabase& db, const QDateTime& now, int step, QString* error);

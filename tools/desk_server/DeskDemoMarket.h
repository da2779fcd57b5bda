#pragma once

// The desk server's demo market: a quote per demo instrument (the tick feed
// moves around it), one daily price path per instrument that ends at the
// quote's previous close, the hedge links of the demo desk, and the market
// rows that the start-up synchronisation brings to a workstation (closes,
// vanilla valuations whose volatilities are those of the stored closes,
// correlations). Rows are dated on open days of the demo calendar only.

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

class QSqlDatabase;

struct DemoQuote
{
    int64_t instrument;
    const char* code;  // with its market suffix, as the tables write it
    const char* name;
    double preClose;
    double last;
    double step;  // price step
    // A tracker (an ETF or an index future) follows the quote at `follows`:
    // its price is that quote's x ratio + basis. -1: a path of its own.
    int follows;
    double ratio;
    double basis;
    double vol;  // yearly volatility of its own path
    bool settles;  // futures and options: a settlement price beside the close
};

// Futures contracts are the month after the trading day's, so they never
// stand expired; the list is made on first use.
const std::vector<DemoQuote>& DemoQuotes();
const DemoQuote* FindDemoQuote(int64_t instrument);
const DemoQuote* FindDemoQuote(const char* code);

// The demo calendar: weekdays, less New Year's Day 2024 (the calendar the
// desk server sends marks it closed).
bool DemoOpenDay(const QDate& day);
// Today when it is open, else the next open day.
QDate DemoTradingDay(const QDate& today);
// The open day before the trading day: the day of the ticks' previous close.
QDate DemoLastCloseDay(const QDate& today);
// The last open day up to today.
QDate DemoLatestOpenDay(const QDate& today);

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

// The hedges of each demo underlying: an index through its ETF and its index
// future, a stock with itself; one default per underlying.
const std::vector<DemoHedgeLink>& DemoHedgeLinks();

// Adds the market rows up to `today` that the file lacks, changed at `now`
// ("yyyy-MM-dd hh:mm:ss") so that the next synchronisation of a workstation
// brings them: the closes of every quoted instrument on the open days before
// the trading day (a year and more of the vanilla underlyings, 000905.SH and
// its snowball benchmark SB500 from 2024 on, two weeks of the others), a
// vanilla valuation per underlying and open day of the last two weeks from
// the stored closes (a stored row that differs is replaced), and, once, the
// demo hedge links dated the latest open day. Stored closes stay as they are.
// False with a reason on failure.
bool AddDemoMarketDays(QSqlDatabase& db, const QDate& today, const QString& now, QString* error);

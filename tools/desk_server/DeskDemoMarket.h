#pragma once

// The desk server's demo market: a fixed quote per demo instrument (the tick
// feed moves around it), the hedge links of the demo desk, and the market rows
// of the last weekdays that the start-up synchronisation brings to a
// workstation (vanilla valuations, previous closes, correlations).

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
};

const std::vector<DemoQuote>& DemoQuotes();
const DemoQuote* FindDemoQuote(int64_t instrument);

// One underlying of the vanilla valuations: its historical volatility by term.
struct DemoVanillaUnderlying
{
    const char* code;
    const char* name;
    double vols[5];  // 1M, 2M, 3M, 6M, 1Y
};

const std::vector<DemoVanillaUnderlying>& DemoVanillaUnderlyings();

// The valuation's terms in years and its rates (the demo desk's curves: 2.5 %,
// no dividends).
extern const double kDemoVanillaTerms[5];
constexpr double kDemoVanillaRate = 0.025;
constexpr double kDemoVanillaDividend = 0.0;

// The 25 value columns of a vanilla_evaluation row: the five volatilities, then
// the call at 100 %, the call at 110 %, the put at 100 % and the put at 90 % by
// term, in percent of the spot, from the Black-Scholes-Merton closed form.
std::vector<double> DemoVanillaValues(const DemoVanillaUnderlying& underlying);

struct DemoHedgeLink
{
    const char* origin;
    const char* target;
    double corr;
    double beta;
};

// The default hedge of each demo underlying.
const std::vector<DemoHedgeLink>& DemoHedgeLinks();

// Adds the market rows of the weekdays of the two weeks up to `today` that the
// file lacks, changed at `now` ("yyyy-MM-dd hh:mm:ss") so that the next
// synchronisation of a workstation brings them: a vanilla valuation per
// underlying and weekday (a stored row that differs from the computed one is
// replaced), the close of each quoted instrument on the weekdays before today,
// and, once, the demo hedge links dated the latest weekday. Rows the desk keeps
// otherwise stay as they are. False with a reason on failure.
bool AddDemoMarketDays(QSqlDatabase& db, const QDate& today, const QString& now, QString* error);

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class OptionStructure;

// Counterparties' snowball quotes compared through their implied volatilities:
// the quotes read from the response and inquiry tables, the legs solved for
// them, and the mean volatility per counterparty and quote date.
struct SnowballQuote
{
    QString responseNo;
    QString counterparty;
    QString quoteDate;  // yyyyMMdd
    double impliedVolatility = 0.0;
    QString underlying;
    QString structure;
    QString param;  // JSON object of the response's parameters
    QString notional;

    // Quote-list cells: number to dividend rate.
    QStringList Cells() const;
};

// One volatility to be solved: key is the trade number it is solved under.
struct IvSample
{
    QString key;
    QString group;
    QString date;  // yyyyMMdd
    double volatility = 0.0;
};

// One curve of the plot: a group's dates as trading-day positions and the
// mean volatility of each date.
struct IvCurve
{
    QString title;
    std::vector<double> x;
    std::vector<double> y;
};

namespace SnowballQuotes {

// The join of responses to their snowball inquiries on one underlying
// (dropped when empty), quoted between the two dates.
QString QuerySql(const QString& underlying, const QDate& start, const QDate& end);
// Runs it; false when it fails (quotes then empty). Volatilities start NaN.
bool Query(const QString& underlying, const QDate& start, const QDate& end, std::vector<SnowballQuote>& quotes);

// Sets the response's parameters on the leg and, with an observation
// frequency, its knock-out dates between the trading days at or after the
// start and the expiry.
bool ApplyResponseParams(const QString& text, OptionStructure& leg);
// The leg of one quote: its parameters, then a snowball's defaults where
// the response gives none (numbered with the response number, a starting
// volatility for the solver).
OptionStructure LegOfQuote(const SnowballQuote& quote, const QString& dividendRate);

// The desk's own stored snowballs whose product names start with one of
// three fixed prefixes, each completed to a comparable snowball. `whole`
// (when given) is false when a read failed: the list is then not all.
std::vector<OptionStructure> LoadProductSeries(const QString& dividendRate, bool* whole = nullptr);
// Quote-list cells of one such product.
QStringList ProductCells(const OptionStructure& leg);

// Grouped by group text, then by date as a number (both ascending); x is
// the date's position in the calendar (the last trading day at or before it),
// y the mean of the date's volatilities (NaN when any is NaN).
using DayIndexFn = std::function<int32_t(int32_t date)>;
std::vector<IvCurve> BuildCurves(const std::vector<IvSample>& samples, const DayIndexFn& dayIndex);

} // namespace SnowballQuotes

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class Calendar;
class SqlRow;

// The data side of the snowball index panel: series of closes from
// daily_quote_index (the desk's snowball benchmarks) or daily_quote (any
// security), scored against the CSI 500 index. Table names come only from the
// two constants below; codes and dates reach SQL quoted once.
namespace SnowballIndex {

extern const char* const kIndexTable;   // "daily_quote_index"
extern const char* const kQuoteTable;   // "daily_quote"
extern const char* const kMarketCode;   // "000905.SH"
extern const char* const kSnowballCode; // "SB500"
constexpr double kRiskFree = 0.02;

} // namespace SnowballIndex

// One daily_quote_index row as the panel reads it by position from "select *".
struct IndexQuoteRow
{
    QString Date;
    QString SecuCode;
    double Close = 0;
    QString Extra; // the fourth column, not used

    void ReadFrom(const SqlRow& row);
};

// "select * from <table> <code and date range> order by Date" for one series;
// empty for a table the panel does not read.
QString SeriesSelectSql(const QString& table, const QString& code, const QString& start, const QString& end);

// Runs `sql` with the loaders' reconnect-and-retry rule and appends its rows.
bool LoadIndexQuotes(const QString& sql, std::vector<IndexQuoteRow>& rows, QString* errCode = nullptr);

// The last day on which both the CSI 500 index and the SB500 benchmark have a
// close, as stored ("yyyymmdd"); empty when neither has one or the query fails.
QString ResetQuerySql();
QString LastCommonQuoteDate();

// Dates (yyyymmdd, ascending) and closes above 0.0001 of one code between two days; a
// bound that is not a full yyyymmdd date is left out. Fails when to < from,
// for an unknown table and when the select fails.
bool LoadCloseSeries(const QString& table, const QString& code, int32_t from, int32_t to,
                     std::vector<int32_t>& dates, std::vector<double>& closes);
// The first and the last (date, close) of that range; succeeds when both
// selects ran (each appends only when it found a row).
bool LoadFirstLastClose(const QString& table, const QString& code, int32_t from, int32_t to,
                        std::vector<int32_t>& dates, std::vector<double>& closes);
// The simple return from the first to the last close between the two days;
// NaN when from >= to, the range holds no close or the first close is zero.
double PeriodReturn(int32_t from, int32_t to, const QString& table, const QString& code);

struct IndexStatistics
{
    double drawdown = 0;
    double annualized = 0;
    double sharpe = 0;
    double jensen = 0;
    double treynor = 0;
    double alpha = 0;
    double beta = 0;
    // Last week, month, three months, six months, year, since inception.
    double periods[6] = {0, 0, 0, 0, 0, 0};
    // The first and last day of the closes scored: a range chosen wider than
    // the data reads as the days the figures are of (0 before scoring).
    int32_t firstDay = 0;
    int32_t lastDay = 0;
};

enum class StatisticsStatus { Ok, QueryFailed, SeriesShort, MarketShort };

// The box text of a status ("查询失败，请再试一次！", ...); empty for Ok.
QString StatisticsStatusText(StatisticsStatus status);

// Scores series S against the market M (both dates ascending). The market must
// cover exactly S's days; the period returns are left to PeriodReturns.
StatisticsStatus ScoreSeries(const std::vector<int32_t>& sDates, const std::vector<double>& s,
                             const std::vector<int32_t>& mDates, const std::vector<double>& m,
                             const Calendar* calendar, double riskFree, IndexStatistics& out);

// The six period returns of a code up to `today` (yyyymmdd).
void PeriodReturns(const QString& table, const QString& code, int32_t today, double out[6]);

// Loads both series over [start, end] (0 = open), scores them and fills the
// period returns up to GetToday().
StatisticsStatus ComputeIndexStatistics(const QString& table, const QString& code, int32_t start, int32_t end,
                                        double riskFree, IndexStatistics& out);

// The fifteen cells of a statistics row.
QStringList StatisticsRowTexts(int32_t start, int32_t end, const IndexStatistics& stats);

// Curve points: each row's day (dashes removed) at its exact trading-day index,
// the close over the first row's close; days that are not trading days (or no
// calendar) are left out.
void IndexCurvePoints(const QStringList& dates, const std::vector<double>& closes, const Calendar* calendar,
                      std::vector<double>& xs, std::vector<double>& ys);

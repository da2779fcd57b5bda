/*
 * Loads index and market closes from two quote tables and derives the risk and return figures
 * shown for an index. ComputeIndexStatistics drives the main path: it loads the asked series and
 * the market series over the same days, has ScoreSeries compare them, and on success adds the
 * returns of fixed periods up to today. StatisticsRowTexts turns the result into cells, and
 * IndexCurvePoints scales closes for a chart. The close loaders share the database's single query
 * object, so each reads its rows out before the next select runs.
 */
#include "quotes/SnowballIndexData.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTable.h"
#include "foundation/DateNumbers.h"
#include "foundation/PackedDateTime.h"
#include "foundation/ReturnStats.h"
#include "foundation/SqlText.h"
#include "stores/Calendar.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <limits>

namespace SnowballIndex {

// These two are the tables IsReadTable lets through. The market's closes come from kQuoteTable,
// while ResetQuerySql looks up the snowball code in kIndexTable.
const char* const kIndexTable = "daily_quote_index";
const char* const kQuoteTable = "daily_quote";
const char* const kMarketCode = "000905.SH";
const char* const kSnowballCode = "SB500";

} // namespace SnowballIndex

namespace {

using namespace SnowballIndex;

// Stands for "no return available", because 0 would read as a real, flat period.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsReadTable(const QString& table)
{
    // Table names are joined into the SQL unquoted, so each select built from a table argument is
    // limited to these two exact names.
    return table == QLatin1String(kIndexTable) || table == QLatin1String(kQuoteTable);
}

QString DateText(int32_t date)
{
    return QString::number(date);
}

// The condition of the close loaders: the code, closes above 0.0001 and the
// day range; a bound that is not eight characters long is left out.
QString CloseCondition(const QString& code, int32_t from, int32_t to)
{
    const QString where = AppendWhereCondition(BuildWhereClause({code}, {QStringLiteral("SecuCode")}),
                                               QStringLiteral("Close>'0.0001'"));
    return AppendWhereCondition(where, SqlDateRangeCondition(DateText(from), DateText(to), QStringLiteral("Date")));
}

// Runs one select on the shared query (no retry) and hands every row over.
template <class OnRow>
bool RunShared(const QString& sql, OnRow onRow)
{
    DatabaseManager* db = GetDatabase();
    if (!db || !db->Exec(sql))
        return false;
    QSqlQuery* query = db->GetQuery();
    if (!query)
        return false;
    // Rows are handed over while the shared query is still open; onRow must not run another select
    // through the same database object, or it would replace the result being read.
    while (query->next())
        onRow(*query);
    return true;
}

int16_t DayIndex16(const Calendar* calendar, int32_t date)
{
    // Without a calendar both ends of a series get -1, so the day span ScoreSeries subtracts
    // becomes 0.
    return static_cast<int16_t>(calendar ? calendar->DayIndex(date, 0) : -1);
}

} // namespace

void IndexQuoteRow::ReadFrom(const SqlRow& row)
{
    // Columns are read by position, and SeriesSelectSql selects "*": a column added or moved among
    // the first four of either table would shift these fields.
    Date = row.Text(0);
    SecuCode = row.Text(1);
    Close = row.Double(2);
    Extra = row.Text(3);
}

QString SeriesSelectSql(const QString& table, const QString& code, const QString& start, const QString& end)
{
    // The empty text for a table not on the list is what LoadIndexQuotes refuses, so the two can
    // be chained without a check between them.
    if (!IsReadTable(table))
        return QString();
    const QString where = AppendWhereCondition(BuildWhereClause({code}, {QStringLiteral("SecuCode")}),
                                               SqlDateRangeCondition(start, end, QStringLiteral("date")));
    return QStringLiteral("select * from ") + table + QLatin1Char(' ') + where + QStringLiteral(" order by Date");
}

bool LoadIndexQuotes(const QString& sql, std::vector<IndexQuoteRow>& rows, QString* errCode)
{
    if (sql.isEmpty())
        return false;
    // Rows are appended to whatever the vector already holds; a caller reusing it has to clear it
    // first.
    return RunRowQuery(sql, errCode, nullptr, [&rows](const SqlRow& source) {
        IndexQuoteRow row;
        row.ReadFrom(source);
        rows.push_back(std::move(row));
    });
}

QString ResetQuerySql()
{
    // Takes the latest day of each code and keeps the earlier of the two: with quotes up to
    // 20240305 and 20240301, the answer is 20240301, the last day both series can have reached.
    return QStringLiteral("select min(h.c) from (select max(date) as c from daily_quote where SecuCode = ") +
           SqlLiteral(QLatin1String(kMarketCode)) +
           QStringLiteral(" union select max(date)as c  from daily_quote_index where SecuCode = ") +
           SqlLiteral(QLatin1String(kSnowballCode)) + QStringLiteral(") h;");
}

QString LastCommonQuoteDate()
{
    QString day;
    RunShared(ResetQuerySql(), [&day](const QSqlQuery& query) {
        // The aggregate returns a row even when neither code has quotes; its null then leaves the
        // day empty, as a failed query does.
        if (day.isEmpty() && !query.value(0).isNull())
            day = query.value(0).toString().trimmed();
    });
    return day;
}

bool LoadCloseSeries(const QString& table, const QString& code, int32_t from, int32_t to,
                     std::vector<int32_t>& dates, std::vector<double>& closes)
{
    // A reversed range fails here, which ComputeIndexStatistics reports as a failed query; a range
    // without quotes succeeds with nothing added.
    if (to < from || !IsReadTable(table))
        return false;
    // Ordered: the statistics pair each day with the one before, and a
    // synchronisation rewrites rows out of date order.
    const QString sql = QStringLiteral("select Date,Close from ") + table + QLatin1Char(' ') +
                        CloseCondition(code, from, to) + QStringLiteral(" order by Date;");
    return RunShared(sql, [&](const QSqlQuery& query) {
        dates.push_back(query.value(0).toString().toInt());
        closes.push_back(query.value(1).toDouble());
    });
}

// Asks for the two ends of the range with one select each, so a long history is not read in full.
// A single quote day in the range is added twice, as first and as last; a range without quotes
// adds nothing and still returns true, so callers must check the sizes.
bool LoadFirstLastClose(const QString& table, const QString& code, int32_t from, int32_t to,
                        std::vector<int32_t>& dates, std::vector<double>& closes)
{
    if (!IsReadTable(table))
        return false;
    const QString head = QStringLiteral("select Date,Close from ") + table + QLatin1Char(' ') +
                         CloseCondition(code, from, to);
    bool ok = true;
    for (const char* order : {" ORDER by Date ASC LIMIT 1;", " ORDER by Date DESC LIMIT 1;"}) {
        bool found = false;
        // RunShared stands before "&& ok" so that the second select runs even after the first
        // failed, while the result still remembers the failure.
        ok = RunShared(head + QLatin1String(order), [&](const QSqlQuery& query) {
                 if (found)
                     return;
                 found = true;
                 dates.push_back(query.value(0).toString().toInt());
                 closes.push_back(query.value(1).toDouble());
             }) && ok;
    }
    return ok;
}

double PeriodReturn(int32_t from, int32_t to, const QString& table, const QString& code)
{
    if (from >= to)
        return kNaN;
    std::vector<int32_t> dates;
    std::vector<double> closes;
    // The first close is the base of the return, so a zero there gives NaN, as do a failed read
    // and a range without quotes.
    if (!LoadFirstLastClose(table, code, from, to, dates, closes) || closes.size() != 2 || !IsNonZero(closes[0]))
        return kNaN;
    return SimpleReturn(closes[0], closes[1]);
}

QString StatisticsStatusText(StatisticsStatus status)
{
    switch (status) {
    case StatisticsStatus::QueryFailed:
        return QStringLiteral("查询失败，请再试一次！");
    case StatisticsStatus::SeriesShort:
        return QStringLiteral("标的数据不足！");
    case StatisticsStatus::MarketShort:
        return QStringLiteral("大盘数据不足！");
    case StatisticsStatus::Ok:
        break;
    }
    return QString();
}

// Needs both series in date order with identical days. The result is written only after all checks
// have passed, so a refused call leaves out unchanged; the periods are not set here but by
// ComputeIndexStatistics.
StatisticsStatus ScoreSeries(const std::vector<int32_t>& sDates, const std::vector<double>& s,
                             const std::vector<int32_t>& mDates, const std::vector<double>& m,
                             const Calendar* calendar, double riskFree, IndexStatistics& out)
{
    if (s.size() < 2 || !IsNonZero(s.front()))
        return StatisticsStatus::SeriesShort;
    if (m.size() < 2 || !IsNonZero(m.front()))
        return StatisticsStatus::MarketShort;
    // Returns of different days would pair up wrongly in beta.
    if (sDates != mDates || s.size() != m.size())
        return StatisticsStatus::MarketShort;

    // The span is counted in calendar indices between first and last day, not in number of closes,
    // so a day without a quote still counts: indices 100 and 110 give 10 even if only eight closes
    // lie between.
    const int days = DayIndex16(calendar, sDates.back()) - DayIndex16(calendar, sDates.front());
    std::vector<double> rS, rM;
    SimpleReturnSeries(rS, s);
    SimpleReturnSeries(rM, m);
    // The same 252 goes into the volatility and both annualised returns, which keeps the ratios
    // below on one yearly scale.
    const double vol = StdDevOf(rS, 252);
    const double annS = AnnualizedReturn(days, s.front(), s.back(), 252);
    const double annM = AnnualizedReturn(days, m.front(), m.back(), 252);
    out.drawdown = MaxDrawdown(s);
    out.annualized = annS;
    out.sharpe = SharpeRatio(annS, vol, riskFree);
    out.beta = BetaOf(rM, rS);
    // Treynor is the excess return over beta where Sharpe has it over volatility, so the same
    // function serves with beta as divisor; beta must be set before this line.
    out.treynor = SharpeRatio(annS, out.beta, riskFree);
    out.jensen = JensenAlpha(annS, annM, out.beta, riskFree);
    out.alpha = AlphaOf(annS, annM, out.beta);
    out.firstDay = sDates.front();
    out.lastDay = sDates.back();
    return StatisticsStatus::Ok;
}

// The six slots are one week, one, three and six months, one year, and the whole history, each
// ending today whatever range the statistics cover. Months are calendar months: from 20240331 one
// month back is 20240229. A period without a usable return holds NaN.
void PeriodReturns(const QString& table, const QString& code, int32_t today, double out[6])
{
    const QDate day = IntToDate(today);
    const QDate starts[5] = {day.addDays(-7), day.addMonths(-1), day.addMonths(-3), day.addMonths(-6),
                             day.addYears(-1)};
    for (int i = 0; i < 5; ++i) {
        const int32_t from = DateToInt(starts[i]);
        out[i] = PeriodReturn(from, today, table, code);
    }
    // The start 0 becomes the text "0", which is not eight characters long, so the lower bound
    // drops out and the first stored close is the base.
    out[5] = PeriodReturn(0, today, table, code);
}

StatisticsStatus ComputeIndexStatistics(const QString& table, const QString& code, int32_t start, int32_t end,
                                        double riskFree, IndexStatistics& out)
{
    std::vector<int32_t> sDates, mDates;
    std::vector<double> s, m;
    const bool sOk = LoadCloseSeries(table, code, start, end, sDates, s);
    const bool mOk = LoadCloseSeries(QLatin1String(kQuoteTable), QLatin1String(kMarketCode), start, end, mDates, m);
    // Tested before scoring so that a failed read is not reported as too little data.
    if (!sOk || !mOk)
        return StatisticsStatus::QueryFailed;
    const StatisticsStatus status = ScoreSeries(sDates, s, mDates, m, GetCalendar(), riskFree, out);
    if (status == StatisticsStatus::Ok)
        PeriodReturns(table, code, GetToday(), out.periods);
    return status;
}

QStringList StatisticsRowTexts(int32_t start, int32_t end, const IndexStatistics& stats)
{
    // Fractions become percentages here: 0.1234 shows as "12.34%", and a period holding NaN shows
    // as "nan%".
    auto percent = [](double x) { return QStringLiteral("%1%").arg(QString::number(x * 100, 'f', 2)); };
    auto ratio = [](double x) { return QString::number(x, 'f', 4); };
    // The days actually quoted are preferred over the asked ones; a firstDay or lastDay that is
    // not positive falls back to the asked bound.
    QStringList cells = {QString::number(stats.firstDay > 0 ? stats.firstDay : start),
                         QString::number(stats.lastDay > 0 ? stats.lastDay : end), percent(stats.drawdown),
                         percent(stats.annualized), ratio(stats.sharpe), percent(stats.jensen),
                         ratio(stats.treynor), percent(stats.alpha), ratio(stats.beta)};
    for (double period : stats.periods)
        cells << percent(period);
    return cells;
}

void IndexCurvePoints(const QStringList& dates, const std::vector<double>& closes, const Calendar* calendar,
                      std::vector<double>& xs, std::vector<double>& ys)
{
    if (closes.empty() || !calendar)
        return;
    // The base is fixed before days are skipped, so the curve stays relative to the first close
    // even when that day is not in the calendar: after 5000, a close of 5250 is drawn at 1.05.
    const double first = closes.front();
    const int n = std::min<int>(dates.size(), static_cast<int>(closes.size()));
    for (int i = 0; i < n; ++i) {
        QString day = dates[i];
        // "2024-03-05" and "20240305" both become 20240305, so either spelling finds its day.
        day.remove(QLatin1Char('-'));
        const int32_t index = calendar->DayIndex(day.toInt(), 0);
        if (index < 0)
            continue;
        xs.push_back(index);
        ys.push_back(closes[i] / first);
    }
}

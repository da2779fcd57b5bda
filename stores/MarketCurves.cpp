/*
 * Answers a dividend rate, a risk-free rate or a volatility at a given term by reading the
 * matching table rows, turning their tenors into days and interpolating between the neighbouring
 * points. LoadRows keeps a failed read apart from an empty result: the former ends in NaN with no
 * missing-data notice, the latter is reported and, for the risk-free rate, replaced by the user's
 * setting. FillMarketParams runs the three getters for the leg parameters still unset. The
 * installed settings function is shared between threads and sits behind its own mutex.
 */
#include "stores/MarketCurves.h"

#include "app/DatabaseManager.h"
#include "app/RowTables.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/ParamNames.h"
#include "foundation/ReturnStats.h"
#include "foundation/SqlText.h"
#include "foundation/TenorSchedule.h"
#include "stores/SecuInfoManager.h"
#include "stores/SysInfoLog.h"

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The synthetic instrument under which a missing risk-free curve is reported.
constexpr INSTRUMENT kRiskFreeInstrument = 10000;

// Guards the function object below, which may be installed on one thread while another prices.
std::mutex g_userConfigMutex;
GetUserConfigFn g_getUserConfig;

QString CurrentUserSetting(const QString& key)
{
    GetUserConfigFn fn;
    {
        // Only the copy is made under the lock. The function then runs unlocked, so a slow one
        // holds nobody up and one that installs another does not deadlock.
        std::lock_guard<std::mutex> lock(g_userConfigMutex);
        fn = g_getUserConfig;
    }
    return fn ? fn(key) : QString();
}

// Equal within a few units in the last place, the test of LinearInterpolate.
bool SameLevel(double a, double b)
{
    const double d = std::fabs(a - b);
    // The bound grows with the operands, about 9e-14 near 100 (2 x 2.2e-16 x 200), so levels that
    // differ by rounding alone match. The DBL_MIN test catches tiny differences around zero, where
    // the relative bound shrinks away.
    return d <= 2 * DBL_EPSILON * std::fabs(a + b) || d < DBL_MIN;
}

struct CurvePoint
{
    int32_t term;
    double value;
};

struct SurfacePoint
{
    double strike;
    double volatility;
};

// The points must not be empty, since both ends are read unchecked; the callers return before this
// when there are none. Taken by value because it sorts its own copy.
double CurveValue(std::vector<CurvePoint> points, double term)
{
    std::stable_sort(points.begin(), points.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.term < b.term; });
    // The first point strictly above the term, so a term equal to a point has that point as
    // `below`. With 30 days at 0.02 and 60 days at 0.03, a term of 45 gives 0.025.
    const auto above = std::find_if(points.begin(), points.end(),
                                    [term](const CurvePoint& p) { return p.term > term; });
    if (above == points.begin())
        return points.front().value;
    if (above == points.end())
        return points.back().value;
    const CurvePoint& below = *(above - 1);
    return LinearInterpolate(term, below.term, below.value, above->term, above->value);
}

// The smile of one term at strike level K; the points are in ascending strike order.
double InterpolateByStrike(const std::vector<SurfacePoint>& points, double strike)
{
    if (points.empty())
        return kNaN;
    if (points.size() == 1)
        return points.front().volatility;
    // Stops at the first strike above the wanted one: for strikes 90, 100, 110 and a level of 95,
    // i is 1 and points 0 and 1 enclose it. An i of 0 or of the size means the level lies outside,
    // and the nearest wing's volatility holds.
    size_t i = 0;
    for (; i < points.size(); ++i) {
        if (SameLevel(points[i].strike, strike))
            return points[i].volatility;
        if (points[i].strike > strike)
            break;
    }
    if (i == 0)
        return points.front().volatility;
    if (i == points.size())
        return points.back().volatility;
    return LinearInterpolate(strike, points[i - 1].strike, points[i - 1].volatility, points[i].strike,
                             points[i].volatility);
}

// Groups by term, ascending; each group in ascending strike order (the select
// has no order, and the walk of a smile presumes one).
using Surface = std::map<int32_t, std::vector<SurfacePoint>>;

// Works across strikes first, then across terms: if the 30-day smile gives 0.20 at the strike and
// the 60-day one 0.24, a term of 45 gives 0.22. The surface must hold at least one term, as the
// last line reads its final group unchecked.
double SurfaceValue(const Surface& surface, double strike, double term)
{
    // The end iterator stands for "no shorter term seen yet"; a term before the first group then
    // takes that group's smile alone.
    auto previous = surface.end();
    for (auto it = surface.begin(); it != surface.end(); ++it) {
        if (SameLevel(it->first, term))
            return InterpolateByStrike(it->second, strike);
        if (it->first > term) {
            if (previous == surface.end())
                return InterpolateByStrike(it->second, strike);
            return LinearInterpolate(term, previous->first, InterpolateByStrike(previous->second, strike),
                                     it->first, InterpolateByStrike(it->second, strike));
        }
        previous = it;
    }
    return InterpolateByStrike(surface.rbegin()->second, strike);
}

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

void ReportMissing(int32_t kind, INSTRUMENT instrument, const QString& source, int32_t date)
{
    MissingDataNotice notice;
    notice.Kind = kind;
    notice.Instrument = instrument;
    // The notice carries the text in the local 8-bit encoding, unlike the log lines here, which
    // are UTF-8.
    notice.Detail = ToLocal8(QStringLiteral("%1 %2").arg(source, QString::number(date))).toStdString();
    ReportMissingData(notice);
}

INSTRUMENT InstrumentOf(const QString& code)
{
    return GetInstrumentId(ToLocal8(code).constData());
}

// False (none) when the rows could not be read, said in the log: no
// missing curve, which the callers report.
template <class Table>
bool LoadRows(Table& rows, const char* table, const QStringList& values, const QStringList& columns,
              bool* read)
{
    const bool whole = rows.Load(QLatin1String(table), BuildWhereClause(values, columns));
    // Set on success and failure alike, so the caller's flag does not keep the answer of an
    // earlier read.
    if (read)
        *read = whole;
    if (!whole) {
        // Whatever was loaded before the failure is dropped, so that part of a curve cannot pass
        // for the whole.
        rows.clear();
        const QString line = QStringLiteral("%1读取失败:%2").arg(QLatin1String(table), values.join(QLatin1Char(' ')));
        if (SayFailedRead(line))
            LOG_ERROR("%s", Utf8(line).constData());
    }
    return whole;
}

} // namespace

double GetDividendRate(const QString& source, const QString& code, int32_t date, double term, bool* read)
{
    TextTable5 rows;
    if (!LoadRows(rows, "dividend_rate", {source, code, QString::number(date)},
                  {QStringLiteral("Source"), QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date")}, read))
        return kNaN;
    std::vector<CurvePoint> points;
    // Column 3 holds the tenor text and column 4 the rate. The select gives no order, so
    // CurveValue sorts.
    for (const TextRow<5>& row : rows)
        points.push_back({TenorToDays(row.values[3]), row.values[4].toDouble()});
    if (points.empty()) {
        ReportMissing(MDK_DividendRate, InstrumentOf(code), source, date);
        LOG_WARN("%s：分红率曲线中未找到数据:日期=%d,标的=%s.", Utf8(source).constData(), date,
                 Utf8(code).constData());
        return kNaN;
    }
    LOG_INFO("dividend_rate:%s %d", Utf8(code).constData(), static_cast<int>(points.size()));
    return CurveValue(std::move(points), term);
}

double GetRiskFreeRate(const QString& source, int32_t date, double term, bool* read)
{
    TextTable5 rows;
    // An unread curve is no missing one: the user's setting stands in only for the latter.
    if (!LoadRows(rows, "risk_free_rate", {QStringLiteral("GC"), source, QString::number(date)},
                  {QStringLiteral("ClassAbbr"), QStringLiteral("Source"), QStringLiteral("Date")}, read))
        return kNaN;
    std::vector<CurvePoint> points;
    for (const TextRow<5>& row : rows)
        points.push_back({TenorToDays(row.values[3]), row.values[4].toDouble()});
    if (!points.empty()) {
        LOG_INFO("risk_free_rate:%d", static_cast<int>(points.size()));
        return CurveValue(std::move(points), term);
    }
    ReportMissing(MDK_RiskFreeRate, kRiskFreeInstrument, source, date);
    LOG_WARN("%s：利率曲线中未找到数据:日期=%d.", Utf8(source).constData(), date);
    // The setting is one flat rate, returned whatever the term.
    const QString setting = CurrentUserSetting(QStringLiteral("risk_free_rate"));
    if (setting.isEmpty()) {
        LOG_WARN("user_config中未找到无风险利率数据!");
        return kNaN;
    }
    return setting.toDouble();
}

double GetVolatility(const QString& source, const QString& code, int32_t date, double strike, double term,
                     bool* beyondStrikes, bool* read)
{
    // Cleared ahead of the early returns, so a failed or empty read leaves it false.
    if (beyondStrikes)
        *beyondStrikes = false;
    TextTable7 rows;
    if (!LoadRows(rows, "volatility_surface", {source, code, QString::number(date)},
                  {QStringLiteral("source"), QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date")}, read))
        return kNaN;
    Surface surface;
    // Tenor texts that come to the same number of days fall into one group and form one smile.
    for (const TextRow<7>& row : rows)
        surface[TenorToDays(row.values[4])].push_back({row.values[5].toDouble(), row.values[6].toDouble()});
    if (surface.empty()) {
        ReportMissing(MDK_Volatility, InstrumentOf(code), source, date);
        LOG_WARN("%s：波动率曲面表中未找到数据:日期=%d,标的=%s.", Utf8(source).constData(), date,
                 Utf8(code).constData());
        return kNaN;
    }
    // Must come before the strike range below and SurfaceValue, which both rely on ascending
    // strikes.
    for (auto& group : surface)
        std::stable_sort(group.second.begin(), group.second.end(),
                         [](const SurfacePoint& a, const SurfacePoint& b) { return a.strike < b.strike; });
    const int terms = static_cast<int>(surface.size());
    LOG_INFO("表volatility_surface:%s %d %d", Utf8(code).constData(), terms, terms);
    if (beyondStrikes) {
        // The range spans all terms together. With 90 to 110 at 30 days and 80 to 120 at 60 days,
        // a level of 85 is not beyond, though the 30-day smile answers it with its wing at 90.
        double lowest = HUGE_VAL, highest = -HUGE_VAL;
        for (const auto& group : surface) {
            lowest = std::min(lowest, group.second.front().strike);
            highest = std::max(highest, group.second.back().strike);
        }
        *beyondStrikes = (strike < lowest && !SameLevel(strike, lowest)) || (strike > highest && !SameLevel(strike, highest));
    }
    return SurfaceValue(surface, strike, term);
}

void FillMarketParams(const LegParamGetter& get, const LegParamSetter& set, const QString& source,
                      const QString& code, int32_t date, double term)
{
    const QString unset = QStringLiteral("-");
    // A value whose table could not be read stays unset, not "nan" as a missing curve.
    const auto text = [&unset](double x, bool read) {
        if (!read)
            return unset;
        // A missing curve is written as "nan", which is no longer "-", so a later fill leaves it
        // alone.
        return std::isfinite(x) ? StoredNumberText(WithoutRoundingNoise(x)) : QString::number(x);
    };
    bool read = false;
    // The parameter is checked before the getter runs, so a value already set costs no select and
    // raises no missing-data notice.
    if (get(ParamName::Volatility) == unset) {
        const double value = GetVolatility(source, code, date, 100, term, nullptr, &read);
        set(ParamName::Volatility, text(value, read));
    }
    if (get(ParamName::DividendRate) == unset) {
        const double value = GetDividendRate(source, code, date, term, &read);
        set(ParamName::DividendRate, text(value, read));
    }
    if (get(ParamName::RiskFreeRate) == unset) {
        const double value = GetRiskFreeRate(source, date, term, &read);
        set(ParamName::RiskFreeRate, text(value, read));
    }
}

void InstallGetUserConfig(GetUserConfigFn getUserConfig)
{
    std::lock_guard<std::mutex> lock(g_userConfigMutex);
    // A lookup that has already copied the previous function finishes with it; later ones use the
    // new one.
    g_getUserConfig = std::move(getUserConfig);
}

/*
 * Turns stored daily quotes into rolling volatility curves and a volatility cone. ComputeCurve and
 * ComputeCone both fetch a range of records and pass them to calc_hist_vol, with DayIndex mapping
 * dates to trading-day positions. CurveSet collects finished curves and the day span they cover,
 * and failures come back as a Status that StatusMessage words.
 */
#include "pricing_ui/volatility/HistVolCurves.h"

#include "app/Facade.h"
#include "pricing/closed_form/HistoricalVolatility.h"
#include "stores/Calendar.h"
#include "stores/DailyQuoteStore.h"

#include <algorithm>
#include <cmath>

namespace histvol {

namespace {

// Gives -1 when no calendar is available.
int DayIndex(int date)
{
    const Calendar* calendar = GetCalendar();
    return calendar ? calendar->DayIndex(date, 0) : -1;
}

} // namespace

QString StatusMessage(Status status)
{
    switch (status) {
    case Status::UnknownCode: return QStringLiteral("不存在的品种或标的代码.");
    case Status::NotEnoughData: return QStringLiteral("没有足够的数据.");
    case Status::NoTradingDays: return QStringLiteral("交易日历中没有对应的交易日数据.");
    case Status::Ok: break;
    }
    return QString();
}

Status ComputeCurve(const QString& code, int32_t start, int32_t end, int window, int method,
                    std::vector<double>& x, std::vector<double>& y)
{
    const DailyQuoteRef* records = nullptr;
    const int32_t count = DailyQuoteStore::Instance()->GetRange(code, start, end, records);
    // The unknown-code result must be tested first: -1 would also satisfy the too-few-records test
    // below and get the wrong message.
    if (count == -1)
        return Status::UnknownCode;
    if (count < window || count <= 0)
        return Status::NotEnoughData;
    calc_hist_vol(method, records, count, window, x, y, DayIndex);
    if (x.empty() || y.empty())
        return Status::NoTradingDays;
    return Status::Ok;
}

QString CurveSet::Add(const QString& name, const std::vector<double>& x, const std::vector<double>& y)
{
    // The counter is the number of curves held, so two curves of the same name become X_0 and X_1.
    // It restarts at 0 after Clear.
    const QString label = QStringLiteral("%1_%2").arg(name).arg(curves.size());
    Curve curve;
    curve.label = label;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        curve.values[static_cast<int>(x[i])] = y[i];
    if (!x.empty()) {
        // Only the ends of x are read, so the days must come in ascending order for the span to be
        // right.
        first = std::min(first, static_cast<int>(x.front()));
        last = std::max(last, static_cast<int>(x.back()));
    }
    curves.push_back(std::move(curve));
    return label;
}

QString CurveName(const QString& code, const QString& windowText, const QString& method)
{
    return code + QLatin1Char('_') + windowText + QLatin1Char('_') + method;
}

const std::vector<double>& ConeLevels()
{
    static const std::vector<double> levels = {0.05, 0.25, 0.5, 0.75, 0.95};
    return levels;
}

Status ComputeCone(const QString& code, int32_t start, int32_t end, Cone& cone)
{
    cone = Cone();
    const DailyQuoteRef* records = nullptr;
    const int32_t count = DailyQuoteStore::Instance()->GetRange(code, start, end, records);
    if (count == -1)
        return Status::UnknownCode;
    if (count <= 4)
        return Status::NotEnoughData;
    cone.byLevel.resize(ConeLevels().size());
    for (int window : {5, 10, 20, 30, 60, 120}) {
        std::vector<double> x, y;
        calc_hist_vol(0, records, count, window, x, y, DayIndex);
        // A window without results is left out of both windows and byLevel, which keeps their
        // positions aligned.
        if (y.empty())
            continue;
        std::sort(y.begin(), y.end());
        cone.windows.push_back(window);
        for (size_t q = 0; q < ConeLevels().size(); ++q)
            cone.byLevel[q].push_back(y[static_cast<size_t>(std::floor(y.size() * ConeLevels()[q]))]);
    }
    return Status::Ok;
}

} // namespace histvol

#include "pricing/params/LegConversion.h"
#include "pricing/params/KnockOutSchedule.h"

#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/StructureTypes.h"
#include "foundation/TextHelpers.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/StructureDictionary.h"
#include "pricing/params/TradeOTC.h"
#include "stores/Calendar.h"
#include "stores/SecuInfoManager.h"
#include "foundation/TenorSchedule.h"
#include "stores/ScheduleOnCalendar.h"

#include <QDate>

#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kSnowballType = 23;
constexpr double kTradingDaysPerYear = 252;

bool Is(const QString& text, const char* word)
{
    return text == QString::fromUtf8(word);
}

// Both maps keep the first value of an id: the name that comes first wins.
void Put(Trade_OTC& trade, int id, double value)
{
    trade.values.emplace(id, value);
}

// First pass over one named text; false when the structure is unknown.
bool ConvertParam(const StructureDictionary& dictionary, int id, const QString& text, Trade_OTC& trade,
                  int& structureType)
{
    switch (id) {
    case 0:
        trade.tradeNo = text.toStdString();
        break;
    case 1:
        Put(trade, 1, Is(text, "买") ? 0 : 1);
        trade.direction = Is(text, "买") ? 1 : -1;
        break;
    case 2: {
        const StructureType* type = dictionary.FindTypeByName(ToLocal8(text).constData());
        if (!type) {
            LOG_ERROR("Wrong structure used: %s", text.toUtf8().constData());
            return false;
        }
        Put(trade, 2, type->Id);
        structureType = type->Id;
        break;
    }
    case 3:
        Put(trade, 3, Is(text, "期权") ? 1 : 0);
        break;
    case 25:
    case 26:
        Put(trade, id, Is(text, "立即支付") ? 0 : 1);
        break;
    case 27:
    case 28:
        Put(trade, id, Is(text, "向上") ? 0 : 1);
        break;
    case 34:
    case 35:
    case 42:
        trade.series.emplace(id, SplitToDoubles(text));
        break;
    case 48:
        trade.knockedIn = Is(text, "是");
        Put(trade, 48, trade.knockedIn ? 1 : 0);
        break;
    case 101:
        trade.underlying = GetInstrumentIdOrNumber(ToLocal8(text).constData());
        break;
    case 102:
        trade.initialPrice = text.toDouble();
        Put(trade, ParamId::Spot, trade.initialPrice);
        Put(trade, ParamId::InitialPrice, trade.initialPrice);
        break;
    case 103:
        trade.startDate = text.toInt();
        break;
    case 104:
        trade.endDate = text.toInt();
        break;
    case 107:
        Put(trade, ParamId::OptionType, Is(text, "看涨") ? 0 : 1);
        break;
    case 108:
        Put(trade, ParamId::OptionType, Is(text, "认购") ? 0 : 1);
        break;
    case 109:
        Put(trade, ParamId::Exercise, Is(text, "欧式") ? 0 : 1);
        break;
    case 110:
        Put(trade, 110, Is(text, "百分比") ? 0 : 1);
        break;
    case 149:
        Put(trade, 149, Is(text, "否") ? 0 : 1);
        break;
    case 159:
        trade.notional = text.toDouble();
        break;
    case ParamId::BonusCoupon:
        // Left open ("-", a trade stored before the catalogue listed it), the
        // bonus is the knock-out coupon, as the pricer takes an absent one.
        if (text.trimmed() != QStringLiteral("-") && !text.trimmed().isEmpty())
            Put(trade, id, text.toDouble());
        break;
    case ParamId::Rate:
    case ParamId::Volatility:
    case ParamId::Dividend: {
        // A market input the leg leaves open ("-") stays absent and one that is
        // no number stays NaN, so that the pricers refuse it instead of taking 0.
        if (IsPresentMarketInputText(text))
            Put(trade, id, MarketInputTextValue(text));
        break;
    }
    default:
        Put(trade, id, text.toDouble());
        break;
    }
    return true;
}

// Second pass: times that need the start date of the first.
void ConvertTimes(int id, const QString& text, Trade_OTC& trade, double daysPerYear)
{
    if (id == 105) {
        std::vector<double> times;
        DatesToYearFractions(text, QString::number(trade.startDate), times, 1, daysPerYear);
        trade.series.emplace(ParamId::ObservationTimes, std::move(times));
    } else if (id == 104 || id == 106) {
        Put(trade, ParamId::Maturity, TradingYearsBetween(trade.startDate, text.toInt(), daysPerYear));
    }
}

// One barrier level or coupon for each observation date.
void WidenToObservations(Trade_OTC& trade)
{
    const auto times = trade.series.find(ParamId::ObservationTimes);
    if (times == trade.series.end())
        return;
    for (int id : {ParamId::KnockOutLevel, ParamId::KnockOutCoupon, ParamId::KnockInLevel}) {
        const auto it = trade.series.find(id);
        if (it != trade.series.end() && it->second.size() == 1)
            it->second.resize(std::max<size_t>(1, times->second.size()), it->second.front());
    }
}

// Posts once a run for each term (by start and end) that starts before the desk
// calendar's first day, in the system messages every window's user reads: its
// year is then 252 open days, not counted.
void TellTermBeforeCalendar(int32_t startDate, int32_t endDate, int32_t firstDay)
{
    static std::mutex mutex;
    static auto* told = new std::set<std::pair<int32_t, int32_t>>;  // for the run
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!told->emplace(startDate, endDate).second)
            return;
    }
    const QString text = QStringLiteral("起始日%1早于交易日历的第一日%2，期限%1-%3按每年252个交易日计算")
                             .arg(startDate)
                             .arg(firstDay)
                             .arg(endDate);
    LOG_WARN("Term %d-%d starts before the calendar's first day %d: a year of 252 open days", startDate, endDate,
             firstDay);
    SysInfo info(SIS_Risk, 7, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::PostForDesk(info);
}

} // namespace

void StructureToTrade(const OptionStructure& leg, Trade_OTC& trade)
{
    StructureToTrade(leg, trade, 0);
}

void StoredLegToTrade(const OptionStructure& leg, Trade_OTC& trade)
{
    OptionStructure inPrices = leg;
    if (IsPercentLeg(leg) && !SwitchPriceMode(inPrices, QStringLiteral("数值")))
        inPrices = leg;
    StructureToTrade(inPrices, trade);
    trade.termsFault = LegScheduleFault(leg).toStdString();
}

double TradeYearDays(int32_t startDate, int32_t endDate)
{
    const Calendar* calendar = GetCalendar();
    const QDate start = QDate::fromString(QString::number(startDate), QStringLiteral("yyyyMMdd"));
    const QDate end = QDate::fromString(QString::number(endDate), QStringLiteral("yyyyMMdd"));
    if (!calendar || !start.isValid() || !end.isValid() || end <= start)
        return kTradingDaysPerYear;
    const std::vector<int32_t> days = calendar->Days();
    // A term the calendar does not hold has no count of its own. One running
    // past its end is said where it is valued; one starting before its first
    // day is said here.
    if (!days.empty() && days.front() > startDate)
        TellTermBeforeCalendar(startDate, endDate, days.front());
    if (days.empty() || days.front() > startDate || days.back() < endDate)
        return kTradingDaysPerYear;
    const int32_t open = calendar->CountBetween(startDate, endDate, 0);
    // The term in calendar years: whole months, then the odd days over 365.
    int months = (end.year() - start.year()) * 12 + end.month() - start.month();
    while (months > 0 && start.addMonths(months) > end)
        --months;
    const double years = months / 12.0 + start.addMonths(months).daysTo(end) / 365.0;
    if (!(open > 0) || !(years > 0))
        return kTradingDaysPerYear;
    // Exact, not rounded to a day: the term is then its calendar years to the last bit.
    return open / years;
}

int32_t CalendarEndBefore(int32_t endDate)
{
    const Calendar* calendar = GetCalendar();
    if (!calendar || calendar->Count() == 0)
        return 0;
    const int32_t last = calendar->Days().back();
    return endDate > last ? last : 0;
}

QString TermPastCalendarText(int32_t endDate)
{
    const int32_t last = CalendarEndBefore(endDate);
    if (last == 0)
        return QString();
    return QStringLiteral("到期日%1晚于交易日历的最后一日%2，无法计算剩余交易日").arg(endDate).arg(last);
}

double TradeYearDays(const Trade_OTC& trade)
{
    return trade.daysPerYear > 0 ? trade.daysPerYear : kTradingDaysPerYear;
}

double TradeYears(const Trade_OTC& trade, int openDays)
{
    return openDays / TradeYearDays(trade);
}

int GridTimeSteps(const ParamValues& values)
{
    const double years = get_param(values, ParamId::Maturity);
    double year = get_param(values, ParamId::TradeYear);
    if (!(year > 0) || !std::isfinite(year))
        year = kTradingDaysPerYear;
    const double steps = years * year;
    if (!std::isfinite(steps) || steps > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(std::lround(steps));
}

double CurveTermDays(double years)
{
    return years * TenorToDays(QStringLiteral("1Y"));
}

void StructureToTrade(const OptionStructure& leg, Trade_OTC& trade, double daysPerYear)
{
    trade.values.clear();
    trade.series.clear();
    const StructureDictionary* dictionary = GetStructureDictionary();
    if (!dictionary) {
        LOG_ERROR("no structure catalogue to convert leg %s", leg.PricingNo().toUtf8().constData());
        return;
    }

    int structureType = 0;
    for (const auto& [name, text] : leg.Params()) {
        const ParamDef* def = dictionary->FindParam(name);
        if (def && !ConvertParam(*dictionary, def->id, text, trade, structureType))
            return;
    }
    if (!(daysPerYear > 0))
        daysPerYear = TradeYearDays(trade.startDate, trade.endDate);
    trade.daysPerYear = daysPerYear;
    Put(trade, ParamId::TradeYear, daysPerYear);
    for (const auto& [name, text] : leg.Params()) {
        if (const ParamDef* def = dictionary->FindParam(name))
            ConvertTimes(def->id, text, trade, daysPerYear);
    }
    if (trade.initialPrice > 0)
        trade.quantity = trade.notional / trade.initialPrice;
    if (structureType == kSnowballType)
        WidenToObservations(trade);
}

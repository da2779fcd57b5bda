/*
 * Turns the texts of a snowball form into the numbers a Snowball_PDE works on, and its results
 * back into texts. The checks report faults without touching the calculator; GatherInputs then
 * fills the calculator and places its grid, and SetupCalculator passes those stored values to
 * Setup, so it has to run after GatherInputs. ComputeGreeks solves and builds the Greeks that
 * Lookup reads by spot and years left. A second path converts a form to leg parameters and passes
 * structure text to a registered hook, the one piece of state kept here between calls.
 */
#include "pricing_ui/pde_calculator/SnowballCalc.h"

#include "app/Facade.h"
#include "foundation/CLocaleFormat.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/TenorSchedule.h"
#include "foundation/TextHelpers.h"
#include "pricing/params/KnockOutSchedule.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/pde/FactoryGrid.h"
#include "pricing/pde/Snowball_PDE.h"
#include "stores/Calendar.h"

#include <QDate>
#include <QStringList>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <limits>

namespace pdecalc {

double ReadNumber(const QString& text)
{
    return CStrToDouble(text.trimmed().toLatin1().constData());
}

// A text that is not wholly an integer, such as "200.0" or an empty one, gives 0. PlaceGrid relies
// on this: 0 steps there means that the form sets no price step of its own.
int ReadInt(const QString& text)
{
    return text.trimmed().toInt();
}

// Without a calendar the answer is -1, which a caller can tell from a true count of 0 days.
int TradingDaysBetween(int32_t start, int32_t end)
{
    const Calendar* calendar = GetCalendar();
    if (!calendar)
        return -1;
    return calendar->CountBetween(start, end, 0);
}

// Dates are yyyyMMdd integers, with 0 for one not set. Both ends are tested first because the
// schedule check is made against them. On success the message is left empty, whatever it held
// before.
bool CheckObservationSchedule(const SnowballForm& form, QString& message)
{
    if (form.startDate == 0) {
        message = QStringLiteral("无起始日");
        return false;
    }
    if (form.endDate == 0) {
        message = QStringLiteral("无到期日");
        return false;
    }
    message = KnockOutScheduleFault(form.startDate, form.endDate, form.observationDates);
    return message.isEmpty();
}

QStringList MarketInputFaults(const SnowballForm& form, bool withVolatility)
{
    // The table refers to the form's own texts instead of copying them, so it must not outlive the
    // form.
    const struct
    {
        MarketInput input;
        const char* label;
        const QString& text;
    } fields[] = {{MarketInput::Volatility, "波动率(%)", form.volatility},
                  {MarketInput::Rate, "无风险利率(%)", form.rate},
                  {MarketInput::Dividend, "分红率(%)", form.dividend}};
    QStringList faults;
    for (const auto& f : fields) {
        // Only the volatility can be waived by the caller; rate and dividend are tested either
        // way.
        if (f.input == MarketInput::Volatility && !withVolatility)
            continue;
        // The form reads a text that is no number as 0, which would price.
        MarketInputFault fault;
        if (MarketInputTextFault(f.input, f.text, fault))
            faults << QString::fromUtf8(f.label) + QStringLiteral("：") + MarketInputFaultText(fault);
    }
    return faults;
}

// Accepts knock-in < spot <= knock-out. With a spot of 100, a knock-in of 100 is refused while a
// knock-out of 100 passes. The message is written only on a refusal, so after a pass it still
// holds what the caller put there.
bool CheckPriceLevels(const SnowballForm& form, QString& message, bool spotOnly)
{
    const double spot = ReadNumber(form.spot);
    if (std::isnan(spot)) {
        message = QStringLiteral("无效的标的价格");
        return false;
    }
    if (spotOnly)
        return true;
    const double knockIn = ReadNumber(form.knockIn);
    if (std::isnan(knockIn)) {
        message = QStringLiteral("无效的敲入参数");
        return false;
    }
    if (knockIn >= spot) {
        message = QStringLiteral("敲入价格应小于标的价格");
        return false;
    }
    // A step-down list is compared by its first level.
    const double knockOut = ReadNumber(form.knockOut.section(QLatin1Char('_'), 0, 0));
    if (std::isnan(knockOut)) {
        message = QStringLiteral("无效的敲出参数");
        return false;
    }
    if (spot > knockOut) {
        message = QStringLiteral("敲出价格应大于标的价格");
        return false;
    }
    return true;
}

namespace {

// Spreads one level over all the observation dates: {103} with 12 dates becomes twelve times 103.
// A list with any other number of entries is left as it is, even when its length differs from the
// count.
void RepeatSingle(std::vector<double>& values, size_t count)
{
    if (values.size() == 1 && count > 1)
        values.assign(count, values.front());
}

} // namespace

// Fills the calculator in a fixed order: observation times first, since their count sizes the
// level lists, then the lists, then the grid, which is placed about those levels. Percents become
// fractions (20 becomes 0.20) while levels stay prices. It does not set alreadyKnockedIn, which
// keeps the value the calculator holds.
void GatherInputs(const SnowballForm& form, Snowball_PDE& calc)
{
    const double yearDays = ReadNumber(form.yearDays);
    PDE_Setup& s = calc.setup;
    s.S0 = ReadNumber(form.spot);
    s.Smax = ReadNumber(form.ceiling);
    s.volatility = ReadNumber(form.volatility) / 100;
    s.rate = ReadNumber(form.rate) / 100;
    s.dividend = ReadNumber(form.dividend) / 100;
    // The term is in years of yearDays days: 248 days over 243 give about 1.0206.
    s.T = ReadNumber(form.days) / yearDays;

    calc.dividendCoupon = ReadNumber(form.dividendCoupon) / 100;
    calc.floorPrice = ReadNumber(form.floor);
    calc.callStrike = ReadNumber(form.callStrike);
    calc.participation = ReadNumber(form.participation);

    // The calculator is reused from one computation to the next, so times of an earlier form must
    // not remain.
    calc.observationTimes.clear();
    // The round trip through QDate turns an unset or impossible date into an empty text instead of
    // passing on digits such as "0".
    const QString start = QDate::fromString(QString::number(form.startDate), QStringLiteral("yyyyMMdd"))
                              .toString(QStringLiteral("yyyyMMdd"));
    DatesToYearFractions(form.observationDates, start, calc.observationTimes, 1, yearDays,
                         TradingYearsBetween);

    const size_t count = calc.observationTimes.size();
    calc.knockOutLevels = SplitToDoubles(form.knockOut);
    calc.coupons = SplitToDoubles(form.knockOutCoupon);
    calc.knockInLevels = SplitToDoubles(form.knockIn);
    RepeatSingle(calc.knockOutLevels, count);
    RepeatSingle(calc.coupons, count);
    RepeatSingle(calc.knockInLevels, count);
    // Scaled after the spreading, so that each date's coupon is divided by 100 exactly once.
    for (double& c : calc.coupons)
        c *= 0.01;
    PlaceGrid(form, calc);
}

// Needs S0, Smax and the level lists already in the calculator. The plain grid is set first, so
// that the early return leaves a complete one behind. The refusals there are written as !(a > b)
// because a NaN fails every comparison and is thereby refused too.
void PlaceGrid(const SnowballForm& form, Snowball_PDE& calc)
{
    const int priceSteps = ReadInt(form.priceSteps);
    calc.SetGridSize(priceSteps, ReadInt(form.timeSteps));
    PDE_Setup& s = calc.setup;
    // The form's step about the levels: M steps up to the ceiling (the desk's by default).
    double step = s.S0 / factory_grid::kStepsPerS0;
    // A ceiling of 300 with 600 steps gives a step of 0.5. Without a step count the division would
    // be by zero, so the default taken from the spot stays.
    if (priceSteps > 0)
        step = s.Smax / priceSteps;
    // A spot or ceiling that cannot be priced keeps the plain grid, which the solver
    // refuses; so does an M too large for a grid to hold.
    if (!(s.S0 > 0) || !(s.Smax > s.S0) || !std::isfinite(s.Smax) || !(step > 0) || s.Smax / step > kMaxLatticeSteps)
        return;
    // The lists were already spread over the dates, so one level can appear here many times; floor
    // and call strike are added even when they are 0.
    std::vector<double> levels = calc.knockOutLevels;
    levels.insert(levels.end(), calc.knockInLevels.begin(), calc.knockInLevels.end());
    levels.push_back(calc.floorPrice);
    levels.push_back(calc.callStrike);
    levels.push_back(s.S0);
    const factory_grid::PriceGrid grid =
        factory_grid::Concentrated(s.Smax, step, levels, factory_grid::kCoarseSteps, factory_grid::kBands, s.S0);
    // These three describe one grid and have to be replaced together. From here on Smax is the
    // grid's top, which need not equal the ceiling typed in the form.
    s.Smax = grid.Smax;
    s.Ns = grid.Ns;
    s.nodeSteps = grid.nodeSteps;
}

// Apart from the product form, everything comes from the calculator's own fields, so a form edited
// after GatherInputs has no effect on them here. Product form 1 is passed as 1.0, any other value
// as 0.0.
void SetupCalculator(const SnowballForm& form, Snowball_PDE& calc)
{
    calc.Setup(calc.observationTimes, calc.knockOutLevels, calc.coupons, calc.knockInLevels, calc.dividendCoupon,
               calc.floorPrice, calc.callStrike, calc.participation, form.productForm == 1 ? 1.0 : 0.0,
               calc.alreadyKnockedIn ? 1.0 : 0.0, calc.setup);
}

// Every index but 1 means volatility, including the -1 of a combo box with nothing selected.
int SolveVariable(int comboIndex)
{
    return comboIndex == 1 ? Snowball_PDE::CouponAndDividend : Snowball_PDE::Volatility;
}

// Maps the solver's result code to a value, a status line and a message box. Only code 0 fills in
// the value; -2 is the one critical box and leaves the status empty.
SolveReport ReportSolve(int result, double solved)
{
    SolveReport r;
    r.result = result;
    r.solved = solved;
    const QString hint = QStringLiteral("\n建议通过'知x求1'进行单变量图分析");
    switch (result) {
    // The solver works in fractions and the form in percents: 0.1875 is shown as 18.75.
    case 0:
        // Exact: the form prices with what it shows, so a rounded figure
        // would miss the target it was solved for.
        r.value = StoredNumberText(WithoutRoundingNoise(solved * 100));
        r.status = QStringLiteral("计算已完成");
        break;
    case -2:
        r.boxTitle = QStringLiteral("未获得有效解");
        r.boxText = QStringLiteral("请提高精度(增大PDE中M)再试");
        r.critical = true;
        break;
    case -1:
        r.boxTitle = QStringLiteral("提示：在指定区间未能找到合适参数");
        r.boxText = QStringLiteral("未在限定次数内找到解") + hint;
        r.status = QStringLiteral("计算已完成");
        break;
    case -4:
        r.boxTitle = QStringLiteral("提示：在指定区间未能找到合适参数");
        r.boxText = QStringLiteral("求解区间非单调，或目标不在区间内") + hint;
        r.status = QStringLiteral("计算已完成");
        break;
    // A code not listed above sets the status alone, with no box and no value.
    default:
        r.status = QStringLiteral("计算已完成");
        break;
    }
    return r;
}

// All three must hold: the calculator is prepared, its price step is a number and the price grid
// has rows. The grid is named through the base class Calculator_PDE to say whose Price is meant.
bool GridsSolved(const Snowball_PDE& calc)
{
    return calc.prepared && !std::isnan(calc.dS) && calc.Calculator_PDE::Price.Nrows() > 0;
}

LookupValues Lookup(const Snowball_PDE& calc, double spot, double years, double yearDays, bool knockedIn)
{
    LookupValues v;
    v.price = calc.GetPrice(spot, years, knockedIn);
    v.delta = calc.GetDelta(spot, years, knockedIn);
    v.gamma = calc.GetGamma(spot, years, knockedIn);
    v.theta = calc.GetTheta(spot, years, knockedIn) / yearDays;
    v.vega = calc.GetVega(spot, years, knockedIn) * 0.01;
    v.rho = calc.GetRho(spot, years, knockedIn) * 0.01;
    return v;
}

QString FormatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("-");  // no figure rather than "nan"
    return QString::number(value, 'f', decimals < 0 ? 0 : decimals);
}

// Widens the decimals until the wanted significant digits show, and never narrows them. For
// 0.000123 with 4 decimals and 3 digits, the leading digit is at 10^-4, so 3 - 1 + 4 = 6 decimals
// are used. For 12.3 the 4 decimals stay.
QString FormatAtLeast(double value, int decimals, int significant)
{
    if (std::isnan(value))
        return QStringLiteral("-");
    int d = decimals < 0 ? 0 : decimals;
    // Zero and infinity have no finite logarithm to convert to an int, so they keep the plain
    // number of decimals.
    if (value != 0.0 && std::isfinite(value)) {
        // A small figure (a gamma per unit of a five-figure index) keeps its leading digits.
        const int lead = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        d = std::max(d, significant - 1 - lead);
    }
    return QString::number(value, 'f', d);
}

// The number becomes part of a file name, "A01" giving "A01_calc.csv". A slash or backslash could
// point into another directory, so such a number, or one with a leading dot, gets an empty name,
// which ComputeGreeks takes as no export.
QString GridFileName(const QString& structureNo)
{
    if (structureNo.contains(QLatin1Char('/')) || structureNo.contains(QLatin1Char('\\'))
        || structureNo.startsWith(QLatin1Char('.')))
        return QString();
    return structureNo + QStringLiteral("_calc.csv");
}

// The Greeks are built only on a successful solve; false means that neither they nor the export
// were attempted. A structure number that yields no file name costs only the export, and the
// result is still true.
bool ComputeGreeks(Snowball_PDE& calc, const QString& structureNo)
{
    if (!calc.Solve())
        return false;
    const auto begin = std::chrono::steady_clock::now();
    calc.create_Greeks(true);
    // The cast drops fractions, so a run of 1.9 seconds is logged as 1, and the solve before it is
    // not counted.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count();
    LOG_INFO("create_Greeks uses %d seconds.", static_cast<int>(seconds));
    const std::string params = calc.ParamString();
    LOG_INFO("%s calc %s", structureNo.toUtf8().constData(), params.c_str());
    const QString file = GridFileName(structureNo);
    if (file.isEmpty())
        LOG_WARN("structure number %s names no grid file", structureNo.toUtf8().constData());
    else
        calc.ExportPriceGrids(file.toLocal8Bit().constData());
    return true;
}

} // namespace pdecalc

namespace pdecalc {

namespace {

// A function-local static exists from its first use, so a hook can be registered during start-up
// whatever the initialisation order. The reference returned lets the setter and the caller share
// the one object.
PricingHandOver& HandOver()
{
    static PricingHandOver hook;
    return hook;
}

QString DateText(int32_t date)
{
    return date > 0 ? QString::number(date) : QString();
}

} // namespace

// Converts piece by piece, "20_15" becoming "0.2_0.15". Empty pieces are kept so that each coupon
// stays at the place of its observation date.
QString PercentToFraction(const QString& percent)
{
    QStringList out;
    for (const QString& part : percent.split(QLatin1Char('_'), Qt::KeepEmptyParts))
        out << StoredNumberText(WithoutRoundingNoise(ReadNumber(part) / 100));
    return out.join(QLatin1Char('_'));
}

// Names the texts that PercentToFraction could not convert faithfully. Each piece is tested by
// itself, so "20_x" reports only x.
QStringList HandOverFaults(const SnowballForm& form)
{
    const struct
    {
        const char* label;
        const QString& text;
    } fields[] = {{"波动率(%)", form.volatility},
                  {"无风险利率(%)", form.rate},
                  {"分红率(%)", form.dividend},
                  {"敲出票息(%)", form.knockOutCoupon},
                  {"红利票息(%)", form.dividendCoupon}};
    QStringList faults;
    for (const auto& f : fields)
        for (const QString& part : f.text.split(QLatin1Char('_'), Qt::KeepEmptyParts)) {
            const QString item = part.trimmed();
            bool ok = false;
            const double value = item.toDouble(&ok);
            if (item.isEmpty() || item == QLatin1String("-") || (ok && std::isfinite(value)))
                continue;
            faults << QString::fromUtf8(f.label) + QStringLiteral("：“") + item + QStringLiteral("”不是数字");
        }
    return faults;
}

// Lists the terms this form prices with that are absent from the given set of names. A term at its
// neutral value is not reported, since leaving it out loses nothing.
QStringList HandOverUnlisted(const SnowballForm& form, const std::set<QString>& listed)
{
    // A text that is no number converts to 0 and so counts as a term not set.
    const auto nonZero = [](const QString& text) {
        const double x = text.trimmed().toDouble();
        return std::isfinite(x) && x != 0;
    };
    // "20.0" is the coupon "20" is: the numbers tell them apart, not their texts.
    // A leg without a bonus of its own pays its first knock-out coupon, so
    // a bonus beside step coupons is told from the first of them.
    const QString bonus = form.dividendCoupon.trimmed();
    const QString coupon = form.knockOutCoupon.trimmed();
    bool bonusNumber = false;
    bool couponNumber = false;
    const double bonusValue = bonus.toDouble(&bonusNumber);
    const double couponValue = coupon.section(QLatin1Char('_'), 0, 0).trimmed().toDouble(&couponNumber);
    // A bonus of "20.0" beside coupons "20_15" equals the first coupon and is not apart; a bonus
    // of "5" is. If either side is no number, the whole texts are compared instead.
    const bool bonusApart =
        !bonus.isEmpty() && (bonusNumber && couponNumber ? bonusValue != couponValue : bonus != coupon);
    const struct
    {
        const char* name;
        bool priced;
    } terms[] = {{"形式", form.productForm == 1},
                 {"保底价", nonZero(form.floor)},
                 {"看涨行权价", nonZero(form.callStrike)},
                 {"看涨参与率", nonZero(form.participation)},
                 {"红利票息", bonusApart}};
    QStringList unlisted;
    for (const auto& t : terms)
        if (t.priced && listed.count(QString::fromUtf8(t.name)) == 0)
            unlisted << QString::fromUtf8(t.name);
    return unlisted;
}

namespace {

// HandOverParams scales these same four back by name, so a level added here has to be added there
// too, or it would return in the wrong unit.
const char* const kFormLevels[] = {"敲出障碍价", "敲入障碍价", "保底价", "看涨行权价"};

// Each "_" piece of a level list scaled by factor, every digit kept.
QString ScaledLevels(const QString& text, double factor)
{
    // Pieces that are no number, empty ones included, stay as they are and keep their place. A
    // percent sign is dropped from those that convert: "103%_100" with a factor of 50 gives
    // "5150_5000".
    QStringList pieces = text.split(QLatin1Char('_'));
    for (QString& piece : pieces) {
        bool ok = false;
        const double level = QString(piece).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
        if (ok)
            piece = StoredNumberText(WithoutRoundingNoise(level * factor));
    }
    return pieces.join(QLatin1Char('_'));
}

} // namespace

// Works on a copy and turns percent levels into prices: 103 with an initial price of 5000 becomes
// 5150. Legs not in percents come back unchanged, and so does a percent leg whose initial price is
// missing or not positive, its levels then still being percents.
OptionStructure LegInFormUnits(const OptionStructure& leg)
{
    OptionStructure out = leg;
    if (!IsPercentLeg(leg))
        return out;
    bool ok = false;
    const double initial = leg.GetParam(QStringLiteral("期初价格")).trimmed().toDouble(&ok);
    if (!ok || !(initial > 0))
        return out;
    for (const char* name : kFormLevels) {
        const QString key = QString::fromUtf8(name);
        if (leg.HasValue(key))
            out.SetParam(key, ScaledLevels(leg.GetParam(key), initial / 100));
    }
    return out;
}

// The reverse of LegInFormUnits: 5150 at a spot of 5000 goes back as 103. The percents are taken
// of the same spot that is handed over as the initial price, so they agree even if the spot was
// edited after loading.
std::vector<std::pair<QString, QString>> HandOverParams(const SnowballForm& form, const QString& notional)
{
    // The levels go back in the units the leg came in: percents of the
    // initial price for a 百分比 leg, else prices.
    const double spot = ReadNumber(form.spot);
    // Without a positive spot there is nothing to take percents of; the mode then says prices and
    // the levels go over as typed.
    const bool percent = form.percentLevels && spot > 0;
    const auto level = [&](const QString& text) { return percent ? ScaledLevels(text, 100 / spot) : text; };
    std::vector<std::pair<QString, QString>> params = {
        {QStringLiteral("结构"), QStringLiteral("雪球")},
        {QStringLiteral("价格模式"), percent ? QStringLiteral("百分比") : QStringLiteral("数值")},
        {QStringLiteral("期初价格"), form.spot},
        {QStringLiteral("波动率"), PercentToFraction(form.volatility)},
        {QStringLiteral("无风险利率"), PercentToFraction(form.rate)},
        {QStringLiteral("分红率"), PercentToFraction(form.dividend)},
        {QStringLiteral("敲出障碍价"), level(form.knockOut)},
        {QStringLiteral("敲入障碍价"), level(form.knockIn)},
        {QStringLiteral("红利票息"), PercentToFraction(form.dividendCoupon)},
        {QStringLiteral("起始日"), DateText(form.startDate)},
        {QStringLiteral("到期日"), DateText(form.endDate)},
        {QStringLiteral("敲出观察日"), form.observationDates},
        {QStringLiteral("名义本金"), notional},
        {QStringLiteral("敲出票息"), PercentToFraction(form.knockOutCoupon)},
        // The form and its floor and call priced the snowball: without them
        // an option-form leg would arrive priced as a note.
        {QStringLiteral("形式"), form.productForm == 1 ? QStringLiteral("期权") : QStringLiteral("票据")},
        {QStringLiteral("保底价"), level(form.floor)},
        {QStringLiteral("看涨行权价"), level(form.callStrike)},
        {QStringLiteral("看涨参与率"), form.participation},
    };
    // With no underlying known, the parameter is left out instead of being handed over empty.
    if (!form.underlying.isEmpty())
        params.emplace_back(QStringLiteral("标的物"), form.underlying);
    return params;
}

// Replaces any hook set before; setting an empty one makes HandToPricing refuse again.
void SetPricingHandOver(PricingHandOver handOver)
{
    HandOver() = std::move(handOver);
}

// True means that the hook was called, not that the receiver accepted the structure; false means
// that none is registered.
bool HandToPricing(const QString& structureText)
{
    if (!HandOver()) {
        LOG_WARN("no pricing panel takes the snowball");
        return false;
    }
    HandOver()(structureText);
    return true;
}

QString AnalysisValueText(double value)
{
    return StoredNumberText(WithoutRoundingNoise(value));
}

// One real entry is enough to take the saved list whole, dashes included: "-_103" replaces the
// typed text, while "-_-" or an empty list leaves it standing.
QString FieldAfterScheduleSave(const QString& saved, const QString& typed)
{
    for (const QString& entry : saved.split(QLatin1Char('_')))
        if (!entry.trimmed().isEmpty() && entry.trimmed() != QLatin1String("-"))
            return saved;
    return typed;
}

} // namespace pdecalc

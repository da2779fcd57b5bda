/*
 * Prices a list of trades into one position total, and moves option structures between text, spot
 * prices and price levels. PriceTrades marks legs lacking market inputs with NaN, and
 * UnpricedLegsText runs the same input check to tell the user why. The text functions share a
 * format of one "name,value" pair per line, so what QrText and ChatText write is readable by
 * ParseStructureText. StartAtSpot goes through MoveToInitialPrice, which rescales levels held as
 * prices and leaves percentages as they are.
 */
#include "pricing_ui/pricing_panel/StructurePricing.h"

#include "app/ReferenceSql.h"
#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/StructureCatalogueSql.h"
#include "pricing/params/TradeOTC.h"
#include "stores/BusinessNumbers.h"
#include "stores/SecuInfoManager.h"
#include "stores/SpotPrices.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// NaN stays NaN under addition, so after one unpriced leg the total can no longer be taken for a
// complete one.
void AddRisk(PositionRisk& total, const PositionRisk& r)
{
    total.value += r.value;
    total.delta += r.delta;
    total.deltaQuantity += r.deltaQuantity;
    total.deltaCash += r.deltaCash;
    total.gamma += r.gamma;
    total.gammaQuantity += r.gammaQuantity;
    total.gammaCash += r.gammaCash;
    total.vega += r.vega;
    total.theta += r.theta;
    total.rho += r.rho;
}

// Turns the short names that QrText writes back into the full parameter names; other names pass
// unchanged. The pairs here and in kShort must be changed together, or a text written by one side
// is no longer understood by the other.
QString MappedName(const QString& name)
{
    if (name == QStringLiteral("无风险"))
        return QStringLiteral("无风险利率");
    if (name == QStringLiteral("敲出"))
        return QStringLiteral("敲出票息");
    if (name == QStringLiteral("红利"))
        return QStringLiteral("红利票息");
    if (name == QStringLiteral("模式"))
        return QStringLiteral("价格模式");
    return name;
}

} // namespace

// Sets the same ten figures that AddRisk sums. A figure added to one has to be added to the other,
// or it would show as a number on an unpriced leg.
PositionRisk UnpricedRisk()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PositionRisk r;
    r.value = r.delta = r.deltaQuantity = r.deltaCash = r.gamma = r.gammaQuantity = r.gammaCash = r.vega = r.theta =
        r.rho = nan;
    return r;
}

// Legs and trades are matched by position, and a trade beyond the end of legs is reported without
// its underlying. An empty result means that no leg lacks its inputs. The number in each heading
// is the position plus one, as in the table's column headers.
QString UnpricedLegsText(const std::vector<OptionStructure>& legs, const std::vector<Trade_OTC>& trades, int date)
{
    QStringList lines;
    for (size_t j = 0; j < trades.size(); ++j) {
        const MarketInputProblems problems = CheckMarketInputs(trades[j].values);
        if (problems.empty())
            continue;
        const QString underlying = j < legs.size() ? legs[j].GetParam(QStringLiteral("标的物")) : QString();
        lines << QStringLiteral("期权%1 %2:").arg(j + 1).arg(QString::fromStdString(trades[j].tradeNo));
        for (const QString& line :
             MarketInputLines(problems, underlying == QLatin1String("-") ? QString() : underlying, date))
            lines << QStringLiteral("  ") + line;
    }
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("以下期权缺少可用的定价参数，未定价（可先“应用定价参数”）：\n") + lines.join(QLatin1Char('\n'));
}

// perLeg may be null. Otherwise it gets one record per trade in the same order, unpriced ones
// included, so positions keep matching the trades. Records are appended, so the caller passes an
// empty vector.
PositionRisk PriceTrades(const std::vector<Trade_OTC>& trades, std::vector<PositionRisk>* perLeg)
{
    PositionRisk total;
    for (const Trade_OTC& trade : trades) {
        PricingResult result;
        // Pricing works on a copy of the values, so the caller's trades stay as they are.
        ParamValues values = trade.values;
        const int status = price_product(values, trade.series, result, -1.0, -1.0, trade.knockedIn);
        // No figure at all for a leg without its market inputs: a zero delta
        // beside a price would read as a priced leg. The window says why.
        if (status == PricingMarketInputs) {
            const PositionRisk record = UnpricedRisk();
            if (perLeg)
                perLeg->push_back(record);
            AddRisk(total, record);
            continue;
        }
        // Any other nonzero status is posted as an error message but does not skip the leg, so its
        // place in perLeg is kept.
        if (status != 0) {
            SysInfo info(SIS_None, 7, ToLocal8(QStringLiteral("未能正确定价")).constData());
            info.Level = SIL_Error;
            SysInfo::Post(info);
        }
        PositionRisk record;
        // A notional of 1,000,000 at an initial price of 50 is 20,000 units. An initial price of
        // zero gives no units instead of a division by zero.
        const double quantity = trade.initialPrice != 0 ? trade.notional / trade.initialPrice : 0;
        // An unknown underlying reads -1, which would turn the gamma cash round.
        const int multiplier = GetContractMultiplier(trade.underlying);
        // One day is a day of the trade's own year, as its maturity counts them.
        scale_greeks(result, record, quantity, trade.direction, trade.initialPrice, trade.initialPrice,
                     multiplier > 0 ? multiplier : 1, TradeYearDays(trade));
        if (perLeg)
            perLeg->push_back(record);
        AddRisk(total, record);
    }
    return total;
}

// Takes both short and full names. Only the second field of a line is read, so a value must not
// contain a comma itself.
OptionStructure ParseStructureText(const QString& text)
{
    OptionStructure leg;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.isEmpty())
            continue;
        const QString name = MappedName(fields[0]);
        // The text may call the structure 经典雪球, while the parameter is stored as 雪球, so this one
        // value is translated.
        if (name == QStringLiteral("结构") && fields.size() >= 2 && fields[1] == QStringLiteral("经典雪球")) {
            leg.SetParam(name, QStringLiteral("雪球"));
            continue;
        }
        // An empty line, such as the one after the final line break, splits into a single empty
        // field and is dropped here.
        if (fields.size() < 2)
            continue;
        leg.SetParam(name, fields[1]);
        if (name == QStringLiteral("定价编号"))
            leg.SetPricingNo(fields[1]);
    }
    // A text without a pricing number gets a new one, so the leg can be told apart from others.
    if (leg.PricingNo().isEmpty())
        leg.SetParam(QStringLiteral("定价编号"), NewPositionNo());
    return leg;
}

// Splits lines and maps names the way ParseStructureText does, so both agree on which line holds
// the structure. A structure line with a blank value does not count.
bool StructureTextNamesStructure(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() >= 2 && MappedName(fields[0]) == QStringLiteral("结构") && !fields[1].trimmed().isEmpty())
            return true;
    }
    return false;
}

// Writes the short form of four names, which MappedName reverses on reading. A leg with 结构 set to
// 雪球 gets the extra line "类型,经典雪球" right after it.
QString QrText(const OptionStructure& leg)
{
    static const std::pair<const char*, const char*> kShort[] = {
        {"无风险利率", "无风险"}, {"敲出票息", "敲出"}, {"红利票息", "红利"}, {"价格模式", "模式"}};
    QString text;
    for (const auto& [name, value] : leg.Params()) {
        QString shown = name;
        for (const auto& [full, brief] : kShort)
            if (name == QString::fromUtf8(full))
                shown = QString::fromUtf8(brief);
        text += shown + QLatin1Char(',') + value + QLatin1Char('\n');
        if (name == QStringLiteral("结构") && value == QStringLiteral("雪球"))
            text += QStringLiteral("类型,经典") + value + QLatin1Char('\n');
    }
    return text;
}

// Keeps the full names and adds no extra line, unlike QrText.
QString ChatText(const OptionStructure& leg)
{
    QString text;
    for (const auto& [name, value] : leg.Params())
        text += name + QLatin1Char(',') + value + QLatin1Char('\n');
    return text;
}

// An empty return means the counterparty is accepted; any other text is the message to show. "-"
// stands for no value, both in the name given and in the number looked up.
QString CounterpartyRefusal(const QString& clientName)
{
    const QString name = clientName.trimmed();
    if (name.isEmpty() || name == QLatin1String("-"))
        return QStringLiteral("交易对手方编号不可为空");
    const QString counterparty = GetClientTextByName(name);
    if (counterparty.trimmed().isEmpty() || counterparty == QLatin1String("-"))
        return QStringLiteral("未找到交易执行“%1”的交易对手方编号").arg(name);
    return QString();
}

// Without a finite spot above zero the leg stays untouched. A leg whose mode is neither of the two
// known ones is left alone as well.
void StartAtSpot(OptionStructure& leg)
{
    const double spot = UnderlyingSpot(leg.GetParam(QStringLiteral("标的物")));
    if (!std::isfinite(spot) || spot <= 0)
        return;
    const QString mode = leg.GetParam(QStringLiteral("价格模式"));
    // The catalogue's price levels belong to its initial price (100); without
    // one they belong to nothing the spot could replace.
    const bool held = leg.GetParam(QStringLiteral("期初价格")).toDouble() > 0;
    if (mode == QStringLiteral("百分比") || (mode == QStringLiteral("数值") && held))
        MoveToInitialPrice(leg, StoredNumberText(spot));
}

namespace {

// "1,234.5" gives 1234.5. Zero, negative, infinite or unreadable text gives NaN, so callers need
// just one isnan test.
double PositivePrice(const QString& text)
{
    bool number = false;
    const double price = QString(text).remove(QLatin1Char(',')).trimmed().toDouble(&number);
    return number && std::isfinite(price) && price > 0 ? price : std::numeric_limits<double>::quiet_NaN();
}

bool InPrices(const OptionStructure& leg)
{
    return leg.GetParam(QStringLiteral("价格模式")) == QStringLiteral("数值");
}

} // namespace

// Returns false with the leg unchanged when the price is unusable or the conversion fails. On
// success the initial price is stored as the trimmed text given, not as a reformatted number.
bool MoveToInitialPrice(OptionStructure& leg, const QString& price)
{
    const QString spotName = QStringLiteral("期初价格");
    const double moved = PositivePrice(price);
    if (std::isnan(moved))
        return false;
    const double held = PositivePrice(leg.GetParam(spotName));
    // Percentages hold for whichever initial price they refer to, and without a held price there
    // is no ratio to scale by. In both cases only the price is replaced.
    if (!InPrices(leg) || std::isnan(held)) {
        leg.SetParam(spotName, price.trimmed());
        return true;
    }
    // Read as percents of the held price, the levels become prices of the new one.
    const QString modeName = QStringLiteral("价格模式");
    // Works on a copy, so a failed conversion leaves no half-moved leg. Moving from 50 to 60 gives
    // 60 * 100 / 50 = 120; a level of 55 read as 55% of 120 becomes 66, which is 110% of the
    // initial price both before and after.
    OptionStructure scaled = leg;
    scaled.SetParam(modeName, QStringLiteral("百分比"));
    if (!scaled.SetPriceMode(StoredNumberText(WithoutRoundingNoise(moved * 100 / held))))
        return false;
    // The percent mode served the conversion only. Mode and initial price get their final values
    // before the copy replaces the leg.
    scaled.SetParam(modeName, QStringLiteral("数值"));
    scaled.SetParam(spotName, price.trimmed());
    leg = scaled;
    return true;
}

// Lists the levels that MoveToInitialPrice would rescale. The mode and held price tests mirror the
// ones there, so the list is empty when a move would change the initial price alone, and also when
// the query for the structure's price parameters fails.
QStringList MovedPriceLevels(const OptionStructure& leg)
{
    QStringList moved;
    std::vector<QString> names;
    if (!InPrices(leg) || std::isnan(PositivePrice(leg.GetParam(QStringLiteral("期初价格")))) ||
        !QueryPriceParams(leg.GetParam(QStringLiteral("结构")), names))
        return moved;
    // The initial price is left out because it is the value being set, and a name the query
    // returns twice is listed once.
    for (const QString& name : names)
        if (name != QStringLiteral("期初价格") && leg.HasValue(name) && !moved.contains(name))
            moved << name;
    return moved;
}


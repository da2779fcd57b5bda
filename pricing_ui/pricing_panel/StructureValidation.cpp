/*
 * Checks an option leg in two stages: first its typed parameters by name, then the converted
 * trade's numeric series. ValidateStructure runs the typed checks in a fixed order and stops at
 * the first failure, leaving its message in error. CheckKnockOutCounts and CheckKnockInLevels are
 * not part of that chain; they take a Trade_OTC, so they can run only after conversion. The
 * level-order checks return true for a violation, the reverse of the others.
 */
#include "pricing_ui/pricing_panel/StructureValidation.h"

#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "pricing/params/KnockOutSchedule.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "stores/SecuInfoManager.h"

#include <QStringList>

#include <cmath>
#include <vector>

namespace {

// Tests presence only: a parameter stored with empty text still counts as there.
bool Has(const OptionStructure& leg, const QString& name)
{
    return leg.Params().count(name) != 0;
}

QString Value(const OptionStructure& leg, const QString& name)
{
    const auto it = leg.Params().find(name);
    return it == leg.Params().end() ? QString() : it->second;
}

// Copies the series stored under id; when there is none, out keeps what it held.
bool Series(const Trade_OTC& trade, int id, std::vector<double>& out)
{
    const auto it = trade.series.find(id);
    if (it == trade.series.end())
        return false;
    out = it->second;
    return true;
}

} // namespace

bool ValidateStructure(const OptionStructure& leg, QString& error, bool checkUnderlying)
{
    if (!Has(leg, QStringLiteral("结构"))) {
        error = QStringLiteral("无期权结构类型");
        return false;
    }
    const QString structure = Value(leg, QStringLiteral("结构"));
    if (checkUnderlying) {
        if (!Has(leg, QStringLiteral("标的物"))) {
            error = QStringLiteral("无标的");
            return false;
        }
        const QString underlying = Value(leg, QStringLiteral("标的物"));
        // An id of 0 means the lookup found no instrument. The dot only picks the message: a name
        // that has one is reported as invalid, a name without one as lacking its suffix.
        if (GetInstrumentIdOrNumber(ToLocal8(underlying).constData()) == 0) {
            error = underlying.contains(QLatin1Char('.')) ? QStringLiteral("无效的标的名称，请检查")
                                                         : QStringLiteral("标的名称无后缀,请添加后缀");
            return false;
        }
    }
    if (!CheckInitialPriceAndDates(leg, error))
        return false;
    // True from CheckStrikeOrder or CheckBarrierOrder means a violation, hence the refusal on
    // true. A "宽跨式" leg skips the strike order but still has its barriers checked.
    if (structure != QStringLiteral("宽跨式") && CheckStrikeOrder(leg, error))
        return false;
    if (CheckBarrierOrder(leg, error))
        return false;
    return CheckKnockOutDates(leg, error);
}

bool CheckInitialPriceAndDates(const OptionStructure& leg, QString& error)
{
    if (!CheckNumericParam(leg, QStringLiteral("期初价格"), error))
        return false;
    if (!Has(leg, QStringLiteral("起始日"))) {
        error = QStringLiteral("无有效起始日");
        return false;
    }
    if (!Has(leg, QStringLiteral("到期日"))) {
        error = QStringLiteral("无有效到期日");
        return false;
    }
    // The dates are compared as whole numbers, which follows the calendar for yyyymmdd: 20240131
    // lies before 20240201. Equal dates are refused, and so are two texts that do not parse, since
    // both become 0.
    if (Value(leg, QStringLiteral("起始日")).toInt() >= Value(leg, QStringLiteral("到期日")).toInt()) {
        error = QStringLiteral("起始日应小于到期日");
        return false;
    }
    // Past the calendar the open days cannot be counted: priced on a guessed year it
    // would be valued wrong every day it is held.
    error = TermPastCalendarText(Value(leg, QStringLiteral("到期日")).toInt());
    // The calendar text doubles as the result: it overwrites error, so passing this check also
    // clears an earlier message.
    return error.isEmpty();
}

bool CheckNumericParam(const OptionStructure& leg, const QString& name, QString& error)
{
    if (!Has(leg, name)) {
        error = QStringLiteral("未指定") + name;
        return false;
    }
    QString message;
    const QString value = Value(leg, name).trimmed();
    // A lone "-" is caught before the number check, so it is reported as empty instead of as a
    // malformed number.
    if (value == QStringLiteral("-") || !ValidateNumberText(value, &message)) {
        error = name + (value == QStringLiteral("-") ? QStringLiteral("为空") : message);
        return false;
    }
    // For a "敲入" leg the direction check follows whichever parameter was asked for, so a valid
    // number can still fail here because of the barrier.
    if (Value(leg, QStringLiteral("结构")) == QStringLiteral("敲入"))
        return CheckKnockInDirection(leg, error);
    return true;
}

bool CheckKnockInDirection(const OptionStructure& leg, QString& error)
{
    if (!Has(leg, QStringLiteral("敲入方向")) || !Has(leg, QStringLiteral("期初价格")) ||
        !Has(leg, QStringLiteral("敲入障碍价")))
        return false;
    const QString direction = Value(leg, QStringLiteral("敲入方向"));
    const double initial = Value(leg, QStringLiteral("期初价格")).toDouble();
    const double barrier = Value(leg, QStringLiteral("敲入障碍价")).toDouble();
    // An initial price equal to the barrier passes in both directions. Upwards, 100 against a
    // barrier of 95 is refused, while 100 against 105 passes.
    if (direction == QStringLiteral("向上") && initial > barrier) {
        error = QStringLiteral("向上敲入时，期初价不能高于障碍价");
        return false;
    }
    if (direction == QStringLiteral("向下") && initial < barrier) {
        error = QStringLiteral("向下敲入时，期初价不能低于障碍价");
        return false;
    }
    return true;
}

// Compares neighbours among the levels that are present and skips absent ones. With 90, 100 and 95
// the middle lies above the high one, a violation; with the middle absent, 90 is compared with 95
// directly and passes. Equal levels are in order. When all three are present, two comparisons
// suffice, because low up to mid and mid up to high imply low up to high.
bool CheckLevelOrder(const OptionStructure& leg, QString& error, const QString& lowName, const QString& midName,
                     const QString& highName)
{
    auto violation = [&](const QString& high, const QString& low) {
        // The parameter high names the level that wrongly lies above, not the top level of the
        // three. A low strike of 105 over a strike of 100 reads "低行权价 105高于行权价 100".
        error = QStringLiteral("%1 %3高于%2 %4").arg(high, low, Value(leg, high), Value(leg, low));
        return true;
    };
    auto above = [&](const QString& a, const QString& b) {
        return Value(leg, a).toDouble() > Value(leg, b).toDouble();
    };
    const bool low = Has(leg, lowName), mid = Has(leg, midName), high = Has(leg, highName);
    if (!low) {
        if (!mid || !high)
            return false;
        return above(midName, highName) ? violation(midName, highName) : false;
    }
    if (!mid) {
        if (!high)
            return false;
        return above(lowName, highName) ? violation(lowName, highName) : false;
    }
    if (above(lowName, midName))
        return violation(lowName, midName);
    if (!high)
        return false;
    return above(midName, highName) ? violation(midName, highName) : false;
}

bool CheckStrikeOrder(const OptionStructure& leg, QString& error)
{
    return CheckLevelOrder(leg, error, QStringLiteral("低行权价"), QStringLiteral("行权价"), QStringLiteral("高行权价"));
}

bool CheckBarrierOrder(const OptionStructure& leg, QString& error)
{
    return CheckLevelOrder(leg, error, QStringLiteral("低障碍价"), QStringLiteral("障碍价"), QStringLiteral("高障碍价"));
}

bool CheckKnockOutDates(const OptionStructure& leg, QString& error)
{
    // The schedule fault is both verdict and message: an empty text passes and leaves error
    // untouched.
    const QString fault = LegScheduleFault(leg);
    if (fault.isEmpty())
        return true;
    error = fault;
    return false;
}

bool CheckKnockOutCounts(const Trade_OTC& trade, QString& error)
{
    std::vector<double> observations, barriers, coupons;
    if (!Series(trade, 53, observations)) {
        error = QStringLiteral("无观察日参数");
        return false;
    }
    const size_t n = observations.size();
    if (!Series(trade, 34, barriers)) {
        error = QStringLiteral("无敲出障碍价参数");
        return false;
    }
    // Either one value or one per observation date is accepted: 12 dates go with 1 or 12 barriers,
    // while 5 are refused. The coupons below follow the same rule.
    if (barriers.size() != 1 && barriers.size() != n) {
        error = QStringLiteral("敲出障碍价与观察日不匹配:%1:%2").arg(barriers.size()).arg(n);
        return false;
    }
    if (!Series(trade, 35, coupons)) {
        error = QStringLiteral("无敲出票息参数");
        return false;
    }
    if (coupons.size() != 1 && coupons.size() != n) {
        error = QStringLiteral("敲出票息与观察日不匹配:%1:%2").arg(coupons.size()).arg(n);
        return false;
    }
    return true;
}

bool CheckKnockInLevels(const Trade_OTC& trade, QString& error)
{
    std::vector<double> knockIn, knockOut;
    if (!Series(trade, 42, knockIn) || knockIn.empty()) {
        error = QStringLiteral("无效的敲入参数");
        return false;
    }
    if (!Series(trade, 34, knockOut) || knockOut.empty()) {
        error = QStringLiteral("无效的敲出参数");
        return false;
    }
    // Only the first value of each series is compared, so later steps of a changing barrier are
    // not looked at here. A NaN level skips its comparisons instead of failing them, whereas a NaN
    // initial price is refused. Knock-in 75, knock-out 103 and initial price 100 pass; a knock-in
    // of 100 fails because equality is refused too.
    const double ki = knockIn.front(), ko = knockOut.front();
    if (!std::isnan(ki) && !std::isnan(ko) && ki >= ko) {
        error = QStringLiteral("敲入价格应小于敲出价格，请检查价格模式是不是百分比");
        return false;
    }
    const double s0 = get_param(trade.values, 5);
    if (std::isnan(s0)) {
        error = QStringLiteral("无效的期初价格");
        return false;
    }
    if (!std::isnan(ki) && ki >= s0) {
        error = QStringLiteral("敲入价格应小于期初价格，请检查价格模式是不是百分比");
        return false;
    }
    return true;
}

/*
 * Decides whether volatility, dividend and rate can be priced with, and words the faults for
 * display. Texts and numeric maps both end in MarketInputFaultOf, so a typed value and a converted
 * one are judged alike. CheckMarketInputs gathers the problems of a whole map, which
 * MarketInputLines then turns into readable lines.
 */
#include "pricing/params/MarketInputs.h"

#include <cmath>

int MarketInputId(MarketInput input)
{
    switch (input) {
    case MarketInput::Volatility:
        return ParamId::Volatility;
    case MarketInput::Dividend:
        return ParamId::Dividend;
    case MarketInput::Rate:
        return ParamId::Rate;
    }
    return ParamId::Volatility;
}

// Tests run from absent to not finite to not positive, and the first that applies is the one
// reported. The fault is written only when the result is true; otherwise the caller's variable
// keeps what it held.
bool MarketInputFaultOf(MarketInput input, bool present, double value, MarketInputFault& fault)
{
    if (!present) {
        fault = MarketInputFault::Missing;
        return true;
    }
    if (!std::isfinite(value)) {
        fault = MarketInputFault::NotANumber;
        return true;
    }
    // Rates and dividends may be 0 or below; a volatility of 0 prices a path
    // that never moves.
    if (input == MarketInput::Volatility && !(value > 0)) {
        fault = MarketInputFault::NotPositive;
        return true;
    }
    return false;
}

bool IsPresentMarketInputText(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t != QLatin1String("-") && t.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0;
}

double MarketInputTextValue(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : std::nan("");
}

bool MarketInputTextFault(MarketInput input, const QString& text, MarketInputFault& fault)
{
    // An open text such as "-" also converts to NaN, but it is reported as missing because
    // presence is tested first.
    return MarketInputFaultOf(input, IsPresentMarketInputText(text), MarketInputTextValue(text), fault);
}

MarketInputProblems CheckMarketInputs(const ParamValues& values)
{
    MarketInputProblems problems;
    for (MarketInput input : {MarketInput::Volatility, MarketInput::Dividend, MarketInput::Rate}) {
        const auto it = values.find(MarketInputId(input));
        MarketInputFault fault;
        // The 0.0 for an absent input is a filler that is not examined, as the missing test
        // returns before it.
        if (MarketInputFaultOf(input, it != values.end(), it != values.end() ? it->second : 0.0, fault))
            problems.push_back({input, fault});
    }
    return problems;
}

QString MarketInputName(MarketInput input)
{
    switch (input) {
    case MarketInput::Volatility:
        return QStringLiteral("波动率");
    case MarketInput::Dividend:
        return QStringLiteral("分红率");
    case MarketInput::Rate:
        return QStringLiteral("无风险利率");
    }
    return QString();
}

QString MarketInputFaultText(MarketInputFault fault)
{
    switch (fault) {
    case MarketInputFault::Missing:
        return QStringLiteral("缺失");
    case MarketInputFault::NotANumber:
        return QStringLiteral("不是数字");
    case MarketInputFault::NotPositive:
        return QStringLiteral("须大于0");
    }
    return QString();
}

// An empty underlying or a date of 0 or below drops out together with its comma; with both left
// out a line reads "波动率: 缺失".
QStringList MarketInputLines(const MarketInputProblems& problems, const QString& underlying, int date)
{
    QStringList where;
    if (!underlying.isEmpty())
        where << underlying;
    if (date > 0)
        where << QString::number(date);
    QStringList lines;
    for (const MarketInputProblem& p : problems)
        lines << MarketInputName(p.input) + QLatin1Char(':') + where.join(QLatin1Char(',')) + QLatin1Char(' ') +
                     MarketInputFaultText(p.fault);
    return lines;
}

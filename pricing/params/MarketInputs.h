#pragma once

#include "pricing/params/ProductParams.h"

#include <QString>
#include <QStringList>

#include <vector>

// The three market inputs every pricer takes from a leg: volatility (7),
// dividend rate (10) and risk-free rate (4). A leg whose input is missing, not
// a number, or (volatility) not above 0 is not priced: a zero volatility once
// priced a snowball at its full coupon with no delta.
enum class MarketInput { Volatility, Dividend, Rate };
enum class MarketInputFault { Missing, NotANumber, NotPositive };

struct MarketInputProblem
{
    MarketInput input;
    MarketInputFault fault;
};
using MarketInputProblems = std::vector<MarketInputProblem>;

// The parameter id of an input.
int MarketInputId(MarketInput input);
// The fault of one value, false when it can be priced with. present false
// means the leg does not hold the input at all.
bool MarketInputFaultOf(MarketInput input, bool present, double value, MarketInputFault& fault);
// Whether a typed or stored text gives the input at all: empty, "-" and
// "null" (any case) leave it open.
bool IsPresentMarketInputText(const QString& text);
// The number of a present text, NaN for one that is no number.
double MarketInputTextValue(const QString& text);
// MarketInputFaultOf for a text, by the two rules above.
bool MarketInputTextFault(MarketInput input, const QString& text, MarketInputFault& fault);
// Every input of the map that cannot be priced with, in the order
// volatility, dividend, rate; empty when all three can.
MarketInputProblems CheckMarketInputs(const ParamValues& values);

// "波动率", "分红率", "无风险利率".
QString MarketInputName(MarketInput input);
// "缺失", "不是数字", "须大于0".
QString MarketInputFaultText(MarketInputFault fault);
// One line per problem, "波动率:000905.SH,20261213 缺失": the input, the
// underlying and the pricing date (yyyymmdd; left out when 0).
QStringList MarketInputLines(const MarketInputProblems& problems, const QString& underlying, int date);

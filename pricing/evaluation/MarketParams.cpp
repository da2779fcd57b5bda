#include "pricing/evaluation/PDE_Manager.h"

#include "pricing/params/LegConversion.h"
#include "stores/MarketCurves.h"
#include "stores/SecuInfoManager.h"

#include <QString>

#include <cmath>

MarketParamValues FetchMarketParams(const TradeEval_OTC& record, const std::string& source, int date,
                                    double spot)
{
    // Held unvalued (a term past the desk calendar, terms the pricing refuses): it
    // keeps its stored inputs.
    if (record.HeldUnvalued())
        return {std::nan(""), std::nan(""), std::nan("")};
    const QString curveSource = QString::fromStdString(source);
    const QString code = QString::fromLatin1(GetSecuCode(record.underlying));
    // Without a spot (or an initial price to compare it with) the at-the-money point.
    double moneyness = 100;
    if (!std::isnan(spot) && record.initialPrice > 0)
        moneyness = spot / record.initialPrice * 100;
    // The time the trade is priced at, on the curves' tenors.
    const double days = CurveTermDays(record.yearsLeft);
    MarketParamValues out;
    out.volatility = GetVolatility(curveSource, code, date, moneyness, days);
    out.dividend = GetDividendRate(curveSource, code, date, days);
    out.rate = GetRiskFreeRate(curveSource, date, days);
    return out;
}

void ApplyMarketParams(TradeEval_OTC& record, const MarketParamValues& values)
{
    if (!std::isnan(values.volatility))
        set_param(record.values, ParamId::Volatility, values.volatility);
    if (!std::isnan(values.dividend))
        set_param(record.values, ParamId::Dividend, values.dividend);
    if (!std::isnan(values.rate))
        set_param(record.values, ParamId::Rate, values.rate);
}

void LoadMarketParams(TradeEval_OTC& record, const std::string& source, int date, double spot)
{
    ApplyMarketParams(record, FetchMarketParams(record, source, date, spot));
}

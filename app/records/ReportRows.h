#pragma once

#include <QString>

// One row of the OTC option trade list as the counterparty trade report fills
// it: one field per report column, in the report's column order. Texts for
// identifiers, dates and codes; doubles for amounts, prices, rates and Greeks;
// 64-bit counts for the quantities kept as whole numbers.
struct OTCTradeListRow
{
    QString CounterpartyID;           // 交易对手方编号
    QString ConfirmationID;           // 交易确认书编号（我方）
    QString TradeID;                  // 交易编号（我方）
    QString Direction;                // 买卖方向
    QString LegNO;                    // 腿号
    QString UndrlygAssetContract;     // 标的代码
    QString ConfirmationDate;         // 成交日期
    QString StartDate;                // 起始日
    QString ExpirationDate;           // 到期日
    QString TerminationDate;          // 终止日
    QString ExerciseDate;             // 行权日
    QString SettlementDate;           // 结算日
    QString OptionStructureType;      // 结构类型
    QString UndrlygAssetTradgPlc;     // 交易所
    double NotinalPrincipleAmt = 0;   // 名义本金
    double UndrlygAssetQty = 0;       // 名义数量, whole (not always a whole number)
    QString PriceQuotation;           // 数量单位
    double UndrlygAssetInitialPrice = 0;  // 期初价格
    double OptionValuePerShare = 0;   // 成交期权单价
    QString PriceSymbol;              // 期权价格符号
    double TradeVolatility = 0;       // 成交波动率
    double NonAnnualOptionFee = 0;    // 开仓金额
    QString Currency;                 // 计价货币
    QString SettlementCurrency;       // 结算货币
    double ExchangeRate = 0;          // 汇率
    double ExercisePrice = 0;         // 执行价格
    double UndrlygAssetCurrentPrice = 0;    // 标的价格
    double CurrentNotinalPrincipleAmt = 0;  // 持仓名义金额
    double CurrentUndrlygAssetQty = 0;      // 持仓名义数量
    double CurrentValuePerShare = 0;  // 持仓期权单价
    double ValuationVolatility = 0;   // 估值波动率
    double CurrentValue = 0;          // 持仓市值
    double PendingPL = 0;             // 持仓盈亏
    double CumTerminationAmt = 0;     // 累计终止名义本金
    double CumTermUndrlygAssetQty = 0;  // 累计终止名义数量, a fraction of a unit included
    double RiskFreeReturnRate = 0;    // 无风险利率
    double DiscountRate = 0;          // 贴现率
    double Delta = 0;
    double DeltaCash = 0;
    double Gamma = 0;
    double GammaCash = 0;
    double Vega = 0;
    double Theta = 0;
    double Rho = 0;
    double TerminationPrice = 0;      // 终止价格
    double TerminationNotionalAmt = 0;  // 终止名义本金
    double TerminationQty = 0;        // 终止名义数量, a fraction of a unit included
    double TerminationValuePerShare = 0;  // 终止期权单价
    double TerminationVolatility = 0; // 终止波动率
    double TerminationAmt = 0;        // 终止金额
    double RealizedPL = 0;            // 实现盈亏
    double TerminationTimes = 0;      // 了结次数
    QString BookID;                   // 场外簿记
    QString Trader;                   // 交易员
};

// One product with its book's clearing figures and funds of one date.
struct ProductFundsRow
{
    QString ProductName;
    qint32 BookAccount = 0;
    double MarginAvail = 0;     // FundAvail of the futures/options fund line
    double CashAvail = 0;       // FundAvail of the stock fund line
    double StockMarketValue = 0;
    double MarginOccupied = 0;
    double CurrentNotinalPrincipleAmt = 0;
    double DeltaCash = 0;
    double GammaCash = 0;
};

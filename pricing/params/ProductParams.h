#pragma once

#include <unordered_map>
#include <vector>

// A product as the pricers see it: single numbers and number series keyed by
// parameter id. A missing id reads as NaN; flags are 0.0/1.0 tested against 0.5.
using ParamValues = std::unordered_map<int, double>;
using ParamSeries = std::unordered_map<int, std::vector<double>>;

// Parameter ids the pricers read (names of the definition tables in the comments).
namespace ParamId {
enum : int {
    Structure = 2,           // 结构: structure type id 1..30
    Form = 3,                // 形式: 1 option form (coupons without principal)
    Rate = 4,                // 无风险利率
    Spot = 5,                // 当前价格
    Maturity = 6,            // 到期时间, years of the trade's year (TradeYearDays)
    Volatility = 7,          // 波动率
    OptionType = 8,          // 0 call, 1 put; stairs direction (>= 0.5 descending)
    Exercise = 9,            // 0 European, 1 American
    Dividend = 10,           // 分红率
    LowParticipation = 13,   // 低参与率
    Participation = 14,      // 参与率
    HighParticipation = 15,  // 高参与率
    LowStrike = 16,          // 低行权价
    Strike = 17,             // 行权价
    HighStrike = 18,         // 高行权价
    LowPayoff = 19,          // 低行权收益
    Payoff = 20,             // 行权收益
    HighPayoff = 21,         // 高行权收益
    LowRebate = 22,          // 低敲出补偿
    Rebate = 23,             // 敲出补偿
    HighRebate = 24,         // 高敲出补偿
    PayoffPayment = 25,      // 行权支付方式: 0 at the hit, 1 at expiry
    RebatePayment = 26,      // 补偿支付方式: 0 at the hit, 1 at expiry
    KnockOutDirection = 27,  // 敲出方向: 0 up, 1 down
    KnockInDirection = 28,   // 敲入方向: 0 up, 1 down
    LowBarrier = 29,         // 低障碍价
    HighBarrier = 31,        // 高障碍价
    Leverage = 33,           // 杠杆率
    KnockOutLevel = 34,      // 敲出障碍价 (also a series, one per observation)
    KnockOutCoupon = 35,     // 敲出票息 (series)
    Floor = 36,              // 保底价
    CallStrike = 37,         // 看涨行权价
    CallParticipation = 38,  // 看涨参与率
    PhoenixCoupon = 39,      // 派息票息
    BonusCoupon = 41,        // 红利票息
    KnockInLevel = 42,       // 敲入障碍价 (also a series)
    KnockedIn = 48,          // 已经敲入
    KnockInRebate = 49,      // 到期未敲入补偿
    InitialPrice = 102,      // 期初价格, the booked price (parameter 5 moves with the spot)
    ObservationTimes = 53,   // series: observation times in years from the start
    AveragingCount = 54,     // 观察周期
    AveragingDays = 55,      // 观察频率
    TradeYear = 56,          // the trade's year (TradeYearDays), set by the conversion: no leg name
};
}

// Stored value, NaN when the id is absent.
double get_param(const ParamValues& values, int id);
// Overwrites or inserts; true when the value is stored.
bool set_param(ParamValues& values, int id, double value);
// True when the id holds a non-empty series, which is then copied into out.
// An absent or empty series leaves out unchanged.
bool get_param_series(const ParamSeries& series, int id, std::vector<double>& out);
// First element of the series, NaN when absent or empty.
double get_param_series_first(const ParamSeries& series, int id);

// One parameter definition: id and GBK name (at most 63 bytes).
struct ParamDef
{
    int id;
    char name[64];
};

// The built-in definition tables, in load order. The main table comes first:
// a name or id met again later keeps its first definition.
extern const ParamDef kMainParamDefs[66];
extern const ParamDef kLegParamDefs[16];

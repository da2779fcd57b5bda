/*
 * Defines the shared parameter names as QString constants whose characters sit in static data, so
 * building them needs no heap copy.
 */
#include "foundation/ParamNames.h"

namespace ParamName {

// Without the extern declarations from the header these constants would have internal linkage and
// other files could not link to them.
const QString KnockInBarrier = QStringLiteral("敲入障碍价");
const QString KnockOutBarrier = QStringLiteral("敲出障碍价");
const QString KnockOutCoupon = QStringLiteral("敲出票息");
const QString StartDate = QStringLiteral("起始日");
const QString MaturityDate = QStringLiteral("到期日");
const QString DividendRate = QStringLiteral("分红率");
const QString Term = QStringLiteral("期限");
const QString RiskFreeRate = QStringLiteral("无风险利率");
const QString Structure = QStringLiteral("结构");
const QString TradeExecution = QStringLiteral("交易执行");
const QString Underlying = QStringLiteral("标的物");
const QString VanillaOptionType = QStringLiteral("香草期权类型");
const QString Volatility = QStringLiteral("波动率");

} // namespace ParamName

#pragma once

#include <QString>

// Names of the parameters of a product leg: the keys under which the pricing
// engine and the quote windows write and read a leg's parameter map. Made
// before main; not for use from other files' static initialisers.
namespace ParamName {

extern const QString KnockInBarrier;    // knock-in barrier price
extern const QString KnockOutBarrier;   // knock-out barrier price
extern const QString KnockOutCoupon;    // knock-out coupon
extern const QString StartDate;         // start date
extern const QString MaturityDate;      // maturity date
extern const QString DividendRate;      // dividend rate
extern const QString Term;              // term
extern const QString RiskFreeRate;      // risk-free rate
extern const QString Structure;         // structure name
extern const QString TradeExecution;    // trade execution
extern const QString Underlying;        // underlying
extern const QString VanillaOptionType; // vanilla option type
extern const QString Volatility;        // volatility

} // namespace ParamName

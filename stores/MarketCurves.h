#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Market inputs of pricing read from the curve tables (dividend_rate,
// risk_free_rate, volatility_surface) of one data source, underlying and
// date. Every call runs its select afresh (nothing is cached) on the calling
// thread's shared connection. Terms are trading days; a stored tenor text
// becomes days by TenorToDays. Interpolation is linear and flat beyond the
// ends. A missing curve is reported once per run as a system message and
// logged on every call.
//
// A read that fails is no missing curve: the value is NaN, `read` (when
// given) false, nothing is reported as missing and no setting stands in for
// the curve; the error is logged. `read` is true when the table was read.

// NaN when the table has no point.
double GetDividendRate(const QString& source, const QString& code, int32_t date, double term,
                       bool* read = nullptr);
// The "GC" curve; without a point the current user's setting "risk_free_rate";
// NaN when neither gives a value.
double GetRiskFreeRate(const QString& source, int32_t date, double term, bool* read = nullptr);
// At a strike level in percent (100 at the money); NaN when the table has no point.
// beyondStrikes, when given, tells whether the level lies outside the surface's
// strikes (the value is then the nearest wing's).
double GetVolatility(const QString& source, const QString& code, int32_t date, double strike, double term,
                     bool* beyondStrikes = nullptr, bool* read = nullptr);

// Fills the leg parameters 波动率 (at strike level 100), 分红率 and 无风险利率
// that still read "-"; each value in the general format with 6 significant
// digits ("nan" when missing). Other values are kept, and so is the "-" of a
// value whose table could not be read (it is filled by a later read).
using LegParamGetter = std::function<QString(const QString& name)>;
using LegParamSetter = std::function<void(const QString& name, const QString& value)>;
void FillMarketParams(const LegParamGetter& get, const LegParamSetter& set, const QString& source,
                      const QString& code, int32_t date, double term);

// Any leg with GetParam(name) -> QString and SetParam(name, text), such as
// the pricing engine's OptionStructure.
template <class Leg>
void FillMarketParams(Leg& leg, const QString& source, const QString& code, int32_t date, double term)
{
    FillMarketParams([&leg](const QString& name) { return QString(leg.GetParam(name)); },
                     [&leg](const QString& name, const QString& value) { leg.SetParam(name, value); }, source,
                     code, date, term);
}

// The current user's setting of user_config by key, as GetUserConfig of the
// per-user settings answers it for CurrentUserName. The application installs
// it; until then (and after installing an empty function) every setting
// reads empty.
using GetUserConfigFn = std::function<QString(const QString& key)>;
void InstallGetUserConfig(GetUserConfigFn getUserConfig);

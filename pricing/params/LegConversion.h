#pragma once

#include "pricing/params/ProductParams.h"

#include <QString>

#include <cstdint>

class OptionStructure;
struct Trade_OTC;

// Turns a leg's named texts into the numeric parameter maps the pricers read:
// choice words into 0/1, "_" lists into series, dates into trade fields,
// maturity and observation dates into years of the trade's year (TradeYearDays),
// and a snowball's single barrier or coupon into one per observation date. The
// trade's maps are emptied first; its other fields change only where the leg
// sets them. A structure the catalogue does not know stops the conversion
// (logged): what the names before it gave stays.
void StructureToTrade(const OptionStructure& leg, Trade_OTC& trade);
// The same with years of daysPerYear trading days; 0 takes the trade's year.
void StructureToTrade(const OptionStructure& leg, Trade_OTC& trade, double daysPerYear);
// A stored leg as the books value it: a 百分比 leg's levels read as prices of
// its 期初价格 and its premium as an amount (as 组合定价 prices it), then
// StructureToTrade. A leg whose levels cannot be read so stays as stored. A
// leg 组合定价 would refuse to price says why in the trade's termsFault.
void StoredLegToTrade(const OptionStructure& leg, Trade_OTC& trade);

// A trade's year: the open days of the application calendar over its term
// (start to end, the start not counted) per calendar year of that term (whole
// months over 12, odd days over 365), exact (not a whole number of days). A
// trade of any term lasts its calendar years at its start (a nine-month trade
// T = 0.75), its coupons accrue on that year, and a calendar reaching past the
// end gives the same count however far it reaches. 252 where the calendar does
// not hold the whole term.
double TradeYearDays(int32_t startDate, int32_t endDate);
// The desk calendar's last day when a term ending on endDate runs past it, so that
// its open days cannot be counted (a term the desk refuses to book and flags where
// it is valued), else 0; 0 also without a calendar.
int32_t CalendarEndBefore(int32_t endDate);
// What every window says of such a term ("到期日…晚于交易日历的最后一日…"); empty
// when the calendar holds it.
QString TermPastCalendarText(int32_t endDate);
// The year a converted trade carries (252 for one that has none).
double TradeYearDays(const Trade_OTC& trade);
// A count of the trade's open days as years of its year.
double TradeYears(const Trade_OTC& trade, int openDays);
// The time steps of a grid over the maturity of the maps: one for each open day of the
// trade's year (ParamId::TradeYear, 252 for maps without one), so that a step is
// a close and an observation's coupon accrues its open days; 0 when it cannot tell.
int GridTimeSteps(const ParamValues& values);
// The term of the market curves (volatility, dividend, rate) for a time in years:
// their tenors count 252 days a year, so a one-year trade reads its 1Y point.
double CurveTermDays(double years);

#pragma once

#include <cstdint>

class OptionStructure;
struct Trade_OTC;

// Turns a leg's named texts into the numeric parameter maps the pricers read:
// choice words into 0/1, "_" lists into series, dates into trade fields,
// maturity and observation dates into years of 252 trading days, and a
// snowball's single barrier or coupon into one per observation date. The
// trade's maps are emptied first; its other fields change only where the leg
// sets them. A structure the catalogue does not know stops the conversion
// (logged): what the names before it gave stays.
void StructureToTrade(const OptionStructure& leg, Trade_OTC& trade);
// The same with years of daysPerYear trading days; 0 takes the desk's year
// from the leg's start date (DeskYearDays).
void StructureToTrade(const OptionStructure& leg, Trade_OTC& trade, double daysPerYear);

// The pricing windows' year: the open days of the application calendar in the
// year after the start date (the same date a year on included), so that a
// one-year trade lasts one year whatever its holidays; 252 where the calendar
// does not cover that year.
int DeskYearDays(int32_t startDate);

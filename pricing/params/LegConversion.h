#pragma once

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

#pragma once

#include "pricing/closed_form/PricingResult.h"

#include <QString>
#include <QStringList>

#include <vector>

class OptionStructure;
struct Trade_OTC;

// Prices every trade at its start (no spot or maturity override) and scales
// it to the position; a failed pricing is posted as a system message and the
// leg still counts with what the pricer left. A leg whose market inputs cannot
// be priced with is not priced: every figure of its record is NaN, and so is
// the total's. Returns the field-by-field sum.
PositionRisk PriceTrades(const std::vector<Trade_OTC>& trades, std::vector<PositionRisk>* perLeg);

// A position risk with every figure NaN: a leg that was not priced.
PositionRisk UnpricedRisk();

// What the window tells when legs cannot be priced: for each leg (trades in
// leg order) whose volatility, dividend or rate is missing, not a number or
// not usable, "期权i number:" and one line per input with the leg's underlying
// and the pricing date (yyyymmdd). Empty when every leg can be priced.
QString UnpricedLegsText(const std::vector<OptionStructure>& legs, const std::vector<Trade_OTC>& trades, int date);

// A new leg starts at its underlying's spot (the last tick, else the previous
// close). A "百分比" leg's levels are percents of "期初价格" and stay; a
// "数值" leg's levels are prices of the catalogue's initial price (100) and
// become the same share of the spot. An underlying without a price, or a
// "数值" leg whose levels cannot be read, changes nothing.
void StartAtSpot(OptionStructure& leg);

// Puts price in the leg's "期初价格". A "数值" leg's levels are prices of
// its old initial price: they become the same share of the new one (level x
// new / old), else the leg would mean nothing beside its new underlying. A
// "百分比" leg's levels are percents and stay, and so do the levels of a
// leg whose old initial price is no positive number. False, the leg as it
// was, when the new price is no positive number or a level cannot be read.
bool MoveToInitialPrice(OptionStructure& leg, const QString& price);

// The price levels MoveToInitialPrice moves with the initial price: the
// "数值" leg's catalogue price levels that hold a value; none for another leg
// or for one without an initial price.
QStringList MovedPriceLevels(const OptionStructure& leg);

// A leg from "name,value" lines; missing pricing number gets a new one.
OptionStructure ParseStructureText(const QString& text);

// True when a line of the text gives "结构" a value, so that the parse makes
// a leg of a known kind. No pricing number is drawn.
bool StructureTextNamesStructure(const QString& text);

// Lines "name,value\n" in name order; the QR form writes four names short
// and marks a snowball as the classic one.
QString QrText(const OptionStructure& leg);
QString ChatText(const OptionStructure& leg);

// Why a client's trade cannot be booked for the client chosen as "交易执行":
// "交易对手方编号不可为空" for none, the name for one without a counterparty;
// empty when it has one.
QString CounterpartyRefusal(const QString& clientName);

#pragma once

#include "pricing/closed_form/PricingResult.h"

#include <QString>

#include <vector>

class OptionStructure;
struct Trade_OTC;

// Prices every trade at its start (no spot or maturity override) and scales
// it to the position; a failed pricing is posted as a system message and the
// leg still counts with what the pricer left. Returns the field-by-field sum.
PositionRisk PriceTrades(const std::vector<Trade_OTC>& trades, std::vector<PositionRisk>* perLeg);

// A leg from "name,value" lines; missing pricing number gets a new one.
OptionStructure ParseStructureText(const QString& text);

// True when a line of the text gives "结构" a value, so that the parse makes
// a leg of a known kind. No pricing number is drawn.
bool StructureTextNamesStructure(const QString& text);

// Lines "name,value\n" in name order; the QR form writes four names short
// and marks a snowball as the classic one.
QString QrText(const OptionStructure& leg);
QString ChatText(const OptionStructure& leg);
